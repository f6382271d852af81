// libFuzzer target for the reader of PDF forms, libqpdf's parsing and repair of damaged files
// included. The input is a whole file as readDocument gets it (seeds: small AcroForms of every
// field kind, hierarchical names, a field tree with a loop, an XFA form, encrypted files, a file
// whose cross-reference table is wrong). It is read for the form layout, and once more as the
// table layouts read, which must refuse a PDF that the form layout read.
// A crash, a leak, a hang, undefined behaviour or a result that breaks document.h's promises
// is a finding; a tabvance::Error is an answer.

#include "fuzz/support.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string file(reinterpret_cast<const char*>(data), size);
    tabvance::office::ReadOptions options;
    options.allowConversion = false;
    options.forms = true;
    tabvance::office::Document form;
    try {
        form = tabvance::office::readDocumentFromMemory(file, "fuzz.pdf", options);
    } catch (const tabvance::Error&) {
        return 0;
    }
    fuzzsupport::checkDocument(form);
    fuzzsupport::expect(form.fields.size() <= 20000, "a form has at most 20,000 fields");
    fuzzsupport::expect(tabvance::utf8::isText(form.readInPart), "why a file was read in part is text");
    for (const tabvance::office::FormField& f : form.fields) {
        fuzzsupport::expect(tabvance::utf8::isText(f.name) && tabvance::utf8::isText(f.text) &&
                                tabvance::utf8::isText(f.dateFormat) && tabvance::utf8::isText(f.language),
                            "a field's name and value are text");
        fuzzsupport::expect(f.name.size() <= 4096 + 4, "a field's name is bounded");
        if (f.date)
            fuzzsupport::expect(f.date->month >= 1 && f.date->month <= 12 && f.date->day >= 1 &&
                                    f.date->day <= 31 && f.date->hour <= 23 && f.date->minute <= 59 &&
                                    f.date->second <= 59,
                                "a field's date is a date");
    }
    // A PDF as readDocument recognises it: the table layouts must refuse it.
    const std::size_t header = std::string_view(file).substr(0, 1024).find("%PDF-");
    if (header != std::string::npos && header + 5 < file.size() && file[header + 5] >= '0' &&
        file[header + 5] <= '9') {
        options.forms = false;
        bool refused = false;
        try {
            tabvance::office::readDocumentFromMemory(file, "fuzz.pdf", options);
        } catch (const tabvance::Error&) {
            refused = true;
        }
        fuzzsupport::expect(refused, "the table and text layouts refuse a PDF");
    }
    return 0;
}

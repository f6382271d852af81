// libFuzzer target for the RTF reader. The first byte says what the rest is:
//   0: a whole file as readDocument gets it (seeds: the corpus's .rtf files, slimmed);
//   1: the body of a document whose header (font table with several code pages, colour
//      table) is fixed, so that mutations spend themselves on text, fields and tables.
// Each input is read twice, with and without tables: the text must be the same either way.
// A crash, a leak, a hang, undefined behaviour or a result that breaks document.h's promises
// is a finding; a tabvance::Error is an answer.

#include "fuzz/support.h"

#include <cstdint>
#include <string>

namespace {

const char* const kHeader =
    "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\froman\\fcharset0 Times;}{\\f1\\fnil\\fcharset204 "
    "Cyr;}"
    "{\\f2\\fnil\\fcharset128 Mincho;}{\\f3\\fnil\\cpg936 Song;}{\\f4\\fnil\\fcharset2 Symbol;}}"
    "{\\colortbl;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}\n";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::string file = data[0] % 2 == 0 ? rest : kHeader + rest + "}";
    tabvance::office::ReadOptions options;
    options.allowConversion = false;
    tabvance::office::Document withTables;
    try {
        withTables = tabvance::office::readDocumentFromMemory(file, "fuzz.rtf", options);
    } catch (const tabvance::Error&) {
        return 0;
    }
    fuzzsupport::checkDocument(withTables);
    options.tables = false;
    try {
        const tabvance::office::Document text =
            tabvance::office::readDocumentFromMemory(file, "fuzz.rtf", options);
        fuzzsupport::expect(text.text == withTables.text, "the text is the same with and without tables");
    } catch (const tabvance::Error&) {
        // a table bound the text-only reading does not meet
    }
    return 0;
}

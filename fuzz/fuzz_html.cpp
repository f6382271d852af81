// libFuzzer target for the HTML reader: web pages, and pages saved under a .doc name. The input
// is the file. It goes through the format detection as a .doc would (without LibreOffice), and
// straight to the HTML reader with and without tables: the text must be the same either way, and
// the result must keep document.h's promises. A crash, a leak, a hang, undefined behaviour or a
// broken promise is a finding; a tabvance::Error is an answer.

#include "fuzz/support.h"
#include "office/document/internal.h"

#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    tabvance::office::ReadOptions options;
    options.allowConversion = false;
    try {
        fuzzsupport::checkDocument(tabvance::office::readDocumentFromMemory(bytes, "fuzz.doc", options));
    } catch (const tabvance::Error&) {
    }

    using namespace tabvance::office;
    Document withTables, textOnly;
    try {
        withTables = detail::readHtml(bytes, "fuzz.html", true);
    } catch (const tabvance::Error&) {
        return 0;
    }
    try {
        textOnly = detail::readHtml(bytes, "fuzz.html", false);
    } catch (const tabvance::Error&) {
        fuzzsupport::broken("a page read with its tables is read without them too");
    }
    fuzzsupport::expect(withTables.text == textOnly.text, "the text is the same with and without tables");
    fuzzsupport::expect(textOnly.tables.empty(), "no tables are made when none are asked for");
    withTables.text = tabvance::utf8::toText(withTables.text);
    for (Table& t : withTables.tables)
        for (TableCell& c : t.cells)
            c.text = tabvance::utf8::toText(c.text);
    fuzzsupport::checkDocument(withTables);
    return 0;
}

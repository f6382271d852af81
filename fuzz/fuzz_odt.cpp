// libFuzzer target for the OpenDocument package reader (.odt). The first byte says what the
// rest is:
//   0: a whole file as readDocument gets it (seeds: real .odt files);
//   1: a whole package written as parts (support.h: "==> content.xml <==" lines), stored into
//      a ZIP with correct checksums, so that mutations of any part (mimetype, manifest,
//      content, styles) reach the reader;
//   2: the content.xml of a fixed package that has a styles part;
//   3: the styles.xml of a fixed package whose content uses paragraph, text, cell and column
//      styles.
// A crash, a leak, a hang, undefined behaviour or a result that breaks document.h's promises
// is a finding; a tabvance::Error is an answer.

#include "fuzz/support.h"

#include <cstdint>
#include <string>

namespace {

const char* const kMime = "application/vnd.oasis.opendocument.text";

#define TABVANCE_ODF_NAMESPACES                                                                              \
    "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "                                     \
    "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "                                         \
    "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "                                       \
    "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "                                       \
    "xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\""

// Repeated rows and columns, a span, a covered cell, a nested table and styled text.
const char* const kContent =
    "<office:document-content " TABVANCE_ODF_NAMESPACES "><office:automatic-styles>"
    "<style:style style:name=\"A\" style:family=\"table-cell\" style:parent-style-name=\"Cell\">"
    "<style:table-cell-properties fo:border-top=\"0.5pt solid #000000\"/></style:style>"
    "</office:automatic-styles><office:body><office:text>"
    "<text:h text:style-name=\"Heading\">Title<text:s text:c=\"3\"/>x<text:tab/>y<text:line-break/>z</text:h>"
    "<table:table><table:table-columns><table:table-column table:style-name=\"Col\" "
    "table:number-columns-repeated=\"3\"/></table:table-columns>"
    "<table:table-row><table:table-cell table:style-name=\"A\" table:number-columns-spanned=\"2\">"
    "<text:p text:style-name=\"P\"><text:span text:style-name=\"S\">a</text:span></text:p></table:table-cell>"
    "<table:covered-table-cell/><table:table-cell table:style-name=\"Cell\"><text:p>b</text:p>"
    "<table:table><table:table-row><table:table-cell><text:p>nested</text:p></table:table-cell>"
    "</table:table-row></table:table></table:table-cell></table:table-row>"
    "<table:table-row table:number-rows-repeated=\"2\"><table:table-cell table:number-columns-repeated=\"3\">"
    "<text:p>r</text:p></table:table-cell></table:table-row></table:table>"
    "<text:list><text:list-item><text:p>item</text:p></text:list-item></text:list>"
    "</office:text></office:body></office:document-content>";

// A parent chain with a loop, family defaults, every property the reader looks up.
const char* const kStyles =
    "<office:document-styles " TABVANCE_ODF_NAMESPACES "><office:styles>"
    "<style:default-style style:family=\"paragraph\"><style:paragraph-properties fo:text-align=\"start\"/>"
    "<style:text-properties fo:color=\"#112233\"/></style:default-style>"
    "<style:style style:name=\"P\" style:family=\"paragraph\" style:parent-style-name=\"Q\">"
    "<style:paragraph-properties fo:text-align=\"center\"/><style:text-properties "
    "fo:font-weight=\"bold\"/></style:style>"
    "<style:style style:name=\"Q\" style:family=\"paragraph\" style:parent-style-name=\"P\">"
    "<style:text-properties style:text-underline-style=\"solid\"/></style:style>"
    "<style:style style:name=\"S\" style:family=\"text\"><style:text-properties fo:font-style=\"italic\" "
    "style:use-window-font-color=\"true\"/></style:style>"
    "<style:style style:name=\"Cell\" style:family=\"table-cell\"><style:table-cell-properties "
    "fo:background-color=\"#eeeeee\" style:vertical-align=\"middle\" fo:border=\"2pt double "
    "#ff0000\"/></style:style>"
    "<style:style style:name=\"Col\" style:family=\"table-column\">"
    "<style:table-column-properties style:column-width=\"2.5cm\"/></style:style>"
    "</office:styles></office:document-styles>";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::string file;
    switch (data[0] % 4) {
        case 0:
            file = rest;
            break;
        case 1:
            file = fuzzsupport::packageFromParts(rest);
            break;
        case 2:
            file = testsupport::storedZipBytes(
                {{"mimetype", kMime}, {"content.xml", rest}, {"styles.xml", kStyles}});
            break;
        case 3:
            file = testsupport::storedZipBytes(
                {{"mimetype", kMime}, {"content.xml", kContent}, {"styles.xml", rest}});
            break;
    }
    fuzzsupport::readAndCheck(file, "fuzz.odt");
    return 0;
}

// libFuzzer target for the document engine. The first byte chooses how the rest is used:
//   0: the whole file, as readDocument sees it (ZIP, OLE2, RTF, XML or text detection);
//   1: the main part of a WordprocessingML package (with a fixed styles part);
//   2: the content.xml of an OpenDocument package;
//   3: the styles part of a package whose main part is fixed.
// Anything other than a tabvance::Error escaping, a crash, a leak or a hang is a bug.

#include "common/error.h"
#include "office/document/document.h"
#include "tests/support/zip/zipbytes.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

using namespace tabvance;
namespace {

const char* const kTypes = "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>";
const char* const kRels =
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"r\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
    "Target=\"word/document.xml\"/></Relationships>";
const char* const kDocRels =
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"s\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
    "Target=\"styles.xml\"/></Relationships>";
const char* const kMain =
    "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>"
    "<w:tbl><w:tblPr><w:tblStyle w:val=\"T\"/></w:tblPr><w:tr><w:tc><w:p><w:pPr><w:pStyle w:val=\"P\"/></w:pPr>"
    "<w:r><w:rPr><w:rStyle w:val=\"C\"/></w:rPr><w:t>x</w:t></w:r></w:p></w:tc></w:tr></w:tbl></w:body></w:document>";
const char* const kStyles =
    "<w:styles xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
    "<w:style w:styleId=\"P\"><w:basedOn w:val=\"Q\"/><w:rPr><w:b/></w:rPr></w:style></w:styles>";

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::string file;
    std::string name = "fuzz.docx";
    switch (data[0] % 4) {
    case 0:
        file = rest;
        break;
    case 1:
        file = testsupport::storedZipBytes({{"[Content_Types].xml", kTypes}, {"_rels/.rels", kRels}, {"word/document.xml", rest},
                            {"word/_rels/document.xml.rels", kDocRels}, {"word/styles.xml", kStyles}});
        break;
    case 2:
        file = testsupport::storedZipBytes({{"mimetype", "application/vnd.oasis.opendocument.text"}, {"content.xml", rest}});
        name = "fuzz.odt";
        break;
    case 3:
        file = testsupport::storedZipBytes({{"[Content_Types].xml", kTypes}, {"_rels/.rels", kRels}, {"word/document.xml", kMain},
                            {"word/_rels/document.xml.rels", kDocRels}, {"word/styles.xml", rest}});
        break;
    }
    office::ReadOptions options;
    options.allowConversion = false;
    try {
        const office::Document d = office::readDocumentFromMemory(file, name, options);
        // Touch the result so that its invariants are checked by the sanitizers.
        for (const office::Table& t : d.tables)
            for (const office::TableCell& c : t.cells)
                if (c.row < 0 || c.col < 0 || c.rowSpan < 1 || c.colSpan < 1 || c.row >= t.rowCount ||
                    c.col + c.colSpan > t.columnCount)
                    __builtin_trap();
    } catch (const tabvance::Error&) {
    }
    return 0;
}

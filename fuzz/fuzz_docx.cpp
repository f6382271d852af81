// libFuzzer target for the WordprocessingML reader. The first byte says what the rest is:
//   0: a whole file as readDocument gets it (seeds: real .docx files), for the ZIP and OPC
//      layers: damaged archives, part names, relationships, content types, sizes;
//   1: a whole package written as parts (support.h: "==> word/document.xml <==" lines), stored
//      into a ZIP with correct checksums, so that mutations of any part reach the reader;
//   2: the main document part of a fixed package that has a styles part, read whole and read
//      in pieces of every size the input's second byte picks: the two readings are the same;
//   3: the styles part of a fixed package whose main part uses every kind of style.
// A crash, a leak, a hang, undefined behaviour or a result that breaks document.h's promises
// is a finding; a tabvance::Error is an answer.

#include "fuzz/support.h"
#include "office/document/internal.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

const char* const kTypes = "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                           "<Override PartName=\"/word/document.xml\" "
                           "ContentType=\"application/"
                           "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/></Types>";
const char* const kRels =
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"r\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
    "Target=\"word/document.xml\"/></Relationships>";
const char* const kDocRels =
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"s\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
    "Target=\"styles.xml\"/></Relationships>";

// Uses a table style, a paragraph style, a character style, direct formatting, a vertical and
// a horizontal merge, so that every lookup of the styles part is taken.
const char* const kMain =
    "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>"
    "<w:p><w:pPr><w:pStyle w:val=\"H\"/></w:pPr><w:r><w:t>Title</w:t></w:r></w:p>"
    "<w:tbl><w:tblPr><w:tblStyle w:val=\"T\"/></w:tblPr><w:tblGrid><w:gridCol w:w=\"1000\"/><w:gridCol "
    "w:w=\"1000\"/></w:tblGrid>"
    "<w:tr><w:tc><w:tcPr><w:vMerge w:val=\"restart\"/></w:tcPr><w:p><w:pPr><w:pStyle w:val=\"P\"/></w:pPr>"
    "<w:r><w:rPr><w:rStyle w:val=\"C\"/></w:rPr><w:t>x</w:t></w:r></w:p></w:tc>"
    "<w:tc><w:p><w:r><w:rPr><w:b/></w:rPr><w:t>y</w:t></w:r></w:p></w:tc></w:tr>"
    "<w:tr><w:tc><w:tcPr><w:vMerge/></w:tcPr><w:p/></w:tc><w:tc><w:p><w:r><w:t>z</w:t></w:r></w:p></w:tc></"
    "w:tr>"
    "</w:tbl><w:tbl><w:tr><w:tc><w:p><w:r><w:t>default table style</w:t></w:r></w:p></w:tc></w:tr></w:tbl>"
    "<w:p/></w:body></w:document>";

// Defaults, a basedOn chain with a loop, a table style with borders and shading, defaults.
const char* const kStyles =
    "<w:styles xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
    "<w:docDefaults><w:rPrDefault><w:rPr><w:color w:val=\"112233\"/></w:rPr></w:rPrDefault>"
    "<w:pPrDefault><w:pPr><w:jc w:val=\"left\"/></w:pPr></w:pPrDefault></w:docDefaults>"
    "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"N\"><w:rPr><w:i/></w:rPr></w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"P\"><w:basedOn w:val=\"Q\"/><w:pPr><w:jc "
    "w:val=\"center\"/></w:pPr>"
    "<w:rPr><w:b/></w:rPr></w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"Q\"><w:basedOn w:val=\"P\"/><w:rPr><w:u "
    "w:val=\"single\"/></w:rPr></w:style>"
    "<w:style w:type=\"character\" w:styleId=\"C\"><w:rPr><w:color w:val=\"FF0000\"/></w:rPr></w:style>"
    "<w:style w:type=\"table\" w:styleId=\"T\"><w:basedOn w:val=\"D\"/><w:tblPr><w:tblBorders>"
    "<w:top w:val=\"single\" w:sz=\"4\"/><w:insideH w:val=\"double\"/><w:insideV w:val=\"dashed\" "
    "w:color=\"00FF00\"/>"
    "</w:tblBorders><w:shd w:fill=\"EEEEEE\"/></w:tblPr></w:style>"
    "<w:style w:type=\"table\" w:default=\"1\" w:styleId=\"D\"><w:tcPr><w:shd "
    "w:fill=\"DDDDDD\"/></w:tcPr></w:style>"
    "</w:styles>";

// The main part read whole and in pieces: both fail, or both give the same document.
void compareInPieces(const std::string& file, std::size_t pieceBytes) {
    using namespace tabvance::office;
    const auto read = [&](const detail::DocxPieces& pieces) -> std::optional<Document> {
        try {
            detail::Package pkg(file, "fuzz.docx");
            return detail::readWordprocessing(pkg, true, pieces);
        } catch (const tabvance::Error&) {
            return std::nullopt;
        }
    };
    const auto whole = read({});
    const auto pieces = read({0, pieceBytes});
    if (whole.has_value() != pieces.has_value())
        std::abort();
    if (!whole)
        return;
    if (whole->text != pieces->text || whole->tables.size() != pieces->tables.size())
        std::abort();
    for (std::size_t t = 0; t < whole->tables.size(); ++t) {
        const Table& a = whole->tables[t];
        const Table& b = pieces->tables[t];
        if (a.rowCount != b.rowCount || a.columnCount != b.columnCount || a.cells.size() != b.cells.size() ||
            a.columnWidths != b.columnWidths || a.textAbove != b.textAbove)
            std::abort();
        for (std::size_t c = 0; c < a.cells.size(); ++c)
            if (a.cells[c].text != b.cells[c].text || a.cells[c].row != b.cells[c].row ||
                a.cells[c].col != b.cells[c].col || a.cells[c].rowSpan != b.cells[c].rowSpan ||
                a.cells[c].colSpan != b.cells[c].colSpan || !(a.format(a.cells[c]) == b.format(b.cells[c])) ||
                a.language(a.cells[c]) != b.language(b.cells[c]))
                std::abort();
    }
}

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
            file = testsupport::storedZipBytes({{"[Content_Types].xml", kTypes},
                                                {"_rels/.rels", kRels},
                                                {"word/document.xml", rest},
                                                {"word/_rels/document.xml.rels", kDocRels},
                                                {"word/styles.xml", kStyles}});
            break;
        case 3:
            file = testsupport::storedZipBytes({{"[Content_Types].xml", kTypes},
                                                {"_rels/.rels", kRels},
                                                {"word/document.xml", kMain},
                                                {"word/_rels/document.xml.rels", kDocRels},
                                                {"word/styles.xml", rest}});
            break;
    }
    fuzzsupport::readAndCheck(file, "fuzz.docx");
    if (data[0] % 4 == 2 && size > 1)
        compareInPieces(file, 1 + data[1] % 64);
    return 0;
}

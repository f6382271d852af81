// Reading speed: documents per second and megabytes of document XML per second, on generated
// .docx and .odt files of three shapes (prose with a few tables, one long table, many small
// tables), read from memory so that the disk plays no part.

#include "office/document/document.h"
#include "tests/support/zip/zipbytes.h"

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

using namespace tabvance;
namespace {

// A generated file and the size of the XML it was built from; `read` reports throughput against
// `xmlBytes`, not against the size of the zipped file.
struct Generated {
    std::string file;
    std::size_t xmlBytes = 0;
};

// Builds twelve space-separated words from the list of ten, taking index (i + 7k) mod 10, so each
// i gives its own sentence; for i = 0 the indices run 0, 7, 4, 1, 8 and so on.
std::string words(int i) {
    static const char* w[] = {"quarterly", "revenue", "grew", "by",       "twelve",
                              "percent",   "in",      "the",  "northern", "region"};
    std::string s;
    for (int k = 0; k < 12; ++k) {
        if (k)
            s += ' ';
        s += w[(i + k * 7) % 10];
    }
    return s;
}

// prose: paragraphs between tables; rows x cols per table.
Generated docx(int paragraphs, int tables, int rows, int cols) {
    std::string body;
    int n = 0;
    // Runs tables + 1 times so that paragraphs come before the first table, between tables and
    // after the last. `n` counts paragraphs across every run, so each paragraph gets its own words
    // and number; for 40 paragraphs and 5 tables that is 240 paragraphs.
    for (int t = 0; t <= tables; ++t) {
        for (int p = 0; p < paragraphs; ++p, ++n)
            body += "<w:p><w:pPr><w:pStyle w:val=\"Normal\"/></w:pPr><w:r><w:rPr><w:b/></w:rPr><w:t>" +
                    words(n) + "</w:t></w:r><w:r><w:t xml:space=\"preserve\"> and " + std::to_string(n + 1) +
                    "</w:t></w:r></w:p>";
        // The last run adds only paragraphs, so no table follows the final block of prose.
        if (t == tables)
            break;
        // Each table declares one grid column of width 1500 per column, then rows of cells holding
        // the cell's number r * cols + c and some words.
        body += "<w:tbl><w:tblPr><w:tblBorders><w:insideH w:val=\"single\" "
                "w:sz=\"4\"/></w:tblBorders></w:tblPr><w:tblGrid>";
        for (int c = 0; c < cols; ++c)
            body += "<w:gridCol w:w=\"1500\"/>";
        body += "</w:tblGrid>";
        for (int r = 0; r < rows; ++r) {
            body += "<w:tr>";
            for (int c = 0; c < cols; ++c)
                body += "<w:tc><w:tcPr><w:tcW w:w=\"1500\" w:type=\"dxa\"/><w:shd "
                        "w:fill=\"EEEEEE\"/></w:tcPr><w:p><w:r><w:t>" +
                        std::to_string(r * cols + c) + " " + words(r + c) + "</w:t></w:r></w:p></w:tc>";
            body += "</w:tr>";
        }
        body += "</w:tbl>";
    }
    // `xmlBytes` counts this whole part, declaration included, but not the package entries around
    // it.
    const std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:document "
        "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>" +
        body + "</w:body></w:document>";
    Generated g;
    g.xmlBytes = xml.size();
    // The smallest package that leads to the body: a content-types entry, a root relationship that
    // targets word/document.xml, and the part itself.
    g.file = testsupport::zipBytes(
        {{"[Content_Types].xml",
          "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>"},
         {"_rels/.rels",
          "<Relationships "
          "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"r\" "
          "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
          "Target=\"word/document.xml\"/></Relationships>"},
         {"word/document.xml", xml}});
    return g;
}

// Gives the same layout as `docx` in OpenDocument content.xml; the columns of a table are declared
// once with a repeat count instead of one element each.
Generated odt(int paragraphs, int tables, int rows, int cols) {
    std::string body;
    int n = 0;
    for (int t = 0; t <= tables; ++t) {
        for (int p = 0; p < paragraphs; ++p, ++n)
            body += "<text:p text:style-name=\"P1\"><text:span>" + words(n) + "</text:span> and " +
                    std::to_string(n + 1) + "</text:p>";
        if (t == tables)
            break;
        body += "<table:table><table:table-column table:number-columns-repeated=\"" + std::to_string(cols) +
                "\"/>";
        for (int r = 0; r < rows; ++r) {
            body += "<table:table-row>";
            for (int c = 0; c < cols; ++c)
                body += "<table:table-cell><text:p>" + std::to_string(r * cols + c) + " " + words(r + c) +
                        "</text:p></table:table-cell>";
            body += "</table:table-row>";
        }
        body += "</table:table>";
    }
    const std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-content "
                            "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                            "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
                            "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\">"
                            "<office:body><office:text>" +
                            body + "</office:text></office:body></office:document-content>";
    Generated g;
    g.xmlBytes = xml.size();
    // The mimetype entry is listed first, ahead of content.xml.
    g.file = testsupport::zipBytes(
        {{"mimetype", "application/vnd.oasis.opendocument.text"}, {"content.xml", xml}});
    return g;
}

// Each iteration parses the whole file from memory; `DoNotOptimize` keeps the parsed document from
// being optimised away. Items count one document per iteration, bytes count its XML, and `xml_kb`
// shows the size of one document's XML.
void read(benchmark::State& state, const Generated& g, const char* name) {
    for (auto _ : state) {
        office::Document d = office::readDocumentFromMemory(g.file, name);
        benchmark::DoNotOptimize(d);
    }
    state.SetItemsProcessed(state.iterations()); // documents
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(g.xmlBytes));
    state.counters["xml_kb"] = static_cast<double>(g.xmlBytes) / 1024.0;
}

// 20,000 CRLF-terminated lines of words; with no XML involved, `xmlBytes` is the file's own size,
// so the bytes rate stays comparable.
Generated plainText() {
    Generated g;
    for (int i = 0; i < 20000; ++i)
        g.file += words(i) + "\r\n";
    g.xmlBytes = g.file.size();
    return g;
}

// The shapes measured, in the order they are reported. A shape's document is generated the
// first time it is measured, so that a filtered run generates only what it reads.
struct Shape {
    // The name the benchmark is registered and filtered under.
    const char* benchmark;
    const char* file; // the name the engine is given; its extension picks the reader
    Generated (*generate)(int paragraphs, int tables, int rows, int cols);
    int paragraphs, tables, rows, cols;
    // Set for the two long-table shapes, whose runs are reported in milliseconds rather than the
    // default unit.
    bool milliseconds;
};

// The long tables hold 5000 rows of 8 cells, 40,000 cells each. The many-tables shape has 300
// tables of 3 by 3, with one paragraph before each and one after the last, 301 paragraphs in all.
const Shape kShapes[] = {
    {"BM_DocxLetter", "letter.docx", docx, 15, 0, 0, 0, false},
    {"BM_DocxReport", "report.docx", docx, 40, 5, 20, 5, false},
    {"BM_DocxManySmallTables", "many.docx", docx, 1, 300, 3, 3, false},
    {"BM_DocxLongTable", "long.docx", docx, 2, 1, 5000, 8, true},
    {"BM_OdtReport", "report.odt", odt, 40, 5, 20, 5, false},
    {"BM_OdtLongTable", "long.odt", odt, 2, 1, 5000, 8, true},
    {"BM_PlainText", "notes.txt", [](int, int, int, int) { return plainText(); }, 0, 0, 0, 0, false},
};

void measure(benchmark::State& state, const Shape& shape) {
    // Generated documents are cached by the shape's address in `kShapes`, so repetitions reuse one
    // document and shapes that are never run are never generated.
    static std::map<const Shape*, Generated> generated;
    auto it = generated.find(&shape);
    if (it == generated.end())
        it = generated.emplace(&shape, shape.generate(shape.paragraphs, shape.tables, shape.rows, shape.cols))
                 .first;
    read(state, it->second, shape.file);
}

} // namespace

int main(int argc, char** argv) {
    // Registers one benchmark per entry of `kShapes`, in table order. The lambda holds a reference
    // to the entry, which lives as long as the program.
    for (const Shape& shape : kShapes) {
        benchmark::internal::Benchmark* b = benchmark::RegisterBenchmark(
            shape.benchmark, [&shape](benchmark::State& state) { measure(state, shape); });
        if (shape.milliseconds)
            b->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    // An argument the library does not know ends the program with status 1 before anything runs.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

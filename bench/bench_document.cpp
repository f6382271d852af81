// Reading speed: documents per second and megabytes of document XML per second, on generated
// .docx and .odt files of three shapes (prose with a few tables, one long table, many small
// tables), read from memory so that the disk plays no part.

#include "office/document/document.h"

#include <benchmark/benchmark.h>
#include <zip.h>

#include <string>
#include <utility>
#include <vector>

namespace {

std::string zipInMemory(const std::vector<std::pair<std::string, std::string>>& entries) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* src = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_t* z = zip_open_from_source(src, ZIP_TRUNCATE, &error);
    zip_source_keep(src);
    for (const auto& [name, content] : entries) {
        zip_source_t* part = zip_source_buffer(z, content.data(), content.size(), 0);
        zip_file_add(z, name.c_str(), part, 0);
    }
    zip_close(z);
    std::string out;
    zip_source_open(src);
    zip_source_seek(src, 0, SEEK_END);
    out.resize(static_cast<std::size_t>(zip_source_tell(src)));
    zip_source_seek(src, 0, SEEK_SET);
    zip_source_read(src, out.data(), out.size());
    zip_source_close(src);
    zip_source_free(src);
    zip_error_fini(&error);
    return out;
}

struct Generated {
    std::string file;
    std::size_t xmlBytes = 0;
};

std::string words(int i) {
    static const char* w[] = {"quarterly", "revenue", "grew", "by", "twelve", "percent", "in", "the", "northern", "region"};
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
    for (int t = 0; t <= tables; ++t) {
        for (int p = 0; p < paragraphs; ++p, ++n)
            body += "<w:p><w:pPr><w:pStyle w:val=\"Normal\"/></w:pPr><w:r><w:rPr><w:b/></w:rPr><w:t>" + words(n) +
                    "</w:t></w:r><w:r><w:t xml:space=\"preserve\"> and " + std::to_string(n + 1) + "</w:t></w:r></w:p>";
        if (t == tables)
            break;
        body += "<w:tbl><w:tblPr><w:tblBorders><w:insideH w:val=\"single\" w:sz=\"4\"/></w:tblBorders></w:tblPr><w:tblGrid>";
        for (int c = 0; c < cols; ++c)
            body += "<w:gridCol w:w=\"1500\"/>";
        body += "</w:tblGrid>";
        for (int r = 0; r < rows; ++r) {
            body += "<w:tr>";
            for (int c = 0; c < cols; ++c)
                body += "<w:tc><w:tcPr><w:tcW w:w=\"1500\" w:type=\"dxa\"/><w:shd w:fill=\"EEEEEE\"/></w:tcPr><w:p><w:r><w:t>" +
                        std::to_string(r * cols + c) + " " + words(r + c) + "</w:t></w:r></w:p></w:tc>";
            body += "</w:tr>";
        }
        body += "</w:tbl>";
    }
    const std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>" +
                            body + "</w:body></w:document>";
    Generated g;
    g.xmlBytes = xml.size();
    g.file = zipInMemory({{"[Content_Types].xml", "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>"},
                          {"_rels/.rels", "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"r\" "
                                          "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" Target=\"word/document.xml\"/></Relationships>"},
                          {"word/document.xml", xml}});
    return g;
}

Generated odt(int paragraphs, int tables, int rows, int cols) {
    std::string body;
    int n = 0;
    for (int t = 0; t <= tables; ++t) {
        for (int p = 0; p < paragraphs; ++p, ++n)
            body += "<text:p text:style-name=\"P1\"><text:span>" + words(n) + "</text:span> and " + std::to_string(n + 1) + "</text:p>";
        if (t == tables)
            break;
        body += "<table:table><table:table-column table:number-columns-repeated=\"" + std::to_string(cols) + "\"/>";
        for (int r = 0; r < rows; ++r) {
            body += "<table:table-row>";
            for (int c = 0; c < cols; ++c)
                body += "<table:table-cell><text:p>" + std::to_string(r * cols + c) + " " + words(r + c) + "</text:p></table:table-cell>";
            body += "</table:table-row>";
        }
        body += "</table:table>";
    }
    const std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\">"
        "<office:body><office:text>" + body + "</office:text></office:body></office:document-content>";
    Generated g;
    g.xmlBytes = xml.size();
    g.file = zipInMemory({{"mimetype", "application/vnd.oasis.opendocument.text"}, {"content.xml", xml}});
    return g;
}

void read(benchmark::State& state, const Generated& g, const char* name) {
    for (auto _ : state) {
        office::Document d = office::readDocumentFromMemory(g.file, name);
        benchmark::DoNotOptimize(d);
    }
    state.SetItemsProcessed(state.iterations());  // documents
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(g.xmlBytes));
    state.counters["xml_kb"] = static_cast<double>(g.xmlBytes) / 1024.0;
}

void BM_DocxReport(benchmark::State& state) {
    static const Generated g = docx(40, 5, 20, 5);
    read(state, g, "report.docx");
}
void BM_DocxLongTable(benchmark::State& state) {
    static const Generated g = docx(2, 1, 5000, 8);
    read(state, g, "long.docx");
}
void BM_DocxManySmallTables(benchmark::State& state) {
    static const Generated g = docx(1, 300, 3, 3);
    read(state, g, "many.docx");
}
void BM_DocxLetter(benchmark::State& state) {
    static const Generated g = docx(15, 0, 0, 0);
    read(state, g, "letter.docx");
}
void BM_OdtReport(benchmark::State& state) {
    static const Generated g = odt(40, 5, 20, 5);
    read(state, g, "report.odt");
}
void BM_OdtLongTable(benchmark::State& state) {
    static const Generated g = odt(2, 1, 5000, 8);
    read(state, g, "long.odt");
}
void BM_PlainText(benchmark::State& state) {
    static const std::string text = [] {
        std::string s;
        for (int i = 0; i < 20000; ++i)
            s += words(i) + "\r\n";
        return s;
    }();
    for (auto _ : state) {
        office::Document d = office::readDocumentFromMemory(text, "notes.txt");
        benchmark::DoNotOptimize(d);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}

BENCHMARK(BM_DocxLetter);
BENCHMARK(BM_DocxReport);
BENCHMARK(BM_DocxManySmallTables);
BENCHMARK(BM_DocxLongTable)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OdtReport);
BENCHMARK(BM_OdtLongTable)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainText);

} // namespace

BENCHMARK_MAIN();

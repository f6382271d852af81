// The floor: the least any program must do to move Word tables or text into a workbook. For
// each document it unzips the main part, parses it with pugixml and writes the same cells with
// libxlsxwriter; no formats, merges, number rule, error reporting or safety limits. The export's
// benchmark figures are read against this program's time.
//
//   bench_floor --tables -o OUT.xlsx INPUT...          every table on a sheet of its own
//   bench_floor --split TEXT -o OUT.xlsx INPUT...      every document's text on its own sheet,
//                                                      paragraphs as rows, cells split at TEXT
// An INPUT that is a folder stands for the files in it and in every folder below it, as
// tabvance-cli walks a folder: the folder's own files sorted by name, then its sub-folders
// level by level, each sorted by name; names beginning with "." or "~" are left out.

#include <pugixml.hpp>
#include <xlsxwriter.h>
#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

bool readMainPart(const fs::path& file, std::string& xml) {
    int error = 0;
    zip_t* zip = zip_open(file.c_str(), ZIP_RDONLY, &error);
    if (!zip)
        return false;
    zip_stat_t st;
    bool ok = false;
    if (zip_stat(zip, "word/document.xml", 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE)) {
        if (zip_file_t* part = zip_fopen(zip, "word/document.xml", 0)) {
            xml.resize(st.size);
            ok = zip_fread(part, xml.data(), st.size) == static_cast<zip_int64_t>(st.size);
            zip_fclose(part);
        }
    }
    zip_close(zip);
    return ok;
}

// The text of every w:t below node; paragraphs after the first start a new line.
void collectText(const pugi::xml_node& node, std::string& out) {
    for (pugi::xml_node child : node.children()) {
        const char* name = child.name();
        if (std::strcmp(name, "w:t") == 0) {
            out += child.text().get();
        } else {
            if (std::strcmp(name, "w:p") == 0 && !out.empty())
                out += '\n';
            collectText(child, out);
        }
    }
}

void paragraphs(const pugi::xml_node& node, std::vector<std::string>& out) {
    for (pugi::xml_node child : node.children()) {
        if (std::strcmp(child.name(), "w:p") == 0) {
            std::string text;
            collectText(child, text);
            out.push_back(std::move(text));
        } else {
            paragraphs(child, out);
        }
    }
}

bool skipped(const fs::path& p) {
    const std::string name = p.filename().string();
    return name.empty() || name[0] == '.' || name[0] == '~';
}

// The files below a folder, breadth-first, each folder's entries sorted by name.
void filesBelow(const fs::path& root, std::vector<fs::path>& out) {
    std::vector<fs::path> level{root};
    while (!level.empty()) {
        std::vector<fs::path> next;
        for (const fs::path& folder : level) {
            std::vector<fs::path> files, folders;
            for (const auto& entry : fs::directory_iterator(folder)) {
                if (skipped(entry.path()))
                    continue;
                if (entry.is_directory())
                    folders.push_back(entry.path());
                else if (entry.is_regular_file())
                    files.push_back(entry.path());
            }
            std::sort(files.begin(), files.end());
            std::sort(folders.begin(), folders.end());
            out.insert(out.end(), files.begin(), files.end());
            next.insert(next.end(), folders.begin(), folders.end());
        }
        level = std::move(next);
    }
}

int sheetNumber = 0;

lxw_worksheet* newSheet(lxw_workbook* book) {
    char name[32];
    std::snprintf(name, sizeof name, "S%d", ++sheetNumber);
    return workbook_add_worksheet(book, name);
}

long long writeTables(lxw_workbook* book, const pugi::xml_node& body) {
    long long cells = 0;
    for (pugi::xml_node tbl : body.children("w:tbl")) {
        lxw_worksheet* sheet = newSheet(book);
        lxw_row_t row = 0;
        for (pugi::xml_node tr : tbl.children("w:tr")) {
            lxw_col_t col = 0;
            for (pugi::xml_node tc : tr.children("w:tc")) {
                std::string text;
                collectText(tc, text);
                if (!text.empty()) {
                    worksheet_write_string(sheet, row, col, text.c_str(), nullptr);
                    ++cells;
                }
                const pugi::xml_node span = tc.child("w:tcPr").child("w:gridSpan");
                col += span ? std::max(1, span.attribute("w:val").as_int()) : 1;
            }
            ++row;
        }
    }
    return cells;
}

long long writeText(lxw_workbook* book, const pugi::xml_node& body, const std::string& delimiter) {
    std::vector<std::string> paras;
    paragraphs(body, paras);
    lxw_worksheet* sheet = newSheet(book);
    long long cells = 0;
    lxw_row_t row = 0;
    for (const std::string& p : paras) {
        lxw_col_t col = 0;
        std::size_t from = 0;
        while (true) {
            const std::size_t at = delimiter.empty() ? std::string::npos : p.find(delimiter, from);
            const std::string field = p.substr(from, at == std::string::npos ? std::string::npos : at - from);
            if (!field.empty()) {
                worksheet_write_string(sheet, row, col, field.c_str(), nullptr);
                ++cells;
            }
            if (at == std::string::npos)
                break;
            from = at + delimiter.size();
            ++col;
        }
        ++row;
    }
    return cells;
}

} // namespace

int main(int argc, char** argv) {
    bool tables = false;
    std::string delimiter;
    std::string output;
    std::vector<fs::path> inputs;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--tables")
            tables = true;
        else if (arg == "--split" && i + 1 < argc)
            delimiter = argv[++i];
        else if (arg == "-o" && i + 1 < argc)
            output = argv[++i];
        else if (fs::is_directory(arg))
            filesBelow(arg, inputs);
        else
            inputs.emplace_back(arg);
    }
    if (output.empty() || inputs.empty()) {
        std::fprintf(stderr, "usage: bench_floor --tables|--split TEXT -o OUT.xlsx INPUT...\n");
        return 2;
    }
    // libxlsxwriter's default mode: its constant-memory mode keeps a temporary file and a
    // 16,384-column row buffer for every sheet, which thousands of sheets cannot afford.
    lxw_workbook* book = workbook_new(output.c_str());
    if (!book)
        return 1;
    long long cells = 0;
    int failed = 0;
    std::string xml;
    for (const fs::path& file : inputs) {
        if (!readMainPart(file, xml)) {
            ++failed;
            continue;
        }
        pugi::xml_document doc;
        if (!doc.load_buffer_inplace(xml.data(), xml.size())) {
            ++failed;
            continue;
        }
        const pugi::xml_node body = doc.child("w:document").child("w:body");
        cells += tables ? writeTables(book, body) : writeText(book, body, delimiter);
    }
    if (sheetNumber == 0)
        newSheet(book);
    const lxw_error saved = workbook_close(book);
    std::printf("floor: %zu documents, %lld cells, %d sheets, %d unreadable\n", inputs.size(), cells,
                sheetNumber, failed);
    return saved == LXW_NO_ERROR && failed == 0 ? 0 : 1;
}

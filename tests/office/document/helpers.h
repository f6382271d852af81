#pragma once

#include "office/document/document.h"
#include "tests/support/docxbuilder.h"

#include <cstdlib>
#include <string>
#include <vector>

namespace documenttest {

inline office::Document docx(const std::string& body) {
    return office::readDocumentFromMemory(testsupport::DocxBuilder().body(body).bytes(), "test.docx");
}

inline office::Document odt(const std::string& body) {
    return office::readDocumentFromMemory(testsupport::OdtBuilder().body(body).bytes(), "test.odt");
}

// A paragraph with one run of plain text.
inline std::string p(const std::string& text) { return "<w:p><w:r><w:t xml:space=\"preserve\">" + text + "</w:t></w:r></w:p>"; }
inline std::string tc(const std::string& content, const std::string& tcPr = "") {
    return "<w:tc>" + (tcPr.empty() ? "" : "<w:tcPr>" + tcPr + "</w:tcPr>") + content + "</w:tc>";
}
inline std::string tr(const std::string& cells, const std::string& trPr = "") {
    return "<w:tr>" + (trPr.empty() ? "" : "<w:trPr>" + trPr + "</w:trPr>") + cells + "</w:tr>";
}
inline std::string tbl(const std::string& rows, int gridColumns = 0) {
    std::string grid;
    if (gridColumns > 0) {
        grid = "<w:tblGrid>";
        for (int i = 0; i < gridColumns; ++i)
            grid += "<w:gridCol w:w=\"2000\"/>";
        grid += "</w:tblGrid>";
    }
    return "<w:tbl><w:tblPr/>" + grid + rows + "</w:tbl>";
}

// The grid as text: each anchor's text at its top-left, "^" where a merge covers the position,
// "-" where no cell is; rows joined by "|", cells by ",".
inline std::string layout(const office::Table& t) {
    std::string out;
    for (int r = 0; r < t.rowCount; ++r) {
        if (r)
            out += '|';
        for (int c = 0; c < t.columnCount; ++c) {
            if (c)
                out += ',';
            const office::TableCell* cell = t.cellAt(r, c);
            if (!cell)
                out += '-';
            else if (cell->row == r && cell->col == c)
                out += cell->text;
            else
                out += '^';
        }
    }
    return out;
}

// Points TABVANCE_SOFFICE at a program for one test, and puts back what was there.
class SofficeOverride {
public:
    explicit SofficeOverride(const std::string& program) {
        if (const char* old = std::getenv("TABVANCE_SOFFICE")) {
            m_had = true;
            m_old = old;
        }
        setenv("TABVANCE_SOFFICE", program.c_str(), 1);
    }
    ~SofficeOverride() {
        if (m_had)
            setenv("TABVANCE_SOFFICE", m_old.c_str(), 1);
        else
            unsetenv("TABVANCE_SOFFICE");
    }
    SofficeOverride(const SofficeOverride&) = delete;
    SofficeOverride& operator=(const SofficeOverride&) = delete;

private:
    bool m_had = false;
    std::string m_old;
};

} // namespace documenttest

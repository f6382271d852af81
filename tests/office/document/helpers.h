#pragma once

#include "office/document/document.h"
#include "tests/support/docxbuilder.h"
#include "tests/support/scopedenv.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

namespace documenttest {

using namespace tabvance;

inline office::Document docx(const std::string& body) {
    return office::readDocumentFromMemory(testsupport::DocxBuilder().body(body).bytes(), "test.docx");
}

inline office::Document odt(const std::string& body) {
    return office::readDocumentFromMemory(testsupport::OdtBuilder().body(body).bytes(), "test.odt");
}

// A paragraph with one run of plain text.
inline std::string p(const std::string& text) {
    return "<w:p><w:r><w:t xml:space=\"preserve\">" + text + "</w:t></w:r></w:p>";
}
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

// The cases of the table-driven tests. Each is named after what it shows; that name is the
// test's name (CaseName) and what a failure prints (PrintTo).

// An input (a body fragment, or a whole file) and the text the reader must give for it.
struct TextCase {
    const char* name;
    std::string input;
    std::string text;
};

// A body fragment holding one table, and the grid the reader must give for it.
struct GridCase {
    const char* name;
    std::string body;
    int rows, columns;
    std::string layout; // as layout() writes it
};

inline void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }
inline void PrintTo(const GridCase& c, std::ostream* os) { *os << c.name; }

struct CaseName {
    template <class Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
        return info.param.name;
    }
};

// The document's one table against the grid the case expects.
inline void expectGrid(const office::Document& d, const GridCase& c) {
    ASSERT_EQ(d.tables.size(), 1u);
    const office::Table& t = d.tables[0];
    EXPECT_EQ(t.rowCount, c.rows);
    EXPECT_EQ(t.columnCount, c.columns);
    EXPECT_EQ(layout(t), c.layout);
}

// Points TABVANCE_SOFFICE at a program for one test, and puts back what was there.
class SofficeOverride : testsupport::ScopedEnv {
public:
    explicit SofficeOverride(const std::string& program) : ScopedEnv("TABVANCE_SOFFICE", program) {}
};

// "name:kind=text" with [x]/[ ] for a check box and the date as y-m-d after '@'.
inline std::string describe(const office::FormField& f) {
    static const char* const kinds[] = {"text", "checkbox", "dropdown", "combobox", "date", "picture"};
    std::string s = f.name + ":" + kinds[static_cast<int>(f.kind)] + "=" + f.text;
    if (f.kind == office::FormField::Kind::CheckBox)
        s += f.checked ? "[x]" : "[ ]";
    if (f.date)
        s += "@" + std::to_string(f.date->year) + "-" + std::to_string(f.date->month) + "-" +
             std::to_string(f.date->day) + (f.dateFormat.empty() ? "" : " " + f.dateFormat);
    return s;
}

inline std::string describe(const std::vector<office::FormField>& fields) {
    std::string s;
    for (const office::FormField& f : fields)
        s += (s.empty() ? "" : "; ") + describe(f);
    return s;
}

} // namespace documenttest

// A large main part is parsed a piece at a time: every document reads the same in pieces as
// whole, whatever the pieces' size.

#include "helpers.h"

#include "common/error.h"
#include "office/document/internal.h"

#include <gtest/gtest.h>

using namespace documenttest;
using testsupport::DocxBuilder;

namespace {

// Reads through the internal reader so the test chooses the piece settings; the empty DocxPieces
// `{}` gives the whole-part read that every piece read is compared with.
office::Document readWith(const std::string& bytes, bool tables, const office::detail::DocxPieces& pieces) {
    office::detail::Package pkg(bytes, "pieces.docx");
    return office::detail::readWordprocessing(pkg, tables, pieces);
}

// Compares a piece read with the whole read field by field, tables in order; the trace numbers
// tables from 1, and a failing cell's index is streamed with the message.
void expectSame(const office::Document& whole, const office::Document& pieces) {
    EXPECT_EQ(pieces.text, whole.text);
    ASSERT_EQ(pieces.tables.size(), whole.tables.size());
    for (std::size_t i = 0; i < whole.tables.size(); ++i) {
        const office::Table& a = whole.tables[i];
        const office::Table& b = pieces.tables[i];
        SCOPED_TRACE("table " + std::to_string(i + 1));
        EXPECT_EQ(layout(b), layout(a));
        EXPECT_EQ(b.columnWidths, a.columnWidths);
        EXPECT_EQ(b.textAbove, a.textAbove);
        ASSERT_EQ(b.cells.size(), a.cells.size());
        for (std::size_t c = 0; c < a.cells.size(); ++c) {
            EXPECT_EQ(b.cells[c].rowSpan, a.cells[c].rowSpan);
            EXPECT_EQ(b.cells[c].colSpan, a.cells[c].colSpan);
            EXPECT_TRUE(b.format(b.cells[c]) == a.format(a.cells[c])) << "cell " << c;
            EXPECT_EQ(b.language(b.cells[c]), a.language(a.cells[c]));
        }
    }
}

// `name` labels each case, through PrintTo and the instantiation's name generator, so gtest needs
// it made of letters, digits and underscores.
struct PiecesCase {
    const char* name;
    std::string body;
};

// Four rows: column 0 restarts a vertical merge that rows 2 and 4 continue, with the row marked by
// `<w:del>` between them; row 1 also has a span of 2, and row 2 a fill.
std::string mergedRows() {
    return tr(tc(p("a"), "<w:vMerge w:val=\"restart\"/>") + tc(p("b"), "<w:gridSpan w:val=\"2\"/>")) +
           tr(tc(p(""), "<w:vMerge/>") + tc(p("c")) + tc(p("d"), "<w:shd w:fill=\"FFFF00\"/>")) +
           tr(tc(p("e")) + tc(p("f")) + tc(p("g")), "<w:del w:id=\"1\"/>") +
           tr(tc(p("h"), "<w:vMerge/>") + tc(p("i")) + tc(p("j")));
}

void PrintTo(const PiecesCase& c, std::ostream* os) { *os << c.name; }

class DocxPiecesRead : public ::testing::TestWithParam<PiecesCase> {};

// Each body is read whole and then in pieces of 1, 90 and 400 bytes, with and without tables. With
// 1-byte pieces, every tag longer than a byte crosses a piece boundary.
TEST_P(DocxPiecesRead, InPiecesAsWhole) {
    const std::string bytes = DocxBuilder().body(GetParam().body).bytes();
    for (bool tables : {true, false}) {
        SCOPED_TRACE(tables ? "tables" : "text only");
        const office::Document whole = readWith(bytes, tables, {});
        for (std::size_t pieceBytes : {std::size_t{1}, std::size_t{90}, std::size_t{400}}) {
            SCOPED_TRACE("pieces of " + std::to_string(pieceBytes) + " bytes");
            expectSame(whole, readWith(bytes, tables, {0, pieceBytes}));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Documents, DocxPiecesRead, ::testing::Values(
    PiecesCase{"merges_widths_and_text_around",
               p("Above") + "<w:tbl><w:tblPr><w:tblBorders><w:top w:val=\"single\" w:sz=\"8\"/></w:tblBorders></w:tblPr>"
               "<w:tblGrid><w:gridCol w:w=\"1000\"/><w:gridCol w:w=\"2000\"/><w:gridCol w:w=\"3000\"/></w:tblGrid>" +
               mergedRows() + "</w:tbl>" + p("Between") + tbl(tr(tc(p("1,234")) + tc(p("x"))), 2) + p("After")},
    PiecesCase{"rows_in_content_controls_and_nested_tables",
               p("Head") + "<w:tbl><w:tblPr/><w:sdt><w:sdtContent>" + tr(tc(p("in control")) + tc(p("y"))) +
               "</w:sdtContent></w:sdt><w:customXml>" + tr(tc(p("custom")) + tc(p("z"))) + "</w:customXml>" +
               tr(tc(p("outer") + tbl(tr(tc(p("inner 1")) + tc(p("inner 2"))))) + tc(p("w"))) + "</w:tbl>"},
    PiecesCase{"tables_back_to_back_without_properties",
               "<w:tbl>" + tr(tc(p("one"))) + "</w:tbl><w:tbl>" + tr(tc(p("two")) + tc(p("three"))) + "</w:tbl>"},
    PiecesCase{"properties_after_the_rows",
               "<w:tbl>" + tr(tc(p("first")) + tc(p("second"))) +
               "<w:tblPr><w:tblStyle w:val=\"TableGrid\"/></w:tblPr><w:tblGrid><w:gridCol w:w=\"500\"/>"
               "<w:gridCol w:w=\"700\"/></w:tblGrid></w:tbl>"},
    PiecesCase{"comments_instructions_and_markup_in_attributes",
               "<!-- a comment with <w:tbl> in it -->" + p("x > y") + "<w:tbl><w:tblPr/><?pi <w:tr>?>" +
               tr(tc("<w:p><w:r><w:t xml:space=\"preserve\"><![CDATA[a </w:tc> b]]></w:t></w:r></w:p>")) +
               "<!-- between rows -->" + tr(tc(p("after \"/>\" <w:tr/>"))) + "</w:tbl>" +
               "<w:p w:rsidR=\"a>/b\"><w:r><w:t>attr</w:t></w:r></w:p><w:p/>"},
    PiecesCase{"a_table_of_many_pages_between_paragraphs", [] {
                   std::string rows;
                   // Every seventh row restarts the merge and the six after it continue it; for
                   // example, row 8 continues row 7's merge. The second cell holds r % 50 'x's,
                   // from 0 to 49, so rows differ in length and piece boundaries fall at varied
                   // places.
                   for (int r = 0; r < 400; ++r)
                       rows += tr(tc(p("row " + std::to_string(r)), r % 7 == 0 ? "<w:vMerge w:val=\"restart\"/>" : "<w:vMerge/>") +
                                  tc(p(std::string(static_cast<std::size_t>(r % 50), 'x'))));
                   return p("before") + tbl(rows, 2) + p("after") + tbl(tr(tc(p("last"))));
               }()},
    PiecesCase{"alternate_content_and_empty_body_parts",
               "<mc:AlternateContent><mc:Choice Requires=\"wps\">" + p("choice") + "</mc:Choice><mc:Fallback>" +
               p("fallback") + "</mc:Fallback></mc:AlternateContent><w:tbl/>" + p("end") +
               "<w:sectPr><w:pgSz w:w=\"12240\"/></w:sectPr>"}),
    [](const auto& info) { return std::string(info.param.name); });

// Damage is told as the whole part tells it: where in the part, not in the piece that holds it;
// also before the root, which no piece of the body holds.
TEST(DocxPieces, DamageIsToldAsTheWholePartTellsIt) {
    const std::string table = tbl(tr(tc(p("a"))) + tr(tc(p("b"))));
    // The prolog goes before the root so that damage can be placed where no piece of the body
    // holds it.
    const auto part = [](const std::string& prolog, const std::string& body) {
        return prolog + "<w:document" + std::string(testsupport::kWordNamespaces) + "><w:body>" + body +
               "</w:body></w:document>";
    };
    const std::string declaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
    // These two parts are damaged before the root, one in the declaration and one just after it.
    std::vector<std::string> parts = {
        part("<?)ml version='1.0'?>\n", table + p("x")), // a declaration gone wrong
        part(declaration + "<", table + p("x")),         // a stray "<"
    };
    // Each body is well-formed up to one fault, placed at a different point relative to the
    // tables.
    for (const std::string& body : {
             p("fine") + tbl(tr(tc(p("a"))) + tr(tc("<w:p><w:r><w:t>b</w:t></w:p>"))), // in a row
             table + "<w:p><w:r><w:t>c</w:r></w:p>",                                   // after a table
             table + "</w:body></w:document><w:document><w:body>" + p("d"),            // a second root
             [] { // after a table of many pages, whose text the pieces have given back
                 std::string rows;
                 // The 40 'y's make the table span many pieces, so the unclosed `<w:t>` comes
                 // after text the pieces have already given back.
                 for (int r = 0; r < 400; ++r)
                     rows += tr(tc(p("row " + std::to_string(r) + std::string(40, 'y'))));
                 return tbl(rows) + "<w:p><w:r><w:t>g</w:r></w:p>";
             }(),
             table + "<w:p><w:r><w:t>e</w:t></w:r></w:p",                          // a tag cut short
             tbl(tr(tc(p("f")))).replace(tbl(tr(tc(p("f")))).size() - 3, 2, "x:"), // a table's end tag
         })
        parts.push_back(part(declaration, body));
    for (const std::string& xml : parts) {
        SCOPED_TRACE(xml);
        // documentXml takes the whole main part as given, so the damaged prolog and root reach the
        // reader unchanged.
        const std::string bytes = DocxBuilder().documentXml(xml).bytes();
        // Both strings stay empty if no error is thrown, and the check for "not well-formed" then
        // fails.
        std::string whole, pieces;
        try {
            readWith(bytes, true, {});
        } catch (const tabvance::Error& e) {
            whole = e.what();
        }
        try {
            // With one-byte pieces the message must equal the whole read's word for word,
            // including where in the part the damage lies.
            readWith(bytes, true, {0, 1});
        } catch (const tabvance::Error& e) {
            pieces = e.what();
        }
        EXPECT_NE(whole.find("not well-formed"), std::string::npos) << whole;
        EXPECT_EQ(pieces, whole);
    }
}

} // namespace

// Stories besides the main one, read on request: text boxes where they are anchored (once,
// whichever form the file gives them in), headers and footers once per part, notes after the
// main story; and nothing of them by default.

#include "office/document/document.h"
#include "office/document/internal.h"
#include "tests/support/docxbuilder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tabvance::office;

namespace {

using testsupport::paragraphXml;
using testsupport::tableXml;

// relationships() appends a short type such as "header" or "footnotes" to this prefix, so each
// Type attribute becomes a full relationship type.
const char* const kRelationships = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// The document's text with "[story]" where each story after the main one begins, paragraph
// marks as "|".
std::string rendered(const Document& d) {
    // The main story runs from offset 0 and gets no marker. Every later story is marked just
    // before its first character, so with text "Claim\rM\rSource\r" and a footnote story at offset
    // 8 the result is "Claim|M|[footnote]Source|".
    std::string out;
    // next only moves forward, so stories must be listed in rising offset order; a story out of
    // order would never be printed by the inner loop.
    std::size_t next = 0;
    for (std::size_t i = 0; i < d.text.size(); ++i) {
        for (; next < d.stories.size() && d.stories[next].offset == i; ++next)
            out += "[" + d.stories[next].story + "]";
        // '\r' is the paragraph mark in Document::text; it is shown as '|' so expected strings
        // stay on one line.
        out += d.text[i] == '\r' ? '|' : d.text[i];
    }
    // A story whose offset equals the text's length, or lies beyond it, would be skipped by the
    // loop above; this keeps its marker visible at the end.
    for (; next < d.stories.size(); ++next)
        out += "[" + d.stories[next].story + "]";
    return out;
}

// Each table as its story (when not the main one) and its cells' texts: "header:H1,H2".
std::vector<std::string> tablesOf(const Document& d) {
    // One string per table, in the order of d.tables, so the expected vectors also check table
    // order across stories.
    std::vector<std::string> out;
    for (const Table& t : d.tables) {
        // Tables of the main story have an empty story name and get no prefix: "M" rather than
        // ":M".
        std::string s = t.story.empty() ? "" : t.story + ":";
        for (std::size_t i = 0; i < t.cells.size(); ++i)
            s += (i ? "," : "") + t.cells[i].text;
        out.push_back(s);
    }
    return out;
}

// Both box forms share this wrapper, so the same blocks can be given to each and checked to come
// out only once.
std::string boxContent(const std::string& blocks) { return "<w:txbxContent>" + blocks + "</w:txbxContent>"; }
// A text box as Word 2010 and later write it, and as its VML copy for older readers.
std::string modernBox(const std::string& blocks) {
    // The DrawingML form; in alternate() it goes in the Choice.
    return "<w:drawing><wp:anchor><a:graphic><a:graphicData><wps:wsp><wps:txbx>" + boxContent(blocks) +
           "</wps:txbx></wps:wsp></a:graphicData></a:graphic></wp:anchor></w:drawing>";
}
// The VML form; in alternate() it goes in the Fallback, or it stands alone as an older file would
// have it.
std::string vmlBox(const std::string& blocks) {
    return "<w:pict><v:shape><v:textbox>" + boxContent(blocks) + "</v:textbox></v:shape></w:pict>";
}
// The box sits in a second run after the text run. The expected output puts the box's paragraphs
// right after the anchoring paragraph, as in "Anchor|Boxed|".
std::string anchoredIn(const std::string& text, const std::string& runContent) {
    return "<w:p><w:r><w:t>" + text + "</w:t></w:r><w:r>" + runContent + "</w:r></w:p>";
}
// The Choice requires "wps", the namespace of modernBox's shape. The cases expect a reader to take
// the box from one branch only.
std::string alternate(const std::string& choice, const std::string& fallback) {
    return "<mc:AlternateContent><mc:Choice Requires=\"wps\">" + choice + "</mc:Choice><mc:Fallback>" +
           fallback + "</mc:Fallback></mc:AlternateContent>";
}

// The root gets the w: prefix and the builder's Word namespaces, so "hdr" gives <w:hdr
// ...>...</w:hdr>, the root of a header part.
std::string wordPart(const char* root, const std::string& content) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<w:" + std::string(root) +
           testsupport::kWordNamespaces + ">" + content + "</w:" + root + ">";
}

// Each inner vector is read at indexes 0, 1 and 2 without a check, so it must hold at least three
// strings.
std::string relationships(const std::vector<std::vector<std::string>>& rels) { // {id, type, target}
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    for (const auto& r : rels)
        xml += "<Relationship Id=\"" + r[0] + "\" Type=\"" + kRelationships + r[1] + "\" Target=\"" + r[2] +
               "\"/>";
    return xml + "</Relationships>";
}

// Two sections: the first with header 1 and the footer, the second with header 2 (holding a
// table) and the same footer, which is read once.
std::string twoSections() {
    // A sectPr inside a paragraph's pPr ends the first section. It names header rIdH1 and footer
    // rIdF.
    const std::string firstSection =
        "<w:p><w:pPr><w:sectPr><w:headerReference w:type=\"default\" r:id=\"rIdH1\"/>"
        "<w:footerReference w:type=\"default\" r:id=\"rIdF\"/></w:sectPr></w:pPr><w:r><w:t>Section "
        "one</w:t></w:r></w:p>";
    // The body's closing sectPr is the last section; it names rIdH2 and the same rIdF. The
    // expected order is header one, the footer, then header two, so the footer is read once, in
    // the first section that refers to it.
    const std::string body = firstSection + paragraphXml("Section two") +
                             "<w:sectPr><w:headerReference w:type=\"default\" r:id=\"rIdH2\"/>"
                             "<w:footerReference w:type=\"default\" r:id=\"rIdF\"/></w:sectPr>";
    return testsupport::DocxBuilder()
        .body(body)
        .part("word/_rels/document.xml.rels", relationships({{"rIdH1", "header", "header1.xml"},
                                                             {"rIdH2", "header", "header2.xml"},
                                                             {"rIdF", "footer", "footer1.xml"}}))
        .part("word/header1.xml", wordPart("hdr", paragraphXml("Head one")))
        .part("word/header2.xml", wordPart("hdr", paragraphXml("Head two") + tableXml({{"H1", "H2"}})))
        .part("word/footer1.xml", wordPart("ftr", paragraphXml("Foot")))
        .bytes();
}

// Notes with the separators every Word document has, which are no one's text.
std::string notes() {
    // The separator and continuation separator, with ids -1 and 0, hold only separator marks.
    // Footnote 1 is the only one with text.
    const std::string separators =
        "<w:footnote w:type=\"separator\" w:id=\"-1\"><w:p><w:r><w:separator/></w:r></w:p></w:footnote>"
        "<w:footnote w:type=\"continuationSeparator\" "
        "w:id=\"0\"><w:p><w:r><w:continuationSeparator/></w:r></w:p></w:footnote>";
    // The relationships list endnotes before footnotes, yet the expected text puts footnotes
    // first, so story order does not follow the .rels order.
    return testsupport::DocxBuilder()
        .body("<w:p><w:r><w:t>Claim</w:t></w:r><w:r><w:footnoteReference w:id=\"1\"/></w:r></w:p>" +
              tableXml({{"M"}}))
        .part("word/_rels/document.xml.rels",
              relationships({{"rId1", "endnotes", "endnotes.xml"}, {"rId2", "footnotes", "footnotes.xml"}}))
        .part("word/footnotes.xml",
              wordPart("footnotes", separators + "<w:footnote w:id=\"1\">" + paragraphXml("Source: survey") +
                                        tableXml({{"N1"}}) + "</w:footnote>"))
        .part("word/endnotes.xml",
              wordPart("endnotes", "<w:endnote w:id=\"1\">" + paragraphXml("Last word") + "</w:endnote>"))
        .bytes();
}

// The Standard page's header and header-left hold the same Head and H1, and the expected text has
// them once. The Landscape footer has style:display="false", and its "Hidden" appears in no
// expected output.
const char* const kOdfStyles =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-styles "
    "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
    "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
    "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
    "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\"><office:master-styles>"
    "<style:master-page style:name=\"Standard\"><style:header><text:p>Head</text:p>"
    "<table:table><table:table-row><table:table-cell><text:p>H1</text:p></table:table-cell></"
    "table:table-row></table:table>"
    "</style:header><style:header-left><text:p>Head</text:p>"
    "<table:table><table:table-row><table:table-cell><text:p>H1</text:p></table:table-cell></"
    "table:table-row></table:table>"
    "</style:header-left><style:footer><text:p>Foot</text:p></style:footer></style:master-page>"
    "<style:master-page style:name=\"Landscape\"><style:header><text:p>Wide head</text:p></style:header>"
    "<style:footer style:display=\"false\"><text:p>Hidden</text:p></style:footer></style:master-page>"
    "</office:master-styles></office:document-styles>";

// The endnote comes in the first paragraph and the footnote in the second, yet "ODF, everything"
// expects the footnote first. The box holds a table, so B1 must come before the main table M.
std::string odt() {
    const std::string box =
        "<draw:frame><draw:text-box><text:p>Boxed</text:p><table:table><table:table-row>"
        "<table:table-cell><text:p>B1</text:p></table:table-cell></table:table-row></table:table>"
        "</draw:text-box></draw:frame>";
    const std::string body =
        "<text:p>Anchor" + box +
        "<text:note text:note-class=\"endnote\"><text:note-citation>i</text:note-citation>"
        "<text:note-body><text:p>Last word</text:p></text:note-body></text:note></text:p>"
        "<text:p>Claim<text:note text:note-class=\"footnote\"><text:note-citation>1</text:note-citation>"
        "<text:note-body><text:p>Source: survey</text:p></text:note-body></text:note></text:p>"
        "<table:table><table:table-row><table:table-cell><text:p>M</text:p></table:table-cell></"
        "table:table-row></table:table>";
    return testsupport::OdtBuilder().body(body).part("styles.xml", kOdfStyles).bytes();
}

// One table row of the main test: bytes to read, the file name that picks the format, the stories
// requested and the expected renderings.
struct StoryCase {
    const char* name;
    std::string bytes;
    const char* fileName;
    // Left as {} in the "by default" cases, where the expected text holds only the main story.
    Include include;
    std::string text;                // rendered()
    std::vector<std::string> tables; // tablesOf()
};

// Only these three flags are set; any other member of Include keeps its default.
Include only(bool textBoxes, bool headers, bool footnotes) {
    Include i;
    i.textBoxes = textBoxes;
    i.headers = headers;
    i.footnotes = footnotes;
    return i;
}

TEST(Stories, EachReadOnRequestOnceAndInItsPlace) {
    // The same box and table are in both the Choice and the Fallback. When boxes are read, the
    // expected tables are {"B1,B2", "M"}, so the box's table is counted once.
    const std::string bothForms =
        testsupport::DocxBuilder()
            .body(anchoredIn("Anchor", alternate(modernBox(paragraphXml("Boxed") + tableXml({{"B1", "B2"}})),
                                                 vmlBox(paragraphXml("Boxed") + tableXml({{"B1", "B2"}})))) +
                  tableXml({{"M"}}))
            .bytes();
    const std::string modernOnly =
        testsupport::DocxBuilder()
            .body(anchoredIn("Anchor", modernBox(paragraphXml("New box"))) + paragraphXml("After"))
            .bytes();
    const std::string fallbackOnly =
        testsupport::DocxBuilder()
            .body(anchoredIn("Anchor", vmlBox(paragraphXml("Old box"))) + paragraphXml("After"))
            .bytes();
    // A modern copy without a text box (a picture, say) leaves the text box to the fallback.
    const std::string choiceWithoutBox =
        testsupport::DocxBuilder()
            .body(anchoredIn(
                "Anchor", alternate("<w:drawing><wp:inline/></w:drawing>", vmlBox(paragraphXml("Old box")))))
            .bytes();
    // Two boxes in one paragraph, in the order of their anchors; a box in a box; a box in a cell.
    const std::string nested =
        testsupport::DocxBuilder()
            .body("<w:p><w:r><w:t>Anchor</w:t></w:r><w:r>" + modernBox(paragraphXml("First")) +
                  "</w:r><w:r>" + modernBox(anchoredIn("Second", vmlBox(paragraphXml("Inner")))) +
                  "</w:r></w:p>" + "<w:tbl><w:tr><w:tc>" +
                  anchoredIn("Cell", modernBox(paragraphXml("In cell"))) + "</w:tc></w:tr></w:tbl>")
            .bytes();
    // All three stories are requested, yet the expected text is "Text|": a part that holds only
    // separators adds no story marker.
    const std::string onlySeparators =
        testsupport::DocxBuilder()
            .body(paragraphXml("Text"))
            .part("word/_rels/document.xml.rels", relationships({{"rId1", "footnotes", "footnotes.xml"}}))
            .part("word/footnotes.xml",
                  wordPart("footnotes", "<w:footnote w:type=\"separator\" w:id=\"-1\"><w:p><w:r>"
                                        "<w:separator/></w:r></w:p></w:footnote>"))
            .bytes();
    // Ill-formed bytes before a story: the text is cleaned and the story still begins where it did.
    const std::string illFormed =
        testsupport::OdtBuilder()
            .body("<text:p>Bad \xC4\xC4\xC4<text:note "
                  "text:note-class=\"footnote\"><text:note-body><text:p>Note</text:p>"
                  "</text:note-body></text:note></text:p>")
            .bytes();
    // Spans parted by a space, in a header and in the body: each story keeps the space.
    const std::string spacedSpans =
        "<text:p><text:span>Header</text:span> <text:span>words</text:span></text:p>";
    // In styles.xml the header sits among newlines and indentation while the footer does not. Both
    // are expected as "Header words", so the layout whitespace is dropped and the space between
    // the spans is kept.
    const std::string spaced =
        testsupport::OdtBuilder()
            .body("<text:p><text:span>Body</text:span> <text:span>words</text:span></text:p>")
            .part("styles.xml",
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-styles "
                  "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                  "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
                  "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:master-styles>\n "
                  "<style:master-page style:name=\"Standard\">\n  <style:header>\n   " +
                      spacedSpans + "\n  </style:header>\n  <style:footer>" + spacedSpans +
                      "</style:footer>\n "
                      "</style:master-page>\n</office:master-styles></office:document-styles>")
            .bytes();
    // "Cell\nIn cell" shows the box anchored in a cell as part of that one table's cell text. Its
    // paragraphs are joined by a line feed, while in the document text they are separate
    // paragraphs.
    const std::vector<StoryCase> cases = {
        {"both forms, by default", bothForms, "a.docx", {}, "Anchor|M|", {"M"}},
        {"both forms, read once",
         bothForms,
         "a.docx",
         only(true, false, false),
         "Anchor|Boxed|B1|B2|M|",
         {"B1,B2", "M"}},
        {"modern form only", modernOnly, "a.docx", only(true, false, false), "Anchor|New box|After|", {}},
        {"fallback form only", fallbackOnly, "a.docx", only(true, false, false), "Anchor|Old box|After|", {}},
        {"a modern copy without a box",
         choiceWithoutBox,
         "a.docx",
         only(true, false, false),
         "Anchor|Old box|",
         {}},
        {"boxes in order, in a box, in a cell",
         nested,
         "a.docx",
         only(true, false, false),
         "Anchor|First|Second|Inner|Cell|In cell|",
         {"Cell\nIn cell"}},
        {"text boxes and notes leave the headers",
         twoSections(),
         "s.docx",
         only(true, false, true),
         "Section one|Section two|",
         {}},
        {"headers of two sections, a shared footer once",
         twoSections(),
         "s.docx",
         only(false, true, false),
         "Section one|Section two|[header]Head one|[footer]Foot|[header]Head two|H1|H2|",
         {"header:H1,H2"}},
        {"notes by default", notes(), "n.docx", {}, "Claim|M|", {"M"}},
        {"footnotes, then endnotes",
         notes(),
         "n.docx",
         only(false, false, true),
         "Claim|M|[footnote]Source: survey|N1|[endnote]Last word|",
         {"M", "footnote:N1"}},
        {"notes that are only separators are no story",
         onlySeparators,
         "n.docx",
         only(true, true, true),
         "Text|",
         {}},
        {"ODF by default", odt(), "o.odt", {}, "Anchor|Claim|M|", {"M"}},
        {"ill-formed text before a story",
         illFormed,
         "o.odt",
         only(false, false, true),
         "Bad \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD|[footnote]Note|",
         {}},
        {"ODF headers keep the space between two spans, as the body does",
         spaced,
         "o.odt",
         only(false, true, false),
         "Body words|[header]Header words|[footer]Header words|",
         {}},
        {"ODF, everything",
         odt(),
         "o.odt",
         only(true, true, true),
         "Anchor|Boxed|B1|Claim|M|[footnote]Source: survey|[endnote]Last "
         "word|[header]Head|H1|[footer]Foot|[header]Wide head|",
         {"B1", "M", "header:H1"}},
    };
    // Each case is read from scratch with its own options; nothing carries over from one case to
    // the next.
    for (const StoryCase& c : cases) {
        // Names the case in any failure message, since all cases share the two expectations below.
        SCOPED_TRACE(c.name);
        ReadOptions options;
        options.include = c.include;
        // The file name's extension is what tells DOCX from ODT here: the bytes of both are given
        // the same way.
        const Document d = readDocumentFromMemory(c.bytes, c.fileName, options);
        EXPECT_EQ(rendered(d), c.text);
        EXPECT_EQ(tablesOf(d), c.tables);
    }
}

// A large main part is read a piece at a time: its text boxes and the headers its sections
// refer to are read as from the whole part.
TEST(Stories, ReadInPiecesAsWhole) {
    // The Fallback holds only the paragraph, not the table. B1 can only come from the Choice, so
    // reading both branches, or the wrong one, would change the text.
    const std::string box =
        alternate(modernBox(paragraphXml("Boxed") + tableXml({{"B1"}})), vmlBox(paragraphXml("Boxed")));
    // The paragraph holding only a sectPr is empty, which gives the "||" after M2 in the expected
    // text; the two one-cell rows give "M1|M2|".
    const std::string bytes =
        testsupport::DocxBuilder()
            .body(anchoredIn("Anchor", box) + tableXml({{"M1"}, {"M2"}}) +
                  "<w:p><w:pPr><w:sectPr><w:headerReference w:type=\"default\" "
                  "r:id=\"rIdH\"/></w:sectPr></w:pPr></w:p>" +
                  paragraphXml("Last") +
                  "<w:sectPr><w:footerReference w:type=\"default\" r:id=\"rIdF\"/></w:sectPr>")
            .part("word/_rels/document.xml.rels",
                  relationships({{"rIdH", "header", "header1.xml"}, {"rIdF", "footer", "footer1.xml"}}))
            .part("word/header1.xml", wordPart("hdr", paragraphXml("Head")))
            .part("word/footer1.xml", wordPart("ftr", paragraphXml("Foot")))
            .bytes();
    // Every story is requested, so text boxes, headers and footers all have to line up across
    // piece boundaries.
    const Include all = only(true, true, true);
    // A fresh Package is built for every read, so no read can reuse what an earlier one parsed.
    const auto read = [&](const detail::DocxPieces& pieces) {
        detail::Package pkg(bytes, "pieces.docx");
        return detail::readWordprocessing(pkg, true, pieces, all);
    };
    // A default DocxPieces gives the whole-part reading that the piecewise reads are held to.
    const Document whole = read({});
    EXPECT_EQ(rendered(whole), "Anchor|Boxed|B1|M1|M2||Last|[header]Head|[footer]Foot|");
    // One byte makes every boundary fall inside markup; 200 bytes gives larger pieces whose
    // boundaries fall elsewhere.
    for (const std::size_t pieceBytes : {std::size_t{1}, std::size_t{200}}) {
        SCOPED_TRACE(pieceBytes);
        const Document pieces = read({0, pieceBytes});
        // Comparing rendered text checks story offsets as well as characters, since markers are
        // placed by offset.
        EXPECT_EQ(rendered(pieces), rendered(whole));
        EXPECT_EQ(tablesOf(pieces), tablesOf(whole));
    }
}

} // namespace

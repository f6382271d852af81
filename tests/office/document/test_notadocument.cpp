// What is plainly not a document is refused at once, with what it is; and one rule for what
// may stand after the root element of any XML part.

#include "helpers.h"

#include "common/error.h"
#include "tests/support/fakesoffice.h"

#include <gtest/gtest.h>

using namespace documenttest;
using testsupport::DocxBuilder;
using testsupport::OdtBuilder;

namespace {

// Runs the reader on in-memory bytes and returns the text of the tabvance::Error it throws, or the
// literal "no error" when the read succeeds. Any other exception type is not caught, so it escapes
// and fails the test instead of producing a message.
std::string errorOf(const std::string& bytes, const std::string& name) {
    try {
        office::readDocumentFromMemory(bytes, name);
    } catch (const tabvance::Error& e) {
        return e.what();
    }
    return "no error";
}

// ---- OLE2 files without a WordDocument stream -------------------------------------------------

struct CompoundCase {
    // Shown in test names through PrintTo. The case list keeps it free of spaces and punctuation.
    const char* name;
    // Stream names that compoundFileBytes writes into the OLE2 directory. The reader is expected
    // to judge the file from these names alone.
    std::vector<std::string> streams;
    // Used both as the name passed to the reader and as the first words of the expected message.
    // The extension need not be .doc, as the .msg and .wps cases show.
    std::string fileName;
    std::string message; // empty: handed to LibreOffice
};

// Lets gtest print a failing parameter by its name instead of dumping the struct's bytes.
void PrintTo(const CompoundCase& c, std::ostream* os) { *os << c.name; }

class CompoundFile : public ::testing::TestWithParam<CompoundCase> {};

// Common tail of every "not a Word document" message, appended right after the file name. Some
// cases add a parenthesised guess after it.
const std::string kNoWordStream = " is not a Word document: it is an OLE2 file without a WordDocument stream";

// The fake counts conversions. A refused file must leave the count at zero. A case with an empty
// message must read without error through exactly one conversion.
TEST_P(CompoundFile, IsRefusedFromItsDirectoryWithoutLibreOffice) {
    const testsupport::FakeSoffice fake; // would convert anything it is given
    const CompoundCase& c = GetParam();
    const std::string message = errorOf(testsupport::compoundFileBytes(c.streams), c.fileName);
    if (c.message.empty()) {
        EXPECT_EQ(message, "no error");
        EXPECT_EQ(fake.calls(), 1);
    } else {
        EXPECT_EQ(message, c.message);
        EXPECT_EQ(fake.calls(), 0) << "LibreOffice was asked";
    }
}

// "\x05" and "DocumentSummaryInformation" are separate literals because a hex escape takes every
// hex digit that follows. Written as one literal, "\x05D" would be read as a single escape.
// WordDocumentWithoutFib has the stream but expects "is damaged" rather than kNoWordStream, so a
// present but unusable stream is told apart from a missing one.
INSTANTIATE_TEST_SUITE_P(
    Cases, CompoundFile,
    ::testing::Values(
        CompoundCase{"ExcelWorkbook",
                     {"\x05SummaryInformation", "Workbook"},
                     "sales.doc",
                     "sales.doc" + kNoWordStream + " (an Excel workbook?)"},
        CompoundCase{"Excel95Book",
                     {"Book"},
                     "old sales.doc",
                     "old sales.doc" + kNoWordStream + " (an Excel workbook?)"},
        CompoundCase{"PowerPoint",
                     {"Current User", "PowerPoint Document", "Pictures"},
                     "slides.doc",
                     "slides.doc" + kNoWordStream + " (a PowerPoint presentation?)"},
        CompoundCase{"PropertySetsOnly",
                     {"\x05SummaryInformation", "\x05"
                                                "DocumentSummaryInformation"},
                     "props.doc",
                     "props.doc" + kNoWordStream},
        CompoundCase{"OutlookMessage",
                     {"__substg1.0_0037001F", "__properties_version1.0", "__nameid_version1.0"},
                     "mail.msg",
                     "mail.msg" + kNoWordStream},
        CompoundCase{"Publisher",
                     {"Quill", "CONTENTS", "Contents", "Escher"},
                     "flyer.doc",
                     "flyer.doc" + kNoWordStream},
        CompoundCase{
            "WordDocumentWithoutFib",
            {"WordDocument", "1Table"},
            "letter.doc",
            "letter.doc is damaged: the WordDocument stream does not begin with a file information block"},
        CompoundCase{"WorksDocumentGoesToLibreOffice", {"CONTENTS", "SPELLING"}, "letter.wps", ""},
        CompoundCase{"Works4DocumentGoesToLibreOffice", {"MN0"}, "old letter.wps", ""}),
    CaseName());

// ---- What follows the root element ---------------------------------------------------------

const std::string kDocument = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:document" +
                              std::string(testsupport::kWordNamespaces) + "><w:body>" + p("kept") +
                              "</w:body></w:document>";
// Self-closing root, so whatever is appended lands directly after the root element of the styles
// part.
const std::string kStyles =
    "<?xml version=\"1.0\"?>\n<w:styles" + std::string(testsupport::kWordNamespaces) + "/>";
// Package relationships that still point at word/document.xml. The _rels/.rels case replaces that
// part with this text, and the document must still be found through it.
const std::string kRels =
    "<?xml version=\"1.0\"?>\n<Relationships "
    "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
    "officeDocument\" Target=\"word/document.xml\"/></Relationships>";
// Document relationships naming styles.xml. The word/_rels/document.xml.rels case needs a
// well-formed root here before the suffix.
const std::string kStylesRels =
    "<?xml version=\"1.0\"?>\n<Relationships "
    "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
    "styles\" Target=\"styles.xml\"/></Relationships>";
// Declares the text media type, so only the appended suffix can make the manifest unreadable.
const std::string kManifest =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<manifest:manifest "
    "xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\" manifest:version=\"1.3\">"
    "<manifest:file-entry manifest:full-path=\"/\" "
    "manifest:media-type=\"application/vnd.oasis.opendocument.text\"/>"
    "</manifest:manifest>";

// A document whose part `part` is `xml` followed by `after`.
struct Part {
    // Path as it must appear in the "is damaged" message. The flat document, which has no parts,
    // uses "the document".
    const char* part;
    // Builds the whole file's bytes with the given suffix placed after one part's root element.
    // Every builder keeps a single paragraph "kept", so a good read can be checked as "kept\r".
    std::function<std::string(const std::string& after)> document;
    // The extension is what selects the .docx, .odt or .fodt reader.
    const char* fileName;
};

// Seven parts. The last appends straight after the whole flat XML file, because a .fodt has no
// package parts.
const Part kParts[] = {
    {"word/document.xml",
     [](const std::string& a) { return DocxBuilder().documentXml(kDocument + a).bytes(); }, "a.docx"},
    {"word/styles.xml",
     [](const std::string& a) {
         // The styles part is written through part() with kStyles, so the suffix follows a known
         // root element.
         return DocxBuilder().body(p("kept")).styles("").part("word/styles.xml", kStyles + a).bytes();
     },
     "a.docx"},
    {"word/_rels/document.xml.rels",
     [](const std::string& a) {
         return DocxBuilder()
             .body(p("kept"))
             .styles("")
             .part("word/_rels/document.xml.rels", kStylesRels + a)
             .bytes();
     },
     "a.docx"},
    {"_rels/.rels",
     [](const std::string& a) {
         return DocxBuilder().body(p("kept")).part("_rels/.rels", kRels + a).bytes();
     },
     "a.docx"},
    {"content.xml",
     [](const std::string& a) {
         // First builder only supplies the generated content.xml text. The second builder receives
         // that text plus the suffix as its content.
         const OdtBuilder odt = OdtBuilder().body("<text:p>kept</text:p>");
         return OdtBuilder().contentXml(odt.contentXmlText() + a).bytes();
     },
     "a.odt"},
    {"META-INF/manifest.xml",
     [](const std::string& a) {
         return OdtBuilder()
             .body("<text:p>kept</text:p>")
             .part("META-INF/manifest.xml", kManifest + a)
             .bytes();
     },
     "a.odt"},
    {"the document",
     [](const std::string& a) { return OdtBuilder().body("<text:p>kept</text:p>").flatXml() + a; }, "a.fodt"},
};

// One kind of trailing bytes, with the phrase the error message must contain when they are
// refused.
struct After {
    const char* name;
    std::string bytes;
    // Compared through its first character, so an empty string means the read must succeed with
    // the text unchanged.
    const char* cause; // empty: the part reads as without it
};

// White space, comments and processing instructions may follow the root. Text, entities, CDATA, a
// second element, a stray end tag and NUL bytes may not. NulPadding is built with std::string(64,
// '\0'), because constructing it from a literal would stop at the first NUL and leave it empty.
const After kAfter[] = {
    {"WhiteSpace", " \r\n\t\n", ""},
    {"CommentAndInstruction", "\n<!-- saved by hand -->\n<?producer x?>\n", ""},
    {"Text", "\nleft over", "content outside the root element"},
    {"Entity", "&amp;", "content outside the root element"},
    {"SecondElement", "<w:body/>", "a second element after the root element"},
    {"Cdata", "<![CDATA[x]]>", "content outside the root element"},
    {"UnclosedTag", "</w:body>", "Start-end tags mismatch"},
    {"NulPadding", std::string(64, '\0'), "a NUL byte"},
};

// 7 parts × 8 suffixes gives 56 combinations, all held to the same accept-or-refuse rule.
TEST(TrailingContent, OneRuleForEveryPart) {
    for (const Part& part : kParts)
        for (const After& after : kAfter) {
            // Names the part and suffix in any failure inside this iteration.
            SCOPED_TRACE(std::string(part.part) + " + " + after.name);
            const std::string bytes = part.document(after.bytes);
            const std::string message = errorOf(bytes, part.fileName);
            if (*after.cause == '\0') {
                EXPECT_EQ(message, "no error");
                // Reads a second time to show the allowed suffix also leaves the extracted text
                // unchanged.
                EXPECT_EQ(office::readDocumentFromMemory(bytes, part.fileName).text, "kept\r");
            } else {
                // Only the fixed prefix is compared exactly, because line and column differ from
                // part to part.
                const std::string expected = std::string(part.fileName) + " is damaged: " + part.part +
                                             " is not well-formed XML (line ";
                // rfind(expected, 0) can only match at position 0, so a result of 0 means the
                // message starts with the prefix.
                EXPECT_EQ(message.rfind(expected, 0), 0u) << message;
                // The cause must be followed directly by ")", so it has to be the last thing
                // inside the parenthesised position.
                EXPECT_NE(message.find(std::string(after.cause) + ")"), std::string::npos) << message;
            }
        }
}

TEST(TrailingContent, TheMessageSaysWhere) {
    EXPECT_EQ(errorOf(DocxBuilder().documentXml(kDocument + "\n  left over").bytes(), "report.docx"),
              "report.docx is damaged: word/document.xml is not well-formed XML (line 3, column 3: content "
              "outside the root element)");
    EXPECT_EQ(errorOf(DocxBuilder().documentXml("left over " + kDocument).bytes(), "report.docx"),
              "report.docx is damaged: word/document.xml is not well-formed XML (line 1, column 1: content "
              "outside the root element)");
}

// The parse writes into the part's text (line ends, white space in values, entities); the
// message still counts lines and columns in the text as it was written.
TEST(TrailingContent, WhereCountsTheTextAsWritten) {
    const std::string before =
        "<?xml version=\"1.0\"?>\r\n<w:document" + std::string(testsupport::kWordNamespaces) +
        "><w:body>\r\n<w:p w:rsidR=\"a\nb\"><w:r><w:t>\xC3\xA9&amp;\xC3\xA9</w:t></w:r></w:p>\r\n";
    EXPECT_EQ(
        errorOf(
            DocxBuilder().documentXml(before + "<w:p><w:r><w:t>x</w:t></w:p></w:body></w:document>").bytes(),
            "pos.docx"),
        "pos.docx is damaged: word/document.xml is not well-formed XML (line 5, column 25: Start-end tags "
        "mismatch)");
    EXPECT_EQ(
        errorOf(DocxBuilder().documentXml(before + "<w:p/></w:body></w:document>\r\n\n  left over").bytes(),
                "pos.docx"),
        "pos.docx is damaged: word/document.xml is not well-formed XML (line 7, column 3: content outside "
        "the root element)");
}

} // namespace

// Bad input: every case ends in a tabvance::Error that names the file and the cause.

#include "helpers.h"

#include "common/error.h"
#include "tests/support/tempdir.h"
#include "tests/support/wordbinarybuilder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>

using namespace documenttest;
using testsupport::DocxBuilder;

namespace {

// Runs f and returns the error text, or "no error".
template <typename F>
std::string errorOf(F f) {
    // Only tabvance::Error is caught, so any other exception escapes and fails the calling test
    // instead of being compared as a message.
    try {
        f();
    } catch (const tabvance::Error& e) {
        return e.what();
    }
    // Reached when f returns normally. This text starts with no file name and holds no cause, so a
    // reader that accepts bad input fails the case.
    return "no error";
}

// Sets the uncompressed size recorded for an entry (local header and central directory).
std::string withRecordedSize(std::string zip, const std::string& name, std::uint32_t size) {
    // Writes size as four little-endian bytes at the given offset, the byte order ZIP uses for its
    // header fields.
    auto put32 = [&](std::size_t at) {
        for (int i = 0; i < 4; ++i)
            zip[at + static_cast<std::size_t>(i)] = static_cast<char>((size >> (8 * i)) & 0xFF);
    };
    // Reads a little-endian 16-bit value; here it is the file name length kept in each header.
    auto len16 = [&](std::size_t at) {
        return static_cast<std::size_t>(static_cast<unsigned char>(zip[at]) |
                                        (static_cast<unsigned char>(zip[at + 1]) << 8));
    };
    // A local file header starts with this signature: the name begins 30 bytes in, its length sits
    // at offset 26 and the uncompressed size at 22. Checking the stored length as well as the text
    // means a longer name with the same prefix is left alone. So are signature bytes that happen
    // to occur inside packed data.
    for (std::size_t at = zip.find("PK\x03\x04"); at != std::string::npos;
         at = zip.find("PK\x03\x04", at + 4))
        if (zip.compare(at + 30, name.size(), name) == 0 && len16(at + 26) == name.size())
            put32(at + 22);
    // The central directory keeps its own copy of each header: the name at offset 46, its length
    // at 28 and the uncompressed size at 24. Both copies are rewritten, so the reader meets the
    // same recorded size whichever one it uses.
    for (std::size_t at = zip.find("PK\x01\x02"); at != std::string::npos;
         at = zip.find("PK\x01\x02", at + 4))
        if (zip.compare(at + 46, name.size(), name) == 0 && len16(at + 28) == name.size())
            put32(at + 24);
    return zip;
}

// One bad input: the bytes handed to the reader, the file name it is given for them, and a
// fragment that the error message must contain.
struct ErrorCase {
    const char* name;
    std::string bytes;
    std::string fileName;
    std::string cause; // a part of the message that says what is wrong
};

// Lets gtest print a case by its name rather than by its bytes, which may be binary or many
// megabytes long.
void PrintTo(const ErrorCase& c, std::ostream* os) { *os << c.name; }

class BadInput : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(BadInput, ClearErrorNamingFileAndCause) {
    const ErrorCase& c = GetParam();
    const std::string message = errorOf([&] { office::readDocumentFromMemory(c.bytes, c.fileName); });
    // rfind with position 0 matches only at the very start. The message must therefore begin with
    // the file name and a space, as in "report.docx ...", before the cause is searched anywhere in
    // it.
    EXPECT_EQ(message.rfind(c.fileName + " ", 0), 0u) << message;
    EXPECT_NE(message.find(c.cause), std::string::npos) << message;
}

// Builds a package with just the content types, the relationship to the main part and
// word/document.xml wrapping body. crcDamaged depends on the body text appearing verbatim in the
// bytes this returns.
std::string storedDocx(const std::string& body) {
    std::vector<std::pair<std::string, std::string>> parts = {
        {"[Content_Types].xml",
         "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>"},
        {"_rels/.rels",
         "<Relationships "
         "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"r\" "
         "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
         "Target=\"word/document.xml\"/></Relationships>"},
        {"word/document.xml", "<w:document" + std::string(testsupport::kWordNamespaces) + "><w:body>" + body +
                                  "</w:body></w:document>"}};
    return testsupport::zipBytes(parts, {"word/document.xml"});
}

std::string crcDamaged() {
    std::string zip = storedDocx(p("checksum"));
    // Changing one letter keeps every recorded size and offset valid, so only the part's checksum
    // no longer matches its data. The first "checksum" in the bytes lies in the main part's data,
    // because no part name contains that word.
    zip[zip.find("checksum")] = 'C';
    return zip;
}

std::string truncated() {
    const std::string zip = DocxBuilder().body(p("x")).bytes();
    // Keeping the first half drops the end of the package, where ZIP keeps its central directory,
    // while the local headers at the start stay intact.
    return zip.substr(0, zip.size() / 2);
}

std::string bomb() {
    std::string xml = "<w:document" + std::string(testsupport::kWordNamespaces) + "><w:body>";
    // 20u << 20 is 20,971,520 spaces inside one main part. Such a run packs to a small fraction of
    // its size, so the part's unpacked size is far out of proportion to its packed size.
    xml.append(20u << 20, ' ');
    xml += "</w:body></w:document>";
    return DocxBuilder().documentXml(xml).bytes();
}

// Parts each under the size from which their own ratio is checked, that together unpack to
// a thousand times the file.
std::string bombInParts() {
    // 15u << 20 is 15,728,640 spaces per part. Two such parts, beside the small main document, add
    // over 31 million bytes that only count as too much when added up.
    const std::string spaces = "<x>" + std::string(15u << 20, ' ') + "</x>";
    return DocxBuilder().body(p("x")).part("word/a.xml", spaces).part("word/b.xml", spaces).bytes();
}

std::string manifestEncrypted() {
    // content.xml itself stays plain text. Only the manifest's encryption-data entry for it can
    // lead to the password-protected message.
    return testsupport::OdtBuilder()
        .body("<text:p>x</text:p>")
        .part("META-INF/manifest.xml",
              "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\">"
              "<manifest:file-entry manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\">"
              "<manifest:encryption-data manifest:checksum-type=\"SHA1/1K\" "
              "manifest:checksum=\"x\"/></manifest:file-entry></manifest:manifest>")
        .bytes();
}

// Bytes that a document holds without their counting as content: a comment of that size.
std::string padding(std::size_t bytes) { return bytes ? "<!-- " + std::string(bytes, 'x') + " -->" : ""; }

// A few hundred bytes whose repeat counts ask for billions of covered cells: refused once the
// repeats outgrow the document's size, and in a document large enough to allow them, at the
// limit on cells.
std::string coveredCellBomb(std::size_t pad = 0) {
    // 1,000,000 repeated rows of 16,000 repeated covered cells ask for 16,000,000,000 cells. A
    // non-zero pad puts a comment of that many bytes before the table, which changes which limit
    // the expected cause names.
    return testsupport::OdtBuilder()
        .body(padding(pad) + "<table:table><table:table-row table:number-rows-repeated=\"1000000\">"
                             "<table:covered-table-cell table:number-columns-repeated=\"16000\"/>"
                             "</table:table-row></table:table>")
        .bytes();
}

// Space runs that would unfold into gigabytes of text: the same two limits.
std::string spaceRunBomb(std::size_t pad = 0) {
    std::string runs;
    // 60,000 elements of 10,000 spaces each ask for 600,000,000 spaces from a body of about 1.5
    // MB.
    for (int i = 0; i < 60000; ++i)
        runs += "<text:s text:c=\"10000\"/>";
    return testsupport::OdtBuilder().body(padding(pad) + "<text:p>" + runs + "</text:p>").bytes();
}

// Relationships that name word/gone.xml as the main document. The package in MainDocumentMissing,
// built with the default body, has no part of that name.
const std::string rels =
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship "
    "Id=\"r\" "
    "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
    "Target=\"word/gone.xml\"/></Relationships>";

// Every case's bytes are built when the suite is instantiated, before any test runs. NotAZip and
// UnknownBinary pass explicit lengths because their literals contain zero bytes that would
// otherwise end the string. UnknownBinary also splits its literal so the hex escape stops before
// the letters after it, which are hex digits too. PartTooLarge records 0xF0000000, that is
// 4,026,531,840 bytes. RecordedSizeTooSmall records 10 bytes for a longer part. The large-document
// variants pad by 5u << 20 and 9u << 20 bytes.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadInput,
    ::testing::Values(
        ErrorCase{"NotAZip", std::string("\x01\x02\x03\x00binary\xFF", 11), "report.docx",
                  "not a ZIP package"},
        ErrorCase{"TruncatedZip", truncated(), "cut.docx", "damaged"},
        ErrorCase{"ChecksumError", crcDamaged(), "crc.docx", "damaged"},
        ErrorCase{"NoMainDocument",
                  testsupport::zipBytes(
                      {{"[Content_Types].xml",
                        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>"}}),
                  "nomain.docx", "no main document"},
        ErrorCase{"MainDocumentMissing", DocxBuilder().part("_rels/.rels", rels).body(p("x")).bytes(),
                  "gone.docx", "word/gone.xml is missing"},
        ErrorCase{"ZipOfSomethingElse", testsupport::zipBytes({{"readme.txt", "hello"}}), "other.docx",
                  "neither a Word nor an OpenDocument"},
        ErrorCase{"MalformedXmlSaysWhere", DocxBuilder().body("<w:p><w:r><w:t>x</w:t></w:p>").bytes(),
                  "bad.docx", "word/document.xml is not well-formed XML (line 2, column"},
        ErrorCase{"DocumentTypeDeclarationRefused",
                  DocxBuilder()
                      .documentXml("<?xml version=\"1.0\"?><!DOCTYPE w:document [<!ENTITY x SYSTEM "
                                   "\"http://example.invalid/x\">]><w:document" +
                                   std::string(testsupport::kWordNamespaces) +
                                   "><w:body><w:p><w:r><w:t>&x;</w:t></w:r></w:p></w:body></w:document>")
                      .bytes(),
                  "xxe.docx", "document type declaration"},
        ErrorCase{"SpreadsheetMainPart",
                  DocxBuilder()
                      .documentXml(
                          "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"/>")
                      .bytes(),
                  "book.docx", "spreadsheet"},
        ErrorCase{"EncryptedOoxml", testsupport::compoundFileBytes({"EncryptionInfo", "EncryptedPackage"}),
                  "secret.docx", "password-protected"},
        ErrorCase{"EncryptedOdt", manifestEncrypted(), "secret.odt", "password-protected"},
        ErrorCase{"ExcelBehindADocName", testsupport::compoundFileBytes({"Workbook"}), "book.doc",
                  "Excel workbook"},
        ErrorCase{"EmptyPackage", std::string(), "empty.docx", "empty"},
        ErrorCase{"PartTooLarge",
                  withRecordedSize(DocxBuilder().body(p("x")).bytes(), "word/document.xml", 0xF0000000u),
                  "huge.docx", "more than the limit"},
        ErrorCase{"CompressionRatioTooHigh", bomb(), "bomb.docx", "times its packed size"},
        ErrorCase{"CompressionRatioOfThePartsTogetherTooHigh", bombInParts(), "parts.docx",
                  "times the size of the file"},
        ErrorCase{"RecordedSizeTooSmall",
                  withRecordedSize(DocxBuilder().body(p("some text")).bytes(), "word/document.xml", 10),
                  "liar.docx", "damaged"},
        ErrorCase{"RepeatedCoveredCells", coveredCellBomb(), "cells.odt",
                  "more than 64 times larger than its content"},
        ErrorCase{"RepeatedCoveredCellsInALargeDocument", coveredCellBomb(5u << 20), "cells.odt",
                  "more than 4000000 cells"},
        ErrorCase{"RepeatedSpaces", spaceRunBomb(), "spaces.odt",
                  "more than 64 times larger than its content"},
        ErrorCase{"RepeatedSpacesInALargeDocument", spaceRunBomb(9u << 20), "spaces.odt",
                  "text would be larger than"},
        ErrorCase{"UnknownBinary",
                  std::string("\x7F"
                              "ELF\x02\x01\x01\x00\x00\x00",
                              10),
                  "program.bin", "not recognised"}),
    CaseName());

TEST(BadFiles, MissingFileAndFolder) {
    testsupport::TempDir dir;
    // The temporary folder is new, so the file is certain not to exist.
    EXPECT_NE(errorOf([&] {
                  office::readDocument(dir / "absent.docx");
              }).find("absent.docx cannot be opened: the file does not exist"),
              std::string::npos);
    // The folder itself, given where a document is expected, must be refused with its own cause.
    EXPECT_NE(errorOf([&] { office::readDocument(dir.path()); }).find("is a folder"), std::string::npos);
    // A named pipe would block the reader for ever.
    ASSERT_EQ(::mkfifo((dir / "pipe.docx").c_str(), 0600), 0);
    EXPECT_NE(errorOf([&] {
                  office::readDocument(dir / "pipe.docx");
              }).find("pipe.docx cannot be opened: it is not a regular file"),
              std::string::npos);
}

// A Word 95 document: a format only LibreOffice reads.
std::string word95() {
    testsupport::WordBinary w;
    // One paragraph "old" ended by a carriage return, with no properties.
    w.paragraphs = {{"old", '\r', {}}};
    // These two header fields are the only ones set apart from the paragraph; they choose the
    // format that must be refused without LibreOffice.
    w.ident = 0xA5DC;
    w.nFib = 0x0065;
    return w.bytes();
}

class WithoutLibreOffice : public ::testing::Test {
private:
    // For as long as each test's fixture lives, the LibreOffice program is looked up at a path
    // that does not exist. libreOfficeAvailable() is checked first to show the override took
    // effect.
    SofficeOverride m_none{"/nonexistent/soffice"};
};

TEST_F(WithoutLibreOffice, LegacyFormatsSayLibreOfficeIsNeeded) {
    EXPECT_FALSE(office::libreOfficeAvailable());
    // A Word 95 binary, Word 2003 XML (marked by its mso-application instruction) and a .wpd file
    // starting with the bytes shown. Each must be recognised and refused with the same leading
    // message.
    const std::pair<std::string, std::string> cases[] = {
        {word95(), "old.doc"},
        {"<?xml version=\"1.0\"?><?mso-application progid=\"Word.Document\"?><w:wordDocument "
         "xmlns:w=\"http://schemas.microsoft.com/office/word/2003/wordml\"/>",
         "w2003.xml"},
        {"\xFFWPC\x10\x00\x00\x00\x01\x0A", "wp.wpd"},
    };
    for (const auto& [bytes, name] : cases) {
        const std::string message = errorOf([&] { office::readDocumentFromMemory(bytes, name); });
        EXPECT_EQ(message.rfind(name + " needs LibreOffice to read this format", 0), 0u) << message;
    }
    // RTF is read without the external program; its one paragraph ends in "\r", as every story
    // does here.
    EXPECT_EQ(office::readDocumentFromMemory("{\\rtf1\\ansi hello}", "letter.rtf").text, "hello\r")
        << "RTF needs no LibreOffice";
    // The TempDir temporary lives until the end of the full expression, so its folder exists for
    // the whole call. A missing input gives one result with an empty output and an error text
    // instead of a thrown error.
    const auto results = office::convertLegacy({"/nonexistent/a.doc"}, testsupport::TempDir().path());
    ASSERT_EQ(results.size(), 1u);
    EXPECT_TRUE(results[0].output.empty());
    EXPECT_FALSE(results[0].error.empty());
}

} // namespace

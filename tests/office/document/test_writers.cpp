// Documents as other writers write them (OpenOffice.org 1.x/2.0, AbiWord, document generators):
// each read as its writer shows it. The files in data/real-writers are minimal documents in the
// shape real files of those writers have.

#include "helpers.h"

#include "common/error.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>

using namespace documenttest;

namespace {

const std::filesystem::path kData = std::filesystem::path(TABVANCE_TEST_DATA_DIR) / "real-writers";

// The text with "|" for each paragraph end and "[story]" where a story begins.
std::string rendered(const office::Document& d) {
    std::string out;
    std::size_t next = 0;
    for (std::size_t i = 0; i < d.text.size(); ++i) {
        for (; next < d.stories.size() && d.stories[next].offset == i; ++next)
            out += "[" + d.stories[next].story + "]";
        out += d.text[i] == '\r' ? '|' : d.text[i];
    }
    return out;
}

// "name=value" of each field, "; " between them.
std::string fieldsOf(const office::Document& d) {
    std::string out;
    for (const office::FormField& f : d.fields)
        out += (out.empty() ? "" : "; ") + f.name + "=" + f.text;
    return out;
}

std::vector<std::string> tablesOf(const office::Document& d) {
    std::vector<std::string> out;
    for (const office::Table& t : d.tables)
        out.push_back(layout(t));
    return out;
}

struct WriterCase {
    const char* file;
    bool headers;                    // read with --include headers
    std::string text;                // rendered()
    std::string fields;              // fieldsOf()
    std::vector<std::string> tables; // layout() of each
};

void PrintTo(const WriterCase& c, std::ostream* os) { *os << c.file; }

class FromOtherWriters : public ::testing::TestWithParam<WriterCase> {};

TEST_P(FromOtherWriters, ReadAsTheirWritersShowThem) {
    const WriterCase& c = GetParam();
    office::ReadOptions options;
    options.include.headers = c.headers;
    const office::Document d = office::readDocument(kData / c.file, options);
    EXPECT_EQ(rendered(d), c.text);
    EXPECT_EQ(fieldsOf(d), c.fields);
    EXPECT_EQ(tablesOf(d), c.tables);
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, FromOtherWriters,
    ::testing::Values(
        // OpenOffice.org's manifest names its DTD: harmless, nothing external is loaded.
        WriterCase{"manifest-doctype.odt", false, "Body words|", "", {}},
        WriterCase{"header-space.odt", true, "Body words|[header]Header words|", "", {}},
        // A line feed inside w:t is a space, as the word processors show it.
        WriterCase{"newline-in-wt.docx", false, "one paragraph same paragraph|", "", {}},
        // A content control around a table cell is the cell's field; the table is as it was.
        WriterCase{"cell-sdt.docx", false, "SSN|36456|ok|", "ssn=36456; inline=ok", {"SSN,36456"}},
        // A legacy text field whose result is an address over two paragraphs.
        WriterCase{"formtext-2para.docx",
                   false,
                   "Polaris House|Swindon SN2 1ET|",
                   "Address=Polaris House\nSwindon SN2 1ET",
                   {}}),
    [](const ::testing::TestParamInfo<WriterCase>& info) {
        std::string name = info.param.file;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });

// ---- Document type declarations, in every XML part -----------------------------------------

struct DeclarationCase {
    const char* name;
    std::string declaration;
    bool read; // else refused
};

void PrintTo(const DeclarationCase& c, std::ostream* os) { *os << c.name; }

class DocumentTypeDeclarations : public ::testing::TestWithParam<DeclarationCase> {};

// The result of reading: the text, or the error.
template <typename F>
std::string outcome(F read) {
    try {
        return read().text;
    } catch (const tabvance::Error& e) {
        return e.what();
    }
}

// One that only names an external DTD is read like any part, in an ODF manifest and in a
// .docx's main part alike; one that declares anything of its own is refused, saying so.
TEST_P(DocumentTypeDeclarations, OnlyOneThatDeclaresNothingIsRead) {
    const DeclarationCase& c = GetParam();
    const std::string manifest =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + c.declaration +
        "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\">"
        "<manifest:file-entry manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\"/>"
        "</manifest:manifest>";
    const std::string odt = testsupport::OdtBuilder()
                                .body("<text:p>odt</text:p>")
                                .part("META-INF/manifest.xml", manifest)
                                .bytes();
    const std::string docx = testsupport::DocxBuilder()
                                 .documentXml("<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + c.declaration +
                                              "<w:document" + std::string(testsupport::kWordNamespaces) +
                                              "><w:body>" + p("docx") + "</w:body></w:document>")
                                 .bytes();
    const std::string odtRead = outcome([&] { return office::readDocumentFromMemory(odt, "d.odt"); });
    const std::string docxRead = outcome([&] { return office::readDocumentFromMemory(docx, "d.docx"); });
    if (c.read) {
        EXPECT_EQ(odtRead, "odt\r");
        EXPECT_EQ(docxRead, "docx\r");
    } else {
        EXPECT_EQ(odtRead.find("d.odt is refused: META-INF/manifest.xml has a document type declaration"), 0u)
            << odtRead;
        EXPECT_EQ(docxRead.find("d.docx is refused: word/document.xml has a document type declaration"), 0u)
            << docxRead;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DocumentTypeDeclarations,
    ::testing::Values(
        DeclarationCase{"OpenOfficeManifest",
                        "<!DOCTYPE manifest:manifest PUBLIC \"-//OpenOffice.org//DTD Manifest 1.0//EN\" "
                        "\"Manifest.dtd\">",
                        true},
        DeclarationCase{"SystemIdentifier", "<!DOCTYPE office:document-content SYSTEM \"office.dtd\">", true},
        DeclarationCase{"RootNameAlone", "<!DOCTYPE w:document>", true},
        DeclarationCase{"SingleQuotesAndLineBreaks", "<!DOCTYPE\n  root\n  PUBLIC 'a b' 'c[1].dtd'\n>", true},
        DeclarationCase{"EmptyInternalSubset", "<!DOCTYPE root []>", false},
        DeclarationCase{"EntityDeclared", "<!DOCTYPE root [<!ENTITY x \"y\">]>", false},
        DeclarationCase{"ExternalEntityBesideTheDtd",
                        "<!DOCTYPE root SYSTEM \"a.dtd\" [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>",
                        false},
        DeclarationCase{"EntitiesThatExpand",
                        "<!DOCTYPE root [<!ENTITY a \"aaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;\">]>",
                        false},
        DeclarationCase{"PublicIdentifierWithoutSystemIdentifier", "<!DOCTYPE root PUBLIC \"a\">", false},
        DeclarationCase{"UnknownKeyword", "<!DOCTYPE root LOCAL \"a.dtd\">", false},
        DeclarationCase{"TwoDeclarations", "<!DOCTYPE root SYSTEM \"a.dtd\"><!DOCTYPE root SYSTEM \"b.dtd\">",
                        false}),
    [](const ::testing::TestParamInfo<DeclarationCase>& info) { return std::string(info.param.name); });

} // namespace

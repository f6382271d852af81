// Adding to an existing list's file: packages as other spreadsheet programs write them (prefixed
// elements, shared strings, the list not on the first sheet, no number formats of their own) and
// CSV files of another line end, edited without touching what is not the list's.

#include "office/workbook/listfile.h"
#include "tests/support/tempdir.h"
#include "tests/support/zip/zipbytes.h"

#include <gtest/gtest.h>

#include <zip.h>

namespace {

namespace fs = std::filesystem;
using tabvance::office::CellFormat;
using tabvance::office::CellValue;
using tabvance::office::ListFile;
using tabvance::office::Workbook;

// The SpreadsheetML main and relationships namespaces, spliced into the test package so that its
// workbook and list sheet use prefixed elements bound to the real namespaces.
const char* kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const char* kRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";

// Reads one entry of the ZIP package at file as bytes, through libzip. A file that is no package
// yields the text "(no package)", and an entry that is missing yields an empty string, so a
// failing comparison shows a readable value.
std::string part(const fs::path& file, const std::string& name) {
    int error = 0;
    zip_t* zip = zip_open(file.c_str(), ZIP_RDONLY, &error);
    if (!zip)
        return "(no package)";
    std::string bytes;
    zip_stat_t st;
    // zip_fopen is only tried once zip_stat has found the entry, because st.size is needed to size
    // the buffer.
    zip_file_t* f = zip_stat(zip, name.c_str(), 0, &st) == 0 ? zip_fopen(zip, name.c_str(), 0) : nullptr;
    if (f) {
        bytes.resize(st.size);
        // zip_fread returns -1 on error, so the count is clamped at zero and the buffer is cut to
        // what was read. For example, a 500-byte entry read short at 300 keeps 300 bytes.
        bytes.resize(static_cast<std::size_t>(std::max<zip_int64_t>(zip_fread(f, bytes.data(), st.size), 0)));
        zip_fclose(f);
    }
    // The archive was opened read-only, and zip_discard closes it without writing anything back.
    zip_discard(zip);
    return bytes;
}

// A workbook whose first sheet is a cover page and whose second is the list, with its texts in
// shared strings and its elements prefixed "x:", as some writers make them.
testsupport::ZipEntries workbookEntries() {
    // r1 is relative to xl/ while r2 is an absolute path from the package root, so both forms of
    // Target must resolve. The styles and shared strings parts have unusual names (strings.xml)
    // and are found only through their relationship types.
    const std::string rels =
        std::string("<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
                    "relationships\">") +
        "<Relationship Id=\"r1\" Type=\"" + kRel +
        "/worksheet\" Target=\"worksheets/cover.xml\"/>"
        "<Relationship Id=\"r2\" Type=\"" +
        kRel +
        "/worksheet\" Target=\"/xl/worksheets/list.xml\"/>"
        "<Relationship Id=\"r3\" Type=\"" +
        kRel +
        "/styles\" Target=\"styles.xml\"/>"
        "<Relationship Id=\"r4\" Type=\"" +
        kRel + "/sharedStrings\" Target=\"strings.xml\"/></Relationships>";
    // The shared strings are Report, File, a rich-text Name split over two runs with a phonetic
    // rPh run, and a.docx. list.xml refers to them by index 1, 2 and 3, holds a comment between
    // its rows and an inline string with an entity, and ends with an autoFilter.
    return {
        {"[Content_Types].xml", "<Types/>"},
        {"_rels/.rels", std::string("<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/"
                                    "relationships\"><Relationship Id=\"a\" Type=\"") +
                            kRel + "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
        {"xl/workbook.xml",
         std::string("<x:workbook xmlns:x=\"") + kMain + "\" xmlns:r=\"" + kRel +
             "\"><x:sheets><x:sheet name=\"Cover\" sheetId=\"1\" r:id=\"r1\"/>"
             "<x:sheet name=\"Forms\" sheetId=\"2\" r:id=\"r2\"/></x:sheets></x:workbook>"},
        {"xl/_rels/workbook.xml.rels", rels},
        {"xl/styles.xml", std::string("<styleSheet xmlns=\"") + kMain +
                              "\"><fonts count=\"1\"><font/></fonts><cellXfs count=\"2\"><xf numFmtId=\"0\" "
                              "fontId=\"0\" fillId=\"0\" borderId=\"0\"/><xf numFmtId=\"0\" fontId=\"1\" "
                              "fillId=\"0\" borderId=\"0\"/></cellXfs></styleSheet>"},
        {"xl/strings.xml", std::string("<sst xmlns=\"") + kMain +
                               "\"><si><t>Report</t></si><si><t>File</t></si><si><r><t>Na</t></r><r><t>me</t>"
                               "</r><rPh><t>x</t></rPh></si><si><t>a.docx</t></si></sst>"},
        {"xl/worksheets/cover.xml", std::string("<worksheet xmlns=\"") + kMain +
                                        "\"><sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c></row>"
                                        "</sheetData></worksheet>"},
        {"xl/worksheets/list.xml",
         std::string("<?xml version=\"1.0\"?>\n<x:worksheet xmlns:x=\"") + kMain +
             "\"><x:dimension ref=\"A1:B2\"/><x:sheetData><x:row r=\"1\" spans=\"1:2\"><x:c r=\"A1\" s=\"1\" "
             "t=\"s\"><x:v>1</x:v></x:c><x:c r=\"B1\" s=\"1\" t=\"s\"><x:v>2</x:v></x:c></x:row><!-- a note "
             "-->"
             "<x:row r=\"2\"><x:c r=\"A2\" t=\"s\"><x:v>3</x:v></x:c><x:c r=\"B2\" "
             "t=\"inlineStr\"><x:is><x:t>"
             "A &amp; B</x:t></x:is></x:c></x:row></x:sheetData><x:autoFilter ref=\"A1:B2\"/></x:worksheet>"},
    };
}

// Opens the list asking for the keys File and Folder, adds one row, then checks every part byte
// for byte.
TEST(ListFile, AWorkbookListGetsItsCellsSplicedInAndTheRestKeepsItsBytes) {
    testsupport::TempDir dir;
    const fs::path file = dir / "list.xlsx";
    testsupport::writeFile(file, testsupport::zipBytes(workbookEntries()));

    std::unique_ptr<ListFile> list = ListFile::open(file, {"File", "Folder"});
    // Name is the two runs Na and me joined; the rPh text x is not part of it.
    EXPECT_EQ(list->header(), (std::vector<std::string>{"File", "Name"}));
    // keyColumn gives the column of each requested key, or -1 when the header has no such column,
    // as with Folder.
    EXPECT_EQ(list->keyColumn(0), 0);
    EXPECT_EQ(list->keyColumn(1), -1);
    EXPECT_EQ(list->columnCount(), 2);
    // The sheet has two rows including the header, while keys has one entry, for the one data row.
    EXPECT_EQ(list->rowCount(), 2);
    ASSERT_EQ(list->keys().size(), 1u);
    EXPECT_EQ(list->keys()[0][0], "a.docx");

    // The row to add sits in a scratch sheet. Columns 0 and 1 fall under File and Name, and
    // columns 2 and 3 lie beyond the header, so add takes Born and Agree as their new header
    // titles.
    Workbook scratch;
    auto& rows = scratch.sheet(0);
    rows.set(0, 0, CellValue::fromText("b.docx"));
    rows.set(0, 1, CellValue::fromText("Line one\nline two"));
    CellFormat date;
    date.numberFormat = "dd.mm.yyyy";
    rows.set(0, 2, CellValue::fromNumber(45000), date);
    rows.set(0, 3, CellValue::fromBoolean(true));
    list->add(rows, {"Born", "Agree"});

    // Parts the add has no reason to touch must keep their exact bytes. The new texts go inline,
    // so even the shared strings stay as built.
    for (const char* same : {"xl/worksheets/cover.xml", "xl/strings.xml", "xl/workbook.xml", "_rels/.rels"}) {
        SCOPED_TRACE(same);
        for (const auto& [name, bytes] : workbookEntries())
            if (name == same) {
                EXPECT_EQ(part(file, name), bytes);
            }
    }
    // A style for the date and one that wraps, each after the workbook's own.
    EXPECT_EQ(
        part(file, "xl/styles.xml"),
        std::string("<styleSheet xmlns=\"") + kMain +
            "\"><numFmts count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"dd.mm.yyyy\"/></numFmts><fonts "
            "count=\"1\"><font/></fonts><cellXfs count=\"4\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" "
            "borderId=\"0\"/><xf numFmtId=\"0\" fontId=\"1\" fillId=\"0\" borderId=\"0\"/><xf numFmtId=\"0\" "
            "fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\" "
            "applyAlignment=\"1\"><alignment wrapText=\"1\"/></xf><xf numFmtId=\"164\" fontId=\"0\" "
            "fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/></cellXfs></styleSheet>");
    // In the list sheet only the dimension, the first row's spans and the new header cells change.
    // The comment, the old cells and the autoFilter range stay as they were. The new row's texts
    // are inline; the two-line text keeps its line feed under xml:space and the wrap style 2. The
    // date number takes style 3 and the boolean is t="b".
    EXPECT_EQ(
        part(file, "xl/worksheets/list.xml"),
        std::string("<?xml version=\"1.0\"?>\n<x:worksheet xmlns:x=\"") + kMain +
            "\"><x:dimension ref=\"A1:D3\"/><x:sheetData><x:row r=\"1\" spans=\"1:4\"><x:c r=\"A1\" s=\"1\" "
            "t=\"s\"><x:v>1</x:v></x:c><x:c r=\"B1\" s=\"1\" t=\"s\"><x:v>2</x:v></x:c><x:c r=\"C1\" s=\"1\" "
            "t=\"inlineStr\"><x:is><x:t>Born</x:t></x:is></x:c><x:c r=\"D1\" s=\"1\" t=\"inlineStr\"><x:is>"
            "<x:t>Agree</x:t></x:is></x:c></x:row><!-- a note --><x:row r=\"2\"><x:c r=\"A2\" t=\"s\"><x:v>3"
            "</x:v></x:c><x:c r=\"B2\" t=\"inlineStr\"><x:is><x:t>A &amp; B</x:t></x:is></x:c></x:row>"
            "<x:row r=\"3\"><x:c r=\"A3\" t=\"inlineStr\"><x:is><x:t>b.docx</x:t></x:is></x:c><x:c r=\"B3\" "
            "s=\"2\" t=\"inlineStr\"><x:is><x:t xml:space=\"preserve\">Line one\nline two</x:t></x:is></x:c>"
            "<x:c r=\"C3\" s=\"3\"><x:v>45000</x:v></x:c><x:c r=\"D3\" t=\"b\"><x:v>1</x:v></x:c></x:row>"
            "</x:sheetData><x:autoFilter ref=\"A1:B2\"/></x:worksheet>");

    // Opened again, the list knows its new row.
    std::unique_ptr<ListFile> again = ListFile::open(file, {"File"});
    // The added titles are read back from the inline strings, beside the shared ones.
    EXPECT_EQ(again->header(), (std::vector<std::string>{"File", "Name", "Born", "Agree"}));
    ASSERT_EQ(again->keys().size(), 2u);
    EXPECT_EQ(again->keys()[1][0], "b.docx");
}

// open must refuse each of these files with a message that begins with the file's path and a space
// and names the cause, and the file must keep its bytes.
TEST(ListFile, WhatIsNoListIsRefusedWithItsName) {
    testsupport::TempDir dir;
    // With only Report and Files among the shared strings, no sheet's first row can show a File
    // column, though the package is still well formed.
    testsupport::ZipEntries entries = workbookEntries();
    for (auto& [name, bytes] : entries)
        if (name == "xl/strings.xml")
            bytes =
                std::string("<sst xmlns=\"") + kMain + "\"><si><t>Report</t></si><si><t>Files</t></si></sst>";
    struct Case {
        const char* name;
        std::string bytes;
        const char* cause;
    };
    // In open.csv the quote opens on the second line and never closes, so the rest of the file
    // would otherwise become one field.
    const Case cases[] = {
        {"nolist.xlsx", testsupport::zipBytes(entries), "no sheet has a first row with a \"File\" column"},
        {"text.xlsx", "File,Name\r\n", "not a ZIP package"},
        {"nolist.csv", "Name,Date\r\nAnna,1.1.2024\r\n", "its first line has no \"File\" column"},
        {"empty.csv", "", "it is empty"},
        {"open.csv", "File,Name\r\n\"a.docx,Anna\r\n", "a quoted field is never closed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = dir / c.name;
        testsupport::writeFile(file, c.bytes);
        try {
            ListFile::open(file, {"File"});
            ADD_FAILURE() << "opened";
        } catch (const tabvance::Error& e) {
            const std::string what = e.what();
            // rfind at position 0 checks that the message begins with the path followed by a
            // space.
            EXPECT_EQ(what.rfind(file.string() + " ", 0), 0u) << what;
            EXPECT_NE(what.find(c.cause), std::string::npos) << what;
        }
        // A refused open must not rewrite or empty the file.
        EXPECT_EQ(testsupport::readFile(file), c.bytes);
    }
}

// The file starts with a three-byte prefix, uses LF line ends, has a quoted field that spans two
// lines, and ends without a line end; the add must keep all of these.
TEST(ListFile, ACsvListKeepsItsBytesItsLineEndAndItsQuotes) {
    testsupport::TempDir dir;
    const fs::path file = dir / "list.csv";
    const std::string old = "\xEF\xBB\xBF"
                            "Notes,File\n\"two\nlines\",'=a.docx\nx,b.docx";
    testsupport::writeFile(file, old);
    std::unique_ptr<ListFile> list = ListFile::open(file, {"File"});
    // File is the second header field, so its key column is 1.
    EXPECT_EQ(list->keyColumn(0), 1);
    ASSERT_EQ(list->keys().size(), 2u);
    EXPECT_EQ(list->keys()[0][0], "=a.docx"); // written with the apostrophe that keeps it text
    EXPECT_EQ(list->keys()[1][0], "b.docx");
    Workbook scratch;
    // Column 0 stays empty, so the new row's Notes field is written empty. Column 2 lies beyond
    // the header and becomes Count.
    scratch.sheet(0).set(0, 1, CellValue::fromText("c.docx"));
    scratch.sheet(0).set(0, 2, CellValue::fromNumber(3));
    list->add(scratch.sheet(0), {"Count"});
    // Each old row gains an empty Count field, and the last old line gets the LF it lacked. The
    // new row also ends in LF, and the quoted two-line field and the apostrophe are kept as they
    // were.
    EXPECT_EQ(testsupport::readFile(file),
              "\xEF\xBB\xBF"
              "Notes,File,Count\n\"two\nlines\",'=a.docx,\nx,b.docx,\n,c.docx,3\n");
}

// open remembers the file as it was. When the file changes before add, add throws tabvance::Error
// and leaves the other writer's content in place.
TEST(ListFile, AFileChangedSinceItWasOpenedIsNotOverwritten) {
    testsupport::TempDir dir;
    const fs::path file = dir / "list.csv";
    testsupport::writeFile(file, "File\r\na.docx\r\n");
    std::unique_ptr<ListFile> list = ListFile::open(file, {"File"});
    testsupport::writeFile(file, "File\r\na.docx\r\nedited meanwhile.docx\r\n");
    Workbook scratch;
    scratch.sheet(0).set(0, 0, CellValue::fromText("b.docx"));
    EXPECT_THROW(list->add(scratch.sheet(0), {}), tabvance::Error);
    EXPECT_EQ(testsupport::readFile(file), "File\r\na.docx\r\nedited meanwhile.docx\r\n");
}

} // namespace

/*
 * Tests the path helpers: NormalizePath shrinks doubled slashes in a single left-to-right pass,
 * PathExists answers for files and folders, and toLocalPath turns the text a user sees back into a
 * std::filesystem path. The parameterized suites read their cases from value tables, so a new case
 * is one more row.
 */
#include "common/paths.h"
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

namespace {

struct NormalizeCase {
    const char* input;
    const char* expected;
};

class NormalizePathTest : public ::testing::TestWithParam<NormalizeCase> {};

TEST_P(NormalizePathTest, CollapsesSeparatorPairsInOnePass) {
    EXPECT_EQ(tabvance::NormalizePath(QString::fromUtf8(GetParam().input)).toStdString(),
              GetParam().expected);
}

// Worked trace of one pass: in docs////a.docx the two slash pairs each become one, leaving
// docs//a.docx, while a run at the very start shrinks to one slash whatever its length, and
// non-ASCII text passes through unchanged.
INSTANTIATE_TEST_SUITE_P(
    Cases, NormalizePathTest,
    ::testing::Values(NormalizeCase{"", ""}, NormalizeCase{"report.docx", "report.docx"},
                      NormalizeCase{"docs//a.docx", "docs/a.docx"},
                      NormalizeCase{"docs///a.docx", "docs//a.docx"}, // one pass: a tripled run keeps two
                      NormalizeCase{"docs////a.docx", "docs//a.docx"},
                      NormalizeCase{"/home//me/a.docx", "/home/me/a.docx"},
                      NormalizeCase{"//home/me/a.docx", "/home/me/a.docx"}, // a leading run is the root
                      NormalizeCase{"////srv///x//y", "/srv//x/y"}, NormalizeCase{"a/", "a/"},
                      NormalizeCase{"a//", "a/"}, NormalizeCase{"Отчёт//файл.docx", "Отчёт/файл.docx"}));

TEST(PathExists, TrueForFilesAndFoldersFalseOtherwise) {
    testsupport::TempDir dir;
    testsupport::writeFile(dir / "a.docx", "x");
    EXPECT_TRUE(tabvance::PathExists(QString::fromStdString((dir / "a.docx").string())));
    EXPECT_TRUE(tabvance::PathExists(QString::fromStdString(dir.path().string())));
    EXPECT_FALSE(tabvance::PathExists(QString::fromStdString((dir / "missing.docx").string())));
    // A null QString is covered too and must report false.
    EXPECT_FALSE(tabvance::PathExists(QString()));
}

} // namespace

namespace {

class LocalPath : public ::testing::TestWithParam<const char*> {};

TEST_P(LocalPath, NamesTheFileTheUserChose) {
    testsupport::TempDir dir;
    const std::string name = GetParam();
    testsupport::writeFile(dir / name, "x");
    // Joined with a forward slash from UTF-8 text, the way a chosen path is shown, so toLocalPath
    // must give back the same path that wrote the file, for non-ASCII names and names with spaces
    // and punctuation alike.
    const QString shown = QString::fromUtf8(dir.path().string()) + QLatin1Char('/') + QString::fromUtf8(name);
    const std::filesystem::path path = tabvance::toLocalPath(shown);
    EXPECT_EQ(path, dir / name);
    EXPECT_TRUE(std::filesystem::is_regular_file(path));
    EXPECT_TRUE(tabvance::PathExists(shown));
}

INSTANTIATE_TEST_SUITE_P(Names, LocalPath,
                         ::testing::Values("report.docx", "Отчёт за квартал.docx", "会議の議事録.docx",
                                           "Übersicht Baustellen & Preise (2024).docx",
                                           "table-One table cell .docx"));

} // namespace

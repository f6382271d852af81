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
    EXPECT_EQ(tabvance::NormalizePath(QString::fromUtf8(GetParam().input)).toStdString(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, NormalizePathTest, ::testing::Values(
    NormalizeCase{"", ""},
    NormalizeCase{"report.docx", "report.docx"},
    NormalizeCase{"docs//a.docx", "docs/a.docx"},
    NormalizeCase{"docs///a.docx", "docs//a.docx"},       // one pass: a tripled run keeps two
    NormalizeCase{"docs////a.docx", "docs//a.docx"},
    NormalizeCase{"/home//me/a.docx", "/home/me/a.docx"},
    NormalizeCase{"//home/me/a.docx", "/home/me/a.docx"}, // a leading run is the root
    NormalizeCase{"////srv///x//y", "/srv//x/y"},
    NormalizeCase{"a/", "a/"},
    NormalizeCase{"a//", "a/"},
    NormalizeCase{"Отчёт//файл.docx", "Отчёт/файл.docx"}));

TEST(PathExists, TrueForFilesAndFoldersFalseOtherwise) {
    testsupport::TempDir dir;
    testsupport::writeFile(dir / "a.docx", "x");
    EXPECT_TRUE(tabvance::PathExists(QString::fromStdString((dir / "a.docx").string())));
    EXPECT_TRUE(tabvance::PathExists(QString::fromStdString(dir.path().string())));
    EXPECT_FALSE(tabvance::PathExists(QString::fromStdString((dir / "missing.docx").string())));
    EXPECT_FALSE(tabvance::PathExists(QString()));
}

} // namespace

// CSV files as LibreOffice Calc opens them: a real office suite, which takes most of a minute,
// so it lives apart from the quick save tests and skips where Calc is not installed.

#include "office/workbook/workbook.h"
#include "tests/office/workbook/savecheck.h"
#include "tests/support/python.h"
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

#include <QStandardPaths>
#include <QString>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

using namespace tabvance;
using namespace workbooktest;
namespace {

using office::Workbook;

// LibreOffice Calc, if installed: the program the guard is for, as a user opens the file.
std::optional<std::filesystem::path> libreOfficeCalc() {
    // findExecutable searches PATH; an empty result means soffice is not installed.
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty())
        return std::nullopt;
    // canonical follows symlinks, so the parent is the folder that holds the program's libraries.
    const auto program = std::filesystem::canonical(soffice.toStdString()).parent_path();
    if (!std::filesystem::exists(program / "libsclo.so")) // Writer alone cannot open a CSV file
        return std::nullopt;
    return std::filesystem::path(soffice.toStdString());
}

TEST(SaveCsv, LibreOfficeOpensNoCellAsAFormula) {
    const auto soffice = libreOfficeCalc();
    if (!soffice)
        GTEST_SKIP() << "needs LibreOffice Calc (scripts/install-deps.sh --with-libreoffice installs it)";
    auto python = testsupport::pythonWith("openpyxl");
    if (!python)
        GTEST_SKIP() << testsupport::noPythonWith("openpyxl");
    Workbook book;
    fillCsvCases(book.activeSheet());
    testsupport::TempDir dir;
    office::saveCsv(book.activeSheet(), dir / "cases.csv");
    // A user profile inside the temporary folder keeps the run apart from any existing profile.
    // The headless conversion writes cases.xlsx into the same folder, and its output is discarded.
    const std::string command = "'" + soffice->string() + "' -env:UserInstallation=file://" +
                                (dir / "profile").string() + " --headless --convert-to xlsx --outdir '" +
                                dir.path().string() + "' '" + (dir / "cases.csv").string() +
                                "' >/dev/null 2>&1";
    // std::system returns 0 only when the shell command exits with status 0.
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    ASSERT_TRUE(std::filesystem::exists(dir / "cases.xlsx")) << command;

    const std::string cells =
        testsupport::runPython(*python, script("cell_kinds.py"), {(dir / "cases.xlsx").string()});
    SCOPED_TRACE(cells);
    int row = 0;
    // Case i sits on row i + 1 of column A, so row counting starts at 1.
    for (const CsvCase& c : kCsvCases) {
        ++row;
        const std::string line = lineStarting(cells, "A" + std::to_string(row) + "\t");
        SCOPED_TRACE(c.text);
        // cell_kinds.py marks a formula cell with an "f" field.
        EXPECT_EQ(line.find("\tf\t"), std::string::npos) << "opened as a formula: " << line;
    }
    auto cellOf = [&](std::string_view text) {
        for (std::size_t i = 0; i < std::size(kCsvCases); ++i)
            if (kCsvCases[i].text == text)
                return lineStarting(cells, "A" + std::to_string(i + 1) + "\t");
        return std::string("(no case ") + std::string(text) + ")";
    };
    // The text from the first tab on is compared, so "\tn\t-5" means the number -5.
    EXPECT_EQ(cellOf("-5").substr(cellOf("-5").find('\t')), "\tn\t-5") << "a negative number stays a number";
    const std::string percent = cellOf("12%");
    // Calc may keep "12%" as text or read it as the number 0.12, and either is accepted.
    EXPECT_TRUE(percent.ends_with("\ts\t'12%'") || percent.ends_with("\tn\t0.12")) << percent;
    const std::string formula = cellOf("=1+2");
    // Both forms keep the formula as a string, with or without its leading apostrophe.
    EXPECT_TRUE(formula.ends_with("\ts\t\"'=1+2\"") || formula.ends_with("\ts\t'=1+2'")) << formula;
}

} // namespace

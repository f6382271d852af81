// Legacy formats through LibreOffice. The conversions themselves need soffice and skip without
// it; the time limit and the distrust of its exit status are checked with stand-in programs.

#include "helpers.h"

#include "common/error.h"
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>

using namespace documenttest;

namespace {

const std::string rtfWithTable =
    "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Times New Roman;}}\n"
    "\\pard Before the table.\\par\n"
    "\\trowd\\cellx2000\\cellx4000\n"
    "\\pard\\intbl Name\\cell\\pard\\intbl Value\\cell\\row\n"
    "\\trowd\\cellx2000\\cellx4000\n"
    "\\pard\\intbl alpha\\cell\\pard\\intbl 42\\cell\\row\n"
    "\\pard After.\\par\n}";

// Letter case is ignored, so "DOC" and "Rtf" pass. The extension must be given bare: a leading dot
// or a trailing space is refused. So are the empty string, the OOXML and ODF extensions and a
// prefix such as "do".
TEST(LegacyExtension, TheFormatsOnlyLibreOfficeReadsInAnyCase) {
    for (const char* ext : {"doc", "dot", "rtf", "wpd", "wps", "wri", "DOC", "Rtf"})
        EXPECT_TRUE(office::isLegacyExtension(ext)) << ext;
    for (const char* ext : {"", "docx", "dotm", "odt", "txt", "do", "doc ", ".doc"})
        EXPECT_FALSE(office::isLegacyExtension(ext)) << ext;
}

// Writes body after a /bin/sh line into dir/name and sets mode 0700 so the owner can run it as a
// program. Returns the script's path, which the tests hand to SofficeOverride in place of soffice.
std::filesystem::path script(const testsupport::TempDir& dir, const std::string& name, const std::string& body) {
    const auto path = dir / name;
    testsupport::writeFile(path, "#!/bin/sh\n" + body + "\n");
    chmod(path.c_str(), 0700);
    return path;
}

// After conversion, paragraph ends must come back as \r, and the single table must keep both of
// its rows in their original order.
TEST(Legacy, RtfIsConvertedAndRead) {
    if (!office::libreOfficeAvailable())
        GTEST_SKIP() << "LibreOffice is not installed";
    testsupport::TempDir dir;
    testsupport::writeFile(dir / "table.rtf", rtfWithTable);
    const office::Document d = office::readDocument(dir / "table.rtf");
    EXPECT_NE(d.text.find("Before the table.\r"), std::string::npos) << d.text;
    EXPECT_NE(d.text.find("After.\r"), std::string::npos) << d.text;
    ASSERT_EQ(d.tables.size(), 1u);
    EXPECT_EQ(d.tables[0].rowCount, 2);
    EXPECT_EQ(layout(d.tables[0]), "Name,Value|alpha,42");
}

// Results line up with the inputs by index, one for each input, even where an input fails. Both
// files named same.rtf must get distinct output paths, so one conversion cannot overwrite the
// other.
TEST(Legacy, BatchGivesEachInputItsOwnResult) {
    if (!office::libreOfficeAvailable())
        GTEST_SKIP() << "LibreOffice is not installed";
    testsupport::TempDir dir;
    // Two inputs of the same name in different folders, one that is not there, one that
    // LibreOffice cannot read.
    testsupport::writeFile(dir / "a" / "same.rtf", "{\\rtf1\\ansi first\\par}");
    testsupport::writeFile(dir / "b" / "same.rtf", "{\\rtf1\\ansi second\\par}");
    testsupport::writeFile(dir / "broken.doc", testsupport::compoundFileBytes({"WordDocument"}));
    const auto results = office::convertLegacy(
        {dir / "a" / "same.rtf", dir / "missing.doc", dir / "b" / "same.rtf", dir / "broken.doc"}, dir / "out");
    ASSERT_EQ(results.size(), 4u);
    ASSERT_FALSE(results[0].output.empty()) << results[0].error;
    ASSERT_FALSE(results[2].output.empty()) << results[2].error;
    EXPECT_NE(results[0].output, results[2].output);
    EXPECT_EQ(office::readDocument(results[0].output).text, "first\r");
    EXPECT_EQ(office::readDocument(results[2].output).text, "second\r");
    EXPECT_TRUE(results[1].output.empty());
    EXPECT_NE(results[1].error.find("cannot be found"), std::string::npos) << results[1].error;
    EXPECT_TRUE(results[3].output.empty());
    EXPECT_FALSE(results[3].error.empty());
}

// The script exits 0 at once and writes nothing, so a zero exit status alone must not count as
// success. readDocument has to throw an error that names the input.
TEST(Legacy, ExitStatusIsNotTrusted) {
    testsupport::TempDir dir;
    SofficeOverride fake(script(dir, "soffice", "exit 0").string());
    testsupport::writeFile(dir / "x.rtf", rtfWithTable);
    try {
        office::readDocument(dir / "x.rtf");
        FAIL() << "no error";
    } catch (const tabvance::Error& e) {
        EXPECT_NE(std::string(e.what()).find("x.rtf could not be converted by LibreOffice"), std::string::npos) << e.what();
    }
}

// The background child would create marker 3 seconds in, and the limit is 1 second. The marker
// therefore stays absent after the 4-second wait below only if the timeout ends the child as well
// as the script.
TEST(Legacy, TimeLimitEndsTheWholeProcessGroup) {
    testsupport::TempDir dir;
    // The stand-in starts a child that would outlive it, as soffice.bin outlives its launcher.
    const auto marker = dir / "still-running";
    SofficeOverride fake(script(dir, "soffice", "(sleep 3; touch '" + marker.string() + "') &\nsleep 30").string());
    testsupport::writeFile(dir / "x.rtf", rtfWithTable);
    const auto results = office::convertLegacy({dir / "x.rtf"}, dir / "out", std::chrono::seconds(1));
    ASSERT_EQ(results.size(), 1u);
    EXPECT_NE(results[0].error.find("did not finish within 1 seconds"), std::string::npos) << results[0].error;
    // Four seconds outlasts the child's 3-second sleep by a second, so a surviving child would
    // have created the marker by now.
    sleep(4);
    EXPECT_FALSE(std::filesystem::exists(marker)) << "a child of the timed-out call kept running";
}

} // namespace

// Saving onto a file system that fills up mid-write: a tmpfs of 64 KB in a private mount
// namespace (tests/support/smallfs.h), which a workbook of a few hundred KB of text that does
// not compress overflows. The save names the file and the cause, leaves no partial target and
// no temporary file, and an earlier file of that name keeps its bytes. The same when it is the
// temporary folder that fills up.

#include "office/workbook/workbook.h"
#include "tests/support/scopedenv.h"
#include "tests/support/smallfs.h"
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using namespace tabvance::office;
namespace fs = std::filesystem;

namespace {

// 3,000 cells of 100 random letters and digits: about 300 KB that compress to well over 64 KB.
std::unique_ptr<Workbook> bigBook() {
    auto book = std::make_unique<Workbook>();
    std::mt19937 random(7);
    const std::string alphabet = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int r = 0; r < 1000; ++r)
        for (int c = 0; c < 3; ++c) {
            std::string text(100, ' ');
            for (char& ch : text)
                ch = alphabet[random() % alphabet.size()];
            book->activeSheet().setText(r, c, text);
        }
    return book;
}

using Saver = void (*)(const Workbook&, const fs::path&);
const std::pair<const char*, Saver> kSavers[] = {
    {"xlsx", [](const Workbook& b, const fs::path& p) { saveXlsx(b, p); }},
    {"xlsx streamed",
     [](const Workbook& b, const fs::path& p) {
         detail::saveXlsx(b, p, {0, 0, SIZE_MAX});
     }},
    {"xlsx streamed into memory",
     [](const Workbook& b, const fs::path& p) {
         detail::saveXlsx(b, p, {0, SIZE_MAX, SIZE_MAX});
     }},
    {"csv", [](const Workbook& b, const fs::path& p) { saveCsv(b.sheet(0), p); }},
};

TEST(DiskFull, TheSaveSaysSoAndLeavesTheFolderAsItWas) {
    if (const auto small = testsupport::smallFileSystem()) {
        const auto book = bigBook();
        const std::string earlier(20'000, 'e'); // an earlier save that still fits
        for (const auto& [kind, save] : kSavers) {
            SCOPED_TRACE(kind);
            for (const bool existing : {false, true}) {
                SCOPED_TRACE(existing ? "over an earlier file" : "a new file");
                const fs::path target = *small / (std::string("report.") + kind);
                if (existing)
                    testsupport::writeFile(target, earlier);
                try {
                    save(*book, target);
                    ADD_FAILURE() << "a 300 KB save fitted into 64 KB";
                } catch (const tabvance::Error& e) {
                    EXPECT_EQ(std::string(e.what()),
                              "Cannot save " + target.string() + ": No space left on device");
                }
                if (existing) {
                    EXPECT_EQ(testsupport::folderEntries(*small),
                              std::vector<std::string>{target.filename().string()});
                    EXPECT_EQ(testsupport::readFile(target), earlier) << "the earlier file was touched";
                    fs::remove(target);
                } else {
                    EXPECT_EQ(testsupport::folderEntries(*small), std::vector<std::string>{})
                        << "a partial or temporary file is left";
                }
            }
        }
        // The file system itself is sound: what fits is saved.
        Workbook small1;
        small1.activeSheet().setText(0, 0, "fits");
        saveXlsx(small1, *small / "small.xlsx");
        EXPECT_EQ(testsupport::folderEntries(*small), std::vector<std::string>{"small.xlsx"});
        return;
    }
    if (const std::string why = testsupport::runInSmallFileSystem("64k"); !why.empty())
        GTEST_SKIP() << why;
}

// The .xlsx is written part by part into temporary files first; a part that did not fit there
// must fail the save, not land empty or cut in a workbook that looks saved.
TEST(TemporaryFolderFull, TheSaveSaysSoAndWritesNothing) {
    if (const auto small = testsupport::smallFileSystem()) {
        const auto book = bigBook();
        const testsupport::TempDir target; // in the usual temporary folder, which has room
        const testsupport::ScopedEnv tmp("TMP", small->string());
        const testsupport::ScopedEnv temp("TEMP", small->string());
        const testsupport::ScopedEnv tmpdir("TMPDIR", small->string());
        for (const auto& [kind, save] : kSavers) {
            if (std::string(kind) == "csv")
                continue; // written straight into its target
            SCOPED_TRACE(kind);
            const fs::path file = target / "report.xlsx";
            try {
                save(*book, file);
                ADD_FAILURE() << "a save whose 300 KB passed through a 64 KB temporary folder succeeded";
            } catch (const tabvance::Error& e) {
                EXPECT_EQ(std::string(e.what()), "Cannot save " + file.string() + ": a temporary file in " +
                                                     small->string() +
                                                     " could not be written: No space left on device");
            }
            EXPECT_EQ(testsupport::folderEntries(target.path()), std::vector<std::string>{})
                << "a file is left";
            EXPECT_EQ(testsupport::folderEntries(*small), std::vector<std::string>{})
                << "a temporary file is left";
        }
        return;
    }
    if (const std::string why = testsupport::runInSmallFileSystem("64k"); !why.empty())
        GTEST_SKIP() << why;
}

} // namespace

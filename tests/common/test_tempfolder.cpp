/*
 * Tests PrivateTempFolder: it makes a fresh folder, named from the prefix plus a dash and a unique
 * tail, under TMPDIR or under /tmp when TMPDIR cannot be used. The folder gets owner-only
 * permissions and is removed with everything inside when the object goes out of scope.
 */
#include "common/tempfolder.h"
#include "tests/support/scopedenv.h"
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <optional>
#include <string>

namespace {

namespace fs = std::filesystem;

// Sets TMPDIR for one test and puts the old value back.
class TmpDirVariable : testsupport::ScopedEnv {
public:
    explicit TmpDirVariable(const std::string& value) : ScopedEnv("TMPDIR", value) {}
};

TEST(PrivateTempFolder, OwnerOnlyInTheTempFolderAndRemovedWithItsContents) {
    testsupport::TempDir temp;
    const TmpDirVariable variable(temp.path().string());
    fs::path made;
    {
        const tabvance::PrivateTempFolder folder("tabvance-job");
        ASSERT_TRUE(folder.created());
        made = folder.path();
        EXPECT_EQ(made.parent_path(), temp.path());
        EXPECT_EQ(made.filename().string().rfind("tabvance-job-", 0), 0u) << made;
        // Masking with perms::all compares only the permission bits, which must be read, write and
        // search for the owner alone.
        EXPECT_EQ(fs::status(made).permissions() & fs::perms::all, fs::perms::owner_all);
        // A file in a nested folder checks that removal takes the contents too, not just an empty
        // folder.
        testsupport::writeFile(made / "in" / "d0.doc", "x");
        // Two folders made with the same prefix still get different paths.
        const tabvance::PrivateTempFolder other("tabvance-job");
        EXPECT_NE(other.path(), made);
    }
    EXPECT_FALSE(fs::exists(made));
}

TEST(PrivateTempFolder, FallsBackToTmpWhenTmpDirCannotBeUsed) {
    testsupport::TempDir temp;
    const TmpDirVariable variable((temp.path() / "missing").string());
    const tabvance::PrivateTempFolder folder("tabvance-job");
    ASSERT_TRUE(folder.created());
    // Relies on /tmp existing on the machine running the test.
    EXPECT_EQ(folder.path().parent_path(), fs::path("/tmp"));
}

TEST(PrivateTempFolder, NotCreatedGivesAnEmptyPath) {
    testsupport::TempDir temp;
    testsupport::writeFile(temp / "file", "x");
    const TmpDirVariable variable(temp.path().string());
    // A prefix that runs into a file: mkdtemp has no folder to create it in.
    const tabvance::PrivateTempFolder blocked("file/sub");
    EXPECT_FALSE(blocked.created());
    EXPECT_TRUE(blocked.path().empty());
}

} // namespace

#pragma once

// A file system that fills up: a small tmpfs mounted in a private mount namespace, which only
// the test's own process sees. The test runs itself again in a child process under
// `unshare -m` (util-linux) with the tmpfs mounted on a fresh folder:
//
//     TEST(Save, DiskFull) {
//         if (const auto small = testsupport::smallFileSystem()) {
//             ... the test's body, writing into *small ...
//             return;
//         }
//         if (const std::string why = testsupport::runInSmallFileSystem("64k"); !why.empty())
//             GTEST_SKIP() << why;
//     }
//
// The child's failures fail the test in the parent.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

// In the child: the folder the small file system is mounted on. In the parent: nothing.
std::optional<std::filesystem::path> smallFileSystem();

// In the parent: runs the current test again in the child, on a tmpfs of `size` (mount's
// size option, "64k"). Returns why that cannot be done here (no unshare, no right to make a
// mount namespace or to mount), or empty once the child ran; a child that failed, or never
// reached the test's body, has added a failure to the current test.
std::string runInSmallFileSystem(const std::string& size);

// The names in a folder, sorted: what a failed save left behind.
std::vector<std::string> folderEntries(const std::filesystem::path& folder);

} // namespace testsupport

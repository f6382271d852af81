#pragma once

#include <filesystem>
#include <string_view>

namespace tabvance {

// A private folder for the files of one job: created owner-only (mkdtemp, mode 0700) in the
// user's temp folder (TMPDIR, or /tmp when that cannot be used), named PREFIX-XXXXXX, and
// removed with everything in it when the object goes. Whether the folder could be made is
// created(); what to do without one is the caller's choice.
class PrivateTempFolder {
public:
    explicit PrivateTempFolder(std::string_view prefix);
    ~PrivateTempFolder();
    PrivateTempFolder(const PrivateTempFolder&) = delete;
    PrivateTempFolder& operator=(const PrivateTempFolder&) = delete;

    bool created() const { return !m_path.empty(); }
    // The folder, or an empty path when it could not be created.
    const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

} // namespace tabvance

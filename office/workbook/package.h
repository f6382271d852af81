#pragma once

// What the writers of files share inside office/workbook: the temporary file that replaces its
// target only once complete, and the text rules of .xlsx and .csv. Not part of the engine's
// interface.

#include "common/error.h"
#include "office/workbook/workbook.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace tabvance::office::detail {

inline std::string cannotSave(const std::filesystem::path& target, const std::string& why) {
    return "Cannot save " + target.string() + ": " + why;
}

// A temporary file in the target's folder that becomes the target on commit() and is removed
// otherwise. Renaming within one folder replaces the target in one step.
class ReplaceWhenComplete {
public:
    explicit ReplaceWhenComplete(const std::filesystem::path& target) : m_target(target) {
        std::filesystem::path dir =
            target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
        std::error_code ec;
        auto status = std::filesystem::status(dir, ec);
        if (status.type() == std::filesystem::file_type::not_found)
            throw tabvance::Error(cannotSave(target, "the folder " + dir.string() + " does not exist"));
        if (ec)
            throw tabvance::Error(
                cannotSave(target, "the folder " + dir.string() + " cannot be used: " + ec.message()));
        if (status.type() != std::filesystem::file_type::directory)
            throw tabvance::Error(cannotSave(target, dir.string() + " is not a folder"));
        if (target.filename().empty())
            throw tabvance::Error(cannotSave(target, "no file name is given"));
        if (std::filesystem::is_directory(target, ec))
            throw tabvance::Error(cannotSave(target, "a folder of that name is in the way"));
        std::random_device random;
        for (int attempt = 0; attempt < 100 && m_fd < 0; ++attempt) {
            char suffix[16];
            std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(random()));
            m_temp = dir / ("." + target.filename().string() + "." + suffix + ".tmp");
            m_fd = ::open(m_temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (m_fd < 0 && errno != EEXIST)
                throw tabvance::Error(cannotSave(target, std::strerror(errno)));
        }
        if (m_fd < 0)
            throw tabvance::Error(cannotSave(target, "no temporary file could be created beside it"));
        // A replaced file keeps its permissions.
        struct stat st {};
        if (::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            ::fchmod(m_fd, st.st_mode & 07777);
    }
    ReplaceWhenComplete(const ReplaceWhenComplete&) = delete;
    ReplaceWhenComplete& operator=(const ReplaceWhenComplete&) = delete;
    ~ReplaceWhenComplete() {
        if (m_fd >= 0)
            ::close(m_fd);
        if (!m_committed)
            ::unlink(m_temp.c_str());
    }

    const std::filesystem::path& temp() const { return m_temp; }
    // Hands the open descriptor over (for writing through it); the caller closes it.
    int takeDescriptor() {
        int fd = m_fd;
        m_fd = -1;
        return fd;
    }
    void closeDescriptor() {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

    void commit() {
        closeDescriptor();
        int fd = ::open(m_temp.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || ::fsync(fd) != 0) {
            int e = errno;
            if (fd >= 0)
                ::close(fd);
            throw tabvance::Error(cannotSave(m_target, std::strerror(e)));
        }
        ::close(fd);
        if (::rename(m_temp.c_str(), m_target.c_str()) != 0)
            throw tabvance::Error(cannotSave(m_target, std::strerror(errno)));
        m_committed = true;
    }

private:
    std::filesystem::path m_target;
    std::filesystem::path m_temp;
    int m_fd = -1;
    bool m_committed = false;
};

// In .xlsx text "_xHHHH_" stands for the character HHHH: a cell that really holds such a run gets
// its underscore written as "_x005F_".
void escapeCharacterCodes(std::string_view in, std::string& out);

// Appends the sheet's rows from `firstRow` on as CSV lines of exactly `columns` fields, each cell
// as saveCsv writes it, every line ended with `lineEnd`.
void appendCsvRows(const Worksheet& sheet, int firstRow, int columns, std::string_view lineEnd,
                   std::string& out);

} // namespace tabvance::office::detail

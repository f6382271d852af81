/*
 * Makes an owner-only temp folder for one job and removes it with its contents; when mkdtemp fails
 * the path stays empty and the destructor does nothing.
 */
#include "common/tempfolder.h"

#include <stdlib.h>

#include <string>
#include <system_error>

namespace tabvance {

PrivateTempFolder::PrivateTempFolder(std::string_view prefix) {
    std::error_code ec;
    std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    if (ec)
        base = "/tmp";
    std::string pattern = (base / (std::string(prefix) + "-XXXXXX")).string();
    // mkdtemp rewrites the XXXXXX of the buffer in place, so pattern holds the real name only on
    // success.
    if (::mkdtemp(pattern.data()))
        m_path = pattern;
}

PrivateTempFolder::~PrivateTempFolder() {
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing; a tree that cannot be removed
    // stays.
    if (!m_path.empty())
        std::filesystem::remove_all(m_path, ec);
}

} // namespace tabvance

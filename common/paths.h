#pragma once

#include <QString>

#include <filesystem>

namespace tabvance {

// A path of the GUI or the command line as the file system spells it (QFile::encodeName: the
// local 8-bit encoding of file names, UTF-8 here). The one way a QString becomes a
// std::filesystem::path.
std::filesystem::path toLocalPath(const QString& path);

// True when the path's last-modification time can be read; any failure gives false.
bool PathExists(const QString& path);

// Cleans a path assembled from a folder and a name before it becomes a list row: every doubled
// "/" becomes one, in one left-to-right pass over non-overlapping pairs (so "///" becomes "//").
// A leading run of "/" becomes the single root "/": this platform has no network-path prefix,
// so the run carries no meaning beyond the root. Never fails.
QString NormalizePath(const QString& path);

} // namespace tabvance

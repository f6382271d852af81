#pragma once

#include <QString>

namespace tabvance {

// True when the path's last-modification time can be read; any failure gives false.
bool PathExists(const QString& path);

// Cleans a path assembled from a folder and a name before it becomes a list row: every doubled
// "/" becomes one, in one left-to-right pass over non-overlapping pairs (so "///" becomes "//").
// A leading run of "/" becomes the single root "/": this platform has no network-path prefix,
// so the run carries no meaning beyond the root. Never fails.
QString NormalizePath(const QString& path);

} // namespace tabvance

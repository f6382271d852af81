#pragma once

// AddFolder: the folder walk and the file tests that the folder scan, the drop intake, the
// sample record and the command-line tool share. Qt Core only: this runs without a window.

#include "common/callbacks.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <string_view>

namespace tabvance {

// The walk's location text in the error box, as support knows it.
QString walkLocation();

// An ordered list of folder paths, each ending with "/". Duplicates are allowed.
using FolderList = QStringList;

// The folder list entry for a folder: the path with one final "/".
QString FolderEntry(const QString& folder);
// The folder of an entry, without its final "/" (the root "/" stays as it is).
QString FolderOfEntry(const QString& entry);

// True when the path's attributes can be read and say "folder" (a link to a folder counts).
// Never fails.
bool IsFolder(const QString& path);

// True when the path names an existing regular file (a link to one counts). Folders, missing
// paths and special files (pipes, sockets, devices, which would block or never end when a
// document reader opens them) give false. Never fails.
bool FileIsPresent(const QString& path);

// True when a folder name, as the raw bytes the file system holds, is one the walk refuses: it
// is not valid UTF-8, or it holds a control character (below 32, or 127 to 159).
bool HasUnsafeChars(std::string_view name);

// Matches a file name against a wildcard pattern the way the folder scan always has: letters
// compared without regard to case, "*" any run (also none), "?" any one character, a pattern
// ending in ".*" also matching names without a dot. A typed extension of exactly three
// characters without wildcards ("*.doc") also matches longer extensions that begin with it
// ("report.docx"), as short-name aliases made it do where this program grew up.
bool MatchesFilePattern(const QString& name, const QString& pattern);

// Sorts the names of one folder the way a user reads them: natural order (numbers by their
// value, "Report 2" before "Report 10"), letters without regard to case, the same order for
// every user whatever the language set; names the order holds equal go by their exact bytes,
// so the order is total.
void SortFolderNames(QStringList& names);

// The names of the files in one folder that match the pattern and pass FileIsPresent, in
// SortFolderNames order; dot-files included. A missing folder gives no names.
// Throws tabvance::Error naming the folder when it cannot be listed for another reason.
QStringList ListFilesInFolder(const QString& folder, const QString& pattern);

// Expands folders in place with every folder below its entries, breadth-first: the children of
// the entries (parents in order, each parent's children in SortFolderNames order), then their
// children, and so on. A folder whose sub-folders cannot be listed because
// access is denied or it vanished drops out silently, own files included; other failures are
// reported through report with walkLocation() and the step number, and the walk goes on.
// Sub-folders with unsafe names are skipped with their subtree. A folder that is already on
// the walk (same device and inode, e.g. reached again through a link back up the tree) is not
// entered again. yield runs once per folder examined, per sub-folder met and per folder handed
// up a level. recurse = false expands one level only.
void GetSubDirectories2016(FolderList& folders, bool recurse, const YieldEvents& yield,
                           const ReportFailure& report);

// Names the scan leaves out although they are listed: the lock and temporary files office
// programs leave beside open documents ("~..."), and hidden files ("...").
bool IsSkippedByScan(const QString& name);

// How a caller takes part in WalkFolderTree.
struct FolderWalk {
    YieldEvents yield;
    // Failures of the walk through the sub-folders (GetSubDirectories2016).
    ReportFailure report;
    // Runs one step of the walk, numbered as the folder scan numbers its steps (112 the start
    // folder, 114 the sub-folders, 118 a folder's path, 120 its listing, 126 a file's path, 128
    // its row), so that a caller with a step trap reports a failure under its number and the
    // walk goes on. Unset: the step runs and its failure ends the walk.
    std::function<void(int step, const std::function<void()>& work)> step;
    // Each row as it is found.
    std::function<void(const QString& row)> row;
};

// Walks a folder and everything below it and hands on the rows its files make, in walk order:
// for each folder, the files matching pattern that are not skipped by the scan and are
// present, as NormalizePath(folder + "/" + name). "*.*" takes every file of every extension.
// yield runs before each folder is listed. An empty folder path walks nothing.
// The one walk of the folder scan, the drop intake and the command line.
void WalkFolderTree(const QString& folder, const QString& pattern, const FolderWalk& walk);

// WalkFolderTree's rows as a list: what a dropped folder contributes, and what the command line
// lists for a folder. Every failure goes to report and the walk goes on: those of the walk through
// the sub-folders as GetSubDirectories2016 tells them, and a folder whose files cannot be listed
// as a failure of no routine and no step (its location empty, for the caller to tell under its own).
QStringList FilesInFolderTree(const QString& folder, const QString& pattern, const YieldEvents& yield,
                              const ReportFailure& report);

} // namespace tabvance

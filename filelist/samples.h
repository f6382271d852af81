#pragma once

// The sample documents shipped beside the program: the record of their paths that start-up
// keeps in the settings, and what loading them adds to the list.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <string_view>

namespace tabvance {

// The key of the record's scramble. The scramble only keeps the paths from being read at a
// glance in the settings file; it protects nothing, and the key is not a secret.
inline constexpr std::string_view kSnapshotKey = "quenlart";

// Byte-wise scramble: each byte c with the key byte k at its position (the key wraps every
// key.size() bytes) becomes c + k, less 255 above 255. Bytes 1 to 255 stay in 1 to 255, so
// UnscrambleText gives every such text back. An empty key leaves the text as it is.
QByteArray ScrambleText(const QByteArray& text, std::string_view key = kSnapshotKey);
QByteArray UnscrambleText(const QByteArray& text, std::string_view key = kSnapshotKey);

// The folder of the sample documents.
QString SampleFolder(const QString& appFolder);

// The value to keep under "Snapshot": the full path of every file now in the sample folder,
// joined by "|", as UTF-8 bytes, scrambled, and carried one byte per character (Latin-1) so
// the settings store keeps every byte. A missing or empty folder gives the empty value.
QString BuildSampleSnapshot(const QString& appFolder);

// The paths recorded in a "Snapshot" value, in recorded order; the empty value gives none.
QStringList SnapshotPaths(const QString& snapshot);

// True when some row reads exactly path (case and every character count).
bool ListContainsPath(const QStringList& rows, const QString& path);

// The recorded samples that exist and are not rows yet, in recorded order: what loading the
// samples appends to a list that holds rows.
QStringList LoadSampleFiles(const QString& snapshot, const QStringList& rows);

} // namespace tabvance

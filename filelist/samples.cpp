/*
 * Keeps a scrambled record of the sample folder's file paths and turns it back into paths to add
 * to the list. BuildSampleSnapshot lists the folder, joins the paths and scrambles them.
 * SnapshotPaths reverses those steps, and LoadSampleFiles keeps only the recorded paths that exist
 * and are not rows yet.
 */
#include "filelist/samples.h"

#include "common/paths.h"
#include "filelist/addfolder.h"

namespace tabvance {

namespace {

// Forward adds the key byte and wraps by 255; backward subtracts it and wraps back up. For c = 200
// and k = 100, forward gives 300, less 255, which is 45; backward from 45 gives -55, plus 255,
// which is 200. The output is as long as the input.
QByteArray shift(const QByteArray& text, std::string_view key, bool forward) {
    if (key.empty())
        return text;
    QByteArray out(text.size(), '\0');
    for (qsizetype i = 0; i < text.size(); ++i) {
        const int c = static_cast<unsigned char>(text[i]);
        const int k = static_cast<unsigned char>(key[static_cast<size_t>(i) % key.size()]);
        int v = forward ? c + k : c - k;
        if (forward && v > 255)
            v -= 255;
        if (!forward && v < 1)
            v += 255;
        out[i] = static_cast<char>(v);
    }
    return out;
}

} // namespace

QByteArray ScrambleText(const QByteArray& text, std::string_view key) { return shift(text, key, true); }

QByteArray UnscrambleText(const QByteArray& text, std::string_view key) { return shift(text, key, false); }

QString SampleFolder(const QString& appFolder) { return appFolder + QStringLiteral("/Samples"); }

QString BuildSampleSnapshot(const QString& appFolder) {
    const QString folder = SampleFolder(appFolder);
    QStringList paths;
    // A missing folder lists nothing and so gives the empty value; a folder that cannot be listed
    // for another reason throws out of this function.
    for (const QString& name : ListFilesInFolder(folder, QStringLiteral("*.*")))
        paths.append(folder + QLatin1Char('/') + name);
    // Latin-1 carries each scrambled byte as one character, so toLatin1 in SnapshotPaths gets the
    // same bytes back.
    return QString::fromLatin1(ScrambleText(paths.join(QLatin1Char('|')).toUtf8()));
}

QStringList SnapshotPaths(const QString& snapshot) {
    const QString plain = QString::fromUtf8(UnscrambleText(snapshot.toLatin1()));
    // Without this check, splitting the empty text would give one empty path.
    if (plain.isEmpty())
        return {};
    return plain.split(QLatin1Char('|'));
}

bool ListContainsPath(const QStringList& rows, const QString& path) {
    return rows.contains(path, Qt::CaseSensitive);
}

QStringList LoadSampleFiles(const QString& snapshot, const QStringList& rows) {
    // Each added path also goes into the working copy, so a path recorded twice is appended only
    // once.
    QStringList list = rows;
    QStringList added;
    for (const QString& path : SnapshotPaths(snapshot)) {
        if (PathExists(path) && !ListContainsPath(list, path)) {
            list.append(path);
            added.append(path);
        }
    }
    return added;
}

} // namespace tabvance

#include "filelist/addfolder.h"

#include "common/error.h"
#include "common/paths.h"
#include "common/steptrap.h"

#include <QCollator>
#include <QLocale>
#include <QStringDecoder>

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <set>
#include <system_error>
#include <utility>

namespace fs = std::filesystem;

namespace tabvance {

namespace {

// Paths cross to the file system with toLocalPath (UTF-8 here). A name that is not valid UTF-8
// does not survive the trip into a QString, so it can never be a row that opens its file; the
// presence test then turns it away.
QString fromFs(const std::string& bytes) {
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

QString describe(const QString& what, const QString& path, const std::error_code& ec) {
    return what + QLatin1Char(' ') + path + QStringLiteral(" cannot be listed: ") +
           QString::fromStdString(ec.message());
}

// Access denied and "no longer there" make a folder drop out of the walk without a word; the
// user cannot do anything about either, and the rest of the tree is still worth scanning.
bool isDeniedOrVanished(const std::error_code& ec) {
    return ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted ||
           ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory;
}

// Device and inode: what makes two paths the same folder, whatever links lie on the way.
using FolderId = std::pair<dev_t, ino_t>;

bool folderId(const QString& path, FolderId& id) {
    struct stat st {};
    if (::stat(path.toUtf8().constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    id = {st.st_dev, st.st_ino};
    return true;
}

// The platform's own limit on a path, trailing separator counted.
bool withinPathLimit(const QString& path) { return path.toUtf8().size() < PATH_MAX; }

struct Walk {
    const YieldEvents& yield;
    StepTrap trap;
    std::set<FolderId> entered;

    void letEventsRun() {
        if (yield)
            yield();
    }

    // Lists v's sub-folders into next. Returns false when v must drop out of the walk.
    bool listSubFolders(const QString& v, FolderList& next) {
        std::error_code ec;
        fs::directory_iterator it;
        bool vanished = false;
        trap.step(118, [&] {
            it = fs::directory_iterator(toLocalPath(v), ec);
            if (ec) {
                vanished = isDeniedOrVanished(ec);
                if (!vanished)
                    throw Error(describe(QStringLiteral("The folder"), v, ec).toStdString());
            }
        });
        if (ec)
            return !vanished;
        QStringList names;
        for (; it != fs::directory_iterator();) {
            std::error_code kind;
            if (it->is_directory(kind)) {
                trap.step(120, [&] { letEventsRun(); });
                const std::string name = it->path().filename().native(); // filename() is a temporary
                bool refused = false;
                trap.step(126, [&] { refused = HasUnsafeChars(name); });
                if (!refused && name != "." && name != "..")
                    names.append(fromFs(name));
            }
            bool stop = false;
            trap.step(136, [&] {
                it.increment(ec);
                if (ec) {
                    stop = true;
                    vanished = isDeniedOrVanished(ec);
                    if (!vanished)
                        throw Error(describe(QStringLiteral("The folder"), v, ec).toStdString());
                }
            });
            if (stop)
                break;
        }
        SortFolderNames(names); // the file system lists them in no order a user knows
        for (const QString& name : std::as_const(names)) {
            QString child;
            trap.step(132, [&] { child = v + name + QLatin1Char('/'); });
            trap.step(134, [&] {
                FolderId id;
                // A folder met before is not entered again: a link back up the tree
                // would otherwise repeat the same folders until the path is too long.
                if (folderId(child, id) && !entered.insert(id).second)
                    return;
                next.append(child);
            });
        }
        return !vanished;
    }

    void expand(FolderList& folders, bool recurse) {
        FolderList next;
        for (qsizetype i = 0; i < folders.size();) {
            const QString v = folders[i];
            bool descend = false;
            trap.step(108, [&] { descend = IsFolder(v); });
            if (descend)
                trap.step(110, [&] { descend = withinPathLimit(v); });
            if (!descend) {
                ++i; // stays in the list; only its sub-folders are not looked at
                continue;
            }
            trap.step(114, [&] { letEventsRun(); });
            if (!listSubFolders(v, next)) {
                trap.step(148, [&] { folders.removeAt(i); });
                continue;
            }
            ++i;
        }
        if (recurse && !next.isEmpty())
            expand(next, true);
        for (const QString& w : std::as_const(next)) {
            bool isFolder = false;
            trap.step(154, [&] { isFolder = IsFolder(w); });
            trap.step(156, [&] { letEventsRun(); });
            if (isFolder)
                trap.step(160, [&] { folders.append(w); });
        }
    }
};

QChar folded(QChar c) { return c.toCaseFolded(); }

// Windows-style wildcard matching of a whole name, case-insensitive.
bool wildcardMatch(QStringView name, QStringView pattern) {
    qsizetype n = 0, p = 0, starP = -1, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == QLatin1Char('*')) {
            starP = p++;
            starN = n;
        } else if (p < pattern.size() &&
                   (pattern[p] == QLatin1Char('?') || folded(pattern[p]) == folded(name[n]))) {
            ++p;
            ++n;
        } else if (starP >= 0) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == QLatin1Char('*'))
        ++p;
    return p == pattern.size();
}

bool hasWildcard(QStringView text) {
    return text.contains(QLatin1Char('*')) || text.contains(QLatin1Char('?'));
}

} // namespace

QString FolderEntry(const QString& folder) {
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

QString FolderOfEntry(const QString& entry) {
    return entry.size() > 1 && entry.endsWith(QLatin1Char('/')) ? entry.chopped(1) : entry;
}

QString walkLocation() {
    return locationText(QStringLiteral("Crandvale"), QStringLiteral("AddFolder"),
                        QStringLiteral("GetSubDirectories2016"));
}

bool IsFolder(const QString& path) {
    if (path.isEmpty())
        return false;
    std::error_code ec;
    return fs::is_directory(toLocalPath(path), ec) && !ec;
}

bool FileIsPresent(const QString& path) {
    if (path.isEmpty())
        return false;
    std::error_code ec;
    return fs::is_regular_file(toLocalPath(path), ec) && !ec;
}

bool HasUnsafeChars(std::string_view name) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(QByteArrayView(name.data(), static_cast<qsizetype>(name.size())));
    if (decoder.hasError())
        return true;
    for (const char32_t c : text.toUcs4())
        if (c < 32 || (c >= 127 && c <= 159))
            return true;
    return false;
}

bool MatchesFilePattern(const QString& name, const QString& pattern) {
    if (wildcardMatch(name, pattern))
        return true;
    // "*.*" and friends: a name without any dot matches as if it ended with one.
    if (pattern.endsWith(QStringLiteral(".*")) && !name.contains(QLatin1Char('.')) &&
        wildcardMatch(name, QStringView(pattern).chopped(2)))
        return true;
    // Three typed characters also find the longer extensions that begin with them.
    if (pattern.startsWith(QStringLiteral("*.")) && pattern.size() == 5) {
        const QStringView typed = QStringView(pattern).mid(2);
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        if (!hasWildcard(typed) && !typed.contains(QLatin1Char('.')) && dot >= 0 && name.size() - dot - 1 > 3)
            return QStringView(name).mid(dot + 1, 3).compare(typed, Qt::CaseInsensitive) == 0;
    }
    return false;
}

QStringList ListFilesInFolder(const QString& folder, const QString& pattern) {
    QStringList names;
    if (folder.isEmpty())
        return names;
    const QString base = FolderEntry(folder);
    std::error_code ec;
    fs::directory_iterator it(toLocalPath(base), ec);
    if (ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory)
        return names;
    if (ec)
        throw Error(describe(QStringLiteral("The files of the folder"), folder, ec).toStdString());
    while (it != fs::directory_iterator()) {
        const QString name = fromFs(it->path().filename().native());
        if (MatchesFilePattern(name, pattern) && FileIsPresent(base + name))
            names.append(name);
        if (it.increment(ec); ec)
            break;
    }
    if (ec)
        throw Error(describe(QStringLiteral("The files of the folder"), folder, ec).toStdString());
    SortFolderNames(names);
    return names;
}

void SortFolderNames(QStringList& names) {
    // ICU's root order, which English uses: the same order whatever the user's language, with
    // numbers compared by value. (The C locale would fall back to plain code order.)
    QCollator collator(QLocale(QLocale::English, QLocale::UnitedStates));
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    struct Keyed {
        QCollatorSortKey key;
        QByteArray bytes;
        QString name;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(static_cast<std::size_t>(names.size()));
    for (const QString& name : std::as_const(names))
        keyed.push_back({collator.sortKey(name), name.toUtf8(), name});
    std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        const int order = a.key.compare(b.key);
        return order != 0 ? order < 0 : a.bytes < b.bytes; // the exact bytes settle a tie
    });
    for (qsizetype i = 0; i < names.size(); ++i)
        names[i] = std::move(keyed[static_cast<std::size_t>(i)].name);
}

void GetSubDirectories2016(FolderList& folders, bool recurse, const YieldEvents& yield,
                           const ReportFailure& report) {
    Walk walk{yield, StepTrap(walkLocation(), report), {}};
    for (const QString& entry : std::as_const(folders)) {
        FolderId id;
        if (folderId(entry, id))
            walk.entered.insert(id);
    }
    walk.expand(folders, recurse);
}

bool IsSkippedByScan(const QString& name) {
    return name.startsWith(QLatin1Char('~')) || name.startsWith(QLatin1Char('.'));
}

void WalkFolderTree(const QString& folder, const QString& pattern, const FolderWalk& walk) {
    if (folder.isEmpty())
        return;
    const auto step = [&walk](int number, const std::function<void()>& work) {
        if (walk.step)
            walk.step(number, work);
        else
            work();
    };
    FolderList folders;
    step(112, [&] { folders = {FolderEntry(folder)}; });
    step(114, [&] { GetSubDirectories2016(folders, true, walk.yield, walk.report); });
    for (const QString& entry : std::as_const(folders)) {
        QString dir;
        step(118, [&] { dir = FolderOfEntry(entry); });
        QStringList names;
        step(120, [&] {
            // Listing a big tree takes a while: events run between folders.
            if (walk.yield)
                walk.yield();
            names = ListFilesInFolder(dir, pattern);
        });
        for (const QString& name : std::as_const(names)) {
            if (IsSkippedByScan(name)) // 124: office lock files and hidden files
                continue;
            QString path;
            step(126, [&] { path = dir + QLatin1Char('/') + name; });
            step(128, [&] {
                if (FileIsPresent(path) && walk.row)
                    walk.row(NormalizePath(path));
            });
        }
    }
}

QStringList FilesInFolderTree(const QString& folder, const QString& pattern, const YieldEvents& yield,
                              const ReportFailure& report) {
    QStringList rows;
    FolderWalk walk;
    walk.yield = yield;
    walk.report = report;
    walk.step = [&report](int, const std::function<void()>& work) {
        // Only a listing fails here in practice; the folder's files are left out, the rest walked.
        try {
            work();
        } catch (const std::exception& e) {
            if (report)
                report(Failure{{}, QString::fromUtf8(e.what()), 0, {}, FailureKind::Program});
        }
    };
    walk.row = [&rows](const QString& row) { rows.append(row); };
    WalkFolderTree(folder, pattern, walk);
    return rows;
}

} // namespace tabvance

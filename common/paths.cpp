/*
 * Turns QStrings into file-system paths and tidies path strings; NormalizePath strips a leading
 * run of "/" before collapsePairs, so only the root is squeezed to one.
 */
#include "common/paths.h"

#include <QFile>

#include <filesystem>
#include <system_error>

namespace tabvance {

std::filesystem::path toLocalPath(const QString& path) {
    const QByteArray bytes = QFile::encodeName(path);
    return std::filesystem::path(std::string(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

bool PathExists(const QString& path) {
    if (path.isEmpty())
        return false;
    std::error_code ec;
    // The error_code overload reports failure without throwing, so an unreadable time gives false.
    [[maybe_unused]] const auto stamp = std::filesystem::last_write_time(toLocalPath(path), ec);
    return !ec;
}

namespace {

QString collapsePairs(QStringView text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        out.append(text[i]);
        // For "a///b": the second "/" is skipped, the third is appended, giving "a//b".
        if (text[i] == QLatin1Char('/') && i + 1 < text.size() && text[i + 1] == QLatin1Char('/'))
            ++i; // the pair's second separator is dropped; the next character starts afresh
    }
    return out;
}

} // namespace

QString NormalizePath(const QString& path) {
    if (!path.startsWith(QLatin1Char('/')))
        return collapsePairs(path);
    qsizetype rest = 0;
    // For "///x//y", rest becomes 3 and the result is "/x/y".
    while (rest < path.size() && path[rest] == QLatin1Char('/'))
        ++rest;
    return QLatin1Char('/') + collapsePairs(QStringView(path).mid(rest));
}

} // namespace tabvance

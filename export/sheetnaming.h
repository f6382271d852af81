#pragma once

#include <QString>

#include <functional>

namespace tabvance {

class ExcelApplication;

// The characters a sheet name built from a file name keeps: ASCII letters, digits and space.
inline const QString kSheetAlphabet =
    QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 ");

// The part of a path after its last "/"; the whole path when it holds none.
QString FileNameOf(const QString& path);
// The characters of text, in order, that occur in alphabet (keep) or do not (!keep).
QString FilterChars(const QString& text, const QString& alphabet, bool keep);
QString KeepSheetChars(const QString& text);
// The name without any "[" or "]", cut to its first limit characters.
QString ClipSheetName(const QString& name, int limit);
// True when a sheet of the application's active workbook bears exactly that name (case counts).
bool SheetExists(ExcelApplication& excel, const QString& name);

// A number uniform in [0, 1). RandomUpTo draws through one of these.
using RandomSource = std::function<double()>;
// The old program's generator, reseeded from the seconds since midnight on every call.
RandomSource clockSeededRandom();
// An integer from 1 to n + 1: the draw times n, rounded half to even, plus one.
int RandomUpTo(int n, const RandomSource& random);

} // namespace tabvance

/*
 * Builds the names of exported sheets. KeepSheetChars and ClipSheetName clean and shorten the text
 * a name starts from, and ComposeSheetName puts a prefix before it and a suffix after it within
 * the sheet-name maximum. FreeSheetName then tries random prefixes from SheetPrefixDraws, then
 * counts 1, 2, 3, until the workbook's nameProblem reports nothing for a name. SheetExists asks
 * the active workbook's case-blind index and then compares the name exactly.
 */
#include "export/sheetnaming.h"

#include "common/error.h"
#include "export/excel.h"

#include <algorithm>
#include <cmath>

namespace tabvance {

QString FileNameOf(const QString& path) { return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1); }

QString KeepSheetChars(const QString& text) {
    QString result;
    result.reserve(text.size());
    bool afterLetter = false;
    for (qsizetype i = 0; i < text.size();) {
        // Reads one code point: a valid surrogate pair is combined into one value, while a lone
        // surrogate is taken as a single unit of its own.
        const char32_t c =
            text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()
                ? QChar::surrogateToUcs4(text.at(i), text.at(i + 1))
                : text.at(i).unicode();
        // Only a combined pair can exceed 0xFFFF, so it alone advances by two units.
        const qsizetype units = c > 0xFFFF ? 2 : 1;
        const bool letter = QChar::isLetter(c);
        const bool keep = letter || QChar::isDigit(c) || c == U' ' || (afterLetter && QChar::isMark(c));
        if (keep)
            result.append(text.mid(i, units));
        // A run of marks after a kept letter stays kept ("u" followed by two marks keeps all
        // three), while a mark after a digit, a space or a dropped character is dropped and ends
        // the run.
        afterLetter = keep && (letter || (afterLetter && QChar::isMark(c)));
        i += units;
    }
    return result;
}

QString ClipSheetName(const QString& name, int limit) {
    QString clipped = name;
    clipped.remove(QLatin1Char('['));
    clipped.remove(QLatin1Char(']'));
    // The brackets are removed before measuring, and a cut that would leave a high surrogate last
    // steps back one: with limit 25 and unit 24 a high surrogate, 24 units are kept.
    if (limit > 0 && limit < clipped.size() && clipped.at(limit - 1).isHighSurrogate())
        --limit;
    return clipped.left(limit);
}

bool SheetExists(ExcelApplication& excel, const QString& name) {
    // Names are unique regardless of case, so only the sheet that the workbook's case-blind
    // index finds can carry exactly this name; a loop over every sheet made long runs quadratic.
    const std::string wanted = name.toStdString();
    const office::Worksheet* sheet = excel.activeWorkbook().findSheet(wanted);
    // findSheet may return a sheet whose name differs only in case; the exact comparison turns
    // that into false.
    return sheet && sheet->name() == wanted;
}

int RandomUpTo(int n, const RandomSource& random) {
    // With n 8000, a draw of 0 gives 1 and a draw near 1 rounds to 8000, giving 8001; 0.0000625 ×
    // 8000 is 0.5, which rounds to 0 and gives 1.
    return static_cast<int>(std::nearbyint(random() * n)) + 1; // the default rounding mode is half to even
}

SheetPrefixDraws::SheetPrefixDraws(std::optional<quint32> seed)
    : m_generator(seed ? *seed : QRandomGenerator::system()->generate()) {}

int SheetPrefixDraws::next() {
    return RandomUpTo(8000, [this] { return m_generator.generateDouble(); });
}

QString ComposeSheetName(const QString& candidate, const QString& prefix, int limit, const QString& suffix) {
    // With limit 25 and suffix "_12", room is min(25, 31 − 3) = 25; a 10-unit suffix gives min(25,
    // 21) = 21.
    const qsizetype room = std::min<qsizetype>(limit, office::kMaxSheetNameChars - suffix.size());
    // A suffix longer than the maximum makes room negative, so it is clamped to 0 and the name is
    // the suffix alone, which the workbook then judges.
    return ClipSheetName(prefix + candidate, static_cast<int>(std::max<qsizetype>(room, 0))) + suffix;
}

bool SheetNameAccepted(const office::Workbook& book, const office::Worksheet& sheet, const QString& name) {
    return book.nameProblem(name.toStdString(), &sheet).empty();
}

QString FreeSheetName(const office::Workbook& book, const office::Worksheet& sheet, const QString& candidate,
                      int limit, const QString& suffix, SheetPrefixDraws& draws, QString& prefix) {
    for (int i = 0; i < kSheetPrefixDraws; ++i) {
        const QString drawn = QString::number(draws.next());
        const QString name = ComposeSheetName(candidate, drawn, limit, suffix);
        if (SheetNameAccepted(book, sheet, name)) {
            // prefix is written only when a name is accepted.
            prefix = drawn;
            return name;
        }
    }
    // After every draw is refused, counting takes over and sets prefix itself.
    return FreeSheetName(book, sheet, candidate, limit, suffix, prefix);
}

QString FreeSheetName(const office::Workbook& book, const office::Worksheet& sheet, const QString& candidate,
                      int limit, const QString& suffix, QString& prefix) {
    // Numbers of one length in front of the same candidate make different names, so counting
    // meets a free one long before this bound unless the rules refuse the candidate itself.
    const long long bound = 10LL * (book.sheetCount() + 1) + 1000;
    for (long long k = 1; k <= bound; ++k) {
        const QString counted = QString::number(k);
        const QString name = ComposeSheetName(candidate, counted, limit, suffix);
        if (SheetNameAccepted(book, sheet, name)) {
            prefix = counted;
            return name;
        }
    }
    // The message gives the workbook's objection to the name with prefix "1" as the example of why
    // counting failed.
    throw Error("No sheet name made from \"" + candidate.toStdString() + "\" is free in the workbook: " +
                book.nameProblem(
                    ComposeSheetName(candidate, QStringLiteral("1"), limit, suffix).toStdString(), &sheet));
}

} // namespace tabvance

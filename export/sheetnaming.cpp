#include "export/sheetnaming.h"

#include "export/excel.h"

#include <QRandomGenerator>
#include <QTime>

#include <cmath>

namespace tabvance {

QString FileNameOf(const QString& path) {
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString FilterChars(const QString& text, const QString& alphabet, bool keep) {
    QString result;
    result.reserve(text.size());
    for (const QChar c : text)
        if (alphabet.contains(c) == keep)
            result.append(c);
    return result;
}

QString KeepSheetChars(const QString& text) {
    return FilterChars(text, kSheetAlphabet, true);
}

QString ClipSheetName(const QString& name, int limit) {
    QString clipped = name;
    clipped.remove(QLatin1Char('['));
    clipped.remove(QLatin1Char(']'));
    return clipped.left(limit);
}

bool SheetExists(ExcelApplication& excel, const QString& name) {
    // Names are unique regardless of case, so only the sheet that the workbook's case-blind
    // index finds can carry exactly this name; a loop over every sheet made long runs quadratic.
    const std::string wanted = name.toStdString();
    const office::Worksheet* sheet = excel.activeWorkbook().findSheet(wanted);
    return sheet && sheet->name() == wanted;
}

RandomSource clockSeededRandom() {
    return [] {
        QRandomGenerator generator(static_cast<quint32>(QTime::currentTime().msecsSinceStartOfDay() / 1000));
        return generator.generateDouble();
    };
}

int RandomUpTo(int n, const RandomSource& random) {
    return static_cast<int>(std::nearbyint(random() * n)) + 1;  // the default rounding mode is half to even
}

} // namespace tabvance

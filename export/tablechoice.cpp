/*
 * Decides whether a table passes a TableChoice and parses position lists. takes applies each given
 * test in turn and returns false at the first that fails; folded trims and case-folds UTF-8 text
 * so both sides of a comparison are alike. parseTablePositions turns comma-separated items into
 * ranges, and a negative single item counts from the end.
 */
#include "export/tablechoice.h"

namespace tabvance {

namespace {

QString folded(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size())).trimmed().toCaseFolded();
}

} // namespace

bool TableChoice::takes(const office::Table& table, int index, int count) const {
    if (!positions.empty()) {
        bool inside = false;
        for (const Range& r : positions) {
            // Negative positions resolve against count: in a document of 5 tables, -1 becomes 5
            // and -2 becomes 4.
            const int first = r.first < 0 ? count + 1 + r.first : r.first;
            const int last = r.last < 0 ? count + 1 + r.last : r.last;
            inside = inside || (index >= first && index <= last);
        }
        if (!inside)
            return false;
    }
    if (!headings.isEmpty()) {
        QStringList firstRow;
        for (const office::TableCell& cell : table.cells)
            if (cell.row == 0)
                firstRow << folded(cell.text);
        for (const QString& heading : headings)
            if (!firstRow.contains(heading.trimmed().toCaseFolded()))
                return false;
    }
    // The wanted text is case-folded but not trimmed, while the table's text is also trimmed.
    if (!textAbove.isEmpty() && !folded(table.textAbove).contains(textAbove.toCaseFolded()))
        return false;
    return true;
}

std::optional<std::vector<TableChoice::Range>> parseTablePositions(const QString& text) {
    std::vector<TableChoice::Range> ranges;
    for (const QString& item : text.split(QLatin1Char(','))) {
        const QString part = item.trimmed();
        bool ok = false;
        const int single = part.toInt(&ok);
        // "-1" is taken here as a single position, while 0 and "+3" go on to range parsing, where
        // having no dash returns nullopt.
        if (ok && single != 0 && !part.startsWith(QLatin1Char('+'))) {
            ranges.push_back({single, single});
            continue;
        }
        // Searching from index 1 skips a leading minus. "-2-3" then fails because first is below
        // 1, and "3-1" fails because last precedes first; empty text also gives nullopt.
        const qsizetype dash = part.indexOf(QLatin1Char('-'), 1);
        if (dash < 0)
            return std::nullopt;
        bool okFirst = false, okLast = false;
        const int first = part.left(dash).toInt(&okFirst);
        const int last = part.mid(dash + 1).toInt(&okLast);
        if (!okFirst || !okLast || first < 1 || last < first || part.startsWith(QLatin1Char('+')) ||
            part.mid(dash + 1).startsWith(QLatin1Char('+')))
            return std::nullopt;
        ranges.push_back({first, last});
    }
    return ranges;
}

} // namespace tabvance

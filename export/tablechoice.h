#pragma once

#include "office/document/document.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <string>
#include <vector>

namespace tabvance {

// Which tables of a document a tables layout takes: all of them, unless one of the three tests
// is given; then a table must pass every test given.
struct TableChoice {
    // Positions in the document, from 1; a negative one counts from the last (-1 the last).
    struct Range {
        int first = 1, last = 1;
    };
    std::vector<Range> positions; // empty: any position
    QStringList headings;         // texts that the first row must hold, each a whole cell
    QString textAbove;            // text that the paragraph above the table must contain

    bool any() const { return !positions.empty() || !headings.isEmpty() || !textAbove.isEmpty(); }
    // Whether table `index` (from 1) of a document of `count` tables is taken. Texts are
    // compared without regard to case, and cells without the white space around them.
    bool takes(const office::Table& table, int index, int count) const;
};

// Parses "2", "1,3-4", "-1" (the last), "-2..." into positions; nullopt when it is not a list
// of positions and ranges from 1 on.
std::optional<std::vector<TableChoice::Range>> parseTablePositions(const QString& text);

} // namespace tabvance

/*
 * Estimates each column's displayed width in characters from its text, numbers, dates and
 * booleans, then converts that width to points and only ever widens a column.
 */
#include "export/columnfit.h"

#include "office/workbook/cells.h"
#include "office/workbook/dates.h"

#include <algorithm>
#include <charconv>
#include <vector>

namespace tabvance {

namespace {

// Characters of the longest line of a text (UTF-8: every byte but a continuation byte).
int longestLine(std::string_view text) {
    int longest = 0, line = 0;
    for (const char c : text) {
        if (c == '\n') {
            longest = std::max(longest, line);
            line = 0;
        } else if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
            ++line;
        }
    }
    return std::max(longest, line);
}

int numberCharacters(double number, const std::string& numberFormat) {
    if (office::isDateFormat(numberFormat))
        return longestLine(office::formatDateSerial(number, numberFormat));
    char buf[64];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, number);
    // to_chars gives the shortest form that reads back as the same double; when it fails, 11
    // characters are assumed.
    int length = ec == std::errc() ? static_cast<int>(end - buf) : 11;
    if (numberFormat.find(',') != std::string::npos) // digits grouped in threes
        length += length / 3;
    if (numberFormat.find('%') != std::string::npos)
        length += 3;
    const std::size_t point = numberFormat.find('.');
    if (point != std::string::npos) // fixed decimals
        length += static_cast<int>(numberFormat.size() - point);
    return std::min(length, 24);
}

} // namespace

double widthForCharacters(int characters) {
    // Example: 11 characters are 87 pixels, or 65.25 points; anything past 60 characters is held
    // at 430 pixels, 322.5 points.
    const int pixels = std::clamp(characters, 0, kFittedColumnCharacters) * 7 + 10;
    return std::max(office::kDefaultColumnWidth, pixels * 0.75);
}

void fitColumnsToContents(office::Worksheet& sheet) {
    const std::optional<office::Merge> used = sheet.usedRange();
    if (!used)
        return;
    const int lastRow = std::min(used->lastRow, used->firstRow + kFittedRows - 1);
    // Indexed by the absolute column number, so the columns before firstCol are never used.
    std::vector<int> widest(static_cast<std::size_t>(used->lastCol + 1), 0);
    for (int row = used->firstRow; row <= lastRow; ++row)
        for (int col = used->firstCol; col <= used->lastCol; ++col) {
            const office::CellView cell = sheet.view(row, col);
            int characters = 0;
            switch (cell.kind) {
                case office::CellValue::Kind::Text:
                    characters = longestLine(cell.text);
                    break;
                case office::CellValue::Kind::Number:
                    characters = numberCharacters(cell.number, sheet.formatAt(cell.format).numberFormat);
                    break;
                case office::CellValue::Kind::Boolean:
                    // Five characters cover the longer of TRUE and FALSE.
                    characters = 5;
                    break;
                default:
                    // In a switch, continue goes on to the next column of the loop, so other kinds
                    // leave no width.
                    continue;
            }
            // A merge spanning several columns is skipped; one that stays inside a single column
            // still counts.
            if (const office::Merge* merge = sheet.mergeAt(row, col);
                merge && merge->firstCol != merge->lastCol)
                continue;
            // Bold adds an eighth plus one: 16 characters become 19.
            if (sheet.formatAt(cell.format).bold)
                characters += characters / 8 + 1;
            int& w = widest[static_cast<std::size_t>(col)];
            w = std::max(w, characters);
        }
    for (int col = used->firstCol; col <= used->lastCol; ++col) {
        const int characters = widest[static_cast<std::size_t>(col)];
        if (characters == 0)
            continue;
        const double width = widthForCharacters(characters);
        if (width > sheet.columnWidth(col))
            sheet.setColumnWidth(col, width);
    }
}

} // namespace tabvance

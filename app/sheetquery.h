#pragma once

#include "office/workbook/cells.h"

#include <QString>

#include <optional>
#include <string>
#include <vector>

namespace tabvance::office {
class Worksheet;
}

// Questions the workbook window asks of the sheets' stored cells, never of the grid: a sheet of
// a million rows or a workbook of hundreds of sheets answers without a cell being laid out.

// A sheet as the window shows it: its cells inside the extent its grid took.
struct ShownSheet {
    const tabvance::office::Worksheet* sheet = nullptr;
    int rows = 0;
    int columns = 0;
};

struct CellPosition {
    int sheet = 0; // index into the shown sheets
    int row = 0;
    int col = 0;
    bool operator==(const CellPosition&) const = default;
};

struct FindResult {
    std::optional<CellPosition> found;
    // The search went past the last cell of the last sheet (or, backwards, the first cell of
    // the first sheet) and went on from the other end.
    bool wrapped = false;
};

// Finds the next cell (in reading order: row by row, sheet by sheet) after `from` whose text as
// the grid shows it contains `text`; backwards when `forward` is false. Wraps around the
// workbook, so `from` itself is looked at last. Nothing is found for an empty text.
FindResult findCell(const std::vector<ShownSheet>& sheets, const QString& text, bool matchCase, bool forward,
                    CellPosition from);

// The numbers in rectangles of one sheet (a cell in two of them counts twice, as in a
// spreadsheet's status bar).
struct NumberSummary {
    long long count = 0;
    double sum = 0.0;
    // The number format all of them share ("#,##0.00"), so the sum reads like its parts; empty
    // when they differ or are General.
    std::string numberFormat;
    double average() const { return count ? sum / static_cast<double>(count) : 0.0; }
};
NumberSummary summarizeNumbers(const tabvance::office::Worksheet& sheet,
                               const std::vector<tabvance::office::Merge>& ranges);

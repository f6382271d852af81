#pragma once

// What the save tests read back with and write: the reading scripts beside these files, and the
// cells a CSV file must show as the workbook does and keep safe to open.

#include "office/workbook/workbook.h"

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace workbooktest {

using namespace tabvance;

inline std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

// One of the reading scripts beside this file.
inline std::filesystem::path script(const char* name) {
    return std::filesystem::path(TABVANCE_WORKBOOK_SCRIPTS) / name;
}

// The one line of the dump that begins with prefix.
inline std::string lineStarting(const std::string& dump, const std::string& prefix) {
    for (const std::string& line : lines(dump))
        if (line.rfind(prefix, 0) == 0)
            return line;
    return "(no line " + prefix + ")";
}

// Each cell as it is displayed, and safe to open: the text written for a cell set from `text`,
// and the field as it stands in the file.
struct CsvCase {
    const char* text;
    const char* shown;
    const char* inFile;
};
inline const CsvCase kCsvCases[] = {
    // Numbers in the number format their text gave them: the text they were read from.
    {"12%", "12%", "12%"},
    {"12.5%", "12.5%", "12.5%"},
    {"0.5%", "0.5%", "0.5%"},
    {"1,000,000%", "1,000,000%", "\"1,000,000%\""},
    {"1,234.50", "1,234.50", "\"1,234.50\""},
    {"-1,234.50", "-1,234.50", "\"-1,234.50\""},
    {"1,234", "1,234", "\"1,234\""},
    {"0.50", "0.50", "0.50"},
    {"3.14159", "3.14159", "3.14159"},
    {"0.1", "0.1", "0.1"},
    {"0.000000000001", "0.000000000001", "0.000000000001"},
    {"123456789012345", "123456789012345", "123456789012345"},
    {"-5", "-5", "-5"}, // a number: shown with its minus, not guarded
    {"+5", "5", "5"},
    {"-0.00", "0.00", "0.00"},
    // Text as it is, also where it looks like a number.
    {"007", "007", "007"},
    {"1234567890123456", "1234567890123456", "1234567890123456"},
    {"2024-01-05", "2024-01-05", "2024-01-05"},
    {"a=b", "a=b", "a=b"},
    {"with,comma", "with,comma", "\"with,comma\""},
    {"say \"hi\"", "say \"hi\"", "\"say \"\"hi\"\"\""},
    {"multi\vline", "multi\nline", "\"multi\nline\""},
    {"Gr\xC3\xBC\xC3\x9F"
     "e \xE2\x82\xAC \xF0\x9F\x98\x80",
     "Gr\xC3\xBC\xC3\x9F"
     "e \xE2\x82\xAC \xF0\x9F\x98\x80",
     "Gr\xC3\xBC\xC3\x9F"
     "e \xE2\x82\xAC \xF0\x9F\x98\x80"},
    // Text a spreadsheet would run as a formula gets an apostrophe in front (a cell never holds
    // a CR: it becomes a line feed on the way in).
    {"=1+2", "'=1+2", "'=1+2"},
    {"=HYPERLINK(\"http://x\",\"y\")", "'=HYPERLINK(\"http://x\",\"y\")",
     "\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\""},
    {"+x", "'+x", "'+x"},
    {"-x", "'-x", "'-x"},
    {"-05", "'-05", "'-05"}, // text (a leading zero) that begins with a minus
    {"@SUM(A1)", "'@SUM(A1)", "'@SUM(A1)"},
    {"\tx", "'\tx", "'\tx"},
};

// A sheet with one case a row in column A, and "end" in B of the last row.
inline void fillCsvCases(office::Worksheet& s) {
    int row = 0;
    for (const CsvCase& c : kCsvCases)
        s.setText(row++, 0, c.text);
    s.setText(row - 1, 1, "end");
}

} // namespace workbooktest

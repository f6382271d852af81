// The delimited-text Open of a reading workbook: one pass over the file, in pieces.

#include "office/workbook/workbook.h"

#include "common/utf8.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <memory>
#include <span>
#include <unordered_map>

namespace tabvance::office {

namespace {

std::string encodeUtf8(char32_t c) {
    std::string s;
    tabvance::utf8::append(s, c);
    return s;
}

struct File {
    std::FILE* f = nullptr;
    ~File() {
        if (f)
            std::fclose(f);
    }
};

} // namespace

// Friend of Worksheet: fills the sheet's store row by row.
struct TextImporter {
    // Raw bytes kept for one cell: enough to decide the cut at 32,767 characters even when
    // cleaning drops some; a longer cell is cut anyway.
    static constexpr std::size_t kCellBytesKept = 4 * kMaxCellChars + 4096;

    // pieceBytes sets the read buffer's size and must be at least 4, which the caller checks, so
    // that ensure can always hold the three-byte byte order mark and a delimiter of up to four
    // UTF-8 bytes.
    TextImporter(const std::filesystem::path& p, Worksheet& s, TextImportReport& r, std::string d,
                 std::size_t pieceBytes)
        : path(p), sheet(s), report(r), delimiter(std::move(d)),
          storage(std::make_unique_for_overwrite<char[]>(pieceBytes)), buf(storage.get(), pieceBytes) {}

    const std::filesystem::path& path;
    Worksheet& sheet;
    TextImportReport& report;
    std::string delimiter;
    File file;
    // Not a vector: clearing a megabyte for every document, most of whose text is a few
    // kilobytes, cost more than the import itself (and a fresh page for every kilobyte cleared).
    std::unique_ptr<char[]> storage;
    // A view over storage. The unread bytes are [pos, end). eof is set once fread returns nothing
    // without an error.
    std::span<char> buf;
    std::size_t pos = 0, end = 0;
    bool eof = false;

    // row stops at kMaxRows, so every later line shares that row and is only counted. widest is
    // one past the rightmost column that got a kept cell.
    int row = 0;
    int col = 0;
    int widest = 0;
    bool lineStarted = false; // a byte or delimiter since the last line end
    bool lineHasText = false; // for lines past the row limit
    std::string cell;
    bool cellHasText = false;
    bool cellOverflow = false;
    // The current line's kept cells, handed to the store as a whole at the line's end.
    std::vector<detail::Cell> cells;
    // Maps a format string to the store's index for it, so each distinct format is interned only
    // once per import.
    std::unordered_map<std::string, std::uint32_t> numberFormats;

    std::string readError() const { return "Cannot read " + path.string() + ": " + std::strerror(errno); }

    // At least n bytes from pos in the buffer, unless the file ends first.
    bool ensure(std::size_t n) {
        // Unread bytes are slid to the front before refilling. A request larger than the buffer
        // reads until the buffer is full, then gets 0 from fread, which sets eof and returns
        // false.
        if (end - pos >= n)
            return true;
        if (eof)
            return false;
        std::memmove(buf.data(), buf.data() + pos, end - pos);
        end -= pos;
        pos = 0;
        while (end < n && !eof) {
            std::size_t got = std::fread(buf.data() + end, 1, buf.size() - end, file.f);
            if (got == 0) {
                // A failing read throws and abandons the import, while a plain end of file just
                // stops the loop.
                if (std::ferror(file.f))
                    throw tabvance::Error(readError());
                eof = true;
            }
            end += got;
        }
        return end - pos >= n;
    }

    void append(const char* p, std::size_t n) {
        if (n == 0)
            return;
        // The flag is set even for text that is not kept, so endCell can still report a cell or
        // line past the limits that held something.
        cellHasText = true;
        if (row >= kMaxRows || col >= kMaxColumns)
            return; // counted, not kept
        // The min keeps the subtraction from wrapping. With the cell already at kCellBytesKept,
        // room is 0, so the new bytes only mark the cell as overflowing.
        std::size_t room = kCellBytesKept - std::min(kCellBytesKept, cell.size());
        if (n > room) {
            cellOverflow = true;
            n = room;
        }
        cell.append(p, n);
    }

    std::uint32_t numberFormat(std::string_view text) {
        std::string f = displayFormatFor(text);
        // An empty format string means the text needs no number format, and 0 stands for no
        // format.
        if (f.empty())
            return 0;
        auto it = numberFormats.find(f);
        if (it != numberFormats.end())
            return it->second;
        CellFormat format;
        format.numberFormat = f;
        std::uint32_t index = sheet.m_store.internFormat(format);
        numberFormats.emplace(std::move(f), index);
        return index;
    }

    TextImportReport::LineLoss& lossOfThisLine() {
        // Rows only increase, so a line's losses always belong to the last entry, and a new one is
        // pushed only when the line first loses something.
        if (report.lineLosses.empty() || report.lineLosses.back().line != row)
            report.lineLosses.push_back({row, 0, 0, 0});
        return report.lineLosses.back();
    }

    void endCell() {
        if (row >= kMaxRows) {
            lineHasText = lineHasText || cellHasText;
        } else if (col >= kMaxColumns) {
            if (cellHasText) {
                ++report.cellsLeftOut;
                TextImportReport::LineLoss& loss = lossOfThisLine();
                ++loss.cellsLeftOut;
                // The column count is taken from the line's last lost cell. For example, the first
                // column past the limit gives 1, and the third gives 3.
                loss.columnsLeftOut = col - kMaxColumns + 1;
                report.columnsLeftOut = std::max(report.columnsLeftOut, loss.columnsLeftOut);
            }
        } else if (!cell.empty()) {
            std::string cleaned;
            std::string_view text = cell;
            if (!isCleanCellText(text)) {
                cleaned = cleanCellText(text);
                text = cleaned;
            }
            // excelLength is computed only when the byte size alone is over kMaxCellChars. A cell
            // that already overflowed its kept bytes is cut without measuring.
            if (cellOverflow || (text.size() > static_cast<std::size_t>(kMaxCellChars) &&
                                 excelLength(text) > static_cast<std::size_t>(kMaxCellChars))) {
                text = excelPrefix(text, kMaxCellChars);
                ++report.cellsCut;
                ++lossOfThisLine().cellsCut;
            }
            if (!text.empty()) {
                detail::Cell c{};
                c.col = static_cast<std::uint16_t>(col);
                auto first = static_cast<unsigned char>(text.front());
                std::optional<double> number;
                // Only text that starts with a digit or a sign is tried as a number. Anything
                // else, including text that fails to parse, is stored as interned text.
                if ((first >= '0' && first <= '9') || first == '-' || first == '+')
                    number = parseNumber(text);
                if (number) {
                    c.kind = CellValue::Kind::Number;
                    c.number = *number;
                    c.format = numberFormat(text);
                } else {
                    c.kind = CellValue::Kind::Text;
                    c.text = sheet.m_store.pool()->intern(text);
                    c.format = 0;
                }
                cells.push_back(c);
                widest = std::max(widest, col + 1);
            }
        }
        cell.clear();
        cellHasText = false;
        cellOverflow = false;
        ++col;
    }

    void endLine() {
        endCell();
        // Lines past the row limit are counted only if some cell held text, so trailing blank
        // lines are not reported.
        if (row >= kMaxRows) {
            if (lineHasText)
                ++report.linesLeftOut;
        } else if (!cells.empty()) {
            sheet.m_store.adoptRow(row, cells);
        }
        cells.clear();
        lineHasText = false;
        lineStarted = false;
        col = 0;
        // Empty lines still advance row, so blank lines become blank rows.
        if (row < kMaxRows)
            ++row;
    }

    void run() {
        errno = 0;
        file.f = std::fopen(path.c_str(), "rb");
        if (!file.f)
            throw tabvance::Error("Cannot open " + path.string() + ": " + std::strerror(errno));
        // A UTF-8 byte order mark at the very start is skipped and never becomes cell text.
        if (ensure(3) && std::memcmp(buf.data(), "\xEF\xBB\xBF", 3) == 0)
            pos = 3;

        std::array<bool, 256> special{};
        special['\r'] = special['\n'] = true;
        // Only the delimiter's first byte is marked. A multi-byte delimiter is confirmed by
        // comparing all its bytes below.
        special[static_cast<unsigned char>(delimiter[0])] = true;
        const std::size_t dn = delimiter.size();

        while (ensure(1)) {
            const char* p = buf.data() + pos;
            const char* e = buf.data() + end;
            const char* q = p;
            // Runs of ordinary bytes are appended in one call rather than byte by byte.
            while (q < e && !special[static_cast<unsigned char>(*q)])
                ++q;
            if (q != p) {
                lineStarted = true;
                append(p, static_cast<std::size_t>(q - p));
                pos += static_cast<std::size_t>(q - p);
                continue;
            }
            const char b = *q;
            if (b == '\r') {
                ++pos;
                endLine();
                // CR, CRLF and LF each end exactly one line. ensure(1) lets the LF of a CRLF be
                // matched even when it falls in the next piece.
                if (ensure(1) && buf[pos] == '\n')
                    ++pos;
            } else if (b == '\n') {
                ++pos;
                endLine();
            } else if (dn == 1 || (ensure(dn) && std::memcmp(buf.data() + pos, delimiter.data(), dn) == 0)) {
                pos += dn;
                lineStarted = true;
                endCell();
            } else {
                lineStarted = true;
                // A lead byte that does not start the full delimiter is ordinary text, and
                // scanning goes on from the next byte.
                append(buf.data() + pos, 1);
                ++pos;
            }
        }
        // A last line without a line end is still finished. An empty file finishes none, so row
        // stays 0.
        if (lineStarted)
            endLine();
        // grow gets the last row and column indices, at least 0. Three lines with four columns at
        // most give grow(2, 3).
        sheet.grow(std::max(row, 1) - 1, std::max(widest, 1) - 1);
    }
};

std::string TextImportReport::describe(const std::filesystem::path& file) const {
    // Nothing is reported for a complete import. Otherwise the counted losses are joined with "; "
    // after the file name.
    if (complete())
        return {};
    std::vector<std::string> parts;
    if (linesLeftOut)
        parts.push_back(groupDigits(linesLeftOut) + (linesLeftOut == 1 ? " line" : " lines") + " past row " +
                        groupDigits(kMaxRows) + (linesLeftOut == 1 ? " was" : " were") + " left out");
    if (cellsLeftOut)
        parts.push_back(groupDigits(cellsLeftOut) + (cellsLeftOut == 1 ? " cell" : " cells") +
                        " past column " + columnName(kMaxColumns - 1) +
                        (cellsLeftOut == 1 ? " was" : " were") + " left out");
    if (cellsCut)
        parts.push_back(counted(cellsCut, "cell was", "cells were") + " cut to " +
                        groupDigits(kMaxCellChars) + " characters");
    std::string text = file.filename().string() + " was not imported completely, the sheet holds what fits: ";
    for (std::size_t i = 0; i < parts.size(); ++i)
        text += (i == 0 ? "" : "; ") + parts[i];
    return text;
}

std::unique_ptr<Workbook> importDelimitedText(const std::filesystem::path& file, char32_t delimiter,
                                              TextImportReport& report) {
    return detail::importDelimitedText(file, delimiter, report, detail::kTextImportPieceBytes);
}

std::unique_ptr<Workbook> detail::importDelimitedText(const std::filesystem::path& file, char32_t delimiter,
                                                      TextImportReport& report, std::size_t pieceBytes) {
    // The report is reset before validation, so it is empty whenever this throws.
    report = {};
    if (pieceBytes < 4)
        throw std::invalid_argument("importDelimitedText: a piece holds at least one character");
    // CR, LF and NUL are refused, and so are values that are not Unicode scalar values, since
    // encodeUtf8 could not give a one-character delimiter for them.
    if (delimiter == U'\r' || delimiter == U'\n' || delimiter == 0 || delimiter > 0x10FFFF ||
        (delimiter >= 0xD800 && delimiter <= 0xDFFF))
        throw tabvance::Error(
            "Cannot open " + file.string() +
            " as delimited text: the delimiter must be one character other than a line end");
    auto book = std::make_unique<Workbook>();
    book->setName(file.filename().string());
    Worksheet& sheet = book->sheet(0);
    // The sheet is named after the file, as a spreadsheet names it on opening; a file name that
    // is not a valid sheet name leaves "Sheet1".
    std::string stem = cleanCellText(file.stem().string());
    // The cleaned stem is cut to kMaxSheetNameChars before its name check. If it is still refused,
    // the sheet keeps its default name.
    stem = std::string(excelPrefix(stem, kMaxSheetNameChars));
    if (book->nameProblem(stem, &sheet).empty())
        sheet.setName(stem);

    // The importer writes into sheet and report by reference, and both outlive it here.
    TextImporter importer(file, sheet, report, encodeUtf8(delimiter), pieceBytes);
    importer.run();
    return book;
}

} // namespace tabvance::office

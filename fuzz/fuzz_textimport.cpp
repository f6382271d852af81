// libFuzzer target for the workbook's delimited-text import, the step that turns the text
// export's temporary file into a sheet. The first byte chooses the delimiter (mostly U+00B8,
// the column marker of the text export; also one-byte delimiters and three- and four-byte
// characters) and a small piece size; the rest is the file, handed over as an in-memory file
// (memfd) under its /proc/self/fd path. The file is imported twice, in one piece (as the
// ordinary 1 MiB pieces take any file up to that size; a piece of that size for every input
// would cost more in page faults than the import itself) and in pieces of 4 to 35 bytes, and
// both sheets must be the same, cell for cell: a delimiter, a CR LF or a byte-order mark cut
// by a piece boundary changes nothing. Each sheet
// is also checked against a plain split of the bytes and against what a cell may hold. A
// crash, a leak, a hang, undefined behaviour or a difference is a finding.

#include "fuzz/support.h"
#include "office/workbook/workbook.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace tabvance::office;
using fuzzsupport::expect;

constexpr char32_t kDelimiters[8] = {U'\u00B8', U'\u00B8', U'\u00B8', U',',
                                     U'\t',     U' ',      U'\u20AC', U'\U0001F600'};

// The file as one memfd for the whole run, rewritten for each input.
int memoryFile() {
    static const int fd = memfd_create("fuzz-textimport", 0);
    return fd;
}

bool writeFile(std::string_view bytes) {
    const int fd = memoryFile();
    if (fd < 0 || ftruncate(fd, 0) != 0 || lseek(fd, 0, SEEK_SET) != 0)
        return false;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

std::string utf8Of(char32_t c) {
    std::string s;
    tabvance::utf8::append(s, c);
    return s;
}

// What the import promises for each field of each line: the field's text, cleaned and cut,
// as a number when it starts like one and parseNumber takes it, else as text; nothing for an
// empty field, and no cell anywhere else. Lines past the row limit cannot occur in an input
// that libFuzzer makes; fields past the column limit are left out.
void checkAgainstSplit(const Worksheet& sheet, std::string_view bytes, const std::string& delimiter) {
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF")
        bytes.remove_prefix(3);
    int row = 0, widest = 0;
    long long cells = 0;
    std::size_t at = 0;
    bool more = !bytes.empty();
    while (more) {
        std::size_t end = bytes.find_first_of("\r\n", at);
        if (end == std::string_view::npos) {
            end = bytes.size();
            more = false;
        }
        const std::string_view line = bytes.substr(at, end - at);
        at = end +
             (end < bytes.size() && bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n'
                  ? 2
                  : 1);
        if (at >= bytes.size())
            more = false;
        int col = 0;
        for (std::size_t from = 0; col < kMaxColumns; ++col) {
            const std::size_t cut = line.find(delimiter, from);
            const std::string_view field =
                line.substr(from, cut == std::string_view::npos ? std::string_view::npos : cut - from);
            const std::string cleaned = cleanCellText(field);
            const std::string_view text = excelPrefix(cleaned, kMaxCellChars);
            const CellView v = sheet.view(row, col);
            if (text.empty()) {
                expect(v.empty(), "an empty field leaves its cell empty");
            } else {
                const auto first = static_cast<unsigned char>(text.front());
                const std::optional<double> number =
                    (first >= '0' && first <= '9') || first == '-' || first == '+' ? parseNumber(text)
                                                                                   : std::nullopt;
                if (number) {
                    expect(v.kind == CellValue::Kind::Number && v.number == *number,
                           "a number field is that number");
                } else {
                    expect(v.kind == CellValue::Kind::Text && v.text == text,
                           "a text field is its cleaned text");
                }
                widest = std::max(widest, col + 1);
                ++cells;
            }
            if (cut == std::string_view::npos)
                break;
            from = cut + delimiter.size();
        }
        ++row;
    }
    expect(sheet.rowCount() == std::max(row, 1), "a row for every line");
    expect(sheet.columnCount() == std::max(widest, 1), "columns up to the last non-empty field");
    long long stored = 0;
    for (int r = 0; r < sheet.rowCount(); ++r)
        for (int c = 0; c < sheet.columnCount(); ++c)
            stored += !sheet.view(r, c).empty();
    expect(stored == cells, "no cell but the fields'");
}

void checkCells(const Worksheet& sheet) {
    for (int r = 0; r < sheet.rowCount(); ++r)
        for (int c = 0; c < sheet.columnCount(); ++c) {
            const CellView v = sheet.view(r, c);
            if (v.kind == CellValue::Kind::Text) {
                expect(!v.text.empty() && isCleanCellText(v.text), "a text cell holds clean text");
                expect(excelLength(v.text) <= static_cast<std::size_t>(kMaxCellChars),
                       "a text cell fits a cell");
            } else if (v.kind == CellValue::Kind::Number) {
                expect(std::isfinite(v.number), "a number is finite");
            }
        }
}

void expectSame(const Worksheet& a, const Worksheet& b) {
    expect(a.rowCount() == b.rowCount() && a.columnCount() == b.columnCount(),
           "the same extent in any pieces");
    for (int r = 0; r < a.rowCount(); ++r)
        for (int c = 0; c < a.columnCount(); ++c) {
            const CellView x = a.view(r, c), y = b.view(r, c);
            expect(x.kind == y.kind && x.text == y.text &&
                       (x.kind != CellValue::Kind::Number || x.number == y.number) &&
                       a.formatAt(x.format) == b.formatAt(y.format),
                   "the same cells in any pieces");
        }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    const char32_t delimiter = kDelimiters[data[0] & 7];
    const std::size_t piece = 4 + (data[0] >> 3);
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (!writeFile(bytes))
        return 0; // no memory file on this system: nothing to test
    const std::string path = "/proc/self/fd/" + std::to_string(memoryFile());

    TextImportReport whole, pieces;
    std::unique_ptr<Workbook> a = detail::importDelimitedText(path, delimiter, whole, bytes.size() + 4);
    std::unique_ptr<Workbook> b = detail::importDelimitedText(path, delimiter, pieces, piece);
    expect(whole.linesLeftOut == pieces.linesLeftOut && whole.cellsLeftOut == pieces.cellsLeftOut &&
               whole.cellsCut == pieces.cellsCut,
           "the same report in any pieces");
    expect(a->sheetCount() == 1 && b->sheetCount() == 1, "one sheet");
    expectSame(a->sheet(0), b->sheet(0));
    checkCells(a->sheet(0));
    checkAgainstSplit(a->sheet(0), bytes, utf8Of(delimiter));
    return 0;
}

// Word 97-2003 documents ([MS-DOC]): the main story's text through the piece table, paragraph
// and character properties from their FKPs, and the tables that paragraph properties mark
// (in-table, row ends, nesting depth) with their rows' cell boundaries and merges.
//
// Every offset and size the file gives is checked against the stream it points into; what
// lies outside is damage and fails with the file's name. Loops run over what the streams
// hold, never over counts taken on trust.

#include "office/document/msword/msword.h"

#include <algorithm>
#include <array>
#include <limits>
#include <utility>

namespace tabvance::office::detail {
namespace {

std::uint16_t le16(std::string_view b, std::size_t at) {
    if (at > b.size() || b.size() - at < 2)
        return 0;
    const auto* p = reinterpret_cast<const unsigned char*>(b.data() + at);
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::uint32_t le32(std::string_view b, std::size_t at) {
    if (at > b.size() || b.size() - at < 4)
        return 0;
    const auto* p = reinterpret_cast<const unsigned char*>(b.data() + at);
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::uint8_t byteAt(std::string_view b, std::size_t at) {
    return at < b.size() ? static_cast<std::uint8_t>(b[at]) : 0;
}

// The part of `b` from `at` on, `size` long, or nullopt when it does not fit.
std::optional<std::string_view> slice(std::string_view b, std::uint64_t at, std::uint64_t size) {
    if (at > b.size() || size > b.size() - at)
        return std::nullopt;
    return b.substr(static_cast<std::size_t>(at), static_cast<std::size_t>(size));
}

// ---- Sprms ----------------------------------------------------------------------------------

constexpr std::uint16_t sprmPFInTable = 0x2416, sprmPFTtp = 0x2417, sprmPItap = 0x6649, sprmPDtap = 0x664A,
                        sprmPFInnerTableCell = 0x244B, sprmPFInnerTtp = 0x244C, sprmPJc80 = 0x2403,
                        sprmPJc = 0x2461, sprmPHugePapx = 0x6646, sprmPChgTabs = 0xC615;
constexpr std::uint16_t sprmCFRMarkDel = 0x0800, sprmCFBold = 0x0835, sprmCFItalic = 0x0836,
                        sprmCKul = 0x2A3E, sprmCIco = 0x2A42, sprmCCv = 0x6870, sprmCFSpec = 0x0855,
                        sprmCSymbol = 0x6A09, sprmCPicLocation = 0x6A03, sprmCFData = 0x0806;
constexpr std::uint16_t sprmTDefTable = 0xD608, sprmTDefTable10 = 0xD606, sprmTInsert = 0x7621,
                        sprmTDelete = 0x5622, sprmTMerge = 0x5624, sprmTSplit = 0x5625,
                        sprmTVertMerge = 0xD62B, sprmTVertAlign = 0xD62C, sprmTDefTableShd80 = 0xD609,
                        sprmTDefTableShd = 0xD612, sprmTDefTableShd2nd = 0xD616, sprmTDefTableShd3rd = 0xD60C,
                        sprmTJc90 = 0x5400, sprmTJc = 0x548A;

constexpr std::size_t kNoSize = std::numeric_limits<std::size_t>::max();
// Cell boundaries closer than this (in twips) are one grid line.
constexpr int kSameBoundaryTwips = 3;

// The operand's length of a sprm whose operand begins at `rest`, or kNoSize.
std::size_t operandSize(std::uint16_t sprm, std::string_view rest) {
    switch (sprm >> 13) {
        case 0:
        case 1:
            return 1;
        case 2:
        case 4:
        case 5:
            return 2;
        case 3:
            return 4;
        case 7:
            return 3;
        default:
            break;
    }
    if (sprm == sprmTDefTable || sprm == sprmTDefTable10) {
        if (rest.size() < 2)
            return kNoSize;
        const std::size_t cb = le16(rest, 0); // the rest of the operand, plus one
        return 2 + (cb > 0 ? cb - 1 : 0);
    }
    if (rest.empty())
        return kNoSize;
    const std::size_t cb = byteAt(rest, 0);
    if (sprm == sprmPChgTabs && cb == 255) { // deletions with their close zones, then additions
        std::size_t at = 1;
        at += 1 + 4 * std::size_t{byteAt(rest, at)};
        if (at >= rest.size())
            return kNoSize;
        at += 1 + 3 * std::size_t{byteAt(rest, at)};
        return at;
    }
    return 1 + cb;
}

// Calls f(sprm, operand) for each sprm of a grpprl; a truncated last sprm ends it.
template <class F>
void eachSprm(std::string_view grpprl, F&& f) {
    std::size_t at = 0;
    while (grpprl.size() - at >= 2) {
        const std::uint16_t sprm = le16(grpprl, at);
        at += 2;
        const std::size_t size = operandSize(sprm, grpprl.substr(at));
        if (size == kNoSize || size > grpprl.size() - at)
            return;
        f(sprm, grpprl.substr(at, size));
        at += size;
    }
}

// The payload of a variable-length operand (after its count byte).
std::string_view variablePayload(std::string_view operand) {
    if (operand.empty())
        return operand;
    return operand.substr(1, std::min<std::size_t>(byteAt(operand, 0), operand.size() - 1));
}

std::optional<std::uint32_t> colorRef(std::uint32_t v) {
    if ((v >> 24) == 0xFF) // cvAuto
        return std::nullopt;
    return ((v & 0xFF) << 16) | (v & 0xFF00) | ((v >> 16) & 0xFF); // stored as red, green, blue
}

std::optional<std::uint32_t> icoColor(unsigned ico) {
    static constexpr std::array<std::uint32_t, 17> kPalette{
        0,        0x000000, 0x0000FF, 0x00FFFF, 0x00FF00, 0xFF00FF, 0xFF0000, 0xFFFF00, 0xFFFFFF,
        0x000080, 0x008080, 0x008000, 0x800080, 0x800000, 0x808000, 0x808080, 0xC0C0C0};
    if (ico == 0 || ico >= kPalette.size())
        return std::nullopt;
    return kPalette[ico];
}

// ---- Paragraph and character properties ----------------------------------------------------

struct ParaProps {
    bool inTable = false, ttp = false, innerCell = false, innerTtp = false;
    long long itap = -1; // unset: in a table or not
    std::optional<HAlign> jc;
    std::vector<std::string_view> grpprls; // where a row end's table properties are

    long long depth() const { return itap >= 0 ? itap : (inTable ? 1 : 0); }
};

HAlign jcAlign(unsigned jc) {
    switch (jc) {
        case 0:
            return HAlign::Left;
        case 1:
            return HAlign::Center;
        case 2:
            return HAlign::Right;
        default:
            return HAlign::Justify;
    }
}

void applyPara(ParaProps& p, std::string_view grpprl, std::string_view data, bool mayGoHuge) {
    p.grpprls.push_back(grpprl);
    eachSprm(grpprl, [&](std::uint16_t sprm, std::string_view op) {
        switch (sprm) {
            case sprmPFInTable:
                p.inTable = byteAt(op, 0) != 0;
                break;
            case sprmPFTtp:
                p.ttp = byteAt(op, 0) != 0;
                break;
            case sprmPFInnerTableCell:
                p.innerCell = byteAt(op, 0) != 0;
                break;
            case sprmPFInnerTtp:
                p.innerTtp = byteAt(op, 0) != 0;
                break;
            case sprmPItap:
                p.itap = static_cast<std::int32_t>(le32(op, 0));
                break;
            case sprmPDtap:
                p.itap = p.depth() + static_cast<std::int32_t>(le32(op, 0));
                break;
            case sprmPJc80:
            case sprmPJc:
                p.jc = jcAlign(byteAt(op, 0));
                break;
            case sprmPHugePapx:
                // The properties are too many for the FKP: they are in the Data stream.
                if (mayGoHuge)
                    if (auto head = slice(data, le32(op, 0), 2))
                        if (auto more = slice(data, std::uint64_t{le32(op, 0)} + 2, le16(*head, 0)))
                            applyPara(p, *more, data, false);
                break;
            default:
                break;
        }
    });
    if (p.itap > 1000000)
        p.itap = 1000000;
}

struct RunKeyOf {
    bool deleted = false, spec = false;
    RunKey look;
    std::optional<char32_t> symbol;
    std::uint32_t picLocation = 0;
    bool data = false; // picLocation is data of a field (a form field's), not a picture

    std::optional<std::uint32_t> dataAt() const { return data ? std::optional(picLocation) : std::nullopt; }
};

void applyChar(RunKeyOf& c, std::string_view grpprl) {
    eachSprm(grpprl, [&](std::uint16_t sprm, std::string_view op) {
        const unsigned v = byteAt(op, 0);
        switch (sprm) {
            case sprmCFRMarkDel:
                c.deleted = v != 0;
                break;
            case sprmCFBold:
                c.look.bold = v == 1 || v == 0x81;
                break;
            case sprmCFItalic:
                c.look.italic = v == 1 || v == 0x81;
                break;
            case sprmCKul:
                c.look.underline = v != 0;
                break;
            case sprmCIco:
                c.look.color = icoColor(v);
                break;
            case sprmCCv:
                c.look.color = colorRef(le32(op, 0));
                break;
            case sprmCFSpec:
                c.spec = v != 0;
                break;
            case sprmCSymbol:
                c.symbol = le16(op, 2);
                break;
            case sprmCPicLocation:
                c.picLocation = le32(op, 0);
                break;
            case sprmCFData:
                c.data = v != 0;
                break;
            default:
                break;
        }
    });
}

// Runs of properties by file offset, from a bin table's FKPs.
struct PropRun {
    std::uint32_t fcStart, fcEnd;
    std::string_view grpprl;
};

class PropRuns {
public:
    void add(PropRun r) { m_runs.push_back(r); }
    void sort() {
        std::stable_sort(m_runs.begin(), m_runs.end(),
                         [](const PropRun& a, const PropRun& b) { return a.fcStart < b.fcStart; });
    }
    std::size_t size() const { return m_runs.size(); }
    // The run holding fc, or kNoSize.
    std::size_t find(std::uint32_t fc) {
        if (m_last < m_runs.size() && fc >= m_runs[m_last].fcStart && fc < m_runs[m_last].fcEnd)
            return m_last;
        const auto it = std::upper_bound(m_runs.begin(), m_runs.end(), fc,
                                         [](std::uint32_t f, const PropRun& r) { return f < r.fcStart; });
        if (it == m_runs.begin())
            return kNoSize;
        const std::size_t i = static_cast<std::size_t>(it - m_runs.begin()) - 1;
        if (fc >= m_runs[i].fcEnd)
            return kNoSize;
        m_last = i;
        return i;
    }
    std::string_view grpprl(std::size_t i) const { return m_runs[i].grpprl; }

private:
    std::vector<PropRun> m_runs;
    std::size_t m_last = kNoSize;
};

// ---- Form fields ----------------------------------------------------------------------------

// Little-endian values read off a span in turn; once one is not there whole, every read after it
// gives nothing and ok() is false.
class SpanReader {
public:
    explicit SpanReader(std::string_view bytes) : m_bytes(bytes) {}
    bool ok() const { return m_ok; }
    std::string_view take(std::size_t size) {
        if (!m_ok || size > m_bytes.size()) {
            m_ok = false;
            return {};
        }
        const std::string_view part = m_bytes.substr(0, size);
        m_bytes.remove_prefix(size);
        return part;
    }
    std::uint16_t u16() { return le16(take(2), 0); }
    std::uint32_t u32() { return le32(take(4), 0); }
    // A string of UTF-16 units after their count (an Xst), and the zero unit after it when
    // `terminated` (an Xstz).
    std::string text(bool terminated) {
        const std::string_view units = take(2 * std::size_t{u16()});
        if (terminated)
            take(2);
        return m_ok ? utf8::toText(decodeUtf16(units, false)) : std::string();
    }

private:
    std::string_view m_bytes;
    bool m_ok = true;
};

// The FFData of a form field whose begin character points `at` into the Data stream: a header
// of the size of it all (lcb) and of the header (cbHeader, 0x44), then the FFData: a version,
// bits with the kind and state, the name, the default text (text fields) or state (check boxes,
// drop-downs), four texts for help and macros, and a drop-down's entries. Nullopt when it is
// not there whole.
std::optional<LegacyFormField> formFieldData(std::string_view data, std::uint32_t at) {
    const auto head = slice(data, at, 6);
    if (!head)
        return std::nullopt;
    const std::uint32_t lcb = le32(*head, 0);
    const std::uint16_t cbHeader = le16(*head, 4);
    if (cbHeader != 0x44 || lcb < cbHeader)
        return std::nullopt;
    const auto body = slice(data, std::uint64_t{at} + cbHeader, lcb - cbHeader);
    if (!body)
        return std::nullopt;
    SpanReader r(*body);
    if (r.u32() != 0xFFFFFFFFu)
        return std::nullopt;
    const std::uint16_t bits = r.u16();
    r.take(4); // the longest text allowed, a check box's size
    LegacyFormField f;
    f.type = bits & 3u;
    f.result = (bits >> 2) & 0x1Fu;
    if (f.type > 2)
        return std::nullopt;
    f.name = r.text(true);
    if (f.type == 0)
        r.text(true); // the default text: the result shows what the field holds
    else
        f.preset = r.u16();
    for (int k = 0; k < 5; ++k) // format, help, status bar text, entry and exit macros
        r.text(true);
    if (f.type == 2) {
        // A string table of wide strings (0xFFFF), their count and the size of their extra data.
        if (r.u16() != 0xFFFF)
            return std::nullopt;
        const std::size_t count = r.u16(), extra = r.u16();
        for (std::size_t k = 0; k < count && r.ok(); ++k) {
            std::string entry = r.text(false);
            r.take(extra);
            if (r.ok())
                f.entries.push_back(std::move(entry));
        }
    }
    if (!r.ok())
        return std::nullopt;
    return f;
}

// ---- Tables ---------------------------------------------------------------------------------

struct CellDef {
    bool hContinues = false, vMerge = false, vContinues = false;
    VAlign vAlign = VAlign::Top;
    bool fillSet = false;
    std::optional<std::uint32_t> fill;
};

// A row's definition: cell boundaries in twips (one more than cells) and each cell's merges
// and looks. Boundaries are 64-bit: inserted cells move every boundary after them, and a few
// hundred inserts of wide cells take a sum past what 32 bits hold.
struct RowDef {
    std::vector<long long> bounds;
    std::vector<CellDef> cells;
    unsigned jc = 0; // the row's place across the page: 0 left, 1 centred, 2 right

    void resizeCells() { cells.resize(bounds.empty() ? 0 : bounds.size() - 1); }
};

void applyShading(RowDef& row, std::string_view payload, std::size_t first, std::size_t entry) {
    for (std::size_t k = 0; (k + 1) * entry <= payload.size() && first + k < row.cells.size(); ++k) {
        CellDef& c = row.cells[first + k];
        if (entry == 10) {
            const std::uint32_t back = le32(payload, k * 10 + 4);
            c.fillSet = true;
            c.fill = colorRef(back);
        } else {
            const std::uint16_t shd = le16(payload, k * 2);
            if (shd == 0)
                continue;
            c.fillSet = true;
            c.fill = icoColor((shd >> 5) & 0x1F);
        }
    }
}

// Cells moved by inserting and deleting cells in row definitions, for a whole document: each
// insert or delete moves the cells after it, and a row end's properties may hold thousands.
constexpr long long kMaxRowDefinitionWork = 100'000'000;

// What a row definition may not exceed; the reader refuses the file with the cause.
struct RowDefLimits {
    const std::string& name;
    long long& work; // kMaxRowDefinitionWork spent so far
};

RowDef rowDef(const ParaProps& p, RowDefLimits limits) {
    RowDef row;
    bool shdSet = false;
    // Checked as each sprm applies, so that no row ever holds more than the sheet can show.
    auto spend = [&](std::size_t cellsAfter, std::size_t moved) {
        if (cellsAfter > static_cast<std::size_t>(kMaxColumns))
            fail(limits.name,
                 "is refused: a table row has more than " + std::to_string(kMaxColumns) + " cells");
        limits.work += static_cast<long long>(moved);
        if (limits.work > kMaxRowDefinitionWork)
            fail(limits.name, "is refused: its table rows insert and delete cells more than " +
                                  std::to_string(kMaxRowDefinitionWork) + " times");
    };
    for (std::string_view grpprl : p.grpprls) {
        eachSprm(grpprl, [&](std::uint16_t sprm, std::string_view op) {
            switch (sprm) {
                case sprmTDefTable: {
                    const std::size_t n = byteAt(op, 2);
                    std::string_view rest = op.substr(std::min<std::size_t>(3, op.size()));
                    if (rest.size() < 2 * (n + 1))
                        return;
                    row.bounds.clear();
                    for (std::size_t k = 0; k <= n; ++k)
                        row.bounds.push_back(static_cast<std::int16_t>(le16(rest, 2 * k)));
                    row.cells.assign(n, CellDef{});
                    rest.remove_prefix(2 * (n + 1));
                    for (std::size_t k = 0; k < n && (k + 1) * 20 <= rest.size(); ++k) {
                        const std::uint16_t grf = le16(rest, k * 20);
                        CellDef& c = row.cells[k];
                        c.hContinues = (grf & 0x2) != 0;
                        c.vMerge = (grf & 0x20) != 0;
                        c.vContinues = c.vMerge && (grf & 0x40) == 0;
                        const unsigned va = (grf >> 7) & 3;
                        c.vAlign = va == 1 ? VAlign::Center : va == 2 ? VAlign::Bottom : VAlign::Top;
                    }
                    break;
                }
                case sprmTInsert: {
                    const std::size_t at = byteAt(op, 0), count = byteAt(op, 1);
                    const long long width = static_cast<std::int16_t>(le16(op, 2));
                    if (row.bounds.empty() || at >= row.bounds.size() || count == 0)
                        return;
                    spend(row.cells.size() + count, row.bounds.size() + count);
                    // New cells of `width` at `at`; the boundaries after them move right.
                    const long long base = row.bounds[at];
                    const long long shift = static_cast<long long>(count) * width;
                    for (std::size_t k = at + 1; k < row.bounds.size(); ++k)
                        row.bounds[k] += shift;
                    row.bounds.insert(row.bounds.begin() + static_cast<long>(at) + 1, count, 0);
                    for (std::size_t k = 1; k <= count; ++k)
                        row.bounds[at + k] = base + static_cast<long long>(k) * width;
                    row.cells.insert(row.cells.begin() + static_cast<long>(std::min(at, row.cells.size())),
                                     count, CellDef{});
                    break;
                }
                case sprmTDelete: {
                    const std::size_t first = byteAt(op, 0),
                                      lim = std::min<std::size_t>(byteAt(op, 1), row.cells.size());
                    if (first >= lim)
                        return;
                    spend(row.cells.size(), row.bounds.size());
                    const long long width = row.bounds[lim] - row.bounds[first];
                    row.bounds.erase(row.bounds.begin() + static_cast<long>(first) + 1,
                                     row.bounds.begin() + static_cast<long>(lim) + 1);
                    for (std::size_t k = first + 1; k < row.bounds.size(); ++k)
                        row.bounds[k] -= width;
                    row.cells.erase(row.cells.begin() + static_cast<long>(first),
                                    row.cells.begin() + static_cast<long>(lim));
                    break;
                }
                case sprmTMerge:
                case sprmTSplit: {
                    const std::size_t first = byteAt(op, 0),
                                      lim = std::min<std::size_t>(byteAt(op, 1), row.cells.size());
                    for (std::size_t k = first; k < lim; ++k)
                        row.cells[k].hContinues = sprm == sprmTMerge && k > first;
                    break;
                }
                case sprmTVertMerge: {
                    const std::string_view v = variablePayload(op);
                    const std::size_t k = byteAt(v, 0);
                    if (v.size() >= 2 && k < row.cells.size()) {
                        const unsigned m = byteAt(v, 1);
                        row.cells[k].vMerge = m != 0;
                        row.cells[k].vContinues = m == 1;
                    }
                    break;
                }
                case sprmTVertAlign: {
                    const std::string_view v = variablePayload(op);
                    const unsigned va = byteAt(v, 2);
                    for (std::size_t k = byteAt(v, 0);
                         k < std::min<std::size_t>(byteAt(v, 1), row.cells.size()); ++k)
                        row.cells[k].vAlign = va == 1   ? VAlign::Center
                                              : va == 2 ? VAlign::Bottom
                                                        : VAlign::Top;
                    break;
                }
                case sprmTJc90:
                case sprmTJc:
                    row.jc = le16(op, 0);
                    break;
                case sprmTDefTableShd:
                    shdSet = true;
                    applyShading(row, variablePayload(op), 0, 10);
                    break;
                case sprmTDefTableShd2nd:
                    applyShading(row, variablePayload(op), 22, 10);
                    break;
                case sprmTDefTableShd3rd:
                    applyShading(row, variablePayload(op), 44, 10);
                    break;
                case sprmTDefTableShd80:
                    if (!shdSet)
                        applyShading(row, variablePayload(op), 0, 2);
                    break;
                default:
                    break;
            }
        });
    }
    return row;
}

struct PendingRow {
    std::vector<CellCollector> cells;
    RowDef def;
};

// ---- The reader -----------------------------------------------------------------------------

struct Piece {
    std::uint32_t cpStart, cpEnd;
    std::size_t fc; // byte offset in the WordDocument stream
    bool compressed;
    std::string_view prm; // the piece's own property modifiers (a grpprl), or empty
};

char32_t cp1252(unsigned char c) {
    static constexpr std::array<char16_t, 32> kHigh{
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    return c >= 0x80 && c < 0xA0 ? kHigh[c - 0x80] : c;
}

struct OpenField {
    bool inCode = true;                  // in the code part, before its result
    std::optional<std::uint32_t> dataAt; // its data in the Data stream
    std::string code;                    // the start of its code
    std::uint32_t beginCp = 0;
    std::optional<std::size_t> form; // the form field it is, in the document's fields
    long long resultParagraph = -1;  // where its result begins
    std::size_t resultStart = 0;
};
// Enough of a field's code to tell its kind.
constexpr std::size_t kFieldCodeKept = 64;

class WordReader {
public:
    WordReader(const CompoundFile& file, const std::string& name, bool tables)
        : m_name(name), m_tables(tables) {
        std::optional<std::string> word = file.stream("WordDocument");
        if (!word)
            damaged("the WordDocument stream is missing");
        m_word = std::move(*word);
        const std::optional<WordBinaryKind> kind = wordBinaryKind(m_word);
        if (!kind)
            damaged("the WordDocument stream does not begin with a file information block");
        if (*kind == WordBinaryKind::Encrypted)
            fail(m_name, "is password-protected: Tabvance cannot read encrypted documents");
        if (*kind == WordBinaryKind::Obfuscated)
            fail(m_name, "is password-protected (obfuscated with its password): Tabvance cannot read "
                         "encrypted documents");
        const bool whichTable = (le16(m_word, 0x0A) & 0x0200) != 0;
        std::optional<std::string> table = file.stream(whichTable ? "1Table" : "0Table");
        if (!table)
            damaged(std::string("its table stream ") + (whichTable ? "1Table" : "0Table") + " is missing");
        m_table = std::move(*table);
        m_data = file.stream("Data").value_or(std::string());
        m_cut = file.readInPart();
    }

    Document read() {
        readFib();
        readPieces();
        readBinTable(m_papx, 13, true);
        readBinTable(m_chpx, 12, false);
        readSections();
        readBookmarks();
        walkText();
        if (!m_para.empty()) { // text after the last mark (ccpText cut short): a paragraph still
            closeTable();
            emit(nullptr, ParaProps{});
        }
        closeTable();
        if (m_doc.text.empty() || m_doc.text.back() != '\r')
            m_doc.text += '\r';
        m_doc.readInPart = m_cut;
        return std::move(m_doc);
    }

private:
    [[noreturn]] void damaged(const std::string& why) const { fail(m_name, "is damaged: " + why); }

    // fc and lcb of the FIB's pair number `index` (fcStshfOrig is 0, fcClx 33).
    std::pair<std::uint32_t, std::uint32_t> pair(std::size_t index) const {
        return {le32(m_word, m_fcLcb + 8 * index), le32(m_word, m_fcLcb + 8 * index + 4)};
    }

    // `optional`: of a file cut short, a part the text can be read without, given as empty
    // when the table stream no longer holds it.
    std::string_view tableSpan(std::size_t index, const char* what, bool optional = false) const {
        const auto [fc, lcb] = pair(index);
        const auto s = slice(m_table, fc, lcb);
        if (!s && optional && !m_cut.empty())
            return {};
        if (!s)
            damaged(std::string("its ") + what + " lies outside the table stream");
        return *s;
    }

    void readFib() {
        // FibBase (32 bytes), then counted blocks: FibRgW, FibRgLw, FibRgFcLcb.
        std::size_t at = 0x20;
        const std::size_t csw = le16(m_word, at);
        at += 2 + 2 * csw;
        const std::size_t cslw = le16(m_word, at);
        const std::size_t rgLw = at + 2;
        at = rgLw + 4 * cslw;
        const std::size_t cbRgFcLcb = le16(m_word, at);
        m_fcLcb = at + 2;
        if (cslw < 4 || cbRgFcLcb < 34 || m_fcLcb + 8 * 34 > m_word.size())
            damaged("its file information block is cut short");
        m_ccpText = le32(m_word, rgLw + 12);
    }

    void readPieces() {
        const std::string_view clx = tableSpan(33, "piece table");
        std::size_t at = 0;
        while (at < clx.size()) {
            const unsigned clxt = byteAt(clx, at);
            if (clxt == 1) { // a Prc: property modifiers that pieces refer to
                const std::size_t cb =
                    static_cast<std::int16_t>(le16(clx, at + 1)) < 0 ? 0 : le16(clx, at + 1);
                const auto grpprl = slice(clx, at + 3, cb);
                if (!grpprl)
                    damaged("its piece table is cut short");
                m_prcs.push_back(*grpprl);
                at += 3 + cb;
                continue;
            }
            if (clxt != 2)
                damaged("its piece table is malformed");
            const auto plc = slice(clx, at + 5, le32(clx, at + 1));
            if (!plc || plc->size() < 16)
                damaged("its piece table is cut short");
            const std::size_t n = (plc->size() - 4) / 12;
            m_pieces.reserve(n);
            for (std::size_t i = 0; i < n; ++i) {
                const std::uint32_t cpStart = le32(*plc, 4 * i), cpEnd = le32(*plc, 4 * (i + 1));
                if (cpEnd < cpStart || (!m_pieces.empty() && cpStart < m_pieces.back().cpEnd))
                    damaged("its piece table is out of order");
                const std::size_t pcd = 4 * (n + 1) + 8 * i;
                const std::uint32_t fcValue = le32(*plc, pcd + 2);
                const std::uint16_t prm = le16(*plc, pcd + 6);
                Piece p{cpStart, cpEnd, 0, (fcValue & 0x40000000u) != 0, {}};
                p.fc = p.compressed ? (fcValue & 0x3FFFFFFFu) / 2 : (fcValue & 0x3FFFFFFFu);
                const std::size_t unit = p.compressed ? 1 : 2;
                const bool whole = slice(m_word, p.fc, std::uint64_t{cpEnd - cpStart} * unit).has_value();
                if (!whole && m_cut.empty())
                    damaged("a piece of its text lies outside the WordDocument stream");
                if ((prm & 1) && (prm >> 1) < m_prcs.size())
                    p.prm = m_prcs[prm >> 1];
                if (!whole) { // the file ends inside this piece: its text is what is left
                    const std::size_t left = p.fc < m_word.size() ? (m_word.size() - p.fc) / unit : 0;
                    p.cpEnd = p.cpStart + static_cast<std::uint32_t>(left);
                    if (left > 0)
                        m_pieces.push_back(p);
                    return;
                }
                m_pieces.push_back(p);
            }
            return;
        }
        damaged("its piece table is missing");
    }

    // The FKPs of a bin table (PlcBteChpx, pair 12; PlcBtePapx, pair 13) as runs by file offset.
    void readBinTable(PropRuns& runs, std::size_t index, bool papx) {
        const std::string_view plc =
            tableSpan(index, papx ? "paragraph bin table" : "character bin table", true);
        if (plc.size() < 4)
            return;
        const std::size_t n = (plc.size() - 4) / 8;
        // A page named twice is read once: its runs would only repeat, and a bin table of one
        // page named over and over would hold a hundred runs for every eight bytes of it.
        std::vector<bool> pageRead(m_word.size() / 512 + 1, false);
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint32_t pn = le32(plc, 4 * (n + 1) + 4 * i) & 0x3FFFFF;
            const auto fkp = slice(m_word, std::uint64_t{pn} * 512, 512);
            if (!fkp && !m_cut.empty())
                continue; // the file ends before it: the text it covers is read plain
            if (!fkp)
                damaged("a page of its properties lies outside the WordDocument stream");
            if (pageRead[pn])
                continue;
            pageRead[pn] = true;
            const std::size_t crun = byteAt(*fkp, 511);
            const std::size_t entry = papx ? 13 : 1;
            if (4 * (crun + 1) + entry * crun > 511)
                damaged("a page of its properties is malformed");
            for (std::size_t k = 0; k < crun; ++k) {
                const std::uint32_t fcStart = le32(*fkp, 4 * k), fcEnd = le32(*fkp, 4 * (k + 1));
                const std::size_t offset = std::size_t{byteAt(*fkp, 4 * (crun + 1) + entry * k)} * 2;
                std::string_view grpprl;
                if (offset != 0 && offset < 511) {
                    std::size_t cb = byteAt(*fkp, offset);
                    std::size_t start = offset + 1;
                    if (papx) {
                        if (cb == 0) {
                            cb = std::size_t{byteAt(*fkp, offset + 1)} * 2;
                            ++start;
                        } else {
                            cb = cb * 2 - 1;
                        }
                    }
                    grpprl = slice(*fkp, start, cb).value_or(std::string_view{});
                    if (papx) // after the paragraph's style
                        grpprl = grpprl.size() >= 2 ? grpprl.substr(2) : std::string_view{};
                }
                if (fcEnd > fcStart)
                    runs.add({fcStart, fcEnd, grpprl});
            }
        }
        runs.sort();
    }

    // Section ends (PlcfSed, pair 6): a section mark there ends a paragraph, not a page.
    void readSections() {
        const auto [fc, lcb] = pair(6);
        const auto plc = slice(m_table, fc, lcb);
        if (!plc || plc->size() < 4)
            return;
        const std::size_t n = (plc->size() - 4) / 16;
        for (std::size_t i = 1; i <= n; ++i)
            m_sectionEnds.push_back(le32(*plc, 4 * i));
        std::sort(m_sectionEnds.begin(), m_sectionEnds.end());
    }

    // Bookmarks (names in SttbfBkmk, pair 21; where they begin in PlcfBkf, pair 22): those that
    // begin where a form field begins may be all that names it.
    void readBookmarks() {
        const auto [fcNames, lcbNames] = pair(21);
        const auto [fcStarts, lcbStarts] = pair(22);
        const auto names = slice(m_table, fcNames, lcbNames);
        const auto starts = slice(m_table, fcStarts, lcbStarts);
        if (!names || !starts || starts->size() < 4)
            return;
        SpanReader r(*names);
        if (r.u16() != 0xFFFF) // wide strings
            return;
        const std::size_t count = std::min<std::size_t>(r.u16(), (starts->size() - 4) / 8);
        const std::size_t extra = r.u16();
        for (std::size_t k = 0; k < count; ++k) {
            std::string name = r.text(false);
            r.take(extra);
            if (!r.ok())
                break;
            // Names Word and LibreOffice give themselves ("_GoBack", "__Fieldmark__1") are no
            // form's.
            if (!name.empty() && name[0] != '_')
                m_bookmarks.emplace_back(le32(*starts, 4 * k), std::move(name));
        }
        std::stable_sort(m_bookmarks.begin(), m_bookmarks.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
    }

    std::string bookmarkAt(std::uint32_t cp) const {
        const auto it = std::lower_bound(m_bookmarks.begin(), m_bookmarks.end(), cp,
                                         [](const auto& b, std::uint32_t at) { return b.first < at; });
        return it != m_bookmarks.end() && it->first == cp ? it->second : std::string();
    }

    const RunKeyOf& charProps(std::uint32_t fc, const Piece& piece) {
        const std::size_t i = m_chpx.find(fc);
        if (i == kNoSize && piece.prm.empty())
            return m_plainChar;
        if (i != kNoSize && piece.prm.empty()) {
            if (m_charCache.size() != m_chpx.size())
                m_charCache.assign(m_chpx.size(), std::nullopt);
            std::optional<RunKeyOf>& cached = m_charCache[i];
            if (!cached) {
                cached.emplace();
                applyChar(*cached, m_chpx.grpprl(i));
            }
            return *cached;
        }
        m_scratchChar = RunKeyOf{};
        if (i != kNoSize)
            applyChar(m_scratchChar, m_chpx.grpprl(i));
        applyChar(m_scratchChar, piece.prm);
        return m_scratchChar;
    }

    ParaProps paraProps(std::uint32_t fc, const Piece& piece) {
        ParaProps p;
        const std::size_t i = m_papx.find(fc);
        if (i != kNoSize)
            applyPara(p, m_papx.grpprl(i), m_data, true);
        if (!piece.prm.empty())
            applyPara(p, piece.prm, m_data, true);
        return p;
    }

    void walkText() {
        for (const Piece& piece : m_pieces) {
            if (piece.cpStart >= m_ccpText)
                break;
            const std::uint32_t end = std::min(piece.cpEnd, m_ccpText);
            for (std::uint32_t cp = piece.cpStart; cp < end; ++cp) {
                const std::size_t k = cp - piece.cpStart;
                const std::size_t fc = piece.fc + (piece.compressed ? k : 2 * k);
                const char32_t unit =
                    piece.compressed ? cp1252(static_cast<unsigned char>(m_word[fc])) : le16(m_word, fc);
                character(cp, unit, static_cast<std::uint32_t>(fc), piece);
            }
        }
        flushSurrogate();
    }

    void flushSurrogate() {
        if (m_highSurrogate) {
            if (m_codeDepth == 0)
                utf8::append(m_para, 0xFFFD);
            m_highSurrogate = 0;
        }
    }

    void character(std::uint32_t cp, char32_t ch, std::uint32_t fc, const Piece& piece) {
        const RunKeyOf& chp = charProps(fc, piece);
        if (chp.deleted)
            return;
        if (ch >= 0xDC00 && ch < 0xE000 && m_highSurrogate) {
            ch = 0x10000 + ((m_highSurrogate - 0xD800) << 10) + (ch - 0xDC00);
            m_highSurrogate = 0;
        } else {
            flushSurrogate();
            if (ch >= 0xD800 && ch < 0xDC00) {
                m_highSurrogate = ch;
                return;
            }
        }
        switch (ch) {
            case 0x13:
                ++m_codeDepth;
                if (!m_deepFields.empty() || m_fields.size() >= kFieldsKept) {
                    m_deepFields.push_back(true);
                    return;
                }
                m_fields.push_back({});
                m_fields.back().dataAt = chp.dataAt();
                m_fields.back().beginCp = cp;
                return;
            case 0x14:
                if (!m_deepFields.empty()) {
                    if (m_deepFields.back()) {
                        m_deepFields.back() = false;
                        --m_codeDepth;
                    }
                    return;
                }
                if (!m_fields.empty() && m_fields.back().inCode) {
                    m_fields.back().inCode = false;
                    --m_codeDepth;
                    startFormField(m_fields.back());
                    m_fields.back().resultParagraph = m_paragraphSerial;
                    m_fields.back().resultStart = m_para.size();
                }
                return;
            case 0x15:
                if (!m_deepFields.empty()) {
                    if (m_deepFields.back())
                        --m_codeDepth;
                    m_deepFields.pop_back();
                    return;
                }
                if (!m_fields.empty()) {
                    OpenField f = std::move(m_fields.back());
                    m_fields.pop_back();
                    if (f.inCode) {
                        --m_codeDepth;
                        startFormField(f);
                    }
                    if (f.form)
                        endFormField(f, chp);
                }
                return;
            case 0x0D:
                endParagraph(fc, piece, false);
                return;
            case 0x07:
                endParagraph(fc, piece, true);
                return;
            case 0x0C:
                if (std::binary_search(m_sectionEnds.begin(), m_sectionEnds.end(), cp + 1)) {
                    endParagraph(fc, piece, false);
                    return;
                }
                break;
            default:
                break;
        }
        if (m_codeDepth > 0) {
            if (!m_deepFields.empty())
                return;
            OpenField& f = m_fields.back();
            if (f.inCode && f.code.size() < kFieldCodeKept && ch >= 0x20)
                utf8::append(f.code, ch);
            if (f.inCode && !f.dataAt) // Word points to it from a hidden character of the code
                f.dataAt = chp.dataAt();
            return;
        }
        const std::size_t before = m_para.size();
        switch (ch) {
            case 0x09:
                m_para += '\t';
                break;
            case 0x0B:
                m_para += '\v';
                break;
            case 0x0C:
                m_para += '\f';
                break;
            case 0x0E:
                m_para += '\x0e';
                break;
            case 0x1E:
                m_para += '-';
                break; // non-breaking hyphen
            default:
                if (chp.symbol && *chp.symbol > 0 && ch == 0x28)
                    utf8::append(m_para, *chp.symbol);
                else if (ch >= 0x20 && !(chp.spec && ch < 0x20))
                    utf8::append(m_para, ch);
                break;
        }
        if (m_tables && m_para.size() > before && hasVisibleText(std::string_view(m_para).substr(before)))
            m_paraRuns.noteRun(chp.look);
    }

    // The form field a field is, once its code is read: the kind its code names, and the rest
    // from the FFData its begin character points to (when that is there whole and agrees).
    void startFormField(OpenField& f) {
        std::optional<FormField> field =
            legacyFormField(f.code, f.dataAt ? formFieldData(m_data, *f.dataAt) : std::nullopt,
                            [&] { return bookmarkAt(f.beginCp); });
        if (!field)
            return;
        m_doc.fields.push_back(std::move(*field));
        f.form = m_doc.fields.size() - 1;
    }

    // At a form field's end: its value, and its box or choice shown in the text.
    void endFormField(const OpenField& f, const RunKeyOf& chp) {
        const bool resultHere =
            !f.inCode && f.resultParagraph == m_paragraphSerial && f.resultStart <= m_para.size();
        const std::string shown = endLegacyField(
            m_doc.fields[*f.form], resultHere ? std::optional(m_para.substr(f.resultStart)) : std::nullopt);
        if (m_codeDepth > 0 || shown.empty())
            return;
        m_para += shown;
        if (m_tables)
            m_paraRuns.noteRun(chp.look);
    }

    // A paragraph mark (0x0D), or a cell or row mark (0x07), at file offset fc.
    void endParagraph(std::uint32_t fc, const Piece& piece, bool cellMark) {
        flushSurrogate();
        const ParaProps props = paraProps(fc, piece);
        const long long depth = props.depth();
        if (depth <= 0) {
            closeTable();
            emit(nullptr, props);
            return;
        }
        if (depth == 1 && props.ttp) {
            endRow(props);
            return;
        }
        if (depth > 1 && props.innerTtp)
            return; // a nested row's end: its cells' text is in the top-level cell already
        if (m_cells.empty())
            openCell();
        emit(&m_cells.back(), props);
        if (depth == 1 && cellMark)
            openCell(); // the next cell of the row
    }

    // Counts every cell as it comes, written or defined: a text of nothing but cell marks
    // would otherwise fill memory before its row ends.
    void countCells(long long cells) {
        m_cellCount += cells;
        if (m_cellCount > kMaxTableCells)
            fail(m_name,
                 "is refused: its tables hold more than " + std::to_string(kMaxTableCells) + " cells");
    }

    void openCell() {
        countCells(1);
        m_cells.emplace_back();
    }

    void emit(CellCollector* cell, const ParaProps& props) {
        m_doc.text += m_para;
        m_doc.text += '\r';
        if (!cell && hasVisibleText(m_para))
            m_textAbove = m_para;
        if (cell) {
            if (!cell->sawParagraph) {
                cell->sawParagraph = true;
                cell->firstAlign = props.jc;
            }
            cell->paragraphs.push_back(cellParagraphText(m_para));
            if (m_paraRuns.anyRun) {
                cell->noteRun(m_paraRuns.key);
                if (!m_paraRuns.uniform)
                    cell->uniform = false;
            }
        }
        m_para.clear();
        ++m_paragraphSerial;
        m_paraRuns = CellCollector{};
    }

    void endRow(const ParaProps& props) {
        if (!m_para.empty()) { // text before a row mark: kept in the story, a paragraph of its own
            m_doc.text += m_para;
            m_doc.text += '\r';
            m_para.clear();
            ++m_paragraphSerial;
        }
        m_paraRuns = CellCollector{};
        if (!m_cells.empty() && !m_cells.back().sawParagraph)
            m_cells.pop_back(); // the slot opened by the row's last cell mark
        if (static_cast<long long>(m_rows.size()) >= kMaxRows)
            fail(m_name, "is refused: a table has more than " + std::to_string(kMaxRows) + " rows");
        PendingRow row;
        row.cells = std::move(m_cells);
        m_cells.clear();
        if (m_tables) {
            row.def = rowDef(props, {m_name, m_rowDefinitionWork});
            if (row.def.cells.size() > row.cells.size())
                countCells(static_cast<long long>(row.def.cells.size() - row.cells.size()));
        }
        m_rows.push_back(std::move(row));
    }

    // Rows set to the right or centre of the page stand where they show (alignRows).
    static void alignRows(std::vector<PendingRow>& rows) {
        std::vector<AlignedRow<long long>> aligned;
        aligned.reserve(rows.size());
        for (PendingRow& r : rows)
            aligned.push_back({&r.def.bounds, r.def.jc == 2   ? RowAlign::Right
                                              : r.def.jc == 1 ? RowAlign::Center
                                                              : RowAlign::Left});
        detail::alignRows(aligned);
    }

    // The rows gathered since the table began, placed on the grid that all their cell
    // boundaries make.
    void closeTable() {
        if (!m_cells.empty() && !m_cells.back().sawParagraph)
            m_cells.pop_back(); // the slot opened by the last cell mark
        if (!m_cells.empty())
            endRow(ParaProps{}); // cells the text ended in without a row mark
        m_cells.clear();
        if (m_rows.empty())
            return;
        std::vector<PendingRow> rows = std::move(m_rows);
        m_rows.clear();
        if (!m_tables)
            return;
        // A row without usable boundaries takes the previous row's, or an inch a cell.
        const RowDef* previous = nullptr;
        for (PendingRow& r : rows) {
            if (r.def.bounds.size() < 2 || !std::is_sorted(r.def.bounds.begin(), r.def.bounds.end())) {
                if (previous && previous->bounds.size() >= r.cells.size() + 1) {
                    r.def = *previous;
                } else {
                    r.def = RowDef{};
                    for (std::size_t k = 0; k <= r.cells.size(); ++k)
                        r.def.bounds.push_back(static_cast<long long>(k) * 1440);
                    r.def.resizeCells();
                }
            }
            // Cells beyond the definition get an inch each.
            while (r.def.bounds.size() < r.cells.size() + 1) {
                r.def.bounds.push_back(r.def.bounds.back() + 1440);
                r.def.cells.emplace_back();
            }
            r.def.resizeCells();
            previous = &r.def;
        }
        alignRows(rows);
        // The grid: every row's boundaries, those a few twips apart taken as one (the width a
        // producer's rounding leaves between rows meant to line up).
        std::vector<long long> bounds;
        for (const PendingRow& r : rows)
            bounds.insert(bounds.end(), r.def.bounds.begin(), r.def.bounds.end());
        std::sort(bounds.begin(), bounds.end());
        std::vector<long long> grid;
        for (long long b : bounds)
            if (grid.empty() || b - grid.back() > kSameBoundaryTwips)
                grid.push_back(b);
        if (grid.size() > static_cast<std::size_t>(kMaxColumns) + 1)
            fail(m_name, "is refused: a table has more than " + std::to_string(kMaxColumns) + " columns");
        auto column = [&](long long bound) {
            return static_cast<int>(std::upper_bound(grid.begin(), grid.end(), bound) - grid.begin()) - 1;
        };

        Table t;
        MergeGrid merges;
        std::vector<CellDef> looks;
        int rowIndex = 0;
        for (PendingRow& r : rows) {
            merges.startRow();
            TableCell* last = nullptr;
            for (std::size_t k = 0; k < r.cells.size(); ++k) {
                const int c0 = column(r.def.bounds[k]), c1 = column(r.def.bounds[k + 1]);
                const CellDef& def = r.def.cells[k];
                std::string text = r.cells[k].text();
                if (c1 <= c0) { // a cell of no width: its text stays with the cell before
                    if (last && hasVisibleText(text))
                        last->text += (last->text.empty() ? "" : "\n") + text;
                    continue;
                }
                const MergeGrid::Cell place{rowIndex,      c0, c1 - c0, def.vMerge, def.vContinues,
                                            def.hContinues};
                if (merges.join(t, place, text))
                    continue;
                TableCell cell;
                cell.row = rowIndex;
                cell.col = c0;
                cell.colSpan = c1 - c0;
                cell.text = std::move(text);
                CellFormat format;
                r.cells[k].applyTo(format);
                last = &t.addCell(std::move(cell), format, {});
                looks.push_back(def);
                merges.anchored(t, place);
            }
            merges.endRow();
            ++rowIndex;
        }
        t.rowCount = rowIndex;
        t.textAbove = cellParagraphText(std::exchange(m_textAbove, {}));
        t.columnCount = grid.size() >= 2 ? static_cast<int>(grid.size()) - 1 : 0;
        for (std::size_t k = 0; k + 1 < grid.size(); ++k)
            t.columnWidths.push_back(static_cast<double>(grid[k + 1] - grid[k]) / 20.0);
        for (std::size_t i = 0; i < t.cells.size(); ++i) {
            CellFormat f = t.format(t.cells[i]);
            if (looks[i].fillSet)
                f.fill = looks[i].fill;
            f.vAlign = looks[i].vAlign;
            f.wrap = t.cells[i].text.find('\n') != std::string::npos;
            t.setFormat(t.cells[i], f);
        }
        if (t.rowCount > 0)
            m_doc.tables.push_back(std::move(t));
    }

    const std::string m_name;
    const bool m_tables;
    std::string m_word, m_table, m_data;
    std::string m_cut; // why the streams are only part of what the file meant: it was cut short
    std::size_t m_fcLcb = 0;
    std::uint32_t m_ccpText = 0;
    std::vector<std::string_view> m_prcs;
    std::vector<Piece> m_pieces;
    PropRuns m_papx, m_chpx;
    std::vector<std::optional<RunKeyOf>> m_charCache;
    RunKeyOf m_plainChar, m_scratchChar;
    std::vector<std::uint32_t> m_sectionEnds;
    std::vector<std::pair<std::uint32_t, std::string>> m_bookmarks; // where each begins, by place

    Document m_doc;
    std::string m_para;       // the paragraph being read
    CellCollector m_paraRuns; // its runs' looks
    char32_t m_highSurrogate = 0;
    std::vector<OpenField> m_fields; // open fields, innermost last
    std::vector<bool> m_deepFields;  // those nested deeper still: true while in their code part
    long long m_paragraphSerial = 0; // paragraphs ended so far: where a field's result began
    long long m_codeDepth = 0;
    std::vector<CellCollector> m_cells; // the top-level row being read
    std::vector<PendingRow> m_rows;     // the table being read
    long long m_cellCount = 0;          // cells of every table so far, against kMaxTableCells
    long long m_rowDefinitionWork = 0;  // against kMaxRowDefinitionWork
    std::string m_textAbove;            // the last paragraph with text outside tables, since the last table
};

} // namespace

std::optional<WordBinaryKind> wordBinaryKind(std::string_view w) {
    if (w.size() < 0x20)
        return std::nullopt;
    const std::uint16_t ident = le16(w, 0);
    if (ident == 0xA59B || ident == 0xA5DB) // Word 1 and 2 for Windows
        return WordBinaryKind::Older;
    if (ident != 0xA5EC && ident != 0xA5DC) // Word 97 and later; Word 6 and 95
        return std::nullopt;
    const std::uint16_t flags = le16(w, 0x0A); // where Word 6 had them too
    if (flags & 0x0100)
        return (flags & 0x8000) ? WordBinaryKind::Obfuscated : WordBinaryKind::Encrypted;
    return ident == 0xA5EC && le16(w, 2) >= 0x00C1 ? WordBinaryKind::Word97 : WordBinaryKind::Older;
}

Document readWordBinary(const CompoundFile& file, const std::string& name, bool tables) {
    return WordReader(file, name, tables).read();
}

} // namespace tabvance::office::detail

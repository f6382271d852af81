// WordprocessingML (.docx .docm .dotx .dotm; transitional and strict): the main story's text
// and its top-level tables, as Word's object model gives them.

#include "office/document/internal.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <optional>
#include <unordered_map>
#include <utility>

#include <sys/mman.h>
#include <unistd.h>

namespace tabvance::office::detail {
namespace {

const char* val(pugi::xml_node n) { return n.attribute("w:val").value(); }

std::optional<bool> onOff(pugi::xml_node n) {
    if (!n)
        return std::nullopt;
    const pugi::xml_attribute a = n.attribute("w:val");
    if (!a)
        return true;
    const std::string_view v = a.value();
    return !(v == "0" || v == "false" || v == "off" || v == "none");
}

std::optional<std::uint32_t> hexColor(const char* s) {
    if (std::strlen(s) != 6)
        return std::nullopt;
    std::uint32_t v = 0;
    for (int i = 0; i < 6; ++i) {
        const char c = s[i];
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            return std::nullopt;
        v = v * 16 + static_cast<std::uint32_t>(d);
    }
    return v;
}

long long intAttr(pugi::xml_node n, const char* attr, long long fallback) {
    const pugi::xml_attribute a = n.attribute(attr);
    if (!a)
        return fallback;
    const char* s = a.value();
    char* end = nullptr;
    const double v = std::strtod(s, &end); // some producers write "1.0" or "720.5"
    if (end == s || std::isnan(v))         // "nan" reads as a number but is none
        return fallback;
    if (v > 1e12)
        return 1000000000000LL;
    if (v < -1e12)
        return -1000000000000LL;
    return static_cast<long long>(v);
}

// Run properties that a paste carries, each one unset until something sets it.
struct RunProps {
    std::optional<bool> bold, italic, underline;
    bool colorSet = false;
    std::optional<std::uint32_t> color;      // set but empty: automatic
    std::string language, eastAsianLanguage; // w:lang's w:val and w:eastAsia; empty: unset

    void over(const RunProps& o) {
        if (o.bold)
            bold = o.bold;
        if (o.italic)
            italic = o.italic;
        if (o.underline)
            underline = o.underline;
        if (o.colorSet) {
            colorSet = true;
            color = o.color;
        }
        if (!o.language.empty())
            language = o.language;
        if (!o.eastAsianLanguage.empty())
            eastAsianLanguage = o.eastAsianLanguage;
    }

    // The language of a run holding this text: text in an East Asian script takes the East
    // Asian language, as the word processor does.
    const std::string& languageOf(std::string_view text) const {
        return !eastAsianLanguage.empty() && hasEastAsianText(text) ? eastAsianLanguage : language;
    }
};

RunProps parseRunProps(pugi::xml_node rPr) {
    RunProps p;
    if (!rPr)
        return p;
    p.bold = onOff(rPr.child("w:b"));
    p.italic = onOff(rPr.child("w:i"));
    if (pugi::xml_node u = rPr.child("w:u")) {
        const std::string_view v = val(u);
        p.underline = !(v == "none" || v == "0" || v == "false");
    }
    if (pugi::xml_node c = rPr.child("w:color")) {
        p.colorSet = true;
        p.color = hexColor(val(c));
    }
    if (pugi::xml_node lang = rPr.child("w:lang")) {
        p.language = val(lang);
        p.eastAsianLanguage = lang.attribute("w:eastAsia").value();
    }
    return p;
}

struct Edge {
    bool set = false;
    Border border;
    bool operator==(const Edge&) const = default;
};
struct Edges {
    Edge top, bottom, left, right, insideH, insideV;
    void over(const Edges& o) {
        for (auto [mine, theirs] : {std::pair{&top, &o.top},
                                    {&bottom, &o.bottom},
                                    {&left, &o.left},
                                    {&right, &o.right},
                                    {&insideH, &o.insideH},
                                    {&insideV, &o.insideV}})
            if (theirs->set)
                *mine = *theirs;
    }
};

Edge parseEdge(pugi::xml_node n) {
    Edge e;
    if (!n)
        return e;
    e.set = true;
    const std::string_view style = val(n);
    if (style.empty() || style == "nil" || style == "none")
        return e;
    const long long eighths = intAttr(n, "w:sz", 4);
    BorderStyle s;
    if (style == "double" || style == "triple")
        s = BorderStyle::Double;
    else if (style.find("dash") != std::string_view::npos)
        s = BorderStyle::Dashed;
    else if (style == "dotted")
        s = BorderStyle::Dotted;
    else if (eighths <= 6)
        s = BorderStyle::Thin;
    else if (eighths <= 14)
        s = BorderStyle::Medium;
    else
        s = BorderStyle::Thick;
    e.border.style = s;
    e.border.color = hexColor(n.attribute("w:color").value()).value_or(0);
    return e;
}

Edges parseEdges(pugi::xml_node n) {
    Edges e;
    if (!n)
        return e;
    e.top = parseEdge(n.child("w:top"));
    e.bottom = parseEdge(n.child("w:bottom"));
    e.left = parseEdge(n.child("w:left"));
    if (!e.left.set)
        e.left = parseEdge(n.child("w:start"));
    e.right = parseEdge(n.child("w:right"));
    if (!e.right.set)
        e.right = parseEdge(n.child("w:end"));
    e.insideH = parseEdge(n.child("w:insideH"));
    e.insideV = parseEdge(n.child("w:insideV"));
    return e;
}

std::optional<std::uint32_t> shadingFill(pugi::xml_node shd, bool* set) {
    if (!shd)
        return std::nullopt;
    *set = true;
    return hexColor(shd.attribute("w:fill").value());
}

std::optional<HAlign> parseJc(pugi::xml_node jc) {
    if (!jc)
        return std::nullopt;
    const std::string_view v = val(jc);
    if (v == "left" || v == "start")
        return HAlign::Left;
    if (v == "center")
        return HAlign::Center;
    if (v == "right" || v == "end")
        return HAlign::Right;
    if (v == "both" || v == "distribute" || v.substr(0, 4) == "thai" || v.substr(0, 4) == "medi" ||
        v.substr(0, 3) == "low" || v.substr(0, 4) == "high")
        return HAlign::Justify;
    return std::nullopt;
}

struct Style {
    std::string basedOn;
    RunProps run;
    std::optional<HAlign> jc;
    bool fillSet = false;
    std::optional<std::uint32_t> fill;
    Edges borders;
};

// The styles of a styles part, as far as a paste carries them. Never changed once loaded, so
// documents from one template share one table (PartCache), on any thread.
class Styles : public SharedPartData {
public:
    void load(pugi::xml_node root) {
        if (pugi::xml_node defaults = root.child("w:docDefaults")) {
            m_defaultRun = parseRunProps(defaults.child("w:rPrDefault").child("w:rPr"));
            m_defaultJc = parseJc(defaults.child("w:pPrDefault").child("w:pPr").child("w:jc"));
        }
        for (pugi::xml_node s = root.child("w:style"); s; s = s.next_sibling("w:style")) {
            Style st;
            st.basedOn = val(s.child("w:basedOn"));
            st.run = parseRunProps(s.child("w:rPr"));
            st.jc = parseJc(s.child("w:pPr").child("w:jc"));
            st.fill = shadingFill(s.child("w:tcPr").child("w:shd"), &st.fillSet);
            if (!st.fillSet)
                st.fill = shadingFill(s.child("w:tblPr").child("w:shd"), &st.fillSet);
            st.borders = parseEdges(s.child("w:tblPr").child("w:tblBorders"));
            const std::string id = s.attribute("w:styleId").value();
            m_bytes += sizeof(Style) + id.capacity() + st.basedOn.capacity() + 64;
            m_styles.emplace(id, std::move(st));
            const std::string_view type = s.attribute("w:type").value();
            const std::string_view isDefault = s.attribute("w:default").value();
            if ((isDefault == "1" || isDefault == "true" || isDefault == "on") && type == "paragraph")
                m_defaultParagraph = id;
            if ((isDefault == "1" || isDefault == "true" || isDefault == "on") && type == "table")
                m_defaultTable = id;
        }
    }

    const std::string& defaultParagraphStyle() const { return m_defaultParagraph; }
    const std::string& defaultTableStyle() const { return m_defaultTable; }
    const RunProps& defaultRun() const { return m_defaultRun; }
    std::optional<HAlign> defaultJc() const { return m_defaultJc; }

    // Walks a style's basedOn chain from the root down, calling f on each style.
    template <typename F>
    void chain(const std::string& id, F f) const {
        const Style* list[24];
        int count = 0;
        std::string current = id;
        while (!current.empty() && count < 24) {
            auto it = m_styles.find(current);
            if (it == m_styles.end())
                break;
            list[count++] = &it->second;
            if (it->second.basedOn == current)
                break;
            current = it->second.basedOn;
        }
        for (int i = count - 1; i >= 0; --i)
            f(*list[i]);
    }

    RunProps runOf(const std::string& id) const {
        RunProps p;
        chain(id, [&](const Style& s) { p.over(s.run); });
        return p;
    }

    std::optional<HAlign> jcOf(const std::string& id) const {
        std::optional<HAlign> jc;
        chain(id, [&](const Style& s) {
            if (s.jc)
                jc = s.jc;
        });
        return jc;
    }

    std::size_t bytes() const override { return m_bytes; }

private:
    std::unordered_map<std::string, Style> m_styles;
    std::size_t m_bytes = sizeof(Styles);
    RunProps m_defaultRun;
    std::optional<HAlign> m_defaultJc;
    std::string m_defaultParagraph, m_defaultTable;
};

// A cell's own borders, shading and vertical alignment (w:tcPr), before the table's.
struct CellLook {
    Edge top, bottom, left, right;
    bool fillSet = false;
    std::optional<std::uint32_t> fill;
    std::optional<VAlign> vAlign;
    bool operator==(const CellLook&) const = default;
};

// The looks of a table's cells in the order of its cells, each look stored once: the cells of
// a large table share a handful, and a look is some 60 bytes.
class CellLooks {
public:
    void push_back(const CellLook& look) {
        // The few looks seen last: rows repeat the looks of the rows above.
        const std::size_t recent = std::min<std::size_t>(m_distinct.size(), 16);
        for (std::size_t i = m_distinct.size(); i > m_distinct.size() - recent; --i)
            if (m_distinct[i - 1] == look) {
                m_of.push_back(static_cast<std::uint32_t>(i - 1));
                return;
            }
        m_of.push_back(static_cast<std::uint32_t>(m_distinct.size()));
        m_distinct.push_back(look);
    }
    void reserve(std::size_t cells) { m_of.reserve(cells); }
    const CellLook& operator[](std::size_t cell) const { return m_distinct[m_of[cell]]; }

private:
    std::vector<CellLook> m_distinct;
    std::vector<std::uint32_t> m_of; // per cell, its look in m_distinct
};

CellLook cellLook(pugi::xml_node tcPr) {
    CellLook look;
    const Edges edges = parseEdges(tcPr.child("w:tcBorders"));
    look.top = edges.top;
    look.bottom = edges.bottom;
    look.left = edges.left;
    look.right = edges.right;
    look.fill = shadingFill(tcPr.child("w:shd"), &look.fillSet);
    const std::string_view va = val(tcPr.child("w:vAlign"));
    if (va == "center" || va == "both")
        look.vAlign = VAlign::Center;
    else if (va == "bottom")
        look.vAlign = VAlign::Bottom;
    return look;
}

// The table-wide borders and shading: the table style's chain from the root down, then the
// table's own w:tblPr over it.
struct TableLook {
    Edges edges;
    bool fillSet = false;
    std::optional<std::uint32_t> fill;
};

TableLook tableLook(const Styles& styles, const std::string& style, pugi::xml_node tblPr) {
    TableLook look;
    styles.chain(style, [&](const Style& s) {
        look.edges.over(s.borders);
        if (s.fillSet) {
            look.fillSet = true;
            look.fill = s.fill;
        }
    });
    look.edges.over(parseEdges(tblPr.child("w:tblBorders")));
    bool set = false;
    const std::optional<std::uint32_t> fill = shadingFill(tblPr.child("w:shd"), &set);
    if (set) {
        look.fillSet = true;
        look.fill = fill;
    }
    return look;
}

// Each cell's borders (its own, else the table's outer edge or inside line where it stands),
// fill, vertical alignment and wrap.
void applyLooks(Table& t, const CellLooks& looks, const TableLook& table) {
    for (std::size_t i = 0; i < t.cells.size(); ++i) {
        TableCell& cell = t.cells[i];
        const CellLook& own = looks[i];
        const bool firstRow = cell.row == 0, lastRow = cell.row + cell.rowSpan >= t.rowCount;
        const bool firstCol = cell.col == 0, lastCol = cell.col + cell.colSpan >= t.columnCount;
        auto pick = [](const Edge& mine, const Edge& outer, const Edge& inner, bool isOuter) {
            if (mine.set)
                return mine.border;
            return isOuter ? outer.border : inner.border;
        };
        CellFormat format = t.format(cell);
        format.top = pick(own.top, table.edges.top, table.edges.insideH, firstRow);
        format.bottom = pick(own.bottom, table.edges.bottom, table.edges.insideH, lastRow);
        format.left = pick(own.left, table.edges.left, table.edges.insideV, firstCol);
        format.right = pick(own.right, table.edges.right, table.edges.insideV, lastCol);
        if (own.fillSet)
            format.fill = own.fill;
        else if (table.fillSet)
            format.fill = table.fill;
        format.vAlign = own.vAlign.value_or(VAlign::Top);
        format.wrap = cell.text.find('\n') != std::string::npos;
        t.setFormat(cell, format);
    }
}

// Column widths in points from w:tblGrid, when it gives a positive width for every column.
std::vector<double> columnWidths(pugi::xml_node tblGrid, int columnCount) {
    std::vector<double> widths;
    for (pugi::xml_node gc = tblGrid.child("w:gridCol"); gc; gc = gc.next_sibling("w:gridCol"))
        widths.push_back(static_cast<double>(intAttr(gc, "w:w", 0)) / 20.0);
    if (static_cast<int>(widths.size()) >= columnCount && columnCount > 0 &&
        std::all_of(widths.begin(), widths.begin() + columnCount, [](double w) { return w > 0; }))
        return std::vector<double>(widths.begin(), widths.begin() + columnCount);
    return {};
}

class DocxReader {
    // The prefixes this reader compares element and attribute names with.
    static constexpr std::array<std::string_view, 5> kLookedFor{"w", "m", "mc", "w14", "w15"};

public:
    DocxReader(Package& pkg, bool tables, bool styles, const DocxPieces& pieces, const Include& include)
        : m_pkg(pkg), m_tables(tables), m_readStyles(tables || styles), m_pieces(pieces), m_include(include) {
    }

    Document read() {
        const std::string main = findMainPart();
        m_main = main;
        std::string text = m_pkg.read(main);
        if (text.size() > m_pieces.wholeUpTo) {
            if (const auto layout = pieceLayout(text)) {
                if (m_readStyles)
                    loadStyles(main);
                readInPieces(text, *layout, main);
                return finish();
            }
        }
        const auto xml = parseXml(
            std::move(text), [&] { return m_pkg.readAgain(main); }, m_pkg.name(), main,
            Whitespace::KeepSingle, kLookedFor);
        const pugi::xml_node root = xml->root();
        if (!is(root, "w:document")) {
            const std::string_view local =
                std::strchr(root.name(), ':') ? std::strchr(root.name(), ':') + 1 : root.name();
            if (local == "workbook")
                fail(m_pkg.name(), "is not a Word document: it is a spreadsheet workbook");
            if (local == "presentation")
                fail(m_pkg.name(), "is not a Word document: it is a presentation");
            fail(m_pkg.name(),
                 "is not a Word document: its main part " + main + " is not a WordprocessingML document");
        }
        if (m_readStyles)
            loadStyles(main);
        if (pugi::xml_node body = root.child("w:body"))
            walkBlocks(body, 1);
        return finish();
    }

private:
    Document finish() {
        flushPending();
        if (m_doc.text.empty())
            m_doc.text = "\r";
        if (m_include.footnotes || m_include.headers)
            readOtherStories();
        return std::move(m_doc);
    }

    // A large main part is parsed a piece at a time (DocxPieces): the tree of all of it takes
    // four to five times the part (a table of 100,000 rows: 100 MB of XML, 460 MB of tree),
    // while the reading itself goes from one block, and in a large table from one row, to the
    // next.
    struct PieceLayout {
        XmlElementSpan root, body;
        // The body's blocks in order (depth 3), each large table followed by its children (4).
        std::vector<XmlElementSpan> blocks;
    };

    // Where the body and its blocks lie, when the part is one the pieces can be told apart in by
    // their names as written: "w" bound once, on the root, to WordprocessingML. A part written
    // otherwise is parsed whole, as is a part the outline does not follow.
    static std::optional<PieceLayout> pieceLayout(std::string_view text) {
        if (text.find('\0') != std::string_view::npos)
            return std::nullopt;
        // "xmlns:w" declared once in the whole part, however it is spaced...
        std::size_t bindings = 0;
        for (std::size_t at = text.find("xmlns:w"); at != std::string_view::npos;
             at = text.find("xmlns:w", at + 1)) {
            const char next = at + 7 < text.size() ? text[at + 7] : '\0';
            bindings += next == '=' || next == ' ' || next == '\t' || next == '\r' || next == '\n';
        }
        if (bindings != 1)
            return std::nullopt;
        auto outline = xmlOutline(text, 3, [](std::string_view name) { return name == "w:tbl"; });
        if (!outline || outline->front().name != "w:document")
            return std::nullopt;
        // ... and that once on the root, to WordprocessingML, as its parse reads it.
        const std::string rootTag =
            std::string(slice(text, outline->front().begin, outline->front().startEnd)) + "</w:document>";
        pugi::xml_document rootOnly;
        if (!rootOnly.load_buffer(rootTag.data(), rootTag.size(), pugi::parse_default, pugi::encoding_utf8) ||
            std::string_view(rootOnly.document_element().attribute("xmlns:w").value()) !=
                "http://schemas.openxmlformats.org/wordprocessingml/2006/main")
            return std::nullopt;
        PieceLayout layout;
        layout.root = outline->front();
        const auto body = std::find_if(outline->begin(), outline->end(), [](const XmlElementSpan& e) {
            return e.depth == 2 && e.name == "w:body";
        });
        if (body == outline->end() || body->contentEnd == body->startEnd)
            return std::nullopt;
        layout.body = *body;
        // The blocks are the outline's elements after the body's start: kept where they are, since
        // a large table has an element for each of its rows.
        const auto first = body + 1;
        const auto last = std::find_if(first, outline->end(), [&](const XmlElementSpan& e) {
            return e.begin >= layout.body.contentEnd;
        });
        outline->erase(last, outline->end());
        outline->erase(outline->begin(), first);
        layout.blocks = std::move(*outline);
        return layout;
    }

    static std::string_view slice(std::string_view text, std::size_t begin, std::size_t end) {
        return text.substr(begin, end - begin);
    }

    // A piece of the part made of these slices: start tags of the ancestors (which carry the
    // namespace bindings), a stretch of the part, the end tags that close them.
    std::unique_ptr<XmlPart> parsePiece(const std::string& main,
                                        std::initializer_list<std::string_view> slices) {
        const auto piece = [&] {
            std::string s;
            std::size_t size = 0;
            for (std::string_view v : slices)
                size += v.size();
            s.reserve(size);
            for (std::string_view v : slices)
                s += v;
            return s;
        };
        try {
            return parseXml(piece(), piece, m_pkg.name(), main, Whitespace::KeepSingle, kLookedFor);
        } catch (const tabvance::Error&) {
            // Said as the whole part shows it, where the fault lies in it (read anew: what the
            // pieces read already is given back, see release).
            parseXml(m_pkg.readAgain(main), m_pkg.name(), main, Whitespace::KeepSingle);
            throw;
        }
    }

    // Gives the pages of the part's text from `from` to `to`, which no later piece reads, back to
    // the system: the part of a table of 100,000 rows is 100 MB, and its cells take as much again
    // as they are read. The bytes read as zeros afterwards.
    static void release(std::string& text, std::size_t from, std::size_t to) {
        static const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
        const auto start = reinterpret_cast<std::uintptr_t>(text.data());
        const std::uintptr_t begin = (start + from + page - 1) / page * page;
        const std::uintptr_t end = (start + to) / page * page;
        if (page > 0 && end > begin)
            madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
    }

    static bool blank(std::string_view s) { return s.find_first_not_of(" \t\r\n") == std::string_view::npos; }

    // The pieces together are the whole part: all of it but the body (the declaration and what
    // else comes before the root too), then the body's content from one piece to the next, so
    // that damage anywhere is found as the whole part's parse finds it.
    void readInPieces(std::string& text, const PieceLayout& layout, const std::string& main) {
        const std::string_view root = slice(text, layout.root.begin, layout.root.startEnd);
        const std::string_view body = slice(text, layout.body.begin, layout.body.startEnd);
        parsePiece(main, {slice(text, 0, layout.body.begin), slice(text, layout.body.end, text.size())});
        std::vector<std::size_t> blocks; // indices of the body's own blocks in layout.blocks
        for (std::size_t i = 0; i < layout.blocks.size(); ++i)
            if (layout.blocks[i].depth == 3)
                blocks.push_back(i);
        const auto block = [&](std::size_t i) -> const XmlElementSpan& { return layout.blocks[blocks[i]]; };
        const auto large = [&](std::size_t i) {
            return block(i).name == "w:tbl" && block(i).contentEnd > block(i).startEnd &&
                   block(i).end - block(i).begin > m_pieces.pieceBytes;
        };
        const auto walk = [&](std::size_t from, std::size_t to) {
            if (blank(slice(text, from, to)))
                return;
            const auto xml = parsePiece(main, {root, body, slice(text, from, to), "</w:body></w:document>"});
            walkBlocks(xml->root().child("w:body"), 1);
            release(text, from, to);
        };
        std::size_t from = layout.body.startEnd;
        for (std::size_t i = 0; i <= blocks.size();) {
            std::size_t j = i;
            while (j < blocks.size() && !large(j) && (j == i || block(j).end - from <= m_pieces.pieceBytes))
                ++j;
            const std::size_t to = j == blocks.size() ? layout.body.contentEnd
                                   : large(j)         ? block(j).begin
                                                      : block(j - 1).end;
            walk(from, to);
            from = to;
            if (j == blocks.size())
                break;
            if (large(j)) {
                const auto first = layout.blocks.begin() + static_cast<std::ptrdiff_t>(blocks[j]);
                const auto last = j + 1 < blocks.size()
                                      ? layout.blocks.begin() + static_cast<std::ptrdiff_t>(blocks[j + 1])
                                      : layout.blocks.end();
                tableInPieces(text, main, root, body, *first, {first + 1, last});
                from = block(j).end;
                ++j;
            }
            i = j;
        }
    }

    // A large top-level table: its properties and grid first, then its rows a piece at a time.
    void tableInPieces(std::string& text, const std::string& main, std::string_view root,
                       std::string_view body, const XmlElementSpan& tbl,
                       std::span<const XmlElementSpan> parts) {
        const int depth = 2; // as walkBlocks(body, 1) reaches it
        const std::string_view tblTag = slice(text, tbl.begin, tbl.startEnd);
        constexpr std::string_view kClosing = "</w:tbl></w:body></w:document>";
        const auto isHead = [](const XmlElementSpan& e) {
            return e.name == "w:tblPr" || e.name == "w:tblGrid";
        };
        std::size_t head = 0;
        while (head < parts.size() && isHead(parts[head]))
            ++head;
        if (std::any_of(parts.begin() + static_cast<std::ptrdiff_t>(head), parts.end(), isHead)) {
            // Properties after rows, as no word processor writes them: the table is read whole.
            const auto xml =
                parsePiece(main, {root, body, slice(text, tbl.begin, tbl.end), "</w:body></w:document>"});
            walkBlocks(xml->root().child("w:body"), 1);
            return;
        }
        const std::size_t rowsFrom = head < parts.size() ? parts[head].begin : tbl.contentEnd;
        const auto headXml =
            parsePiece(main, {root, body, tblTag, slice(text, tbl.startEnd, rowsFrom), kClosing});
        const pugi::xml_node headTbl = headXml->root().child("w:body").child("w:tbl");
        const pugi::xml_node tblPr = headTbl.child("w:tblPr");
        const bool top = openTable(tblPr, depth);
        Table t;
        CellLooks looks;
        RowPlacement placement;
        std::vector<pugi::xml_node> rows;
        std::size_t from = rowsFrom;
        for (std::size_t i = head; i < parts.size();) {
            std::size_t j = i + 1;
            while (j < parts.size() && parts[j].end - from <= m_pieces.pieceBytes)
                ++j;
            const std::size_t to = j == parts.size() ? tbl.contentEnd : parts[j - 1].end;
            const auto xml = parsePiece(main, {root, body, tblTag, slice(text, from, to), kClosing});
            rows.clear();
            collect(xml->root().child("w:body").child("w:tbl"), "w:tr", rows, depth + 1);
            placeRows(rows, top, depth, t, looks, placement);
            release(text, from, to);
            if (i == head && j < parts.size() && j > head) {
                // Room for the whole table at the rate of its first piece: grown by doubling, the
                // cells of a table of 100,000 rows would stand twice in memory while they move.
                const std::size_t expected = t.cells.size() * (parts.size() - head) / (j - head) + 1;
                t.cells.reserve(expected);
                looks.reserve(expected);
            }
            from = to;
            i = j;
        }
        closeTable(std::move(t), looks, top, headTbl.child("w:tblGrid"), tblPr);
    }

    // Notes after the main story, footnotes before endnotes; then each header and footer part
    // once, in the order the sections refer to them (a part several sections share is one).
    void readOtherStories() {
        const std::vector<Relationship> rels = readRelationships(m_pkg, m_main);
        const auto part = [&](const Relationship& r) { return !r.external && m_pkg.has(r.target); };
        if (m_include.footnotes)
            for (const char* kind : {"footnotes", "endnotes"})
                for (const Relationship& r : rels)
                    if (r.type == kind && part(r))
                        readNotes(r.target, kind[0] == 'f' ? "footnote" : "endnote");
        if (!m_include.headers)
            return;
        std::vector<std::string> read;
        for (const auto& [id, header] : m_sectionParts)
            for (const Relationship& r : rels)
                if (r.id == id && part(r) && std::find(read.begin(), read.end(), r.target) == read.end()) {
                    read.push_back(r.target);
                    readStory(r.target, header ? "header" : "footer");
                }
    }

    // The headers and footers a section's properties refer to, in order, for readOtherStories.
    void noteSection(pugi::xml_node sectPr) {
        if (!m_include.headers || !m_story.empty())
            return;
        for (pugi::xml_node ref = sectPr.first_child(); ref; ref = ref.next_sibling()) {
            const bool header = is(ref, "w:headerReference");
            if (header || is(ref, "w:footerReference"))
                m_sectionParts.emplace_back(attributeByLocalName(ref, "id"), header);
        }
    }

    static std::string attributeByLocalName(pugi::xml_node n, std::string_view local) {
        for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
            const char* colon = std::strchr(a.name(), ':');
            if (std::string_view(colon ? colon + 1 : a.name()) == local)
                return a.value();
        }
        return {};
    }

    // Begins a story after the main one: its text and tables are marked as the story's.
    void beginStory(const char* story) {
        flushPending();
        m_doc.stories.push_back({m_doc.text.size(), story});
        m_story = story;
        m_textAbove.clear();
    }

    // A story that gave no paragraph is no story.
    void endStory() {
        flushPending();
        if (m_doc.stories.back().offset == m_doc.text.size())
            m_doc.stories.pop_back();
    }

    void readStory(const std::string& name, const char* story) {
        const auto xml = parsePart(m_pkg, name, Whitespace::KeepSingle, kLookedFor);
        beginStory(story);
        walkBlocks(xml->root(), 1);
        endStory();
    }

    void readNotes(const std::string& name, const char* story) {
        const auto xml = parsePart(m_pkg, name, Whitespace::KeepSingle, kLookedFor);
        beginStory(story);
        for (pugi::xml_node note = xml->root().first_child(); note; note = note.next_sibling()) {
            const std::string_view type = note.attribute("w:type").value();
            if (note.type() == pugi::node_element && (type.empty() || type == "normal"))
                walkBlocks(note, 1);
        }
        endStory();
    }

    // The text boxes of a drawing, a VML picture or an alternate content, in document order, to
    // be read after the paragraph that anchors them. An alternate content gives its modern copy
    // (mc:Choice) when that holds a text box, else its fallback: never both.
    void findTextBoxes(pugi::xml_node n, int depth) {
        checkDepth(depth);
        if (is(n, "w:txbxContent")) {
            m_textBoxes.push_back(n);
            return;
        }
        if (is(n, "mc:AlternateContent")) {
            const pugi::xml_node choice = n.child("mc:Choice");
            const bool modern =
                choice && choice.find_node([](pugi::xml_node x) { return is(x, "w:txbxContent"); });
            findTextBoxes(modern ? choice : n.child("mc:Fallback"), depth + 1);
            return;
        }
        for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
            if (c.type() == pugi::node_element)
                findTextBoxes(c, depth + 1);
    }

    void readTextBoxes(int depth) {
        while (!m_textBoxes.empty()) {
            const std::vector<pugi::xml_node> boxes = std::exchange(m_textBoxes, {});
            for (const pugi::xml_node box : boxes)
                walkBlocks(box, depth + 1);
        }
    }

    std::string findMainPart() {
        for (const Relationship& r : readRelationships(m_pkg, ""))
            if (r.type == "officeDocument" && !r.external && !r.target.empty()) {
                if (!m_pkg.has(r.target))
                    fail(m_pkg.name(), "is damaged: its main document part " + r.target + " is missing");
                return r.target;
            }
        // No package relationship: fall back to the content types' main document override.
        if (m_pkg.has("[Content_Types].xml")) {
            const auto ct = parsePart(m_pkg, "[Content_Types].xml", Whitespace::KeepSingle);
            for (pugi::xml_node n = ct->root().first_child(); n; n = n.next_sibling()) {
                const std::string_view type = n.attribute("ContentType").value();
                if (type.find("wordprocessingml.document.main+xml") != std::string_view::npos ||
                    type.find("wordprocessingml.template.main+xml") != std::string_view::npos ||
                    type.find("ms-word.document.macroEnabled.main+xml") != std::string_view::npos ||
                    type.find("ms-word.template.macroEnabledTemplate.main+xml") != std::string_view::npos) {
                    const std::string part = resolveTarget("", n.attribute("PartName").value());
                    if (m_pkg.has(part))
                        return part;
                }
            }
        }
        fail(m_pkg.name(), "is not a Word document: the package has no main document part");
    }

    void loadStyles(const std::string& main) {
        for (const Relationship& r : readRelationships(m_pkg, main))
            if (r.type == "styles" && !r.external && m_pkg.has(r.target)) {
                if (auto shared = m_pkg.shared(r.target, SharedKind::WordStyles)) {
                    m_styles = std::static_pointer_cast<const Styles>(std::move(shared));
                    return;
                }
                const auto xml = parsePart(m_pkg, r.target, Whitespace::KeepSingle, kLookedFor);
                auto styles = std::make_shared<Styles>();
                styles->load(xml->root());
                m_pkg.share(r.target, SharedKind::WordStyles, styles);
                m_styles = std::move(styles);
                return;
            }
    }

    // A style's run properties down its basedOn chain, worked out once a document.
    const RunProps& runOf(const std::string& id) {
        auto it = m_runs.find(id);
        if (it == m_runs.end())
            it = m_runs.emplace(id, m_styles->runOf(id)).first;
        return it->second;
    }

    void checkDepth(int depth) {
        if (depth > kMaxDepth)
            fail(m_pkg.name(),
                 "is refused: its content is nested more than " + std::to_string(kMaxDepth) + " levels deep");
    }

    // Block-level content: the body, a cell, a content control's content, a custom XML element.
    void walkBlocks(pugi::xml_node parent, int depth) {
        checkDepth(depth);
        for (pugi::xml_node n = parent.first_child(); n; n = n.next_sibling()) {
            if (n.type() != pugi::node_element)
                continue;
            if (is(n, "w:p"))
                paragraph(n, depth + 1);
            else if (is(n, "w:tbl"))
                table(n, depth + 1);
            else if (is(n, "w:sdt"))
                blockControl(n, depth + 1);
            else if (is(n, "w:customXml") || is(n, "w:ins") || is(n, "w:moveTo") || is(n, "w:smartTag"))
                walkBlocks(n, depth + 1);
            else if (is(n, "mc:AlternateContent"))
                walkBlocks(alternate(n), depth + 1);
            else if (is(n, "w:sectPr"))
                noteSection(n);
        }
    }

    static pugi::xml_node alternate(pugi::xml_node ac) {
        if (pugi::xml_node fb = ac.child("mc:Fallback"))
            return fb;
        return ac.child("mc:Choice");
    }

    // A content control around blocks (paragraphs, tables).
    void blockControl(pugi::xml_node sdt, int depth) {
        const std::optional<std::size_t> field = control(sdt.child("w:sdtPr"));
        const std::size_t before = m_doc.text.size();
        walkBlocks(sdt.child("w:sdtContent"), depth);
        if (!field)
            return;
        std::string_view shown = std::string_view(m_doc.text).substr(before);
        if (!shown.empty() && shown.back() == '\r')
            shown.remove_suffix(1);
        setShownText(*field, shown);
    }

    // Notes a content control as a form field, before its content is walked (so that a field
    // inside another comes after it); returns the field's index, or nothing for a control that
    // only holds others (a group, a repeating section or one of its items) or a gallery's
    // building block (a table of contents, a cover page).
    std::optional<std::size_t> control(pugi::xml_node sdtPr) {
        for (const char* container : {"w:group", "w15:repeatingSection", "w15:repeatingSectionItem",
                                      "w:docPartObj", "w:docPartList", "w:bibliography"})
            if (sdtPr.child(container))
                return std::nullopt;
        FormField f;
        f.name = val(sdtPr.child("w:tag"));
        if (f.name.empty())
            f.name = val(sdtPr.child("w:alias"));
        const bool placeholder = onOff(sdtPr.child("w:showingPlcHdr")).value_or(false);
        if (const pugi::xml_node box = sdtPr.child("w14:checkbox")) {
            f.kind = FormField::Kind::CheckBox;
            const std::string_view checked = box.child("w14:checked").attribute("w14:val").value();
            f.checked = checked == "1" || checked == "true" || checked == "on";
        } else if (const pugi::xml_node list = sdtPr.child("w:dropDownList")) {
            f.kind = FormField::Kind::DropDown;
            m_lastValue = list.attribute("w:lastValue").value();
        } else if (const pugi::xml_node combo = sdtPr.child("w:comboBox")) {
            f.kind = FormField::Kind::ComboBox;
            m_lastValue = combo.attribute("w:lastValue").value();
        } else if (const pugi::xml_node date = sdtPr.child("w:date")) {
            f.kind = FormField::Kind::Date;
            f.dateFormat = val(date.child("w:dateFormat"));
            if (!placeholder)
                f.date = parseFieldDate(date.attribute("w:fullDate").value());
        } else if (sdtPr.child("w:picture")) {
            f.kind = FormField::Kind::Picture;
        }
        m_placeholder.resize(m_doc.fields.size() + 1, false);
        m_placeholder.back() = placeholder;
        if (f.kind == FormField::Kind::DropDown || f.kind == FormField::Kind::ComboBox)
            f.text = std::move(m_lastValue); // until the shown text says otherwise
        m_lastValue.clear();
        return addField(std::move(f));
    }

    // A field is in the language of the first text shown in it, as a table cell is: numbers
    // and dates in it read by that language's rules.
    std::size_t addField(FormField f) {
        m_doc.fields.push_back(std::move(f));
        m_fieldsWithoutLanguage.push_back(m_doc.fields.size() - 1);
        return m_doc.fields.size() - 1;
    }

    // What a content control shows is its value, unless it shows its placeholder ("Click or
    // tap here to enter text.") or a picture.
    void setShownText(std::size_t index, std::string_view shown) {
        FormField& f = m_doc.fields[index];
        if (m_placeholder[index] || f.kind == FormField::Kind::Picture) {
            if (m_placeholder[index])
                f.text.clear();
            return;
        }
        std::string text = cellParagraphText(std::string(shown));
        for (char& c : text)
            if (c == '\r')
                c = '\n';
        if (!text.empty() || (f.kind != FormField::Kind::DropDown && f.kind != FormField::Kind::ComboBox))
            f.text = std::move(text);
    }

    void paragraph(pugi::xml_node p, int depth) {
        checkDepth(depth);
        m_textBoxDepth = depth;
        ++m_paragraphSerial;
        const pugi::xml_node pPr = p.child("w:pPr");
        if (const pugi::xml_node sectPr = pPr.child("w:sectPr"))
            noteSection(sectPr);
        std::string style = val(pPr.child("w:pStyle"));
        if (style.empty())
            style = m_styles->defaultParagraphStyle();
        m_paraStyle = style;
        if (m_cell && !m_cell->sawParagraph) {
            m_cell->sawParagraph = true;
            m_cell->firstAlign = parseJc(pPr.child("w:jc"));
            if (!m_cell->firstAlign)
                m_cell->firstAlign = m_styles->jcOf(style);
            if (!m_cell->firstAlign && !m_tableStyle.empty())
                m_cell->firstAlign = m_styles->jcOf(m_tableStyle.back());
            if (!m_cell->firstAlign)
                m_cell->firstAlign = m_styles->defaultJc();
        }
        std::string text;
        walkInline(p, text, depth + 1);
        const bool markDeleted = pPr.child("w:rPr").child("w:del") || pPr.child("w:rPr").child("w:moveFrom");
        if (markDeleted) {
            m_pending += text;
            if (!m_textBoxes.empty()) { // the boxes go before the paragraph this one joins
                std::string held = std::exchange(m_pending, {});
                readTextBoxes(depth);
                flushPending();
                m_pending = std::move(held);
            }
            return;
        }
        emit(m_pending + text);
        m_pending.clear();
        readTextBoxes(depth);
    }

    void flushPending() {
        if (!m_pending.empty()) {
            emit(m_pending);
            m_pending.clear();
        }
    }

    void emit(const std::string& text) {
        m_doc.text += text;
        m_doc.text += '\r';
        if (m_cell)
            m_cell->paragraphs.push_back(cellParagraphText(text));
        else if (m_tableDepth == 0 && hasVisibleText(text))
            m_textAbove = text;
    }

    void walkInline(pugi::xml_node parent, std::string& out, int depth) {
        checkDepth(depth);
        for (pugi::xml_node n = parent.first_child(); n; n = n.next_sibling()) {
            if (n.type() != pugi::node_element)
                continue;
            const char* name = n.name();
            if (is(n, "w:r")) {
                run(n, out);
            } else if (is(n, "w:hyperlink") || is(n, "w:smartTag") || is(n, "w:customXml") ||
                       is(n, "w:ins") || is(n, "w:moveTo") || is(n, "w:fldSimple") || is(n, "w:dir") ||
                       is(n, "w:bdo") || is(n, "w:sdtContent")) {
                walkInline(n, out, depth + 1);
            } else if (is(n, "w:sdt")) {
                const std::optional<std::size_t> field = control(n.child("w:sdtPr"));
                const std::size_t before = out.size();
                walkInline(n.child("w:sdtContent"), out, depth + 1);
                if (field)
                    setShownText(*field, std::string_view(out).substr(before));
            } else if (is(n, "w:ruby")) {
                walkInline(n.child("w:rubyBase"), out, depth + 1);
            } else if (is(n, "m:oMathPara") || is(n, "m:oMath")) {
                math(n, out, depth + 1);
            } else if (is(n, "mc:AlternateContent")) {
                walkInline(alternate(n), out, depth + 1);
            } else if (std::strncmp(name, "w:", 2) != 0 && std::strncmp(name, "x:", 2) != 0) {
                continue;
            }
        }
    }

    // An equation's text: every m:t in reading order (run properties and the like hold none).
    void math(pugi::xml_node parent, std::string& out, int depth) {
        checkDepth(depth);
        for (pugi::xml_node n = parent.first_child(); n; n = n.next_sibling()) {
            if (n.type() != pugi::node_element)
                continue;
            if (is(n, "m:t")) {
                if (m_codeDepth == 0)
                    appendShownText(out, n.child_value());
            } else if (is(n, "w:r")) {
                run(n, out);
            } else if (std::strncmp(n.name(), "m:", 2) == 0 && !is(n, "m:rPr") && !is(n, "m:ctrlPr")) {
                math(n, out, depth + 1);
            }
        }
    }

    // Text as a run holds it. A line end inside it (pretty-printed XML, generators that write
    // an address's lines into one run) is a space where the word processors show it: only
    // w:br and w:cr break a line, and a CR would end the paragraph here.
    static void appendShownText(std::string& out, const char* text) {
        const std::size_t from = out.size();
        out += text;
        for (std::size_t i = from; i < out.size(); ++i)
            if (out[i] == '\n' || out[i] == '\r')
                out[i] = ' ';
    }

    void run(pugi::xml_node r, std::string& out) {
        const std::size_t before = out.size();
        for (pugi::xml_node n = r.first_child(); n; n = n.next_sibling()) {
            if (n.type() != pugi::node_element)
                continue;
            const char* name = n.name();
            if (m_include.textBoxes && m_codeDepth == 0 &&
                (is(n, "w:drawing") || is(n, "w:pict") || is(n, "mc:AlternateContent") || is(n, "w:object")))
                findTextBoxes(n, m_textBoxDepth);
            if (std::strncmp(name, "w:", 2) != 0) {
                if (is(n, "m:t") && m_codeDepth == 0)
                    appendShownText(out, n.child_value());
                continue;
            }
            name += 2;
            if (std::strcmp(name, "t") == 0) {
                if (m_codeDepth == 0)
                    appendShownText(out, n.child_value());
            } else if (std::strcmp(name, "fldChar") == 0) {
                field(n, out);
            } else if (m_codeDepth > 0) {
                continue;
            } else if (std::strcmp(name, "tab") == 0 || std::strcmp(name, "ptab") == 0) {
                out += '\t';
            } else if (std::strcmp(name, "br") == 0) {
                const std::string_view type = n.attribute("w:type").value();
                out += type == "page" ? '\f' : type == "column" ? '\x0e' : '\v';
            } else if (std::strcmp(name, "cr") == 0) {
                out += '\v';
            } else if (std::strcmp(name, "noBreakHyphen") == 0) {
                out += '-';
            } else if (std::strcmp(name, "sym") == 0) {
                const char* code = n.attribute("w:char").value();
                char* end = nullptr;
                const unsigned long cp = std::strtoul(code, &end, 16);
                if (end != code && cp > 0 && cp <= 0x10FFFF)
                    tabvance::utf8::append(
                        out, symbolFontCharacter(n.attribute("w:font").value(), static_cast<char32_t>(cp))
                                 .value_or(static_cast<char32_t>(cp)));
            }
        }
        const bool visible = out.size() > before && hasVisibleText(std::string_view(out).substr(before));
        if (m_tables && m_cell && visible)
            noteRun(r.child("w:rPr"), std::string_view(out).substr(before));
        if (!m_fieldsWithoutLanguage.empty() && visible) {
            const std::string language =
                runProps(r.child("w:rPr")).languageOf(std::string_view(out).substr(before));
            for (const std::size_t i : m_fieldsWithoutLanguage)
                m_doc.fields[i].language = language;
            m_fieldsWithoutLanguage.clear();
        }
    }

    struct OpenField {
        bool inCode = true;                // in the code part, before its result
        std::optional<std::size_t> legacy; // the legacy form field it is, in m_doc.fields
        long long resultParagraph = -1;    // where its result begins
        std::size_t resultStart = 0;
        std::size_t resultAt = 0; // the same in the text read so far (resultSince)
    };

    void field(pugi::xml_node fldChar, std::string& out) {
        const std::string_view type = fldChar.attribute("w:fldCharType").value();
        if (type == "begin") {
            m_fields.push_back({true, legacyField(fldChar.child("w:ffData"))});
            ++m_codeDepth;
        } else if (type == "separate") {
            if (!m_fields.empty() && m_fields.back().inCode) {
                m_fields.back().inCode = false;
                m_fields.back().resultParagraph = m_paragraphSerial;
                m_fields.back().resultStart = out.size();
                m_fields.back().resultAt = m_doc.text.size() + m_pending.size() + out.size();
                --m_codeDepth;
            }
        } else if (type == "end") {
            if (!m_fields.empty()) {
                const OpenField f = m_fields.back();
                if (f.inCode)
                    --m_codeDepth;
                m_fields.pop_back();
                if (f.legacy)
                    endLegacyField(*f.legacy, f, out);
            }
        }
    }

    // A legacy form field (its w:ffData), noted where it begins; its index.
    std::optional<std::size_t> legacyField(pugi::xml_node ffData) {
        if (!ffData)
            return std::nullopt;
        FormField f;
        f.name = val(ffData.child("w:name"));
        if (f.name.rfind("__Fieldmark__", 0) == 0)
            f.name.clear(); // a name LibreOffice made up for an unnamed field, not the form's author
        if (const pugi::xml_node box = ffData.child("w:checkBox")) {
            f.kind = FormField::Kind::CheckBox;
            const pugi::xml_node checked = box.child("w:checked");
            f.checked =
                checked ? onOff(checked).value_or(true) : onOff(box.child("w:default")).value_or(false);
            f.text = f.checked ? "\u2612" : "\u2610";
        } else if (const pugi::xml_node list = ffData.child("w:ddList")) {
            f.kind = FormField::Kind::DropDown;
            const pugi::xml_node chosen =
                list.child("w:result") ? list.child("w:result") : list.child("w:default");
            long long index = intAttr(chosen, "w:val", 0);
            for (pugi::xml_node e = list.child("w:listEntry"); e; e = e.next_sibling("w:listEntry"), --index)
                if (index == 0) {
                    f.text = val(e);
                    break;
                }
        }
        return addField(std::move(f));
    }

    // A text field's value is its result; a check box, which has none, shows its box.
    void endLegacyField(std::size_t index, const OpenField& f, std::string& out) {
        FormField& field = m_doc.fields[index];
        if (field.kind == FormField::Kind::CheckBox) {
            if (m_codeDepth == 0)
                out += field.text;
        } else if (field.kind == FormField::Kind::Text && !f.inCode) {
            std::string result;
            if (f.resultParagraph == m_paragraphSerial && f.resultStart <= out.size())
                result = out.substr(f.resultStart);
            else if (f.resultParagraph >= 0 && f.resultParagraph < m_paragraphSerial)
                result = resultSince(f.resultAt, out); // an address: a line a paragraph
            field.text = cellParagraphText(result);
            for (char& c : field.text)
                if (c == '\r')
                    c = '\n';
            // An empty text field shows five en spaces to be clicked on: no value.
            if (field.text.find_first_not_of("\xE2\x80\x82") == std::string::npos)
                field.text.clear();
        }
    }

    // A field's result that began paragraphs ago: the text read since `at` (the paragraphs
    // emitted, those held back by a deleted paragraph mark and the current one's `out`), its
    // paragraphs ending in CR. Word keeps no form field inside another, but a damaged file can
    // nest thousands, each ending after a large text: a value is kept up to kMaxResultBytes
    // (more than a cell holds, so the sheet's own cut, which the run reports, still applies),
    // and all of them together up to kMaxResultsBytes.
    std::string resultSince(std::size_t at, const std::string& out) {
        static constexpr std::size_t kMaxResultBytes = 256u << 10;
        static constexpr std::size_t kMaxResultsBytes = 64u << 20;
        std::string result;
        const std::size_t limit = std::min(kMaxResultBytes, kMaxResultsBytes - m_resultBytes);
        bool cut = false;
        const std::string* const pieces[] = {&m_doc.text, &m_pending, &out};
        for (const std::string* piece : pieces) {
            if (at < piece->size()) {
                const std::size_t room = limit - result.size();
                cut = cut || piece->size() - at > room;
                result.append(*piece, at, std::min(piece->size() - at, room));
            }
            at -= std::min(at, piece->size());
        }
        if (cut) { // no character cut in two
            while (!result.empty() && (static_cast<unsigned char>(result.back()) & 0xC0) == 0x80)
                result.pop_back();
            if (!result.empty() && static_cast<unsigned char>(result.back()) >= 0xC0)
                result.pop_back();
        }
        m_resultBytes += result.size();
        return result;
    }

    // A run's properties: the document's defaults, the table's style, the paragraph's, the
    // run's character style, its own.
    RunProps runProps(pugi::xml_node rPr) {
        RunProps p = m_styles->defaultRun();
        if (!m_tableStyle.empty())
            p.over(runOf(m_tableStyle.back()));
        p.over(runOf(m_paraStyle));
        const char* charStyle = val(rPr.child("w:rStyle"));
        if (*charStyle)
            p.over(runOf(charStyle));
        p.over(parseRunProps(rPr));
        return p;
    }

    void noteRun(pugi::xml_node rPr, std::string_view text) {
        const RunProps p = runProps(rPr);
        m_cell->noteRun({p.bold.value_or(false), p.italic.value_or(false), p.underline.value_or(false),
                         p.colorSet ? p.color : std::nullopt});
        m_cell->noteLanguage(p.languageOf(text));
    }

    // The elements named `name` (w:tr in a table, w:tc in a row), looking through content
    // controls, custom XML and tracked insertions around them.
    void collect(pugi::xml_node parent, const char* name, std::vector<pugi::xml_node>& out, int depth) {
        checkDepth(depth);
        for (pugi::xml_node n = parent.first_child(); n; n = n.next_sibling()) {
            if (is(n, name))
                out.push_back(n);
            else if (is(n, "w:sdt"))
                collect(n.child("w:sdtContent"), name, out, depth + 1);
            else if (is(n, "w:customXml") || is(n, "w:ins") || is(n, "w:moveTo"))
                collect(n, name, out, depth + 1);
        }
    }

    void table(pugi::xml_node tbl, int depth) {
        const pugi::xml_node tblPr = tbl.child("w:tblPr");
        const bool top = openTable(tblPr, depth);
        std::vector<pugi::xml_node> rows;
        collect(tbl, "w:tr", rows, depth + 1);
        Table t;
        CellLooks looks; // one per cell of t
        RowPlacement placement;
        placeRows(rows, top, depth, t, looks, placement);
        closeTable(std::move(t), looks, top, tbl.child("w:tblGrid"), tblPr);
    }

    // Enters a table; true for a top-level one.
    bool openTable(pugi::xml_node tblPr, int depth) {
        checkDepth(depth);
        flushPending();
        const bool top = m_cell == nullptr && m_tableDepth == 0;
        ++m_tableDepth;
        std::string style = val(tblPr.child("w:tblStyle"));
        if (style.empty())
            style = m_styles->defaultTableStyle();
        m_tableStyle.push_back(style);
        return top;
    }

    void closeTable(Table t, const CellLooks& looks, bool top, pugi::xml_node tblGrid, pugi::xml_node tblPr) {
        const std::string style = std::move(m_tableStyle.back());
        m_tableStyle.pop_back();
        --m_tableDepth;
        if (!top || !m_tables) // without tables, only its cells' text was wanted
            return;
        t.columnWidths = columnWidths(tblGrid, t.columnCount);
        t.textAbove = cellParagraphText(std::exchange(m_textAbove, {}));
        t.story = m_story;
        applyLooks(t, looks, tableLook(*m_styles, style, tblPr));
        if (t.rowCount > 0)
            m_doc.tables.push_back(std::move(t));
    }

    // What placing a table's rows carries from one row to the next.
    struct RowPlacement {
        MergeGrid grid;
        int rowIndex = 0;
        std::vector<pugi::xml_node> tcs;
    };

    // Rows of a table on its grid, with their merges, after those placed before. A nested table
    // (top false) only has its cells' content walked, into the cell of the top-level table that
    // holds it; the limits hold for it all the same.
    void placeRows(const std::vector<pugi::xml_node>& rows, bool top, int depth, Table& t, CellLooks& looks,
                   RowPlacement& placement) {
        MergeGrid& grid = placement.grid;
        int& rowIndex = placement.rowIndex;
        std::vector<pugi::xml_node>& tcs = placement.tcs;
        std::vector<OpenControl> rowControls, cellControls;
        for (pugi::xml_node tr : rows) {
            const pugi::xml_node trPr = tr.child("w:trPr");
            if (trPr.child("w:del") || trPr.child("w:moveFrom"))
                continue; // a deleted row
            enterControls(rowControls, tr, "w:tbl");
            if (rowIndex >= kMaxRows)
                fail(m_pkg.name(), "is refused: a table has more than " + std::to_string(kMaxRows) + " rows");
            long long col =
                std::clamp<long long>(intAttr(trPr.child("w:gridBefore"), "w:val", 0), 0, kMaxColumns);
            const long long after =
                std::clamp<long long>(intAttr(trPr.child("w:gridAfter"), "w:val", 0), 0, kMaxColumns);
            tcs.clear();
            collect(tr, "w:tc", tcs, depth + 1);
            grid.startRow();
            for (pugi::xml_node tc : tcs) {
                const pugi::xml_node tcPr = tc.child("w:tcPr");
                if (tcPr.child("w:cellDel"))
                    continue;
                enterControls(cellControls, tc, "w:tr");
                const long long span =
                    std::clamp<long long>(intAttr(tcPr.child("w:gridSpan"), "w:val", 1), 1, kMaxColumns);
                if (col + span > kMaxColumns)
                    fail(m_pkg.name(),
                         "is refused: a table has more than " + std::to_string(kMaxColumns) + " columns");
                if (!top) {
                    walkBlocks(tc, depth + 1);
                    col += span;
                    continue;
                }
                CellCollector collector;
                std::string text = cellContent(tc, collector, depth);
                if (!m_tables) { // only the cell's text was wanted, and it is in the document's
                    col += span;
                    continue;
                }
                const pugi::xml_node vMerge = tcPr.child("w:vMerge");
                const pugi::xml_node hMerge = tcPr.child("w:hMerge");
                const MergeGrid::Cell place{rowIndex,
                                            static_cast<int>(col),
                                            static_cast<int>(span),
                                            bool(vMerge),
                                            vMerge && std::string_view(val(vMerge)) != "restart",
                                            hMerge && std::string_view(val(hMerge)) != "restart"};
                if (grid.join(t, place, text)) {
                    col += span;
                    continue;
                }
                TableCell cell;
                cell.row = rowIndex;
                cell.col = place.col;
                cell.colSpan = place.span;
                cell.text = std::move(text);
                CellFormat format;
                collector.applyTo(format);
                looks.push_back(cellLook(tcPr));
                t.addCell(std::move(cell), format, collector.language);
                grid.anchored(t, place);
                col += span;
            }
            leaveControls(cellControls, 0);
            grid.endRow();
            t.columnCount =
                std::max(t.columnCount, static_cast<int>(std::min<long long>(col + after, kMaxColumns)));
            ++rowIndex;
        }
        leaveControls(rowControls, 0);
        t.rowCount = rowIndex;
    }

    // A content control around table cells or rows (forms put one around the cell to be filled
    // in): its value is the text of what it holds, the paragraphs of its cells joined by line
    // breaks, as a control around paragraphs gives.
    struct OpenControl {
        pugi::xml_node sdt;
        std::optional<std::size_t> field;
        std::size_t start = 0; // where its text begins in the document's
    };

    // Before a row or cell: the controls that hold it up to `stop` (its table, its row), outermost
    // first. Those around the one before that do not hold this one end; the others begin.
    void enterControls(std::vector<OpenControl>& open, pugi::xml_node n, const char* stop) {
        std::vector<pugi::xml_node> chain;
        for (pugi::xml_node p = n.parent(); p && !is(p, stop); p = p.parent())
            if (is(p, "w:sdt"))
                chain.push_back(p);
        std::reverse(chain.begin(), chain.end());
        std::size_t same = 0;
        while (same < open.size() && same < chain.size() && open[same].sdt == chain[same])
            ++same;
        leaveControls(open, same);
        for (std::size_t i = same; i < chain.size(); ++i)
            open.push_back({chain[i], control(chain[i].child("w:sdtPr")), m_doc.text.size()});
    }

    // Ends the innermost controls until `keep` are left open.
    void leaveControls(std::vector<OpenControl>& open, std::size_t keep) {
        while (open.size() > keep) {
            const OpenControl c = open.back();
            open.pop_back();
            if (!c.field || c.start > m_doc.text.size())
                continue;
            // Empty cells before or after the text add no lines of their own to the value.
            std::string_view shown = std::string_view(m_doc.text).substr(c.start);
            while (!shown.empty() && shown.back() == '\r')
                shown.remove_suffix(1);
            while (!shown.empty() && shown.front() == '\r')
                shown.remove_prefix(1);
            setShownText(*c.field, shown);
        }
    }

    // Walks a top-level table cell's content; returns its text.
    std::string cellContent(pugi::xml_node tc, CellCollector& collector, int depth) {
        CellCollector* saved = m_cell;
        m_cell = &collector;
        walkBlocks(tc, depth + 1);
        flushPending();
        m_cell = saved;
        return collector.text();
    }

    Package& m_pkg;
    const bool m_tables;
    const bool m_readStyles; // with the tables, or for the form fields' languages
    const DocxPieces m_pieces;
    std::string m_main; // the main part's name
    Document m_doc;
    std::shared_ptr<const Styles> m_styles = std::make_shared<const Styles>();
    std::unordered_map<std::string, RunProps> m_runs;
    std::string m_paraStyle;
    std::vector<std::string> m_tableStyle;
    std::string m_pending;
    std::vector<OpenField> m_fields; // open fields, innermost last
    std::size_t m_resultBytes = 0;   // what resultSince kept
    long long m_paragraphSerial = 0;
    std::vector<bool> m_placeholder; // per form field: a content control showing its placeholder
    std::string m_lastValue;
    std::vector<std::size_t> m_fieldsWithoutLanguage; // form fields before their first text
    int m_codeDepth = 0;
    int m_tableDepth = 0;
    CellCollector* m_cell = nullptr;
    std::string m_textAbove; // the last paragraph with text outside tables, since the last table
    const Include m_include;
    std::string m_story; // the story being read; "" the main one
    // Anchored in the paragraph being read, read right after it (a large main part is parsed a
    // piece at a time: its nodes do not outlive the piece).
    std::vector<pugi::xml_node> m_textBoxes;
    int m_textBoxDepth = 0;                                   // the depth of that paragraph
    std::vector<std::pair<std::string, bool>> m_sectionParts; // relationship id, header (or footer)
};

} // namespace

Document readWordprocessing(Package& pkg, bool tables, const Include& include, bool styles) {
    return DocxReader(pkg, tables, styles, DocxPieces{}, include).read();
}

Document readWordprocessing(Package& pkg, bool tables, const DocxPieces& pieces, const Include& include) {
    return DocxReader(pkg, tables, false, pieces, include).read();
}

} // namespace tabvance::office::detail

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

namespace tabvance::office::detail {
namespace {

bool is(pugi::xml_node n, const char* name) { return std::strcmp(n.name(), name) == 0; }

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
        if (c >= '0' && c <= '9') d = c - '0';
        else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else return std::nullopt;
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
    const double v = std::strtod(s, &end);  // some producers write "1.0" or "720.5"
    if (end == s || std::isnan(v))          // "nan" reads as a number but is none
        return fallback;
    if (v > 1e12) return 1000000000000LL;
    if (v < -1e12) return -1000000000000LL;
    return static_cast<long long>(v);
}

// Run properties that a paste carries, each one unset until something sets it.
struct RunProps {
    std::optional<bool> bold, italic, underline;
    bool colorSet = false;
    std::optional<std::uint32_t> color;  // set but empty: automatic
    std::string language, eastAsianLanguage;  // w:lang's w:val and w:eastAsia; empty: unset

    void over(const RunProps& o) {
        if (o.bold) bold = o.bold;
        if (o.italic) italic = o.italic;
        if (o.underline) underline = o.underline;
        if (o.colorSet) {
            colorSet = true;
            color = o.color;
        }
        if (!o.language.empty()) language = o.language;
        if (!o.eastAsianLanguage.empty()) eastAsianLanguage = o.eastAsianLanguage;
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
};
struct Edges {
    Edge top, bottom, left, right, insideH, insideV;
    void over(const Edges& o) {
        for (auto [mine, theirs] : {std::pair{&top, &o.top}, {&bottom, &o.bottom}, {&left, &o.left},
                                    {&right, &o.right}, {&insideH, &o.insideH}, {&insideV, &o.insideV}})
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
    if (!e.left.set) e.left = parseEdge(n.child("w:start"));
    e.right = parseEdge(n.child("w:right"));
    if (!e.right.set) e.right = parseEdge(n.child("w:end"));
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
void applyLooks(Table& t, const std::vector<CellLook>& looks, const TableLook& table) {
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
        cell.format.top = pick(own.top, table.edges.top, table.edges.insideH, firstRow);
        cell.format.bottom = pick(own.bottom, table.edges.bottom, table.edges.insideH, lastRow);
        cell.format.left = pick(own.left, table.edges.left, table.edges.insideV, firstCol);
        cell.format.right = pick(own.right, table.edges.right, table.edges.insideV, lastCol);
        if (own.fillSet)
            cell.format.fill = own.fill;
        else if (table.fillSet)
            cell.format.fill = table.fill;
        cell.format.vAlign = own.vAlign.value_or(VAlign::Top);
        cell.format.wrap = cell.text.find('\n') != std::string::npos;
    }
}

// Column widths in points from w:tblGrid, when it gives a positive width for every column.
std::vector<double> columnWidths(pugi::xml_node tbl, int columnCount) {
    std::vector<double> widths;
    for (pugi::xml_node gc = tbl.child("w:tblGrid").child("w:gridCol"); gc; gc = gc.next_sibling("w:gridCol"))
        widths.push_back(static_cast<double>(intAttr(gc, "w:w", 0)) / 20.0);
    if (static_cast<int>(widths.size()) >= columnCount && columnCount > 0 &&
        std::all_of(widths.begin(), widths.begin() + columnCount, [](double w) { return w > 0; }))
        return std::vector<double>(widths.begin(), widths.begin() + columnCount);
    return {};
}

class DocxReader {
    // The prefixes this reader compares element and attribute names with.
    static constexpr std::array<std::string_view, 3> kLookedFor{"w", "m", "mc"};

public:
    DocxReader(Package& pkg, bool tables, const Include& include)
        : m_pkg(pkg), m_tables(tables), m_include(include) {}

    Document read() {
        const std::string main = findMainPart();
        const auto xml = parsePart(m_pkg, main, Whitespace::KeepSingle, kLookedFor);
        const pugi::xml_node root = xml->root();
        if (!is(root, "w:document")) {
            const std::string_view local = std::strchr(root.name(), ':') ? std::strchr(root.name(), ':') + 1 : root.name();
            if (local == "workbook")
                fail(m_pkg.name(), "is not a Word document: it is a spreadsheet workbook");
            if (local == "presentation")
                fail(m_pkg.name(), "is not a Word document: it is a presentation");
            fail(m_pkg.name(), "is not a Word document: its main part " + main +
                                   " is not a WordprocessingML document");
        }
        if (m_tables)
            loadStyles(main);
        if (pugi::xml_node body = root.child("w:body"))
            walkBlocks(body, 1);
        flushPending();
        if (m_doc.text.empty())
            m_doc.text = "\r";
        if (m_include.footnotes || m_include.headers)
            readOtherStories(main, root);
        return std::move(m_doc);
    }

private:
    // Notes after the main story, footnotes before endnotes; then each header and footer part
    // once, in the order the sections refer to them (a part several sections share is one).
    void readOtherStories(const std::string& main, pugi::xml_node root) {
        const std::vector<Relationship> rels = readRelationships(m_pkg, main);
        const auto part = [&](const Relationship& r) { return !r.external && m_pkg.has(r.target); };
        if (m_include.footnotes)
            for (const char* kind : {"footnotes", "endnotes"})
                for (const Relationship& r : rels)
                    if (r.type == kind && part(r))
                        readNotes(r.target, kind[0] == 'f' ? "footnote" : "endnote");
        if (!m_include.headers)
            return;
        std::vector<std::string> read;
        for (const pugi::xpath_node& section : root.select_nodes("//w:sectPr"))
            for (pugi::xml_node ref = section.node().first_child(); ref; ref = ref.next_sibling()) {
                const bool header = is(ref, "w:headerReference");
                if (!header && !is(ref, "w:footerReference"))
                    continue;
                const std::string id = attributeByLocalName(ref, "id");
                for (const Relationship& r : rels)
                    if (r.id == id && part(r) && std::find(read.begin(), read.end(), r.target) == read.end()) {
                        read.push_back(r.target);
                        readStory(r.target, header ? "header" : "footer");
                    }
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
            const bool modern = choice && choice.find_node([](pugi::xml_node x) { return is(x, "w:txbxContent"); });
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
            fail(m_pkg.name(), "is refused: its content is nested more than " +
                                   std::to_string(kMaxDepth) + " levels deep");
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
                walkBlocks(n.child("w:sdtContent"), depth + 1);
            else if (is(n, "w:customXml") || is(n, "w:ins") || is(n, "w:moveTo") || is(n, "w:smartTag"))
                walkBlocks(n, depth + 1);
            else if (is(n, "mc:AlternateContent"))
                walkBlocks(alternate(n), depth + 1);
        }
    }

    static pugi::xml_node alternate(pugi::xml_node ac) {
        if (pugi::xml_node fb = ac.child("mc:Fallback"))
            return fb;
        return ac.child("mc:Choice");
    }

    void paragraph(pugi::xml_node p, int depth) {
        checkDepth(depth);
        m_textBoxDepth = depth;
        const pugi::xml_node pPr = p.child("w:pPr");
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
        readTextBoxes(m_textBoxDepth);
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
                       is(n, "w:ins") || is(n, "w:moveTo") || is(n, "w:fldSimple") ||
                       is(n, "w:dir") || is(n, "w:bdo") || is(n, "w:sdtContent")) {
                walkInline(n, out, depth + 1);
            } else if (is(n, "w:sdt")) {
                walkInline(n.child("w:sdtContent"), out, depth + 1);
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
                    out += n.child_value();
            } else if (is(n, "w:r")) {
                run(n, out);
            } else if (std::strncmp(n.name(), "m:", 2) == 0 && !is(n, "m:rPr") && !is(n, "m:ctrlPr")) {
                math(n, out, depth + 1);
            }
        }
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
                    out += n.child_value();
                continue;
            }
            name += 2;
            if (std::strcmp(name, "t") == 0) {
                if (m_codeDepth == 0)
                    out += n.child_value();
            } else if (std::strcmp(name, "fldChar") == 0) {
                field(n.attribute("w:fldCharType").value());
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
                if (end != code && cp > 0)
                    tabvance::utf8::append(out, static_cast<char32_t>(cp));
            }
        }
        if (m_tables && m_cell && out.size() > before &&
            hasVisibleText(std::string_view(out).substr(before)))
            noteRun(r.child("w:rPr"), std::string_view(out).substr(before));
    }

    void field(std::string_view type) {
        if (type == "begin") {
            m_fields.push_back(true);
            ++m_codeDepth;
        } else if (type == "separate") {
            if (!m_fields.empty() && m_fields.back()) {
                m_fields.back() = false;
                --m_codeDepth;
            }
        } else if (type == "end") {
            if (!m_fields.empty()) {
                if (m_fields.back())
                    --m_codeDepth;
                m_fields.pop_back();
            }
        }
    }

    void noteRun(pugi::xml_node rPr, std::string_view text) {
        RunProps p = m_styles->defaultRun();
        if (!m_tableStyle.empty())
            p.over(runOf(m_tableStyle.back()));
        p.over(runOf(m_paraStyle));
        const char* charStyle = val(rPr.child("w:rStyle"));
        if (*charStyle)
            p.over(runOf(charStyle));
        p.over(parseRunProps(rPr));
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
        checkDepth(depth);
        flushPending();
        const bool top = m_cell == nullptr && m_tableDepth == 0;
        ++m_tableDepth;
        const pugi::xml_node tblPr = tbl.child("w:tblPr");
        std::string style = val(tblPr.child("w:tblStyle"));
        if (style.empty())
            style = m_styles->defaultTableStyle();
        m_tableStyle.push_back(style);
        std::vector<pugi::xml_node> rows;
        collect(tbl, "w:tr", rows, depth + 1);
        Table t;
        std::vector<CellLook> looks;  // one per cell of t
        placeRows(rows, top, depth, t, looks);
        m_tableStyle.pop_back();
        --m_tableDepth;
        if (!top || !m_tables)  // without tables, only its cells' text was wanted
            return;
        t.columnWidths = columnWidths(tbl, t.columnCount);
        t.textAbove = cellParagraphText(std::exchange(m_textAbove, {}));
        t.story = m_story;
        applyLooks(t, looks, tableLook(*m_styles, style, tblPr));
        if (t.rowCount > 0)
            m_doc.tables.push_back(std::move(t));
    }

    // The rows of a table on its grid, with their merges. A nested table (top false) only has
    // its cells' content walked, into the cell of the top-level table that holds it; the limits
    // hold for it all the same.
    void placeRows(const std::vector<pugi::xml_node>& rows, bool top, int depth, Table& t,
                   std::vector<CellLook>& looks) {
        MergeGrid grid;
        int rowIndex = 0;
        std::vector<pugi::xml_node> tcs;
        for (pugi::xml_node tr : rows) {
            const pugi::xml_node trPr = tr.child("w:trPr");
            if (trPr.child("w:del") || trPr.child("w:moveFrom"))
                continue;  // a deleted row
            if (rowIndex >= kMaxRows)
                fail(m_pkg.name(), "is refused: a table has more than " + std::to_string(kMaxRows) + " rows");
            long long col = std::clamp<long long>(intAttr(trPr.child("w:gridBefore"), "w:val", 0), 0, kMaxColumns);
            const long long after = std::clamp<long long>(intAttr(trPr.child("w:gridAfter"), "w:val", 0), 0, kMaxColumns);
            tcs.clear();
            collect(tr, "w:tc", tcs, depth + 1);
            grid.startRow();
            for (pugi::xml_node tc : tcs) {
                const pugi::xml_node tcPr = tc.child("w:tcPr");
                if (tcPr.child("w:cellDel"))
                    continue;
                const long long span = std::clamp<long long>(intAttr(tcPr.child("w:gridSpan"), "w:val", 1), 1, kMaxColumns);
                if (col + span > kMaxColumns)
                    fail(m_pkg.name(), "is refused: a table has more than " + std::to_string(kMaxColumns) + " columns");
                if (!top) {
                    walkBlocks(tc, depth + 1);
                    col += span;
                    continue;
                }
                CellCollector collector;
                std::string text = cellContent(tc, collector, depth);
                if (!m_tables) {  // only the cell's text was wanted, and it is in the document's
                    col += span;
                    continue;
                }
                const pugi::xml_node vMerge = tcPr.child("w:vMerge");
                const pugi::xml_node hMerge = tcPr.child("w:hMerge");
                const MergeGrid::Cell place{rowIndex, static_cast<int>(col), static_cast<int>(span), bool(vMerge),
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
                cell.language = std::move(collector.language);
                collector.applyTo(cell.format);
                looks.push_back(cellLook(tcPr));
                t.cells.push_back(std::move(cell));
                grid.anchored(t, place);
                col += span;
            }
            grid.endRow();
            t.columnCount = std::max(t.columnCount, static_cast<int>(std::min<long long>(col + after, kMaxColumns)));
            ++rowIndex;
        }
        t.rowCount = rowIndex;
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
    Document m_doc;
    std::shared_ptr<const Styles> m_styles = std::make_shared<const Styles>();
    std::unordered_map<std::string, RunProps> m_runs;
    std::string m_paraStyle;
    std::vector<std::string> m_tableStyle;
    std::string m_pending;
    std::vector<bool> m_fields;  // open fields, true while in their code part
    int m_codeDepth = 0;
    int m_tableDepth = 0;
    CellCollector* m_cell = nullptr;
    std::string m_textAbove;  // the last paragraph with text outside tables, since the last table
    const Include m_include;
    std::string m_story;                    // the story being read; "" the main one
    std::vector<pugi::xml_node> m_textBoxes;  // anchored in the paragraph being read, not yet read
    int m_textBoxDepth = 0;                   // the depth of that paragraph
};

} // namespace

Document readWordprocessing(Package& pkg, bool tables, const Include& include) {
    return DocxReader(pkg, tables, include).read();
}

} // namespace tabvance::office::detail

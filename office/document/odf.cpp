// OpenDocument text (.odt .ott, flat .fodt): the body's text and its top-level tables.

#include "office/document/internal.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <queue>
#include <sstream>
#include <unordered_map>
#include <utility>

namespace tabvance::office::detail {
namespace {

constexpr std::size_t kMaxTextBytes = 512u << 20;
constexpr long long kMaxCells = 4'000'000;
// Repeat counts (table:number-rows-repeated, table:number-columns-repeated, text:c) let a few
// bytes ask for seconds of work and hundreds of megabytes. So the reader counts its work (a node
// walked: 1, a byte of text made: 1, a cell: kCellWork, about its weight in the model) and
// refuses a document whose work grows past kMaxExpansion times the size of its XML once past
// kExpansionFloor, as a ZIP part is refused past its ratio. A document without repeats never
// comes near: it walks each node once, and its text is a part of its bytes.
constexpr long long kExpansionFloor = 8'000'000;
constexpr long long kMaxExpansion = 64;
constexpr long long kCellWork = 64;

long long count(pugi::xml_node n, const char* attr, long long limit) {
    const pugi::xml_attribute a = n.attribute(attr);
    if (!a)
        return 1;
    const long long v = std::atoll(a.value());
    return std::clamp<long long>(v, 1, limit);
}

std::optional<std::uint32_t> color(const char* s) {
    if (s[0] != '#' || std::strlen(s) != 7)
        return std::nullopt;
    char* end = nullptr;
    const unsigned long v = std::strtoul(s + 1, &end, 16);
    if (*end)
        return std::nullopt;
    return static_cast<std::uint32_t>(v);
}

// A length such as "2.5cm", "1in", "72pt" in points; nullopt when unreadable.
std::optional<double> points(const char* s) {
    char* end = nullptr;
    const double v = std::strtod(s, &end);
    if (end == s || !std::isfinite(v))
        return std::nullopt;
    const std::string_view unit = end;
    if (unit == "pt")
        return v;
    if (unit == "cm")
        return v * 72.0 / 2.54;
    if (unit == "mm")
        return v * 72.0 / 25.4;
    if (unit == "in" || unit == "inch")
        return v * 72.0;
    if (unit == "pc")
        return v * 12.0;
    if (unit == "px")
        return v * 0.75;
    return std::nullopt;
}

Border border(const char* value) {
    // "0.5pt solid #000000", "none", "0.06pt double #ff0000"
    Border b;
    const std::string_view s = value;
    if (s.empty() || s == "none" || s.find("hidden") != std::string_view::npos)
        return b;
    const auto w = points(value).value_or(0.5);
    if (s.find("double") != std::string_view::npos)
        b.style = BorderStyle::Double;
    else if (s.find("dash") != std::string_view::npos)
        b.style = BorderStyle::Dashed;
    else if (s.find("dot") != std::string_view::npos)
        b.style = BorderStyle::Dotted;
    else if (w <= 0.8)
        b.style = BorderStyle::Thin;
    else if (w <= 1.8)
        b.style = BorderStyle::Medium;
    else
        b.style = BorderStyle::Thick;
    if (const auto hash = s.find('#'); hash != std::string_view::npos)
        b.color = color(std::string(s.substr(hash, 7)).c_str()).value_or(0);
    return b;
}

// A table whose spans disagree with its covered cells (a spanned cell repeated across
// columns, a span reaching over real cells of its row or of the rows below) would come out
// with cells that overlap, and no spreadsheet can paste such a table. Where two cells meet,
// the earlier one gives way: a span stops before the next cell of its row, and a span down
// stops above the row where another cell takes one of its columns. Every cell keeps its
// place and its text. The cells are in row-major order; n log n, whatever the spans.
void separateSpans(std::vector<TableCell>& cells) {
    for (std::size_t i = 0; i + 1 < cells.size(); ++i)
        if (cells[i + 1].row == cells[i].row)
            cells[i].colSpan = std::min(cells[i].colSpan, cells[i + 1].col - cells[i].col);
    std::map<int, std::size_t> open; // first column -> a cell spanning down, column ranges disjoint
    std::priority_queue<std::pair<int, int>, std::vector<std::pair<int, int>>, std::greater<>>
        ends; // (end row, first column)
    for (std::size_t i = 0; i < cells.size(); ++i) {
        TableCell& cell = cells[i];
        while (!ends.empty() && ends.top().first <= cell.row) {
            const auto it = open.find(ends.top().second);
            if (it != open.end() && cells[it->second].row + cells[it->second].rowSpan == ends.top().first)
                open.erase(it);
            ends.pop();
        }
        auto it = open.upper_bound(cell.col);
        if (it != open.begin() && std::prev(it)->first + cells[std::prev(it)->second].colSpan > cell.col)
            --it;
        while (it != open.end() && it->first < cell.col + cell.colSpan) {
            TableCell& above = cells[it->second];
            above.rowSpan = cell.row - above.row;
            it = open.erase(it);
        }
        if (cell.rowSpan > 1) {
            open[cell.col] = i;
            ends.emplace(cell.row + cell.rowSpan, cell.col);
        }
    }
}

// The grid positions that the spans of the cells placed so far cover, below and to the right
// of each cell's own position: per column, the row where the cover ends.
class SpanCover {
public:
    // The first column from col on that no span covers in this row.
    long long firstFree(long long row, long long col) const {
        while (col < static_cast<long long>(m_until.size()) && m_until[static_cast<std::size_t>(col)] > row)
            ++col;
        return col;
    }
    void cover(long long row, long long col, long long rowSpan, long long colSpan) {
        if (rowSpan <= 1 && colSpan <= 1)
            return;
        const auto end = static_cast<std::size_t>(std::min<long long>(col + colSpan, kMaxColumns));
        if (m_until.size() < end)
            m_until.resize(end, 0);
        // The cell's own position is behind the row's cursor already.
        for (auto k = static_cast<std::size_t>(col); k < end; ++k)
            m_until[k] = std::max(m_until[k], row + rowSpan);
    }

private:
    std::vector<long long> m_until;
};

struct OdfStyle {
    std::string parent;
    pugi::xml_node node;
};

struct TextProps {
    std::optional<bool> bold, italic, underline;
    bool colorSet = false;
    std::optional<std::uint32_t> color;
};

class OdfReader {
public:
    OdfReader(std::string name, std::size_t xmlBytes, const Include& include)
        : m_name(std::move(name)), m_include(include),
          m_workLimit(std::max(kExpansionFloor, kMaxExpansion * static_cast<long long>(xmlBytes))) {}

    void addStyles(pugi::xml_node container) {
        for (pugi::xml_node s = container.child("style:style"); s; s = s.next_sibling("style:style")) {
            const std::string key =
                std::string(s.attribute("style:family").value()) + "/" + s.attribute("style:name").value();
            m_styles[key] = OdfStyle{s.attribute("style:parent-style-name").value(), s};
        }
        for (pugi::xml_node s = container.child("style:default-style"); s;
             s = s.next_sibling("style:default-style"))
            m_defaults[s.attribute("style:family").value()] = s;
    }

    Document read(pugi::xml_node root) {
        if (!is(root, "office:document-content") && !is(root, "office:document"))
            fail(m_name, "is not a text document: its content is not an OpenDocument document");
        const pugi::xml_node body = root.child("office:body");
        const pugi::xml_node text = body.child("office:text");
        if (!text) {
            if (body.child("office:spreadsheet"))
                fail(m_name, "is not a text document: it is an OpenDocument spreadsheet");
            if (body.child("office:presentation"))
                fail(m_name, "is not a text document: it is an OpenDocument presentation");
            if (!body)
                fail(m_name, "is damaged: its content has no body");
            fail(m_name, "is not a text document: its body holds no text");
        }
        blocks(text, 1);
        if (m_doc.text.empty())
            m_doc.text = "\r";
        for (const char* story : {"footnote", "endnote"}) {
            std::vector<pugi::xml_node> notes;
            for (const Note& note : m_notes)
                if (note.story == story)
                    notes.push_back(note.body);
            if (!notes.empty()) {
                beginStory(story);
                for (const pugi::xml_node body : notes)
                    blocks(body, 1);
                endStory();
            }
        }
        if (m_include.headers)
            readHeaders();
        return std::move(m_doc);
    }

    // The master pages that headers and footers are read from (styles.xml's, or the flat
    // document's own).
    void setMasterStyles(pugi::xml_node masterStyles) { m_masterStyles = masterStyles; }

private:
    struct Note {
        std::string story; // "footnote" or "endnote"
        pugi::xml_node body;
    };

    // Begins a story after the main one: its text and tables are marked as the story's.
    void beginStory(const char* story) {
        m_doc.stories.push_back({m_doc.text.size(), story});
        m_story = story;
        m_textAbove.clear();
    }

    // A story that gave no paragraph is no story.
    void endStory() {
        if (m_doc.stories.back().offset == m_doc.text.size())
            m_doc.stories.pop_back();
    }

    // Every master page's headers and footers (right, first and left pages), each once: a
    // header the same as one read already (a left page's like its right page's) is not read again.
    void readHeaders() {
        std::vector<std::string> read;
        for (pugi::xml_node page = m_masterStyles.child("style:master-page"); page;
             page = page.next_sibling("style:master-page"))
            for (const char* story : {"header", "footer"})
                for (const char* variant : {"", "-first", "-left"}) {
                    const std::string name = std::string("style:") + story + variant;
                    const pugi::xml_node part = page.child(name.c_str());
                    if (!part || std::string_view(part.attribute("style:display").value()) == "false")
                        continue;
                    std::ostringstream xml;
                    for (pugi::xml_node n = part.first_child(); n; n = n.next_sibling())
                        n.print(xml, "", pugi::format_raw);
                    std::string key = story + xml.str();
                    if (std::find(read.begin(), read.end(), key) != read.end())
                        continue;
                    read.push_back(std::move(key));
                    beginStory(story);
                    blocks(part, 1);
                    endStory();
                }
    }

    // The text boxes of a drawing (a frame, a shape), in document order, to be read after the
    // paragraph that anchors them.
    void findTextBoxes(pugi::xml_node n, int depth) {
        checkDepth(depth);
        if (is(n, "draw:text-box")) {
            m_textBoxes.push_back(n);
            return;
        }
        for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
            if (c.type() == pugi::node_element)
                findTextBoxes(c, depth + 1);
    }

    void checkDepth(int depth) {
        if (depth > kMaxDepth)
            fail(m_name,
                 "is refused: its content is nested more than " + std::to_string(kMaxDepth) + " levels deep");
    }

    // Looks a property up through the style's parent chain and then the family default.
    template <typename F>
    void lookup(const char* family, const std::string& name, F f) {
        if (lookupOwn(family, name, f))
            return;
        auto d = m_defaults.find(family);
        if (d != m_defaults.end())
            f(d->second);
    }

    // The same through the style's parent chain alone; true once f said it found it.
    template <typename F>
    bool lookupOwn(const char* family, const std::string& name, F f) {
        std::string current = name;
        for (int i = 0; i < 24 && !current.empty(); ++i) {
            auto it = m_styles.find(std::string(family) + "/" + current);
            if (it == m_styles.end())
                break;
            if (f(it->second.node))
                return true;
            if (it->second.parent == current)
                break;
            current = it->second.parent;
        }
        return false;
    }

    void textProps(const char* family, const std::string& name, TextProps& p) {
        auto take = [&](pugi::xml_node style) {
            const pugi::xml_node tp = style.child("style:text-properties");
            if (!p.bold)
                if (auto a = tp.attribute("fo:font-weight"))
                    p.bold = std::string_view(a.value()) == "bold" || std::atoi(a.value()) >= 600;
            if (!p.italic)
                if (auto a = tp.attribute("fo:font-style"))
                    p.italic = std::string_view(a.value()) != "normal";
            if (!p.underline)
                if (auto a = tp.attribute("style:text-underline-style"))
                    p.underline = std::string_view(a.value()) != "none";
            if (!p.colorSet)
                if (auto a = tp.attribute("fo:color")) {
                    p.colorSet = true;
                    p.color = color(a.value());
                }
            if (auto a = tp.attribute("style:use-window-font-color");
                a && std::string_view(a.value()) == "true" && !p.colorSet) {
                p.colorSet = true;
                p.color.reset();
            }
            return false;
        };
        lookup(family, name, take);
    }

    void blocks(pugi::xml_node parent, int depth) {
        checkDepth(depth);
        for (pugi::xml_node n = parent.first_child(); n; n = n.next_sibling()) {
            work(1);
            if (n.type() != pugi::node_element)
                continue;
            if (is(n, "text:p") || is(n, "text:h"))
                paragraph(n, depth + 1);
            else if (is(n, "table:table"))
                table(n, depth + 1);
            else if (is(n, "text:list") || is(n, "text:list-item") || is(n, "text:list-header") ||
                     is(n, "text:section") || is(n, "text:index-body") || is(n, "text:index-title") ||
                     is(n, "text:numbered-paragraph") || is(n, "office:text"))
                blocks(n, depth + 1);
            else if (std::strncmp(n.name(), "text:", 5) == 0 && n.child("text:index-body"))
                blocks(n.child("text:index-body"), depth + 1);
            else if (is(n, "office:forms"))
                indexControls(n, depth + 1);
            else if (is(n, "text:user-field-decls"))
                userFields(n);
            else if (std::strncmp(n.name(), "x:", 2) == 0 || std::strncmp(n.name(), "loext:", 6) == 0 ||
                     std::strncmp(n.name(), "field:", 6) == 0)
                blocks(n, depth + 1); // e.g. LibreOffice's own wrappers
        }
    }

    void paragraph(pugi::xml_node p, int depth) {
        ++m_paragraphSerial;
        const std::string style = p.attribute("text:style-name").value();
        m_paraStyle = style;
        if (m_cell && !m_cell->sawParagraph) {
            m_cell->sawParagraph = true;
            lookup("paragraph", style, [&](pugi::xml_node s) {
                const auto a = s.child("style:paragraph-properties").attribute("fo:text-align");
                if (!a)
                    return false;
                const std::string_view v = a.value();
                if (v == "start" || v == "left")
                    m_cell->firstAlign = HAlign::Left;
                else if (v == "center")
                    m_cell->firstAlign = HAlign::Center;
                else if (v == "end" || v == "right")
                    m_cell->firstAlign = HAlign::Right;
                else if (v == "justify")
                    m_cell->firstAlign = HAlign::Justify;
                return true;
            });
        }
        std::string text;
        bool lastSpace = true; // leading white space of a paragraph is dropped
        m_textBoxDepth = depth;
        inlines(p, text, lastSpace, std::string(), depth + 1);
        emit(text);
        while (!m_textBoxes.empty()) {
            const std::vector<pugi::xml_node> boxes = std::exchange(m_textBoxes, {});
            for (const pugi::xml_node box : boxes)
                blocks(box, depth + 1);
        }
    }

    void work(long long units) {
        m_work += units;
        if (m_work > m_workLimit)
            fail(m_name, "is refused: its repeated cells, rows or spaces would make it more than " +
                             std::to_string(kMaxExpansion) + " times larger than its content");
    }

    // Space runs multiply a few bytes into many: the text is refused before it outgrows the limit.
    void checkTextSize(const std::string& paragraph) const {
        if (m_doc.text.size() + paragraph.size() > kMaxTextBytes)
            fail(m_name,
                 "is refused: its text would be larger than " + std::to_string(kMaxTextBytes >> 20) + " MB");
    }

    void emit(const std::string& text) {
        m_doc.text += text;
        m_doc.text += '\r';
        checkTextSize({});
        if (!m_cell && m_tableDepth == 0 && text.find_first_not_of(" \t\v") != std::string::npos)
            m_textAbove = text;
        if (m_cell) {
            std::string t = text;
            for (char& c : t)
                if (c == '\v')
                    c = '\n';
            m_cell->paragraphs.push_back(std::move(t));
        }
    }

    void inlines(pugi::xml_node parent, std::string& out, bool& lastSpace, const std::string& spanStyle,
                 int depth) {
        checkDepth(depth);
        for (pugi::xml_node n = parent.first_child(); n; n = n.next_sibling()) {
            work(1);
            if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) {
                const std::size_t before = out.size();
                for (const char* c = n.value(); *c; ++c) {
                    if (*c == ' ' || *c == '\t' || *c == '\n' || *c == '\r') {
                        if (!lastSpace)
                            out += ' ';
                        lastSpace = true;
                    } else {
                        out += *c;
                        lastSpace = false;
                    }
                }
                work(static_cast<long long>(out.size() - before));
                const bool visible =
                    out.size() > before && out.find_first_not_of(' ', before) != std::string::npos;
                if (m_cell && visible)
                    noteRun(spanStyle, std::string_view(out).substr(before));
                if (visible && !m_fieldsWithoutLanguage.empty()) {
                    const std::string language =
                        languageOf(spanStyle, hasEastAsianText(std::string_view(out).substr(before)));
                    for (const std::size_t i : m_fieldsWithoutLanguage)
                        m_doc.fields[i].language = language;
                    m_fieldsWithoutLanguage.clear();
                }
                continue;
            }
            if (n.type() != pugi::node_element)
                continue;
            if (is(n, "text:s")) {
                const long long spaces = count(n, "text:c", 10000);
                work(spaces);
                out.append(static_cast<std::size_t>(spaces), ' ');
                lastSpace = false;
                checkTextSize(out);
            } else if (is(n, "text:tab")) {
                out += '\t';
                lastSpace = false;
            } else if (is(n, "text:line-break")) {
                out += '\v';
                lastSpace = false;
            } else if (is(n, "draw:control")) {
                formControl(n.attribute("draw:control").value());
            } else if (is(n, "text:text-input") || is(n, "loext:content-control")) {
                const std::size_t field = contentControl(n);
                const std::size_t before = out.size();
                inlines(n, out, lastSpace, spanStyle, depth + 1);
                setShownText(field, std::string_view(out).substr(before));
            } else if (is(n, "field:fieldmark") || is(n, "field:fieldmark-start")) {
                fieldmark(n, out);
            } else if (is(n, "field:fieldmark-end")) {
                endFieldmark(out);
            } else if (is(n, "text:note")) {
                if (m_include.footnotes && m_story.empty())
                    m_notes.push_back({std::string_view(n.attribute("text:note-class").value()) == "endnote"
                                           ? "endnote"
                                           : "footnote",
                                       n.child("text:note-body")});
            } else if (m_include.textBoxes && std::strncmp(n.name(), "draw:", 5) == 0) {
                findTextBoxes(n, m_textBoxDepth + 1);
            } else if (is(n, "office:annotation") || is(n, "text:ruby-text") ||
                       is(n, "text:tracked-changes") || std::strncmp(n.name(), "draw:", 5) == 0 ||
                       is(n, "text:soft-page-break") || is(n, "office:annotation-end")) {
                continue;
            } else if (is(n, "text:span")) {
                const char* s = n.attribute("text:style-name").value();
                const std::size_t before = out.size();
                inlines(n, out, lastSpace, *s ? std::string(s) : spanStyle, depth + 1);
                if (*s)
                    drawnSymbols(s, out, before);
            } else {
                inlines(n, out, lastSpace, spanStyle, depth + 1);
            }
        }
    }

    // ---- Form fields ----

    // A field is in the language of the first text shown after it begins, as a table cell is:
    // numbers and dates in it read by that language's rules.
    std::size_t addField(FormField f) {
        m_doc.fields.push_back(std::move(f));
        m_fieldsWithoutLanguage.push_back(m_doc.fields.size() - 1);
        return m_doc.fields.size() - 1;
    }

    // A paragraph's text drawn in a symbol font holds the font's private-use code points
    // (U+F0FE): the check marks and boxes among them become their characters.
    void drawnSymbols(const std::string& style, std::string& out, std::size_t from) {
        if (out.find("\xEF\x83", from) == std::string::npos &&
            out.find("\xEF\x82", from) == std::string::npos &&
            out.find("\xEF\x81", from) == std::string::npos &&
            out.find("\xEF\x80", from) == std::string::npos)
            return; // nothing in U+F000..U+F0FF
        std::string font;
        lookup("text", style, [&](pugi::xml_node s) {
            const pugi::xml_node tp = s.child("style:text-properties");
            font = tp.attribute("style:font-name").value();
            if (font.empty())
                font = tp.attribute("fo:font-family").value();
            return !font.empty();
        });
        if (font.empty())
            return;
        std::string mapped = out.substr(0, from);
        for (char32_t c : tabvance::utf8::decode(std::string_view(out).substr(from)))
            tabvance::utf8::append(mapped, symbolFontCharacter(font, c).value_or(c));
        out = std::move(mapped);
    }

    // The form controls of office:forms by their id, for the draw:control that places each.
    void indexControls(pugi::xml_node parent, int depth) {
        checkDepth(depth);
        for (pugi::xml_node n = parent.first_child(); n; n = n.next_sibling()) {
            work(1);
            if (n.type() != pugi::node_element)
                continue;
            if (is(n, "form:form")) {
                indexControls(n, depth + 1);
                continue;
            }
            const char* id = n.attribute("xml:id").value();
            if (!*id)
                id = n.attribute("form:id").value();
            if (*id)
                m_controls.emplace(id, n);
        }
    }

    static std::string firstOf(pugi::xml_node n, std::initializer_list<const char*> attributes) {
        for (const char* a : attributes)
            if (const pugi::xml_attribute v = n.attribute(a))
                return v.value();
        return {};
    }

    // A form control placed in the text: its current value, else the value it starts with.
    void formControl(const std::string& id) {
        const auto it = m_controls.find(id);
        if (it == m_controls.end())
            return;
        const pugi::xml_node c = it->second;
        FormField f;
        f.name = c.attribute("form:name").value();
        if (is(c, "form:checkbox")) {
            f.kind = FormField::Kind::CheckBox;
            f.checked = firstOf(c, {"form:current-state", "form:state"}) == "checked";
        } else if (is(c, "form:listbox")) {
            f.kind = FormField::Kind::DropDown;
            for (const char* selected : {"form:current-selected", "form:selected"}) {
                for (pugi::xml_node o = c.child("form:option"); o && f.text.empty();
                     o = o.next_sibling("form:option"))
                    if (std::string_view(o.attribute(selected).value()) == "true")
                        f.text = firstOf(o, {"form:label", "form:value"});
                if (!f.text.empty())
                    break;
            }
        } else if (is(c, "form:radio")) {
            radioButton(c);
            return;
        } else if (is(c, "form:date")) {
            f.kind = FormField::Kind::Date;
            f.text = firstOf(c, {"form:current-value", "form:value"});
            f.date = parseFieldDate(f.text);
        } else if (is(c, "form:combobox") || is(c, "form:text") || is(c, "form:textarea") ||
                   is(c, "form:formatted-text") || is(c, "form:number")) {
            f.kind = is(c, "form:combobox") ? FormField::Kind::ComboBox : FormField::Kind::Text;
            f.text = firstOf(c, {"form:current-value", "form:value"});
        } else {
            return; // buttons, frames, hidden values: no one fills them in
        }
        addField(std::move(f));
    }

    // Option buttons of one name in one form are a group, of which one is chosen: the group is
    // one field, found where its first button stands, whose value is the chosen button's label
    // (else its value), as a drop-down's is its chosen entry.
    void radioButton(pugi::xml_node c) {
        const std::string name = c.attribute("form:name").value();
        const auto [group, added] =
            m_radioGroups.try_emplace({c.parent().internal_object(), name}, m_doc.fields.size());
        if (added) {
            FormField f;
            f.kind = FormField::Kind::DropDown;
            f.name = name;
            addField(std::move(f));
        }
        if (firstOf(c, {"form:current-selected", "form:selected"}) == "true")
            m_doc.fields[group->second].text = firstOf(c, {"form:label", "form:value"});
    }

    // User fields: the values a document's author declared once and shows where wanted.
    void userFields(pugi::xml_node decls) {
        for (pugi::xml_node d = decls.child("text:user-field-decl"); d;
             d = d.next_sibling("text:user-field-decl")) {
            work(1);
            FormField f;
            f.name = d.attribute("text:name").value();
            const std::string_view type = d.attribute("office:value-type").value();
            if (type == "boolean") {
                f.kind = FormField::Kind::CheckBox;
                f.checked = std::string_view(d.attribute("office:boolean-value").value()) == "true";
            } else if (type == "date") {
                f.kind = FormField::Kind::Date;
                f.text = d.attribute("office:date-value").value();
                f.date = parseFieldDate(f.text);
            } else if (type == "string") {
                f.text = d.attribute("office:string-value").value();
            } else {
                f.text = d.attribute("office:value").value();
            }
            addField(std::move(f));
        }
    }

    // A text input field, or a content control as LibreOffice writes it; its index.
    std::size_t contentControl(pugi::xml_node n) {
        FormField f;
        auto flag = [&](const char* a) { return std::string_view(n.attribute(a).value()) == "true"; };
        if (is(n, "text:text-input")) {
            f.name = n.attribute("text:description").value();
        } else {
            f.name = n.attribute("loext:tag").value();
            if (f.name.empty())
                f.name = n.attribute("loext:alias").value();
            if (flag("loext:checkbox")) {
                f.kind = FormField::Kind::CheckBox;
                f.checked = flag("loext:checked");
            } else if (flag("loext:date")) {
                f.kind = FormField::Kind::Date;
                f.dateFormat = n.attribute("loext:date-format").value();
                if (!flag("loext:showing-place-holder"))
                    f.date = parseFieldDate(n.attribute("loext:current-date").value());
            } else if (flag("loext:picture")) {
                f.kind = FormField::Kind::Picture;
            } else if (flag("loext:combobox")) {
                f.kind = FormField::Kind::ComboBox;
            } else if (flag("loext:dropdown") || n.child("loext:list-item")) {
                f.kind = FormField::Kind::DropDown;
            }
        }
        m_placeholder.resize(m_doc.fields.size() + 1, false);
        m_placeholder.back() = flag("loext:showing-place-holder");
        return addField(std::move(f));
    }

    void setShownText(std::size_t index, std::string_view shown) {
        FormField& f = m_doc.fields[index];
        if (m_placeholder[index] || f.kind == FormField::Kind::Picture)
            return;
        f.text = shown;
        for (char& c : f.text)
            if (c == '\v')
                c = '\n';
    }

    // A legacy form field as LibreOffice keeps it: a fieldmark. A check box shows its box.
    void fieldmark(pugi::xml_node n, std::string& out) {
        const std::string_view type = n.attribute("field:type").value();
        const bool start = is(n, "field:fieldmark-start");
        FormField f;
        f.name = n.attribute("text:name").value();
        if (f.name.rfind("__Fieldmark__", 0) == 0)
            f.name.clear(); // a name the word processor made up, not the form's author
        std::vector<std::string> entries;
        long long selected = 0;
        for (pugi::xml_node p = n.child("field:param"); p; p = p.next_sibling("field:param")) {
            const std::string_view name = p.attribute("field:name").value();
            const char* value = p.attribute("field:value").value();
            if (name == "Checkbox_Checked")
                f.checked = std::string_view(value) == "true";
            else if (name == "Dropdown_ListEntry")
                entries.emplace_back(value);
            else if (name == "Dropdown_Selected")
                selected = std::atoll(value);
        }
        std::optional<std::size_t> index;
        if (type.ends_with(".FORMCHECKBOX")) {
            f.kind = FormField::Kind::CheckBox;
            f.text = f.checked ? "\u2612" : "\u2610";
            if (!start)
                out += f.text;
            index = m_doc.fields.size();
        } else if (type.ends_with(".FORMDROPDOWN")) {
            f.kind = FormField::Kind::DropDown;
            if (selected >= 0 && selected < static_cast<long long>(entries.size()))
                f.text = entries[static_cast<std::size_t>(selected)];
            index = m_doc.fields.size();
        } else if (type.ends_with(".FORMTEXT")) {
            index = m_doc.fields.size();
        }
        if (index)
            addField(std::move(f));
        if (start)
            m_openMarks.push_back({index, out.size(), m_paragraphSerial});
    }

    void endFieldmark(const std::string& out) {
        if (m_openMarks.empty())
            return;
        const OpenMark mark = m_openMarks.back();
        m_openMarks.pop_back();
        if (!mark.field || mark.paragraph != m_paragraphSerial || mark.start > out.size())
            return;
        FormField& f = m_doc.fields[*mark.field];
        if (f.kind != FormField::Kind::Text)
            return;
        f.text = out.substr(mark.start);
        if (f.text.find_first_not_of("\xE2\x80\x82") == std::string::npos)
            f.text.clear();
    }

    void noteRun(const std::string& spanStyle, std::string_view text) {
        TextProps p;
        if (!spanStyle.empty())
            textProps("text", spanStyle, p);
        textProps("paragraph", m_paraStyle, p);
        m_cell->noteRun({p.bold.value_or(false), p.italic.value_or(false), p.underline.value_or(false),
                         p.colorSet ? p.color : std::nullopt});
        if (m_cell->language.empty())
            m_cell->noteLanguage(languageOf(spanStyle, hasEastAsianText(text)));
    }

    // The language tag ("de-DE") of text in a span of this style in the current paragraph:
    // fo:language and fo:country (style:language-asian and style:country-asian for East Asian
    // text) of the span's style, else of the paragraph's style, else of the defaults.
    std::string languageOf(const std::string& spanStyle, bool eastAsian) {
        const char* languageAttr = eastAsian ? "style:language-asian" : "fo:language";
        const char* countryAttr = eastAsian ? "style:country-asian" : "fo:country";
        std::string tag;
        auto take = [&](pugi::xml_node style) {
            const pugi::xml_node tp = style.child("style:text-properties");
            const std::string_view language = tp.attribute(languageAttr).value();
            if (language.empty())
                return false;
            if (language != "none" && language != "zxx") { // text in no language
                tag = language;
                const std::string_view country = tp.attribute(countryAttr).value();
                if (!country.empty() && country != "none")
                    tag += "-" + std::string(country);
            }
            return true;
        };
        bool found = false;
        if (!spanStyle.empty())
            lookupOwn("text", spanStyle, [&](pugi::xml_node s) { return found = take(s); });
        if (!found)
            lookup("paragraph", m_paraStyle, take);
        return tag;
    }

    struct Row {
        pugi::xml_node node;
        long long repeat;
    };

    void collectRows(pugi::xml_node parent, std::vector<Row>& rows, int depth) {
        checkDepth(depth);
        for (pugi::xml_node n = parent.first_child(); n; n = n.next_sibling()) {
            work(1);
            if (is(n, "table:table-row"))
                rows.push_back({n, count(n, "table:number-rows-repeated", kMaxRows)});
            else if (is(n, "table:table-header-rows") || is(n, "table:table-rows") ||
                     is(n, "table:table-row-group"))
                collectRows(n, rows, depth + 1);
        }
    }

    void collectColumns(pugi::xml_node parent, std::vector<double>& widths, bool& known, int depth) {
        checkDepth(depth);
        for (pugi::xml_node n = parent.first_child(); n; n = n.next_sibling()) {
            if (is(n, "table:table-column")) {
                const long long rep = count(n, "table:number-columns-repeated", kMaxColumns);
                std::optional<double> w;
                lookup("table-column", n.attribute("table:style-name").value(), [&](pugi::xml_node s) {
                    const auto a = s.child("style:table-column-properties").attribute("style:column-width");
                    if (!a)
                        return false;
                    w = points(a.value());
                    return true;
                });
                if (!w)
                    known = false;
                const long long more = std::min(rep, kMaxColumns - static_cast<long long>(widths.size()));
                work(1 + more);
                widths.insert(widths.end(), static_cast<std::size_t>(more), w.value_or(0));
            } else if (is(n, "table:table-columns") || is(n, "table:table-header-columns") ||
                       is(n, "table:table-column-group")) {
                collectColumns(n, widths, known, depth + 1);
            }
        }
    }

    void table(pugi::xml_node tbl, int depth) {
        checkDepth(depth);
        const bool top = m_cell == nullptr && m_tableDepth == 0;
        ++m_tableDepth;
        std::vector<Row> rows;
        collectRows(tbl, rows, depth + 1);
        Table t;
        SpanCover spans;
        long long rowIndex = 0;
        for (const Row& row : rows) {
            for (long long rep = 0; rep < row.repeat; ++rep) {
                work(1);
                if (rowIndex >= kMaxRows)
                    fail(m_name, "is refused: a table has more than " + std::to_string(kMaxRows) + " rows");
                long long col = 0;
                for (pugi::xml_node c = row.node.first_child(); c; c = c.next_sibling()) {
                    work(1);
                    const bool covered = is(c, "table:covered-table-cell");
                    if (!covered && !is(c, "table:table-cell"))
                        continue;
                    const long long repeat = count(c, "table:number-columns-repeated", kMaxColumns);
                    if (col + repeat > kMaxColumns)
                        fail(m_name,
                             "is refused: a table has more than " + std::to_string(kMaxColumns) + " columns");
                    for (long long k = 0; k < repeat; ++k, ++col) {
                        // Some producers leave out the covered cells that should follow a
                        // span: a real cell goes to the first position no span covers.
                        if (!covered)
                            col = spans.firstFree(rowIndex, col);
                        if (col >= kMaxColumns)
                            fail(m_name, "is refused: a table has more than " + std::to_string(kMaxColumns) +
                                             " columns");
                        // Every cell counts, covered and nested ones too: repeat counts multiply,
                        // and a few bytes could otherwise ask for billions of cells.
                        if (++m_cellCount > kMaxCells)
                            fail(m_name, "is refused: its tables have more than " +
                                             std::to_string(kMaxCells) + " cells");
                        work(kCellWork);
                        spans.cover(rowIndex, col, count(c, "table:number-rows-spanned", kMaxRows),
                                    count(c, "table:number-columns-spanned", kMaxColumns - col));
                        if (covered || !top) {
                            blocks(c, depth + 1); // a covered cell's content still belongs to the text
                            continue;
                        }
                        cell(c, t, static_cast<int>(rowIndex), static_cast<int>(col), depth + 1);
                    }
                }
                t.columnCount = std::max(t.columnCount, static_cast<int>(col));
                ++rowIndex;
            }
        }
        --m_tableDepth;
        if (!top)
            return;
        t.rowCount = static_cast<int>(rowIndex);
        std::vector<double> widths;
        bool known = true;
        collectColumns(tbl, widths, known, depth + 1);
        separateSpans(t.cells);
        for (TableCell& c : t.cells) {
            t.columnCount = std::max(t.columnCount, c.col + c.colSpan);
            c.rowSpan = std::min(c.rowSpan, t.rowCount - c.row);
        }
        if (known && static_cast<int>(widths.size()) >= t.columnCount && t.columnCount > 0)
            t.columnWidths.assign(widths.begin(), widths.begin() + t.columnCount);
        t.textAbove = std::exchange(m_textAbove, {});
        t.story = m_story;
        for (char& c : t.textAbove)
            if (c == '\v')
                c = '\n';
        if (t.rowCount > 0)
            m_doc.tables.push_back(std::move(t));
    }

    void cell(pugi::xml_node c, Table& t, int row, int col, int depth) {
        CellCollector collector;
        m_cell = &collector;
        blocks(c, depth);
        m_cell = nullptr;
        TableCell cell;
        cell.row = row;
        cell.col = col;
        cell.rowSpan = static_cast<int>(count(c, "table:number-rows-spanned", kMaxRows));
        cell.colSpan = static_cast<int>(count(c, "table:number-columns-spanned", kMaxColumns - col));
        cell.text = collector.text();
        CellFormat f;
        collector.applyTo(f);
        f.vAlign = VAlign::Top;
        f.wrap = cell.text.find('\n') != std::string::npos;
        bool fillDone = false, valignDone = false;
        bool sides[4] = {false, false, false, false};
        lookup("table-cell", c.attribute("table:style-name").value(), [&](pugi::xml_node s) {
            const pugi::xml_node p = s.child("style:table-cell-properties");
            if (!fillDone)
                if (auto a = p.attribute("fo:background-color")) {
                    fillDone = true;
                    f.fill = color(a.value());
                }
            if (!valignDone)
                if (auto a = p.attribute("style:vertical-align")) {
                    valignDone = true;
                    const std::string_view v = a.value();
                    f.vAlign = v == "middle" ? VAlign::Center : v == "bottom" ? VAlign::Bottom : VAlign::Top;
                }
            const char* names[4] = {"fo:border-top", "fo:border-bottom", "fo:border-left", "fo:border-right"};
            Border* targets[4] = {&f.top, &f.bottom, &f.left, &f.right};
            for (int i = 0; i < 4; ++i) {
                if (sides[i])
                    continue;
                pugi::xml_attribute a = p.attribute(names[i]);
                if (!a)
                    a = p.attribute("fo:border");
                if (a) {
                    sides[i] = true;
                    *targets[i] = border(a.value());
                }
            }
            return false;
        });
        t.addCell(std::move(cell), f, collector.language);
    }

    std::string m_name;
    Document m_doc;
    std::unordered_map<std::string, OdfStyle> m_styles;
    std::unordered_map<std::string, pugi::xml_node> m_defaults;
    std::string m_paraStyle;
    CellCollector* m_cell = nullptr;
    std::unordered_map<std::string, pugi::xml_node> m_controls; // form controls by id
    // Option button groups by their form and name: their field.
    std::map<std::pair<const pugi::xml_node_struct*, std::string>, std::size_t> m_radioGroups;
    std::vector<bool> m_placeholder; // per form field: a content control showing its placeholder
    std::vector<std::size_t> m_fieldsWithoutLanguage; // form fields before their first text
    struct OpenMark {
        std::optional<std::size_t> field; // the form field it is
        std::size_t start = 0;            // where its result begins in the paragraph
        long long paragraph = 0;
    };
    std::vector<OpenMark> m_openMarks;
    long long m_paragraphSerial = 0;
    std::string m_textAbove; // the last paragraph with text outside tables, since the last table
    const Include m_include;
    std::string m_story;                     // the story being read; "" the main one
    std::vector<Note> m_notes;               // the main story's notes, read after it
    std::vector<pugi::xml_node> m_textBoxes; // anchored in the paragraph being read, not yet read
    int m_textBoxDepth = 0;                  // the depth of that paragraph
    pugi::xml_node m_masterStyles;
    int m_tableDepth = 0;
    long long m_cellCount = 0;
    long long m_work = 0;
    long long m_workLimit;
};

} // namespace

Document readOdfPackage(Package& pkg, const Include& include) {
    if (pkg.has("mimetype")) {
        const std::string mime = pkg.read("mimetype");
        if (mime.rfind("application/vnd.oasis.opendocument.", 0) == 0 &&
            mime.find("opendocument.text") == std::string::npos)
            fail(pkg.name(), "is not a text document: it is an OpenDocument file of type " +
                                 mime.substr(std::strlen("application/vnd.oasis.opendocument.")));
    }
    if (pkg.has("META-INF/manifest.xml")) {
        const auto manifest = parsePart(pkg, "META-INF/manifest.xml", Whitespace::KeepSingle);
        for (pugi::xml_node e = manifest->root().child("manifest:file-entry"); e;
             e = e.next_sibling("manifest:file-entry"))
            if (std::string_view(e.attribute("manifest:full-path").value()) == "content.xml" &&
                e.child("manifest:encryption-data"))
                fail(pkg.name(), "is password-protected: Tabvance cannot read encrypted documents");
    }
    if (!pkg.has("content.xml"))
        fail(pkg.name(), "is not a text document: the package has no content.xml");
    const auto content = parsePart(pkg, "content.xml", Whitespace::KeepAll);
    OdfReader reader(pkg.name(), content->text.size(), include);
    std::unique_ptr<XmlPart> styles;
    if (pkg.has("styles.xml")) {
        // Headers and footers are text like the body's: a space between two spans is a word's end.
        styles = parsePart(pkg, "styles.xml", Whitespace::KeepAll);
        reader.addStyles(styles->root().child("office:styles"));
        reader.addStyles(styles->root().child("office:automatic-styles"));
        reader.setMasterStyles(styles->root().child("office:master-styles"));
    }
    reader.addStyles(content->root().child("office:automatic-styles"));
    return reader.read(content->root());
}

Document readOdfFlat(const std::string& xml, const std::string& fileName, const Include& include) {
    const auto doc = parseXml(xml, fileName, "the document", Whitespace::KeepAll);
    OdfReader reader(fileName, xml.size(), include);
    reader.addStyles(doc->root().child("office:styles"));
    reader.addStyles(doc->root().child("office:automatic-styles"));
    reader.setMasterStyles(doc->root().child("office:master-styles"));
    return reader.read(doc->root());
}

} // namespace tabvance::office::detail

// HTML documents: web pages, and the pages that web applications save under a .doc name for
// Word to open. libxml2's HTML parser builds the tree, with nothing loaded from outside (no
// network, no DTD); this reader walks the tree into Word's Range text and the top-level tables,
// as a word processor opening the page shows them.

#include "office/document/internal.h"

#include <libxml/HTMLparser.h>
#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <mutex>
#include <memory>
#include <optional>
#include <utility>

namespace tabvance::office::detail {

namespace {

// What HTML allows of spans: browsers take a larger colspan as 1000 and a larger rowspan as
// 65534, and so does this reader, within the sheet's limits.
constexpr int kMaxColSpan = 1000;
constexpr int kMaxRowSpan = 65534;

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool isHtmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

bool startsWithNoCase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (lowerAscii(s[i]) != prefix[i])
            return false;
    return true;
}

// The head of the file as ASCII: a UTF-16 file's every other byte.
std::string asciiHead(std::string_view bytes, std::size_t size) {
    std::size_t step = 1, at = 0;
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
        at = 3;
    } else if (bytes.substr(0, 2) == "\xFF\xFE") {
        step = 2;
        at = 2;
    } else if (bytes.substr(0, 2) == "\xFE\xFF") {
        step = 2;
        at = 3;
    }
    std::string out;
    for (; at < bytes.size() && out.size() < size; at += step)
        out += bytes[at];
    return out;
}

// The charset a <meta> tag of the head names ("windows-1252"), as browsers look for it before
// parsing; empty when none does. Only names an iconv may take are returned.
std::string metaCharset(std::string_view bytes) {
    const std::string head = asciiHead(bytes, 8192);
    std::string lowered = head;
    for (char& c : lowered)
        c = lowerAscii(c);
    for (std::size_t at = lowered.find("<meta"); at != std::string::npos;
         at = lowered.find("<meta", at + 5)) {
        const std::size_t end = lowered.find('>', at);
        const std::string_view tag =
            std::string_view(lowered).substr(at, end == std::string::npos ? std::string::npos : end - at);
        std::size_t k = tag.find("charset");
        if (k == std::string_view::npos)
            continue;
        k += 7;
        while (k < tag.size() && isHtmlSpace(tag[k]))
            ++k;
        if (k >= tag.size() || tag[k] != '=')
            continue;
        ++k;
        while (k < tag.size() && (isHtmlSpace(tag[k]) || tag[k] == '"' || tag[k] == '\''))
            ++k;
        std::string name;
        while (k < tag.size() && name.size() < 40 &&
               (std::isalnum(static_cast<unsigned char>(tag[k])) || tag[k] == '-' || tag[k] == '_' ||
                tag[k] == '.' || tag[k] == ':'))
            name += tag[k++];
        if (!name.empty())
            return name;
    }
    return {};
}

// The page's text as UTF-8: a byte order mark first, then the charset its <meta> names, then
// UTF-8 when the bytes are valid UTF-8, else Windows-1252 (which browsers take for Latin-1 and
// ASCII too).
std::string decodeHtml(std::string_view bytes) {
    const bool bom = bytes.substr(0, 3) == "\xEF\xBB\xBF" || bytes.substr(0, 2) == "\xFF\xFE" ||
                     bytes.substr(0, 2) == "\xFE\xFF";
    if (bom)
        return decodeText(bytes);
    std::string charset = metaCharset(bytes);
    if (charset == "iso-8859-1" || charset == "latin1" || charset == "us-ascii" || charset == "ascii" ||
        charset == "iso8859-1" || charset == "cp1252")
        charset = "windows-1252";
    // A page that says UTF-16 without a byte order mark is read as browsers read it: as UTF-8.
    if (charset.starts_with("utf-16") || charset.starts_with("utf-32") || charset == "utf-8" ||
        charset == "utf8")
        charset.clear();
    if (!charset.empty()) {
        CharsetDecoder decoder(charset.c_str());
        std::string out;
        if (decoder.usable() && decoder.decode(bytes, out, Misfit::Replace))
            return out;
    }
    if (utf8::isWellFormed(bytes))
        return std::string(bytes);
    CharsetDecoder windows1252("WINDOWS-1252");
    if (!windows1252.usable())
        throw Error("cannot be read: the system has no converter from WINDOWS-1252");
    std::string out;
    windows1252.decode(bytes, out, Misfit::Replace);
    return out;
}

// Word's web pages wrap what only Word draws in "<![if !supportLists]>" ... "<![endif]>". Browsers
// take each marker for a comment (HTML's bogus comment) and show what lies between; libxml2
// would show the markers as text, so they go before it parses.
void dropConditionalMarkers(std::string& text) {
    std::string out;
    std::size_t from = 0;
    for (std::size_t at = text.find("<!["); at != std::string::npos; at = text.find("<![", at + 3)) {
        const std::string_view rest = std::string_view(text).substr(at + 3, 200);
        if (!startsWithNoCase(rest, "if") && !startsWithNoCase(rest, "endif]"))
            continue;
        const std::size_t end = rest.find('>');
        if (end == std::string_view::npos || rest.substr(0, end).find('<') != std::string_view::npos)
            continue;
        out.append(text, from, at - from);
        from = at + 3 + end + 1;
        at = from - 3;
    }
    if (from == 0)
        return;
    out.append(text, from, std::string::npos);
    text = std::move(out);
}

void ignoreMessage(void*, const char*, ...) {}
void ignoreError(void*, xmlErrorPtr) {}

// libxml2 is set up once per process, before any thread parses; its messages are its own
// business (the parse is told not to report errors, and these are what is left).
void prepareLibxml() {
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
    xmlSetGenericErrorFunc(nullptr, ignoreMessage); // per thread
    xmlSetStructuredErrorFunc(nullptr, ignoreError);
}

struct ContextDeleter {
    void operator()(htmlParserCtxtPtr c) const { htmlFreeParserCtxt(c); }
};

struct DocDeleter {
    void operator()(xmlDocPtr d) const { xmlFreeDoc(d); }
};

std::string_view nameOf(const xmlNode* n) { return reinterpret_cast<const char*>(n->name); }

bool named(const xmlNode* n, std::string_view name) {
    return n && n->type == XML_ELEMENT_NODE && n->name && nameOf(n) == name;
}

bool namedAny(const xmlNode* n, std::initializer_list<std::string_view> names) {
    if (!n || n->type != XML_ELEMENT_NODE || !n->name)
        return false;
    const std::string_view name = nameOf(n);
    return std::find(names.begin(), names.end(), name) != names.end();
}

std::optional<std::string> attribute(const xmlNode* n, const char* name) {
    xmlChar* value = xmlGetNoNsProp(const_cast<xmlNode*>(n), reinterpret_cast<const xmlChar*>(name));
    if (!value)
        return std::nullopt;
    std::string out(reinterpret_cast<const char*>(value));
    xmlFree(value);
    return out;
}

std::string lowerAttribute(const xmlNode* n, const char* name) {
    std::string v = attribute(n, name).value_or("");
    for (char& c : v)
        c = lowerAscii(c);
    while (!v.empty() && isHtmlSpace(v.back()))
        v.pop_back();
    while (!v.empty() && isHtmlSpace(v.front()))
        v.erase(v.begin());
    return v;
}

// An attribute as HTML reads a non-negative integer ("3", " 2px"): nullopt for no digits; a
// value past `cap` is `cap`.
std::optional<int> integerAttribute(const xmlNode* n, const char* name, int cap) {
    const std::optional<std::string> v = attribute(n, name);
    if (!v)
        return std::nullopt;
    std::size_t i = 0;
    while (i < v->size() && isHtmlSpace((*v)[i]))
        ++i;
    if (i < v->size() && (*v)[i] == '+')
        ++i;
    if (i >= v->size() || !std::isdigit(static_cast<unsigned char>((*v)[i])))
        return std::nullopt;
    long long value = 0;
    for (; i < v->size() && std::isdigit(static_cast<unsigned char>((*v)[i])); ++i)
        value = std::min<long long>(value * 10 + ((*v)[i] - '0'), cap);
    return static_cast<int>(value);
}

// "#RRGGBB" or "RRGGBB" as HTML's colour attributes write it.
std::optional<std::uint32_t> colorAttribute(const xmlNode* n, const char* name) {
    std::string v = lowerAttribute(n, name);
    if (!v.empty() && v.front() == '#')
        v.erase(v.begin());
    if (v.size() != 6 || v.find_first_not_of("0123456789abcdef") != std::string::npos)
        return std::nullopt;
    return static_cast<std::uint32_t>(std::stoul(v, nullptr, 16));
}

std::optional<HAlign> alignAttribute(const xmlNode* n) {
    const std::string v = lowerAttribute(n, "align");
    if (v == "left")
        return HAlign::Left;
    if (v == "center" || v == "middle")
        return HAlign::Center;
    if (v == "right")
        return HAlign::Right;
    if (v == "justify")
        return HAlign::Justify;
    return std::nullopt;
}

// The elements that make a paragraph of their own.
bool isBlock(const xmlNode* n) {
    return namedAny(n, {"p",       "div",     "h1",         "h2",     "h3",         "h4",     "h5",
                        "h6",      "li",      "dt",         "dd",     "blockquote", "pre",    "address",
                        "center",  "section", "article",    "header", "footer",     "main",   "nav",
                        "aside",   "figure",  "figcaption", "form",   "fieldset",   "legend", "hr",
                        "ul",      "ol",      "dl",         "dir",    "menu",       "body",   "html",
                        "details", "summary", "listing",    "xmp",    "plaintext",  "caption"});
}

// What a page holds that is never shown as text.
bool isHidden(const xmlNode* n) {
    return namedAny(n, {"script", "style", "head", "title", "template", "noframes"});
}

// A list item's label as browsers draw it: "•", or its number in the list's style.
std::string listNumber(long long n, char type) {
    if (type == 'a' || type == 'A') {
        std::string s;
        for (long long v = n; v > 0; v = (v - 1) / 26)
            s.insert(s.begin(), static_cast<char>(type + (v - 1) % 26));
        return s.empty() ? std::to_string(n) : s;
    }
    if ((type == 'i' || type == 'I') && n > 0 && n < 4000) {
        static const std::pair<int, const char*> numerals[] = {
            {1000, "m"}, {900, "cm"}, {500, "d"}, {400, "cd"}, {100, "c"}, {90, "xc"}, {50, "l"},
            {40, "xl"},  {10, "x"},   {9, "ix"},  {5, "v"},    {4, "iv"},  {1, "i"}};
        std::string s;
        long long v = n;
        for (const auto& [value, text] : numerals)
            for (; v >= value; v -= value)
                s += text;
        if (type == 'I')
            for (char& c : s)
                c = static_cast<char>(c - 'a' + 'A');
        return s;
    }
    return std::to_string(n);
}

// The grid cells are placed on: HTML's table model, where a cell takes the first column of its
// row that no row span from above covers. Per column, the row before which a span covers it,
// in a segment tree over the sheet's columns (assigned a range at a time, searched for the
// first free or covered column): a row costs the same whatever the spans above it, and a wide
// span no more than a narrow one.
class SpanGrid {
public:
    // Every span ends (a new row group).
    void clear() {
        if (!m_min.empty())
            apply(1, 0);
    }
    // The first column from `col` on that no span covers in `row` (kMaxColumns when none is).
    int freeColumn(int col, int row) {
        if (m_min.empty() || col >= kN)
            return col;
        const int c = first(1, 0, kN, col, [row](int lowest, int) { return lowest <= row; });
        return c < 0 ? kN : c;
    }
    // Where the next span at or after `col` begins in `row`; INT_MAX when none does.
    int nextCovered(int col, int row) {
        if (m_min.empty() || col >= kN)
            return INT_MAX;
        const int c = first(1, 0, kN, col, [row](int, int highest) { return highest > row; });
        return c < 0 ? INT_MAX : c;
    }
    // Columns [col, end) are covered in the rows before `until`.
    void cover(int col, int end, int until) {
        if (m_min.empty()) {
            m_min.assign(2 * kN, 0);
            m_max.assign(2 * kN, 0);
            m_pending.assign(kN, -1);
        }
        assign(1, 0, kN, col, std::min(end, kN), until);
    }

private:
    static constexpr int kN = kMaxColumns; // a power of two
    static_assert((kN & (kN - 1)) == 0);

    void apply(int node, int until) {
        m_min[static_cast<std::size_t>(node)] = m_max[static_cast<std::size_t>(node)] = until;
        if (node < kN)
            m_pending[static_cast<std::size_t>(node)] = until;
    }
    void push(int node) {
        int& pending = m_pending[static_cast<std::size_t>(node)];
        if (pending >= 0) {
            apply(2 * node, pending);
            apply(2 * node + 1, pending);
            pending = -1;
        }
    }
    void assign(int node, int lo, int hi, int a, int b, int until) {
        if (b <= lo || hi <= a)
            return;
        if (a <= lo && hi <= b) {
            apply(node, until);
            return;
        }
        push(node);
        const int mid = (lo + hi) / 2;
        assign(2 * node, lo, mid, a, b, until);
        assign(2 * node + 1, mid, hi, a, b, until);
        const auto n = static_cast<std::size_t>(node);
        m_min[n] = std::min(m_min[2 * n], m_min[2 * n + 1]);
        m_max[n] = std::max(m_max[2 * n], m_max[2 * n + 1]);
    }
    // The first column from `a` on in [lo, hi) where `holds(min, max)` of its own value holds;
    // -1 when there is none.
    template <class Holds>
    int first(int node, int lo, int hi, int a, const Holds& holds) {
        const auto n = static_cast<std::size_t>(node);
        if (hi <= a || !holds(m_min[n], m_max[n]))
            return -1;
        if (hi - lo == 1)
            return lo;
        push(node);
        const int mid = (lo + hi) / 2;
        const int left = first(2 * node, lo, mid, a, holds);
        return left >= 0 ? left : first(2 * node + 1, mid, hi, a, holds);
    }

    std::vector<int> m_min, m_max; // per node: the lowest and highest row a span ends before
    std::vector<int> m_pending;    // per inner node: a range assigned and not yet handed down
};

class HtmlReader {
public:
    HtmlReader(std::string name, bool tables) : m_name(std::move(name)), m_tables(tables) {}

    Document read(std::string_view bytes) {
        std::string text;
        try {
            text = decodeHtml(bytes);
        } catch (const Error& e) {
            fail(m_name, e.what());
        }
        // libxml2 takes UTF-8 it is told is UTF-8 only when it is well-formed; a NUL ends its text.
        if (!utf8::isText(text))
            text = utf8::toText(text);
        std::erase(text, '\0');
        dropConditionalMarkers(text);
        if (text.size() > static_cast<std::size_t>(INT_MAX))
            fail(m_name, "is refused: the page is larger than 2 GB once decoded");
        prepareLibxml();
        const std::unique_ptr<htmlParserCtxt, ContextDeleter> context(htmlNewParserCtxt());
        if (!context)
            fail(m_name, "cannot be read: the HTML parser cannot be set up");
        const std::unique_ptr<xmlDoc, DocDeleter> tree(htmlCtxtReadMemory(
            context.get(), text.data(), static_cast<int>(text.size()), nullptr, "UTF-8",
            HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_IGNORE_ENC));
        if (!tree)
            fail(m_name, "cannot be read: the HTML parser gave up on it");
        // The parser stops at what it cannot go on with, keeping what came before: elements
        // nested deeper than it follows (what came before is incomplete then, and is refused as
        // the other readers refuse such nesting), or a fault of its own.
        if (context->disableSAX) {
            const xmlError& error = context->lastError;
            std::string why = error.message ? error.message : "";
            while (!why.empty() && (why.back() == '\n' || why.back() == ' '))
                why.pop_back();
            if (error.code == XML_ERR_INTERNAL_ERROR && why.find("depth") != std::string::npos)
                fail(m_name, "is refused: its content is nested more than 255 levels deep");
            m_doc.readInPart = "the HTML parser stopped" + (why.empty() ? std::string() : ": " + why);
        }
        std::string lang;
        if (const xmlNode* root = xmlDocGetRootElement(tree.get())) {
            lang = attribute(root, "lang").value_or(attribute(root, "xml:lang").value_or(""));
            walk(root, 0, lang);
        }
        endParagraph();
        if (m_doc.text.empty())
            m_doc.text = "\r";
        return std::move(m_doc);
    }

private:
    // What the text in hand is written with, for the cell that gathers it.
    struct Style {
        int bold = 0, italic = 0, underline = 0, pre = 0;
        std::optional<std::uint32_t> color;
    };

    void walk(const xmlNode* node, int depth, const std::string& lang) {
        if (depth > kMaxDepth)
            fail(m_name,
                 "is refused: its content is nested more than " + std::to_string(kMaxDepth) + " levels deep");
        if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
            if (node->content)
                addText(reinterpret_cast<const char*>(node->content));
            return;
        }
        if (node->type != XML_ELEMENT_NODE || !node->name || isHidden(node))
            return;
        const std::string_view name = nameOf(node);
        std::string ownLang = lang;
        if (std::optional<std::string> l = attribute(node, "lang"))
            ownLang = *l;
        if (name == "br") {
            m_para += '\v';
            m_pendingSpace = false;
            return;
        }
        if (name == "table") {
            readTable(node, depth, ownLang);
            return;
        }
        const bool block = isBlock(node);
        if (block)
            endParagraph(true);
        const Style saved = m_style;
        if (namedAny(node, {"b", "strong", "h1", "h2", "h3", "h4", "h5", "h6", "th"}))
            ++m_style.bold;
        if (namedAny(node, {"i", "em", "cite", "var", "dfn", "address"}))
            ++m_style.italic;
        if (namedAny(node, {"u", "ins"}))
            ++m_style.underline;
        if (namedAny(node, {"pre", "listing", "xmp", "plaintext", "textarea"}))
            ++m_style.pre;
        if (name == "font")
            if (std::optional<std::uint32_t> c = colorAttribute(node, "color"))
                m_style.color = c;
        if (name == "ol" || name == "ul" || name == "dir" || name == "menu")
            m_lists.push_back({name == "ol", integerAttribute(node, "start", INT_MAX).value_or(1),
                               name == "ol" ? (attribute(node, "type").value_or("1") + "1")[0] : '1'});
        if (name == "li") {
            std::string label = "\xE2\x80\xA2"; // outside a list too, as browsers draw it
            if (!m_lists.empty() && m_lists.back().numbered) {
                List& list = m_lists.back();
                if (std::optional<int> v = integerAttribute(node, "value", INT_MAX))
                    list.next = *v;
                label = listNumber(list.next++, list.type) + ".";
            }
            m_para = label + " ";
            m_labelSize = m_para.size();
            m_pendingSpace = false;
        }
        const std::string& childLang = ownLang;
        m_lang = childLang;
        for (const xmlNode* c = node->children; c; c = c->next)
            walk(c, depth + 1, childLang);
        m_lang = lang;
        if (name == "ol" || name == "ul" || name == "dir" || name == "menu")
            m_lists.pop_back();
        m_style = saved;
        if (block)
            endParagraph();
    }

    void addText(std::string_view s) {
        std::string visible; // what s shows outside preformatted text; s views it below
        if (m_style.pre) {
            for (char c : s) {
                if (c == '\r')
                    continue;
                m_para += c == '\n' ? '\v' : c;
            }
        } else {
            for (char c : s) {
                if (isHtmlSpace(c)) {
                    m_pendingSpace = true;
                    continue;
                }
                if (m_pendingSpace && !m_para.empty() && m_para.back() != '\v' && m_para.back() != ' ')
                    m_para += ' ';
                m_pendingSpace = false;
                m_para += c;
                visible += c;
            }
            s = visible;
        }
        if (m_cell && hasVisibleText(s)) {
            m_cell->noteRun({m_style.bold > 0, m_style.italic > 0, m_style.underline > 0, m_style.color});
            m_cell->noteLanguage(m_lang);
        }
    }

    // The paragraph in hand ends; one that holds nothing is none (HTML draws no empty block).
    // At the start of a block, a list item's label alone stays for the block's text.
    void endParagraph(bool blockStarts = false) {
        m_pendingSpace = false;
        if (m_para.empty() || (blockStarts && m_para.size() == m_labelSize))
            return;
        m_labelSize = 0;
        emit(std::exchange(m_para, {}));
    }

    void emit(const std::string& para) {
        m_doc.text += para;
        m_doc.text += '\r';
        if (m_cell)
            m_cell->paragraphs.push_back(cellParagraphText(para));
        else if (hasVisibleText(para))
            m_textAbove = para;
    }

    // The rows of a table in the order a browser draws them (a footer last), each with the
    // row group it belongs to; what is neither a row nor a cell is drawn before the table.
    struct Row {
        const xmlNode* tr;
        int group;
    };
    void collectRows(const xmlNode* table, std::vector<Row>& rows, std::vector<const xmlNode*>& stray,
                     const xmlNode*& caption) {
        std::vector<Row> footer;
        int group = 0;
        auto addRow = [&](const xmlNode* tr, std::vector<Row>& into, int g) {
            into.push_back({tr, g});
            for (const xmlNode* c = tr->children; c; c = c->next)
                if (!namedAny(c, {"td", "th"}))
                    stray.push_back(c);
        };
        for (const xmlNode* n = table->children; n; n = n->next) {
            if (named(n, "tr")) {
                addRow(n, rows, group);
            } else if (namedAny(n, {"thead", "tbody", "tfoot"})) {
                ++group;
                const bool foot = named(n, "tfoot");
                for (const xmlNode* r = n->children; r; r = r->next) {
                    if (named(r, "tr"))
                        addRow(r, foot ? footer : rows, group);
                    else
                        stray.push_back(r);
                }
                ++group;
            } else if (named(n, "caption")) {
                if (!caption)
                    caption = n;
            } else if (!namedAny(n, {"colgroup", "col"})) {
                stray.push_back(n);
            }
        }
        rows.insert(rows.end(), footer.begin(), footer.end());
    }

    void readTable(const xmlNode* table, int depth, const std::string& lang) {
        endParagraph();
        std::vector<Row> rows;
        std::vector<const xmlNode*> stray;
        const xmlNode* caption = nullptr;
        collectRows(table, rows, stray, caption);
        for (const xmlNode* s : stray)
            walk(s, depth + 1, lang);
        if (caption)
            walk(caption, depth + 1, lang);
        endParagraph();
        // A table inside a cell, or read for its text alone: its cells' paragraphs flow in.
        if (m_cell || !m_tables) {
            for (const Row& r : rows)
                for (const xmlNode* c = r.tr->children; c; c = c->next)
                    if (namedAny(c, {"td", "th"})) {
                        const std::size_t before = m_doc.text.size();
                        walkCell(c, depth + 2, lang);
                        if (m_doc.text.size() == before)
                            emit({});
                    }
            return;
        }
        buildTable(table, rows, depth, lang);
    }

    void walkCell(const xmlNode* cell, int depth, const std::string& lang) {
        endParagraph();
        const Style saved = m_style;
        if (named(cell, "th"))
            ++m_style.bold;
        std::string cellLang = lang;
        if (std::optional<std::string> l = attribute(cell, "lang"))
            cellLang = *l;
        m_lang = cellLang;
        for (const xmlNode* c = cell->children; c; c = c->next)
            walk(c, depth + 1, cellLang);
        m_lang = lang;
        endParagraph();
        m_style = saved;
    }

    void buildTable(const xmlNode* table, const std::vector<Row>& rows, int depth, const std::string& lang) {
        Table t;
        t.textAbove = cellParagraphText(std::exchange(m_textAbove, {}));
        const std::optional<std::uint32_t> tableFill = colorAttribute(table, "bgcolor");
        const bool bordered = integerAttribute(table, "border", 100).value_or(0) > 0;
        SpanGrid grid;
        int group = -1;
        std::size_t groupFirstCell = 0;
        auto closeGroup = [&](int endRow) {
            for (std::size_t k = groupFirstCell; k < t.cells.size(); ++k)
                t.cells[k].rowSpan = std::max(1, std::min(t.cells[k].rowSpan, endRow - t.cells[k].row));
        };
        int row = 0;
        for (const Row& r : rows) {
            if (r.group != group) { // a row span ends with its row group
                closeGroup(row);
                grid.clear();
                group = r.group;
                groupFirstCell = t.cells.size();
            }
            if (row >= kMaxRows)
                fail(m_name, "is refused: a table has more than " + std::to_string(kMaxRows) + " rows");
            const std::optional<HAlign> rowAlign = alignAttribute(r.tr);
            const std::optional<std::uint32_t> rowFill = colorAttribute(r.tr, "bgcolor");
            int col = 0;
            for (const xmlNode* c = r.tr->children; c; c = c->next) {
                if (!namedAny(c, {"td", "th"}))
                    continue;
                col = grid.freeColumn(col, row);
                if (col >= kMaxColumns)
                    fail(m_name,
                         "is refused: a table has more than " + std::to_string(kMaxColumns) + " columns");
                int colSpan = std::max(1, integerAttribute(c, "colspan", kMaxColSpan).value_or(1));
                // A cell never reaches over one that a span from above holds there.
                colSpan = std::min({colSpan, kMaxColumns - col, grid.nextCovered(col, row) - col});
                const int spanAsked = integerAttribute(c, "rowspan", kMaxRowSpan).value_or(1);
                const int rowSpan = spanAsked == 0 ? kMaxRows - row : std::min(spanAsked, kMaxRows - row);
                if (rowSpan > 1)
                    grid.cover(col, col + colSpan, row + rowSpan);

                CellCollector collector;
                CellCollector* outer = std::exchange(m_cell, &collector);
                const std::size_t before = m_doc.text.size();
                walkCell(c, depth + 3, lang);
                if (m_doc.text.size() == before) // every cell is a paragraph of the text
                    m_doc.text += '\r';
                m_cell = outer;

                TableCell cell;
                cell.row = row;
                cell.col = col;
                cell.colSpan = colSpan;
                cell.rowSpan = std::max(1, rowSpan);
                cell.text = collector.text();
                CellFormat format;
                collector.applyTo(format);
                format.hAlign = alignAttribute(c).value_or(
                    rowAlign.value_or(named(c, "th") ? HAlign::Center : HAlign::General));
                const std::string valign = lowerAttribute(c, "valign");
                if (valign == "top")
                    format.vAlign = VAlign::Top;
                else if (valign == "middle" || valign == "center")
                    format.vAlign = VAlign::Center;
                format.fill = colorAttribute(c, "bgcolor");
                if (!format.fill)
                    format.fill = rowFill ? rowFill : tableFill;
                if (bordered)
                    format.top = format.bottom = format.left = format.right = Border{BorderStyle::Thin, 0};
                format.wrap = cell.text.find('\n') != std::string::npos;
                t.addCell(std::move(cell), format, collector.language);
                col += colSpan;
                t.columnCount = std::max(t.columnCount, col);
            }
            ++row;
        }
        closeGroup(row);
        t.rowCount = row;
        if (t.rowCount > 0)
            m_doc.tables.push_back(std::move(t));
    }

    struct List {
        bool numbered;
        long long next;
        char type;
    };

    std::string m_name;
    bool m_tables;
    Document m_doc;
    std::string m_para;
    std::size_t m_labelSize = 0; // the list label that begins m_para, while nothing follows it
    bool m_pendingSpace = false;
    Style m_style;
    std::string m_lang;
    std::vector<List> m_lists;
    CellCollector* m_cell = nullptr; // the top-level table cell being read, if any
    std::string m_textAbove;
};

} // namespace

bool looksLikeHtml(std::string_view bytes) {
    const std::string head = asciiHead(bytes, 4096);
    std::string_view s = head;
    while (true) {
        while (!s.empty() && isHtmlSpace(s.front()))
            s.remove_prefix(1);
        if (s.starts_with("<?") || s.starts_with("<!--")) { // an XML declaration, a comment
            const std::size_t end = s.find(s.starts_with("<?") ? "?>" : "-->");
            if (end == std::string_view::npos)
                return false;
            s.remove_prefix(end + (s.starts_with("<?") ? 2 : 3));
            continue;
        }
        break;
    }
    if (startsWithNoCase(s, "<!doctype html"))
        return true;
    for (std::string_view tag : {"<html", "<head", "<body", "<meta", "<title", "<table"})
        if (startsWithNoCase(s, tag) && s.size() > tag.size() &&
            (isHtmlSpace(s[tag.size()]) || s[tag.size()] == '>' || s[tag.size()] == '/'))
            return true;
    return false;
}

Document readHtml(std::string_view bytes, const std::string& fileName, bool tables) {
    return HtmlReader(fileName, tables).read(bytes);
}

} // namespace tabvance::office::detail

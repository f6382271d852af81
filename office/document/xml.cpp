// XML parts: pugixml, with document type declarations that declare anything refused and
// namespaces normalised to the canonical prefixes the readers look for.

#include "office/document/internal.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>
#include <optional>
#include <iterator>
#include <utility>

namespace tabvance::office::detail {

namespace {

struct KnownNamespace {
    const char* uri;
    const char* prefix;
};

constexpr KnownNamespace kNamespaces[] = {
    {"http://schemas.openxmlformats.org/wordprocessingml/2006/main", "w"},
    {"http://purl.oclc.org/ooxml/wordprocessingml/main", "w"},
    {"http://schemas.openxmlformats.org/officeDocument/2006/relationships", "r"},
    {"http://purl.oclc.org/ooxml/officeDocument/relationships", "r"},
    {"http://schemas.openxmlformats.org/officeDocument/2006/math", "m"},
    {"http://purl.oclc.org/ooxml/officeDocument/math", "m"},
    {"http://schemas.openxmlformats.org/markup-compatibility/2006", "mc"},
    {"http://schemas.microsoft.com/office/word/2010/wordml", "w14"},
    {"http://schemas.microsoft.com/office/word/2012/wordml", "w15"},
    {"http://schemas.openxmlformats.org/package/2006/relationships", "rel"},
    {"http://schemas.openxmlformats.org/package/2006/content-types", "ct"},
    {"http://schemas.microsoft.com/office/2006/xmlPackage", "pkg"},
    {"urn:oasis:names:tc:opendocument:xmlns:office:1.0", "office"},
    {"urn:oasis:names:tc:opendocument:xmlns:text:1.0", "text"},
    {"urn:oasis:names:tc:opendocument:xmlns:table:1.0", "table"},
    {"urn:oasis:names:tc:opendocument:xmlns:style:1.0", "style"},
    {"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0", "fo"},
    {"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0", "draw"},
    {"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0", "manifest"},
    {"urn:oasis:names:tc:opendocument:xmlns:form:1.0", "form"},
    {"urn:org:documentfoundation:names:experimental:office:xmlns:loext:1.0", "loext"},
    {"urn:openoffice:names:experimental:ooo-ms-interop:xmlns:field:1.0", "field"},
    {"http://www.w3.org/XML/1998/namespace", "xml"},
};

const char* canonicalFor(std::string_view uri) {
    for (const auto& ns : kNamespaces)
        if (uri == ns.uri)
            return ns.prefix;
    return "x";
}

// Renames every element and attribute to its canonical prefix in one walk of the tree. It runs
// over every part the readers parse, so the common case costs little: a name whose prefix is
// bound as it is spelled, found in a small table of the prefixes seen under the current
// bindings, is left as it is.
class NamespaceNormaliser {
public:
    void run(pugi::xml_node root) {
        pugi::xml_node node = root;
        while (true) {
            enter(node);
            if (pugi::xml_node child = firstElement(node.first_child())) {
                node = child;
                continue;
            }
            while (true) {
                leave();
                if (node == root)
                    return;
                if (pugi::xml_node sibling = firstElement(node.next_sibling())) {
                    node = sibling;
                    break;
                }
                node = node.parent();
            }
        }
    }

private:
    struct Binding {
        std::string prefix;
        const char* canonical; // nullptr: no namespace (xmlns="")
    };

    // A prefix of up to eight bytes packed into one number, so that the table compares numbers.
    struct Name {
        const char* colon = nullptr; // nullptr: the name has no prefix
        std::uint64_t packed = 0;
        std::size_t length = 0; // of the prefix
    };

    struct Resolved {
        std::uint64_t packed;
        std::size_t length;
        const char* canonical;
        bool asSpelled; // the canonical prefix is the prefix as written
    };

    static pugi::xml_node firstElement(pugi::xml_node n) {
        while (n && n.type() != pugi::node_element)
            n = n.next_sibling();
        return n;
    }

    static Name split(const char* name) {
        Name n;
        std::uint64_t packed = 0;
        std::size_t i = 0;
        for (; i < 8 && name[i] && name[i] != ':'; ++i)
            packed |= static_cast<std::uint64_t>(static_cast<unsigned char>(name[i])) << (8 * i);
        if (name[i] != ':') {
            if (!name[i])
                return n;
            const char* colon = std::strchr(name + i, ':');
            if (!colon)
                return n;
            i = static_cast<std::size_t>(colon - name);
        }
        n.colon = name + i;
        n.length = i;
        n.packed = packed;
        return n;
    }

    static bool isDeclaration(const char* name) {
        return name[0] == 'x' && std::strncmp(name, "xmlns", 5) == 0 && (name[5] == '\0' || name[5] == ':');
    }

    void enter(pugi::xml_node node) {
        m_marks.push_back(m_bindings.size());
        pugi::xml_attribute_struct* prefixed[16]; // not xml_attribute: its constructor is a call
        std::size_t count = 0;
        bool overflow = false;
        for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
            const char* name = a.name();
            if (isDeclaration(name)) {
                if (name[5] == '\0') {
                    const char* value = a.value();
                    m_bindings.push_back({"", *value ? canonicalFor(value) : nullptr});
                } else {
                    m_bindings.push_back({name + 6, canonicalFor(a.value())});
                }
                m_known.clear();
            } else if (std::strchr(name, ':')) {
                if (count < std::size(prefixed))
                    prefixed[count++] = a.internal_object();
                else
                    overflow = true;
            }
        }
        rename(node, true);
        for (std::size_t i = 0; i < count; ++i)
            rename(pugi::xml_attribute(prefixed[i]), false);
        if (overflow) { // more prefixed attributes than the array holds: the rest in a second pass
            std::size_t seen = 0;
            for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
                const char* name = a.name();
                if (!isDeclaration(name) && std::strchr(name, ':') && ++seen > count)
                    rename(a, false);
            }
        }
    }

    void leave() {
        const std::size_t mark = m_marks.back();
        m_marks.pop_back();
        if (m_bindings.size() != mark) {
            m_bindings.resize(mark);
            m_known.clear();
        }
    }

    const char* lookUp(std::string_view prefix) const {
        for (auto it = m_bindings.rbegin(); it != m_bindings.rend(); ++it)
            if (it->prefix == prefix)
                return it->canonical;
        if (prefix == "xml")
            return "xml";
        return prefix.empty() ? nullptr : "x"; // an undeclared prefix
    }

    // The canonical prefix for a name's prefix, and whether it is the prefix as written.
    Resolved resolve(const char* name, const Name& n, bool element) {
        if (!element && n.length == 0)
            return {0, 0, nullptr, false}; // unprefixed attributes are in no namespace
        const std::string_view prefix(name, n.length);
        if (n.length > 8) {
            const char* canonical = lookUp(prefix);
            return {0, n.length, canonical, canonical && prefix == canonical};
        }
        for (const Resolved& r : m_known)
            if (r.packed == n.packed && r.length == n.length)
                return r;
        const char* canonical = lookUp(prefix);
        const Resolved r{n.packed, n.length, canonical, canonical && prefix == canonical};
        if (m_known.size() >= 32)
            m_known.clear();
        m_known.push_back(r);
        return r;
    }

    template <typename Node>
    void rename(Node node, bool element) {
        const char* name = node.name();
        const Name n = split(name);
        if (!n.colon && !element)
            return;
        const Resolved r = resolve(name, n, element);
        const char* local = n.colon ? n.colon + 1 : name;
        if (r.canonical == nullptr) {
            if (n.colon) {
                m_buffer.assign(local); // set_name must not be handed a piece of the old name
                node.set_name(m_buffer.c_str());
            }
            return;
        }
        if (n.colon && r.asSpelled)
            return;
        m_buffer.assign(r.canonical);
        m_buffer += ':';
        m_buffer += local;
        node.set_name(m_buffer.c_str());
    }

    std::vector<Binding> m_bindings;
    std::vector<std::size_t> m_marks;
    std::vector<Resolved> m_known; // prefixes resolved under the current bindings
    std::string m_buffer;
};

// "line L, column C" of a byte offset, columns counted in characters.
std::string positionOf(const std::string& data, std::size_t offset) {
    offset = std::min(offset, data.size());
    long line = 1, column = 1;
    for (std::size_t i = 0; i < offset; ++i) {
        if (data[i] == '\n') {
            ++line;
            column = 1;
        } else if ((static_cast<unsigned char>(data[i]) & 0xC0) != 0x80) {
            ++column;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

bool blank(const char* s) {
    for (; *s; ++s)
        if (*s != ' ' && *s != '\t' && *s != '\r' && *s != '\n')
            return false;
    return true;
}

// A prefix that the normaliser gives to some namespace: a reader may compare names with it.
bool isCanonicalPrefix(std::string_view prefix) {
    if (prefix == "x" || prefix == "xml")
        return true;
    for (const auto& ns : kNamespaces)
        if (prefix == ns.prefix)
            return true;
    return false;
}

// Whether the normaliser would leave a prefix bound to this namespace as it is: the prefix is
// the namespace's canonical one, or the namespace is not ours and the prefix is none of ours.
bool boundAsNormalised(std::string_view prefix, std::string_view uri) {
    const std::string_view canonical = canonicalFor(uri);
    return canonical == "x" ? !(isCanonicalPrefix(prefix) && prefix != "x") : canonical == prefix;
}

// A namespace declaration written in the part's text at `at` (where "xmlns" stands), read from
// the raw bytes: nullopt when the text there is not one. `found` says whether it binds a prefix
// as the normaliser spells it.
std::optional<bool> declarationAt(std::string_view data, std::size_t at) {
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    std::size_t i = at + 5;
    if (i >= data.size() || data[i] != ':')
        return std::nullopt; // a default namespace (or a longer name)
    const std::size_t prefixStart = ++i;
    while (i < data.size() && !space(data[i]) && data[i] != '=' && data[i] != '>' && data[i] != '/' &&
           data[i] != '"' && data[i] != '\'')
        ++i;
    const std::string_view prefix = data.substr(prefixStart, i - prefixStart);
    while (i < data.size() && space(data[i]))
        ++i;
    if (prefix.empty() || i >= data.size() || data[i] != '=')
        return std::nullopt;
    ++i;
    while (i < data.size() && space(data[i]))
        ++i;
    if (i >= data.size() || (data[i] != '"' && data[i] != '\''))
        return std::nullopt;
    const std::size_t end = data.find(data[i], i + 1);
    if (end == std::string_view::npos)
        return std::nullopt;
    const std::string_view uri = data.substr(i + 1, end - i - 1);
    // An escaped namespace name is not compared as written.
    if (uri.find('&') != std::string_view::npos)
        return std::nullopt;
    return boundAsNormalised(prefix, uri);
}

// What the skip of the normaliser's walk needs to know of a part's text, read before the parse
// writes into it: whether every namespace declaration written in it binds its prefix as the
// normaliser spells it (Word declares the drawing namespaces on each picture, below the root),
// and which of the `lookedFor` prefixes begin a name somewhere (in text, in a value or inside a
// longer name they name nothing).
struct TextFacts {
    bool declarationsAsNormalised = true;
    std::vector<std::string_view> prefixesUsed;
};

TextFacts factsOf(std::string_view data, std::span<const std::string_view> lookedFor) {
    TextFacts facts;
    // An attribute stands after white space, so "xmlns" elsewhere (inside a namespace name)
    // declares nothing. What is not a well-spelled declaration there (a default namespace, or
    // the word in text) is merely a needless walk.
    for (std::size_t at = data.find("xmlns"); at != std::string_view::npos; at = data.find("xmlns", at + 5)) {
        const char before = at > 0 ? data[at - 1] : ' ';
        if (before != ' ' && before != '\t' && before != '\r' && before != '\n')
            continue;
        if (declarationAt(data, at) != std::optional<bool>(true)) {
            facts.declarationsAsNormalised = false;
            return facts;
        }
    }
    for (std::string_view prefix : lookedFor) {
        const std::string needle = std::string(prefix) + ':';
        for (std::size_t at = data.find(needle, 1); at != std::string_view::npos;
             at = data.find(needle, at + 1)) {
            const char before = data[at - 1];
            if (before == '<' || before == '/' || before == ' ' || before == '\t' || before == '\n' ||
                before == '\r') {
                facts.prefixesUsed.push_back(prefix);
                break;
            }
        }
    }
    return facts;
}

// True when the normaliser would change no name the reader looks at (the names with one of the
// `lookedFor` prefixes, as written or as they would be renamed), so that its walk over the
// whole tree can be left out. That is so, without looking at every name, when the part is
// UTF-8, binds every prefix, on its root and below it, as the normaliser spells it (and no
// prefix of ours to a namespace that is not ours), has no default namespace, and uses none of
// the `lookedFor` prefixes that its root does not declare (the normaliser would make them "x:").
// Names of namespaces the reader does not know keep their own prefix then instead of "x:";
// no reader looks for them.
bool namesAsNormalised(const pugi::xml_document& doc, const pugi::xml_parse_result& result,
                       const TextFacts& facts) {
    if (result.encoding != pugi::encoding_utf8 || !facts.declarationsAsNormalised)
        return false;
    const pugi::xml_node root = doc.document_element();
    std::vector<std::string_view> declared;
    for (pugi::xml_attribute a = root.first_attribute(); a; a = a.next_attribute()) {
        const std::string_view name = a.name();
        if (name.substr(0, 5) != "xmlns")
            continue;
        if (name.size() == 5 || name[5] != ':')
            return false; // a default namespace (or an odd name): every element may change
        const std::string_view prefix = name.substr(6);
        if (!boundAsNormalised(prefix, a.value()))
            return false;
        declared.push_back(prefix);
    }
    auto isDeclared = [&](std::string_view prefix) {
        return prefix == "xml" || std::find(declared.begin(), declared.end(), prefix) != declared.end();
    };
    const std::string_view rootName = root.name();
    const std::size_t colon = rootName.find(':');
    if (colon != std::string_view::npos && !isDeclared(rootName.substr(0, colon)) &&
        isCanonicalPrefix(rootName.substr(0, colon)))
        return false;
    return std::all_of(facts.prefixesUsed.begin(), facts.prefixesUsed.end(), isDeclared);
}

constexpr unsigned parseOptions(Whitespace ws) {
    return pugi::parse_default | pugi::parse_doctype | pugi::parse_fragment |
           (ws == Whitespace::KeepAll ? pugi::parse_ws_pcdata : pugi::parse_ws_pcdata_single);
}

// One rule for every part: outside the root element only the XML declaration, white space,
// comments and processing instructions may stand, as XML itself has it. Text, a CDATA section,
// a second element or NUL padding there make the part damaged, as they make it for Word and
// LibreOffice; reading on would take a part that was cut short and patched, or two parts run
// together, for a whole one. The parse keeps what stands outside the root (a fragment parse)
// so that it can be looked at.
struct Fault {
    enum Kind { None, Unparsed, DocumentType, Stray, Nul, NoRoot } kind = None;
    pugi::xml_node node; // Stray: what stands outside the root
    bool secondElement = false;
};

// A document type declaration that only names an external DTD ("<!DOCTYPE manifest:manifest
// PUBLIC "-//OpenOffice.org//DTD Manifest 1.0//EN" "Manifest.dtd">", as OpenOffice.org 1.x/2.0
// and AbiWord write their manifests) is harmless: nothing external is ever loaded, so it
// declares nothing. One with an internal subset can declare entities, which is how
// entity-expansion and external-entity attacks start, and no office document needs one.
// `value` is the declaration's content as the parser keeps it: the root's name and what follows.
bool namesOnlyAnExternalDtd(std::string_view value) {
    std::size_t i = 0;
    const auto space = [&] {
        const std::size_t from = i;
        while (i < value.size() &&
               (value[i] == ' ' || value[i] == '\t' || value[i] == '\r' || value[i] == '\n'))
            ++i;
        return i > from;
    };
    const auto word = [&] {
        const std::size_t from = i;
        while (i < value.size() && value[i] != ' ' && value[i] != '\t' && value[i] != '\r' &&
               value[i] != '\n' && value[i] != '[' && value[i] != '"' && value[i] != '\'')
            ++i;
        return value.substr(from, i - from);
    };
    const auto literal = [&] {
        if (i >= value.size() || (value[i] != '"' && value[i] != '\''))
            return false;
        const std::size_t close = value.find(value[i], i + 1);
        if (close == std::string_view::npos)
            return false;
        i = close + 1;
        return true;
    };
    space();
    if (word().empty())
        return false; // the root element's name
    if (space()) {
        const std::string_view keyword = word();
        if (keyword == "SYSTEM") {
            if (!space() || !literal())
                return false;
        } else if (keyword == "PUBLIC") {
            if (!space() || !literal() || !space() || !literal())
                return false;
        } else if (!keyword.empty()) {
            return false;
        }
        space();
    }
    return i == value.size(); // anything left ("[", an internal subset) is refused
}

// `nul`: the part's text holds a NUL byte (the parser stops there as at the end of the part;
// in UTF-8 a NUL is never part of a document).
Fault faultOf(const pugi::xml_document& doc, const pugi::xml_parse_result& result, bool nul) {
    if (!result)
        return {Fault::Unparsed, {}, false};
    std::size_t elements = 0;
    bool sawDocumentType = false;
    for (pugi::xml_node n = doc.first_child(); n; n = n.next_sibling()) {
        if (n.type() == pugi::node_doctype) {
            if (elements == 0 && !sawDocumentType && namesOnlyAnExternalDtd(n.value())) {
                sawDocumentType = true;
                continue;
            }
            return {Fault::DocumentType, n, false};
        }
        if ((n.type() == pugi::node_element && ++elements > 1) ||
            (n.type() == pugi::node_pcdata && !blank(n.value())) || n.type() == pugi::node_cdata)
            return {Fault::Stray, n, elements > 1};
    }
    if (nul && result.encoding == pugi::encoding_utf8)
        return {Fault::Nul, {}, false};
    if (!doc.document_element())
        return {Fault::NoRoot, {}, false};
    return {};
}

// Throws what is wrong with the part, saying where in its text as written; returns when
// nothing is.
void checkWellFormed(const std::string& data, const std::string& fileName, const std::string& partName,
                     Whitespace ws) {
    pugi::xml_document doc;
    const pugi::xml_parse_result result =
        doc.load_buffer(data.data(), data.size(), parseOptions(ws), pugi::encoding_auto);
    const void* nul = std::memchr(data.data(), '\0', data.size());
    const Fault fault = faultOf(doc, result, nul != nullptr);
    const auto damaged = [&](const std::string& what, std::ptrdiff_t offset) {
        return "is damaged: " + partName + " is not well-formed XML (" +
               (offset >= 0 ? positionOf(data, static_cast<std::size_t>(offset)) + ": " : std::string()) +
               what + ")";
    };
    // Offsets into the part are known only when the parser read it without converting it.
    const bool utf8 = result.encoding == pugi::encoding_utf8;
    switch (fault.kind) {
        case Fault::None:
            return;
        case Fault::Unparsed:
            fail(fileName, damaged(result.description(), std::max<std::ptrdiff_t>(result.offset, 0)));
        case Fault::DocumentType:
            fail(fileName, "is refused: " + partName +
                               " has a document type declaration with declarations of its own, which "
                               "documents of this format never have (entities are not loaded)");
        case Fault::Stray: {
            std::ptrdiff_t offset = utf8 ? fault.node.offset_debug() : -1;
            // The stray text from its first visible character on, counted in the text as written
            // (the parsed value has its line ends joined already).
            if (fault.node.type() == pugi::node_pcdata)
                while (offset >= 0 && static_cast<std::size_t>(offset) < data.size() &&
                       (data[offset] == ' ' || data[offset] == '\t' || data[offset] == '\r' ||
                        data[offset] == '\n'))
                    ++offset;
            else if (offset > 0)
                --offset; // the "<" before the element's name
            fail(fileName, damaged(fault.secondElement ? "a second element after the root element"
                                                       : "content outside the root element",
                                   offset));
        }
        case Fault::Nul:
            fail(fileName, damaged("a NUL byte", static_cast<const char*>(nul) - data.data()));
        case Fault::NoRoot:
            fail(fileName, "is damaged: " + partName + " has no root element");
    }
}

} // namespace

// ---- Outlining a part -----------------------------------------------------------------------

namespace {

constexpr auto npos = std::string_view::npos;

// The start tag that begins at text[at] == '<': its name and where it ends; nullopt when it
// does not end or is no start tag.
struct Tag {
    std::string_view name;
    std::size_t end = 0; // just past ">"
    bool empty = false;  // "/>"
};

std::optional<Tag> startTag(std::string_view text, std::size_t at) {
    std::size_t i = at + 1;
    while (i < text.size() && text[i] != ' ' && text[i] != '\t' && text[i] != '\r' && text[i] != '\n' &&
           text[i] != '/' && text[i] != '>')
        ++i;
    Tag tag;
    tag.name = text.substr(at + 1, i - at - 1);
    if (tag.name.empty())
        return std::nullopt;
    char quote = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '<') {
            return std::nullopt;
        } else if (c == '>') {
            tag.empty = text[i - 1] == '/';
            tag.end = i + 1;
            return tag;
        }
    }
    return std::nullopt;
}

// Past a comment, CDATA section or processing instruction at text[at] == '<'; 0 when the markup
// there is none of them, npos when it does not end or is a declaration (not followed here).
std::size_t pastOther(std::string_view text, std::size_t at) {
    const auto past = [&](std::string_view open, std::string_view close) -> std::size_t {
        if (text.substr(at, open.size()) != open)
            return 0;
        const std::size_t e = text.find(close, at + open.size());
        return e == npos ? npos : e + close.size();
    };
    if (std::size_t e = past("<!--", "-->"))
        return e;
    if (std::size_t e = past("<![CDATA[", "]]>"))
        return e;
    if (std::size_t e = past("<?", "?>"))
        return e;
    return text.substr(at, 2) == "<!" ? npos : 0;
}

bool blank(std::string_view s) { return s.find_first_not_of(" \t\r\n") == npos; }

// Past the XML declaration, comments and processing instructions before the root element, at
// its "<"; npos for anything else there, or a declared encoding other than UTF-8.
std::size_t rootStart(std::string_view text) {
    if (text.size() >= 2 &&
        (static_cast<unsigned char>(text[0]) >= 0xFE || text[0] == '\0' || text[1] == '\0'))
        return npos; // UTF-16 or UTF-32
    std::size_t i = text.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
    if (text.substr(i, 5) == "<?xml") {
        const std::size_t e = text.find("?>", i);
        if (e == npos)
            return npos;
        const std::string_view declaration = text.substr(i, e - i);
        if (const std::size_t enc = declaration.find("encoding"); enc != npos) {
            const std::size_t q = declaration.find_first_of("\"'", enc);
            if (q == npos || q + 6 > declaration.size())
                return npos;
            std::string name(declaration.substr(q + 1, 5));
            for (char& c : name)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (name != "utf-8" || (declaration.size() > q + 6 && declaration[q + 6] != declaration[q]))
                return npos;
        }
        i = e + 2;
    }
    while (true) {
        const std::size_t lt = text.find('<', i);
        if (lt == npos || !blank(text.substr(i, lt - i)))
            return npos;
        const std::size_t other = pastOther(text, lt);
        if (other == npos)
            return npos;
        if (!other)
            return lt;
        i = other;
    }
}

} // namespace

std::optional<std::vector<XmlElementSpan>> xmlOutline(std::string_view text, int levels,
                                                      const std::function<bool(std::string_view)>& expand) {
    std::size_t i = rootStart(text);
    if (i == npos)
        return std::nullopt;
    std::vector<XmlElementSpan> outline;
    // For each open element, its place in the outline (or -1) and whether its children go in.
    struct Open {
        std::string_view name;
        std::ptrdiff_t index;
        bool childrenIn;
    };
    std::vector<Open> open;
    bool rootDone = false;
    while (!rootDone) {
        if (text[i] == '<' && text.substr(i, 2) == "</") {
            const std::size_t e = text.find('>', i);
            if (e == npos || open.empty())
                return std::nullopt;
            // The pieces end with end tags of their own: the part's must close what they close.
            std::string_view closing = text.substr(i + 2, e - i - 2);
            while (!closing.empty() && (closing.back() == ' ' || closing.back() == '\t' ||
                                        closing.back() == '\r' || closing.back() == '\n'))
                closing.remove_suffix(1);
            if (closing != open.back().name)
                return std::nullopt;
            if (open.back().index >= 0) {
                XmlElementSpan& span = outline[static_cast<std::size_t>(open.back().index)];
                span.contentEnd = i;
                span.end = e + 1;
            }
            open.pop_back();
            i = e + 1;
            rootDone = open.empty();
        } else {
            const std::size_t other = pastOther(text, i);
            if (other == npos)
                return std::nullopt;
            if (other) {
                i = other;
            } else {
                const auto tag = startTag(text, i);
                if (!tag)
                    return std::nullopt;
                const int depth = static_cast<int>(open.size()) + 1;
                const bool in = open.empty() || open.back().childrenIn;
                std::ptrdiff_t index = -1;
                if (in) {
                    index = static_cast<std::ptrdiff_t>(outline.size());
                    outline.push_back({i, tag->end, tag->end, tag->end, tag->name, depth});
                }
                i = tag->end;
                if (!tag->empty)
                    open.push_back(
                        {tag->name, index, in && (depth < levels || (depth == levels && expand(tag->name)))});
                rootDone = open.empty();
            }
        }
        if (rootDone)
            break;
        i = text.find('<', i);
        if (i == npos)
            return std::nullopt;
    }
    // After the root only what may follow it.
    while (true) {
        const std::size_t lt = text.find('<', i);
        if (!blank(text.substr(i, lt == npos ? npos : lt - i)))
            return std::nullopt;
        if (lt == npos)
            return outline;
        const std::size_t other = pastOther(text, lt);
        if (other == npos || other == 0 || text.substr(lt, 3) == "<![")
            return std::nullopt;
        i = other;
    }
}

// The part is parsed where it lies (pugixml's in-place parse writes into the text), which
// spares a copy of every part as large as the part. When it turns out damaged, the message
// says where in the text as it was, which `again` gives once more.
std::unique_ptr<XmlPart> parseXml(std::string data, const std::function<std::string()>& again,
                                  const std::string& fileName, const std::string& partName, Whitespace ws,
                                  std::span<const std::string_view> lookedFor) {
    auto part = std::make_unique<XmlPart>();
    part->text = std::move(data);
    std::string& text = part->text;
    // Read before the parse below overwrites the text in place.
    const bool looked = !lookedFor.empty();
    TextFacts facts;
    if (looked)
        facts = factsOf(text, lookedFor);
    const bool nul = std::memchr(text.data(), '\0', text.size()) != nullptr;
    const pugi::xml_parse_result result =
        part->doc.load_buffer_inplace(text.data(), text.size(), parseOptions(ws), pugi::encoding_auto);
    if (faultOf(part->doc, result, nul).kind != Fault::None) {
        checkWellFormed(again(), fileName, partName, ws);
        fail(fileName, "is damaged: " + partName + " is not well-formed XML"); // not reached
    }
    if (!looked || !namesAsNormalised(part->doc, result, facts))
        NamespaceNormaliser().run(part->doc.document_element());
    return part;
}

std::unique_ptr<XmlPart> parseXml(const std::string& data, const std::string& fileName,
                                  const std::string& partName, Whitespace ws,
                                  std::span<const std::string_view> lookedFor) {
    return parseXml(
        std::string(data), [&data] { return data; }, fileName, partName, ws, lookedFor);
}

std::unique_ptr<XmlPart> parsePart(Package& pkg, const std::string& part, Whitespace ws,
                                   std::span<const std::string_view> lookedFor) {
    return parseXml(
        pkg.read(part), [&] { return pkg.readAgain(part); }, pkg.name(), part, ws, lookedFor);
}

} // namespace tabvance::office::detail

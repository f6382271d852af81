// XML parts: pugixml, with document type declarations refused and namespaces normalised to
// the canonical prefixes the readers look for.

#include "office/document/internal.h"

#include <algorithm>
#include <cstring>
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
    {"http://www.w3.org/XML/1998/namespace", "xml"},
};

const char* canonicalFor(std::string_view uri) {
    for (const auto& ns : kNamespaces)
        if (uri == ns.uri)
            return ns.prefix;
    return "x";
}

class NamespaceNormaliser {
public:
    void run(pugi::xml_node root) {
        pugi::xml_node node = root;
        while (node) {
            enter(node);
            pugi::xml_node child = firstElement(node.first_child());
            if (child) {
                node = child;
                continue;
            }
            while (node) {
                leave();
                pugi::xml_node sibling = firstElement(node.next_sibling());
                if (sibling) {
                    node = sibling;
                    break;
                }
                node = node.parent();
                if (!node || node.type() != pugi::node_element)
                    node = pugi::xml_node();
            }
        }
    }

private:
    struct Binding {
        std::string prefix;
        const char* canonical;  // nullptr: no namespace (xmlns="")
    };

    static pugi::xml_node firstElement(pugi::xml_node n) {
        while (n && n.type() != pugi::node_element)
            n = n.next_sibling();
        return n;
    }

    void enter(pugi::xml_node node) {
        m_marks.push_back(m_bindings.size());
        for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
            const char* name = a.name();
            if (std::strncmp(name, "xmlns", 5) != 0)
                continue;
            if (name[5] == '\0') {
                const char* value = a.value();
                m_bindings.push_back({"", *value ? canonicalFor(value) : nullptr});
            } else if (name[5] == ':') {
                m_bindings.push_back({name + 6, canonicalFor(a.value())});
            } else {
                continue;
            }
            m_cache.clear();
        }
        rename(node, true);
        for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
            const char* name = a.name();
            if (std::strncmp(name, "xmlns", 5) == 0 && (name[5] == '\0' || name[5] == ':'))
                continue;
            if (std::strchr(name, ':'))
                rename(a, false);
        }
    }

    void leave() {
        const std::size_t mark = m_marks.back();
        m_marks.pop_back();
        if (m_bindings.size() != mark) {
            m_bindings.resize(mark);
            m_cache.clear();
        }
    }

    const char* resolve(std::string_view prefix, bool element) {
        for (const auto& [p, c] : m_cache)
            if (p == prefix)
                return c;
        const char* canonical = nullptr;
        bool found = false;
        for (auto it = m_bindings.rbegin(); it != m_bindings.rend(); ++it)
            if (it->prefix == prefix) {
                canonical = it->canonical;
                found = true;
                break;
            }
        if (!found) {
            if (prefix == "xml")
                canonical = "xml";
            else if (!prefix.empty())
                canonical = "x";  // an undeclared prefix
        }
        if (!element && prefix.empty())
            canonical = nullptr;  // unprefixed attributes are in no namespace
        m_cache.emplace_back(std::string(prefix), canonical);
        return canonical;
    }

    template <typename Node>
    void rename(Node n, bool element) {
        const char* name = n.name();
        const char* colon = std::strchr(name, ':');
        const std::string_view prefix = colon ? std::string_view(name, colon - name) : std::string_view();
        const char* local = colon ? colon + 1 : name;
        const char* canonical = resolve(prefix, element);
        if (canonical == nullptr) {
            if (colon) {
                m_buffer.assign(local);  // set_name must not be handed a piece of the old name
                n.set_name(m_buffer.c_str());
            }
            return;
        }
        if (colon && prefix == canonical)
            return;
        m_buffer.assign(canonical);
        m_buffer += ':';
        m_buffer += local;
        n.set_name(m_buffer.c_str());
    }

    std::vector<Binding> m_bindings;
    std::vector<std::size_t> m_marks;
    std::vector<std::pair<std::string, const char*>> m_cache;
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

} // namespace

// One rule for every part: outside the root element only the XML declaration, white space,
// comments and processing instructions may stand, as XML itself has it. Text, a CDATA section,
// a second element or NUL padding there make the part damaged, as they make it for Word and
// LibreOffice; reading on would take a part that was cut short and patched, or two parts run
// together, for a whole one. The parse keeps what stands outside the root (a fragment parse)
// so that it can be looked at.
std::unique_ptr<XmlPart> parseXml(const std::string& data, const std::string& fileName,
                                  const std::string& partName, Whitespace ws) {
    auto part = std::make_unique<XmlPart>();
    const unsigned options = pugi::parse_default | pugi::parse_doctype | pugi::parse_fragment |
                             (ws == Whitespace::KeepAll ? pugi::parse_ws_pcdata
                                                        : pugi::parse_ws_pcdata_single);
    const pugi::xml_parse_result result =
        part->doc.load_buffer(data.data(), data.size(), options, pugi::encoding_auto);
    const auto damaged = [&](const std::string& what, std::ptrdiff_t offset) {
        fail(fileName, "is damaged: " + partName + " is not well-formed XML (" +
                           (offset >= 0 ? positionOf(data, static_cast<std::size_t>(offset)) + ": " : std::string()) +
                           what + ")");
    };
    if (!result)
        damaged(result.description(), std::max<std::ptrdiff_t>(result.offset, 0));
    // Offsets into the part are known only when the parser read it without converting it.
    const bool utf8 = result.encoding == pugi::encoding_utf8;
    std::size_t elements = 0;
    for (pugi::xml_node n = part->doc.first_child(); n; n = n.next_sibling()) {
        if (n.type() == pugi::node_doctype)
            fail(fileName, "is refused: " + partName +
                               " has a document type declaration, which documents of this "
                               "format never have (external entities are not loaded)");
        const bool stray = (n.type() == pugi::node_element && ++elements > 1) ||
                           (n.type() == pugi::node_pcdata && !blank(n.value())) || n.type() == pugi::node_cdata;
        if (stray) {
            std::ptrdiff_t offset = utf8 ? n.offset_debug() : -1;
            if (n.type() == pugi::node_pcdata)
                for (const char* v = n.value(); offset >= 0 && (*v == ' ' || *v == '\t' || *v == '\r' || *v == '\n'); ++v)
                    ++offset;
            else if (offset > 0)
                --offset;  // the "<" before the element's name
            damaged(elements > 1 ? "a second element after the root element" : "content outside the root element",
                    offset);
        }
    }
    // The parser stops at a NUL byte as at the end of the part; in UTF-8 a NUL is never part of
    // a document.
    if (const void* nul = utf8 ? std::memchr(data.data(), '\0', data.size()) : nullptr)
        damaged("a NUL byte", static_cast<const char*>(nul) - data.data());
    if (!part->doc.document_element())
        fail(fileName, "is damaged: " + partName + " has no root element");
    NamespaceNormaliser().run(part->doc.document_element());
    return part;
}

} // namespace tabvance::office::detail

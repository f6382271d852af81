// ZIP packages (libzip, from memory, with size limits checked before anything is inflated),
// XML parts (pugixml, namespaces normalised) and package relationships.

#include "office/document/internal.h"

#include <zip.h>

#include <algorithm>
#include <cstring>
#include <utility>

namespace office::detail {

void fail(const std::string& name, const std::string& cause) {
    throw tabvance::Error(name + " " + cause);
}

namespace {

std::string megabytes(std::uint64_t bytes) {
    const std::uint64_t mb = (bytes + (1u << 20) - 1) >> 20;
    return std::to_string(mb) + " MB";
}

std::string zipErrorText(zip_error_t* error) {
    const char* s = zip_error_strerror(error);
    return s ? s : "unknown error";
}

} // namespace

Package::Package(std::string_view bytes, std::string name) : m_name(std::move(name)) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (!source) {
        const std::string text = zipErrorText(&error);
        zip_error_fini(&error);
        fail(m_name, "cannot be read: " + text);
    }
    m_zip = zip_open_from_source(source, ZIP_RDONLY, &error);
    if (!m_zip) {
        const int code = zip_error_code_zip(&error);
        const std::string text = zipErrorText(&error);
        zip_source_free(source);
        zip_error_fini(&error);
        if (code == ZIP_ER_NOZIP && bytes.substr(0, 4) == std::string_view("PK\x03\x04", 4))
            fail(m_name, "is damaged: the ZIP package is incomplete (its central directory is missing)");
        if (code == ZIP_ER_NOZIP)
            fail(m_name, "is not a Word document: the file is not a ZIP package");
        fail(m_name, "is damaged: the ZIP package cannot be opened (" + text + ")");
    }
    zip_error_fini(&error);
}

Package::~Package() {
    if (m_zip)
        zip_discard(m_zip);
}

long long Package::locate(const std::string& part) const {
    if (part.empty())
        return -1;
    zip_int64_t index = zip_name_locate(m_zip, part.c_str(), ZIP_FL_NOCASE);
    if (index < 0 && part.front() != '/')
        index = zip_name_locate(m_zip, ("/" + part).c_str(), ZIP_FL_NOCASE);
    return index;
}

bool Package::has(const std::string& part) const { return locate(part) >= 0; }

std::vector<std::string> Package::partNames() const {
    std::vector<std::string> names;
    const zip_int64_t count = zip_get_num_entries(m_zip, 0);
    for (zip_int64_t i = 0; i < count; ++i)
        if (const char* n = zip_get_name(m_zip, static_cast<zip_uint64_t>(i), 0))
            names.emplace_back(n);
    return names;
}

void Package::verify() {
    std::vector<std::string> names = partNames();
    for (auto& n : names)
        for (char& c : n)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::sort(names.begin(), names.end());
    for (std::size_t i = 0; i + 1 < names.size(); ++i)
        if (!names[i].empty() && names[i].back() != '/' && names[i + 1].size() > names[i].size() &&
            names[i + 1].compare(0, names[i].size(), names[i]) == 0 && names[i + 1][names[i].size()] == '/')
            fail(m_name, "is damaged: the package is not valid (" + names[i] +
                             " is both a part and the folder of another part)");
    const zip_int64_t count = zip_get_num_entries(m_zip, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* n = zip_get_name(m_zip, static_cast<zip_uint64_t>(i), 0);
        if (!n)
            fail(m_name, "is damaged: a ZIP entry has no readable name");
        const std::string_view name = n;
        auto endsWith = [&](std::string_view suffix) {
            if (name.size() < suffix.size())
                return false;
            for (std::size_t k = 0; k < suffix.size(); ++k)
                if (std::tolower(static_cast<unsigned char>(name[name.size() - suffix.size() + k])) != suffix[k])
                    return false;
            return true;
        };
        if (endsWith(".xml") || endsWith(".rels"))
            m_cache.emplace(i, read(std::string(name)));
    }
}

std::string Package::read(const std::string& part) {
    const long long index = locate(part);
    if (index < 0)
        fail(m_name, "is damaged: the package has no part " + part);
    if (auto cached = m_cache.find(index); cached != m_cache.end()) {
        std::string data = std::move(cached->second);
        m_cache.erase(cached);
        return data;
    }
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(m_zip, static_cast<zip_uint64_t>(index), 0, &st) != 0)
        fail(m_name, "is damaged: the ZIP entry of " + part + " cannot be read");
    if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
        fail(m_name, "is password-protected: Tabvance cannot read encrypted documents");
    if (!(st.valid & ZIP_STAT_SIZE) || !(st.valid & ZIP_STAT_COMP_SIZE))
        fail(m_name, "is damaged: the size of " + part + " is not recorded");
    const std::uint64_t size = st.size;
    if (size > kMaxPartBytes)
        fail(m_name, "is refused: " + part + " would unpack to " + megabytes(size) +
                         ", more than the limit of " + megabytes(kMaxPartBytes));
    if (size > kRatioFloorBytes && size / std::max<std::uint64_t>(st.comp_size, 1) > kMaxRatio)
        fail(m_name, "is refused: " + part + " would unpack to " + megabytes(size) +
                         ", more than " + std::to_string(kMaxRatio) +
                         " times its packed size (a ZIP bomb?)");
    if (m_bytesRead + size > kMaxPackageBytes)
        fail(m_name, "is refused: its parts would unpack to more than " +
                         megabytes(kMaxPackageBytes));
    m_bytesRead += size;

    zip_file_t* file = zip_fopen_index(m_zip, static_cast<zip_uint64_t>(index), 0);
    if (!file) {
        zip_error_t* error = zip_get_error(m_zip);
        const int code = zip_error_code_zip(error);
        const std::string text = zipErrorText(error);
        if (code == ZIP_ER_NOPASSWD || code == ZIP_ER_WRONGPASSWD || code == ZIP_ER_ENCRNOTSUPP)
            fail(m_name, "is password-protected: Tabvance cannot read encrypted documents");
        fail(m_name, "is damaged: " + part + " cannot be unpacked (" + text + ")");
    }
    std::string data(size, '\0');
    std::uint64_t done = 0;
    auto damaged = [&](const std::string& what) {
        zip_fclose(file);
        fail(m_name, "is damaged: " + part + " " + what);
    };
    while (done < size) {
        const zip_int64_t n = zip_fread(file, data.data() + done, size - done);
        if (n < 0)
            damaged("cannot be unpacked (" + zipErrorText(zip_file_get_error(file)) + ")");
        if (n == 0)
            damaged("is shorter than its recorded size");
        done += static_cast<std::uint64_t>(n);
    }
    char extra;
    const zip_int64_t more = zip_fread(file, &extra, 1);
    if (more < 0)
        damaged("cannot be unpacked (" + zipErrorText(zip_file_get_error(file)) + ")");
    if (more > 0)
        damaged("is longer than its recorded size");
    zip_fclose(file);
    return data;
}

// ---------------------------------------------------------------------------------------------
// XML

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

} // namespace

std::unique_ptr<XmlPart> parseXml(const std::string& data, const std::string& fileName,
                                  const std::string& partName, Whitespace ws) {
    auto part = std::make_unique<XmlPart>();
    const unsigned options = pugi::parse_default | pugi::parse_doctype |
                             (ws == Whitespace::KeepAll ? pugi::parse_ws_pcdata
                                                        : pugi::parse_ws_pcdata_single);
    const pugi::xml_parse_result result =
        part->doc.load_buffer(data.data(), data.size(), options, pugi::encoding_auto);
    if (!result) {
        const std::size_t offset =
            std::min<std::size_t>(static_cast<std::size_t>(std::max<std::ptrdiff_t>(result.offset, 0)), data.size());
        long line = 1, column = 1;
        for (std::size_t i = 0; i < offset; ++i) {
            if (data[i] == '\n') {
                ++line;
                column = 1;
            } else if ((static_cast<unsigned char>(data[i]) & 0xC0) != 0x80) {
                ++column;
            }
        }
        fail(fileName, "is damaged: " + partName + " is not well-formed XML (line " +
                           std::to_string(line) + ", column " + std::to_string(column) + ": " +
                           result.description() + ")");
    }
    for (pugi::xml_node n = part->doc.first_child(); n; n = n.next_sibling())
        if (n.type() == pugi::node_doctype)
            fail(fileName, "is refused: " + partName +
                               " has a document type declaration, which documents of this "
                               "format never have (external entities are not loaded)");
    if (!part->doc.document_element())
        fail(fileName, "is damaged: " + partName + " has no root element");
    NamespaceNormaliser().run(part->doc.document_element());
    return part;
}

// ---------------------------------------------------------------------------------------------
// Relationships

namespace {

std::string percentDecode(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && hex(s[i + 1]) >= 0 && hex(s[i + 2]) >= 0) {
            out += static_cast<char>(hex(s[i + 1]) * 16 + hex(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

std::string_view localName(const char* name) {
    const char* colon = std::strchr(name, ':');
    return colon ? colon + 1 : name;
}

} // namespace

std::string resolveTarget(const std::string& sourcePart, const std::string& target) {
    if (target.empty() || target.find("://") != std::string::npos)
        return {};
    std::string t = percentDecode(target);
    if (const auto hash = t.find('#'); hash != std::string::npos)
        t.erase(hash);
    std::replace(t.begin(), t.end(), '\\', '/');
    std::string combined;
    if (!t.empty() && t.front() == '/') {
        combined = t.substr(1);
    } else {
        const auto slash = sourcePart.rfind('/');
        combined = (slash == std::string::npos ? std::string() : sourcePart.substr(0, slash + 1)) + t;
    }
    std::vector<std::string> segments;
    std::size_t start = 0;
    while (start <= combined.size()) {
        auto end = combined.find('/', start);
        if (end == std::string::npos)
            end = combined.size();
        const std::string seg = combined.substr(start, end - start);
        if (seg == "..") {
            if (!segments.empty())
                segments.pop_back();
        } else if (!seg.empty() && seg != ".") {
            segments.push_back(seg);
        }
        start = end + 1;
    }
    std::string out;
    for (const auto& s : segments) {
        if (!out.empty())
            out += '/';
        out += s;
    }
    return out;
}

std::vector<Relationship> readRelationships(Package& pkg, const std::string& sourcePart) {
    std::string relsName;
    const auto slash = sourcePart.rfind('/');
    if (sourcePart.empty())
        relsName = "_rels/.rels";
    else if (slash == std::string::npos)
        relsName = "_rels/" + sourcePart + ".rels";
    else
        relsName = sourcePart.substr(0, slash + 1) + "_rels/" + sourcePart.substr(slash + 1) + ".rels";
    std::vector<Relationship> rels;
    if (!pkg.has(relsName))
        return rels;
    const auto xml = parseXml(pkg.read(relsName), pkg.name(), relsName, Whitespace::KeepSingle);
    for (pugi::xml_node n = xml->root().first_child(); n; n = n.next_sibling()) {
        if (n.type() != pugi::node_element || localName(n.name()) != "Relationship")
            continue;
        Relationship r;
        std::string type = n.attribute("Type").value();
        const auto cut = type.rfind('/');
        r.type = cut == std::string::npos ? type : type.substr(cut + 1);
        r.external = std::string_view(n.attribute("TargetMode").value()) == "External";
        r.target = r.external ? std::string(n.attribute("Target").value())
                              : resolveTarget(sourcePart, n.attribute("Target").value());
        rels.push_back(std::move(r));
    }
    return rels;
}

} // namespace office::detail

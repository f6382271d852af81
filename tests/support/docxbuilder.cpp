/*
 * Assembles in-memory document packages for tests. DocxBuilder and OdtBuilder collect fragments
 * and options through chained setters; bytes() then generates the boilerplate parts around them
 * and lays every part into a name-to-content list through put(), which honours the without() names
 * and lets part() overrides replace generated parts in place, before handing the list to zipBytes
 * or storedZipBytes. compoundFileBytes separately builds a minimal compound file whose directory
 * lists empty streams of the given names.
 */
#include "tests/support/docxbuilder.h"

#include "tests/support/tempdir.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace testsupport {

const char* const kWordNamespaces =
    " xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\""
    " xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\""
    " xmlns:m=\"http://schemas.openxmlformats.org/officeDocument/2006/math\""
    " xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\""
    " xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\""
    " xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\""
    " xmlns:wps=\"http://schemas.microsoft.com/office/word/2010/wordprocessingShape\""
    " xmlns:v=\"urn:schemas-microsoft-com:vml\""
    " xmlns:w14=\"http://schemas.microsoft.com/office/word/2010/wordml\""
    " xmlns:w15=\"http://schemas.microsoft.com/office/word/2012/wordml\"";

namespace {

// Same prefixes as kWordNamespaces: w, r, m, wp and a are bound to the strict URIs, while mc, wps,
// v, w14 and w15 stay the same.
const char* const kStrictNamespaces =
    " xmlns:w=\"http://purl.oclc.org/ooxml/wordprocessingml/main\""
    " xmlns:r=\"http://purl.oclc.org/ooxml/officeDocument/relationships\""
    " xmlns:m=\"http://purl.oclc.org/ooxml/officeDocument/math\""
    " xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\""
    " xmlns:wp=\"http://purl.oclc.org/ooxml/drawingml/wordprocessingDrawing\""
    " xmlns:a=\"http://purl.oclc.org/ooxml/drawingml/main\""
    " xmlns:wps=\"http://schemas.microsoft.com/office/word/2010/wordprocessingShape\""
    " xmlns:v=\"urn:schemas-microsoft-com:vml\""
    " xmlns:w14=\"http://schemas.microsoft.com/office/word/2010/wordml\""
    " xmlns:w15=\"http://schemas.microsoft.com/office/word/2012/wordml\"";

const char* const kOdfNamespaces = " xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\""
                                   " xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\""
                                   " xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\""
                                   " xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\""
                                   " xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\""
                                   " xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\""
                                   " xmlns:svg=\"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0\""
                                   " xmlns:xlink=\"http://www.w3.org/1999/xlink\"";

// Folder of a part name with its trailing slash kept: word/document.xml gives word/, a name
// without a slash gives the empty string, so related parts sit beside the main part.
std::string folderOf(const std::string& part) {
    const auto slash = part.rfind('/');
    return slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
}

// Last segment of a part name: word/document.xml gives document.xml; a name without a slash is
// returned whole.
std::string fileOf(const std::string& part) {
    const auto slash = part.rfind('/');
    return slash == std::string::npos ? part : part.substr(slash + 1);
}

// Adds one part to the package list: names listed in without are dropped, a name already present
// keeps its position but takes the new content, anything else is appended.
void put(std::vector<std::pair<std::string, std::string>>& entries, const std::string& name,
         const std::string& content, const std::vector<std::string>& without) {
    if (std::find(without.begin(), without.end(), name) != without.end())
        return;
    for (auto& e : entries)
        if (e.first == name) {
            e.second = content;
            return;
        }
    entries.emplace_back(name, content);
}

} // namespace

// ---------------------------------------------------------------------------------------------

DocxBuilder::DocxBuilder() = default;

DocxBuilder& DocxBuilder::body(std::string xml) {
    m_body = std::move(xml);
    return *this;
}
DocxBuilder& DocxBuilder::styles(std::string xml) {
    m_styles = std::move(xml);
    // Calling styles() at all, even with empty xml, makes bytes() emit the styles part, its
    // relationship and its content-type override.
    m_hasStyles = true;
    return *this;
}
DocxBuilder& DocxBuilder::documentXml(std::string xml) {
    m_document = std::move(xml);
    return *this;
}
DocxBuilder& DocxBuilder::mainPart(std::string name) {
    m_main = std::move(name);
    return *this;
}
DocxBuilder& DocxBuilder::strict(bool on) {
    m_strict = on;
    return *this;
}
DocxBuilder& DocxBuilder::stored(bool on) {
    m_stored = on;
    return *this;
}
DocxBuilder& DocxBuilder::part(std::string name, std::string content) {
    // Keyed by name, so a second part() with the same name replaces the first; being a map, extras
    // reach the package in name order after the generated parts.
    m_extra[std::move(name)] = std::move(content);
    return *this;
}
DocxBuilder& DocxBuilder::without(std::string name) {
    m_without.push_back(std::move(name));
    return *this;
}

std::string DocxBuilder::bytes() const {
    // The strict flag switches both the namespace bindings of the generated XML and the
    // relationship type prefix.
    const char* ns = m_strict ? kStrictNamespaces : kWordNamespaces;
    const std::string relNs = m_strict
                                  ? "http://purl.oclc.org/ooxml/officeDocument/relationships/"
                                  : "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
    std::vector<std::pair<std::string, std::string>> entries;
    std::string types =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" "
        "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Override PartName=\"/" +
        m_main +
        "\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>";
    if (m_hasStyles)
        types +=
            "<Override PartName=\"/" + folderOf(m_main) +
            "styles.xml\" "
            "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/>";
    types += "</Types>";
    // The list order is content types, package relationships, main part, then the main part's
    // relationships and styles, then extras.
    put(entries, "[Content_Types].xml", types, m_without);
    put(entries, "_rels/.rels",
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
        "<Relationship Id=\"rId1\" Type=\"" +
            relNs + "officeDocument\" Target=\"" + m_main +
            "\"/>"
            "</Relationships>",
        m_without);
    // An empty m_document counts as unset, so the body is wrapped in a generated w:document with
    // the chosen namespaces.
    const std::string document =
        !m_document.empty() ? m_document
                            : "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:document" +
                                  std::string(ns) + "><w:body>" + m_body + "</w:body></w:document>";
    put(entries, m_main, document, m_without);
    if (m_hasStyles) {
        // The main part's relationships live in _rels beside it, named after its file:
        // word/document.xml gives word/_rels/document.xml.rels, and mainPart("doc.xml") gives
        // _rels/doc.xml.rels.
        put(entries, folderOf(m_main) + "_rels/" + fileOf(m_main) + ".rels",
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
            "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
            "<Relationship Id=\"rId1\" Type=\"" +
                relNs +
                "styles\" Target=\"styles.xml\"/>"
                "</Relationships>",
            m_without);
        put(entries, folderOf(m_main) + "styles.xml",
            "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:styles" + std::string(ns) +
                ">" + m_styles + "</w:styles>",
            m_without);
    }
    // Extras go through put() too, so they can overwrite a generated part at its position, and a
    // without() name drops an extra as well.
    for (const auto& [name, content] : m_extra)
        put(entries, name, content, m_without);
    return m_stored ? storedZipBytes(entries) : zipBytes(entries);
}

void DocxBuilder::write(const std::filesystem::path& path) const { writeFile(path, bytes()); }

// ---------------------------------------------------------------------------------------------

OdtBuilder& OdtBuilder::body(std::string xml) {
    m_body = std::move(xml);
    return *this;
}
OdtBuilder& OdtBuilder::automaticStyles(std::string xml) {
    m_styles = std::move(xml);
    return *this;
}
OdtBuilder& OdtBuilder::part(std::string name, std::string content) {
    m_extra[std::move(name)] = std::move(content);
    return *this;
}
OdtBuilder& OdtBuilder::without(std::string name) {
    m_without.push_back(std::move(name));
    return *this;
}
OdtBuilder& OdtBuilder::contentXml(std::string xml) {
    m_content = std::move(xml);
    return *this;
}

// A non-empty contentXml() replaces the generated content.xml wholesale; otherwise automatic
// styles and body are wrapped in a document-content root.
std::string OdtBuilder::contentXmlText() const {
    if (!m_content.empty())
        return m_content;
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document-content" +
           std::string(kOdfNamespaces) + " office:version=\"1.3\"><office:automatic-styles>" + m_styles +
           "</office:automatic-styles><office:body><office:text>" + m_body +
           "</office:text></office:body></office:document-content>";
}

// Built from body and automatic styles only: contentXml(), part() and without() have no effect on
// the flat document.
std::string OdtBuilder::flatXml() const {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<office:document" + std::string(kOdfNamespaces) +
           " office:version=\"1.3\" office:mimetype=\"application/vnd.oasis.opendocument.text\">"
           "<office:automatic-styles>" +
           m_styles + "</office:automatic-styles><office:body><office:text>" + m_body +
           "</office:text></office:body></office:document>";
}

std::string OdtBuilder::bytes() const {
    std::vector<std::pair<std::string, std::string>> entries;
    // mimetype is put first and so stays the first entry; only without("mimetype") removes it, and
    // a part() of that name replaces its content in place.
    put(entries, "mimetype", "application/vnd.oasis.opendocument.text", m_without);
    put(entries, "META-INF/manifest.xml",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\" "
        "manifest:version=\"1.3\">"
        "<manifest:file-entry manifest:full-path=\"/\" "
        "manifest:media-type=\"application/vnd.oasis.opendocument.text\"/>"
        "<manifest:file-entry manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\"/>"
        "</manifest:manifest>",
        m_without);
    put(entries, "content.xml", contentXmlText(), m_without);
    for (const auto& [name, content] : m_extra)
        put(entries, name, content, m_without);
    return zipBytes(entries, {"mimetype"});
}

void OdtBuilder::write(const std::filesystem::path& path) const { writeFile(path, bytes()); }

// ---------------------------------------------------------------------------------------------

std::string compoundFileBytes(const std::vector<std::string>& streamNames) {
    // Header, one FAT sector (0), then directory sectors (1...), 512-byte sectors.
    const std::size_t entries = streamNames.size() + 1;
    // Directory entries are 128 bytes, four per 512-byte sector: two streams make three entries,
    // (3 + 3) / 4 = 1 directory sector, and a file of 512 * 3 bytes.
    const std::size_t dirSectors = (entries + 3) / 4;
    // Zero-filled, so every field not set below, including each stream's size, stays 0.
    std::string out(512 * (2 + dirSectors), '\0');
    auto u16 = [&](std::size_t at, std::uint16_t v) {
        out[at] = static_cast<char>(v & 0xFF);
        out[at + 1] = static_cast<char>(v >> 8);
    };
    auto u32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out[at + static_cast<std::size_t>(i)] = static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    std::memcpy(out.data(), "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    u16(0x18, 0x3E);
    u16(0x1A, 3);
    u16(0x1C, 0xFFFE);
    u16(0x1E, 9);
    u16(0x20, 6);
    u32(0x2C, 1); // one FAT sector
    u32(0x30, 1); // the directory starts at sector 1
    u32(0x38, 4096);
    u32(0x3C, 0xFFFFFFFE); // no mini FAT
    u32(0x44, 0xFFFFFFFE); // no DIFAT sectors
    // The 109 header slots for FAT sector numbers: the first names sector 0, the others get
    // 0xFFFFFFFF.
    for (int i = 0; i < 109; ++i)
        u32(0x4C + 4 * static_cast<std::size_t>(i), i == 0 ? 0u : 0xFFFFFFFFu);
    // Sector n starts at byte 512 * (n + 1) after the header, so the FAT, sector 0, starts at 512
    // and the directory, sector 1, at 1024; all 128 FAT entries start as 0xFFFFFFFF.
    const std::size_t fat = 512;
    for (std::size_t i = 0; i < 128; ++i)
        u32(fat + 4 * i, 0xFFFFFFFFu);
    u32(fat, 0xFFFFFFFDu); // sector 0 is the FAT
    // Chains the directory sectors: the FAT entry for sector 1 + s holds 2 + s, and the last
    // directory sector's entry gets 0xFFFFFFFE; with one directory sector, entry 1 gets it
    // directly.
    for (std::size_t s = 0; s < dirSectors; ++s)
        u32(fat + 4 * (1 + s), s + 1 == dirSectors ? 0xFFFFFFFEu : static_cast<std::uint32_t>(2 + s));
    std::vector<std::string> names = {"Root Entry"};
    names.insert(names.end(), streamNames.begin(), streamNames.end());
    for (std::size_t e = 0; e < names.size(); ++e) {
        const std::size_t at = 1024 + 128 * e;
        const std::string& n = names[e];
        // Names are written as 16-bit units, one per byte, at most 31; the length field counts
        // bytes including one terminating unit: Root Entry, 10 characters, gives 22.
        for (std::size_t k = 0; k < n.size() && k < 31; ++k)
            u16(at + 2 * k, static_cast<unsigned char>(n[k]));
        u16(at + 0x40, static_cast<std::uint16_t>(2 * (std::min<std::size_t>(n.size(), 31) + 1)));
        out[at + 0x42] = static_cast<char>(e == 0 ? 5 : 2);
        u32(at + 0x44, 0xFFFFFFFFu);
        // Stream entry e holds e + 1 at offset 0x48 and the last stream holds 0xFFFFFFFF; the
        // root's field at 0x4C names entry 1 when any stream exists, so every stream is reached
        // from the root.
        u32(at + 0x48, e + 1 < names.size() && e > 0 ? static_cast<std::uint32_t>(e + 1) : 0xFFFFFFFFu);
        u32(at + 0x4C, e == 0 && names.size() > 1 ? 1u : 0xFFFFFFFFu);
        u32(at + 0x74, 0xFFFFFFFEu);
    }
    return out;
}

} // namespace testsupport

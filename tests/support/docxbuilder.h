#pragma once

// Builders of small document packages for the document engine's tests: each test writes the
// one fragment of WordprocessingML or ODF it is about and lets the builder wrap it in a valid
// package (content types, relationships, mimetype, manifest).

#include "tests/support/zip/zipbytes.h"

#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

// The WordprocessingML namespace declarations a fragment may use: w, r, m, mc, wp, a, v, w14, w15.
extern const char* const kWordNamespaces;

class DocxBuilder {
public:
    DocxBuilder();
    // The content of <w:body> (w: and the other usual prefixes are bound).
    DocxBuilder& body(std::string xml);
    // The content of <w:styles> in word/styles.xml (no styles part when never called).
    DocxBuilder& styles(std::string xml);
    // The whole main part instead of the generated one.
    DocxBuilder& documentXml(std::string xml);
    // Where the main part lives (the package relationship points there); default
    // word/document.xml.
    DocxBuilder& mainPart(std::string name);
    // Strict OOXML namespaces (http://purl.oclc.org/ooxml/...) instead of transitional ones.
    DocxBuilder& strict(bool on = true);
    // Every part stored as it is instead of deflated: the packed bytes are the part's bytes.
    DocxBuilder& stored(bool on = true);
    // Adds or replaces any part; an empty name list in without() removes generated parts.
    DocxBuilder& part(std::string name, std::string content);
    DocxBuilder& without(std::string name);

    std::string bytes() const;
    void write(const std::filesystem::path& path) const;

private:
    std::string m_body, m_styles, m_document, m_main = "word/document.xml";
    bool m_strict = false, m_hasStyles = false, m_stored = false;
    std::map<std::string, std::string> m_extra;
    std::vector<std::string> m_without;
};

class OdtBuilder {
public:
    // The content of <office:text> (office, text, table, style, fo, draw bound).
    OdtBuilder& body(std::string xml);
    // The content of <office:automatic-styles> in content.xml.
    OdtBuilder& automaticStyles(std::string xml);
    OdtBuilder& part(std::string name, std::string content);
    OdtBuilder& without(std::string name);
    // The whole content.xml.
    OdtBuilder& contentXml(std::string xml);

    std::string contentXmlText() const; // the generated content.xml
    std::string flatXml() const;        // the same document as a flat .fodt
    std::string bytes() const;
    void write(const std::filesystem::path& path) const;

private:
    std::string m_body, m_styles, m_content;
    std::map<std::string, std::string> m_extra;
    std::vector<std::string> m_without;
};

// A compound file (OLE2) container holding empty streams of the given names: enough to stand
// for an encrypted OOXML package (EncryptionInfo, EncryptedPackage), a Word 97 document
// (WordDocument) or a workbook (Workbook).
std::string compoundFileBytes(const std::vector<std::string>& streamNames);

// Small body fragments for tests that need a document, not a particular construct.
// A <w:tbl> with one row per inner vector and one plain paragraph per cell.
inline std::string tableXml(const std::vector<std::vector<std::string>>& rows) {
    std::string xml = "<w:tbl><w:tblGrid>";
    for (std::size_t c = 0; c < (rows.empty() ? 0 : rows[0].size()); ++c)
        xml += "<w:gridCol w:w=\"1500\"/>";
    xml += "</w:tblGrid>";
    for (const auto& row : rows) {
        xml += "<w:tr>";
        for (const auto& cell : row)
            xml += "<w:tc><w:p><w:r><w:t xml:space=\"preserve\">" + cell + "</w:t></w:r></w:p></w:tc>";
        xml += "</w:tr>";
    }
    return xml + "</w:tbl>";
}

inline std::string paragraphXml(const std::string& text) {
    return "<w:p><w:r><w:t xml:space=\"preserve\">" + text + "</w:t></w:r></w:p>";
}

} // namespace testsupport

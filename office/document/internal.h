#pragma once

// Internals shared by the readers of office/document. Not part of the engine's interface.

#include "common/error.h"
#include "common/utf8.h"
#include "office/document/document.h"

#include <pugixml.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <string>
#include <string_view>
#include <vector>

struct zip;

namespace tabvance::office::detail {

// Fixed limits: a part that would unpack to more than kMaxPartBytes, or to more than
// kMaxRatio times its packed size once it is larger than kRatioFloorBytes, is refused before it
// is inflated; a package whose parts read add up to more than kMaxPackageBytes, or to more than
// kMaxRatio times the size of the file once past kRatioFloorBytes, is refused.
constexpr std::uint64_t kMaxPartBytes = 256ull << 20;
constexpr std::uint64_t kRatioFloorBytes = 16ull << 20;
constexpr std::uint64_t kMaxRatio = 200;
constexpr std::uint64_t kMaxPackageBytes = 512ull << 20;
constexpr std::uint64_t kMaxFileBytes = 1024ull << 20;  // a document file read into memory
constexpr int kMaxDepth = 400;                          // XML element nesting the readers walk
constexpr int kMaxColumns = 16384;                      // grid columns of one table
constexpr long long kMaxRows = 1048576;                 // rows of one table

// "NAME CAUSE" as a tabvance::Error (document.cpp).
[[noreturn]] void fail(const std::string& name, const std::string& cause);

// A ZIP package read from memory; the bytes must outlive it (package.cpp).
class Package {
public:
    Package(std::string_view bytes, std::string name);
    ~Package();
    Package(const Package&) = delete;
    Package& operator=(const Package&) = delete;

    const std::string& name() const { return m_name; }
    bool has(const std::string& part) const;  // case-insensitive, as OPC part names are
    // The part's bytes; throws when it is missing, too large, encrypted or damaged.
    std::string read(const std::string& part);
    std::vector<std::string> partNames() const;
    // Checks the package as a whole: no part name is also the folder of another part (an
    // OPC rule that Word enforces), and every XML part unpacks with a correct checksum (they
    // are kept for read()). Throws on the first fault.
    void verify();

private:
    long long locate(const std::string& part) const;
    std::string m_name;
    std::unordered_map<long long, std::string> m_cache;
    zip* m_zip = nullptr;
    std::uint64_t m_fileBytes;
    std::uint64_t m_bytesRead = 0;
};

// A parsed XML part with its namespaces normalised (xml.cpp): every element and attribute in
// a namespace this engine knows carries its canonical prefix (w:, r:, m:, mc:, office:, text:,
// table:, style:, fo:, draw:, manifest:), transitional and strict OOXML alike; elements of
// other namespaces get the prefix "x:". Document type declarations are refused (OOXML and ODF have
// none, and they are how external-entity attacks start); entities are never resolved.
struct XmlPart {
    pugi::xml_document doc;
    pugi::xml_node root() const { return doc.document_element(); }
};
enum class Whitespace { KeepSingle, KeepAll };
std::unique_ptr<XmlPart> parseXml(const std::string& data, const std::string& fileName,
                                  const std::string& partName, Whitespace ws);

// Package relationships (relationships.cpp).
// Resolves a relationship target against the part that holds the relationship; returns the
// part name without a leading "/" (empty for an external or unusable target).
std::string resolveTarget(const std::string& sourcePart, const std::string& target);
// The relationships of a part (from its _rels/NAME.rels), type → target part name; the type is
// reduced to its last path segment ("officeDocument", "styles"). Missing rels part: empty.
struct Relationship {
    std::string type, target;
    bool external = false;
};
std::vector<Relationship> readRelationships(Package& pkg, const std::string& sourcePart);

// What the readers gather for a top-level table cell.
// The run formatting a table cell carries when it is the same across the cell's text.
struct RunKey {
    bool bold = false, italic = false, underline = false;
    std::optional<std::uint32_t> color;
    bool operator==(const RunKey&) const = default;
};

// What a top-level table cell gathers while its content is walked.
struct CellCollector {
    std::vector<std::string> paragraphs;
    bool sawParagraph = false;
    std::optional<HAlign> firstAlign;  // the alignment of the cell's first paragraph
    bool anyRun = false, uniform = true;
    RunKey key;

    // A run's formatting: the cell keeps it while every run agrees.
    void noteRun(const RunKey& run) {
        if (!anyRun) {
            anyRun = true;
            key = run;
        } else if (!(key == run)) {
            uniform = false;
        }
    }

    // The cell's text: its paragraphs joined by line feeds.
    std::string text() const {
        std::string out;
        for (std::size_t i = 0; i < paragraphs.size(); ++i) {
            if (i)
                out += '\n';
            out += paragraphs[i];
        }
        return out;
    }

    // Puts the run formatting (when every run agreed) and the first paragraph's alignment on
    // the cell's format.
    void applyTo(CellFormat& format) const {
        if (anyRun && uniform) {
            format.bold = key.bold;
            format.italic = key.italic;
            format.underline = key.underline;
            format.fontColor = key.color;
        }
        format.hAlign = firstAlign.value_or(HAlign::General);
    }
};

// The readers (docx.cpp, odf.cpp, plaintext.cpp).
Document readWordprocessing(Package& pkg);
Document readOdfPackage(Package& pkg);
Document readOdfFlat(const std::string& xml, const std::string& fileName);
Document readPlainText(std::string_view bytes, const std::string& fileName);
std::string decodeText(std::string_view bytes);  // BOM, UTF-8, uchardet, Windows-1252
// UTF-16 through iconv; an unpaired surrogate becomes U+FFFD, an odd last byte is dropped.
std::string decodeUtf16(std::string_view bytes, bool bigEndian);

// Compound file (OLE2) directory: the names of its streams and storages, or empty when the
// container is unreadable (cfb.cpp).
std::vector<std::string> compoundFileEntries(std::string_view bytes);

} // namespace tabvance::office::detail

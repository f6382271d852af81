#pragma once

// Internals shared by the readers of office/document. Not part of the engine's interface.

#include "common/error.h"
#include "common/utf8.h"
#include "office/document/document.h"
#include "office/limits.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <span>
#include <memory>
#include <functional>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

struct zip;

namespace tabvance::office::detail {

// Fixed limits: a part that would unpack to more than kMaxPartBytes, or to more than
// kMaxRatio times its packed size once it is larger than kRatioFloorBytes, is refused before it
// is inflated; a package whose parts read add up to more than kMaxPackageBytes, or to more than
// kMaxRatio times the size of the file once past kRatioFloorBytes, is refused. A table that
// fills a sheet's 1,048,576 rows in 8 columns of short text is about 1 GB of XML.
constexpr std::uint64_t kMaxPartBytes = 1536ull << 20;
constexpr std::uint64_t kRatioFloorBytes = 16ull << 20;
constexpr std::uint64_t kMaxRatio = 200;
constexpr std::uint64_t kMaxPackageBytes = 2048ull << 20;
constexpr std::uint64_t kMaxFileBytes = 1024ull << 20; // a document file read into memory
constexpr int kMaxDepth = 400;                         // XML element nesting the readers walk
// Cells of all tables of a document that a reader building its tables row by row keeps,
// written or only defined: a row's definition can ask for thousands of cells in a few bytes.
constexpr long long kMaxTableCells = 1 << 22;

// Whether the element has that qualified name ("w:tc", "table:table-cell").
inline bool is(pugi::xml_node n, const char* name) { return std::strcmp(n.name(), name) == 0; }

// "NAME CAUSE" as a tabvance::Error (document.cpp).
[[noreturn]] void fail(const std::string& name, const std::string& cause);

// Bytes of a charset to UTF-8 through iconv, the converter opened once for many pieces
// (plaintext.cpp). Misfit::Fail: decode() stops and answers false at a sequence that does not
// fit the charset. Misfit::Replace: each code unit of `unit` bytes that does not fit becomes
// U+FFFD, so that no unit is lost without a trace; an odd piece of a unit at the very end is
// dropped, and each byte of a character cut short at the end is U+FFFD.
enum class Misfit { Fail, Replace };
class CharsetDecoder {
public:
    explicit CharsetDecoder(const char* charset); // an iconv name: "CP1251", "UTF-16LE"
    ~CharsetDecoder();
    CharsetDecoder(const CharsetDecoder&) = delete;
    CharsetDecoder& operator=(const CharsetDecoder&) = delete;
    bool usable() const; // false when iconv does not know the charset
    // Appends `in`, converted, to `out`; each call starts in the charset's initial state.
    bool decode(std::string_view in, std::string& out, Misfit misfit, std::size_t unit = 1);

private:
    void* m_cd;
};

// What a reader derives from a part (the style table of a styles part) and hands on to later
// documents that carry the very same part.
struct SharedPartData {
    virtual ~SharedPartData() = default;
    // About what it holds in memory, for the cache's bound.
    virtual std::size_t bytes() const = 0;
};
enum class SharedKind { WordStyles, Count };

// Parts that many documents carry unchanged (a template's styles, theme, fonts and numbering)
// are known by their packed bytes: the same compression method, CRC-32, sizes and packed bytes
// unpack to the same part. The cache keeps, for parts seen in more than one document, their
// packed bytes (that they unpacked with a correct checksum once) and what readers derived from
// them, so that a folder of documents from one template unpacks and parses these parts once.
// Shared by every reader of the process (the read-ahead's threads too), and bounded in entries
// and bytes; the least recently used entries go first (partcache.cpp).
class PartCache {
public:
    struct Key {
        std::uint64_t size = 0, packedSize = 0;
        std::uint32_t crc = 0;
        std::uint16_t method = 0;
        bool operator==(const Key&) const = default;
    };
    // Parts smaller than this unpack faster than they are compared.
    static constexpr std::uint64_t kMinSize = 1024;
    static constexpr std::size_t kMaxBytes = 24u << 20;
    static constexpr std::size_t kMaxEntries = 512;

    static PartCache& instance();

    // Whether an entry has this key (its packed bytes may still differ).
    bool has(const Key& key);
    // True when an entry has this key and these packed bytes: the part unpacks correctly.
    bool find(const Key& key, std::string_view packed);
    // What was derived of that kind from the entry with this key and packed bytes, or nullptr.
    std::shared_ptr<const SharedPartData> derived(const Key& key, std::string_view packed, SharedKind kind);
    // A part that has just unpacked with a correct checksum: true when it has been seen before
    // (it is worth keeping then; a document's own main part is seen once), false the first time.
    bool seenAgain(const Key& key);
    // Keeps a part that unpacked with a correct checksum.
    void remember(const Key& key, std::string packed);
    // Attaches derived data to the entry with this key and packed bytes, if there is one.
    void attach(const Key& key, std::string_view packed, SharedKind kind,
                std::shared_ptr<const SharedPartData> data);
    void clear();

    struct Stats {
        std::size_t entries = 0, bytes = 0;
        std::uint64_t hits = 0; // find() and derived() calls that found what they looked for
    };
    Stats stats();

    struct Impl;
    PartCache();
    ~PartCache();
    PartCache(const PartCache&) = delete;
    PartCache& operator=(const PartCache&) = delete;

private:
    std::unique_ptr<Impl> m_impl;
};

// A ZIP package read from memory; the bytes must outlive it (package.cpp). With `share`, parts
// that other documents carried too are checked and parsed once (PartCache).
class Package {
public:
    Package(std::string_view bytes, std::string name, bool share = false);
    ~Package();
    Package(const Package&) = delete;
    Package& operator=(const Package&) = delete;

    const std::string& name() const { return m_name; }
    bool has(const std::string& part) const; // case-insensitive, as OPC part names are
    // The part's bytes; throws when it is missing, too large, encrypted or damaged.
    std::string read(const std::string& part);
    // The part's bytes once more (to say where a part found damaged is damaged), not counted
    // again against the package's limits.
    std::string readAgain(const std::string& part);
    std::vector<std::string> partNames() const;
    // Checks the package as a whole: no part name is also the folder of another part (an
    // OPC rule that Word enforces), and every XML part unpacks with a correct checksum (they
    // are kept for read()). Throws on the first fault.
    void verify();
    // What a reader derived from this part in an earlier document that carried the same part,
    // or nullptr. The part must exist.
    std::shared_ptr<const SharedPartData> shared(const std::string& part, SharedKind kind);
    // Hands what a reader derived from the part (read() before) on to later documents.
    void share(const std::string& part, SharedKind kind, std::shared_ptr<const SharedPartData> data);

private:
    long long locate(const std::string& part) const;
    // The entry's size, checked against the limits and counted against the package's total
    // (unless `counted`); throws what read() throws for it.
    std::uint64_t checkedSize(long long index, const std::string& part, bool counted);
    std::string readPart(const std::string& part, bool again);
    std::optional<PartCache::Key> cacheKey(long long index);
    const std::string* packedBytes(long long index, const PartCache::Key& key);
    std::string m_name;
    std::unordered_map<long long, std::string> m_cache;
    std::unordered_map<long long, std::string> m_packed; // packed bytes fetched for the cache
    std::unordered_set<long long> m_vouched;             // parts the cache vouched for
    zip* m_zip = nullptr;
    std::uint64_t m_fileBytes;
    std::uint64_t m_bytesRead = 0;
    bool m_share = false;
};

// A parsed XML part with its namespaces normalised (xml.cpp): every element and attribute in
// a namespace this engine knows carries its canonical prefix (w:, r:, m:, mc:, office:, text:,
// table:, style:, fo:, draw:, manifest:, form:, loext:, field:, w14:, w15:), transitional and strict
// OOXML alike; elements of
// other namespaces get the prefix "x:". A document type declaration that declares anything (an
// internal subset) is refused: office documents need none, and entity declarations are how
// entity attacks start. One that only names an external DTD, as OpenOffice.org's manifests do,
// is harmless and passes, since nothing external is loaded; entities are never resolved.
struct XmlPart {
    std::string text; // the part's bytes, which the parsed tree points into
    pugi::xml_document doc;
    pugi::xml_node root() const { return doc.document_element(); }
};
// `lookedFor`: when given, the only prefixes the reader compares names with; names of other
// namespaces may then keep the prefix they are written with instead of "x:", which spares
// renaming a whole tree that is already written with the canonical prefixes (xml.cpp).
enum class Whitespace { KeepSingle, KeepAll };
std::unique_ptr<XmlPart> parseXml(const std::string& data, const std::string& fileName,
                                  const std::string& partName, Whitespace ws,
                                  std::span<const std::string_view> lookedFor = {});
// The same, parsing the part where it lies (no copy of it); `again` gives the part's bytes
// anew, to say where a damaged part is damaged.
std::unique_ptr<XmlPart> parseXml(std::string data, const std::function<std::string()>& again,
                                  const std::string& fileName, const std::string& partName, Whitespace ws,
                                  std::span<const std::string_view> lookedFor = {});
// A part of a package, parsed where it lies.
std::unique_ptr<XmlPart> parsePart(Package& pkg, const std::string& part, Whitespace ws,
                                   std::span<const std::string_view> lookedFor = {});

// Where an element lies in a part's text, found without parsing it: what lets a reader parse a
// very large part a few elements at a time instead of holding the tree of all of it.
struct XmlElementSpan {
    std::size_t begin = 0;      // its "<"
    std::size_t startEnd = 0;   // just past its start tag
    std::size_t contentEnd = 0; // at its end tag ("</"); startEnd for an empty element
    std::size_t end = 0;        // just past its end tag; startEnd for an empty element
    std::string_view name;      // as written, prefix included
    int depth = 1;              // the root's is 1
};
// The elements of a UTF-8 part in document order, `levels` levels deep (1: the root alone),
// and the children of those of the last level whose names (as written) `expand` takes. One
// pass, without checking names. Nullopt for anything it does not follow: a document type
// declaration, another encoding, markup that does not end, content after the root element.
// Such a part is parsed whole, which says what is wrong with it.
std::optional<std::vector<XmlElementSpan>> xmlOutline(std::string_view text, int levels,
                                                      const std::function<bool(std::string_view)>& expand);

// Package relationships (relationships.cpp).
// Resolves a relationship target against the part that holds the relationship; returns the
// part name without a leading "/" (empty for an external or unusable target).
std::string resolveTarget(const std::string& sourcePart, const std::string& target);
// The relationships of a part (from its _rels/NAME.rels), type → target part name; the type is
// reduced to its last path segment ("officeDocument", "styles"). Missing rels part: empty.
struct Relationship {
    std::string id, type, target;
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
    std::optional<HAlign> firstAlign; // the alignment of the cell's first paragraph
    bool anyRun = false, uniform = true;
    RunKey key;
    std::string language; // of the first run with text

    // The language of a run with text: the cell takes its first run's.
    void noteLanguage(std::string_view tag) {
        if (language.empty() && !tag.empty())
            language = tag;
    }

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

// True when the text holds a character of the East Asian scripts (CJK, kana, hangul, full-width
// forms): the word processors give such text the East Asian language of its run.
inline bool hasEastAsianText(std::string_view utf8) {
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        if ((b >= 0xE3 && b <= 0xED) ||
            (b == 0xEF && i + 1 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) >= 0xBC))
            return true;
    }
    return false;
}
// Form fields (formfields.cpp).
// The Unicode character a symbol font (Wingdings, Wingdings 2, Symbol) draws for a code, for the
// check marks and boxes forms draw with them; nullopt for another font or code.
std::optional<char32_t> symbolFontCharacter(std::string_view font, char32_t code);
// A date as fields store it: "2024-12-31", "2024-12-31T18:05:00Z", "2024-12-31T18:05:00.000+02:00"
// (the time as written); nullopt for anything else.
std::optional<FieldDate> parseFieldDate(std::string_view text);
// A legacy form field as Word 97-2003 and RTF keep it: its kind (0 text, 1 check box, 2 drop-down),
// its state (check box: 0 or 1; drop-down: the chosen entry; 25: the default), its default
// state, name and list entries.
struct LegacyFormField {
    unsigned type = 0;
    unsigned result = 25;
    unsigned preset = 0;
    std::string name;
    std::vector<std::string> entries;
};
constexpr unsigned kLegacyFieldUsesDefault = 25;
// The form field a legacy field is, from its code (" FORMCHECKBOX ") and what the file keeps of
// it: nullopt when the code names no form field. What is kept counts only when its kind agrees
// with the code's; a field it gives no name takes unnamed()'s (the bookmark that begins with it).
// A check box has its state and box ("☒"/"☐"), a drop-down its chosen entry; a text field's
// value comes from its result (endLegacyField).
std::optional<FormField> legacyFormField(std::string_view code, const std::optional<LegacyFormField>& kept,
                                         const std::function<std::string()>& unnamed);
// At a legacy form field's end, given its result when that lies in the paragraph it ends in: a
// text field's value is the result (five en spaces, which Word shows to click on, are none); a
// check box, which has no result, shows its box; a drop-down that shows nothing shows its
// chosen entry. Returns what the text shows there besides the result.
std::string endLegacyField(FormField& field, const std::optional<std::string>& result);

// Fields open at once that a reader keeps a record of. Fields nested deeper than this (damage:
// Word nests a few) are followed only as far as telling code from result: no form field is that
// deep, and a file of nothing but field begins would otherwise hold a record for every one.
constexpr std::size_t kFieldsKept = 1000;

// What the readers of Word's own formats share in placing a table's cells (tablegrid.cpp).
// Line breaks become line feeds, and so do page and column breaks inside a line
// (office/linebreaks.h).
std::string cellParagraphText(const std::string& s);
// Whether the text shows anything but white space and breaks.
bool hasVisibleText(std::string_view s);

// Where a table row stands on the page.
enum class RowAlign : std::uint8_t { Left, Center, Right };
// A row's cell boundaries in twips, left to right (its left edge, then each cell's right edge),
// and where it stands.
template <class Bound>
struct AlignedRow {
    std::vector<Bound>* bounds;
    RowAlign align;
};
// Rows set to the right or centre of the page stand there beside the others: their boundaries
// are moved to where they show, against the widest extent of the table's rows. Rows all on the
// left stay as they are.
template <class Bound>
void alignRows(const std::vector<AlignedRow<Bound>>& rows) {
    long long left = std::numeric_limits<long long>::max(), right = std::numeric_limits<long long>::min();
    bool moved = false;
    for (const AlignedRow<Bound>& r : rows) {
        if (r.bounds->empty())
            continue;
        left = std::min<long long>(left, r.bounds->front());
        right = std::max<long long>(right, r.bounds->back());
        moved = moved || r.align != RowAlign::Left;
    }
    if (!moved)
        return;
    for (const AlignedRow<Bound>& r : rows) {
        if (r.bounds->empty())
            continue;
        long long shift = 0;
        if (r.align == RowAlign::Right)
            shift = right - r.bounds->back();
        else if (r.align == RowAlign::Center)
            shift = (left + right - r.bounds->front() - r.bounds->back()) / 2;
        for (Bound& b : *r.bounds)
            b = static_cast<Bound>(std::clamp<long long>(b + shift, std::numeric_limits<Bound>::min(),
                                                         std::numeric_limits<Bound>::max()));
    }
}

// The grid a table's merges are placed on: spans across, vertical merges down (a continuing
// cell joins the anchor above it when that spans the same columns and ends in the row above)
// and the legacy horizontal merge across. Keeps, per grid column, the cell whose vertical
// merge is open there.
class MergeGrid {
public:
    struct Cell {
        int row, col, span;
        bool vMerge;     // the cell takes part in a vertical merge
        bool continues;  // ... and continues one (not "restart")
        bool hContinues; // a legacy horizontal merge continues into it
    };

    void startRow() { m_continued.clear(); }
    // Joins the cell to the anchor it continues, the text appended when it shows any; false
    // when the cell is an anchor of its own.
    bool join(Table& t, const Cell& c, const std::string& text);
    // The cell just added to t as an anchor: a vertical merge opens at its column, or closes.
    void anchored(const Table& t, const Cell& c);
    // Merges not continued in this row are closed.
    void endRow();

private:
    static void append(TableCell& anchor, const std::string& text);
    void markContinued(int col, bool value);

    std::vector<int> m_open;
    std::vector<char> m_continued; // grid columns whose open merge this row continued
};

// The readers (docx.cpp, odf.cpp, plaintext.cpp). A .docx's styles are read with its tables, or
// without them when `styles` asks (for its form fields' languages).
Document readWordprocessing(Package& pkg, bool tables = true, const Include& include = {},
                            bool styles = false);
// How much of a main part the reader parses at once: the whole part up to `wholeUpTo` bytes, a
// larger one a piece of some `pieceBytes` at a time (a block, or rows of a large table). The
// tests read small documents in pieces with it; what is read never depends on it.
struct DocxPieces {
    std::size_t wholeUpTo = std::size_t{8} << 20;
    std::size_t pieceBytes = std::size_t{1} << 20;
};
Document readWordprocessing(Package& pkg, bool tables, const DocxPieces& pieces, const Include& include = {});
Document readOdfPackage(Package& pkg, const Include& include = {});
Document readOdfFlat(const std::string& xml, const std::string& fileName, const Include& include = {});
Document readPlainText(std::string_view bytes, const std::string& fileName);
Document readRtf(std::string_view bytes, const std::string& fileName, bool tables = true); // rtf/
// HTML: a web page, also one saved under a .doc name (html/). looksLikeHtml tells one from its
// first markup (a doctype, <html>, <head>, <body>, <meta>, <title> or <table>, after an XML
// declaration or comments).
bool looksLikeHtml(std::string_view bytes);
Document readHtml(std::string_view bytes, const std::string& fileName, bool tables = true);
std::string decodeText(std::string_view bytes); // BOM, UTF-8, uchardet, Windows-1252
// UTF-16 through iconv; an unpaired surrogate becomes U+FFFD, an odd last byte is dropped.
std::string decodeUtf16(std::string_view bytes, bool bigEndian);

// A compound file (OLE2) read from memory; the bytes must outlive it (cfb.cpp). The header,
// FAT (with its DIFAT), mini FAT and directory are read and checked on construction; damage
// (a chain that loops or leaves the file, a stream longer than its chain) throws, naming the
// file.
class CompoundFile {
public:
    CompoundFile(std::string_view bytes, std::string name);
    // The names of every stream and storage of the directory.
    std::vector<std::string> entryNames() const;
    // The stream of that name directly under the root storage; nullopt when there is none.
    // Of a file cut short, what the file still holds of it.
    std::optional<std::string> stream(std::string_view name) const;
    // Why a structure or stream read so far is only part of what the file meant to hold (the
    // file was cut short); empty when everything read was whole.
    const std::string& readInPart() const { return m_readInPart; }

private:
    struct Entry {
        std::string name;
        std::uint8_t type = 0; // 1 storage, 2 stream, 5 root
        std::uint32_t left = 0, right = 0, child = 0, start = 0;
        std::uint64_t size = 0;
    };
    [[noreturn]] void damaged(const std::string& why) const;
    std::string_view sector(std::uint32_t s, std::vector<bool>& seen) const;
    // A chain of sectors (of the mini stream when `mini`), cut to `size` (max: the whole chain).
    std::string chain(std::uint32_t start, std::uint64_t size, bool mini) const;

    std::string_view m_bytes;
    std::string m_name;
    std::size_t m_sectorSize = 512, m_sectors = 0;
    std::uint32_t m_miniCutoff = 4096;
    std::vector<std::uint32_t> m_fat, m_miniFat;
    std::vector<Entry> m_entries;
    std::string m_miniStream;
    bool m_miniStreamCut = false;     // the file ends inside the mini stream
    mutable std::string m_readInPart; // streams are read on demand, after construction
};

// Compound file (OLE2) directory: the names of its streams and storages, or empty when the
// container is unreadable.
std::vector<std::string> compoundFileEntries(std::string_view bytes);

} // namespace tabvance::office::detail

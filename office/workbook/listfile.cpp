// Adding rows and columns to an existing list. A workbook is edited as a package: the list's
// sheet XML is read whole (memory bounded by that sheet, not by the workbook), the new cells are
// spliced into it as text, and libzip writes the package again with every other entry's
// compressed bytes copied as they are. A CSV file keeps its lines.

#include "office/workbook/listfile.h"

#include "common/utf8.h"

#include "office/workbook/dates.h"
#include "office/workbook/package.h"

#include <pugixml.hpp>
#include <zip.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <ctime>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <unordered_map>

namespace tabvance::office {

namespace {

namespace fs = std::filesystem;

// A part larger than this is not read: a sheet of 1,048,576 rows of short text in a few dozen
// columns stays below it.
constexpr std::uint64_t kMaxPartBytes = 2048ull << 20;
// A part that unpacks to more than this many times its packed size once past kRatioFloor is
// taken for a ZIP bomb.
constexpr std::uint64_t kMaxRatio = 400;
// Parts that unpack to 16 MiB or less are never taken for bombs, however well they pack. A 20 MiB
// part packed to 40 KiB (ratio 512) is refused; a 10 MiB part packed to 4 KiB is read.
constexpr std::uint64_t kRatioFloor = 16ull << 20;
// The styles a column's cells show that are remembered for reuse.
constexpr std::size_t kStylesKeptPerColumn = 8;

// Every message starts with the file's path and reads on from it, so each cause is phrased to
// follow the path ("is damaged: ...").
[[noreturn]] void fail(const fs::path& file, const std::string& cause) {
    throw tabvance::Error(file.string() + " " + cause);
}

// ---- XML as text ---------------------------------------------------------------------------

struct Incomplete {}; // the text ends inside what is read: more is needed

// XML character data with its entities replaced.
void appendDecoded(std::string_view raw, std::string& out) {
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (raw[i] != '&') {
            out += raw[i];
            continue;
        }
        // An '&' with no ';' within the next 12 characters is kept as a plain character, so a
        // stray ampersand cannot swallow the text after it.
        const std::size_t semi = raw.find(';', i);
        if (semi == std::string_view::npos || semi - i > 12) {
            out += raw[i];
            continue;
        }
        const std::string_view name = raw.substr(i + 1, semi - i - 1);
        if (name == "lt")
            out += '<';
        else if (name == "gt")
            out += '>';
        else if (name == "amp")
            out += '&';
        else if (name == "quot")
            out += '"';
        else if (name == "apos")
            out += '\'';
        else if (name.size() > 1 && name[0] == '#') {
            // Numeric references in decimal or hex: "&#65;" appends A, and "&#x20AC;" appends the
            // euro sign as UTF-8. A reference whose digits do not all parse, or that names a code
            // point past 0x10FFFF, is copied as written, ';' included.
            std::uint32_t cp = 0;
            const bool hex = name[1] == 'x' || name[1] == 'X';
            const std::string_view digits = name.substr(hex ? 2 : 1);
            const auto [end, ec] =
                std::from_chars(digits.data(), digits.data() + digits.size(), cp, hex ? 16 : 10);
            if (ec != std::errc() || end != digits.data() + digits.size() || cp > 0x10FFFF) {
                out.append(raw.substr(i, semi - i + 1));
            } else {
                utf8::append(out, static_cast<char32_t>(cp));
            }
        } else {
            // Other named entities are copied as written; only the five predefined XML entities
            // are replaced.
            out.append(raw.substr(i, semi - i + 1));
        }
        // The loop's ++i then steps past the ';'.
        i = semi;
    }
}

// "_xHHHH_" in .xlsx text stands for the character HHHH.
std::string decodeCharacterCodes(std::string s) {
    // Text without "_x" is returned as it came, with no second pass.
    if (s.find("_x") == std::string::npos)
        return s;
    std::string out;
    out.reserve(s.size());
    auto hex = [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; };
    for (std::size_t i = 0; i < s.size(); ++i) {
        // Needs exactly four hex digits between "_x" and a closing '_': "_x000D_" becomes a
        // carriage return. Decoded characters are not scanned again, so "_x005F_x0041_" gives
        // "_x0041_".
        if (s[i] == '_' && i + 6 < s.size() && s[i + 1] == 'x' && hex(s[i + 2]) && hex(s[i + 3]) &&
            hex(s[i + 4]) && hex(s[i + 5]) && s[i + 6] == '_') {
            std::uint32_t cp = 0;
            std::from_chars(s.data() + i + 2, s.data() + i + 6, cp, 16);
            // Surrogate code points are left as written, since UTF-8 has no form for them.
            if (cp < 0xD800 || cp > 0xDFFF) {
                utf8::append(out, static_cast<char32_t>(cp));
                i += 6;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

// Serves both element text and double-quoted attribute values; an apostrophe needs escaping in
// neither. A carriage return is written as a reference, because an XML reader turns a literal one
// into a line feed.
void appendEscaped(std::string_view text, std::string& out) {
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\r':
                out += "&#13;";
                break;
            default:
                out += c;
        }
    }
}

// A tag given as offsets into the scanned text. Its views point into that text and stay valid only
// while the text is unchanged.
struct XmlTag {
    enum Kind { Open, Close, Empty } kind = Open;
    std::string_view prefix; // "x:" or empty
    std::string_view local;  // the name without its prefix
    std::size_t begin = 0;   // '<'
    std::size_t end = 0;     // one past '>'
    std::string_view attributes;
    // Offset of the first attribute byte, so attribute() can give each value an absolute offset.
    std::size_t attributesAt = 0;
};

// The absolute offset lets a caller replace just the value by splicing, as is done for the count,
// ref and spans values.
struct XmlAttribute {
    std::string_view raw; // as written, entities not replaced
    std::size_t at = 0;   // offset of the value in the text
    std::string decoded() const {
        std::string s;
        appendDecoded(raw, s);
        return s;
    }
};

// Walks name="value" pairs in order and returns the first whose name equals `name` as written,
// prefix included. Whitespace before a name is skipped, and single or double quotes are both
// accepted. A value whose quote never closes ends the search with nullopt.
std::optional<XmlAttribute> attribute(const XmlTag& tag, std::string_view name) {
    const std::string_view a = tag.attributes;
    std::size_t i = 0;
    while (i < a.size()) {
        while (i < a.size() && (a[i] == ' ' || a[i] == '\t' || a[i] == '\n' || a[i] == '\r'))
            ++i;
        const std::size_t nameStart = i;
        while (i < a.size() && a[i] != '=' && a[i] != ' ' && a[i] != '\t' && a[i] != '\n' && a[i] != '\r')
            ++i;
        const std::string_view n = a.substr(nameStart, i - nameStart);
        while (i < a.size() && a[i] != '=')
            ++i;
        // Steps over the '='; the search for the opening quote starts after it.
        ++i;
        while (i < a.size() && a[i] != '"' && a[i] != '\'')
            ++i;
        if (i >= a.size())
            return std::nullopt;
        const char quote = a[i++];
        const std::size_t valueStart = i;
        const std::size_t close = a.find(quote, i);
        if (close == std::string_view::npos)
            return std::nullopt;
        i = close + 1;
        if (n == name)
            return XmlAttribute{a.substr(valueStart, close - valueStart), tag.attributesAt + valueStart};
    }
    return std::nullopt;
}

// A forward scan over the tags of an XML text, with the offset of each: enough to read a part
// and splice text into it without touching a byte around. Comments, processing instructions
// and CDATA are stepped over; a document type is refused (no part of a package has one).
class XmlScanner {
public:
    // With `complete` false, the text is a prefix of a part still being read. Running into its end
    // then throws Incomplete instead of reporting damage, and the caller reads more and scans
    // again from the start. The text must outlive the scanner and every tag it returns.
    XmlScanner(std::string_view xml, bool complete) : m_xml(xml), m_complete(complete) {}

    std::size_t position() const { return m_pos; }

    // The next tag; false at the end of the text.
    bool next(XmlTag& tag) {
        for (;;) {
            // Character data between tags is passed over here; text() reads it when called right
            // after an opening tag.
            const std::size_t lt = m_xml.find('<', m_pos);
            if (lt == std::string_view::npos) {
                if (!m_complete)
                    throw Incomplete{};
                m_pos = m_xml.size();
                return false;
            }
            // Nearly every '<' begins a tag: the rarer constructs are only looked for behind '!' or '?'.
            const char after = lt + 1 < m_xml.size() ? m_xml[lt + 1] : '\0';
            // A '<' that is the text's last character also goes through these checks. There
            // startsAt raises incomplete, because "<" is a prefix of every construct.
            if (after == '!' || after == '?' || after == '\0') {
                if (startsAt(lt, "<!--")) {
                    m_pos = endOf(lt, "-->");
                    continue;
                }
                if (startsAt(lt, "<![CDATA[")) {
                    m_pos = endOf(lt, "]]>");
                    continue;
                }
                if (startsAt(lt, "<?")) {
                    m_pos = endOf(lt, "?>");
                    continue;
                }
                // Any other "<!" construct, such as a document type, is refused: entities it could
                // declare would not be replaced by appendDecoded.
                if (startsAt(lt, "<!"))
                    throw tabvance::Error("holds a document type, which no spreadsheet writes");
            }
            return readTag(lt, tag);
        }
    }

    // The character data from here to the next tag, entities replaced and CDATA kept.
    std::string text() {
        // Stops at the first '<' that opens neither CDATA nor a comment, and leaves the position
        // there so the next call to next() returns that tag. CDATA contents are kept unchanged,
        // without entity replacement.
        std::string out;
        for (;;) {
            const std::size_t lt = m_xml.find('<', m_pos);
            if (lt == std::string_view::npos)
                incomplete();
            appendDecoded(m_xml.substr(m_pos, lt - m_pos), out);
            if (startsAt(lt, "<![CDATA[")) {
                const std::size_t end = endOf(lt, "]]>");
                // Skips the nine characters of "<![CDATA[" and drops the three of "]]>".
                out.append(m_xml.substr(lt + 9, end - 3 - lt - 9));
                m_pos = end;
                continue;
            }
            if (startsAt(lt, "<!--")) {
                m_pos = endOf(lt, "-->");
                continue;
            }
            m_pos = lt;
            return out;
        }
    }

    // Steps over the element whose opening tag was just read, to the end of its closing tag.
    void skipElement() {
        // Empty tags inside leave the depth unchanged; the element's own closing tag brings it to
        // 0.
        int depth = 1;
        XmlTag t;
        while (depth > 0) {
            if (!next(t))
                incomplete();
            if (t.kind == XmlTag::Open)
                ++depth;
            else if (t.kind == XmlTag::Close)
                --depth;
        }
    }

private:
    // In a partial scan, the end of the text means more bytes are needed; in a complete scan it
    // means the part is damaged.
    [[noreturn]] void incomplete() const {
        if (!m_complete)
            throw Incomplete{};
        throw tabvance::Error("ends inside an element: the XML is damaged");
    }
    bool startsAt(std::size_t at, std::string_view s) const {
        // When the text ends part way through what could still be `s`, the answer is not known
        // yet: a text ending in "<!-" may still hold a comment.
        if (m_xml.size() - at < s.size() && m_xml.substr(at) == s.substr(0, m_xml.size() - at))
            incomplete();
        return m_xml.compare(at, s.size(), s) == 0;
    }
    // Returns the offset just past the first terminator found at or after `from`.
    std::size_t endOf(std::size_t from, std::string_view terminator) const {
        const std::size_t at = m_xml.find(terminator, from);
        if (at == std::string_view::npos)
            incomplete();
        return at + terminator.size();
    }
    bool readTag(std::size_t lt, XmlTag& tag) {
        // The name runs to whitespace, '>' or '/'. Any prefix up to the first ':' is split off, so
        // "x:row" and "row" share one local name. A '/' right before the closing '>' makes an
        // opening tag Empty and is left out of the attributes.
        std::size_t i = lt + 1;
        tag = {};
        tag.begin = lt;
        if (i < m_xml.size() && m_xml[i] == '/') {
            tag.kind = XmlTag::Close;
            ++i;
        }
        const std::size_t nameStart = i;
        while (i < m_xml.size() && m_xml[i] != ' ' && m_xml[i] != '>' && m_xml[i] != '/' &&
               m_xml[i] != '\t' && m_xml[i] != '\n' && m_xml[i] != '\r')
            ++i;
        // A name that runs to the end of the text leaves the tag unfinished.
        if (i >= m_xml.size())
            incomplete();
        const std::string_view name = m_xml.substr(nameStart, i - nameStart);
        if (name.empty())
            throw tabvance::Error("holds a tag without a name: the XML is damaged");
        const std::size_t colon = name.find(':');
        tag.prefix = colon == std::string_view::npos ? std::string_view{} : name.substr(0, colon + 1);
        tag.local = colon == std::string_view::npos ? name : name.substr(colon + 1);
        // The tag ends at the first '>' outside a quoted attribute value.
        char quote = 0;
        std::size_t j = i;
        for (; j < m_xml.size(); ++j) {
            const char c = m_xml[j];
            if (quote) {
                if (c == quote)
                    quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '>') {
                break;
            }
        }
        if (j >= m_xml.size())
            incomplete();
        std::size_t attributesEnd = j;
        if (tag.kind != XmlTag::Close && j > i && m_xml[j - 1] == '/') {
            tag.kind = XmlTag::Empty;
            attributesEnd = j - 1;
        }
        tag.attributes = m_xml.substr(i, attributesEnd - i);
        tag.attributesAt = i;
        tag.end = j + 1;
        m_pos = tag.end;
        return true;
    }

    std::string_view m_xml;
    bool m_complete;
    std::size_t m_pos = 0;
};

// A cell reference's column ("AB12" -> 27) and row (12), from 0; nullopt when it is none.
std::optional<CellRef> parseReference(std::string_view ref) { return parseCellName(ref); }

// A row number attribute: 1 .. 1,048,576.
std::optional<int> parseRowNumber(std::string_view s) {
    // The whole text must be the number: "12" gives 12, while "0", "12a", "" and anything past
    // kMaxRows give nullopt.
    int n = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
    if (ec != std::errc() || end != s.data() + s.size() || n < 1 || n > kMaxRows)
        return std::nullopt;
    return n;
}

std::optional<std::uint32_t> parseIndex(std::string_view s) {
    // Unsigned, and the whole text must parse: "7" gives 7, while "-1", "7 " and values past 32
    // bits give nullopt.
    std::uint32_t n = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
    if (ec != std::errc() || end != s.data() + s.size())
        return std::nullopt;
    return n;
}

// ---- The package ---------------------------------------------------------------------------

class ZipReader {
public:
    // Opens the package read-only. A file that is no ZIP archive at all gets its own message; any
    // other failure reports libzip's reason.
    explicit ZipReader(const fs::path& file) : m_file(file) {
        int error = 0;
        m_zip = zip_open(file.c_str(), ZIP_RDONLY, &error);
        if (!m_zip) {
            zip_error_t e;
            zip_error_init_with_code(&e, error);
            const std::string why = zip_error_strerror(&e);
            zip_error_fini(&e);
            if (error == ZIP_ER_NOZIP)
                fail(file, "is not an .xlsx workbook: the file is not a ZIP package");
            fail(file, "cannot be read: " + why);
        }
    }
    // Nothing was changed, so the archive is closed without writing.
    ~ZipReader() {
        if (m_zip)
            zip_discard(m_zip);
    }
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    std::optional<zip_uint64_t> locate(const std::string& part) const {
        // A case-sensitive match on the full name, which is the form the relationships resolve to
        // (no leading '/').
        const zip_int64_t i = zip_name_locate(m_zip, part.c_str(), 0);
        if (i < 0)
            return std::nullopt;
        return static_cast<zip_uint64_t>(i);
    }

    // The part's bytes appended to `into` while `more(into)` asks for them, a piece at a time;
    // the whole part when more is empty. Returns whether the whole part was read.
    template <class More>
    bool read(const std::string& part, std::string& into, More&& more) {
        const std::optional<zip_uint64_t> index = locate(part);
        if (!index)
            fail(m_file, "is damaged: the part " + part + " is missing");
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(m_zip, *index, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
            fail(m_file, "is damaged: the part " + part + " cannot be read");
        // Only sizes the entry records are used. With no compressed size the ratio test is
        // skipped, and a compressed size of 0 counts as 1 so the division is defined.
        const bool bomb = (st.valid & ZIP_STAT_COMP_SIZE) && st.size > kRatioFloor &&
                          st.size / std::max<zip_uint64_t>(st.comp_size, 1) > kMaxRatio;
        // The message gives the unpacked size in MiB (size >> 20).
        if (st.size > kMaxPartBytes || bomb)
            fail(m_file, "cannot be read: the part " + part + " unpacks to more than Tabvance reads (" +
                             groupDigits(static_cast<long long>(st.size >> 20)) + " MB)");
        zip_file_t* f = zip_fopen_index(m_zip, *index, 0);
        if (!f)
            fail(m_file, "is damaged: the part " + part + " cannot be read: " + zip_strerror(m_zip));
        const std::size_t start = into.size();
        constexpr std::size_t kPiece = 256 * 1024;
        // The part's size is known and bounded: its bytes are placed once, never moved as they grow.
        into.reserve(start + static_cast<std::size_t>(st.size) + 1);
        bool whole = true;
        for (;;) {
            const std::size_t at = into.size();
            // Asks for at most one byte more than the entry's size still allows. Once all the
            // recorded bytes are in, the next read asks for 1 byte and must return 0. Any byte it
            // does return shows the part is longer than its entry; the reserved extra byte makes
            // room for that probe.
            const std::size_t want =
                static_cast<std::size_t>(std::min<zip_uint64_t>(kPiece, st.size - (at - start) + 1));
            into.resize(at + want);
            const zip_int64_t n = zip_fread(f, into.data() + at, want);
            if (n < 0) {
                const std::string why = zip_file_strerror(f);
                zip_fclose(f);
                fail(m_file, "is damaged: the part " + part + " cannot be read: " + why);
            }
            // Shrinks back to what was actually read, so `into` never holds unread bytes when
            // `more` sees it.
            into.resize(at + static_cast<std::size_t>(n));
            if (n == 0)
                break;
            if (into.size() - start > st.size) {
                zip_fclose(f);
                fail(m_file, "is damaged: the part " + part + " is longer than its entry says");
            }
            // `more` sees all of `into`, including whatever it held before this part. Returning
            // false stops the read early, and the part counts as not whole.
            if (!more(into)) {
                whole = false;
                break;
            }
        }
        zip_fclose(f);
        return whole;
    }
    // Returns the whole part as a new string, always read to its end.
    std::string read(const std::string& part) {
        std::string s;
        read(part, s, [](const std::string&) { return true; });
        return s;
    }

private:
    fs::path m_file;
    zip_t* m_zip = nullptr;
};

// A package part's relationships: id -> (type's last word, target part).
struct Relationship {
    // The last path segment of the relationship's Type URI, such as "officeDocument", "worksheet"
    // or "styles".
    std::string type;
    std::string target;
};

// "xl/workbook.xml" gives "xl/". A name without '/' (the package root's empty name included) gives
// "".
std::string folderOf(const std::string& part) {
    const std::size_t slash = part.rfind('/');
    return slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
}

// A target relative to the source part's folder, "../" steps resolved.
std::string resolvePart(const std::string& sourceFolder, const std::string& target) {
    // Examples: ("xl/", "worksheets/sheet1.xml") gives "xl/worksheets/sheet1.xml", and
    // ("xl/worksheets/", "../styles.xml") gives "xl/styles.xml". A target starting with '/' counts
    // from the package root. Empty and "." pieces vanish, and ".." above the root is dropped, so
    // the result never starts with '/' or "..".
    std::string path = !target.empty() && target[0] == '/' ? target.substr(1) : sourceFolder + target;
    std::vector<std::string> parts;
    std::size_t start = 0;
    // `<=` lets the piece after the last '/' be taken too; a trailing '/' yields an empty piece,
    // which is dropped.
    while (start <= path.size()) {
        const std::size_t slash = std::min(path.find('/', start), path.size());
        const std::string piece = path.substr(start, slash - start);
        if (piece == "..") {
            if (!parts.empty())
                parts.pop_back();
        } else if (!piece.empty() && piece != ".") {
            parts.push_back(piece);
        }
        start = slash + 1;
    }
    std::string out;
    for (const std::string& p : parts)
        out += (out.empty() ? "" : "/") + p;
    return out;
}

std::map<std::string, Relationship> relationships(ZipReader& zip, const fs::path& file,
                                                  const std::string& part) {
    std::map<std::string, Relationship> rels;
    // The relationships of "xl/workbook.xml" are in "xl/_rels/workbook.xml.rels", and the empty
    // part name gives the package's own "_rels/.rels". A part without such a file has no
    // relationships.
    const std::string relsPart = folderOf(part) + "_rels/" + part.substr(folderOf(part).size()) + ".rels";
    if (!zip.locate(relsPart))
        return rels;
    const std::string xml = zip.read(relsPart);
    pugi::xml_document doc;
    if (!doc.load_buffer(xml.data(), xml.size(), pugi::parse_default))
        fail(file, "is damaged: " + relsPart + " is not XML");
    for (pugi::xml_node r : doc.document_element().children()) {
        const std::string type = r.attribute("Type").value();
        const std::size_t slash = type.rfind('/');
        // External targets name resources outside the package, not parts, so they are left out.
        if (std::string_view(r.attribute("TargetMode").value()) == "External")
            continue;
        // A repeated Id keeps the last entry read.
        rels[r.attribute("Id").value()] = {slash == std::string::npos ? type : type.substr(slash + 1),
                                           resolvePart(folderOf(part), r.attribute("Target").value())};
    }
    return rels;
}

// ---- Styles --------------------------------------------------------------------------------

// The number formats a spreadsheet knows by number without writing them out.
std::string builtinFormat(std::uint32_t id) {
    // Ids without a case give an empty code, which isDateFormat reads as no date.
    switch (id) {
        case 0:
            return "General";
        case 1:
            return "0";
        case 2:
            return "0.00";
        case 3:
            return "#,##0";
        case 4:
            return "#,##0.00";
        case 9:
            return "0%";
        case 10:
            return "0.00%";
        case 11:
            return "0.00E+00";
        case 12:
            return "# ?/?";
        case 13:
            return "# ?\?/?\?";
        case 14:
            return "m/d/yyyy";
        case 15:
            return "d-mmm-yy";
        case 16:
            return "d-mmm";
        case 17:
            return "mmm-yy";
        case 18:
            return "h:mm AM/PM";
        case 19:
            return "h:mm:ss AM/PM";
        case 20:
            return "h:mm";
        case 21:
            return "h:mm:ss";
        case 22:
            return "m/d/yyyy h:mm";
        case 37:
            return "#,##0 ;(#,##0)";
        case 38:
            return "#,##0 ;[Red](#,##0)";
        case 39:
            return "#,##0.00;(#,##0.00)";
        case 40:
            return "#,##0.00;[Red](#,##0.00)";
        case 45:
            return "mm:ss";
        case 46:
            return "[h]:mm:ss";
        case 47:
            return "mmss.0";
        case 48:
            return "##0.0E+0";
        case 49:
            return "@";
        default:
            return {};
    }
}

// The cell styles of a styles part and what a new one needs spliced in.
class Styles {
public:
    // What is known of one cellXfs entry. Only plain entries are reused for new cells, so a new
    // value picks up no font, fill or border.
    struct Xf {
        std::string format; // its number format's code
        bool wrap = false;
        bool plain = true; // no font, fill, border or other alignment than wrapping of its own
    };

    // One pass records every cell style in order and the splice points that edited() needs. The
    // text is kept in m_xml, and the recorded offsets and m_prefix point into it, so it must stay
    // unchanged afterwards.
    void read(std::string xml) {
        m_xml = std::move(xml);
        XmlScanner scan(m_xml, true);
        XmlTag tag;
        bool inCellXfs = false;
        Xf* xf = nullptr;
        while (scan.next(tag)) {
            // Its prefix is reused for every element written later. The end of its tag is where a
            // numFmts element goes when the part has none.
            if (tag.local == "styleSheet" && tag.kind == XmlTag::Open) {
                m_prefix = tag.prefix;
                m_afterStyleSheetTag = tag.end;
            } else if (tag.local == "numFmts") {
                // An empty <numFmts/> is marked as such, since it must be replaced whole rather
                // than added into.
                if (tag.kind == XmlTag::Close) {
                    m_numFmtsClose = tag.begin;
                } else {
                    m_numFmtsTag = {tag.begin, tag.end};
                    m_numFmtsEmpty = tag.kind == XmlTag::Empty;
                    if (auto c = attribute(tag, "count"))
                        m_numFmtsCount = {c->at, c->at + c->raw.size()};
                }
            } else if (tag.local == "numFmt" && tag.kind != XmlTag::Close) {
                const auto id = attribute(tag, "numFmtId");
                const auto code = attribute(tag, "formatCode");
                // Records a custom code by id, and the highest id seen; new codes are numbered
                // above it.
                if (id && code)
                    if (const auto n = parseIndex(id->raw)) {
                        m_custom[*n] = code->decoded();
                        m_lastCustomId = std::max(m_lastCustomId, *n);
                    }
            } else if (tag.local == "cellXfs") {
                if (tag.kind == XmlTag::Close) {
                    m_cellXfsClose = tag.begin;
                    inCellXfs = false;
                } else {
                    inCellXfs = tag.kind == XmlTag::Open;
                    if (auto c = attribute(tag, "count"))
                        m_cellXfsCount = {c->at, c->at + c->raw.size()};
                }
            } else if (inCellXfs && tag.local == "xf" && tag.kind != XmlTag::Close) {
                Xf x;
                const auto id = attribute(tag, "numFmtId");
                // A missing or unreadable numFmtId means format 0, "General".
                const std::uint32_t n = id ? parseIndex(id->raw).value_or(0) : 0;
                x.format = formatOf(n);
                // A missing attribute counts as 0: the default font, fill or border.
                for (const char* other : {"fontId", "fillId", "borderId"})
                    if (const auto v = attribute(tag, other); v && v->raw != "0")
                        x.plain = false;
                m_xfs.push_back(std::move(x));
                // Only an xf with children stays in hand, for its alignment and protection. The
                // pointer is dropped at its closing tag, before the next push_back could move the
                // vector.
                xf = tag.kind == XmlTag::Open ? &m_xfs.back() : nullptr;
            } else if (xf && tag.local == "alignment" && tag.kind != XmlTag::Close) {
                // wrapText of "1" or "true" sets wrap. Two or more attributes, or a single one
                // that is not wrapText, count as other alignment. So <alignment wrapText="1"/>
                // keeps the style plain, and <alignment horizontal="center"/> does not.
                const auto wrap = attribute(tag, "wrapText");
                xf->wrap = wrap && (wrap->raw == "1" || wrap->raw == "true");
                const std::string_view attrs = tag.attributes;
                // Any alignment but the wrapping makes the style someone's own.
                if (attrs.find('=') != attrs.rfind('=') ||
                    (!wrap && attrs.find('=') != std::string_view::npos))
                    xf->plain = false;
            } else if (xf && tag.local == "protection") {
                xf->plain = false;
            } else if (tag.local == "xf" && tag.kind == XmlTag::Close) {
                xf = nullptr;
            }
        }
        m_read = true;
    }

    // Styles can be added only when the part was read and had a closing cellXfs tag to insert them
    // before.
    bool known() const { return m_read && m_cellXfsClose > 0; }
    // Styles added by styleFor follow the part's own in index order, which is the order edited()
    // appends them in.
    std::size_t count() const { return m_xfs.size() + m_added.size(); }
    // An index past both lists gives nullptr, as for an s attribute the styles part does not
    // define.
    const Xf* xf(std::uint32_t index) const {
        if (index < m_xfs.size())
            return &m_xfs[index];
        if (index - m_xfs.size() < m_added.size())
            return &m_added[index - m_xfs.size()];
        return nullptr;
    }
    bool isDate(std::uint32_t index) const {
        const Xf* x = xf(index);
        return x && isDateFormat(x->format);
    }

    // A plain style that shows `format` (wrapping when asked), one of the workbook's or a new one.
    std::optional<std::uint32_t> styleFor(const std::string& format, bool wrap) {
        // Reuses any plain style with the same code and wrapping, including one added by an
        // earlier call, so each combination is added only once.
        for (std::uint32_t i = 0; i < count(); ++i) {
            const Xf* x = xf(i);
            if (x->plain && x->wrap == wrap && x->format == format)
                return i;
        }
        // Without a known styles part no style can be made, and the caller writes the cell without
        // one.
        if (!known())
            return std::nullopt;
        std::uint32_t id = 0;
        bool found = false;
        // Picks the number format id: a built-in one below 50 first, then a custom one with the
        // same code. Otherwise it takes a new custom id above every one seen and at least 164; for
        // example, 166 when 164 and 165 exist.
        for (std::uint32_t b = 0; b < 50 && !found; ++b)
            if (builtinFormat(b) == format) {
                id = b;
                found = true;
            }
        for (const auto& [n, code] : m_custom)
            if (!found && code == format) {
                id = n;
                found = true;
            }
        if (!found) {
            id = std::max<std::uint32_t>(m_lastCustomId + 1, 164);
            m_lastCustomId = id;
            m_custom[id] = format;
            m_newFormats.emplace_back(id, format);
        }
        // The new style is plain by construction, since edited() writes it with font, fill and
        // border 0.
        m_added.push_back({format, wrap, true});
        m_newXfIds.push_back(id);
        // Its index is the last one of count().
        return static_cast<std::uint32_t>(count() - 1);
    }

    bool changed() const { return !m_added.empty(); }

    // The styles part with the new number formats and cell styles.
    std::string edited() const {
        // Splices are stored as (begin, (end, text)); an insertion has begin == end. They are
        // sorted, and m_xml is copied around them in one pass.
        std::vector<std::pair<std::size_t, std::pair<std::size_t, std::string>>> edits; // at, (end, text)
        if (!m_newFormats.empty()) {
            std::string formats;
            for (const auto& [id, code] : m_newFormats) {
                formats += "<" + std::string(m_prefix) + "numFmt numFmtId=\"" + std::to_string(id) +
                           "\" formatCode=\"";
                appendEscaped(code, formats);
                formats += "\"/>";
            }
            // The numFmts count becomes the number of distinct custom ids, the part's own plus the
            // new ones.
            const std::size_t total = m_custom.size();
            // When the part has no numFmts, a new one goes right after the styleSheet tag. An
            // empty <numFmts/> is replaced whole. Otherwise the count value is rewritten, when
            // there is one, and the new entries go before </numFmts>.
            if (m_numFmtsTag.first == 0 && m_numFmtsTag.second == 0) {
                edits.push_back({m_afterStyleSheetTag,
                                 {m_afterStyleSheetTag, "<" + std::string(m_prefix) + "numFmts count=\"" +
                                                            std::to_string(total) + "\">" + formats + "</" +
                                                            std::string(m_prefix) + "numFmts>"}});
            } else if (m_numFmtsEmpty) {
                edits.push_back({m_numFmtsTag.first,
                                 {m_numFmtsTag.second, "<" + std::string(m_prefix) + "numFmts count=\"" +
                                                           std::to_string(total) + "\">" + formats + "</" +
                                                           std::string(m_prefix) + "numFmts>"}});
            } else {
                if (m_numFmtsCount.second > 0)
                    edits.push_back({m_numFmtsCount.first, {m_numFmtsCount.second, std::to_string(total)}});
                edits.push_back({m_numFmtsClose, {m_numFmtsClose, formats}});
            }
        }
        std::string xfs;
        for (std::size_t i = 0; i < m_added.size(); ++i) {
            // Each new xf uses font, fill, border and parent style 0 and marks its number format
            // as applied; a wrapping one carries an alignment child.
            xfs += "<" + std::string(m_prefix) + "xf numFmtId=\"" + std::to_string(m_newXfIds[i]) +
                   "\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"";
            if (m_added[i].wrap)
                xfs += " applyAlignment=\"1\"><" + std::string(m_prefix) + "alignment wrapText=\"1\"/></" +
                       std::string(m_prefix) + "xf>";
            else
                xfs += "/>";
        }
        // The cellXfs count is rewritten to the total of existing and added styles, and the new xf
        // elements go before </cellXfs>.
        if (m_cellXfsCount.second > 0)
            edits.push_back({m_cellXfsCount.first, {m_cellXfsCount.second, std::to_string(count())}});
        edits.push_back({m_cellXfsClose, {m_cellXfsClose, xfs}});
        std::sort(edits.begin(), edits.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        std::string out;
        out.reserve(m_xml.size() + xfs.size() + 256);
        std::size_t at = 0;
        for (const auto& [begin, e] : edits) {
            out.append(m_xml, at, begin - at);
            out += e.second;
            // Resuming at the edit's end skips the replaced bytes; for an insertion, that is where
            // it began.
            at = e.first;
        }
        out.append(m_xml, at);
        return out;
    }

private:
    // A custom code wins over a built-in one with the same id.
    std::string formatOf(std::uint32_t id) const {
        auto it = m_custom.find(id);
        if (it != m_custom.end())
            return it->second;
        return builtinFormat(id);
    }

    std::string m_xml;
    bool m_read = false;
    std::string_view m_prefix;
    std::size_t m_afterStyleSheetTag = 0;
    // Begin and end of the numFmts start tag; both are 0 when the part has none.
    std::pair<std::size_t, std::size_t> m_numFmtsTag{0, 0};
    bool m_numFmtsEmpty = false;
    // Offsets of the numFmts count value, and below them those of cellXfs. The end is 0 when there
    // is no count attribute.
    std::pair<std::size_t, std::size_t> m_numFmtsCount{0, 0};
    std::size_t m_numFmtsClose = 0;
    std::pair<std::size_t, std::size_t> m_cellXfsCount{0, 0};
    std::size_t m_cellXfsClose = 0;
    std::map<std::uint32_t, std::string> m_custom;
    std::uint32_t m_lastCustomId = 0;
    std::vector<Xf> m_xfs;
    // Styles added by styleFor, each at index m_xfs.size() + i. m_newXfIds holds the numFmtId of
    // each at the same position.
    std::vector<Xf> m_added;
    std::vector<std::uint32_t> m_newXfIds;
    // numFmt elements still to be written, in the order they were made.
    std::vector<std::pair<std::uint32_t, std::string>> m_newFormats;
};

// ---- The list's sheet ----------------------------------------------------------------------

// A cell as read for the list: its text when it is in a column asked for.
struct CellRead {
    int col = 0;
    std::string type; // the t attribute
    // nullopt when the cell has no s attribute, or it is not a number.
    std::optional<std::uint32_t> style;
    // For a shared string (t="s") this is the string's index as text, looked up later.
    std::string value;     // <v>'s text, or an inline string's
    bool hasValue = false; // a value or a formula
};

// Reads the cell whose opening tag was just read (or its empty tag); `wanted` says whether its
// text is kept.
CellRead readCell(XmlScanner& scan, const XmlTag& open, int col, bool wanted) {
    // Walks to the cell's closing tag even when its text is not wanted, so the scanner ends up
    // after the cell. Depth counts opening tags against closing tags; empty tags leave it alone.
    CellRead cell;
    cell.col = col;
    if (const auto t = attribute(open, "t"))
        cell.type = std::string(t->raw);
    if (const auto s = attribute(open, "s"))
        cell.style = parseIndex(s->raw);
    if (open.kind == XmlTag::Empty)
        return cell;
    XmlTag tag;
    int depth = 1;
    bool inInline = false;
    int phonetic = 0;
    while (depth > 0) {
        if (!scan.next(tag))
            throw tabvance::Error("ends inside a cell: the XML is damaged");
        if (tag.kind == XmlTag::Close) {
            --depth;
            if (tag.local == "is")
                inInline = false;
            else if (tag.local == "rPh")
                --phonetic;
            continue;
        }
        if (tag.kind == XmlTag::Open)
            ++depth;
        // A formula counts as a value even without a cached <v>, including an empty shared-formula
        // tag.
        if (tag.local == "f") {
            cell.hasValue = true;
        } else if (tag.local == "v" && tag.kind == XmlTag::Open) {
            cell.hasValue = true;
            // The text is read only for wanted cells; otherwise next() passes over it as character
            // data.
            if (wanted)
                cell.value = scan.text();
        } else if (tag.local == "is") {
            cell.hasValue = true;
            // An inline string's text is the <t> of each of its runs joined; phonetic runs (rPh)
            // inside it are left out.
            inInline = tag.kind == XmlTag::Open;
        } else if (tag.local == "rPh" && tag.kind == XmlTag::Open) {
            ++phonetic;
        } else if (inInline && phonetic == 0 && tag.local == "t" && tag.kind == XmlTag::Open && wanted) {
            cell.value += scan.text();
        }
    }
    return cell;
}

// The texts of the shared strings at the indexes asked for; the others are not kept.
std::unordered_map<std::uint32_t, std::string> sharedStrings(std::string_view xml,
                                                             const std::set<std::uint32_t>& wanted) {
    // Every si counts toward the index in order, empty ones included, so index i is the i-th si
    // counting from 0. The scan stops once the highest wanted index has been read. Wanted indexes
    // the part lacks are simply absent from the map. Example: wanted {2, 5} reads up to the end of
    // the sixth si.
    std::unordered_map<std::uint32_t, std::string> found;
    if (wanted.empty())
        return found;
    XmlScanner scan(xml, true);
    XmlTag tag;
    std::int64_t index = -1;
    int phonetic = 0;
    bool keep = false;
    std::string text;
    while (scan.next(tag)) {
        if (tag.local == "si") {
            if (tag.kind == XmlTag::Open) {
                ++index;
                keep = wanted.count(static_cast<std::uint32_t>(index)) > 0;
                text.clear();
            } else if (tag.kind == XmlTag::Empty) {
                ++index;
            } else if (keep) {
                // The text gathered from the item's runs is decoded from _xHHHH_ once the item
                // closes.
                found.emplace(static_cast<std::uint32_t>(index), decodeCharacterCodes(text));
                keep = false;
                if (index >= static_cast<std::int64_t>(*wanted.rbegin()))
                    break;
            }
        } else if (tag.local == "rPh") {
            // Phonetic runs are counted, since their <t> must not join the item's text.
            phonetic += tag.kind == XmlTag::Open ? 1 : tag.kind == XmlTag::Close ? -1 : 0;
        } else if (keep && phonetic == 0 && tag.local == "t" && tag.kind == XmlTag::Open) {
            text += scan.text();
        }
    }
    return found;
}

// A part's new bytes as pieces (of the part as it was, and of what is spliced into it), handed to
// libzip as it packs them: the edited part is never copied whole.
class PiecesSource {
public:
    // The pieces are views, not copies. The texts they point into must live until libzip has read
    // them, which happens when the archive is closed.
    explicit PiecesSource(std::vector<std::string_view> pieces) : m_pieces(std::move(pieces)) {
        zip_error_init(&m_error);
        for (std::string_view p : m_pieces)
            m_size += p.size();
    }
    ~PiecesSource() { zip_error_fini(&m_error); }
    PiecesSource(const PiecesSource&) = delete;
    PiecesSource& operator=(const PiecesSource&) = delete;

    // A new libzip source that calls command() with this object. Once the source is added, libzip
    // owns it but not this object, which must outlive zip_close.
    zip_source_t* source(zip_t* zip) { return zip_source_function(zip, &PiecesSource::command, this); }

private:
    // `self` is the PiecesSource passed to zip_source_function; every request libzip makes of the
    // source arrives here.
    static zip_int64_t command(void* self, void* data, zip_uint64_t length, zip_source_cmd_t cmd) {
        PiecesSource& s = *static_cast<PiecesSource*>(self);
        switch (cmd) {
            // Opening rewinds to the first piece, so the bytes can be read again from the start.
            case ZIP_SOURCE_OPEN:
                s.m_piece = 0;
                s.m_offset = 0;
                return 0;
            case ZIP_SOURCE_READ: {
                auto* out = static_cast<char*>(data);
                zip_uint64_t done = 0;
                // Fills the buffer across piece boundaries, passing over empty pieces. It returns
                // 0 once every piece has been read.
                while (done < length && s.m_piece < s.m_pieces.size()) {
                    const std::string_view p = s.m_pieces[s.m_piece];
                    const std::size_t n = static_cast<std::size_t>(
                        std::min<zip_uint64_t>(length - done, p.size() - s.m_offset));
                    std::memcpy(out + done, p.data() + s.m_offset, n);
                    done += n;
                    s.m_offset += n;
                    if (s.m_offset == p.size()) {
                        ++s.m_piece;
                        s.m_offset = 0;
                    }
                }
                return static_cast<zip_int64_t>(done);
            }
            case ZIP_SOURCE_CLOSE:
            case ZIP_SOURCE_FREE:
                return 0;
            // The total size is known in advance, so libzip need not read the bytes to learn it;
            // the time given is the current one.
            case ZIP_SOURCE_STAT: {
                auto* st = static_cast<zip_stat_t*>(data);
                zip_stat_init(st);
                st->size = s.m_size;
                st->mtime = std::time(nullptr);
                st->valid |= ZIP_STAT_SIZE | ZIP_STAT_MTIME;
                return sizeof(zip_stat_t);
            }
            case ZIP_SOURCE_ERROR:
                return zip_error_to_data(&s.m_error, data, length);
            // Only the commands handled above are announced; any other gets an error.
            case ZIP_SOURCE_SUPPORTS:
                return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                                      ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
            default:
                zip_error_set(&s.m_error, ZIP_ER_OPNOTSUPP, 0);
                return -1;
        }
    }

    std::vector<std::string_view> m_pieces;
    zip_uint64_t m_size = 0;
    std::size_t m_piece = 0;
    std::size_t m_offset = 0;
    zip_error_t m_error;
};

// Writes the shortest text that reads back to the same double: 0.1 gives "0.1", 3 gives "3", and
// 1e21 gives "1e+21".
void appendNumber(double v, std::string& out) {
    char buf[64];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, ec == std::errc() ? end : buf);
}

class XlsxList final : public ListFile {
public:
    XlsxList(const fs::path& file, const std::vector<std::string>& keyHeadings) : ListFile(file) {
        // Size and time are taken before anything is read, so a change while this runs is caught
        // by checkUnchanged later. The package's relationships lead to the workbook part, and the
        // workbook's relationships lead to the styles, shared strings and sheets. The first sheet,
        // in workbook order, whose first row holds the first key heading becomes the list.
        noteOpened();
        ZipReader zip(file);
        const auto packageRels = relationships(zip, file, "");
        std::string workbookPart;
        // With several officeDocument relationships, the one whose Id sorts last wins.
        for (const auto& [id, r] : packageRels)
            if (r.type == "officeDocument")
                workbookPart = r.target;
        if (workbookPart.empty() || !zip.locate(workbookPart))
            fail(file, "is not an .xlsx workbook: it has no workbook part");
        const auto workbookRels = relationships(zip, file, workbookPart);
        for (const auto& [id, r] : workbookRels) {
            // Without a styles part, m_styles stays unknown, and new cells that need a style are
            // written without one.
            if (r.type == "styles" && zip.locate(r.target)) {
                m_stylesPart = r.target;
                try {
                    m_styles.read(zip.read(r.target));
                } catch (const tabvance::Error& e) {
                    fail(file, "is damaged: its styles part " + std::string(e.what()));
                }
            } else if (r.type == "sharedStrings" && zip.locate(r.target))
                m_sharedStringsPart = r.target;
        }
        std::vector<std::string> sheetParts;
        {
            const std::string xml = zip.read(workbookPart);
            pugi::xml_document doc;
            if (!doc.load_buffer(xml.data(), xml.size(), pugi::parse_default))
                fail(file, "is damaged: its workbook part is not XML");
            // The sheets element is found with or without a prefix, and each sheet's relationship
            // id by any attribute whose name ends in ":id". Sheets whose relationship is not a
            // worksheet, such as chart sheets, are left out.
            for (pugi::xml_node n = doc.document_element().first_child(); n; n = n.next_sibling()) {
                const std::string_view name = n.name();
                if (name != "sheets" && (name.size() < 7 || name.substr(name.size() - 7) != ":sheets"))
                    continue;
                for (pugi::xml_node s : n.children()) {
                    std::string id;
                    for (pugi::xml_attribute a : s.attributes()) {
                        const std::string_view an = a.name();
                        if (an.size() > 3 && an.substr(an.size() - 3) == ":id")
                            id = a.value();
                    }
                    auto it = workbookRels.find(id);
                    if (it != workbookRels.end() && it->second.type == "worksheet") {
                        sheetParts.push_back(it->second.target);
                        m_sheetNames.push_back(s.attribute("name").value());
                    }
                }
            }
        }
        // Shared strings are read through this reader while the constructor runs; the pointer is
        // cleared before the reader goes out of scope.
        m_zip = &zip;
        // open() refuses an empty heading list, so front() exists.
        const std::string& required = keyHeadings.front();
        for (std::size_t i = 0; i < sheetParts.size(); ++i) {
            // m_xml is reused for each sheet tried, and cleared so each read starts it afresh.
            m_xml.clear();
            // The first row is read before the whole sheet is: a workbook whose list comes after a
            // large sheet does not unpack that sheet whole. The list's sheet is read on to its end.
            bool headerRead = false;
            bool holds = false;
            try {
                // Runs after each piece arrives. Until the first row can be read from the bytes so
                // far, Incomplete keeps the read going. After that, the sheet is read on only if
                // that row holds the heading, so a sheet without it is not unpacked much past its
                // first row.
                zip.read(sheetParts[i], m_xml, [&](const std::string& xml) {
                    if (headerRead)
                        return true;
                    try {
                        scanHeader(xml, false);
                    } catch (const Incomplete&) {
                        return true;
                    }
                    headerRead = true;
                    holds = headerHolds(required);
                    return holds;
                });
                // When every partial scan ran into the end of what was read, the text is scanned
                // again as complete; a sheet with no rows ends that way, for instance.
                if (!headerRead) {
                    scanHeader(m_xml, true);
                    holds = headerHolds(required);
                }
            } catch (const tabvance::Error& e) {
                fail(file, "is damaged: sheet " + inQuotes(m_sheetNames[i]) + " " + e.what());
            }
            if (!holds)
                continue;
            m_sheetPart = sheetParts[i];
            m_sheetName = m_sheetNames[i];
            try {
                scanSheet(keyHeadings);
            } catch (const tabvance::Error& e) {
                fail(file, "is damaged: sheet " + inQuotes(m_sheetName) + " " + e.what());
            }
            // Key cells held as shared strings were noted as indexes, and one pass over the shared
            // strings fills them all in.
            if (!m_pendingShared.empty())
                resolveShared();
            // Swapping with an empty string gives the shared strings' memory back, which clear()
            // would keep.
            std::string().swap(m_sstXml);
            m_zip = nullptr;
            return;
        }
        fail(file, "is not a list to add to: no sheet has a first row with a \"" + required +
                       "\" column (it is left as it is)");
    }

    void add(const Worksheet& rows, const std::vector<std::string>& newHeadings) override {
        // `rows` holds the new rows from its row 0, and every row up to the last one with a value
        // is added, blank ones included. Both limits are checked before anything is written. Then
        // the file is checked for changes, and the edits are made as splices into the sheet XML
        // kept since opening.
        const auto bounds = rows.store().valueBounds();
        // For example, values down to row index 2 add 3 rows.
        const int added = bounds ? bounds->lastRow + 1 : 0;
        if (added == 0 && newHeadings.empty())
            return;
        // m_rowCount is the last row number the sheet uses, header included, so the new rows start
        // right after it.
        if (static_cast<long long>(m_rowCount) + added > kMaxRows)
            fail(m_path, "has no room for " + counted(added, "row", "rows") + " more: a sheet holds " +
                             groupDigits(kMaxRows) + " rows");
        // The last column is the larger of two: the header widened by the new headings, or the new
        // rows' own last column. 5 columns plus 2 headings give index 6.
        const int lastCol =
            std::max(m_columnCount - 1 + static_cast<int>(newHeadings.size()), bounds ? bounds->lastCol : 0);
        if (lastCol >= kMaxColumns)
            fail(m_path, "has no room for " +
                             counted(static_cast<long long>(newHeadings.size()), "column", "columns") +
                             " more: a sheet holds " + groupDigits(kMaxColumns) + " columns");
        checkUnchanged();

        struct Edit {
            std::size_t begin, end;
            std::string text;
        };
        std::vector<Edit> edits;
        const int lastRow = m_rowCount - 1 + added;
        // The dimension keeps its first cell and ends at the larger of its old end and the new
        // extent. For example, "A1:D10" with 10 rows, 3 rows added and last column 4 becomes
        // "A1:E13". A ref without ':' uses its single cell as the start.
        if (m_dimension) {
            const std::string ref(m_dimension->raw);
            const std::size_t colon = ref.find(':');
            const std::string first = colon == std::string::npos ? ref : ref.substr(0, colon);
            CellRef end{lastRow, lastCol};
            if (const auto old = parseCellName(colon == std::string::npos ? ref : ref.substr(colon + 1))) {
                end.row = std::max(end.row, old->row);
                end.col = std::max(end.col, old->col);
            }
            const std::string shown = first + ":" + cellName(end);
            edits.push_back({m_dimension->at, m_dimension->at + m_dimension->raw.size(), shown});
        }
        if (!newHeadings.empty()) {
            // Only the first row's spans are widened, as "1:4" becomes "1:6" for two new headings;
            // spans without ':' stay as they are.
            if (m_headerSpans) {
                const std::string spans(m_headerSpans->raw);
                const std::size_t colon = spans.find(':');
                if (colon != std::string::npos)
                    edits.push_back(
                        {m_headerSpans->at, m_headerSpans->at + spans.size(),
                         spans.substr(0, colon + 1) +
                             std::to_string(m_columnCount + static_cast<int>(newHeadings.size()))});
            }
            std::string cells;
            // New headings are written as inline strings after the existing columns, styled like
            // the first key's heading.
            for (std::size_t i = 0; i < newHeadings.size(); ++i)
                appendText(cells, {0, m_columnCount + static_cast<int>(i)}, newHeadings[i], m_headerStyle);
            edits.push_back({m_headerClose, m_headerClose, std::move(cells)});
        }
        std::string newRows;
        // Row r of `rows` becomes sheet row m_rowCount + r, counted from 0, and is written with
        // the number m_rowCount + r + 1.
        for (int r = 0; r < added; ++r)
            appendRow(newRows, rows, r, m_rowCount + r);
        edits.push_back({m_sheetDataClose, m_sheetDataClose, std::move(newRows)});
        // The splices never overlap, so sorting by start lets the pieces alternate between kept
        // XML and new text.
        std::sort(edits.begin(), edits.end(), [](const Edit& a, const Edit& b) { return a.begin < b.begin; });

        std::vector<std::string_view> pieces;
        const std::string_view xml(m_xml);
        std::size_t at = 0;
        for (const Edit& e : edits) {
            pieces.push_back(xml.substr(at, e.begin - at));
            pieces.push_back(e.text);
            at = e.end;
        }
        pieces.push_back(xml.substr(at));
        PiecesSource sheet(std::move(pieces));
        // This is made after the rows, because writing them can add styles through styleFor, and
        // edited() must include those.
        const std::string styles = m_styles.changed() ? m_styles.edited() : std::string();
        PiecesSource stylesSource({styles});
        writePackage(sheet, styles.empty() ? nullptr : &stylesSource);
    }

private:
    bool headerHolds(const std::string& heading) const {
        return std::find(m_header.begin(), m_header.end(), heading) != m_header.end();
    }

    // The header row's texts from the beginning of the sheet XML. Throws Incomplete when the
    // text ends before the first row does and `complete` is false.
    void scanHeader(const std::string& xml, bool complete) {
        // Only the first row is read. The scan returns, leaving m_header empty, at the end of
        // sheetData, at a first row numbered other than 1, or at an empty first row. Headings held
        // as shared strings are looked up once the row ends.
        m_header.clear();
        m_pendingHeader.clear();
        XmlScanner scan(xml, complete);
        XmlTag tag;
        bool inData = false;
        while (scan.next(tag)) {
            if (tag.local == "sheetData") {
                if (tag.kind != XmlTag::Open)
                    return;
                inData = true;
            } else if (inData && tag.local == "row" && tag.kind != XmlTag::Close) {
                const auto r = attribute(tag, "r");
                // An r attribute that does not read as 1, including one that does not parse at
                // all, means the sheet has no first row.
                if ((r && parseRowNumber(r->raw) != 1) || tag.kind == XmlTag::Empty)
                    return; // no first row: not a list
                int col = -1;
                for (;;) {
                    if (!scan.next(tag))
                        throw tabvance::Error("ends inside its first row: the XML is damaged");
                    if (tag.local == "row" && tag.kind == XmlTag::Close)
                        break;
                    if (tag.local != "c" || tag.kind == XmlTag::Close)
                        continue;
                    col = cellColumn(tag, col);
                    noteHeaderCell(readCell(scan, tag, col, true));
                }
                resolveHeader();
                return;
            }
        }
    }

    // Each heading cell's style is kept even when the cell has no value. Shared-string headings
    // wait for resolveHeader; others take their text now.
    void noteHeaderCell(const CellRead& c) {
        if (static_cast<int>(m_headerStyles.size()) <= c.col)
            m_headerStyles.resize(static_cast<std::size_t>(c.col) + 1);
        m_headerStyles[static_cast<std::size_t>(c.col)] = c.style;
        if (!c.hasValue)
            return;
        if (c.type == "s") {
            if (const auto i = parseIndex(c.value))
                m_pendingHeader.emplace_back(c.col, *i);
        } else {
            setHeader(c.col, cellText(c));
        }
    }

    // The shared strings part, read once while the list is opened.
    const std::string& sharedStringsXml() {
        // Read at most once, and only while the constructor's reader is set. Without one the text
        // stays empty and every lookup finds nothing.
        if (!m_sstLoaded && !m_sharedStringsPart.empty() && m_zip)
            m_sstXml = m_zip->read(m_sharedStringsPart);
        m_sstLoaded = true;
        return m_sstXml;
    }

    void resolveHeader() {
        if (m_pendingHeader.empty())
            return;
        std::set<std::uint32_t> wanted;
        for (const auto& p : m_pendingHeader)
            wanted.insert(p.second);
        auto found = sharedStrings(sharedStringsXml(), wanted);
        // An index the part lacks leaves the heading empty.
        for (const auto& [col, index] : m_pendingHeader)
            setHeader(col, found.count(index) ? found[index] : std::string());
        m_pendingHeader.clear();
    }

    // Columns between headings get empty texts.
    void setHeader(int col, std::string text) {
        if (static_cast<int>(m_header.size()) <= col)
            m_header.resize(static_cast<std::size_t>(col) + 1);
        m_header[static_cast<std::size_t>(col)] = std::move(text);
    }

    static std::string cellText(const CellRead& c) {
        // Booleans read as TRUE and FALSE, and inline and formula strings are decoded from
        // _xHHHH_. Anything else, numbers included, is the <v> text as written, such as "3.5".
        if (c.type == "b")
            return c.value == "1" ? "TRUE" : c.value == "0" ? "FALSE" : c.value;
        if (c.type == "inlineStr" || c.type == "str")
            return decodeCharacterCodes(c.value);
        return c.value;
    }

    // A cell without a readable r is the one after the previous cell. `previous` starts at -1, so
    // an unnumbered first cell is column A.
    static int cellColumn(const XmlTag& tag, int previous) {
        if (const auto r = attribute(tag, "r"))
            if (const auto ref = parseReference(r->raw))
                return ref->col;
        if (previous + 1 >= kMaxColumns)
            throw tabvance::Error("has a cell past the last column");
        return previous + 1;
    }

    // The whole sheet: header, the key columns' texts of every row, the extent, the styles of
    // each column's cells, and the places where new cells go.
    void scanSheet(const std::vector<std::string>& keyHeadings) {
        // Scans the whole part as complete text, so any damage is an error here. Offsets and views
        // recorded into m_xml stay valid because m_xml is not changed again; add() only splices
        // around it.
        m_header.clear();
        m_pendingHeader.clear();
        XmlScanner scan(m_xml, true);
        XmlTag tag;
        bool inData = false;
        int row = 0; // 1-based of the row in hand
        int lastValueCol = -1;
        bool headerDone = false;
        std::vector<int> keyIndexOfColumn;
        while (scan.next(tag)) {
            if (!inData) {
                if (tag.local == "dimension" && tag.kind != XmlTag::Close) {
                    // The ref value's offset is kept so add() can rewrite it.
                    if (auto ref = attribute(tag, "ref"))
                        m_dimension = *ref;
                } else if (tag.local == "sheetData" && tag.kind == XmlTag::Open) {
                    inData = true;
                    // The sheetData prefix is used for every element add() writes.
                    m_prefix = std::string(tag.prefix);
                }
                continue;
            }
            if (tag.local == "sheetData" && tag.kind == XmlTag::Close) {
                m_sheetDataClose = tag.begin;
                break;
            }
            if (tag.local != "row" || tag.kind == XmlTag::Close)
                continue;
            const auto r = attribute(tag, "r");
            // Rows without r take the next number. Numbers must rise strictly: rows 1, 2, 4 pass,
            // while a repeated or lower number throws.
            const std::optional<int> number = r ? parseRowNumber(r->raw) : std::optional<int>(row + 1);
            if (!number || *number <= row)
                throw tabvance::Error("has rows out of order or past the last row");
            row = *number;
            // Ends as the last row number present, blank rows counted.
            m_rowCount = row;
            if (row == 1) {
                m_headerSpans = attribute(tag, "spans");
                if (tag.kind == XmlTag::Empty)
                    throw tabvance::Error("has an empty first row");
            } else if (!headerDone) {
                // The first data row means the header is complete, so the key columns are found
                // now, before that row's cells are read.
                headerDone = true;
                keyIndexOfColumn = keyColumnsFrom(keyHeadings);
            }
            // One key entry for each row element after the first, left with empty texts when the
            // row has no key cells.
            if (row > 1)
                m_keys.emplace_back(keyHeadings.size());
            if (tag.kind == XmlTag::Empty)
                continue;
            int col = -1;
            while (scan.next(tag)) {
                if (tag.local == "row" && tag.kind == XmlTag::Close) {
                    if (row == 1)
                        m_headerClose = tag.begin;
                    break;
                }
                if (tag.local != "c" || tag.kind == XmlTag::Close)
                    continue;
                col = cellColumn(tag, col);
                // Columns past the header have no key.
                const int key = row > 1 && col < static_cast<int>(keyIndexOfColumn.size())
                                    ? keyIndexOfColumn[static_cast<std::size_t>(col)]
                                    : -1;
                // Text is kept only for header cells and key cells.
                CellRead c = readCell(scan, tag, col, row == 1 || key >= 0);
                if (row == 1) {
                    m_columnCount = std::max(m_columnCount, col + 1);
                    noteHeaderCell(c);
                    continue;
                }
                if (c.hasValue)
                    lastValueCol = std::max(lastValueCol, col);
                // Only numeric cells with a value show a number format worth reusing; dates are
                // numbers too.
                if (c.style && c.hasValue && (c.type.empty() || c.type == "n"))
                    noteColumnStyle(col, *c.style);
                if (key >= 0 && c.hasValue) {
                    std::string& slot = m_keys.back()[static_cast<std::size_t>(key)];
                    // Shared strings are noted with the row's index in m_keys and filled in by
                    // resolveShared.
                    if (c.type == "s") {
                        if (const auto i = parseIndex(c.value))
                            m_pendingShared.push_back({m_keys.size() - 1, static_cast<std::size_t>(key), *i});
                    } else {
                        slot = cellText(c);
                    }
                }
            }
        }
        if (m_sheetDataClose == 0)
            throw tabvance::Error("has no end of its rows: the XML is damaged");
        if (m_headerClose == 0)
            throw tabvance::Error("has no first row");
        // A list with no data rows gets its key columns here.
        if (!headerDone)
            keyIndexOfColumn = keyColumnsFrom(keyHeadings);
        // Data past the last heading widens the list, so new headings go after it.
        m_columnCount = std::max(m_columnCount, lastValueCol + 1);
        // New headings look as the first key's heading does.
        const int first = m_keyColumns.front();
        if (first >= 0 && first < static_cast<int>(m_headerStyles.size()))
            m_headerStyle = m_headerStyles[static_cast<std::size_t>(first)];
    }

    // Headings held as shared strings are resolved first. Each key heading takes the leftmost
    // column with its text that no earlier key took: header (Name, Date, Name) with keys (Name,
    // Name) gives columns 0 and 2. Returns the key index of each column, -1 for the rest; a key
    // heading the header lacks keeps column -1.
    std::vector<int> keyColumnsFrom(const std::vector<std::string>& keyHeadings) {
        resolveHeader();
        m_keyColumns.assign(keyHeadings.size(), -1);
        std::vector<int> keyOf(m_header.size(), -1);
        for (std::size_t k = 0; k < keyHeadings.size(); ++k)
            for (std::size_t c = 0; c < m_header.size(); ++c)
                if (m_header[c] == keyHeadings[k] && keyOf[c] < 0) {
                    m_keyColumns[k] = static_cast<int>(c);
                    keyOf[c] = static_cast<int>(k);
                    break;
                }
        return keyOf;
    }

    // lastDate follows the last date-styled cell seen in the column; seen keeps the first eight
    // distinct styles in order.
    void noteColumnStyle(int col, std::uint32_t style) {
        if (static_cast<int>(m_columnStyles.size()) <= col)
            m_columnStyles.resize(static_cast<std::size_t>(col) + 1);
        auto& styles = m_columnStyles[static_cast<std::size_t>(col)];
        if (m_styles.isDate(style))
            styles.lastDate = style;
        if (std::find(styles.seen.begin(), styles.seen.end(), style) == styles.seen.end() &&
            styles.seen.size() < kStylesKeptPerColumn)
            styles.seen.push_back(style);
    }

    // One scan of the shared strings serves every pending key; an index not found leaves the key
    // empty.
    void resolveShared() {
        std::set<std::uint32_t> wanted;
        for (const auto& p : m_pendingShared)
            wanted.insert(p.index);
        auto found = sharedStrings(sharedStringsXml(), wanted);
        for (const auto& p : m_pendingShared) {
            auto it = found.find(p.index);
            if (it != found.end())
                m_keys[p.row][p.key] = it->second;
        }
        m_pendingShared.clear();
    }

    // The style a new cell of the column gets for the number format (and wrapping): the date
    // style the column's dates show, a style of the column or of the workbook showing the
    // format, else a new one; none for General.
    std::optional<std::uint32_t> styleFor(int col, const std::string& format, bool wrap) {
        // General without wrapping needs no s attribute. A date format reuses the column's last
        // date style whatever its exact code, so new dates look like the column's. Otherwise a
        // style the column uses with the same code and wrapping is taken, and failing that, one of
        // the workbook's.
        const bool general = format.empty() || format == "General";
        if (general && !wrap)
            return std::nullopt;
        const std::string code = general ? "General" : format;
        if (static_cast<std::size_t>(col) < m_columnStyles.size()) {
            const ColumnStyles& seen = m_columnStyles[static_cast<std::size_t>(col)];
            if (!wrap && isDateFormat(code) && seen.lastDate)
                return seen.lastDate;
            for (std::uint32_t s : seen.seen)
                if (const Styles::Xf* x = m_styles.xf(s); x && x->format == code && x->wrap == wrap)
                    return s;
        }
        return m_styles.styleFor(code, wrap);
    }

    // Writes the cell's opening tag, always with its reference, and with s and t only when given.
    void appendCellStart(std::string& out, CellRef at, std::optional<std::uint32_t> style, const char* type) {
        out += '<';
        out += m_prefix;
        out += "c r=\"";
        out += cellName(at);
        out += '"';
        if (style) {
            out += " s=\"";
            out += std::to_string(*style);
            out += '"';
        }
        if (type) {
            out += " t=\"";
            out += type;
            out += '"';
        }
        out += '>';
    }

    // m_escaped is a buffer reused across cells. xml:space="preserve" is set when the escaped text
    // starts or ends with a space, tab or line feed, or holds a line feed, so readers keep that
    // whitespace. " a" gets it; "a b" does not.
    void appendText(std::string& out, CellRef at, std::string_view text, std::optional<std::uint32_t> style) {
        appendCellStart(out, at, style, "inlineStr");
        detail::escapeCharacterCodes(text, m_escaped);
        const bool keepSpace = !m_escaped.empty() &&
                               (std::string_view(" \t\n").find(m_escaped.front()) != std::string_view::npos ||
                                std::string_view(" \t\n").find(m_escaped.back()) != std::string_view::npos ||
                                m_escaped.find('\n') != std::string::npos);
        out += '<' + m_prefix + "is><" + m_prefix + (keepSpace ? "t xml:space=\"preserve\">" : "t>");
        appendEscaped(m_escaped, out);
        out += "</" + m_prefix + "t></" + m_prefix + "is></" + m_prefix + "c>";
    }

    // `from` is the row in `rows`, and `row` the sheet row counted from 0. Cells come in column
    // order, so their references rise within the row.
    void appendRow(std::string& out, const Worksheet& rows, int from, int row) {
        out += '<' + m_prefix + "row r=\"" + std::to_string(row + 1) + "\">";
        for (const detail::Cell& c : rows.store().row(from)) {
            const CellFormat& format = rows.formatAt(c.format);
            const CellRef at{row, c.col};
            switch (c.kind) {
                // Text cells keep no style of their own; a text with a line feed gets a wrapping
                // General style so its lines show.
                case CellValue::Kind::Text: {
                    const std::string_view text = rows.store().pool()->get(c.text);
                    const bool wrap = text.find('\n') != std::string_view::npos;
                    appendText(out, at, text, wrap ? styleFor(c.col, {}, true) : std::nullopt);
                    break;
                }
                case CellValue::Kind::Number:
                    // A number's style follows from its number format; a date, for example, takes
                    // the column's date style.
                    appendCellStart(out, at, styleFor(c.col, format.numberFormat, false), nullptr);
                    out += '<' + m_prefix + "v>";
                    appendNumber(c.number, out);
                    out += "</" + m_prefix + "v></" + m_prefix + "c>";
                    break;
                case CellValue::Kind::Boolean:
                    // Booleans are written as 1 or 0 without a style.
                    appendCellStart(out, at, std::nullopt, "b");
                    out += '<' + m_prefix + "v>" + (c.number != 0 ? "1" : "0") + "</" + m_prefix + "v></" +
                           m_prefix + "c>";
                    break;
                // Cells that have only a format write nothing.
                case CellValue::Kind::Empty:
                    break;
            }
        }
        out += "</" + m_prefix + "row>";
    }

    // The package again, in a temporary file beside it: the original's bytes copied, the sheet
    // (and the styles) replaced in the copy by libzip, which copies every other entry's
    // compressed bytes as they are; then it takes the original's place.
    void writePackage(PiecesSource& sheet, PiecesSource* styles) {
        // The copy is made by plain reads and writes through the temporary file's descriptor.
        // libzip then edits that copy in place, and the original is touched only by the final
        // commit.
        detail::ReplaceWhenComplete file(m_path);
        {
            std::ifstream in(m_path, std::ios::binary);
            if (!in)
                fail(m_path, "cannot be read again: " + std::string(std::strerror(errno)));
            const int fd = file.takeDescriptor();
            std::vector<char> buffer(1 << 20);
            bool ok = true;
            int error = 0;
            // A short last read sets eof and fail, but gcount still gives its bytes, which are
            // written before the loop ends.
            while (ok && in) {
                in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
                std::size_t n = static_cast<std::size_t>(in.gcount());
                const char* p = buffer.data();
                while (n > 0) {
                    // Partial writes are continued and an interrupted write is retried; a write of
                    // 0 bytes is taken for a full disk.
                    const ssize_t w = ::write(fd, p, n);
                    if (w < 0 && errno == EINTR)
                        continue;
                    if (w <= 0) {
                        error = w < 0 ? errno : ENOSPC;
                        ok = false;
                        break;
                    }
                    p += w;
                    n -= static_cast<std::size_t>(w);
                }
            }
            // Stopping before the end of the file means a read error.
            if (!in.eof() && ok) {
                ok = false;
                error = EIO;
            }
            if (::close(fd) != 0 && ok) {
                ok = false;
                error = errno;
            }
            if (!ok)
                throw tabvance::Error(detail::cannotSave(m_path, std::strerror(error)));
        }
        int error = 0;
        zip_t* zip = zip_open(file.temp().c_str(), 0, &error);
        if (!zip)
            throw tabvance::Error(detail::cannotSave(m_path, "the copy beside it cannot be opened"));
        // A part is replaced by deleting it and adding its new bytes under its name: libzip (1.7)
        // gives a replaced entry that keeps its method the slowest deflate whatever level is set,
        // which costs seconds on a large sheet.
        auto replace = [&](const std::string& part, PiecesSource& bytes) {
            const zip_int64_t index = zip_name_locate(zip, part.c_str(), 0);
            // A part that is missing, or cannot be deleted, yields no source, so the add fails and
            // the save stops.
            zip_source_t* source = index >= 0 && zip_delete(zip, static_cast<zip_uint64_t>(index)) == 0
                                       ? bytes.source(zip)
                                       : nullptr;
            const zip_int64_t added = source ? zip_file_add(zip, part.c_str(), source, ZIP_FL_ENC_UTF_8) : -1;
            if (added < 0) {
                // A source that was not added is freed here.
                if (source)
                    zip_source_free(source);
                const std::string why = zip_strerror(zip);
                // Discarding leaves the copy unwritten, and the original untouched.
                zip_discard(zip);
                throw tabvance::Error(detail::cannotSave(m_path, why));
            }
            // The fastest deflate: a large sheet is packed again whole, and the time matters more
            // than the last tenth of its size.
            zip_set_file_compression(zip, static_cast<zip_uint64_t>(added), ZIP_CM_DEFLATE, 1);
        };
        replace(m_sheetPart, sheet);
        if (styles)
            replace(m_stylesPart, *styles);
        // errno is cleared so that a value left from earlier is not taken for one set by
        // zip_close.
        errno = 0;
        if (zip_close(zip) != 0) {
            const int system = errno;
            const std::string why = zip_strerror(zip);
            zip_discard(zip);
            throw tabvance::Error(detail::cannotSave(m_path, system ? std::strerror(system) : why));
        }
        // libzip wrote the copy anew: it keeps the list's permissions.
        struct stat st {};
        // If stat fails, the copy keeps the mode libzip gave it.
        if (::stat(m_path.c_str(), &st) == 0)
            ::chmod(file.temp().c_str(), st.st_mode & 07777);
        // Checked again after the slow packing: a list changed meanwhile is not replaced, because
        // commit is never reached.
        checkUnchanged();
        file.commit();
    }

    // Styles seen in a column's numeric cells, kept for reuse by new cells of that column.
    struct ColumnStyles {
        std::optional<std::uint32_t> lastDate;
        std::vector<std::uint32_t> seen;
    };
    // A key text still to fill in: its row in m_keys, its key index and its shared string index.
    struct PendingShared {
        std::size_t row;
        std::size_t key;
        std::uint32_t index;
    };

    std::vector<std::string> m_sheetNames;
    std::string m_sheetPart;
    std::string m_sheetName;
    std::string m_stylesPart;
    std::string m_sharedStringsPart;
    std::string m_xml;
    std::string m_prefix;
    Styles m_styles;
    // Views into m_xml, valid while m_xml stays unchanged.
    std::optional<XmlAttribute> m_dimension;
    std::optional<XmlAttribute> m_headerSpans;
    // Style of the first key's heading cell, given to new headings.
    std::optional<std::uint32_t> m_headerStyle;
    // Offset of the first row's </row>, where new headings go; the next field holds that of
    // </sheetData>, where new rows go.
    std::size_t m_headerClose = 0;
    std::size_t m_sheetDataClose = 0;
    std::vector<ColumnStyles> m_columnStyles;
    std::vector<std::pair<int, std::uint32_t>> m_pendingHeader; // column, shared string
    // The style of each heading cell by column, nullopt where there is none.
    std::vector<std::optional<std::uint32_t>> m_headerStyles;
    std::vector<PendingShared> m_pendingShared;
    ZipReader* m_zip = nullptr; // while the list is opened
    std::string m_sstXml;
    bool m_sstLoaded = false;
    std::string m_escaped;
};

// ---- CSV -----------------------------------------------------------------------------------

class CsvList final : public ListFile {
public:
    CsvList(const fs::path& file, const std::vector<std::string>& keyHeadings) : ListFile(file) {
        // The whole file is read into m_text (no larger than a package part may be) and parsed
        // once; add() later copies from it.
        noteOpened();
        std::error_code ec;
        const std::uintmax_t size = fs::file_size(file, ec);
        if (ec)
            fail(file, "cannot be read: " + ec.message());
        if (size > kMaxPartBytes)
            fail(file, "is larger than Tabvance reads (" + groupDigits(static_cast<long long>(size >> 20)) +
                           " MB)");
        std::ifstream in(file, std::ios::binary);
        m_text.resize(static_cast<std::size_t>(size));
        if (!in || !in.read(m_text.data(), static_cast<std::streamsize>(size)))
            fail(file, "cannot be read: " + std::string(std::strerror(errno)));
        parse(keyHeadings);
    }

    void add(const Worksheet& rows, const std::vector<std::string>& newHeadings) override {
        const auto bounds = rows.store().valueBounds();
        // When headings are added, every line is widened to `columns`: the header plus new
        // headings, or the new rows' width if that is wider.
        const int columns =
            std::max(m_columnCount + static_cast<int>(newHeadings.size()), bounds ? bounds->lastCol + 1 : 0);
        checkUnchanged();
        std::string out;
        out.reserve(m_text.size() + 4096);
        // Without new headings, the old text is copied as it is. A last line without a line end
        // gets one, so the new rows start on their own line.
        if (newHeadings.empty()) {
            out = m_text;
            if (!m_records.empty() && m_records.back().terminator == m_records.back().end)
                out += m_lineEnd;
        } else {
            // With new headings, each line is copied up to its line end and padded with empty
            // fields up to `columns`. The first line gets the new headings in the fields past its
            // old columns. Header "a,b" with heading "c" and a line "1" become "a,b,c" and "1,,".
            out.append(m_text, 0, m_bodyStart);
            for (std::size_t i = 0; i < m_records.size(); ++i) {
                const Record& r = m_records[i];
                out.append(m_text, r.begin, r.terminator - r.begin);
                for (int f = r.fields; f < columns; ++f) {
                    out += ',';
                    if (i == 0 && f >= m_columnCount) {
                        std::string heading;
                        // Each heading goes through a one-cell scratch workbook and appendCsvRows
                        // with no line end, so it is written the same way as the new rows' cells.
                        Workbook scratch;
                        scratch.sheet(0).set(
                            0, 0,
                            CellValue::fromText(newHeadings[static_cast<std::size_t>(f - m_columnCount)]));
                        detail::appendCsvRows(scratch.sheet(0), 0, 1, "", heading);
                        out += heading;
                    }
                }
                // A line keeps its own line end; a last line that had none gets the file's.
                if (r.end > r.terminator)
                    out.append(m_text, r.terminator, r.end - r.terminator);
                else
                    out += m_lineEnd;
            }
        }
        // New rows, if any of them has a value, follow the last line, using the file's line end.
        if (bounds)
            detail::appendCsvRows(rows, 0, columns, m_lineEnd, out);
        // The new text replaces the file as a whole through a temporary file beside it. It is
        // committed only when every byte was written and the close succeeded.
        detail::ReplaceWhenComplete file(m_path);
        const int fd = file.takeDescriptor();
        std::size_t done = 0;
        int error = 0;
        while (done < out.size()) {
            const ssize_t n = ::write(fd, out.data() + done, out.size() - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0) {
                error = n < 0 ? errno : ENOSPC;
                break;
            }
            done += static_cast<std::size_t>(n);
        }
        if (::close(fd) != 0 && error == 0)
            error = errno;
        if (error != 0)
            throw tabvance::Error(detail::cannotSave(m_path, std::strerror(error)));
        file.commit();
    }

private:
    // Offsets of one line in m_text: its begin, the start of its line end, and just past the line
    // end. terminator equals end when the line has no line end.
    struct Record {
        std::size_t begin = 0;
        std::size_t terminator = 0; // where its line end begins
        std::size_t end = 0;        // past its line end
        int fields = 0;
    };

    // RFC 4180, as saveCsv writes it: CR LF (or LF) line ends, quoted fields with quotes doubled.
    void parse(const std::vector<std::string>& keyHeadings) {
        std::size_t i = 0;
        // A leading byte order mark is skipped for parsing but kept: it stays in m_text before
        // m_bodyStart and is copied with the rest.
        if (m_text.compare(0, 3, "\xEF\xBB\xBF") == 0)
            i = 3;
        m_bodyStart = i;
        std::vector<std::string> fields;
        std::vector<int> keyOf;
        while (i < m_text.size()) {
            Record r;
            r.begin = i;
            fields.clear();
            std::string field;
            bool lineEnded = false;
            while (!lineEnded) {
                field.clear();
                // In a quoted field a doubled quote is one quote. Text after the closing quote, up
                // to the next comma or line end, is added to the field, so "\"a\"b" reads as ab.
                // An unclosed quote fails.
                if (i < m_text.size() && m_text[i] == '"') {
                    ++i;
                    for (;;) {
                        if (i >= m_text.size())
                            fail(m_path,
                                 "is not a CSV list Tabvance can add to: a quoted field is never closed");
                        if (m_text[i] == '"') {
                            if (i + 1 < m_text.size() && m_text[i + 1] == '"') {
                                field += '"';
                                i += 2;
                                continue;
                            }
                            ++i;
                            break;
                        }
                        field += m_text[i++];
                    }
                }
                while (i < m_text.size() && m_text[i] != ',' && m_text[i] != '\r' && m_text[i] != '\n')
                    field += m_text[i++];
                fields.push_back(field);
                if (i < m_text.size() && m_text[i] == ',') {
                    ++i;
                    continue;
                }
                r.terminator = i;
                // A line ends at CR LF, LF or a lone CR: in "a,b\r\n" the terminator is at 3 and
                // the end at 5.
                if (i < m_text.size() && m_text[i] == '\r')
                    ++i;
                if (i < m_text.size() && m_text[i] == '\n')
                    ++i;
                r.end = i;
                lineEnded = true;
            }
            r.fields = static_cast<int>(fields.size());
            // The first line is the header. Its line end becomes the one new lines get (CR LF when
            // it has none). Its key columns are matched leftmost unused column first, as in a
            // package, and the first key heading must be present.
            if (m_records.empty()) {
                if (r.end > r.terminator)
                    m_lineEnd = m_text.substr(r.terminator, r.end - r.terminator);
                for (std::string& f : fields)
                    m_header.push_back(unguarded(f));
                m_keyColumns.assign(keyHeadings.size(), -1);
                keyOf.assign(m_header.size(), -1);
                for (std::size_t k = 0; k < keyHeadings.size(); ++k)
                    for (std::size_t c = 0; c < m_header.size(); ++c)
                        if (m_header[c] == keyHeadings[k] && keyOf[c] < 0) {
                            m_keyColumns[k] = static_cast<int>(c);
                            keyOf[c] = static_cast<int>(k);
                            break;
                        }
                if (m_keyColumns.front() < 0)
                    fail(m_path, "is not a list to add to: its first line has no \"" + keyHeadings.front() +
                                     "\" column (it is left as it is)");
            } else {
                // Key texts of a data line, by column; fields past the header carry no key.
                std::vector<std::string> key(keyHeadings.size());
                for (std::size_t c = 0; c < fields.size() && c < keyOf.size(); ++c)
                    if (keyOf[c] >= 0)
                        key[static_cast<std::size_t>(keyOf[c])] = unguarded(fields[c]);
                m_keys.push_back(std::move(key));
            }
            m_columnCount = std::max(m_columnCount, r.fields);
            m_records.push_back(r);
        }
        if (m_records.empty())
            fail(m_path, "is not a list to add to: it is empty (it is left as it is)");
        // The row count includes the header line, as m_rowCount does for a sheet.
        m_rowCount = static_cast<int>(m_records.size());
    }

    // A text that began with a formula character was written with an apostrophe in front.
    static std::string unguarded(std::string_view field) {
        // Only an apostrophe followed by one of = + - @, tab or CR is taken off. "'=1+2" gives
        // "=1+2", while "'abc" and a lone "'" stay as they are.
        if (field.size() > 1 && field[0] == '\'' &&
            std::string_view("=+-@\t\r").find(field[1]) != std::string_view::npos)
            field.remove_prefix(1);
        return std::string(field);
    }

    std::string m_text;
    std::size_t m_bodyStart = 0;
    std::string m_lineEnd = "\r\n";
    std::vector<Record> m_records;
};

} // namespace

void ListFile::noteOpened() {
    // Size and modification time as they are now; checkUnchanged compares against them before
    // anything is written.
    std::error_code ec;
    m_size = fs::file_size(m_path, ec);
    m_modified = fs::last_write_time(m_path, ec);
}

void ListFile::checkUnchanged() const {
    // Any difference in size or modification time, or a failure to read them, counts as a change.
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(m_path, ec);
    const fs::file_time_type modified = fs::last_write_time(m_path, ec);
    if (ec || size != m_size || modified != m_modified)
        fail(m_path, "changed while the new rows were made; nothing was added to it (run again)");
}

std::unique_ptr<ListFile> ListFile::open(const fs::path& file, const std::vector<std::string>& keyHeadings) {
    // The format is chosen by extension alone, compared exactly: ".csv" is read as CSV, and every
    // other file, ".CSV" included, as an .xlsx package.
    if (keyHeadings.empty())
        throw tabvance::Error("A list is known by at least one heading");
    std::error_code ec;
    const fs::file_status status = fs::status(file, ec);
    if (ec || status.type() == fs::file_type::not_found)
        fail(file, "cannot be read: " + (ec ? ec.message() : std::string("it does not exist")));
    if (status.type() != fs::file_type::regular)
        fail(file, "is not a file");
    if (file.extension() == ".csv")
        return std::make_unique<CsvList>(file, keyHeadings);
    return std::make_unique<XlsxList>(file, keyHeadings);
}

} // namespace tabvance::office

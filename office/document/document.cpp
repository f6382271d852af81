// readDocument: recognises the format from the content and hands over to its reader.

#include "office/document/internal.h"
#include "office/document/msword/msword.h"

#include "common/tempfolder.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <optional>

namespace tabvance::office {

namespace detail {

void fail(const std::string& name, const std::string& cause) { throw tabvance::Error(name + " " + cause); }

} // namespace detail

const TableCell* Table::cellAt(int row, int col) const {
    for (const TableCell& c : cells)
        if (row >= c.row && row < c.row + c.rowSpan && col >= c.col && col < c.col + c.colSpan)
            return &c;
    return nullptr;
}

template <class T, class Hash>
template <class V>
std::uint32_t Table::Distinct<T, Hash>::intern(const V& value) {
    if (value == values.front())
        return 0;
    const std::size_t hash = Hash()(value);
    for (auto [at, end] = index.equal_range(hash); at != end; ++at)
        if (values[at->second] == value)
            return at->second;
    const auto added = static_cast<std::uint32_t>(values.size());
    values.emplace_back(value);
    index.emplace(hash, added);
    return added;
}

TableCell& Table::addCell(TableCell cell, const CellFormat& format, std::string_view language) {
    cell.format = m_formats.intern(format);
    cell.language = m_languages.intern(language);
    return cells.emplace_back(std::move(cell));
}

void Table::setFormat(TableCell& cell, const CellFormat& format) { cell.format = m_formats.intern(format); }

namespace {

namespace fs = std::filesystem;
using detail::fail;

std::string lower(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string extensionOf(const std::string& name) {
    const auto dot = name.rfind('.');
    const auto slash = name.find_last_of('/');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    std::string ext = lower(name.substr(dot + 1));
    while (!ext.empty() && ext.back() == ' ')
        ext.pop_back();
    return ext;
}

bool isPackageExtension(const std::string& ext) {
    return ext == "docx" || ext == "docm" || ext == "dotx" || ext == "dotm" || ext == "odt" || ext == "ott";
}

bool startsWith(std::string_view bytes, std::string_view prefix) {
    return bytes.size() >= prefix.size() && bytes.substr(0, prefix.size()) == prefix;
}

// Plain text: a byte order mark, or no NUL bytes and hardly any other control characters.
bool looksLikeText(std::string_view bytes) {
    if (startsWith(bytes, "\xEF\xBB\xBF") || startsWith(bytes, "\xFF\xFE") || startsWith(bytes, "\xFE\xFF"))
        return true;
    const std::string_view head = bytes.substr(0, 1 << 16);
    std::size_t controls = 0;
    for (char ch : head) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == 0)
            return false;
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != '\v' && c != 0x1A &&
            c != 0x1B)
            ++controls;
    }
    return controls * 100 <= head.size();
}

// Word 2003 XML, flat ODF, flat OPC: what an XML file is.
enum class XmlKind { None, Word2003, FlatOdf, FlatOpc, Other };
XmlKind xmlKind(std::string_view bytes) {
    std::string_view b = bytes;
    if (startsWith(b, "\xEF\xBB\xBF"))
        b.remove_prefix(3);
    while (!b.empty() && (b.front() == ' ' || b.front() == '\t' || b.front() == '\r' || b.front() == '\n'))
        b.remove_prefix(1);
    if (!startsWith(b, "<"))
        return XmlKind::None;
    const std::string_view head = b.substr(0, 8192);
    if (head.find("<w:wordDocument") != std::string_view::npos ||
        head.find("progid=\"Word.Document\"") != std::string_view::npos)
        return XmlKind::Word2003;
    if (head.find("<office:document ") != std::string_view::npos ||
        head.find("<office:document>") != std::string_view::npos)
        return XmlKind::FlatOdf;
    if (head.find("<pkg:package") != std::string_view::npos)
        return XmlKind::FlatOpc;
    return XmlKind::Other;
}

// Every string the engine hands out is text (common/utf8.h), whatever the file held.
void sanitize(std::string& s) {
    if (!tabvance::utf8::isText(s))
        s = tabvance::utf8::toText(s);
}

// The stories after the main one begin at offsets into the text: it is cleaned a story at a
// time, each offset moved to where its story's cleaned text begins.
void sanitizeStories(Document& doc) {
    if (tabvance::utf8::isText(doc.text))
        return;
    std::string clean;
    std::size_t from = 0;
    for (StoryStart& story : doc.stories) {
        clean += tabvance::utf8::toText(std::string_view(doc.text).substr(from, story.offset - from));
        from = story.offset;
        story.offset = clean.size();
    }
    clean += tabvance::utf8::toText(std::string_view(doc.text).substr(from));
    doc.text = std::move(clean);
}

Document finish(Document doc) {
    sanitizeStories(doc);
    for (Table& t : doc.tables)
        for (TableCell& c : t.cells)
            sanitize(c.text);
    return doc;
}

std::string readWholeFile(const fs::path& path, const std::string& name) {
    std::error_code ec;
    const fs::file_status st = fs::status(path, ec);
    if (ec || !fs::exists(st))
        fail(name, "cannot be opened: the file does not exist");
    if (fs::is_directory(st))
        fail(name, "cannot be opened: it is a folder, not a file");
    // A pipe, socket or device would block the reader for ever or never end.
    if (!fs::is_regular_file(st))
        fail(name, "cannot be opened: it is not a regular file");
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        const int err = errno;
        fail(name,
             std::string("cannot be opened: ") + (err ? std::strerror(err) : "the file cannot be read"));
    }
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    in.seekg(0, std::ios::beg);
    if (size < 0)
        fail(name, "cannot be read: its size cannot be determined");
    if (static_cast<std::uint64_t>(size) > detail::kMaxFileBytes)
        fail(name,
             "is refused: the file is larger than " + std::to_string(detail::kMaxFileBytes >> 20) + " MB");
    std::string bytes(static_cast<std::size_t>(size), '\0');
    in.read(bytes.data(), size);
    if (in.gcount() != size)
        fail(name, "cannot be read: reading stopped early");
    return bytes;
}

// A legacy file: LibreOffice converts it, our reader reads the result.
Document readLegacy(std::string_view bytes, const std::string& name, const std::string& what,
                    const ReadOptions& options, const fs::path* original) {
    if (!options.allowConversion || !libreOfficeAvailable())
        fail(name, "needs LibreOffice to read this format (" + what +
                       "); install LibreOffice Writer (Debian package libreoffice-writer-nogui)");
    const tabvance::PrivateTempFolder folder("tabvance-read");
    if (!folder.created())
        fail(name, "cannot be converted: no private temporary folder can be created");
    const fs::path& work = folder.path();
    fs::path input;
    if (original) {
        input = *original;
    } else {
        // Under the document's own name where it is a plain file name: LibreOffice shows it in
        // FILENAME fields.
        std::string ext = extensionOf(name);
        if (ext.empty() || ext.size() > 8)
            ext = "doc";
        const bool plainName = !name.empty() && name != "." && name != ".." &&
                               name.find('/') == std::string::npos && extensionOf(name) == ext;
        input = work / (plainName ? name : "document." + ext);
        std::ofstream out(input, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out)
            fail(name, "cannot be converted: the temporary copy cannot be written");
    }
    const std::vector<Conversion> result = options.convert && original
                                               ? std::vector<Conversion>{options.convert(input)}
                                               : convertLegacy({input}, work / "out");
    if (result.empty() || result[0].output.empty())
        fail(name, "could not be converted by LibreOffice: " +
                       (result.empty() ? std::string("no result") : result[0].error));
    const std::string converted = readWholeFile(result[0].output, name);
    ReadOptions again = options;
    again.allowConversion = false; // never convert twice
    try {
        return readDocumentFromMemory(converted, name, again);
    } catch (const tabvance::Error& e) {
        throw tabvance::Error(std::string(e.what()) + " (after conversion by LibreOffice)");
    }
}

bool isZip(std::string_view bytes) {
    return startsWith(bytes, "PK\x03\x04") || startsWith(bytes, "PK\x05\x06") ||
           startsWith(bytes, "PK\x07\x08");
}

bool isCompoundFile(std::string_view bytes) { return startsWith(bytes, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"); }

// Formats of Word read here that LibreOffice reads too, so that a caller may ask for its
// reading instead, to compare the two.
enum class NativeWordFormat { WordBinary, Rtf };
bool readNatively(NativeWordFormat format, const ReadOptions& options) {
    if (options.throughConverter)
        return false;
    switch (format) {
        case NativeWordFormat::WordBinary:
        case NativeWordFormat::Rtf:
            return true;
    }
    return false;
}

// What a Word binary file is, from its FIB; nullopt when its WordDocument stream has none
// (the reader then says what is damaged).
std::optional<detail::WordBinaryKind> wordBinaryKind(const detail::CompoundFile& file) {
    try {
        const std::optional<std::string> word = file.stream("WordDocument");
        return word ? detail::wordBinaryKind(*word) : std::nullopt;
    } catch (const tabvance::Error&) {
        return std::nullopt;
    }
}

// The format a file is, from its content, when LibreOffice is what reads it (its name in
// messages); nullopt when Tabvance reads the file itself or refuses it without a conversion.
std::optional<std::string> converterFormat(std::string_view bytes, const std::string& name,
                                           const ReadOptions& options) {
    if (bytes.empty() || isZip(bytes))
        return std::nullopt;
    if (isCompoundFile(bytes)) {
        std::optional<detail::CompoundFile> file;
        try {
            file.emplace(bytes, name);
        } catch (const tabvance::Error&) {
            return std::nullopt;
        }
        const std::vector<std::string> entries = file->entryNames();
        auto has = [&](const char* n) {
            return std::find(entries.begin(), entries.end(), n) != entries.end();
        };
        if (has("EncryptedPackage") || has("EncryptionInfo") ||
            has("\x06"
                "DataSpaces"))
            return std::nullopt;
        if (has("WordDocument")) {
            const std::optional<detail::WordBinaryKind> kind = wordBinaryKind(*file);
            if (kind == detail::WordBinaryKind::Older)
                return "Word 6/95 or older document";
            if (kind == detail::WordBinaryKind::Word97 &&
                !readNatively(NativeWordFormat::WordBinary, options))
                return "Word 97-2003 document";
            return std::nullopt;
        }
        // A Works word-processor file keeps its text in MN0 (Works 4) or CONTENTS (Works 5 to
        // 9), which LibreOffice reads; a Publisher file has a CONTENTS too, in its Quill storage.
        if ((has("MN0") || has("CONTENTS")) && !has("Quill"))
            return "Works document";
        return std::nullopt;
    }
    if (startsWith(bytes, "{\\rtf"))
        return readNatively(NativeWordFormat::Rtf, options) ? std::nullopt
                                                            : std::optional<std::string>("Rich Text Format");
    if (startsWith(bytes, "\xFFWPC"))
        return "WordPerfect document";
    if (startsWith(bytes, "\xDB\xA5-\x00") || startsWith(bytes, "\x31\xBE\x00\x00") ||
        startsWith(bytes, "\x32\xBE\x00\x00"))
        return "Word for DOS or Windows 2.0 document";
    switch (xmlKind(bytes)) {
        case XmlKind::Word2003:
            return "Word 2003 XML document";
        case XmlKind::FlatOpc:
            return "Word XML document";
        case XmlKind::FlatOdf:
            return std::nullopt;
        case XmlKind::Other:
        case XmlKind::None:
            break;
    }
    if (looksLikeText(bytes))
        return std::nullopt;
    if (isLegacyExtension(extensionOf(name)))
        return "document of an older format";
    return std::nullopt;
}

Document readCompoundFile(std::string_view bytes, const std::string& name, const ReadOptions& options) {
    const detail::CompoundFile file(bytes, name); // damage throws, saying what it is
    const std::vector<std::string> entries = file.entryNames();
    auto has = [&](const char* n) { return std::find(entries.begin(), entries.end(), n) != entries.end(); };
    if (has("EncryptedPackage") || has("EncryptionInfo"))
        fail(name, "is password-protected: Tabvance cannot read encrypted documents");
    if (has("\x06"
            "DataSpaces"))
        fail(name, "is protected by rights management: Tabvance cannot read protected documents");
    if (has("WordDocument"))
        return detail::readWordBinary(file, name, options.tables);
    // Anything else (a workbook, a presentation, a mail, a file of document properties)
    // LibreOffice would only fail on after seconds of work.
    std::string what = "it is an OLE2 file without a WordDocument stream";
    if (has("Workbook") || has("Book"))
        what += " (an Excel workbook?)";
    else if (has("PowerPoint Document"))
        what += " (a PowerPoint presentation?)";
    fail(name, "is not a Word document: " + what);
}

Document readBytes(std::string_view bytes, const std::string& name, const ReadOptions& options,
                   const fs::path* original) {
    const std::string ext = extensionOf(name);
    if (bytes.empty()) {
        if (isPackageExtension(ext) || isLegacyExtension(ext))
            fail(name, "is empty: the file holds no bytes");
        return Document{"\r", {}, {}, {}, {}};
    }
    if (const std::optional<std::string> format = converterFormat(bytes, name, options))
        return readLegacy(bytes, name, *format, options, original);
    if (isZip(bytes)) {
        detail::Package pkg(bytes, name, options.shareParts);
        pkg.verify();
        if (pkg.has("mimetype") || (pkg.has("content.xml") && !pkg.has("[Content_Types].xml")))
            return detail::readOdfPackage(pkg, options.include);
        if (pkg.has("_rels/.rels") || pkg.has("[Content_Types].xml"))
            return detail::readWordprocessing(pkg, options.tables, options.include, options.styles);
        fail(name,
             "is not a Word document: the ZIP package holds neither a Word nor an OpenDocument document");
    }
    if (isCompoundFile(bytes))
        return readCompoundFile(bytes, name, options);
    if (startsWith(bytes, "{\\rtf"))
        return detail::readRtf(bytes, name, options.tables);
    if (xmlKind(bytes) == XmlKind::FlatOdf)
        return detail::readOdfFlat(std::string(bytes), name, options.include);
    if (looksLikeText(bytes))
        return detail::readPlainText(bytes, name);
    if (isPackageExtension(ext))
        fail(name, "is not a Word document: the file is not a ZIP package");
    fail(name, "is not a document Tabvance can read: its format is not recognised");
}

} // namespace

bool isLegacyExtension(std::string_view extension) {
    const std::string ext = lower(std::string(extension));
    return ext == "doc" || ext == "dot" || ext == "rtf" || ext == "wpd" || ext == "wps" || ext == "wri";
}

bool needsConverter(std::string_view bytes, const std::string& displayName, const ReadOptions& options) {
    return converterFormat(bytes, displayName, options).has_value();
}

bool needsConverter(const fs::path& path, const ReadOptions& options) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false; // reading it will say why
    // Enough for every format's head; a compound file is read whole, its FIB being inside.
    std::string head(std::size_t{1} << 16, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(in.gcount()));
    if (isCompoundFile(head) && head.size() == std::size_t{1} << 16) {
        try {
            head = readWholeFile(path, path.filename().string());
        } catch (const tabvance::Error&) {
            return false;
        }
    }
    return needsConverter(head, path.filename().string(), options);
}

Document readDocumentFromMemory(std::string_view bytes, const std::string& displayName,
                                const ReadOptions& options) {
    return finish(readBytes(bytes, displayName, options, nullptr));
}

Document readDocument(const fs::path& path) { return readDocument(path, ReadOptions{}); }

Document readDocument(const fs::path& path, const ReadOptions& options) {
    const std::string name = path.filename().string();
    const std::string bytes = readWholeFile(path, name);
    std::error_code ec;
    const fs::path absolute = fs::absolute(path, ec);
    return finish(readBytes(bytes, name, options, ec ? &path : &absolute));
}

} // namespace tabvance::office

#pragma once

// The document engine: what stands in for Word. It reads a document into the two things the
// export run asks of Word: the text of the whole document as Word's Range gives it, and the
// top-level tables with their grid, merges and the formatting a paste carries.
//
// Formats, recognised from the content and not from the name:
//   - WordprocessingML packages (.docx .docm .dotx .dotm, transitional and strict OOXML);
//   - OpenDocument text (.odt .ott, and flat .fodt);
//   - plain text (BOM, else valid UTF-8, else uchardet's guess, else Windows-1252);
//   - HTML pages (.htm .html, and pages that web applications save as .doc): text and tables
//     (the charset from the BOM, else the page's <meta>, else UTF-8, else Windows-1252);
//   - Word 97-2003 documents (.doc .dot) and Rich Text Format (.rtf);
//   - the form fields of PDF forms (AcroForm), for the form layout only (ReadOptions::forms);
//   - the other legacy formats (Word 6/95 and older, .wpd, Works, Word 2003 XML), converted to
//     .docx by LibreOffice.
//
// Text conventions (Word's Range): every paragraph ends with '\r'; a tab is '\t'; a manual line
// break (w:br, w:cr, text:line-break) is '\v' (U+000B); a page break is '\f' and a column break
// '\x0e', as Word gives them; table cells contribute their paragraphs in reading order without
// cell or row marks; field results are kept and field codes left out; deleted revisions are
// left out and insertions kept; headers, footers, notes, comments and text boxes are not part of
// the main story. An empty main story is a single '\r', as in Word. On request (Include), text
// boxes join the story that anchors them, at the paragraph of their anchor, and notes, headers
// and footers follow the main story, each marked as the story it is (Document::stories).
// Every text is text as common/utf8.h has it: what the file held that is not (ill-formed UTF-8,
// U+FFFE, U+FFFF) stands as U+FFFD.

#include "office/format.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tabvance::office {

// A cell of a table: its place, its text, and its format and language as the table keeps them,
// each distinct one once (Table::format, Table::language): the cells of a large table share a
// handful, and a format alone is some 100 bytes.
struct TableCell {
    int row = 0, col = 0; // 0-based grid position of the cell's top-left
    int rowSpan = 1, colSpan = 1;
    std::string text;           // the cell's paragraphs joined by "\n"; line breaks inside are "\n"
                                // too; nested tables' text flattened in, in reading order
    std::uint32_t format = 0;   // bold/italic/underline/font colour (when uniform across the
                                // cell's text), shading, alignment, borders, wrap when
                                // multi-line: Table::format
    std::uint32_t language = 0; // the language tag of the cell's text ("de-DE"), from its first
                                // run with text, its styles or the document's defaults:
                                // Table::language; empty: unknown
};

struct Table {
    int rowCount = 0;                 // Rows.count as Word counts it
    int columnCount = 0;              // grid columns
    std::vector<TableCell> cells;     // merge anchors only, row-major; positions covered by
                                      // a merge, or outside any cell (gridBefore/gridAfter,
                                      // short rows), are absent
    std::vector<double> columnWidths; // points per grid column (empty when unknown)
    std::string textAbove;            // the nearest paragraph with text above the table, after
                                      // any table before it; empty when there is none
    std::string story;                // "" in the main story (and its text boxes), else the
                                      // story that holds it: "header", "footer", "footnote",
                                      // "endnote"

    // The anchor that covers a grid position, or nullptr.
    const TableCell* cellAt(int row, int col) const;

    const CellFormat& format(const TableCell& cell) const { return m_formats.values[cell.format]; }
    const std::string& language(const TableCell& cell) const { return m_languages.values[cell.language]; }
    // The distinct formats and languages the cells refer to; the first of each is the default
    // format and the unknown language.
    const std::vector<CellFormat>& formats() const { return m_formats.values; }
    const std::vector<std::string>& languages() const { return m_languages.values; }

    // Adds an anchor after the cells before it (row-major) with this format and language (the
    // cell's own indices are set from them): each is looked up among the table's, and kept when
    // new.
    TableCell& addCell(TableCell cell, const CellFormat& format, std::string_view language);
    void setFormat(TableCell& cell, const CellFormat& format);

private:
    // Values stored once each, found again by their hash.
    template <class T, class Hash>
    struct Distinct {
        std::vector<T> values = std::vector<T>(1);
        std::unordered_multimap<std::size_t, std::uint32_t> index;
        template <class V>
        std::uint32_t intern(const V& value);
    };
    Distinct<CellFormat, CellFormatHash> m_formats;
    Distinct<std::string, std::hash<std::string_view>> m_languages;
};

// A calendar date and time of day as a form field stores it.
struct FieldDate {
    int year = 0, month = 0, day = 0;
    int hour = 0, minute = 0, second = 0;
    bool operator==(const FieldDate&) const = default;
};

// A form field of the main story: a content control, a legacy form field (.docx), a form
// control or user field (.odt).
struct FormField {
    enum class Kind : std::uint8_t {
        Text,     // plain or rich text; also a control of a kind this engine does not know
        CheckBox, // `checked` holds its state
        DropDown, // the chosen entry is `text`
        ComboBox, // the chosen or typed entry is `text`
        Date,     // `date` when the stored date reads; `text` as shown
        Picture,  // holds no value
    };
    std::string name; // tag, else title (content controls); the field's name (legacy, ODF);
                      // may be empty
    Kind kind = Kind::Text;
    std::string text;              // the value as the document shows it; empty while a control shows
                                   // its placeholder
    bool checked = false;          // CheckBox
    std::optional<FieldDate> date; // Date
    std::string dateFormat;        // Date: the word processor's date picture ("dd.MM.yyyy"), may be empty
    std::string language;          // the language tag of the text shown in it ("de-DE"), may be empty
    bool operator==(const FormField&) const = default;
};

// Where a story other than the main one begins in Document::text, and which it is.
struct StoryStart {
    std::size_t offset = 0;
    std::string story; // "header", "footer", "footnote", "endnote"
};

struct Document {
    std::string text;              // main story as Word's Range gives it (see above)
    std::vector<Table> tables;     // top-level tables of the main story in document order
    std::vector<FormField> fields; // form fields of the main story in document order; a
                                   // field inside another comes after it
    // The stories read on request after the main story, in text order: the text before the
    // first is the main story's. Empty by default.
    std::vector<StoryStart> stories;
    // Why the document was read only in part: the file is damaged, but what could be read is
    // here ("the file ends inside a group"). Empty when the whole file was read. The run reports
    // it with the document and counts it apart, as it does a cut.
    std::string readInPart;
};

// What a reader takes in besides the main story (nothing by default). Word 97-2003 and RTF
// documents read by Tabvance itself give the main story only.
struct Include {
    bool textBoxes = false; // text boxes (their tables are tables), where they are anchored
    bool headers = false;   // headers and footers, each distinct one once, after the main story
    bool footnotes = false; // footnotes, then endnotes, after the main story
};

// Reads a document; the format is detected from the content. Throws tabvance::Error naming the
// file and the cause for anything it cannot read.
Document readDocument(const std::filesystem::path& path);

// The result of converting one legacy file: the converted file's path or an error text.
struct Conversion {
    std::filesystem::path output;
    std::string error;
    // The error belongs to this file alone (LibreOffice hung or crashed on it, or the
    // conversion was stopped): converting it again on its own would only repeat it.
    bool final = false;
};

// How the LibreOffice calls of a conversion are watched.
struct ConversionControl {
    // The time limit of one soffice call; zero: one minute plus twenty seconds a file, at most
    // half an hour.
    std::chrono::seconds timeLimit{0};
    // A call that writes no new output for this long is taken as hung on the file in hand;
    // zero: 80 seconds, what a call of one file is allowed in all.
    std::chrono::seconds stallLimit{0};
    // Asked several times a second while LibreOffice works; once it answers true, the call is
    // ended at once and the files not yet converted get "the conversion was stopped".
    std::function<bool()> stopped;
};

// Options for the in-memory entry point.
struct ReadOptions {
    // Legacy formats are converted through LibreOffice when this is set; otherwise they fail
    // with the "needs LibreOffice" error (the fuzzer turns it off).
    bool allowConversion = true;
    // When set, converts a legacy file read from disk (given its absolute path) instead of a
    // LibreOffice call of its own: a caller reading many files converts them ahead in a few
    // batches, since every call pays LibreOffice's start-up. What it returns is used as
    // convertLegacy's result would be.
    std::function<Conversion(const std::filesystem::path&)> convert;
    // Parts that documents share unchanged (a template's styles, theme, fonts) are recognised
    // by their packed bytes and unpacked and parsed once per process, in a bounded cache that
    // every reader shares. The result is the same either way; off, every document reads every
    // part itself.
    bool shareParts = true;
    // The document's tables, with their cells' formats (run properties, alignment, borders,
    // shading), the styles part those come from, and the language of form fields' text. Off
    // (the text layouts paste text only), a reader may leave them out and what only they need:
    // the text is the same either way, and reading costs less time and memory.
    bool tables = true;
    // The styles part (.docx) without the tables: what form fields' languages need. The
    // tables bring it anyway.
    bool styles = false;
    // Word 97-2003 (.doc) and RTF documents, which are read here, go through LibreOffice
    // instead, as the formats that only it reads do: to compare the two readings.
    bool throughConverter = false;
    // The stories besides the main one to read (.docx and OpenDocument).
    Include include;
    // The document is read for its form fields (the form layout). PDF forms are read then,
    // their fields only; otherwise a PDF is refused, saying that its tables and text are not
    // read.
    bool forms = false;
};

// readDocument with options.
Document readDocument(const std::filesystem::path& path, const ReadOptions& options);

// The cache behind ReadOptions::shareParts, as far as tests and benchmarks look at it: parts
// kept, bytes held, and how often a document found a part it carried already checked or parsed.
struct SharedPartStats {
    std::size_t parts = 0, bytes = 0;
    std::uint64_t hits = 0;
};
SharedPartStats sharedPartStats();

// Reads a document held in memory. `displayName` is the name used in error messages and, for
// a legacy file, the name whose extension LibreOffice sees.
Document readDocumentFromMemory(std::string_view bytes, const std::string& displayName,
                                const ReadOptions& options = {});

// True for the extensions (without the dot, in any case) of the legacy formats: doc, dot,
// rtf, wpd, wps, wri. Whether a file of them needs LibreOffice is needsConverter's to say.
bool isLegacyExtension(std::string_view extension);

// Whether reading the file goes through LibreOffice: a format Tabvance does not read itself
// (Word 6/95 and older, Word 2003 XML, WordPerfect, Works ...), or one it reads that the options
// send there anyway. Told from the file's content as readDocument tells it, never from its
// name alone; false for what is read natively or refused at once (an encrypted .doc), and for
// a file that cannot be opened (reading it says why).
bool needsConverter(const std::filesystem::path& path, const ReadOptions& options = {});
bool needsConverter(std::string_view bytes, const std::string& displayName, const ReadOptions& options = {});

// True when a LibreOffice `soffice` program can be found (PATH, then the usual install
// folders; the environment variable TABVANCE_SOFFICE, when set, names the program instead).
bool libreOfficeAvailable();

// Converts legacy files (doc, dot, rtf, wpd, Word 2003 XML) to .docx in batches of at most 100
// per soffice call, with a private profile and a time limit. Each file is converted under its
// own file name, so that fields which show it (FILENAME) keep it. Returns, per input and in
// input order, the converted file's path or an error text (exactly one of them is set).
// A call that hangs or dies on one file is ended (its whole process group), that file gets the
// error, and the files after it are converted by a call of their own.
std::vector<Conversion> convertLegacy(const std::vector<std::filesystem::path>& inputs,
                                      const std::filesystem::path& outputFolder,
                                      const ConversionControl& control = {});

// Ends every LibreOffice call of this process at once and starts none from then on: for a
// program about to end, so that no converter outlives it.
void endConversionsForExit();

} // namespace tabvance::office

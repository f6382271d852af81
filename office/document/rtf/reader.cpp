// Rich Text Format: the main story's text and its top-level tables, as the .docx reader gives
// them for the same document (document.h's conventions).
//
// Text bytes are decoded through the code page of the font they are written in (\fcharset or
// \cpg in the font table; the document's \ansicpg for ANSI and default charsets), \uN is a
// code point with the \ucN characters after it skipped. Destinations that are no part of the
// main story (headers, notes, comments, pictures, shapes, the style sheet, field codes,
// list numbers written out for older readers ...) are skipped. A table's rows are known by
// \intbl / \itap paragraphs ended by \cell and \row; each row's cell boundaries (\cellx) come
// from the row definition in force at \row. The grid is built from every row's boundaries, a
// boundary a few twips from another making no column of its own. Nested tables (\itap 2 and
// more, \nestcell, \nestrow) give their text to the top-level cell that holds them.

#include "office/document/internal.h"
#include "office/document/rtf/lexer.h"

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>

namespace tabvance::office::detail {
namespace {

using rtf::Lexer;
using rtf::Token;

// Outlook nests thousands of groups deep; the groups open are a vector, not the call stack.
constexpr int kMaxGroupDepth = 1 << 16;
constexpr int kSnapTwips = 10;   // boundaries this close make one grid column
constexpr int kMaxDecoders = 32; // distinct code pages a document may switch between
constexpr int kDefaultCellTwips = 1440;
constexpr std::size_t kMaxTableEntries = 65536; // fonts and colours kept
constexpr long long kMaxCells = 1 << 22;        // cells of all tables of a document, defined or written
constexpr int kMaxTwips = 1 << 30;

// What a control word does here.
enum class Kw {
    // destinations
    Skip,
    FontTable,
    ColorTable,
    FieldInst,
    FieldResult,
    FormField,
    FieldName,
    FieldEntry,
    Bookmark,
    NestTableProps,
    Upr,
    Ud,
    // document
    AnsiCpg,
    Ansi,
    Mac,
    Pc,
    Pca,
    DefaultFont,
    // font and colour tables
    Font,
    FontCharset,
    CodePage,
    Red,
    Green,
    Blue,
    AssocFont,
    DoubleByte,
    SingleByte,
    // fields
    Field,
    FieldType,
    FieldState,
    FieldPreset,
    // characters
    Unicode,
    UnicodeSkip,
    Bin,
    Par,
    Line,
    Tab,
    Page,
    Column,
    Sect,
    Cell,
    NestCell,
    Row,
    NestRow,
    Char,
    // character properties
    Plain,
    Bold,
    Italic,
    Underline,
    UnderlineNone,
    Color,
    Deleted,
    // paragraph properties
    Pard,
    InTable,
    Itap,
    AlignLeft,
    AlignCenter,
    AlignRight,
    AlignJustify,
    // row and cell definitions
    RowDefaults,
    RowLeft,
    RowJustify,
    CellRight,
    CellMergeFirst,
    CellMerge,
    CellVMergeFirst,
    CellVMerge,
    CellShading,
    CellTop,
    CellCenter,
    CellBottom,
    CellBorderTop,
    CellBorderLeft,
    CellBorderBottom,
    CellBorderRight,
    BorderNone,
    BorderSingle,
    BorderThick,
    BorderDouble,
    BorderDotted,
    BorderDashed,
    BorderWidth,
    BorderColor,
};

struct WordAction {
    Kw kw;
    char32_t ch = 0; // Kw::Char: the character it stands for
};

const std::unordered_map<std::string_view, WordAction>& words() {
    static const std::unordered_map<std::string_view, WordAction> table = [] {
        std::unordered_map<std::string_view, WordAction> t;
        // Destinations that hold no text of the main story, or only what an older reader
        // should show instead of what this one reads (\pntext, \listtext, \nonesttables).
        for (const char* w : {"stylesheet",
                              "info",
                              "pict",
                              "header",
                              "headerl",
                              "headerr",
                              "headerf",
                              "footer",
                              "footerl",
                              "footerr",
                              "footerf",
                              "footnote",
                              "annotation",
                              "atnid",
                              "atnauthor",
                              "atnref",
                              "atndate",
                              "atnicn",
                              "atnparent",
                              "pntext",
                              "pn",
                              "pntxta",
                              "pntxtb",
                              "listtext",
                              "listtable",
                              "listoverridetable",
                              "revtbl",
                              "rsidtbl",
                              "objdata",
                              "objclass",
                              "objname",
                              "objalias",
                              "objsect",
                              "shp",
                              "shpinst",
                              "shprslt",
                              "shptxt",
                              "shpgrp",
                              "do",
                              "nonshppict",
                              "shppict",
                              "xe",
                              "tc",
                              "tcn",
                              "txe",
                              "rxe",
                              "bkmkend",
                              "fldtype",
                              "filetbl",
                              "ftnsep",
                              "ftnsepc",
                              "ftncn",
                              "aftnsep",
                              "aftnsepc",
                              "aftncn",
                              "template",
                              "printim",
                              "buptim",
                              "creatim",
                              "revtim",
                              "author",
                              "operator",
                              "title",
                              "subject",
                              "keywords",
                              "comment",
                              "doccomm",
                              "hlinkbase",
                              "company",
                              "category",
                              "manager",
                              "themedata",
                              "colorschememapping",
                              "datastore",
                              "latentstyles",
                              "pgdsctbl",
                              "xmlnstbl",
                              "mmathPr",
                              "generator",
                              "panose",
                              "falt",
                              "fontemb",
                              "fontfile",
                              "leveltext",
                              "levelnumbers",
                              "listname",
                              "listpicture",
                              "sp",
                              "sn",
                              "sv",
                              "userprops",
                              "docvar",
                              "nonesttables",
                              "background",
                              "datafield",
                              "ffdeftext",
                              "ffformat",
                              "ffhelptext",
                              "ffstattext",
                              "ffentrymcr",
                              "ffexitmcr",
                              "fchars",
                              "lchars",
                              "protusertbl",
                              "wgrffmtfilter",
                              "passwordhash",
                              "bliptag",
                              "blipuid",
                              "picprop",
                              "oldcprops",
                              "oldpprops",
                              "oldtprops",
                              "oldsprops",
                              "defchp",
                              "defpap",
                              "mhtmltag",
                              "htmltag",
                              "xmlopen",
                              "xmlclose",
                              "factoidname",
                              "docdata",
                              "mmath",
                              "fname",
                              "gridtbl",
                              "stylesheet",
                              "ebcstart",
                              "ebcend"})
            t.emplace(w, WordAction{Kw::Skip});
        const std::pair<const char*, Kw> plain[] = {
            {"fonttbl", Kw::FontTable},
            {"colortbl", Kw::ColorTable},
            {"fldinst", Kw::FieldInst},
            {"fldrslt", Kw::FieldResult},
            {"formfield", Kw::FormField},
            {"ffname", Kw::FieldName},
            {"ffl", Kw::FieldEntry},
            {"bkmkstart", Kw::Bookmark},
            {"field", Kw::Field},
            {"fftype", Kw::FieldType},
            {"ffres", Kw::FieldState},
            {"ffdefres", Kw::FieldPreset},
            {"nesttableprops", Kw::NestTableProps},
            {"upr", Kw::Upr},
            {"ud", Kw::Ud},
            {"ansicpg", Kw::AnsiCpg},
            {"ansi", Kw::Ansi},
            {"mac", Kw::Mac},
            {"pc", Kw::Pc},
            {"pca", Kw::Pca},
            {"deff", Kw::DefaultFont},
            {"f", Kw::Font},
            {"fcharset", Kw::FontCharset},
            {"cpg", Kw::CodePage},
            {"red", Kw::Red},
            {"green", Kw::Green},
            {"blue", Kw::Blue},
            {"af", Kw::AssocFont},
            {"dbch", Kw::DoubleByte},
            {"hich", Kw::SingleByte},
            {"loch", Kw::SingleByte},
            {"u", Kw::Unicode},
            {"uc", Kw::UnicodeSkip},
            {"bin", Kw::Bin},
            {"par", Kw::Par},
            {"line", Kw::Line},
            {"lbr", Kw::Line},
            {"tab", Kw::Tab},
            {"page", Kw::Page},
            {"column", Kw::Column},
            {"sect", Kw::Sect},
            {"cell", Kw::Cell},
            {"nestcell", Kw::NestCell},
            {"row", Kw::Row},
            {"nestrow", Kw::NestRow},
            {"plain", Kw::Plain},
            {"b", Kw::Bold},
            {"i", Kw::Italic},
            {"ul", Kw::Underline},
            {"uld", Kw::Underline},
            {"uldash", Kw::Underline},
            {"uldashd", Kw::Underline},
            {"uldashdd", Kw::Underline},
            {"uldb", Kw::Underline},
            {"ulhwave", Kw::Underline},
            {"ulldash", Kw::Underline},
            {"ulth", Kw::Underline},
            {"ulthd", Kw::Underline},
            {"ulthdash", Kw::Underline},
            {"ulthdashd", Kw::Underline},
            {"ulthdashdd", Kw::Underline},
            {"ulthldash", Kw::Underline},
            {"ululdbwave", Kw::Underline},
            {"ulw", Kw::Underline},
            {"ulwave", Kw::Underline},
            {"ulnone", Kw::UnderlineNone},
            {"cf", Kw::Color},
            {"deleted", Kw::Deleted},
            {"pard", Kw::Pard},
            {"intbl", Kw::InTable},
            {"itap", Kw::Itap},
            {"ql", Kw::AlignLeft},
            {"qc", Kw::AlignCenter},
            {"qr", Kw::AlignRight},
            {"qj", Kw::AlignJustify},
            {"qd", Kw::AlignJustify},
            {"trowd", Kw::RowDefaults},
            {"trleft", Kw::RowLeft},
            {"trql", Kw::RowJustify},
            {"trqc", Kw::RowJustify},
            {"trqr", Kw::RowJustify},
            {"cellx", Kw::CellRight},
            {"clmgf", Kw::CellMergeFirst},
            {"clmrg", Kw::CellMerge},
            {"clvmgf", Kw::CellVMergeFirst},
            {"clvmrg", Kw::CellVMerge},
            {"clcbpat", Kw::CellShading},
            {"clvertalt", Kw::CellTop},
            {"clvertalc", Kw::CellCenter},
            {"clvertalb", Kw::CellBottom},
            {"clbrdrt", Kw::CellBorderTop},
            {"clbrdrl", Kw::CellBorderLeft},
            {"clbrdrb", Kw::CellBorderBottom},
            {"clbrdrr", Kw::CellBorderRight},
            {"brdrnone", Kw::BorderNone},
            {"brdrnil", Kw::BorderNone},
            {"brdrs", Kw::BorderSingle},
            {"brdrhair", Kw::BorderSingle},
            {"brdrth", Kw::BorderThick},
            {"brdrdb", Kw::BorderDouble},
            {"brdrtriple", Kw::BorderDouble},
            {"brdrdot", Kw::BorderDotted},
            {"brdrdash", Kw::BorderDashed},
            {"brdrdashsm", Kw::BorderDashed},
            {"brdrdashd", Kw::BorderDashed},
            {"brdrdashdd", Kw::BorderDashed},
            {"brdrw", Kw::BorderWidth},
            {"brdrcf", Kw::BorderColor},
        };
        for (const auto& [w, kw] : plain)
            t.emplace(w, WordAction{kw});
        const std::pair<const char*, char32_t> chars[] = {
            {"emdash", 0x2014},  {"endash", 0x2013},    {"bullet", 0x2022},    {"lquote", 0x2018},
            {"rquote", 0x2019},  {"ldblquote", 0x201C}, {"rdblquote", 0x201D}, {"emspace", 0x2003},
            {"enspace", 0x2002}, {"qmspace", 0x2005},   {"zwj", 0x200D},       {"zwnj", 0x200C},
            {"ltrmark", 0x200E}, {"rtlmark", 0x200F},   {"zwbo", 0x200B},      {"zwnbo", 0xFEFF},
        };
        for (const auto& [w, ch] : chars)
            t.emplace(w, WordAction{Kw::Char, ch});
        return t;
    }();
    return table;
}

// The code page of a font charset (\fcharsetN); 0 for "the document's".
int codePageOfCharset(int charset) {
    switch (charset) {
        case 0:
            return 1252; // ANSI: Western, whatever the document's code page
        case 2:
            return 1252; // symbol fonts: their bytes as they stand
        case 77:
            return 10000;
        case 78:
            return 10001; // Mac Japanese
        case 79:
            return 10003; // Mac Korean
        case 80:
            return 10008; // Mac simplified Chinese
        case 81:
            return 10002; // Mac traditional Chinese
        case 89:
            return 10007; // Mac Cyrillic
        case 128:
            return 932;
        case 129:
            return 949;
        case 130:
            return 1361;
        case 134:
            return 936;
        case 136:
            return 950;
        case 161:
            return 1253;
        case 162:
            return 1254;
        case 163:
            return 1258;
        case 177:
            return 1255;
        case 178:
            return 1256;
        case 186:
            return 1257;
        case 204:
            return 1251;
        case 222:
            return 874;
        case 238:
            return 1250;
        case 254:
            return 437;
        case 255:
            return 850;
        default:
            return 0;
    }
}

std::string iconvName(int codePage) {
    switch (codePage) {
        case 65001:
            return "UTF-8";
        case 10000:
            return "MACINTOSH";
        case 10001: // Mac Japanese: Shift-JIS, whose Windows form is a superset
            return "CP932";
        case 10002:
            return "BIG5";
        case 10003:
            return "EUC-KR";
        case 10007:
            return "MAC-CYRILLIC";
        case 10008:
            return "GB2312";
        case 20127:
            return "ASCII";
        case 28591:
            return "ISO-8859-1";
        case 28595:
            return "ISO-8859-5";
        case 20866:
            return "KOI8-R";
        case 21866:
            return "KOI8-U";
        default:
            return "CP" + std::to_string(codePage);
    }
}

struct CharProps {
    bool bold = false, italic = false, underline = false, deleted = false;
    int color = -1; // index into the colour table; none, unknown or an empty entry: automatic
    int font = -1, assocFont = -1;
    bool doubleByte = false;
};

struct ParaProps {
    bool inTable = false;
    int itap = 0;
    std::optional<HAlign> align;
    int level() const { return std::max(itap, inTable ? 1 : 0); }
};

// FieldCode, FieldName, FieldEntry and Bookmark gather their text for the field or bookmark
// in hand; FormField holds a form field's settings.
enum class Dest : std::uint8_t {
    Text,
    Skip,
    FontTable,
    ColorTable,
    NestTableProps,
    FieldCode,
    FormField,
    FieldName,
    FieldEntry,
    Bookmark
};

// Text that is the main story's: a nested table's properties hold it when a writer puts it there,
// and word processors show it.
bool showsText(Dest d) { return d == Dest::Text || d == Dest::NestTableProps; }

bool gathers(Dest d) {
    return d == Dest::FieldCode || d == Dest::FieldName || d == Dest::FieldEntry || d == Dest::Bookmark;
}

// A field ({\field ...}) while it is read.
struct OpenField {
    std::size_t depth = 0;           // the groups open where it began: its own group's closing ends it
    std::string code;                // the start of its instruction
    LegacyFormField data;            // what its \formfield says
    bool formData = false;           // there was a \formfield
    std::string bookmark;            // the bookmark that begins where it begins
    bool codeDone = false;           // its result has begun (or it ended without one)
    std::optional<std::size_t> form; // the form field it is, in the document's fields
    long long resultParagraph = -1;  // where its result begins
    std::size_t resultStart = 0;
};
// Enough of a field's instruction to tell its kind.
constexpr std::size_t kFieldCodeKept = 64;

struct State {
    Dest dest = Dest::Text;
    CharProps chr;
    ParaProps para;
    int uc = 1;
    bool upr = false; // the group is \upr: its first group is the ANSI text, skipped
    int uprGroups = 0;
};

struct CellDef {
    int right = 0;
    bool mergeFirst = false, merge = false, vMergeFirst = false, vMerge = false;
    int shading = -1; // colour table index
    std::optional<VAlign> vAlign;
    std::array<std::optional<Border>, 4> borders; // top, left, bottom, right; set: given
};

struct RowDef {
    int left = 0;
    RowAlign align = RowAlign::Left; // where the row stands on the page
    std::vector<CellDef> cells;
    CellDef pending; // the cell whose properties come before its \cellx
    int border = -1; // the border of `pending` that border words describe
};

struct PendingRow {
    RowDef def;
    std::vector<CellCollector> cells;
};

class RtfReader {
public:
    RtfReader(std::string_view bytes, const std::string& name, bool tables)
        : m_lexer(bytes, name), m_name(name), m_tables(tables) {}

    Document read() {
        bool started = false;
        for (Token t = m_lexer.next(); t.kind != Token::Kind::End; t = m_lexer.next()) {
            if (!started) { // {\rtf1 was checked by the caller
                started = t.kind == Token::Kind::Open;
                if (started)
                    m_stack.emplace_back();
                continue;
            }
            if (m_closed)
                break; // what follows the document's closing brace is no part of it
            token(t);
        }
        flushBytes();
        // A file cut short is read as far as it goes; a field it cuts short is no form field,
        // whose settings it may not hold whole.
        if (started && !m_closed)
            readInPart("the file ends inside a group");
        if (m_para.find_first_not_of(' ') != std::string::npos)
            endParagraph(current().para.level() > 0 ? End::Cell : End::Par);
        closeTable();
        if (m_doc.text.empty())
            m_doc.text = "\r";
        return std::move(m_doc);
    }

private:
    enum class End { Par, Cell, NestCell };

    State& current() { return m_stack.back(); }

    void token(const Token& t) {
        // Whether nothing but spaces came in the group before this token: where \* may stand.
        const bool fresh =
            std::exchange(m_groupFresh, t.kind == Token::Kind::Open ||
                                            (m_groupFresh && t.kind == Token::Kind::Text &&
                                             t.text.find_first_not_of(' ') == std::string_view::npos));
        if (m_ucSkip > 0 && t.kind != Token::Kind::Open && t.kind != Token::Kind::Close) {
            if (t.kind == Token::Kind::Text && t.text.size() > static_cast<std::size_t>(m_ucSkip)) {
                Token rest = t;
                rest.text = t.text.substr(static_cast<std::size_t>(m_ucSkip));
                m_ucSkip = 0;
                token(rest);
                return;
            }
            m_ucSkip -= t.kind == Token::Kind::Text ? static_cast<int>(t.text.size()) : 1;
            if (t.kind == Token::Kind::Word && t.text == "bin" && t.hasParam)
                skipBinary(t.param);
            return;
        }
        switch (t.kind) {
            case Token::Kind::Open:
                openGroup();
                break;
            case Token::Kind::Close:
                closeGroup();
                break;
            case Token::Kind::Word:
                flushBytes();
                controlWord(t);
                m_starred = false;
                break;
            case Token::Kind::Symbol:
                symbol(t.symbol, fresh);
                break;
            case Token::Kind::Hex:
                m_starred = false;
                byte(t.byte);
                break;
            case Token::Kind::Text:
                m_starred = false;
                text(t.text);
                break;
            case Token::Kind::End:
                break;
        }
    }

    void skipBinary(std::int32_t count) {
        if (!m_lexer.skipBinary(count))
            readInPart("binary data (\\bin) runs past the end of the file");
    }

    // The first damage found is the one told.
    void readInPart(const char* cause) {
        if (m_doc.readInPart.empty())
            m_doc.readInPart = cause;
    }

    void openGroup() {
        flushBytes();
        m_ucSkip = 0;
        m_starred = false;
        if (static_cast<int>(m_stack.size()) >= kMaxGroupDepth)
            fail(m_name, "is refused: its groups are nested more than " + std::to_string(kMaxGroupDepth) +
                             " levels deep");
        State& parent = current();
        const bool skipFirstOfUpr = parent.upr && parent.uprGroups++ == 0;
        State child = parent;
        child.upr = false;
        child.uprGroups = 0;
        if (skipFirstOfUpr)
            child.dest = Dest::Skip;
        m_stack.push_back(child);
    }

    void closeGroup() {
        flushBytes();
        m_ucSkip = 0;
        m_starred = false;
        if (m_stack.size() == 1) {
            m_closed = true; // the document's own group stays: its state ends the last paragraph
            return;
        }
        while (!m_fields.empty() && m_fields.back().depth >= m_stack.size())
            endField();
        m_stack.pop_back();
    }

    // A destination word: the rest of the group is that destination.
    void destination(Kw kw) {
        State& s = current();
        if (s.dest == Dest::Skip)
            return;
        if (s.dest != Dest::Text && s.dest != Dest::FontTable && s.dest != Dest::ColorTable &&
            s.dest != Dest::NestTableProps) { // within a field's instruction
            fieldDestination(kw, s);
            return;
        }
        switch (kw) {
            case Kw::FontTable:
                s.dest = Dest::FontTable;
                break;
            case Kw::ColorTable:
                s.dest = Dest::ColorTable;
                break;
            case Kw::NestTableProps:
                s.dest = Dest::NestTableProps;
                m_nestDef = RowDef{};
                break;
            case Kw::Upr:
                s.upr = true;
                break;
            case Kw::FieldInst:
                s.dest = s.dest == Dest::Text && fieldOfThisGroup() ? Dest::FieldCode : Dest::Skip;
                break;
            case Kw::FieldResult:
                if (s.dest == Dest::Text && fieldOfThisGroup())
                    beginResult(m_fields.back());
                break; // its text is the main story's
            case Kw::Bookmark:
                if (s.dest != Dest::Text) {
                    s.dest = Dest::Skip;
                    break;
                }
                s.dest = Dest::Bookmark;
                m_bookmark.clear();
                m_bookmarkAt = {m_paragraphSerial, m_para.size()};
                break;
            case Kw::Ud:
                break; // its text is the main story's
            default:
                s.dest = Dest::Skip;
                break; // field codes and the rest
        }
    }

    // Destinations within a field's instruction: its form field's settings, name and entries.
    void fieldDestination(Kw kw, State& s) {
        if (kw == Kw::FormField && s.dest == Dest::FieldCode && !m_fields.empty()) {
            s.dest = Dest::FormField;
            m_fields.back().formData = true;
        } else if (kw == Kw::FieldName && s.dest == Dest::FormField) {
            s.dest = Dest::FieldName;
            m_fields.back().data.name.clear();
        } else if (kw == Kw::FieldEntry && s.dest == Dest::FormField) {
            s.dest = Dest::FieldEntry;
            m_fields.back().data.entries.emplace_back();
        } else {
            s.dest = Dest::Skip;
        }
    }

    // Whether the group in hand is a direct part of the innermost open field's group.
    bool fieldOfThisGroup() const { return !m_fields.empty() && m_fields.back().depth + 1 == m_stack.size(); }

    void controlWord(const Token& t) {
        const auto& table = words();
        const auto it = table.find(t.text);
        State& s = current();
        if (it == table.end()) {
            if (m_starred) // an optional destination this reader does not know
                s.dest = Dest::Skip;
            return;
        }
        const Kw kw = it->second.kw;
        const int p = t.param;
        if (kw == Kw::Bin) {
            skipBinary(t.hasParam ? p : 0);
            return;
        }
        if (kw <= Kw::Ud) {
            destination(kw);
            return;
        }
        if (m_starred) { // \* only ever comes before a destination
            s.dest = Dest::Skip;
            return;
        }
        if (s.dest == Dest::Skip)
            return;
        switch (kw) {
            case Kw::AnsiCpg:
                if (p > 0)
                    m_ansiCp = p;
                return;
            case Kw::Ansi:
                m_ansiCp = 1252;
                return;
            case Kw::Mac:
                m_ansiCp = 10000;
                return;
            case Kw::Pc:
                m_ansiCp = 437;
                return;
            case Kw::Pca:
                m_ansiCp = 850;
                return;
            case Kw::DefaultFont:
                m_defaultFont = p;
                return;
            default:
                break;
        }
        if (s.dest == Dest::FontTable) {
            fontTableWord(kw, t);
            return;
        }
        if (s.dest == Dest::ColorTable) {
            if (kw == Kw::Red || kw == Kw::Green || kw == Kw::Blue) {
                const int shift = kw == Kw::Red ? 16 : kw == Kw::Green ? 8 : 0;
                m_color = (m_color & ~(0xFFu << shift)) |
                          (static_cast<std::uint32_t>(std::clamp(p, 0, 255)) << shift);
                m_colorComponents = true;
            }
            return;
        }
        if (s.dest != Dest::Text && s.dest != Dest::NestTableProps) {
            fieldWord(kw, t, it->second.ch);
            return;
        }
        if (rowWord(kw, t))
            return;
        textWord(kw, t, it->second.ch);
    }

    // Words within a field's instruction: a form field's settings, and what decodes the text
    // of its name and entries.
    void fieldWord(Kw kw, const Token& t, char32_t ch) {
        if (m_fields.empty())
            return;
        LegacyFormField& data = m_fields.back().data;
        const unsigned value = static_cast<unsigned>(std::clamp(t.param, 0, 0xFFFF));
        switch (kw) {
            case Kw::FieldType:
                data.type = value;
                break;
            case Kw::FieldState:
                data.result = value;
                break;
            case Kw::FieldPreset:
                data.preset = value;
                break;
            case Kw::Font:
            case Kw::AssocFont:
            case Kw::DoubleByte:
            case Kw::SingleByte:
            case Kw::Unicode:
            case Kw::UnicodeSkip:
            case Kw::Char:
            case Kw::Plain:
                textWord(kw, t, ch);
                break;
            default:
                break;
        }
    }

    void fontTableWord(Kw kw, const Token& t) {
        switch (kw) {
            case Kw::Font:
                m_fontDef = t.param;
                break;
            case Kw::FontCharset:
                if (const int cp = codePageOfCharset(t.param);
                    cp && !m_fontCpg.count(m_fontDef) && fontRoom())
                    m_fontCp[m_fontDef] = cp;
                break;
            case Kw::CodePage:
                if (t.param > 0 && fontRoom()) {
                    m_fontCp[m_fontDef] = t.param;
                    m_fontCpg[m_fontDef] = true;
                }
                break;
            default:
                break;
        }
    }

    bool fontRoom() const { return m_fontCp.size() < kMaxTableEntries || m_fontCp.count(m_fontDef); }

    RowDef& rowDef() { return current().dest == Dest::NestTableProps ? m_nestDef : m_rowDef; }

    // Row and cell definition words; false for any other word.
    bool rowWord(Kw kw, const Token& t) {
        if (kw < Kw::RowDefaults)
            return false;
        RowDef& d = rowDef();
        CellDef& c = d.pending;
        const int p = t.param;
        switch (kw) {
            case Kw::RowDefaults:
                d = RowDef{};
                break;
            case Kw::RowLeft:
                d.left = p;
                break;
            case Kw::RowJustify:
                d.align = t.text == "trqc"   ? RowAlign::Center
                          : t.text == "trqr" ? RowAlign::Right
                                             : RowAlign::Left;
                break;
            case Kw::CellRight:
                if (d.cells.size() >= static_cast<std::size_t>(kMaxColumns))
                    fail(m_name, "is refused: a table row defines more than " + std::to_string(kMaxColumns) +
                                     " cells");
                c.right = p;
                d.cells.push_back(c);
                c = CellDef{};
                d.border = -1;
                break;
            case Kw::CellMergeFirst:
                c.mergeFirst = true;
                break;
            case Kw::CellMerge:
                c.merge = true;
                break;
            case Kw::CellVMergeFirst:
                c.vMergeFirst = true;
                break;
            case Kw::CellVMerge:
                c.vMerge = true;
                break;
            case Kw::CellShading:
                c.shading = p;
                break;
            case Kw::CellTop:
                c.vAlign = VAlign::Top;
                break;
            case Kw::CellCenter:
                c.vAlign = VAlign::Center;
                break;
            case Kw::CellBottom:
                c.vAlign = VAlign::Bottom;
                break;
            case Kw::CellBorderTop:
                d.border = 0;
                c.borders[0] = Border{BorderStyle::Thin, 0};
                break;
            case Kw::CellBorderLeft:
                d.border = 1;
                c.borders[1] = Border{BorderStyle::Thin, 0};
                break;
            case Kw::CellBorderBottom:
                d.border = 2;
                c.borders[2] = Border{BorderStyle::Thin, 0};
                break;
            case Kw::CellBorderRight:
                d.border = 3;
                c.borders[3] = Border{BorderStyle::Thin, 0};
                break;
            default:
                if (d.border >= 0 && c.borders[static_cast<std::size_t>(d.border)])
                    borderWord(kw, p, *c.borders[static_cast<std::size_t>(d.border)]);
                break;
        }
        return true;
    }

    void borderWord(Kw kw, int p, Border& b) {
        switch (kw) {
            case Kw::BorderNone:
                b.style = BorderStyle::None;
                break;
            case Kw::BorderSingle:
                if (b.style != BorderStyle::None)
                    b.style = BorderStyle::Thin;
                break;
            case Kw::BorderThick:
                b.style = BorderStyle::Thick;
                break;
            case Kw::BorderDouble:
                b.style = BorderStyle::Double;
                break;
            case Kw::BorderDotted:
                b.style = BorderStyle::Dotted;
                break;
            case Kw::BorderDashed:
                b.style = BorderStyle::Dashed;
                break;
            case Kw::BorderWidth:
                // Twips, as the .docx reader grades eighths of a point: up to 3/4 pt thin, 1 3/4 pt medium.
                if (b.style == BorderStyle::Thin || b.style == BorderStyle::Medium ||
                    b.style == BorderStyle::Thick)
                    b.style = p <= 15   ? BorderStyle::Thin
                              : p <= 35 ? BorderStyle::Medium
                                        : BorderStyle::Thick;
                break;
            case Kw::BorderColor:
                b.color = colorAt(p).value_or(0);
                break;
            default:
                break;
        }
    }

    void textWord(Kw kw, const Token& t, char32_t ch) {
        State& s = current();
        const int p = t.param;
        const bool on = !t.hasParam || p != 0;
        switch (kw) {
            case Kw::Font:
                s.chr.font = p;
                break;
            case Kw::AssocFont:
                s.chr.assocFont = p;
                break;
            case Kw::DoubleByte:
                s.chr.doubleByte = true;
                break;
            case Kw::SingleByte:
                s.chr.doubleByte = false;
                break;
            case Kw::Unicode:
                unicode(p);
                break;
            case Kw::UnicodeSkip:
                s.uc = std::clamp(p, 0, 64);
                break;
            case Kw::Par:
                endParagraph(End::Par);
                break;
            case Kw::Line:
                append("\v");
                break;
            case Kw::Tab:
                append("\t");
                break;
            case Kw::Page:
                append("\f");
                break;
            case Kw::Column:
                append("\x0e");
                break;
            case Kw::Sect:
                endParagraph(End::Par);
                break; // a section break ends its paragraph, as in Word
            case Kw::Cell:
                endParagraph(End::Cell);
                break;
            case Kw::NestCell:
                endParagraph(End::NestCell);
                break;
            case Kw::Row:
                endRow();
                break;
            case Kw::NestRow:
                break;
            case Kw::Field:
                openField();
                break;
            case Kw::Char:
                closeSurrogate();
                appendCodePoint(ch);
                break;
            case Kw::Plain:
                s.chr = CharProps{};
                break;
            case Kw::Bold:
                s.chr.bold = on;
                break;
            case Kw::Italic:
                s.chr.italic = on;
                break;
            case Kw::Underline:
                s.chr.underline = on;
                break;
            case Kw::UnderlineNone:
                s.chr.underline = false;
                break;
            case Kw::Color:
                s.chr.color = p;
                break;
            case Kw::Deleted:
                s.chr.deleted = on;
                break;
            case Kw::Pard:
                s.para = ParaProps{};
                break;
            case Kw::InTable:
                s.para.inTable = true;
                break;
            case Kw::Itap:
                s.para.itap = std::clamp(p, 0, kMaxGroupDepth);
                break;
            case Kw::AlignLeft:
                s.para.align.reset();
                break; // RTF's default, which writers state always
            case Kw::AlignCenter:
                s.para.align = HAlign::Center;
                break;
            case Kw::AlignRight:
                s.para.align = HAlign::Right;
                break;
            case Kw::AlignJustify:
                s.para.align = HAlign::Justify;
                break;
            default:
                break;
        }
    }

    void symbol(char c, bool groupBegins) {
        State& s = current();
        if (c == '*') {
            // It marks the group as an optional destination where the group begins; elsewhere
            // (Word writes \*\csN before a character style in a field's result) it hides nothing.
            m_starred = groupBegins;
            return;
        }
        m_starred = false;
        if (!showsText(s.dest) && !gathers(s.dest))
            return;
        if (c != '\\' && c != '{' && c != '}')
            flushBytes();
        switch (c) {
            case '\\':
            case '{':
            case '}':
                byte(static_cast<unsigned char>(c));
                break; // a DBCS trail byte, too
            case '~':
                appendCodePoint(0xA0);
                break;
            case '_':
                append("-");
                break; // a non-breaking hyphen, as the .docx reader gives it
            case '\t':
                append("\t");
                break;
            case '\r':
            case '\n':
                if (inText())
                    endParagraph(End::Par);
                break;
            default:
                break; // \- optional hyphen, \: index subentry, \| formula: no text
        }
    }

    // ---- Text ---------------------------------------------------------------------------

    bool inText() const { return showsText(m_stack.back().dest); }

    int codePageOf(int font) const {
        const auto it = m_fontCp.find(font);
        return it == m_fontCp.end() ? m_ansiCp : it->second;
    }

    // Double-byte text (\dbch) reads in the first of its fonts that has a double-byte code page:
    // writers name the East Asian font beside a Western one (\loch\af26\hich\af26\dbch\f23).
    int currentCodePage() {
        const CharProps& c = current().chr;
        const int font = c.font >= 0 ? c.font : m_defaultFont;
        if (c.doubleByte)
            for (const int f : {c.assocFont, font})
                if (f >= 0 && isDoubleByte(codePageOf(f)))
                    return codePageOf(f);
        return codePageOf(font);
    }

    static bool isDoubleByte(int codePage) {
        switch (codePage) {
            case 932:
            case 936:
            case 949:
            case 950:
            case 1361:
            case 10001:
            case 10002:
            case 10003:
            case 10008:
                return true;
            default:
                return false;
        }
    }

    void text(std::string_view bytes) {
        State& s = current();
        if (s.dest == Dest::ColorTable) {
            for (char c : bytes)
                if (c == ';' && m_colors.size() < kMaxTableEntries) {
                    m_colors.push_back(m_colorComponents ? std::optional<std::uint32_t>(m_color)
                                                         : std::nullopt);
                    m_color = 0;
                    m_colorComponents = false;
                }
            return;
        }
        if ((!showsText(s.dest) && !gathers(s.dest)) || s.chr.deleted || bytes.empty())
            return;
        closeSurrogate();
        bool plain = true;
        for (char c : bytes)
            plain = plain && static_cast<unsigned char>(c) < 0x80;
        if (plain && m_bytes.empty()) {
            out() += bytes;
            if (hasVisibleText(bytes))
                noteRun();
            return;
        }
        const int cp = currentCodePage();
        if (cp != m_bytesCp)
            flushBytes();
        m_bytesCp = cp;
        m_bytes += bytes;
    }

    void byte(unsigned char b) {
        State& s = current();
        if ((!showsText(s.dest) && !gathers(s.dest)) || s.chr.deleted)
            return;
        closeSurrogate();
        const int cp = currentCodePage();
        if (cp != m_bytesCp)
            flushBytes();
        m_bytesCp = cp;
        m_bytes += static_cast<char>(b);
    }

    // The decoder of a code page; one iconv does not know (or one past kMaxDecoders) reads as
    // Windows-1252.
    CharsetDecoder& decoder(int codePage) {
        if (const auto it = m_decoders.find(codePage); it != m_decoders.end())
            return *it->second;
        std::shared_ptr<CharsetDecoder> d;
        if (static_cast<int>(m_decoders.size()) < kMaxDecoders || codePage == 1252)
            d = std::make_shared<CharsetDecoder>(iconvName(codePage).c_str());
        if (!d || !d->usable()) {
            if (codePage == 1252)
                fail(m_name, "cannot be read: the system has no converter from Windows-1252");
            d = m_decoders.count(1252) ? m_decoders[1252] : nullptr;
            if (!d) {
                decoder(1252);
                d = m_decoders[1252];
            }
        }
        return *m_decoders.emplace(codePage, std::move(d)).first->second;
    }

    void flushBytes() {
        if (m_bytes.empty())
            return;
        std::string& into = out();
        const std::size_t before = into.size();
        decoder(m_bytesCp).decode(m_bytes, into, Misfit::Replace);
        m_bytes.clear();
        if (hasVisibleText(std::string_view(into).substr(before)))
            noteRun();
    }

    void append(const std::string& s) {
        if (!inText() || current().chr.deleted)
            return;
        closeSurrogate();
        flushBytes();
        m_para += s;
    }

    void appendCodePoint(char32_t cp) {
        if ((!inText() && !gathers(current().dest)) || current().chr.deleted || cp == 0)
            return;
        flushBytes();
        std::string& into = out();
        const std::size_t before = into.size();
        tabvance::utf8::append(into, cp);
        if (hasVisibleText(std::string_view(into).substr(before)))
            noteRun();
    }

    // Where text goes: the paragraph, or what a field's instruction or a bookmark gathers (a
    // field's code only as far as tells its kind).
    std::string& out() {
        switch (current().dest) {
            case Dest::FieldCode:
                if (!m_fields.empty() && m_fields.back().code.size() < kFieldCodeKept)
                    return m_fields.back().code;
                break;
            case Dest::FieldName:
                if (!m_fields.empty())
                    return m_fields.back().data.name;
                break;
            case Dest::FieldEntry:
                if (!m_fields.empty() && !m_fields.back().data.entries.empty())
                    return m_fields.back().data.entries.back();
                break;
            case Dest::Bookmark:
                return m_bookmark;
            default:
                return m_para;
        }
        m_discarded.clear();
        return m_discarded;
    }

    // A high surrogate that no low one followed.
    void closeSurrogate() {
        if (m_highSurrogate) {
            m_highSurrogate = 0;
            appendCodePoint(utf8::kReplacement);
        }
    }

    void unicode(int value) {
        m_ucSkip = current().uc;
        const char32_t unit = static_cast<char32_t>(value < 0 ? value + 65536 : value) & 0xFFFF;
        if (unit >= 0xD800 && unit < 0xDC00) {
            if (m_highSurrogate)
                appendCodePoint(utf8::kReplacement);
            m_highSurrogate = unit;
            return;
        }
        if (unit >= 0xDC00 && unit < 0xE000 && m_highSurrogate) {
            appendCodePoint(0x10000 + ((m_highSurrogate - 0xD800) << 10) + (unit - 0xDC00));
            m_highSurrogate = 0;
            return;
        }
        if (m_highSurrogate) {
            appendCodePoint(utf8::kReplacement);
            m_highSurrogate = 0;
        }
        appendCodePoint(unit >= 0xDC00 && unit < 0xE000 ? utf8::kReplacement : unit);
    }

    std::optional<std::uint32_t> colorAt(int index) const {
        if (index < 0 || static_cast<std::size_t>(index) >= m_colors.size())
            return std::nullopt;
        return m_colors[static_cast<std::size_t>(index)];
    }

    // The run formatting of visible text just added to the paragraph.
    void noteRun() {
        if (!m_tables || !inText())
            return;
        const CharProps& c = current().chr;
        const RunKey key{c.bold, c.italic, c.underline, colorAt(c.color)};
        if (!m_paraRun) {
            m_paraRun = key;
        } else if (!(*m_paraRun == key)) {
            m_paraUniform = false;
        }
    }

    // ---- Fields -----------------------------------------------------------------------------

    void openField() {
        if (m_fields.size() >= kFieldsKept)
            return; // its code is skipped and its result read, as any field's; no form field is that deep
        OpenField f;
        f.depth = m_stack.size();
        if (m_bookmarkAt == std::pair{m_paragraphSerial, m_para.size()} && !m_bookmark.empty() &&
            m_bookmark[0] != '_')
            f.bookmark = m_bookmark; // names Word and LibreOffice give themselves begin with '_'
        m_fields.push_back(std::move(f));
    }

    // The form field a field is, once its instruction is read: the kind the instruction names,
    // with the state, name and entries its \formfield gives.
    void beginResult(OpenField& f) {
        if (f.codeDone)
            return;
        f.codeDone = true;
        f.resultParagraph = m_paragraphSerial;
        f.resultStart = m_para.size();
        // \ffname names the field even when the rest of its \formfield does not fit its code.
        std::optional<FormField> field =
            legacyFormField(f.code, f.formData ? std::optional(f.data) : std::nullopt,
                            [&] { return f.data.name.empty() ? f.bookmark : f.data.name; });
        if (!field)
            return;
        m_doc.fields.push_back(std::move(*field));
        f.form = m_doc.fields.size() - 1;
    }

    // At a field's end: a form field's value, and its box or choice shown in the text.
    void endField() {
        OpenField f = std::move(m_fields.back());
        m_fields.pop_back();
        const bool hadResult = f.codeDone;
        beginResult(f);
        if (!f.form)
            return;
        const bool resultHere =
            hadResult && f.resultParagraph == m_paragraphSerial && f.resultStart <= m_para.size();
        const std::string shown = endLegacyField(
            m_doc.fields[*f.form], resultHere ? std::optional(m_para.substr(f.resultStart)) : std::nullopt);
        if (!shown.empty() && inText() && !current().chr.deleted) {
            m_para += shown;
            noteRun();
        }
    }

    // ---- Paragraphs and tables -------------------------------------------------------------

    void endParagraph(End end) {
        flushBytes();
        closeSurrogate();
        const ParaProps& para = current().para;
        if (end == End::Par && current().chr.deleted && !m_tableOpen)
            return; // a deleted paragraph mark joins this paragraph to the next
        ++m_paragraphSerial;
        const bool inCell = end != End::Par || para.level() > 0;
        if (!inCell)
            closeTable();
        if (end == End::Cell && !m_cellOpen && m_para.empty() && m_rowCells >= m_rowDef.cells.size()) {
            // An empty \cell past the row's definition, which some writers add: no cell of the
            // document, unless a later one past the definition holds text (cellCount).
            m_tableOpen = true;
            if (m_tables)
                m_row.cells.emplace_back();
            endCell();
            return;
        }
        m_doc.text += m_para;
        m_doc.text += '\r';
        if (inCell)
            cellParagraph(para);
        else if (hasVisibleText(m_para))
            m_textAbove = m_para;
        m_para.clear();
        m_paraRun.reset();
        m_paraUniform = true;
        if (end == End::Cell)
            endCell();
    }

    void cellParagraph(const ParaProps& para) {
        m_tableOpen = true;
        if (!m_cellOpen) {
            if (m_tables)
                m_row.cells.emplace_back();
            m_cellOpen = true;
        }
        if (!m_tables)
            return;
        CellCollector& cell = m_row.cells.back();
        if (!cell.sawParagraph) {
            cell.sawParagraph = true;
            cell.firstAlign = para.align;
        }
        cell.paragraphs.push_back(cellParagraphText(m_para));
        if (m_paraRun) {
            cell.noteRun(*m_paraRun);
            if (!m_paraUniform)
                cell.uniform = false;
        }
    }

    void endCell() {
        m_cellOpen = false;
        ++m_rowCells;
        if (m_tables && m_row.cells.size() > static_cast<std::size_t>(kMaxColumns))
            fail(m_name, "is refused: a table row has more than " + std::to_string(kMaxColumns) + " cells");
    }

    // \row: text after the row's last \cell is a cell of its own.
    void endRow() {
        if (hasVisibleText(m_para))
            endParagraph(End::Cell);
        finishRow();
    }

    void finishRow() {
        m_tableOpen = true;
        m_cellOpen = false;
        m_rowCells = 0;
        if (!m_tables)
            return;
        if (m_rows.size() >= static_cast<std::size_t>(kMaxRows))
            fail(m_name, "is refused: a table has more than " + std::to_string(kMaxRows) + " rows");
        m_cellCount += static_cast<long long>(std::max(m_row.cells.size(), m_rowDef.cells.size()));
        if (m_cellCount > kMaxCells)
            fail(m_name, "is refused: its tables hold more than " + std::to_string(kMaxCells) + " cells");
        m_row.def = m_rowDef;
        m_row.def.pending = CellDef{};
        m_rows.push_back(std::move(m_row));
        m_row = PendingRow{};
    }

    void closeTable() {
        if (!m_tableOpen)
            return;
        if (!m_row.cells.empty())
            finishRow(); // cells that no \row ended; the paragraph in hand is not theirs
        m_tableOpen = false;
        m_cellOpen = false;
        m_rowCells = 0;
        if (m_tables && !m_rows.empty()) {
            Table t = buildTable(m_rows);
            t.textAbove = cellParagraphText(std::exchange(m_textAbove, {}));
            m_doc.tables.push_back(std::move(t));
        }
        m_rows.clear();
        m_row = PendingRow{};
    }

    // The cells a row has: those its definition gives, and beyond them those written up to
    // the last that holds text (writers end some rows with a stray empty \cell).
    static std::size_t cellCount(const PendingRow& row) {
        std::size_t count = row.def.cells.size();
        for (std::size_t i = count; i < row.cells.size(); ++i)
            if (hasVisibleText(row.cells[i].text()))
                count = i + 1;
        return count;
    }

    // Each row's cell boundaries, left to right, rising: the row's left edge, then each cell's
    // right edge. A defined cell that ends where the one before it ends (merged cells written
    // so) has no width; cells past the row's definition get the width of the last defined one
    // (or an inch); a definition with more cells than the row holds gives the row empty cells.
    static std::vector<int> boundaries(const PendingRow& row) {
        const std::size_t count = cellCount(row);
        std::vector<int> b;
        b.reserve(count + 1);
        b.push_back(std::clamp(row.def.left, -kMaxTwips, kMaxTwips));
        int lastWidth = kDefaultCellTwips;
        for (std::size_t i = 0; i < count; ++i) {
            long long right;
            long long least = b.back(); // no cell ends before it begins
            if (i < row.def.cells.size()) {
                right = row.def.cells[i].right;
                if (right > b.back())
                    lastWidth =
                        static_cast<int>(std::clamp<long long>(right - b.back(), 1, kDefaultCellTwips * 20));
            } else {
                right = static_cast<long long>(b.back()) + lastWidth;
                least = b.back() + 1LL;
            }
            right = std::max<long long>(std::clamp<long long>(right, -kMaxTwips, kMaxTwips), least);
            b.push_back(static_cast<int>(right)); // below 2^30 + 2^15
        }
        return b;
    }

    // A row's cells with the horizontal merges (\clmgf, \clmrg) taken together: the first
    // cell's text, then the text of each merged cell that shows any.
    struct Merged {
        std::size_t first, last;
        std::string text;
    };
    static std::vector<Merged> mergedAcross(const PendingRow& row, std::size_t count) {
        std::vector<Merged> out;
        for (std::size_t i = 0; i < count; ++i) {
            const bool continues =
                i < row.def.cells.size() && row.def.cells[i].merge && !row.def.cells[i].mergeFirst;
            std::string text = i < row.cells.size() ? row.cells[i].text() : std::string();
            if (continues && !out.empty()) {
                out.back().last = i;
                if (hasVisibleText(text))
                    out.back().text += (out.back().text.empty() ? "" : "\n") + text;
            } else {
                out.push_back({i, i, std::move(text)});
            }
        }
        return out;
    }

    Table buildTable(std::vector<PendingRow>& rows) {
        std::vector<std::vector<int>> bounds;
        bounds.reserve(rows.size());
        std::vector<std::pair<int, int>> all; // boundary, row
        for (const PendingRow& row : rows)
            bounds.push_back(boundaries(row));
        std::vector<AlignedRow<int>> aligned;
        aligned.reserve(rows.size());
        for (std::size_t r = 0; r < rows.size(); ++r)
            aligned.push_back({&bounds[r], rows[r].def.align});
        alignRows(aligned);
        for (std::size_t r = 0; r < rows.size(); ++r)
            for (int v : bounds[r])
                all.emplace_back(v, static_cast<int>(r));
        std::sort(all.begin(), all.end());
        // Columns: boundaries within kSnapTwips of a column's first boundary join it, unless a
        // row has a boundary there already (a cell is never narrowed to nothing); a row's cell
        // of no width ends on the grid line it begins on.
        std::vector<int> columnStart; // the first boundary of each grid line
        // Each row's boundaries rise, so they come in their own order: line[r][i] is the grid
        // line of row r's boundary i.
        std::vector<std::vector<int>> line(rows.size());
        for (const auto& [v, r] : all) {
            std::vector<int>& mine = line[static_cast<std::size_t>(r)];
            if (!mine.empty() && bounds[static_cast<std::size_t>(r)][mine.size() - 1] == v) {
                mine.push_back(mine.back());
                continue;
            }
            const int last = static_cast<int>(columnStart.size()) - 1;
            if (last < 0 || static_cast<long long>(v) - columnStart.back() > kSnapTwips ||
                (!mine.empty() && mine.back() == last))
                columnStart.push_back(v);
            mine.push_back(static_cast<int>(columnStart.size()) - 1);
        }
        const int columns = static_cast<int>(columnStart.size()) - 1;
        if (columns > kMaxColumns)
            fail(m_name, "is refused: a table has more than " + std::to_string(kMaxColumns) + " columns");

        Table t;
        t.columnCount = std::max(columns, 0);
        for (int k = 0; k < columns; ++k)
            t.columnWidths.push_back((static_cast<double>(columnStart[static_cast<std::size_t>(k) + 1]) -
                                      columnStart[static_cast<std::size_t>(k)]) /
                                     20.0);
        MergeGrid grid;
        std::vector<const CellDef*> defs; // of each anchor of t
        const CellDef none;
        for (std::size_t r = 0; r < rows.size(); ++r) {
            PendingRow& row = rows[r];
            const std::vector<int>& b = bounds[r];
            grid.startRow();
            TableCell* before = nullptr; // the row's cell added last
            for (const Merged& m : mergedAcross(row, b.size() - 1)) {
                const CellDef& def = m.first < row.def.cells.size() ? row.def.cells[m.first] : none;
                const int col = line[r][m.first];
                const int span = line[r][m.last + 1] - col;
                if (span <= 0) { // a cell of no width: its text stays with the cell before, as in .doc
                    if (before && hasVisibleText(m.text))
                        before->text += (before->text.empty() ? "" : "\n") + m.text;
                    continue;
                }
                const MergeGrid::Cell place{static_cast<int>(r),
                                            col,
                                            span,
                                            def.vMergeFirst || def.vMerge,
                                            def.vMerge && !def.vMergeFirst,
                                            false};
                if (grid.join(t, place, m.text))
                    continue;
                TableCell cell;
                cell.row = static_cast<int>(r);
                cell.col = col;
                cell.colSpan = span;
                cell.text = m.text;
                CellFormat format;
                if (m.first < row.cells.size())
                    row.cells[m.first].applyTo(format);
                before = &t.addCell(std::move(cell), format, {});
                defs.push_back(&def == &none ? nullptr : &def);
                grid.anchored(t, place);
            }
            grid.endRow();
        }
        t.rowCount = static_cast<int>(rows.size());
        for (std::size_t i = 0; i < t.cells.size(); ++i) {
            TableCell& cell = t.cells[i];
            CellFormat format = t.format(cell);
            format.vAlign = VAlign::Top;
            format.wrap = cell.text.find('\n') != std::string::npos;
            if (const CellDef* def = defs[i]) {
                format.fill = colorAt(def->shading);
                format.vAlign = def->vAlign.value_or(VAlign::Top);
                Border* sides[] = {&format.top, &format.left, &format.bottom, &format.right};
                for (std::size_t k = 0; k < 4; ++k)
                    if (def->borders[k])
                        *sides[k] = *def->borders[k];
            }
            t.setFormat(cell, format);
        }
        return t;
    }

    Lexer m_lexer;
    const std::string& m_name;
    const bool m_tables;
    Document m_doc;
    std::vector<State> m_stack;
    bool m_starred = false;
    bool m_groupFresh = false; // nothing but spaces since the last group began
    bool m_closed = false;
    int m_ucSkip = 0;
    char32_t m_highSurrogate = 0;

    int m_ansiCp = 1252;
    int m_defaultFont = -1;
    int m_fontDef = -1;
    std::unordered_map<int, int> m_fontCp;
    std::unordered_map<int, bool> m_fontCpg; // fonts whose code page \cpg gave
    std::map<int, std::shared_ptr<CharsetDecoder>> m_decoders;
    std::vector<std::optional<std::uint32_t>> m_colors;
    std::uint32_t m_color = 0;
    bool m_colorComponents = false;

    std::string m_bytes; // bytes not yet decoded, of code page m_bytesCp
    int m_bytesCp = 1252;
    std::string m_para;
    std::optional<RunKey> m_paraRun;
    bool m_paraUniform = true;

    RowDef m_rowDef, m_nestDef;
    PendingRow m_row;
    std::vector<PendingRow> m_rows;
    std::string m_textAbove; // the last paragraph with text outside tables, since the last table
    bool m_cellOpen = false;
    std::size_t m_rowCells = 0; // cells the row in hand has ended
    long long m_cellCount = 0;
    bool m_tableOpen = false; // a top-level table has begun and not yet closed

    std::vector<OpenField> m_fields; // open fields, innermost last
    long long m_paragraphSerial = 0; // paragraphs ended so far: where a field's result began
    std::string m_bookmark;          // the last bookmark begun in the text, and where
    std::pair<long long, std::size_t> m_bookmarkAt{-1, 0};
    std::string m_discarded; // text gathered for nothing
};

} // namespace

Document readRtf(std::string_view bytes, const std::string& fileName, bool tables) {
    return RtfReader(bytes, fileName, tables).read();
}

} // namespace tabvance::office::detail

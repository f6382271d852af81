/*
 * Turns a document's form into named, typed entries and writes them as rows of a sheet.
 * formEntries takes the document's form fields or, when it has none and the option allows, the
 * label/value rows of its two-column tables, and numbers names met twice. parseFormColumns reads
 * an optional CSV of field-name and column-title pairs. FormSheet writes the header with those
 * columns, then addDocument adds one row per document. A field that is not yet a column gets a new
 * column at the end, and since the sheet keeps its columns and titles between calls, later rows
 * reuse it.
 */
#include "export/formlayout.h"

#include "common/error.h"
#include "office/workbook/dates.h"

#include <array>
#include <cctype>
#include <cstddef>
#include <optional>
#include <vector>

namespace tabvance {

namespace {

// Strips only space, tab, line feed, carriage return and vertical tab; form feeds and non-ASCII
// spaces stay.
std::string_view trimmed(std::string_view s) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v'; };
    while (!s.empty() && blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && blank(s.back()))
        s.remove_suffix(1);
    return s;
}

// A value that is nothing but a drawn check box or mark: boxes with a mark and check marks
// are TRUE, empty boxes and a ballot X standing alone (the "no" of a ✓/✗ pair) FALSE.
std::optional<bool> markValue(std::string_view text) {
    static constexpr std::array<std::string_view, 6> kTrue{"\u2612", "\u2611", "\u2713",
                                                           "\u2714", "\u22A0", "\u25A0"};
    static constexpr std::array<std::string_view, 5> kFalse{"\u2610", "\u25A1", "\u25FB", "\u2717", "\u2718"};
    // Blanks around a mark still leave a mark, but a mark with any other text beside it stays
    // text.
    text = trimmed(text);
    for (std::string_view t : kTrue)
        if (text == t)
            return true;
    for (std::string_view f : kFalse)
        if (text == f)
            return false;
    return std::nullopt;
}

// The field's own name wins; an unnamed field is named by its kind, and Text reaches the fallback
// after the switch. formEntries numbers the repeats this gives.
std::string nameOf(const office::FormField& f) {
    if (!f.name.empty())
        return f.name;
    switch (f.kind) {
        case office::FormField::Kind::CheckBox:
            return "Check box";
        case office::FormField::Kind::DropDown:
            return "Drop-down";
        case office::FormField::Kind::ComboBox:
            return "Combo box";
        case office::FormField::Kind::Date:
            return "Date";
        case office::FormField::Kind::Picture:
            return "Picture";
        case office::FormField::Kind::Text:
            break;
    }
    return "Text";
}

FormEntry textEntry(std::string name, const std::string& text, const std::string& language) {
    // A value that is only a mark becomes TRUE or FALSE with no language; empty text becomes an
    // empty value, which addDocument leaves unwritten.
    if (const std::optional<bool> mark = markValue(text))
        return {std::move(name), office::CellValue::fromBoolean(*mark), {}, {}};
    return {std::move(name),
            text.empty() ? office::CellValue{} : office::CellValue::fromText(text),
            {},
            language};
}

// The label/value rows of the document's two-column tables.
std::vector<FormEntry> labelValueRows(const office::Document& document) {
    std::vector<FormEntry> rows;
    for (const office::Table& t : document.tables) {
        // Tables with any other number of columns are ignored entirely.
        if (t.columnCount != 2)
            continue;
        // The cells that begin in each row's two columns, found in one pass: looking each up
        // by position would scan the table once a row.
        std::vector<const office::TableCell*> begun(static_cast<std::size_t>(t.rowCount) * 2, nullptr);
        for (const office::TableCell& c : t.cells)
            if (c.row >= 0 && c.row < t.rowCount && (c.col == 0 || c.col == 1)) {
                const office::TableCell*& slot =
                    begun[static_cast<std::size_t>(c.row) * 2 + static_cast<std::size_t>(c.col)];
                // Only the first cell found for a position is kept; a later cell at the same row
                // and column does not replace it.
                if (!slot)
                    slot = &c;
            }
        for (int r = 0; r < t.rowCount; ++r) {
            const office::TableCell* label = begun[static_cast<std::size_t>(r) * 2];
            const office::TableCell* value = begun[static_cast<std::size_t>(r) * 2 + 1];
            // A row merged across has no cell beginning in its second column, a row continuing
            // a merge from above none in the column merged.
            if (!label || !value || label->colSpan != 1)
                continue;
            std::string_view name = trimmed(label->text);
            // "Name:" and "Name :" both give "Name"; a label that is only ":" becomes empty and is
            // skipped below.
            if (!name.empty() && name.back() == ':')
                name = trimmed(name.substr(0, name.size() - 1));
            if (!name.empty())
                rows.push_back(textEntry(std::string(name), value->text, t.language(*value)));
        }
    }
    return rows;
}

} // namespace

FormEntry fieldEntry(const office::FormField& f) {
    std::string name = nameOf(f);
    switch (f.kind) {
        case office::FormField::Kind::CheckBox:
            // A check box's value comes from its checked state alone, not from its text.
            return {std::move(name), office::CellValue::fromBoolean(f.checked), {}, {}};
        case office::FormField::Kind::Picture:
            // A picture gives a column named for it, but its cell stays empty.
            return {std::move(name), {}, {}, {}};
        case office::FormField::Kind::Date:
            if (f.date) {
                const office::FieldDate& d = *f.date;
                // When dateSerial gives no serial, or the field has no date, control falls to the
                // text entry below.
                if (auto serial = office::dateSerial(d.year, d.month, d.day, d.hour, d.minute, d.second)) {
                    std::string format = office::numberFormatFromDatePicture(f.dateFormat);
                    // The format made from the field's date picture is kept only if it reads as a
                    // date format.
                    if (!office::isDateFormat(format))
                        format = "yyyy-mm-dd";
                    return {std::move(name), office::CellValue::fromNumber(*serial), std::move(format), {}};
                }
            }
            // A date that does not read keeps its text, untyped.
            return {std::move(name),
                    f.text.empty() ? office::CellValue{} : office::CellValue::fromText(f.text),
                    "@",
                    {}};
        case office::FormField::Kind::Text:
        case office::FormField::Kind::DropDown:
        case office::FormField::Kind::ComboBox:
            break;
    }
    // Text, drop-down and combo box fields go through textEntry, so one holding only a mark
    // becomes a boolean too.
    return textEntry(std::move(name), f.text, f.language);
}

std::vector<FormEntry> formEntries(const office::Document& document, bool labelValueTables) {
    std::vector<FormEntry> entries;
    // Tables are read only when there are no fields at all; a document with neither fields nor the
    // option gives no entries.
    if (document.fields.empty() && labelValueTables) {
        entries = labelValueRows(document);
    } else {
        entries.reserve(document.fields.size());
        for (const office::FormField& f : document.fields)
            entries.push_back(fieldEntry(f));
    }
    // A name met again in one document (a repeating section's items) gets its own column.
    std::map<std::string, int> seen;
    for (FormEntry& e : entries) {
        // Entries A, A, A become A, A (2), A (3).
        const int n = ++seen[e.name];
        if (n > 1) {
            std::string numbered = e.name + " (" + std::to_string(n) + ")";
            // Entries "A (2)", A, A become "A (2)", A, "A (2)'"; numbered names enter seen, so a
            // later field with that name is numbered in turn.
            while (seen.count(numbered)) // a field that is itself called "name (2)"
                numbered += "'";
            ++seen[numbered];
            e.name = std::move(numbered);
        }
    }
    return entries;
}

namespace {

std::string lowered(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The records of a CSV text, each with the line it begins on; quoted values may hold the
// separator, quotes (doubled) and line ends.
struct CsvRecord {
    int line = 0;
    std::vector<std::string> values;
};

std::vector<CsvRecord> csvRecords(std::string_view text, const std::string& fileName) {
    // A UTF-8 byte-order mark at the start is skipped.
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    // Spreadsheets of languages that write a decimal comma save CSV with semicolons.
    const std::string_view firstLine = text.substr(0, text.find('\n'));
    // ';' only when the first line holds a semicolon and no comma: "a;b" splits on ';', "a,b;c" on
    // ','.
    const char separator =
        firstLine.find(',') == std::string_view::npos && firstLine.find(';') != std::string_view::npos ? ';'
                                                                                                       : ',';
    std::vector<CsvRecord> records;
    int line = 1;
    std::size_t i = 0;
    while (i < text.size()) {
        CsvRecord record{line, {}};
        std::string value;
        // wasQuoted marks a value that has already had its opening quote, so a quote met later in
        // it is literal.
        bool quoted = false, wasQuoted = false;
        for (; i < text.size(); ++i) {
            const char c = text[i];
            if (quoted) {
                if (c == '"') {
                    // Inside quotes, a doubled quote gives one quote character.
                    if (i + 1 < text.size() && text[i + 1] == '"') {
                        value += '"';
                        ++i;
                    } else {
                        // Characters after the closing quote are appended: "ab"c reads abc.
                        quoted = false;
                    }
                } else {
                    // Line ends inside quotes stay in the value and are counted, so later records
                    // keep their true line numbers; carriage returns are kept here too.
                    if (c == '\n')
                        ++line;
                    value += c;
                }
            } else if (c == '"' && value.empty() && !wasQuoted) {
                quoted = wasQuoted = true;
            } else if (c == separator) {
                record.values.push_back(std::move(value));
                value.clear();
                wasQuoted = false;
            } else if (c == '\n') {
                ++i;
                ++line;
                break;
            } else if (c != '\r') {
                value += c;
            }
        }
        // The text ended inside quotes; the error names the line where the record began.
        if (quoted)
            throw Error(fileName + ", line " + std::to_string(record.line) +
                        ": a quoted value is not closed");
        record.values.push_back(std::move(value));
        // Only a single blank value is a blank line; a line of separators alone has several values
        // and is kept.
        if (record.values.size() > 1 || !std::string_view(trimmed(record.values[0])).empty())
            records.push_back(std::move(record)); // blank lines are no records
    }
    return records;
}

} // namespace

std::vector<FormColumn> parseFormColumns(std::string_view csv, const std::string& fileName) {
    std::vector<FormColumn> columns;
    std::set<std::string> fields, titles;
    for (CsvRecord& r : csvRecords(csv, fileName)) {
        const std::string where = fileName + ", line " + std::to_string(r.line) + ": ";
        // "a,b,c" fails here with a count of 3.
        if (r.values.size() != 2)
            throw Error(where +
                        "a line holds two values, the field's name and the column's title, and this "
                        "one holds " +
                        std::to_string(r.values.size()));
        FormColumn c{std::string(trimmed(r.values[0])), std::string(trimmed(r.values[1]))};
        if (c.field.empty())
            throw Error(where + "the field's name is empty");
        if (c.title.empty())
            throw Error(where + "the column's title is empty");
        // Field names must differ exactly; titles are compared lowered, so "Name" and "name"
        // clash.
        if (!fields.insert(c.field).second)
            throw Error(where + "the field " + c.field + " is named a second time");
        if (!titles.insert(lowered(c.title)).second)
            throw Error(where + "the title " + c.title + " is given a second time");
        // Two columns are kept back for File and Folder: this throws once kMaxColumns - 2 columns
        // are already listed.
        if (columns.size() + 2 >= static_cast<std::size_t>(office::kMaxColumns))
            throw Error(where + "a sheet holds " + office::groupDigits(office::kMaxColumns) + " columns");
        columns.push_back(std::move(c));
    }
    return columns;
}

FormSheet::FormSheet(office::Worksheet& sheet, bool folderColumn, std::string language,
                     const std::vector<FormColumn>& columns)
    : m_sheet(sheet), m_firstField(folderColumn ? 2 : 1), m_language(std::move(language)) {
    office::CellFormat head;
    head.bold = true;
    m_sheet.set(0, 0, office::CellValue::fromText("File"), head);
    if (folderColumn)
        m_sheet.set(0, 1, office::CellValue::fromText("Folder"), head);
    m_titles = {"file", "folder"}; // taken even without the folder column: the same field, the same title
    // A field listed twice keeps the column and title of its first listing.
    for (const FormColumn& c : columns)
        if (!m_columns.count(c.field))
            addColumn(c.field, c.title);
}

int FormSheet::addColumn(const std::string& field, std::string title) {
    // Columns are numbered in the order they are added: listed fields right after the fixed
    // columns, fields met later after those.
    const int col = m_firstField + static_cast<int>(m_columns.size());
    if (col >= office::kMaxColumns)
        throw Error("The form field " + field + " has no column left: a sheet holds " +
                    office::groupDigits(office::kMaxColumns) + " columns");
    // A field named as a fixed column, or a title given twice: the field says it is one.
    const std::string lower = lowered(title);
    // A title "Folder" becomes "Folder (field)".
    if (lower == "file" || lower == "folder")
        title += " (field)";
    std::string unique = title;
    // Two fields titled "Amount" give "Amount" and "Amount (2)"; titles compare lowered, so
    // "amount" would also become "amount (2)".
    for (int n = 2; !m_titles.insert(lowered(unique)).second; ++n)
        unique = title + " (" + std::to_string(n) + ")";
    office::CellFormat head;
    head.bold = true;
    m_sheet.set(0, col, office::CellValue::fromText(unique), head);
    m_columns.emplace(field, col);
    return col;
}

int FormSheet::columnOf(const std::string& name) {
    auto it = m_columns.find(name);
    if (it != m_columns.end())
        return it->second;
    // A field missing from the column list is titled with its own name and appended at the end.
    return addColumn(name, name);
}

void FormSheet::addDocument(const std::string& fileName, const std::string& folder,
                            const std::vector<FormEntry>& entries) {
    // The limit is checked before the row is taken, so a full sheet adds nothing.
    if (m_nextRow >= office::kMaxRows)
        throw Error("The form of " + fileName + " has no row left: a sheet holds " +
                    office::groupDigits(office::kMaxRows) + " rows");
    // The row is taken even if its entries fail below.
    const int row = m_nextRow++;
    m_sheet.set(row, 0, office::CellValue::fromText(fileName));
    // m_firstField is above 1 only when the sheet has the folder column.
    if (m_firstField > 1)
        m_sheet.set(row, 1, office::CellValue::fromText(folder));
    std::string failure;
    for (const FormEntry& e : entries) {
        try {
            const int col = columnOf(e.name);
            office::CellFormat format;
            format.numberFormat = e.numberFormat;
            // Plain text with no format is typed by a locale, and the sheet's language, when set,
            // wins over the entry's own.
            if (e.value.kind == office::CellValue::Kind::Text && e.numberFormat.empty())
                m_sheet.setText(row, col, e.value.text, {}, // typed as a table cell's text is
                                office::numberLocaleOrEnglish(m_language.empty() ? e.language : m_language));
            else if (!e.value.empty())
                m_sheet.set(row, col, e.value, format);
        } catch (const Error& err) { // the rest of the row still lands
            // Only the first failure's message is kept; the remaining entries are still written.
            if (failure.empty())
                failure = err.what();
        }
    }
    // The error is thrown after the whole row is written, so the caller gets at most one error per
    // document.
    if (!failure.empty())
        throw Error(failure);
}

} // namespace tabvance

/*
 * Provides a word-processor automation surface over the document engine. WordApplication reads a
 * document through its DocumentReader and owns at most one open WordDocument, which replaces any
 * earlier one. selectTable records a table in the application, and copySelection turns it into a
 * cell block with tableToBlock and puts it on the in-process clipboard. Most accessors of a closed
 * document, and open or copySelection after quit, throw Error.
 */
#include "export/word.h"

#include "common/error.h"
#include "export/clipboard.h"

namespace tabvance {

namespace {

std::string displayName(const std::filesystem::path& path) { return path.filename().string(); }

} // namespace

WordDocument::WordDocument(WordApplication* app, std::filesystem::path path, office::Document content)
    : m_app(app), m_path(std::move(path)), m_content(std::move(content)) {}

const office::Table& WordDocument::table(int index) const {
    if (m_closed)
        throw Error("The document " + displayName(m_path) + " has been closed");
    // Indexes count from 1, so a document with 3 tables takes 1 to 3.
    if (index < 1 || index > tablesCount())
        throw Error("The requested member of the collection does not exist: " + displayName(m_path) +
                    " has no table " + std::to_string(index));
    return m_content.tables[static_cast<std::size_t>(index - 1)];
}

int WordDocument::tablesCount() const { return static_cast<int>(m_content.tables.size()); }

// The selection points into this document's tables, so it is valid only while the document lives;
// close, open and quit clear it.
void WordDocument::selectTable(int index) { m_app->m_selection = &table(index); }

int WordDocument::tableRowsCount(int index) const { return table(index).rowCount; }

const office::Document& WordDocument::content() const {
    if (m_closed)
        throw Error("The document " + displayName(m_path) + " has been closed");
    return m_content;
}

const std::string& WordDocument::rangeText() const {
    if (m_closed)
        throw Error("The document " + displayName(m_path) + " has been closed");
    return m_content.text;
}

void WordDocument::close() {
    m_closed = true;
    // The document is only marked closed: it stays owned by the application until the next open or
    // quit.
    if (m_app->m_selection)
        m_app->m_selection = nullptr;
}

WordApplication::WordApplication(DocumentReader reader) : m_reader(std::move(reader)) {
    if (!m_reader)
        m_reader = [](const std::filesystem::path& path) { return office::readDocument(path); };
}

WordApplication::~WordApplication() = default;

void WordApplication::checkRunning() const {
    if (m_quit)
        throw Error("The word processor has already quit");
}

WordDocument& WordApplication::open(const std::filesystem::path& path) {
    checkRunning();
    // The reader runs before anything is replaced, so a read that throws leaves the earlier
    // document and selection in place.
    office::Document content = m_reader(path);
    m_selection = nullptr;
    // Resetting destroys the earlier document, so a reference from a previous open no longer
    // refers to a live object.
    m_document.reset(new WordDocument(this, path, std::move(content)));
    return *m_document;
}

void WordApplication::copySelection() {
    checkRunning();
    if (!m_selection)
        throw Error("Nothing is selected to copy");
    Clipboard::instance().put(tableToBlock(*m_selection, m_language, m_fillMerges));
}

void WordApplication::quit() {
    m_quit = true;
    m_selection = nullptr;
    m_document.reset();
}

WordFactory defaultWordFactory() {
    return [](DocumentReader reader) { return std::make_unique<WordApplication>(std::move(reader)); };
}

bool CheckWordAvailable(const WordFactory& factory) {
    try {
        // An empty reader makes the instance use the default engine reader; a null instance or any
        // exception counts as unavailable.
        std::unique_ptr<WordApplication> word = factory({});
        if (!word)
            return false;
        word->quit();
        return true;
    } catch (...) {
        return false;
    }
}

office::CellBlock tableToBlock(const office::Table& table, const std::string& language, bool fillMerges) {
    office::CellBlock block(table.rowCount, table.columnCount);
    // A table's cells are mostly in one language: its rules are looked up again only when the
    // language changes.
    std::string rulesOf = language;
    // rulesOf names the language whose rules are loaded; with a fixed language the rules are never
    // looked up again.
    office::NumberLocale rules = office::numberLocaleOrEnglish(language);
    for (const office::TableCell& cell : table.cells) {
        office::CellFormat format = table.format(cell);
        // Text spanning lines turns on wrapping in this cell's own copy of the format.
        if (cell.text.find('\n') != std::string::npos)
            format.wrap = true;
        if (language.empty() && table.language(cell) != rulesOf) {
            rulesOf = table.language(cell);
            rules = office::numberLocaleOrEnglish(rulesOf);
        }
        const bool merged = cell.rowSpan > 1 || cell.colSpan > 1;
        // Filling writes text and format to every covered cell without a merge: a cell at (1,0)
        // spanning 2 rows and 3 columns fills rows 1–2 and columns 0–2, six cells, where a real
        // merge would be (1,0,2,2).
        if (merged && fillMerges) {
            for (int r = cell.row; r < cell.row + cell.rowSpan; ++r)
                for (int c = cell.col; c < cell.col + cell.colSpan; ++c)
                    block.setText(r, c, cell.text, format, rules);
            continue;
        }
        block.setText(cell.row, cell.col, cell.text, format, rules);
        if (merged)
            block.addMerge({cell.row, cell.col, cell.row + cell.rowSpan - 1, cell.col + cell.colSpan - 1});
    }
    for (std::size_t col = 0; col < table.columnWidths.size(); ++col)
        if (table.columnWidths[col] > 0)
            block.setColumnWidth(static_cast<int>(col), table.columnWidths[col]);
    return block;
}

} // namespace tabvance

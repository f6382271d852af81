#pragma once

#include "office/document/document.h"
#include "office/workbook/workbook.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace tabvance {

// How a document is read when the word processor opens it: normally office::readDocument; the
// export run may hand in a reader that serves documents it read ahead.
using DocumentReader = std::function<office::Document(const std::filesystem::path&)>;

class WordApplication;

// An open document, with the members the export run calls.
class WordDocument {
public:
    int tablesCount() const;             // Tables.count
    void selectTable(int index);         // Tables.Item(index).Select, from 1
    int tableRowsCount(int index) const; // Tables.Item(index).Rows.count
    const office::Table& tableItem(int index) const { return table(index); } // Tables.Item(index), from 1
    const std::string& rangeText() const; // Range: the whole text, paragraphs ending in CR
    // Where the stories after the main one begin in rangeText (read on request only).
    const std::vector<office::StoryStart>& stories() const { return m_content.stories; }
    // FormFields and ContentControls with their values, and the tables as read (for a form
    // made of label/value tables).
    const office::Document& content() const;
    void close(); // Close
    const std::filesystem::path& path() const { return m_path; }

private:
    friend class WordApplication;
    WordDocument(WordApplication* app, std::filesystem::path path, office::Document content);
    const office::Table& table(int index) const;

    WordApplication* m_app;
    std::filesystem::path m_path;
    office::Document m_content;
    bool m_closed = false;
};

// One word-processor instance: it opens documents through the document engine and copies a
// selected table onto the in-process clipboard as a block of cells.
class WordApplication {
public:
    explicit WordApplication(DocumentReader reader = {});
    ~WordApplication();
    WordApplication(const WordApplication&) = delete;
    WordApplication& operator=(const WordApplication&) = delete;

    // Documents.Open(path): reads the document; throws tabvance::Error naming the file and the
    // cause when it cannot be read. The document stays owned by the application.
    WordDocument& open(const std::filesystem::path& path);
    // Selection.Copy: the selected table onto the clipboard.
    void copySelection();
    // The language whose numbers and dates a copied table's cells are read in, instead of
    // each cell's own ("de-DE"); empty: each cell's own.
    void setLanguage(std::string language) { m_language = std::move(language); }
    // A copied table's merged areas become their value in every cell they cover, without
    // merges (a sheet that is sorted or filtered); false: real merges.
    void setFillMerges(bool fill) { m_fillMerges = fill; }
    void quit();

private:
    friend class WordDocument;
    void checkRunning() const;

    DocumentReader m_reader;
    std::unique_ptr<WordDocument> m_document;
    const office::Table* m_selection = nullptr;
    std::string m_language;
    bool m_fillMerges = false;
    bool m_quit = false;
};

// Creates a word-processor instance that opens its documents with the reader it is handed
// (empty: the document engine with every part read); tests hand in one that fails.
using WordFactory = std::function<std::unique_ptr<WordApplication>(DocumentReader)>;
WordFactory defaultWordFactory();

// True when an instance can be created (it is quit at once).
bool CheckWordAvailable(const WordFactory& factory);

// What a paste of a table carries: its grid with merges, cell formats, column widths, each
// cell's paragraphs together in one cell, values through the number rule of the cell's
// language (or of `language` when one is given). fillMerges: a merged area's value and format in
// every cell it covers instead of a merge.
office::CellBlock tableToBlock(const office::Table& table, const std::string& language = {},
                               bool fillMerges = false);

} // namespace tabvance

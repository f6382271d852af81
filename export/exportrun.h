#pragma once

#include "common/runevents.h"
#include "common/steptrap.h"
#include "export/exportchoices.h"
#include "export/interaction.h"
#include "export/sheetnaming.h"
#include "export/word.h"

#include <QString>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tabvance {

class ExcelApplication;

// What the run needs from whoever drives it: the main window, or the command line.
class ExportHost {
public:
    using enum MousePointerState;
    using enum MessageStyle;
    using enum MessageAnswer;

    virtual ~ExportHost() = default;
    virtual int rowCount() = 0;
    // The text of row index (from 1); throws tabvance::Error when there is no such row.
    virtual QString rowText(int index) = 0;
    // The options, read at the moment the run needs them.
    virtual ExportChoices choices() = 0;
    virtual void setProgressValue(double value) = 0;
    // The run begins a document (ProgressCaption tells it as the progress bar shows it).
    virtual void documentStarted(const DocumentStarted& document) = 0;
    // The run is past its documents: the progress shows its resting caption again.
    virtual void progressEnded() = 0;
    virtual void setPointer(MousePointerState pointer) = 0;
    virtual void yieldEvents() = 0;
    // A message box with the short application title: returns the button pressed.
    virtual MessageAnswer message(const QString& text, MessageStyle style) = 0;
    // A failure or a cut, as it happens.
    virtual void reportFailure(const Failure& failure) = 0;
    // The run's last word, once whatever it was asked is over (also when the list was empty
    // or the user declined to go on); never for a press turned away while a run works.
    virtual void runFinished(const RunFinished& finished) = 0;
    // True once the user has closed the main window: the run stops between documents, and
    // what it made so far is dropped with the program.
    virtual bool stopRequested() { return false; }
};

// What a run did: its counts (the host is told them as they stand at the end) and its result.
struct ExportSummary {
    // The counts, but for the documents that failed or were cut, which come from the rows below
    // (a document counts once however often it failed).
    RunFinished counts;
    std::set<int> failedDocuments; // rows (from 1) whose export had a failure
    // Rows (from 1) whose tables or text landed, but cut to the sheet's limits; such a document
    // counts as exported.
    std::set<int> cutDocuments;
    // Rows (from 1) whose documents were damaged and read as far as they could be; such a
    // document counts as exported.
    std::set<int> readInPartDocuments;
    std::shared_ptr<ExcelApplication> result; // the instance handed to the user, if any

    RunFinished finished() const;
};

// "Exported 2 of 3 documents" + where + "; stopped" when the run was stopped + the failures,
// what was cut, the documents read in part and those that had no table the choice of tables
// takes, in brackets: "Exported 2 of 3 documents to out.xlsx (1 failure, 1 cell cut, 1 read in
// part, 1 without a matching table)".
std::string RunSummaryLine(const RunFinished& finished, const std::string& where);
// What follows the place in the summary line: "; stopped" and the notes in brackets.
std::string RunSummaryNotes(const RunFinished& finished);

// "Processing: report.docx": the progress bar's caption while the run works on a document.
QString ProgressCaption(const DocumentStarted& document);

struct ExportServices {
    WordFactory createWord; // default: the document engine (defaultWordFactory)
    // Seeds the draws of the numbers that keep sheet names apart, once at the start of every
    // run (tests: the same names every time). Default: a seed from the system's random source.
    std::optional<quint32> sheetSeed;
    // How a sheet whose name is taken gets its number: drawn (the window), or the smallest
    // that frees the name, so that the same inputs give the same workbook (the command line).
    SheetNumbers sheetNumbers = SheetNumbers::Drawn;
    // Threads that read the documents of a run ahead of it, handing them over in list order
    // (ReadAhead) and hand them to createWord's word processors: -1 as many as the machine has
    // cores, 0 none (each document is read when the run opens it).
    int readAheadThreads = -1;
    // How far the read-ahead may run before the run: one document a thread whatever its size;
    // beyond that, up to this many documents while those read and not yet taken hold less than
    // readAheadBytes. A file that changes after it was read ahead is exported as it was read.
    int readAheadDocuments = 256;
    std::size_t readAheadBytes = std::size_t{16} << 20;
    // How the read-ahead's LibreOffice calls are watched (time limits); the run adds its own
    // stop. Default: office::ConversionControl's.
    office::ConversionControl conversions{};
    // Word 97-2003 and RTF documents go through LibreOffice instead of Tabvance's own readers
    // (office::ReadOptions::throughConverter), to compare the two.
    bool throughConverter = false;
};

// "Start Exporting": the run with its four layouts, and the form layout of the command line. Every step
// carries its statement number, which the error box shows; a failing step is reported and the run goes on
// with the next one, except that steps needing a failed step's result are skipped rather than fed stale data.
class ExportRun {
public:
    explicit ExportRun(ExportHost& host, ExportServices services = {});

    // Runs the export once. The main window's "Start Exporting" handler (Form1::PushButton2_Click)
    // calls it, and every failure is located in that handler, as the error box has always said.
    ExportSummary run();
    bool busy() const { return m_exportBusy; }
    // Asks the run in progress to stop after the document in hand; what it exported so far is
    // kept and handed over as its result, and its summary says it was stopped.
    void stop() { m_stopAsked = m_exportBusy; }

    // The column marker that the chosen delimiter becomes: U+00B8, CEDILLA.
    static constexpr char32_t kColumnMarker = U'\u00B8';

private:
    class ReadAheadScope;
    struct Cut;
    class DocumentLines;
    // A document the table layouts have open, with the word processor that opened it.
    struct OpenDocument {
        std::unique_ptr<WordApplication> word;
        WordDocument* document = nullptr;
    };
    // A text imported by a reading instance of the spreadsheet, through a temporary file.
    struct ImportedText {
        std::string file; // the temporary file, to be deleted
        std::shared_ptr<ExcelApplication> reading;
        office::TextImportReport report;
        int firstRow = 0; // the import's row that the copied range begins at
    };

    // The tables of the document, from 1, that the choice of tables takes; counts a document
    // that has none when tables are chosen.
    std::vector<int> chosenTables(const WordDocument& document);
    void runTablesSingleSheet();
    void runTablesPerTable();
    void runTextSingleSheet();
    void runTextPerFile();
    void runForm();

    // The run is over: the host is told how it went, and the caller gets the summary.
    ExportSummary finish();
    template <class Body>
    bool step(int line, Body&& body);
    // The user stopped the run or closed the program: no further document is begun.
    bool stopping() { return m_stopAsked || m_host.stopRequested(); }
    bool progressStep(int firstLine, int index, bool integerPart, QString& path);
    // The document's text, read by a word processor that opens it with reader; stories, when
    // given: where its stories besides the main one begin.
    std::string ReadDocumentText(const QString& path, const DocumentReader& reader,
                                 std::vector<office::StoryStart>* stories = nullptr);
    // What a source column says of a row: the document's file name, and the story it comes
    // from when that is not the main one ("report.docx (header)").
    static QString sourceOf(const QString& path, const std::string& story);
    // Step line: a word processor that opens its documents with reader, set up as the table
    // layouts read (the language, merged cells).
    bool createTableWord(int line, const DocumentReader& reader, OpenDocument& open);
    // Steps firstLine to firstLine + 6: the document closed and its word processor quit, each
    // after the pointer is set to the hourglass again.
    void closeDocument(int firstLine, OpenDocument& open);
    // Steps firstLine to firstLine + 10: text written to a new temporary file, which a reading
    // instance opens as delimited text and whose used range it copies. Returns whether the range
    // was copied; into holds what was made so far, for the caller to quit and delete.
    bool importText(int firstLine, const std::string& text, ImportedText& into);
    // The chosen delimiter replaced by the column marker. offsets (ascending positions in
    // text) are moved to the same places in the result.
    std::string replaceDelimiter(const std::string& text, std::vector<std::size_t>* offsets = nullptr);
    void DeleteTempFile(std::string& path);
    // A sheet for the document in hand: the name the recipe gives, or one with a prefix the
    // workbook takes. prefix: the document's prefix so far, tried first; it keeps the one taken.
    void nameSheet(ExcelApplication& target, const QString& path, int limit, const QString& suffix,
                   int firstLine, QString& prefix);
    // Where a block goes in a row (from 0): column A, or B when a source column goes first.
    std::string pasteCell(int row) const;
    // Pastes the clipboard's block at the active cell. With a source column, every row of it
    // that holds a value gets sourceOfRow(its row in the block) in column A. Returns what the
    // sheet's limits cut.
    office::PasteReport pasteTraced(ExcelApplication& target, const std::function<QString(int)>& sourceOfRow);
    void reportCut(int row, const QString& path, const std::string& subject, const Cut& cut);
    // Opens the document in hand (row m_document, at path) with word; a document that was read
    // only in part is told and counted then, whatever the layout does with it afterwards.
    WordDocument& openDocument(WordApplication& word, const QString& path);

    ExportHost& m_host;
    ExportServices m_services;
    StepTrap m_trap;
    bool m_exportBusy = false;
    bool m_stopAsked = false;
    ExportChoices m_choices;                 // as read when the run began
    std::optional<SheetPrefixDraws> m_draws; // seeded once per run; none when numbers are counted
    ExportSummary m_summary;
    int m_document = 0; // row of the document in hand, 0 outside the loop
    QString m_path;
};

// A new private temporary file for the text handed to the spreadsheet's import: unique name,
// owner-only, in the user's temp folder (a fixed name in a shared folder could be replaced by
// another user's link). Returns its path.
std::string CreateTempTextFile();
// Writes text to path as UTF-8, replacing what the file held.
void WriteTextFile(const std::string& text, const std::string& path);

} // namespace tabvance

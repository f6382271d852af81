#include "export/exportrun.h"

#include "common/error.h"
#include "common/paths.h"
#include "export/clipboard.h"
#include "export/columnfit.h"
#include "export/excel.h"
#include "export/formlayout.h"
#include "export/readahead.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <utility>

namespace tabvance {

namespace {

const QString kLocation =
    locationText(QStringLiteral("Tabvance"), QStringLiteral("Form1"), QStringLiteral("PushButton2_Click"));

const QString kExcelQuestion = QStringLiteral("Excel may be open. It is recommended that you close Excel "
                                              "first.\r\n\r\nWould you like to proceed anyway?");

// The column marker in UTF-8.
const std::string kMarker = "\xC2\xB8";

using office::counted;

// The first row of a table, for the comparison of headings: values up to the last one.
std::vector<office::CellValue> firstRowOf(const office::CellBlock& block) {
    std::vector<office::CellValue> row;
    for (int c = 0; c < block.columns(); ++c)
        row.push_back(block.cell(0, c).value_or(office::CellValue{}));
    while (!row.empty() && row.back().empty())
        row.pop_back();
    return row;
}

// Whether a line of the import (without its line end) gives its row a value: something
// between its column markers that stays once cleaned for a cell (cleanCellText drops the
// control characters other than tab and line breaks).
bool lineHoldsValue(std::string_view line) {
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line.compare(i, kMarker.size(), kMarker) == 0) {
            i += kMarker.size() - 1;
            continue;
        }
        const auto b = static_cast<unsigned char>(line[i]);
        if (b >= 0x20 || b == '\t' || b == '\v')
            return true;
    }
    return false;
}

// The part of a document's text that the used range of its own import would hold: from its
// first line that gives a value to the line end of its last one. The single-sheet layout
// imports every document in one text, and its used range alone would drop only the first
// document's leading empty lines and the last one's trailing ones: so each document's rows
// would depend on its place in the list.
std::pair<std::size_t, std::size_t> usedLines(std::string_view text, std::size_t from, std::size_t to) {
    std::size_t first = to, last = from;
    for (std::size_t line = from; line < to;) {
        std::size_t end = line;
        while (end < to && text[end] != '\r' && text[end] != '\n')
            ++end;
        std::size_t next = end;
        if (next < to)
            next += (text[next] == '\r' && next + 1 < to && text[next + 1] == '\n') ? 2 : 1;
        if (lineHoldsValue(text.substr(line, end - line))) {
            first = std::min(first, line);
            last = next;
        }
        line = next;
    }
    return first < last ? std::pair{first, last} : std::pair{to, to};
}

} // namespace

// What the sheet's limits kept out of one document's tables or text.
struct ExportRun::Cut {
    long long cells = 0;   // cells cut to 32,767 characters
    long long rows = 0;    // rows past the last row
    long long columns = 0; // columns past the last column
    long long merges = 0;  // merged areas cut at the sheet's edge

    bool any() const { return cells || rows || columns; }
    void add(const office::PasteReport& pasted) {
        cells += pasted.cellsCut;
        rows += pasted.rowsCut;
        columns += pasted.columnsCut;
        merges += pasted.mergesCut;
    }
    // "report.docx: table 2 did not fit the sheet and was cut: 1 cell cut to 32,767 characters"
    std::string describe(const std::string& subject) const {
        std::vector<std::string> parts;
        if (cells)
            parts.push_back(counted(cells, "cell", "cells") + " cut to " +
                            office::groupDigits(office::kMaxCellChars) + " characters");
        if (rows)
            parts.push_back(counted(rows, "row", "rows") + " past row " +
                            office::groupDigits(office::kMaxRows) + " left out");
        if (columns)
            parts.push_back(counted(columns, "column", "columns") + " past column " +
                            office::columnName(office::kMaxColumns - 1) + " left out");
        if (merges)
            parts.push_back(counted(merges, "merged area", "merged areas") + " cut at the sheet's edge");
        std::string text = subject + " did not fit the sheet and was cut: ";
        for (std::size_t i = 0; i < parts.size(); ++i)
            text += (i == 0 ? "" : "; ") + parts[i];
        return text;
    }
};

// Where each document's text lies, by line, in the one text that the single-sheet layout
// imports for all documents: each document's text ends with its paragraph mark, so each
// begins on a line of its own, and a line of the import is a row of the result.
class ExportRun::DocumentLines {
public:
    struct Piece {
        int row = 0; // the document's list row
        QString path;
        std::size_t offset = 0; // where its text begins
        long long firstLine = 0;
        std::string story; // "" the main story, else the story after it that this is
    };

    void add(int row, const QString& path, std::size_t offset, std::string story = {}) {
        m_pieces.push_back({row, path, offset, 0, std::move(story)});
    }
    // A document's text that begins at offset: its main story, and each story after it.
    void addDocument(int row, const QString& path, std::size_t offset,
                     const std::vector<office::StoryStart>& stories) {
        add(row, path, offset);
        for (const office::StoryStart& s : stories)
            add(row, path, offset + s.offset, s.story);
    }

    // Keeps of each document's text, whose offsets in text are given, only its used lines
    // (usedLines); the offsets move with it.
    static void keepUsedLines(std::string& text, std::vector<std::size_t>& offsets) {
        std::size_t kept = 0; // what is kept moves to the front, in place: the text may be large
        for (std::size_t k = 0; k < offsets.size(); ++k) {
            const std::size_t end = k + 1 < offsets.size() ? offsets[k + 1] : text.size();
            const auto [from, to] = usedLines(text, offsets[k], end);
            offsets[k] = kept;
            std::copy(text.begin() + static_cast<std::ptrdiff_t>(from),
                      text.begin() + static_cast<std::ptrdiff_t>(to),
                      text.begin() + static_cast<std::ptrdiff_t>(kept));
            kept += to - from;
        }
        text.resize(kept);
    }
    bool empty() const { return m_pieces.empty(); }
    const std::vector<Piece>& pieces() const { return m_pieces; }

    std::vector<std::size_t> offsets() const {
        std::vector<std::size_t> out;
        for (const Piece& p : m_pieces)
            out.push_back(p.offset);
        return out;
    }

    // Takes the offsets in the text as imported and finds each document's first line, counting
    // line ends as the import does (CR LF, CR or LF). With leftOut, also counts for each
    // document its lines from row 1,048,576 on that hold text, which the import left out.
    void locate(const std::string& text, const std::vector<std::size_t>& offsets,
                std::vector<long long>* leftOut) {
        if (leftOut)
            leftOut->assign(m_pieces.size(), 0);
        std::size_t k = 0;
        long long line = 0;
        std::size_t piece = 0; // the document whose text the current line begins in
        bool lineHasText = false;
        auto endLine = [&] {
            if (leftOut && lineHasText && line >= office::kMaxRows)
                ++(*leftOut)[piece];
            lineHasText = false;
            ++line;
        };
        bool lineOpen = false;
        for (std::size_t i = 0; i <= text.size();) {
            while (k < m_pieces.size() && offsets[k] <= i) {
                m_pieces[k].firstLine = line;
                if (!lineOpen)
                    piece = k;
                ++k;
            }
            if (i == text.size())
                break;
            const char c = text[i];
            if (c == '\r' || c == '\n') {
                endLine();
                lineOpen = false;
                i += (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
                continue;
            }
            lineOpen = true;
            if (c == kMarker[0] && text.compare(i, kMarker.size(), kMarker) == 0) {
                i += kMarker.size();
                continue;
            }
            lineHasText = true;
            ++i;
        }
        if (lineOpen)
            endLine();
    }

    // The document whose text the line (from 0) begins in.
    std::size_t pieceOfLine(long long line) const {
        auto it = std::upper_bound(m_pieces.begin(), m_pieces.end(), line,
                                   [](long long l, const Piece& p) { return l < p.firstLine; });
        return it == m_pieces.begin() ? 0 : static_cast<std::size_t>(it - m_pieces.begin() - 1);
    }

private:
    std::vector<Piece> m_pieces;
};

RunFinished ExportSummary::finished() const {
    RunFinished f = counts;
    f.documentsFailed = static_cast<int>(failedDocuments.size());
    f.documentsCut = static_cast<int>(cutDocuments.size());
    f.documentsReadInPart = static_cast<int>(readInPartDocuments.size());
    return f;
}

std::string RunSummaryLine(const RunFinished& s, const std::string& where) {
    std::string line =
        "Exported " + std::to_string(s.exported()) + " of " + std::to_string(s.documents) + " documents";
    line += where;
    return line + RunSummaryNotes(s);
}

std::string RunSummaryNotes(const RunFinished& s) {
    std::string line;
    if (s.stopped)
        line += "; stopped";
    std::vector<std::string> notes;
    if (s.failures > 0)
        notes.push_back(counted(s.failures, "failure", "failures"));
    if (s.cellsCut > 0)
        notes.push_back(counted(s.cellsCut, "cell cut", "cells cut"));
    if (s.rowsCut > 0)
        notes.push_back(counted(s.rowsCut, "row cut", "rows cut"));
    if (s.columnsCut > 0)
        notes.push_back(counted(s.columnsCut, "column cut", "columns cut"));
    if (s.documentsReadInPart > 0)
        notes.push_back(counted(s.documentsReadInPart, "read in part", "read in part"));
    if (s.documentsWithoutFields > 0)
        notes.push_back(counted(s.documentsWithoutFields, "without form fields", "without form fields"));
    if (s.documentsWithoutChosenTable > 0)
        notes.push_back(
            counted(s.documentsWithoutChosenTable, "without a matching table", "without a matching table"));
    for (std::size_t i = 0; i < notes.size(); ++i)
        line += (i == 0 ? " (" : ", ") + notes[i];
    if (!notes.empty())
        line += ')';
    return line;
}

QString ProgressCaption(const DocumentStarted& document) {
    return QStringLiteral("Processing: ") + FileNameOf(document.path);
}

std::string CreateTempTextFile() {
    QTemporaryFile file(QDir::tempPath() + QStringLiteral("/tabvance-text-XXXXXX.txt"));
    file.setAutoRemove(false);
    if (!file.open())
        throw Error("A temporary file cannot be created in " + QDir::tempPath().toStdString() + ": " +
                    file.errorString().toStdString());
    return file.fileName().toStdString();
}

void WriteTextFile(const std::string& text, const std::string& path) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
    out.close();
    if (!out)
        throw Error("The temporary file " + path + " cannot be written (is the disk full?)");
}

ExportRun::ExportRun(ExportHost& host, ExportServices services)
    : m_host(host), m_services(std::move(services)), m_trap(kLocation, [this](Failure failure) {
          if (m_host.stopRequested()) // the user closed the program: no more boxes
              return;
          ++m_summary.counts.failures;
          if (m_document > 0) {
              m_summary.failedDocuments.insert(m_document);
              failure.document = m_path;
              failure.kind = FailureKind::Document;
          } else {
              ++m_summary.counts.failuresOutsideDocuments;
          }
          m_host.reportFailure(failure);
      }) {
    if (!m_services.createWord)
        m_services.createWord = defaultWordFactory();
}

// The reader of a run's documents, as the layout needs them (the text layouts paste no table,
// so their documents are read without tables). With read-ahead threads, while it lives rows 1
// to n are read on worker threads while the run works on earlier documents.
class ExportRun::ReadAheadScope {
public:
    ReadAheadScope(ExportRun& run, int n) {
        office::ReadOptions options;
        // The form layout reads the styles: the language of a field's text comes from them, and
        // with it how its numbers and dates read. It wants tables only for their label/value rows.
        options.tables = run.m_choices.tablesOnly || (run.m_choices.form && run.m_choices.formTables);
        options.styles = run.m_choices.form;
        options.forms = run.m_choices.form;
        options.include = run.m_choices.include;
        options.throughConverter = run.m_services.throughConverter;
        const int wanted = run.m_services.readAheadThreads;
        const int threads = wanted < 0 ? ReadAhead::defaultThreads() : wanted;
        if (threads == 0 || n <= 0) {
            m_reader = [options](const std::filesystem::path& path) {
                return office::readDocument(path, options);
            };
            return;
        }
        std::vector<std::filesystem::path> paths;
        paths.reserve(static_cast<std::size_t>(n));
        for (int i = 1; i <= n; ++i) {
            try {
                paths.push_back(toLocalPath(run.m_host.rowText(i)));
            } catch (...) { // the loop's own read of the row reports it
                paths.emplace_back();
            }
        }
        // One document a thread is read ahead whatever its size. Beyond that, documents are
        // read ahead while those waiting hold less than a bound (16 MB by default): past a
        // large document, which one core reads alone, the others go on through the small
        // ones after it, and a folder of large documents holds few more of them in memory.
        const ReadAhead::Window window(std::max(threads, run.m_services.readAheadDocuments),
                                       run.m_services.readAheadBytes);
        m_ahead = std::make_unique<ReadAhead>(std::move(paths), threads, window, run.m_services.conversions,
                                              std::move(options));
        // The window keeps taking its events while the run waits for a document (a batch of
        // conversions takes seconds to minutes), and a program closed meanwhile stops the wait.
        m_ahead->whileWaiting([&run] {
            run.m_host.yieldEvents();
            return !run.stopping();
        });
        m_reader = m_ahead->reader();
    }
    ReadAheadScope(const ReadAheadScope&) = delete;
    ReadAheadScope& operator=(const ReadAheadScope&) = delete;

    // What the run's word processors open their documents with.
    const DocumentReader& reader() const { return m_reader; }

private:
    std::unique_ptr<ReadAhead> m_ahead;
    DocumentReader m_reader;
};

template <class Body>
bool ExportRun::step(int line, Body&& body) {
    return m_trap.step(line, std::forward<Body>(body));
}

ExportSummary ExportRun::run() {
    if (m_exportBusy) // 100: a second press while a run works
        return {};
    m_exportBusy = true; // 102
    m_stopAsked = false;
    m_summary = {};
    m_document = 0;
    m_choices = {};
    if (m_services.sheetNumbers == SheetNumbers::Drawn)
        m_draws.emplace(m_services.sheetSeed);
    else
        m_draws.reset();

    bool empty = false;
    step(104, [&] {
        m_summary.counts.documents = m_host.rowCount();
        empty = m_summary.counts.documents == 0;
    });
    if (empty) {
        step(402, [&] { m_host.message(QStringLiteral("No files added."), ExportHost::OkOnly); });
        return finish();
    }
    bool declined = false;
    step(106, [&] {
        // ConfirmExcelClosed: ask only when a workbook of ours is open.
        declined = IsExcelRunning() && m_host.message(kExcelQuestion, ExportHost::YesNo) == ExportHost::No;
    });
    if (declined)
        return finish();
    m_summary.counts.started = true;
    step(108, [&] { m_host.setPointer(ExportHost::PointerHourglass); });

    ExportChoices choices;
    step(112, [&] { choices = m_host.choices(); });
    m_choices = choices;
    if (choices.form) {
        runForm();
    } else if (choices.tablesOnly) {
        if (choices.singleSheet) // 114
            runTablesSingleSheet();
        else if (choices.perFile) // 176
            runTablesPerTable();
    } else if (choices.singleSheet) { // 240
        runTextSingleSheet();
    } else {
        runTextPerFile();
    }
    m_document = 0;
    m_summary.counts.stopped = m_stopAsked;
    m_stopAsked = false;
    // The last table or text copied would stay on the clipboard: a second copy of its cells
    // (all of them, in the text layouts) for as long as the program runs.
    Clipboard::instance().clear();

    step(390, [&] { m_host.setPointer(ExportHost::PointerDefault); });
    step(392, [&] { m_host.setProgressValue(0); });
    step(394, [&] { m_host.progressEnded(); });
    // A user who closed the program is not told it finished; a run that failed somewhere, cut
    // something or was stopped ends with its summary instead, which the host shows.
    if (!m_host.stopRequested() && !m_summary.finished().incomplete())
        step(400, [&] { m_host.message(QStringLiteral("Done."), ExportHost::OkOnly); });
    return finish();
}

ExportSummary ExportRun::finish() {
    m_exportBusy = false;                                 // 404
    ExportSummary summary = std::exchange(m_summary, {}); // the run keeps nothing: the result is the caller's
    m_host.runFinished(summary.finished());
    return summary;
}

// Read the path of row i, show the progress and let the window breathe. Returns false when the
// row could not be read (that document is then skipped, never exported under another's path)
// or when the program was closed while events ran.
bool ExportRun::progressStep(int firstLine, int index, bool integerPart, QString& path) {
    m_document = index;
    ++m_summary.counts.documentsBegun;
    const bool read = step(firstLine, [&] { path = m_host.rowText(index); });
    m_path = path;
    step(firstLine + 2, [&] {
        const double value = static_cast<double>(index) / m_host.rowCount() * 100.0;
        m_host.setProgressValue(integerPart ? std::floor(value) : value);
    });
    step(firstLine + 4, [&] { m_host.documentStarted({index, m_host.rowCount(), path}); });
    step(firstLine + 6, [&] { m_host.yieldEvents(); });
    if (read && stopping()) { // stopped or closed meanwhile: this document is not begun
        --m_summary.counts.documentsBegun;
        return false;
    }
    return read;
}

std::string ExportRun::pasteCell(int row) const {
    return office::cellName({row, m_choices.sourceColumn ? 1 : 0});
}

office::PasteReport ExportRun::pasteTraced(ExcelApplication& target,
                                           const std::function<QString(int)>& sourceOfRow) {
    office::Worksheet& sheet = target.activeWorkbook().activeSheet();
    const office::CellRef at = sheet.activeCell();
    const office::CellBlock& block = Clipboard::instance().block();
    const office::PasteReport pasted = target.paste();
    if (m_choices.sourceColumn && at.col > 0) {
        for (int r = 0; r < pasted.rowsPasted; ++r) {
            if (!block.rowHasValue(r))
                continue; // the empty rows between tables and paragraphs stay empty
            const QString source = sourceOfRow(r);
            if (!source.isEmpty())
                sheet.set(at.row + r, 0, office::CellValue::fromText(source.toStdString()));
        }
    }
    return pasted;
}

// A cut is no failure: what fits is on the sheet, and the document counts as exported. It is
// still told, with the step that pasted it, so that nobody takes the sheet for the whole.
void ExportRun::reportCut(int row, const QString& path, const std::string& subject, const Cut& cut) {
    if (!cut.any())
        return;
    m_summary.cutDocuments.insert(row);
    m_summary.counts.cellsCut += cut.cells;
    m_summary.counts.rowsCut += cut.rows;
    m_summary.counts.columnsCut += cut.columns;
    m_host.reportFailure(Failure{m_trap.location(), QString::fromStdString(cut.describe(subject)),
                                 m_trap.currentStep(), path, FailureKind::Cut});
}

// A damaged document read as far as it could be is no failure either: what was read lands, and
// the document counts as exported. It is told with the step that opened it and the cause.
WordDocument& ExportRun::openDocument(WordApplication& word, const QString& path) {
    WordDocument& document = word.open(toLocalPath(path));
    const std::string& cause = document.content().readInPart;
    if (!cause.empty() && m_document > 0) {
        m_summary.readInPartDocuments.insert(m_document);
        m_host.reportFailure(
            Failure{m_trap.location(),
                    FileNameOf(path) + QStringLiteral(": read in part: ") + QString::fromStdString(cause),
                    m_trap.currentStep(), path, FailureKind::ReadInPart});
    }
    return document;
}

void ExportRun::nameSheet(ExcelApplication& target, const QString& path, int limit, const QString& suffix,
                          int firstLine, QString& prefix) {
    QString candidate;
    step(firstLine, [&] { candidate = KeepSheetChars(FileNameOf(path)); });
    // The test is made on the very name the sheet is about to get, as the workbook compares
    // names (regardless of case, reserved names, the length): any name it would refuse is
    // made free with a prefix, so an ordinary file name never fails.
    QString name;
    bool accepted = false;
    step(firstLine + 2, [&] {
        name = ComposeSheetName(candidate, prefix, limit, suffix);
        office::Workbook& book = target.activeWorkbook();
        accepted = SheetNameAccepted(book, book.activeSheet(), name);
    });
    if (!accepted)
        step(firstLine + 4, [&] {
            office::Workbook& book = target.activeWorkbook();
            name = m_draws
                       ? FreeSheetName(book, book.activeSheet(), candidate, limit, suffix, *m_draws, prefix)
                       : FreeSheetName(book, book.activeSheet(), candidate, limit, suffix, prefix);
        });
    step(firstLine + 6, [&] {
        office::Worksheet& sheet = target.activeWorkbook().activeSheet();
        sheet.setName(name.toStdString());
        sheet.setSource(path.toStdString()); // the window tells which document each sheet holds
    });
}

std::vector<int> ExportRun::chosenTables(const WordDocument& document) {
    const int count = document.tablesCount();
    const TableChoice& choice = m_choices.tableChoice;
    std::vector<int> chosen;
    for (int j = 1; j <= count; ++j)
        if (!choice.any() || choice.takes(document.tableItem(j), j, count))
            chosen.push_back(j);
    if (choice.any() && chosen.empty())
        ++m_summary.counts.documentsWithoutChosenTable;
    return chosen;
}

void ExportRun::runTablesSingleSheet() {
    bool anyTablePasted = false; // 116
    std::shared_ptr<ExcelApplication> target;
    step(118, [&] { target = ExcelApplication::create(); });
    step(120, [&] { target->addWorkbook(); });
    int n = 0;
    step(122, [&] { n = m_host.rowCount(); });
    const ReadAheadScope ahead(*this, n);
    int nextRow = 0;                            // tables go one below the other, one empty row between
    std::vector<office::CellValue> lastHeading; // the first row of the table stacked last
    for (int i = 1; i <= n && !stopping(); ++i) {
        QString path;
        if (!progressStep(124, i, false, path))
            continue;
        step(132, [&] { m_host.setPointer(ExportHost::PointerHourglass); });
        OpenDocument held;
        const bool opened = createTableWord(134, ahead.reader(), held) &&
                            step(136, [&] { held.document = &openDocument(*held.word, path); });
        if (opened) {
            std::vector<int> chosen;
            step(138, [&] { chosen = chosenTables(*held.document); });
            for (const int j : chosen) {
                int at = nextRow;
                bool full = false; // the sheet has no row left for this table
                std::vector<office::CellValue> heading;
                const bool placed = step(140, [&] { held.document->selectTable(j); }) &&
                                    step(142, [&] { held.word->copySelection(); }) && step(146, [&] {
                                        const office::CellBlock& table = Clipboard::instance().block();
                                        heading = firstRowOf(table);
                                        // Forms filled from one template become one list: a table that
                                        // repeats the heading above goes on without it, right under the last.
                                        if (m_choices.oneHeader && !heading.empty() &&
                                            heading == lastHeading && nextRow > 0) {
                                            office::CellBlock rest = table.rowsFrom(1);
                                            Clipboard::instance().put(std::move(rest));
                                            at = nextRow - 1;
                                        }
                                        full = at >= office::kMaxRows;
                                        if (!full)
                                            target->selectCell(pasteCell(at));
                                    });
                Cut cut;
                const bool pasted =
                    placed && step(150, [&] {
                        if (full) { // every row of it lies past the sheet's last row
                            cut.rows = Clipboard::instance().block().rows();
                            return;
                        }
                        const QString traced = sourceOf(path, held.document->tableItem(j).story);
                        const office::PasteReport report = pasteTraced(*target, [&](int) { return traced; });
                        if (report.rowsPasted > 0) // the next table goes below what really landed
                            nextRow = at + report.rowsPasted + 1;
                        cut.add(report);
                    });
                reportCut(i, path, FileNameOf(path).toStdString() + ": table " + std::to_string(j), cut);
                step(152, [&] { target->selectCell("A1"); });
                if (pasted) {
                    anyTablePasted = true; // 154
                    lastHeading = heading;
                }
            }
        }
        closeDocument(158, held);
    }
    m_document = 0;
    if (m_host.stopRequested())
        return;
    if (anyTablePasted) { // 168
        step(170, [&] { target->setVisible(true); });
        m_summary.result = target;
    } else {
        step(172, [&] { target->setDisplayAlerts(false); });
        step(174, [&] { target->quit(); });
    }
}

void ExportRun::runTablesPerTable() {
    bool anyTablePasted = false; // 178
    // One target for the whole run: every document's sheets reach the user.
    std::shared_ptr<ExcelApplication> target;
    int n = 0;
    step(180, [&] { n = m_host.rowCount(); });
    const ReadAheadScope ahead(*this, n);
    for (int i = 1; i <= n && !stopping(); ++i) {
        QString path;
        if (!progressStep(182, i, false, path))
            continue;
        OpenDocument held;
        const bool created = createTableWord(190, ahead.reader(), held);
        step(192, [&] { m_host.setPointer(ExportHost::PointerHourglass); });
        const bool opened = created && step(194, [&] { held.document = &openDocument(*held.word, path); });
        step(196, [&] { m_host.setPointer(ExportHost::PointerHourglass); });
        if (opened && !target) {
            std::shared_ptr<ExcelApplication> fresh;
            if (step(198, [&] { fresh = ExcelApplication::create(); }) &&
                step(200, [&] { fresh->addWorkbook(); }))
                target = fresh;
        }
        if (opened && target) {
            std::vector<int> chosen;
            step(202, [&] { chosen = chosenTables(*held.document); });
            QString prefix; // once a table of this document needed one, its other sheets try it first
            for (const int j : chosen) {
                const bool onNewSheet = step(204, [&] { held.document->selectTable(j); }) &&
                                        step(206, [&] { held.word->copySelection(); }) &&
                                        step(208, [&] { target->activeWorkbook().addSheet(); });
                if (!onNewSheet)
                    continue;
                nameSheet(*target, path, 25, QLatin1Char('_') + QString::number(j), 210, prefix);
                Cut cut;
                const bool pasted = step(218, [&] {
                    target->selectCell(pasteCell(0));
                    const QString traced = sourceOf(path, held.document->tableItem(j).story);
                    cut.add(pasteTraced(*target, [&](int) { return traced; }));
                });
                reportCut(i, path, FileNameOf(path).toStdString() + ": table " + std::to_string(j), cut);
                step(220, [&] { target->selectCell("A1"); });
                if (pasted)
                    anyTablePasted = true; // 222
            }
        }
        closeDocument(226, held);
    }
    m_document = 0;
    if (anyTablePasted && target && !m_host.stopRequested()) { // 236
        step(238, [&] { target->setVisible(true); });
        m_summary.result = target;
    }
}

QString ExportRun::sourceOf(const QString& path, const std::string& story) {
    const QString name = FileNameOf(path);
    return story.empty() ? name
                         : name + QStringLiteral(" (") + QString::fromStdString(story) + QLatin1Char(')');
}

bool ExportRun::createTableWord(int line, const DocumentReader& reader, OpenDocument& open) {
    return step(line, [&] {
        open.word = m_services.createWord(reader);
        if (open.word) {
            open.word->setLanguage(m_choices.language.toStdString());
            open.word->setFillMerges(m_choices.fillMerges);
        }
    });
}

void ExportRun::closeDocument(int firstLine, OpenDocument& open) {
    step(firstLine, [&] { m_host.setPointer(ExportHost::PointerHourglass); });
    if (open.document)
        step(firstLine + 2, [&] { open.document->close(); });
    step(firstLine + 4, [&] { m_host.setPointer(ExportHost::PointerHourglass); });
    if (open.word)
        step(firstLine + 6, [&] { open.word->quit(); });
}

bool ExportRun::importText(int firstLine, const std::string& text, ImportedText& into) {
    return step(firstLine, [&] { into.file = CreateTempTextFile(); }) &&
           step(firstLine + 2, [&] { WriteTextFile(text, into.file); }) &&
           step(firstLine + 4, [&] { into.reading = ExcelApplication::create(); }) &&
           step(firstLine + 6, [&] { into.reading->setDisplayAlerts(false); }) &&
           step(firstLine + 8,
                [&] {
                    into.reading->openDelimitedText(into.file, kColumnMarker);
                    into.report = into.reading->lastImport();
                }) &&
           step(firstLine + 10, [&] {
               const auto used = into.reading->activeWorkbook().activeSheet().usedRange();
               into.firstRow = used ? used->firstRow : 0;
               into.reading->copyUsedRange();
           });
}

std::string ExportRun::ReadDocumentText(const QString& path, const DocumentReader& reader,
                                        std::vector<office::StoryStart>* stories) {
    m_host.setPointer(ExportHost::PointerHourglass);
    std::unique_ptr<WordApplication> word = m_services.createWord(reader);
    m_host.setPointer(ExportHost::PointerHourglass);
    WordDocument& document = openDocument(*word, path);
    m_host.setPointer(ExportHost::PointerHourglass);
    std::string text = document.rangeText();
    if (stories)
        *stories = document.stories();
    m_host.setPointer(ExportHost::PointerHourglass);
    document.close();
    m_host.setPointer(ExportHost::PointerHourglass);
    word->quit();
    m_host.setPointer(ExportHost::PointerHourglass);
    return text;
}

std::string ExportRun::replaceDelimiter(const std::string& text, std::vector<std::size_t>* offsets) {
    const ExportChoices choices = m_host.choices();
    const std::string delimiter = choices.split ? choices.splitText.toStdString() : std::string();
    if (delimiter.empty() || delimiter == kMarker)
        return text;
    std::string out;
    out.reserve(text.size());
    std::size_t k = 0; // the next offset to move
    // Offsets in [from, to) of the text kept as it was, now at outStart.
    const auto moveKept = [&](std::size_t from, std::size_t to, std::size_t outStart) {
        for (; offsets && k < offsets->size() && (*offsets)[k] < to; ++k)
            (*offsets)[k] = outStart + ((*offsets)[k] - from);
    };
    std::size_t from = 0;
    for (std::size_t at = text.find(delimiter); at != std::string::npos; at = text.find(delimiter, from)) {
        moveKept(from, at, out.size());
        out.append(text, from, at - from);
        // An offset inside a replaced delimiter moves behind its marker.
        for (; offsets && k < offsets->size() && (*offsets)[k] < at + delimiter.size(); ++k)
            (*offsets)[k] = (*offsets)[k] == at ? out.size() : out.size() + kMarker.size();
        out += kMarker;
        from = at + delimiter.size();
    }
    moveKept(from, text.size() + 1, out.size());
    out.append(text, from, std::string::npos);
    return out;
}

void ExportRun::DeleteTempFile(std::string& path) {
    m_host.yieldEvents();
    if (!path.empty())
        std::remove(path.c_str()); // a failure is no concern of the user's
    path.clear();
}

void ExportRun::runTextSingleSheet() {
    std::string accumulator; // 242
    DocumentLines lines;     // whose text each line of it is
    int n = 0;
    step(244, [&] { n = m_host.rowCount(); });
    const ReadAheadScope ahead(*this, n);
    for (int i = 1; i <= n && !stopping(); ++i) {
        QString path;
        if (!progressStep(246, i, false, path))
            continue;
        std::string text;
        std::vector<office::StoryStart> stories;
        if (step(254, [&] { text = ReadDocumentText(path, ahead.reader(), &stories); }))
            step(262, [&] {
                lines.addDocument(i, path, accumulator.size(), stories);
                accumulator += text;
            });
    }
    m_document = 0;
    if (m_host.stopRequested())
        return;
    ImportedText imported;
    std::shared_ptr<ExcelApplication> target;
    std::vector<std::size_t> offsets = lines.offsets();
    const bool copied = step(266,
                             [&] {
                                 accumulator = replaceDelimiter(accumulator, &offsets);
                                 DocumentLines::keepUsedLines(accumulator, offsets);
                             }) &&
                        importText(282, accumulator, imported);
    if (copied && step(294, [&] { target = ExcelApplication::create(); }) &&
        step(296, [&] { target->addWorkbook(); })) {
        // Rows trace back to their documents only when a source column or a cut asks for it.
        std::vector<long long> linesLeftOut;
        if (m_choices.sourceColumn || !imported.report.complete())
            lines.locate(accumulator, offsets, imported.report.linesLeftOut ? &linesLeftOut : nullptr);
        std::vector<Cut> cuts(lines.pieces().size());
        const bool pasted = step(298, [&] {
            target->selectCell(pasteCell(0));
            const office::PasteReport report = pasteTraced(*target, [&](int r) {
                if (lines.empty())
                    return QString();
                const DocumentLines::Piece& piece = lines.pieces()[lines.pieceOfLine(imported.firstRow + r)];
                return sourceOf(piece.path, piece.story);
            });
            if (lines.empty())
                return; // no document gave text: nothing to cut
            // The text was cut to the sheet's limits by the import; the paste itself cuts only
            // where a source column pushed a full row past the last column.
            for (const auto& loss : imported.report.lineLosses)
                cuts[lines.pieceOfLine(loss.line)].cells += loss.cellsCut;
            for (const auto& loss : imported.report.lineLosses)
                if (loss.cellsLeftOut) {
                    Cut& cut = cuts[lines.pieceOfLine(loss.line)];
                    cut.columns = std::max(cut.columns, loss.columnsLeftOut);
                }
            for (std::size_t d = 0; d < linesLeftOut.size(); ++d)
                cuts[d].rows += linesLeftOut[d];
            if (report.columnsCut > 0) {
                const office::CellBlock& block = Clipboard::instance().block();
                for (int r = 0; r < report.rowsPasted; ++r)
                    if (block.cell(r, block.columns() - 1)) {
                        Cut& cut = cuts[lines.pieceOfLine(imported.firstRow + r)];
                        cut.columns = std::max<long long>(cut.columns, 1);
                    }
            }
        });
        for (std::size_t d = 0; pasted && d < cuts.size(); ++d) {
            const DocumentLines::Piece& piece = lines.pieces()[d];
            reportCut(piece.row, piece.path, sourceOf(piece.path, piece.story).toStdString() + ": the text",
                      cuts[d]);
        }
        step(300, [&] {
            fitColumnsToContents(target->activeWorkbook().activeSheet());
            target->selectCell("A1");
        });
        step(302, [&] { target->setVisible(true); });
        m_summary.result = target;
    }
    if (imported.reading) {
        step(304, [&] { imported.reading->quit(); });
        step(306, [&] { imported.reading->setDisplayAlerts(true); });
    }
    step(308, [&] { DeleteTempFile(imported.file); });
}

void ExportRun::runTextPerFile() {
    std::shared_ptr<ExcelApplication> target;
    int n = 0;
    step(310, [&] { n = m_host.rowCount(); });
    const ReadAheadScope ahead(*this, n);
    for (int i = 1; i <= n && !stopping(); ++i) {
        QString path;
        if (!progressStep(312, i, true, path))
            continue;
        const QString source = FileNameOf(path);
        std::string text;
        ImportedText imported;
        // With stories after the main one, each row's source names the story it comes from.
        std::vector<office::StoryStart> stories;
        DocumentLines lines;
        std::vector<std::size_t> offsets;
        const bool copied = step(320, [&] { text = ReadDocumentText(path, ahead.reader(), &stories); }) &&
                            step(330,
                                 [&] {
                                     lines.addDocument(i, path, 0, stories);
                                     offsets = lines.offsets();
                                     text = replaceDelimiter(text, &offsets);
                                 }) &&
                            importText(346, text, imported);
        if (copied && !stories.empty())
            lines.locate(text, offsets, nullptr);
        if (imported.reading)
            step(358, [&] { imported.reading->quit(); });
        imported.reading.reset(); // 360
        if (copied) {
            bool running = false;
            step(362, [&] { running = IsExcelRunning(); });
            bool haveTarget = false;
            if (running)
                haveTarget = step(364, [&] { target = ExcelRegistry::instance().attach(); }) && target;
            if (!haveTarget)
                haveTarget = step(366, [&] { target = ExcelApplication::create(); }) &&
                             step(368, [&] { target->addWorkbook(); });
            if (haveTarget && step(370, [&] { target->activeWorkbook().addSheet(); })) {
                QString prefix;
                nameSheet(*target, path, 30, QString(), 372, prefix);
                Cut cut;
                cut.cells = imported.report.cellsCut;
                cut.rows = imported.report.linesLeftOut;
                cut.columns = imported.report.columnsLeftOut;
                if (step(380, [&] {
                        target->selectCell(pasteCell(0));
                        cut.add(pasteTraced(*target, [&](int r) {
                            if (stories.empty())
                                return source;
                            return sourceOf(path,
                                            lines.pieces()[lines.pieceOfLine(imported.firstRow + r)].story);
                        }));
                    }))
                    reportCut(i, path, source.toStdString() + ": the text", cut);
                step(382, [&] {
                    fitColumnsToContents(target->activeWorkbook().activeSheet());
                    target->selectCell("A1");
                });
            }
        }
        step(384, [&] { DeleteTempFile(imported.file); });
    }
    m_document = 0;
    if (target && !m_host.stopRequested()) {
        step(388, [&] { target->setVisible(true); });
        m_summary.result = target;
    }
}

// The form layout (steps from 500 on; the window's layouts keep theirs): a row a document, a
// column a field. Documents of the same name from several folders get a folder column, so
// that every row still says which document it is.
void ExportRun::runForm() {
    std::shared_ptr<ExcelApplication> target;
    step(500, [&] { target = ExcelApplication::create(); });
    step(502, [&] { target->addWorkbook(); });
    int n = 0;
    step(504, [&] { n = m_host.rowCount(); });
    bool folderColumn = m_choices.formFolderColumn;
    step(506, [&] {
        std::map<QString, QString> folderOf; // file name -> the first folder it came from
        for (int i = 1; i <= n && !folderColumn; ++i) {
            const QFileInfo info(m_host.rowText(i));
            auto [it, added] = folderOf.emplace(info.fileName(), info.absolutePath());
            folderColumn = !added && it->second != info.absolutePath();
        }
    });
    std::optional<FormSheet> sheet;
    step(508, [&] {
        office::Worksheet& forms = target->activeWorkbook().activeSheet();
        forms.setName("Forms");
        sheet.emplace(forms, folderColumn, m_choices.language.toStdString(), m_choices.formColumns);
    });
    const ReadAheadScope ahead(*this, n);
    bool anyRow = false;
    for (int i = 1; i <= n && !stopping() && sheet; ++i) {
        QString path;
        if (!progressStep(510, i, false, path))
            continue;
        step(518, [&] { m_host.setPointer(ExportHost::PointerHourglass); });
        std::unique_ptr<WordApplication> word;
        WordDocument* document = nullptr;
        const bool opened = step(520, [&] { word = m_services.createWord(ahead.reader()); }) &&
                            step(522, [&] { document = &openDocument(*word, path); });
        if (opened) {
            std::vector<FormEntry> entries;
            const bool read =
                step(524, [&] { entries = formEntries(document->content(), m_choices.formTables); });
            if (read &&
                step(526,
                     [&] {
                         const QFileInfo info(path);
                         anyRow = true; // whatever of the row fits lands, even when some does not
                         sheet->addDocument(info.fileName().toStdString(), info.absolutePath().toStdString(),
                                            entries);
                     }) &&
                entries.empty())
                ++m_summary.counts.documentsWithoutFields;
        }
        if (document)
            step(528, [&] { document->close(); });
        if (word)
            step(530, [&] { word->quit(); });
    }
    m_document = 0;
    if (m_host.stopRequested())
        return;
    if (anyRow) {
        step(532, [&] {
            fitColumnsToContents(target->activeWorkbook().activeSheet());
            target->setVisible(true);
        });
        m_summary.result = target;
    } else {
        step(534, [&] { target->setDisplayAlerts(false); });
        step(536, [&] { target->quit(); });
    }
}

} // namespace tabvance

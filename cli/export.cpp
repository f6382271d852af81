/*
 * Turns the export command's arguments into ExportArguments, rejecting combinations that cannot
 * work together, and then runs the export for the command line. runExport calls
 * parseExportArguments first, then collectRows to turn the inputs into one absolute path a row,
 * walking folders. It drives ExportRun through CliHost, which writes progress and failures to err
 * and stops on SIGINT or SIGTERM. The result is then saved as .xlsx or CSV, or added to an
 * existing form list with --append. runExport ends with one summary line and an exit status;
 * interruptSignal() is checked before the run, before the save and after it.
 */
#include "cli/export.h"

#include "cli/interrupt.h"
#include "cli/options.h"

#include "common/error.h"
#include "export/excel.h"
#include "export/exportrun.h"
#include "export/formlist.h"
#include "filelist/addfolder.h"
#include "office/workbook/cells.h"
#include "office/workbook/workbook.h"

#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace tabvance::cli {

namespace {

// The text that --split's words stand for; any other word is the text itself.
QString splitTextOf(const QString& word) {
    // Only these three words are translated, so --split ";" splits at ";" and --split tab splits
    // at "\t"; the word "none" is handled by the caller before this is reached.
    if (word == QLatin1String("space"))
        return QStringLiteral(" ");
    if (word == QLatin1String("comma"))
        return QStringLiteral(",");
    if (word == QLatin1String("tab"))
        return QStringLiteral("\t");
    return word;
}

// Accepts one to three ASCII digits, so "0" to "999" pass, and so does "007", which reads as 7;
// "", "-1", "+2" and "1000" are refused.
bool isNumberOfThreads(const QString& v) {
    if (v.isEmpty() || v.size() > 3)
        return false;
    for (QChar c : v)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

// The columns a --columns file names; the cause of the fault, naming the file, or empty.
std::string readFormColumns(const std::string& file, std::vector<FormColumn>& into) {
    // 16u << 20 is 16,777,216 bytes.
    constexpr std::uintmax_t kMaxBytes = 16u << 20; // far more than a sheet's 16,384 columns need
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec))
        return "--columns: " + file + " is not a file that can be read";
    // If file_size fails it sets ec, so that case also returns here, with the same message.
    if (std::filesystem::file_size(file, ec) > kMaxBytes || ec)
        return "--columns: " + file + " is larger than 16 MB; a columns file holds a line a column";
    std::ifstream in(file, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Catches a stream that failed without reaching end of file, such as one that could not be
    // opened, before parsing an empty text.
    if (!in && !in.eof())
        return "--columns: " + file + " cannot be read: " + std::strerror(errno);
    // parseFormColumns reports a bad file by throwing Error; its message is returned with the
    // option's name in front, so the caller sees a plain cause.
    try {
        into = parseFormColumns(text, file);
    } catch (const Error& e) {
        return std::string("--columns: ") + e.what();
    }
    return {};
}

} // namespace

// Returns an empty string on success or when help was asked for, and otherwise the first problem
// found. The checks run in order, so later ones can rely on choices set earlier, such as
// tablesOnly and form.
std::string parseExportArguments(const std::vector<std::string>& args, ExportArguments& a, bool& help) {
    CommandParser p(exportCommand());
    const QString problem = p.parse(args);
    help = p.helpRequested();
    if (help)
        return {};
    // Help is checked before the parse problem, so --help with a bad option still shows help.
    if (!problem.isEmpty())
        return problem.toStdString();

    // --split and --split-text set the same choice: the one given last holds, as a repeated
    // option's last value does.
    int splitSeen = 0, splitTextSeen = 0;
    // Each occurrence of --split or --split-text appears here in command-line order, and the
    // counters pick that occurrence's value. For example, "--split tab --split-text ;" ends with
    // ";", the reverse order ends with "\t", and a last "--split none" turns splitting off.
    for (const QString& name : p.optionsInOrder()) {
        if (name == QLatin1String("split")) {
            const QString word = p.values(name)[splitSeen++];
            a.choices.split = word != QLatin1String("none");
            a.choices.splitText = a.choices.split ? splitTextOf(word) : QString();
        } else if (name == QLatin1String("split-text")) {
            a.choices.split = true;
            a.choices.splitText = p.values(name)[splitTextSeen++];
        }
    }
    // Set before the checks below that test tablesOnly.
    a.choices.tablesOnly = p.isSet(QStringLiteral("tables"));
    if (p.isSet(QStringLiteral("layout"))) {
        const QString layout = p.value(QStringLiteral("layout"));
        if (layout != QLatin1String("single") && layout != QLatin1String("per-file"))
            return "--layout takes single or per-file";
        a.choices.singleSheet = layout == QLatin1String("single");
        a.choices.perFile = !a.choices.singleSheet;
    }
    a.choices.sourceColumn = p.isSet(QStringLiteral("source-column"));
    a.choices.oneHeader = p.isSet(QStringLiteral("one-header"));
    // singleSheet is only what --layout set or what ExportChoices holds by default, so
    // --one-header with no --layout passes only if that default is a single sheet.
    if (a.choices.oneHeader && !(a.choices.tablesOnly && a.choices.singleSheet))
        return "--one-header joins the tables stacked on one sheet: use it with --tables --layout single";
    TableChoice& choice = a.choices.tableChoice;
    if (p.isSet(QStringLiteral("table"))) {
        const auto positions = parseTablePositions(p.value(QStringLiteral("table")));
        if (!positions)
            return "--table takes places of tables from 1, such as 2, 1,3-4 or -1 (the last)";
        choice.positions = *positions;
    }
    if (p.isSet(QStringLiteral("match-header"))) {
        const auto headings = parseHeadings(p.value(QStringLiteral("match-header")));
        if (!headings)
            return "--match-header needs the texts of the first row, such as \"Name,Date\"";
        choice.headings = *headings;
    }
    if (p.isSet(QStringLiteral("after-text"))) {
        choice.textAbove = p.value(QStringLiteral("after-text")).trimmed();
        if (choice.textAbove.isEmpty())
            return "--after-text needs a text";
    }
    // Checked once, after all three parts of the table choice are filled, so any one of them
    // without --tables is refused.
    if (choice.any() && !a.choices.tablesOnly)
        return "--table, --match-header and --after-text choose tables: use them with --tables";
    if (p.isSet(QStringLiteral("include"))) {
        const auto include = parseInclude(p.values(QStringLiteral("include")));
        if (!include)
            return "--include takes text-boxes, headers and footnotes, alone or joined by commas";
        a.choices.include = *include;
    }
    if (p.isSet(QStringLiteral("merged"))) {
        const QString merged = p.value(QStringLiteral("merged"));
        if (merged != QLatin1String("keep") && merged != QLatin1String("fill"))
            return "--merged takes keep or fill";
        // fillMerges is assigned before the --tables check, but the function returns the error in
        // that case anyway.
        a.choices.fillMerges = merged == QLatin1String("fill");
        if (!a.choices.tablesOnly)
            return "--merged tells what becomes of the merged cells of tables: use it with --tables";
    }
    a.choices.formTables = p.isSet(QStringLiteral("form-tables"));
    // --form-tables implies --form, so every check below applies to both.
    a.choices.form = a.choices.formTables || p.isSet(QStringLiteral("form"));
    if (a.choices.form) {
        if (a.choices.tablesOnly)
            return "--form makes a row of each document's form fields: use it without --tables";
        if (a.choices.split)
            return "--form keeps each field in its cell: use it without --split";
        if (a.choices.perFile)
            return "--form makes one list on one sheet: use it without --layout per-file";
        if (a.choices.sourceColumn)
            return "--form puts the file name in the first column already: use it without --source-column";
    }
    // Relies on form having been set above; --columns with neither form option is refused before
    // the file is read.
    if (p.isSet(QStringLiteral("columns"))) {
        if (!a.choices.form)
            return "--columns names the columns of the form layout: use it with --form";
        const std::string file = p.value(QStringLiteral("columns")).toStdString();
        std::string cause = readFormColumns(file, a.choices.formColumns);
        if (!cause.empty())
            return cause;
    }
    if (p.isSet(QStringLiteral("locale"))) {
        const QString locale = p.value(QStringLiteral("locale"));
        // The language name is checked before its use with --tables or --form, so an unknown name
        // is reported first.
        if (!knownLanguage(locale))
            return "--locale takes a language as LL or LL-CC (de-DE, fr, pt-BR ...); " +
                   locale.toStdString() + " is not one Tabvance knows";
        a.choices.language = locale;
        if (!a.choices.tablesOnly && !a.choices.form)
            return "--locale reads the numbers and dates of tables and forms: use it with --tables or --form";
    }
    if (p.isSet(QStringLiteral("ext"))) {
        QString ext = p.value(QStringLiteral("ext"));
        // A lone "." becomes empty and is refused just below.
        if (ext.startsWith(QLatin1Char('.'))) // "--ext .docx" means what "--ext docx" does
            ext.remove(0, 1);
        if (ext.isEmpty())
            return "--ext needs an extension";
        a.extension = ext.toStdString();
    }
    if (p.isSet(QStringLiteral("jobs"))) {
        const QString jobs = p.value(QStringLiteral("jobs"));
        if (!isNumberOfThreads(jobs))
            return "--jobs takes a number of threads (0 reads each document in turn)";
        // At most 999, given the three-digit check.
        a.jobs = jobs.toInt();
    }
    a.force = p.isSet(QStringLiteral("force"));
    a.append = p.isSet(QStringLiteral("append"));
    a.viaLibreOffice = p.isSet(QStringLiteral("via-libreoffice"));
    a.output = p.value(QStringLiteral("output")).toStdString();
    for (const QString& input : p.positionalArguments())
        a.inputs.push_back(input.toStdString());

    if (a.output.empty())
        return "name the output with -o OUT.xlsx, -o OUT.csv or -o - (CSV on standard output)";
    // With standard output, the per-file layout is refused, because several sheets cannot go to
    // one stream.
    if (a.toStandardOutput()) {
        if (a.choices.perFile)
            return "-o - writes one sheet, and --layout per-file makes a sheet per table or document: "
                   "use --layout single, or -o OUT.xlsx";
    } else {
        // The comparison is case-sensitive: OUT.XLSX is refused.
        const std::string ext = std::filesystem::path(a.output).extension().string();
        if (ext != ".xlsx" && ext != ".csv")
            return "the output file must end in .xlsx or .csv (or be - for CSV on standard output)";
        // Checked before any document is read: the save would refuse it only at the end.
        if (ext == ".xlsx") {
            try {
                // Only a save to .xlsx reads SOURCE_DATE_EPOCH; a CSV output never checks it.
                office::sourceDateEpoch(std::getenv("SOURCE_DATE_EPOCH"));
            } catch (const Error& e) {
                return e.what();
            }
        }
    }
    if (a.inputs.empty())
        return "name at least one document or folder to export";
    // The append path returns before the existing-file check, because appending usually means the
    // output already exists.
    if (a.append) {
        if (!a.choices.form)
            return "--append adds filled-in forms to a list: use it with --form or --form-tables";
        if (a.toStandardOutput())
            return "--append adds to a list in a file: name it with -o LIST.xlsx or -o LIST.csv";
        if (a.force)
            return "--append adds to OUT and --force replaces it: use one of them";
        return {};
    }
    // Without --force, an existing output file is never replaced; standard output has nothing to
    // check.
    if (!a.toStandardOutput() && !a.force && std::filesystem::exists(a.output))
        return a.output + " exists already; add --force to replace it";
    return {};
}

namespace {

// The rows of the list the command line builds: documents as given, folders walked.
QStringList collectRows(const ExportArguments& a, std::ostream& err, int& failures) {
    QStringList rows;
    // With no --ext, every file with a dot in its name is matched; "--ext docx" matches "*.docx".
    const QString pattern = a.extension.empty() ? QStringLiteral("*.*")
                                                : QStringLiteral("*.") + QString::fromStdString(a.extension);
    for (const std::string& input : a.inputs) {
        const QString path = QString::fromStdString(input);
        // Anything that is not a folder, including a path that does not exist, becomes a row as
        // given; the export reports it later.
        if (!IsFolder(path)) {
            rows << QFileInfo(path).absoluteFilePath();
            continue;
        }
        // A failure of the walk through the sub-folders tells the walk's step; a folder whose
        // files could not be listed (a failure of no routine) is named by the cause itself.
        const auto report = [&](const Failure& f) {
            ++failures;
            err << "tabvance-cli: ";
            if (!f.location.isEmpty())
                err << input << ": " << f.description.toStdString() << " (walk step " << f.step << ")\n";
            else
                err << f.description.toStdString() << '\n';
        };
        // Each failure of the walk is counted and written by report, and the walk goes on with the
        // other folders.
        rows << FilesInFolderTree(
            QFileInfo(path).absoluteFilePath(), pattern, [] {}, report);
    }
    return rows;
}

// Serves the export run for the command line: rows are numbered from 1, every question gets an
// answer at once, and progress and failures go to err.
class CliHost final : public ExportHost {
public:
    CliHost(QStringList rows, ExportChoices choices, std::ostream& err, bool terminal)
        : m_rows(std::move(rows)), m_choices(std::move(choices)), m_err(err), m_terminal(terminal) {}

    int rowCount() override { return static_cast<int>(m_rows.size()); }
    QString rowText(int index) override {
        // Row 0, or a row past the end, throws instead of reading outside the list.
        if (index < 1 || index > rowCount())
            throw Error("Row " + std::to_string(index) + " is not in the list");
        return m_rows[index - 1];
    }
    ExportChoices choices() override { return m_choices; }
    void setProgressValue(double) override {}
    void documentStarted(const DocumentStarted& d) override {
        if (m_terminal)
            m_err << "\r\033[K" << ProgressCaption(d).toStdString() << " (" << d.index << '/' << d.count
                  << ')' << std::flush;
    }
    void progressEnded() override {
        if (m_terminal)
            m_err << "\r\033[K" << std::flush;
    }
    void setPointer(MousePointerState) override {}
    void yieldEvents() override {}
    // The only questions are "Done." and the open-workbook question, which a process without
    // windows never meets; nothing here waits for an answer.
    MessageAnswer message(const QString&, MessageStyle style) override { return style == YesNo ? Yes : Ok; }
    void reportFailure(const Failure& f) override {
        // Erases the progress line first, so the failure message starts on a clean line and stays
        // visible.
        if (m_terminal)
            m_err << "\r\033[K";
        m_err << "tabvance-cli: " << (f.document.isEmpty() ? std::string("export") : f.document.toStdString())
              << ": " << f.description.toStdString() << " (step " << f.step << ")\n";
    }
    // The summary line is written from what run() returns, once the workbook is saved.
    void runFinished(const RunFinished&) override {}
    // SIGINT or SIGTERM: the run stops after the document in hand.
    bool stopRequested() override { return interruptSignal() != 0; }

private:
    QStringList m_rows;
    ExportChoices m_choices;
    std::ostream& m_err;
    bool m_terminal;
};

// Writes the result to the file -o names, or as CSV to out for -o -.
void save(const ExportSummary& summary, const ExportArguments& a, std::ostream& out) {
    // Copies the shared pointer, so an empty workbook can take its place without touching the
    // summary.
    std::shared_ptr<ExcelApplication> result = summary.result;
    if (!result) { // nothing to export: an empty workbook still answers the question
        result = ExcelApplication::create();
        result->addWorkbook();
    }
    office::Workbook& book = result->activeWorkbook();
    // CSV is written for standard output, and for an output ending in .csv.
    const bool csv = a.toStandardOutput() || std::filesystem::path(a.output).extension() == ".csv";
    // CSV holds a single sheet, so a result of three sheets, say from the per-file layout of three
    // documents, is refused here with a hint.
    if (csv && book.sheetCount() != 1)
        throw Error("The result has " + std::to_string(book.sheetCount()) + " sheets; CSV holds one. " +
                    (a.toStandardOutput() ? "Write it to a file with -o OUT.xlsx instead"
                                          : "Save it as .xlsx instead"));
    if (a.toStandardOutput()) {
        // Cleared so that a nonzero errno after a failed write comes from that write, and can be
        // named in the message.
        errno = 0;
        try {
            office::saveCsv(book.sheet(0), out);
        } catch (const Error&) {
            throw Error(std::string("Cannot write to standard output") +
                        (errno ? ": " + std::string(std::strerror(errno)) : ""));
        }
    } else if (csv) {
        office::saveCsv(book.sheet(0), a.output);
    } else {
        // The program ends once the file is written: nothing reads the cells again.
        office::saveXlsxAndRelease(book, a.output);
    }
}

} // namespace

// Walk failures are added to the run's own failures, so the summary counts files the walk could
// not reach. In append mode it reads, for example, "LIST.xlsx: 3 added, 2 already in the list".
std::string exportSummaryLine(const ExportOutcome& o) {
    RunFinished counts = o.run;
    counts.failures += o.walkFailures;
    if (o.append)
        return o.savedTo + ": " + std::to_string(o.added) + " added, " + std::to_string(o.alreadyListed) +
               " already in the list" + (o.saved ? "" : "; nothing written") + RunSummaryNotes(counts);
    return RunSummaryLine(counts, o.saved ? " to " + o.savedTo : "; nothing written");
}

// ExitOk needs a saved output, at least one document, every document begun, and no failures of any
// kind. Anything less is ExitFailed, and a whole run that still left something out gives ExitCut.
// For example, 5 documents of which 4 were begun gives ExitFailed.
int exportExitStatus(const ExportOutcome& o) {
    const RunFinished& r = o.run;
    if (o.append && r.documents == 0) // every document was in the list already
        return o.walkFailures == 0 ? ExitOk : ExitFailed;
    const bool whole = o.saved && r.documents > 0 && r.documentsBegun == r.documents &&
                       r.documentsFailed == 0 && o.walkFailures == 0 && r.failuresOutsideDocuments == 0;
    if (!whole)
        return ExitFailed;
    return r.anythingLeftOut() ? ExitCut : ExitOk;
}

// Parses the arguments and collects the rows, then opens an existing list when appending. It runs
// the export, then saves the result or adds it to the list, and writes the summary; it returns the
// exit status.
int runExport(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
              bool errIsTerminal) {
    ExportArguments a;
    bool help = false;
    if (const std::string problem = parseExportArguments(args, a, help); !problem.empty())
        return usageError(err, exportCommand(), QString::fromStdString(problem));
    if (help) {
        out << helpText(exportCommand()).toStdString();
        return ExitOk;
    }
    ExportOutcome outcome;
    QStringList rows = collectRows(a, err, outcome.walkFailures);
    // Taken before newDocuments filters the rows, so "nothing found" can be told apart from
    // "everything already listed".
    const bool anyInput = !rows.isEmpty();
    std::unique_ptr<FormList> list;
    if (a.append) {
        outcome.append = true;
        outcome.savedTo = a.output;
        // Only an existing list is opened; otherwise list stays null and the first export makes a
        // new list through the plain save below.
        if (std::filesystem::exists(a.output)) {
            try {
                list = std::make_unique<FormList>(a.output);
            } catch (const std::exception& e) {
                err << "tabvance-cli: " << e.what() << '\n';
                out << exportSummaryLine(outcome) << '\n' << std::flush;
                return ExitFailed;
            }
            rows = list->newDocuments(rows, outcome.alreadyListed);
            // The new rows follow the existing list's columns, with or without a folder column.
            a.choices.formFolderColumn = list->hasFolderColumn();
            if (rows.isEmpty() && anyInput) { // nothing new: the list is not touched
                outcome.saved = true;
                out << exportSummaryLine(outcome) << '\n' << std::flush;
                return exportExitStatus(outcome);
            }
        }
    }
    CliHost host(rows, a.choices, err, errIsTerminal);
    ExportServices services;
    // Scripts compare the workbooks of two runs: a taken sheet name gets the same number each time.
    services.sheetNumbers = SheetNumbers::Smallest;
    services.readAheadThreads = a.jobs;
    services.throughConverter = a.viaLibreOffice;
    ExportSummary summary;
    // A signal before the run skips it, and counts all rows as documents, so the summary shows
    // none of them done.
    if (!interruptSignal()) {
        ExportRun exportRun(host, services);
        summary = exportRun.run();
    } else {
        summary.counts.documents = static_cast<int>(rows.size());
    }
    outcome.run = summary.finished();
    // Clears the last progress line before the summary or any message.
    if (errIsTerminal)
        err << "\r\033[K" << std::flush;

    // Adds the first sheet of the result to the open list; with no result, nothing is saved and
    // saved stays false.
    if (list && !interruptSignal()) {
        try {
            if (summary.result) {
                outcome.added = list->add(summary.result->activeWorkbook().sheet(0));
                outcome.saved = true;
            }
        } catch (const std::exception& e) {
            err << "tabvance-cli: " << e.what() << '\n';
        }
    } else if (!list && !rows.isEmpty() && !interruptSignal()) {
        try {
            if (a.append && summary.result) { // a new list: its rows, as it is made
                const auto bounds = summary.result->activeWorkbook().sheet(0).store().valueBounds();
                // For a new list, the count added is the last row that holds a value, or 0 for an
                // empty sheet.
                outcome.added = bounds ? bounds->lastRow : 0;
            }
            save(summary, a, out);
            outcome.saved = true;
            outcome.savedTo = a.toStandardOutput() ? "standard output" : a.output;
        } catch (const std::exception& e) {
            err << "tabvance-cli: " << e.what() << '\n';
        }
        // A signal during the save: the file it wrote whole is not left as though the export
        // had finished.
        if (outcome.saved && interruptSignal() && !a.toStandardOutput()) {
            std::error_code ec;
            std::filesystem::remove(a.output, ec);
            outcome.saved = false;
        }
    }
    // After a signal, the summary is written, then what stopped the run, and the status comes from
    // interruptedStatus instead of exportExitStatus.
    if (const int signal = interruptSignal()) {
        outcome.run.stopped = true;
        std::ostream& summaryStream = a.toStandardOutput() ? err : out;
        summaryStream << exportSummaryLine(outcome) << '\n' << std::flush;
        err << "tabvance-cli: stopped by "
            << (signal == SIGINT    ? "SIGINT"
                : signal == SIGTERM ? "SIGTERM"
                                    : "a signal")
            << (outcome.saved ? "\n" : "; nothing was written\n");
        return interruptedStatus(signal);
    }
    // The summary never mixes with the data.
    std::ostream& summaryStream = a.toStandardOutput() ? err : out;
    summaryStream << exportSummaryLine(outcome) << '\n' << std::flush;
    // Written after the summary, to err, so standard output carries only the summary or the CSV.
    if (!anyInput)
        err << "tabvance-cli export: no documents found in the inputs\n";
    return exportExitStatus(outcome);
}

} // namespace tabvance::cli

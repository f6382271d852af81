#include "cli/export.h"

#include "common/error.h"
#include "export/excel.h"
#include "export/exportrun.h"
#include "filelist/addfolder.h"

#include <QFileInfo>

#include <filesystem>

namespace tabvance::cli {

namespace {

const char* const kUsage =
    "usage: tabvance-cli export [--tables] [--split none|space|comma|tab|TEXT] [--layout single|per-file]\n"
    "                           [--ext EXT] [--jobs N] [--force] -o OUT.xlsx|OUT.csv INPUT...\n";

struct Arguments {
    ExportChoices choices;
    std::string output;
    std::string extension;
    bool force = false;
    int jobs = -1;  // threads reading ahead; -1: one a core
    std::vector<std::string> inputs;
};

// Parses the arguments; returns an error text, empty when they are fine.
std::string parse(const std::vector<std::string>& args, Arguments& a) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        auto value = [&](std::string& into) -> bool {
            if (i + 1 >= args.size())
                return false;
            into = args[++i];
            return true;
        };
        std::string v;
        if (arg == "--tables") {
            a.choices.tablesOnly = true;
        } else if (arg == "--split") {
            if (!value(v))
                return "--split needs a value";
            a.choices.split = v != "none";
            a.choices.splitText = v == "space" ? QStringLiteral(" ")
                                  : v == "comma" ? QStringLiteral(",")
                                  : v == "tab"   ? QStringLiteral("\t")
                                  : v == "none"  ? QString()
                                                 : QString::fromStdString(v);
        } else if (arg == "--layout") {
            if (!value(v) || (v != "single" && v != "per-file"))
                return "--layout takes single or per-file";
            a.choices.singleSheet = v == "single";
            a.choices.perFile = v == "per-file";
        } else if (arg == "--ext") {
            if (!value(a.extension) || a.extension.empty())
                return "--ext needs an extension";
        } else if (arg == "-o" || arg == "--output") {
            if (!value(a.output))
                return arg + " needs a file name";
        } else if (arg == "--jobs") {
            if (!value(v) || v.empty() || v.size() > 3 || v.find_first_not_of("0123456789") != std::string::npos)
                return "--jobs takes a number of threads (0 reads each document in turn)";
            a.jobs = std::stoi(v);
        } else if (arg == "--force") {
            a.force = true;
        } else if (arg == "--") {
            a.inputs.insert(a.inputs.end(), args.begin() + static_cast<long>(i) + 1, args.end());
            break;
        } else if (arg.size() > 1 && arg[0] == '-') {
            return "unknown option " + arg;
        } else {
            a.inputs.push_back(arg);
        }
    }
    if (a.output.empty())
        return "name the output file with -o OUT.xlsx or -o OUT.csv";
    const std::string ext = std::filesystem::path(a.output).extension().string();
    if (ext != ".xlsx" && ext != ".csv")
        return "the output file must end in .xlsx or .csv";
    if (a.inputs.empty())
        return "name at least one document or folder to export";
    if (!a.force && std::filesystem::exists(a.output))
        return a.output + " exists already; add --force to replace it";
    return {};
}

// The rows of the list the command line builds: documents as given, folders walked.
QStringList collectRows(const Arguments& a, std::ostream& err, int& failures) {
    QStringList rows;
    const QString pattern = a.extension.empty() ? QStringLiteral("*.*")
                                                : QStringLiteral("*.") + QString::fromStdString(a.extension);
    for (const std::string& input : a.inputs) {
        const QString path = QString::fromStdString(input);
        if (!IsFolder(path)) {
            rows << QFileInfo(path).absoluteFilePath();
            continue;
        }
        const auto report = [&](const QString&, const QString& description, int step) {
            ++failures;
            err << "tabvance-cli: " << input << ": " << description.toStdString() << " (walk step " << step << ")\n";
        };
        const auto listingFailed = [&](const QString& description) {
            ++failures;
            err << "tabvance-cli: " << description.toStdString() << '\n';
        };
        rows << FilesInFolderTree(QFileInfo(path).absoluteFilePath(), pattern, [] {}, report, listingFailed);
    }
    return rows;
}

class CliHost final : public ExportHost {
public:
    CliHost(QStringList rows, ExportChoices choices, std::ostream& err, bool terminal)
        : m_rows(std::move(rows)), m_choices(std::move(choices)), m_err(err), m_terminal(terminal) {}

    int rowCount() override { return static_cast<int>(m_rows.size()); }
    QString rowText(int index) override {
        if (index < 1 || index > rowCount())
            throw Error("Row " + std::to_string(index) + " is not in the list");
        m_current = index;
        return m_rows[index - 1];
    }
    ExportChoices choices() override { return m_choices; }
    void setProgressValue(double) override {}
    void setProgressText(const QString& text) override {
        if (!m_terminal)
            return;
        if (text.startsWith(QStringLiteral("Processing: ")))
            m_err << "\r\033[K" << text.toStdString() << " (" << m_current << '/' << rowCount() << ')' << std::flush;
        else
            m_err << "\r\033[K" << std::flush;
    }
    void setPointer(int) override {}
    void yieldEvents() override {}
    // The only questions are "Done." and the open-workbook question, which a process without
    // windows never meets; nothing here waits for an answer.
    int message(const QString&, int style) override { return style == YesNo ? Yes : Ok; }
    void reportFailure(const ExportFailure& f) override {
        if (m_terminal)
            m_err << "\r\033[K";
        m_err << "tabvance-cli: " << (f.document.isEmpty() ? std::string("export") : f.document.toStdString()) << ": "
              << f.description.toStdString() << " (step " << f.step << ")\n";
    }

private:
    QStringList m_rows;
    ExportChoices m_choices;
    std::ostream& m_err;
    bool m_terminal;
    int m_current = 0;
};

void save(const ExportSummary& summary, const std::string& output) {
    std::shared_ptr<ExcelApplication> result = summary.result;
    if (!result) {  // nothing to export: an empty workbook still answers the question
        result = ExcelApplication::create();
        result->addWorkbook();
    }
    const office::Workbook& book = result->activeWorkbook();
    if (std::filesystem::path(output).extension() == ".csv") {
        if (book.sheetCount() != 1)
            throw Error("The result has " + std::to_string(book.sheetCount()) +
                        " sheets; a .csv file holds one. Save it as .xlsx instead");
        office::saveCsv(book.sheet(0), output);
    } else {
        office::saveXlsx(book, output);
    }
}

} // namespace

int runExport(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, bool errIsTerminal) {
    Arguments a;
    if (const std::string problem = parse(args, a); !problem.empty()) {
        err << "tabvance-cli export: " << problem << '\n' << kUsage;
        return 2;
    }
    int walkFailures = 0;
    const QStringList rows = collectRows(a, err, walkFailures);
    CliHost host(rows, a.choices, err, errIsTerminal);
    ExportServices services;
    services.readAheadThreads = a.jobs;
    ExportRun exportRun(host, services);
    const ExportSummary summary = exportRun.run();
    if (errIsTerminal)
        err << "\r\033[K" << std::flush;

    bool saved = false;
    if (!rows.isEmpty()) {
        try {
            save(summary, a.output);
            saved = true;
        } catch (const std::exception& e) {
            err << "tabvance-cli: " << e.what() << '\n';
        }
    }
    const int exported = summary.documents - static_cast<int>(summary.failedDocuments.size());
    out << "Exported " << exported << " of " << rows.size() << " documents";
    if (saved)
        out << " to " << a.output;
    else
        out << "; nothing written";
    const int failures = summary.failures + walkFailures;
    // Cut documents are exported (what fits is in the file); the cuts are counted apart.
    std::string notes;
    const auto note = [&](long long n, const char* one, const char* many) {
        if (n > 0)
            notes += (notes.empty() ? "" : ", ") + std::to_string(n) + (n == 1 ? one : many);
    };
    note(failures, " failure", " failures");
    note(summary.cellsCut, " cell cut", " cells cut");
    note(summary.rowsCut, " row cut", " rows cut");
    note(summary.columnsCut, " column cut", " columns cut");
    if (!notes.empty())
        out << " (" << notes << ')';
    out << '\n';
    if (rows.isEmpty()) {
        err << "tabvance-cli export: no documents found in the inputs\n";
        return 1;
    }
    return (saved && failures == 0 && exported == summary.documents && summary.documents == static_cast<int>(rows.size())) ? 0 : 1;
}

} // namespace tabvance::cli

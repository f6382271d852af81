#pragma once

#include "export/exportchoices.h"
#include "export/exportrun.h"

#include <ostream>
#include <string>
#include <vector>

namespace tabvance::cli {

// What `tabvance-cli export` was asked to do (cli/options.cpp declares and describes every
// option).
struct ExportArguments {
    ExportChoices choices;
    std::string output;    // "-": CSV on standard output
    std::string extension; // --ext without a leading dot; empty: every file of a folder
    bool force = false;
    bool append = false;         // add the forms to the list in `output` (FormList)
    bool viaLibreOffice = false; // .doc and .rtf through LibreOffice
    int jobs = -1;               // threads reading ahead; -1: one a core
    std::vector<std::string> inputs;
    bool toStandardOutput() const { return output == "-"; }
};

// Parses the arguments of `export` (without the command's name). Returns the one-line cause of
// a usage error, empty when they are fine; `help` is set when --help was asked for (then
// nothing else is checked).
std::string parseExportArguments(const std::vector<std::string>& args, ExportArguments& into, bool& help);

// How a run went, as the summary line and the exit status tell it.
struct ExportOutcome {
    RunFinished run;      // as the run told it at its end
    int walkFailures = 0; // folders that could not be walked whole
    bool saved = false;
    std::string savedTo; // the file, or "standard output"
    // --append: rows added to the list, and documents it held already.
    bool append = false;
    int added = 0;
    int alreadyListed = 0;
};
// "Exported 2 of 3 documents to out.xlsx (1 failure, 1 cell cut)"; with --append
// "list.xlsx: 2 added, 5 already in the list (1 failure)".
std::string exportSummaryLine(const ExportOutcome& outcome);
// ExitOk, ExitFailed (some document or folder failed, a failure outside any document, nothing
// written) or ExitCut (every document exported, some content cut to the sheet's limits or some
// damaged document read only in part).
int exportExitStatus(const ExportOutcome& outcome);

// `tabvance-cli export`: the export run without a window (args without the command's name).
// The workbook goes to the file -o names, or with -o - as CSV to `out`. Progress goes to err
// when errIsTerminal; every failure is printed to err with the file, the cause and the step; a
// summary line ends the run, on `out` unless `out` carries the CSV. Returns the exit status
// (cli/options.h). Never asks a question and never replaces OUT without --force.
int runExport(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, bool errIsTerminal);

} // namespace tabvance::cli

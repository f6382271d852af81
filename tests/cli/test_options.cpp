// tabvance-cli's command line in-process: help, version, usage errors, every option of export
// in both forms reaching what the run is given, and the manual pages against the declarations.

#include "cli/export.h"
#include "cli/options.h"
#include "tests/cli/clirun.h"
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>
#include <QString>

#include <functional>
#include <set>

using namespace tabvance;
using clitest::joined;
using clitest::runCli;

namespace {

// ---- Help and version -------------------------------------------------------------------

struct HelpCase {
    // The command line to run in-process.
    std::vector<std::string> args;
    // The declaration whose help the arguments should print: its program name starts the usage
    // line, and each of its option syntaxes must appear in the text.
    const cli::CommandDeclaration& command;
};

// Help wins over everything else on the line, even an unknown option, so every case exits 0 and
// writes nothing to standard error.
TEST(CliHelp, EveryCommandHasItsHelpBuiltFromItsDeclarations) {
    const HelpCase cases[] = {
        {{"--help"}, cli::mainCommand()},
        {{"-h"}, cli::mainCommand()},
        {{"help"}, cli::mainCommand()},
        {{"help", "export"}, cli::exportCommand()},
        {{"help", "inspect"}, cli::inspectCommand()},
        {{"export", "--help"}, cli::exportCommand()},
        {{"export", "-h"}, cli::exportCommand()},
        {{"export", "--tables", "-o", "x.xlsx", "--help"}, cli::exportCommand()},
        {{"export", "--bogus", "--help"}, cli::exportCommand()}, // help wins
        {{"inspect", "--help"}, cli::inspectCommand()},
        {{"inspect", "-h"}, cli::inspectCommand()},
    };
    for (const HelpCase& c : cases) {
        SCOPED_TRACE(joined(c.args));
        const auto r = runCli(c.args);
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        // rfind with start 0 acts as a starts-with test: the output must begin with "Usage:
        // PROGRAM ".
        EXPECT_EQ(r.out.rfind("Usage: " + c.command.program().toStdString() + " ", 0), 0u) << r.out;
        for (const cli::OptionDeclaration& o : c.command.options)
            EXPECT_NE(r.out.find(o.syntax().toStdString()), std::string::npos) << o.syntax().toStdString();
        // Every help text, the main one and each command's, carries an exit-status section.
        for (const std::string line : {"Exit status:"})
            EXPECT_NE(r.out.find(line), std::string::npos);
    }
}

// Each command is listed indented by two spaces and followed by a space, so a name found only
// inside another word does not count.
TEST(CliHelp, TheMainHelpListsTheCommandsAndTheExportHelpTheCsvGuard) {
    const std::string main = runCli({"--help"}).out;
    for (const cli::CommandDeclaration* c : cli::commands())
        EXPECT_NE(main.find("  " + c->name.toStdString() + " "), std::string::npos) << c->name.toStdString();
    // Its usage lines name every option of every command, each whole on one line.
    for (const cli::CommandDeclaration* c : cli::commands()) {
        for (const cli::OptionDeclaration& o : c->options) {
            // help and output are left out here. Every other option must show in a usage line
            // bracketed whole, as "[--name VALUE]" with its value name when it takes one, so a
            // line wrapped inside the brackets fails.
            if (o.name() == QLatin1String("help") || o.name() == QLatin1String("output"))
                continue;
            EXPECT_NE(main.find("[--" + o.name().toStdString() +
                                (o.takesValue() ? " " + o.valueName.toStdString() : std::string()) + "]"),
                      std::string::npos)
                << o.name().toStdString() << '\n'
                << main;
        }
    }
    const std::string help = runCli({"export", "--help"}).out;
    // The export help spells the thread option's value as N, and names the apostrophe and the
    // leading characters "=, +, -, @" that the test's name calls the CSV guard.
    EXPECT_NE(help.find("--jobs N"), std::string::npos);
    EXPECT_NE(help.find("apostrophe"), std::string::npos);
    EXPECT_NE(help.find("=, +, -, @"), std::string::npos);
    // Two of the exit-status lines are checked word for word.
    for (const std::string& line : {std::string("0 every document"), std::string("3 every document")})
        EXPECT_NE(help.find(line), std::string::npos) << line;
    // Walks the export help line by line: from is the start of a line and to its newline, so to -
    // from is the line's length without the newline, which must be at most 80. A last line without
    // a newline is not checked.
    for (std::size_t from = 0, to; (to = help.find('\n', from)) != std::string::npos; from = to + 1)
        EXPECT_LE(to - from, 80u) << help.substr(from, to - from);
}

// TABVANCE_VERSION is a string macro given at build time. The output is exactly "tabvance-cli
// VERSION" and a newline.
TEST(CliHelp, VersionComesFromTheProject) {
    const auto r = runCli({"--version"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, std::string("tabvance-cli ") + TABVANCE_VERSION + "\n");
    EXPECT_EQ(r.err, "");
}

// ---- Usage errors -----------------------------------------------------------------------

struct UsageCase {
    std::vector<std::string> args;
    // Matched as a substring of standard error, so one case gives only the tail of its message.
    const char* cause; // the one line on standard error, after "PROGRAM: "
};

// Every case must exit 2, print nothing on standard output and write exactly two lines to standard
// error: the cause, then a hint. The same command line may never create or change files.
TEST(CliUsage, UsageErrorsExitWithTwoAndOneLineAndAHint) {
    testsupport::TempDir dir;
    // Lets the case without --force meet an existing output; later the test checks that it still
    // holds "earlier".
    testsupport::writeFile(dir / "exists.xlsx", "earlier");
    // in.docx is never created. Each case expects its own usage cause, so these checks must come
    // before the missing input is noticed.
    const std::string in = (dir / "in.docx").string();
    const std::string out = (dir / "out.xlsx").string();
    const std::string exists = (dir / "exists.xlsx").string();
    // A value that is the name of an option, or "--", counts as missing. For example, in
    // "--split-text=--x -o --force", "--x" is taken as the value because it is attached with "=",
    // but "--force" after -o is an option, so -o needs a value.
    const UsageCase cases[] = {
        {{}, "tabvance-cli: name a command: export or inspect"},
        {{"frobnicate"}, "tabvance-cli: unknown command \"frobnicate\""},
        {{"help", "frobnicate"}, "tabvance-cli: unknown command \"frobnicate\""},
        {{"--bogus"}, "tabvance-cli: unknown option --bogus"},
        {{"--version=2"}, "tabvance-cli: --version takes no value"},
        {{"export", "--split", "--layout", "single", "-o", out, in},
         "tabvance-cli export: --split needs a value"},
        {{"export", "-o", out, in, "--split"}, "tabvance-cli export: --split needs a value"},
        {{"export", "--split", "--", "-o", out, in}, "tabvance-cli export: --split needs a value"},
        {{"export", "--split-text", "--tables", "-o", out, in},
         "tabvance-cli export: --split-text needs a value"},
        {{"export", "--split-text=--x", "-o", "--force", in}, "tabvance-cli export: -o needs a value"},
        {{"export", "--output", "--jobs=2", in}, "tabvance-cli export: --output needs a value"},
        {{"export", "--layout", "diagonal", "-o", out, in},
         "tabvance-cli export: --layout takes single or per-file"},
        {{"export", "--layout=diagonal", "-o", out, in},
         "tabvance-cli export: --layout takes single or per-file"},
        {{"export", "--jobs", "x", "-o", out, in}, "tabvance-cli export: --jobs takes a number of threads"},
        {{"export", "--jobs=-1", "-o", out, in}, "tabvance-cli export: --jobs takes a number of threads"},
        {{"export", "--jobs", "1000", "-o", out, in},
         "tabvance-cli export: --jobs takes a number of threads"},
        {{"export", "--ext=", "-o", out, in}, "tabvance-cli export: --ext needs an extension"},
        {{"export", "--tables=yes", "-o", out, in}, "tabvance-cli export: --tables takes no value"},
        {{"export", "--frobnicate", "-o", out, in}, "tabvance-cli export: unknown option --frobnicate"},
        {{"export", "-x", "-o", out, in}, "tabvance-cli export: unknown option -x"},
        {{"export", in}, "tabvance-cli export: name the output with -o OUT.xlsx, -o OUT.csv or -o -"},
        {{"export", "-o", (dir / "out.txt").string(), in},
         "tabvance-cli export: the output file must end in .xlsx or .csv"},
        {{"export", "-o", out}, "tabvance-cli export: name at least one document or folder to export"},
        {{"export", "-o", out, "--"}, "tabvance-cli export: name at least one document or folder to export"},
        {{"export", "-o", "-", "--layout", "per-file", in}, "tabvance-cli export: -o - writes one sheet"},
        {{"export", "--one-header", "-o", out, in}, "tabvance-cli export: --one-header joins the tables"},
        {{"export", "--one-header", "--tables", "--layout=per-file", "-o", out, in},
         "tabvance-cli export: --one-header joins the tables"},
        {{"export", "--tables", "--locale", "xx-YY", "-o", out, in},
         "tabvance-cli export: --locale takes a language"},
        {{"export", "--locale=de-DE", "-o", out, in},
         "tabvance-cli export: --locale reads the numbers and dates of tables and forms"},
        {{"export", "--tables", "--table", "0", "-o", out, in},
         "tabvance-cli export: --table takes places of tables"},
        {{"export", "--tables", "--table=2-1", "-o", out, in},
         "tabvance-cli export: --table takes places of tables"},
        {{"export", "--tables", "--table", "first", "-o", out, in},
         "tabvance-cli export: --table takes places of tables"},
        {{"export", "--tables", "--match-header", " , ", "-o", out, in},
         "tabvance-cli export: --match-header needs"},
        {{"export", "--tables", "--after-text=  ", "-o", out, in},
         "tabvance-cli export: --after-text needs a text"},
        {{"export", "--table", "2", "-o", out, in},
         "tabvance-cli export: --table, --match-header and --after-text choose tables"},
        {{"export", "--after-text", "Costs", "-o", out, in},
         "tabvance-cli export: --table, --match-header and --after-text choose tables"},
        {{"export", "--tables", "--merged", "split", "-o", out, in},
         "tabvance-cli export: --merged takes keep or fill"},
        {{"export", "--merged=fill", "-o", out, in},
         "tabvance-cli export: --merged tells what becomes of the merged cells"},
        {{"export", "--include", "comments", "-o", out, in},
         "tabvance-cli export: --include takes text-boxes, headers and footnotes"},
        {{"export", "--include=headers,", "-o", out, in},
         "tabvance-cli export: --include takes text-boxes, headers and footnotes"},
        {{"export", "-o", exists, in}, "exists.xlsx exists already; add --force to replace it"},
        {{"inspect"}, "tabvance-cli inspect: name at least one document to inspect"},
        {{"inspect", "--tables", in}, "tabvance-cli inspect: unknown option --tables"},
    };
    for (const UsageCase& c : cases) {
        SCOPED_TRACE(joined(c.args));
        const auto r = runCli(c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(c.cause), std::string::npos) << r.err;
        // One line with the cause, one with the hint.
        ASSERT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << r.err;
        // The text before the first colon is the program as it named itself. For "tabvance-cli
        // export: --split needs a value" that is "tabvance-cli export", so the hint must read "Try
        // 'tabvance-cli export --help' for more information.".
        const std::string program = r.err.substr(0, r.err.find(':'));
        EXPECT_NE(r.err.find("\nTry '" + program + " --help' for more information.\n"), std::string::npos)
            << r.err;
    }
    EXPECT_EQ(testsupport::readFile(dir / "exists.xlsx"), "earlier");
    // Even the cases that name a valid output must not create it.
    EXPECT_FALSE(std::filesystem::exists(dir / "out.xlsx")) << "a usage error writes nothing";
}

// ---- Every option of export, in both forms --------------------------------------------------

struct ParseCase {
    // The loop appends "-o out.xlsx in.docx" unless these arguments already name an output.
    std::vector<std::string> args; // besides "-o out.xlsx in.docx" unless they name -o
    // Runs against the parsed arguments; each case checks only the fields its options touch, apart
    // from the first case, which checks every default.
    std::function<void(const cli::ExportArguments&)> check;
};

// Checks the flag and the separator together, since "--split none" must clear both (false and "")
// and not just one.
void expectSplit(const cli::ExportArguments& a, bool split, const char* text) {
    EXPECT_EQ(a.choices.split, split);
    EXPECT_EQ(a.choices.splitText.toStdString(), text);
}

// Flattens each parsed range to a (first, last) pair so the whole list compares in one EXPECT_EQ.
// For example, "1,3-4" gives {1,1},{3,4}, and a single -1 gives {-1,-1}.
void expectPositions(const cli::ExportArguments& a, const std::vector<std::pair<int, int>>& expected) {
    std::vector<std::pair<int, int>> positions;
    for (const auto& r : a.choices.tableChoice.positions)
        positions.emplace_back(r.first, r.last);
    EXPECT_EQ(positions, expected);
}

// Checks the three --include flags at once, so a case also proves the parts it did not name stay
// off.
void expectIncluded(const cli::ExportArguments& a, bool textBoxes, bool headers, bool footnotes) {
    EXPECT_EQ(a.choices.include.textBoxes, textBoxes);
    EXPECT_EQ(a.choices.include.headers, headers);
    EXPECT_EQ(a.choices.include.footnotes, footnotes);
}

TEST(CliOptions, EveryOptionOfExportInBothFormsReachesTheRun) {
    using A = const cli::ExportArguments&;
    // The cases' mappings: --split turns the words comma, space and tab into ",", " " and "\t",
    // and "none" into no split. --split-text takes its text literally, even "none" or "--layout".
    // Whichever of the two comes last wins. --ext drops a leading dot. --match-header trims each
    // name and drops empty ones.
    const ParseCase cases[] = {
        {{},
         [](A a) {
             EXPECT_FALSE(a.choices.tablesOnly);
             EXPECT_TRUE(a.choices.singleSheet);
             EXPECT_FALSE(a.choices.perFile);
             expectSplit(a, false, "");
             EXPECT_FALSE(a.choices.sourceColumn);
             EXPECT_FALSE(a.choices.oneHeader);
             EXPECT_TRUE(a.choices.language.isEmpty());
             EXPECT_FALSE(a.choices.tableChoice.any());
             EXPECT_FALSE(a.choices.fillMerges);
             EXPECT_FALSE(a.choices.include.textBoxes);
             EXPECT_FALSE(a.choices.include.headers);
             EXPECT_FALSE(a.choices.include.footnotes);
             EXPECT_EQ(a.extension, "");
             // -1 means --jobs was not given, which differs from an explicit "--jobs 0".
             EXPECT_EQ(a.jobs, -1);
             EXPECT_FALSE(a.force);
             EXPECT_EQ(a.output, "out.xlsx");
             EXPECT_EQ(a.inputs, std::vector<std::string>{"in.docx"});
         }},
        {{"--tables"}, [](A a) { EXPECT_TRUE(a.choices.tablesOnly); }},
        {{"--split", "comma"}, [](A a) { expectSplit(a, true, ","); }},
        {{"--split=comma"}, [](A a) { expectSplit(a, true, ","); }},
        {{"--split", "space"}, [](A a) { expectSplit(a, true, " "); }},
        {{"--split=tab"}, [](A a) { expectSplit(a, true, "\t"); }},
        {{"--split", "none"}, [](A a) { expectSplit(a, false, ""); }},
        {{"--split", "; "}, [](A a) { expectSplit(a, true, "; "); }},
        {{"--split=-"}, [](A a) { expectSplit(a, true, "-"); }},
        {{"--split", "-"}, [](A a) { expectSplit(a, true, "-"); }},
        {{"--split", "--nope"}, [](A a) { expectSplit(a, true, "--nope"); }}, // not an option's name
        {{"--split-text", "comma"}, [](A a) { expectSplit(a, true, "comma"); }},
        {{"--split-text=none"}, [](A a) { expectSplit(a, true, "none"); }},
        {{"--split-text", "tab"}, [](A a) { expectSplit(a, true, "tab"); }},
        {{"--split-text=space"}, [](A a) { expectSplit(a, true, "space"); }},
        {{"--split-text=--layout"}, [](A a) { expectSplit(a, true, "--layout"); }},
        {{"--split-text=--"}, [](A a) { expectSplit(a, true, "--"); }},
        {{"--split", "comma", "--split-text", "tab"}, [](A a) { expectSplit(a, true, "tab"); }},
        {{"--split-text", "tab", "--split", "comma"}, [](A a) { expectSplit(a, true, ","); }},
        {{"--split", "comma", "--split", "none"}, [](A a) { expectSplit(a, false, ""); }},
        {{"--layout", "per-file"},
         [](A a) {
             EXPECT_FALSE(a.choices.singleSheet);
             EXPECT_TRUE(a.choices.perFile);
         }},
        {{"--layout=per-file"}, [](A a) { EXPECT_TRUE(a.choices.perFile); }},
        {{"--layout", "single"},
         [](A a) {
             EXPECT_TRUE(a.choices.singleSheet);
             EXPECT_FALSE(a.choices.perFile);
         }},
        {{"--layout=single"}, [](A a) { EXPECT_TRUE(a.choices.singleSheet); }},
        {{"--source-column"}, [](A a) { EXPECT_TRUE(a.choices.sourceColumn); }},
        {{"--source-column", "--layout", "per-file", "--tables"},
         [](A a) { EXPECT_TRUE(a.choices.sourceColumn); }},
        {{"--one-header", "--tables"},
         [](A a) {
             EXPECT_TRUE(a.choices.oneHeader);
             EXPECT_FALSE(a.choices.sourceColumn);
         }},
        {{"--tables", "--one-header", "--source-column", "--layout", "single"},
         [](A a) {
             EXPECT_TRUE(a.choices.oneHeader);
             EXPECT_TRUE(a.choices.sourceColumn);
         }},
        {{"--tables", "--locale", "de-DE"},
         [](A a) { EXPECT_EQ(a.choices.language.toStdString(), "de-DE"); }},
        {{"--tables", "--locale=pt_BR"}, [](A a) { EXPECT_EQ(a.choices.language.toStdString(), "pt_BR"); }},
        {{"--tables", "--table", "-1"},
         [](A a) {
             expectPositions(a, {{-1, -1}});
         }},
        {{"--tables", "--table=1,3-4"},
         [](A a) {
             expectPositions(a, {{1, 1}, {3, 4}});
         }},
        {{"--tables", "--match-header", " Name , date,"},
         [](A a) {
             EXPECT_EQ(a.choices.tableChoice.headings,
                       (QStringList{QStringLiteral("Name"), QStringLiteral("date")}));
             EXPECT_TRUE(a.choices.tableChoice.positions.empty());
         }},
        {{"--tables", "--after-text=Summary of costs"},
         [](A a) { EXPECT_EQ(a.choices.tableChoice.textAbove.toStdString(), "Summary of costs"); }},
        {{"--include", "headers"}, [](A a) { expectIncluded(a, false, true, false); }},
        {{"--include=footnotes,text-boxes"}, [](A a) { expectIncluded(a, true, false, true); }},
        {{"--tables", "--include", "text-boxes", "--include", "headers"},
         [](A a) { expectIncluded(a, true, true, false); }},
        {{"--tables", "--merged", "fill"}, [](A a) { EXPECT_TRUE(a.choices.fillMerges); }},
        {{"--tables", "--merged=keep"}, [](A a) { EXPECT_FALSE(a.choices.fillMerges); }},
        {{"--ext", "docx"}, [](A a) { EXPECT_EQ(a.extension, "docx"); }},
        {{"--ext=docx"}, [](A a) { EXPECT_EQ(a.extension, "docx"); }},
        {{"--ext", ".odt"}, [](A a) { EXPECT_EQ(a.extension, "odt"); }},
        {{"--jobs", "0"}, [](A a) { EXPECT_EQ(a.jobs, 0); }},
        {{"--jobs=2"}, [](A a) { EXPECT_EQ(a.jobs, 2); }},
        {{"--force"}, [](A a) { EXPECT_TRUE(a.force); }},
        {{"-o", "x.csv", "in.docx"}, [](A a) { EXPECT_EQ(a.output, "x.csv"); }},
        {{"--output", "x.csv", "in.docx"}, [](A a) { EXPECT_EQ(a.output, "x.csv"); }},
        {{"--output=x.csv", "in.docx"}, [](A a) { EXPECT_EQ(a.output, "x.csv"); }},
        {{"-ox.csv", "in.docx"}, [](A a) { EXPECT_EQ(a.output, "x.csv"); }},
        {{"-o", "-", "in.docx"},
         [](A a) {
             EXPECT_EQ(a.output, "-");
             EXPECT_TRUE(a.toStandardOutput());
         }},
        {{"--output=-", "in.docx"}, [](A a) { EXPECT_TRUE(a.toStandardOutput()); }},
        {{"-o", "x.xlsx", "a.docx", "--tables", "b.docx"},
         [](A a) { // options after inputs
             EXPECT_TRUE(a.choices.tablesOnly);
             EXPECT_EQ(a.inputs, (std::vector<std::string>{"a.docx", "b.docx"}));
         }},
        {{"-o", "x.xlsx", "--", "--tables", "-x.docx", "-"},
         [](A a) { // -- ends the options
             EXPECT_FALSE(a.choices.tablesOnly);
             EXPECT_EQ(a.inputs, (std::vector<std::string>{"--tables", "-x.docx", "-"}));
         }},
    };
    for (const ParseCase& c : cases) {
        std::vector<std::string> args = c.args;
        // Recognises "-o", the attached form starting "-ox" and both "--output" forms, so the
        // cases that name their own output are not given a second one.
        const bool namesOutput = std::any_of(args.begin(), args.end(), [](const std::string& a) {
            return a == "-o" || a.rfind("-ox", 0) == 0 || a.rfind("--output", 0) == 0;
        });
        if (!namesOutput)
            args.insert(args.end(), {"-o", "out.xlsx", "in.docx"});
        SCOPED_TRACE(joined(args));
        cli::ExportArguments parsed;
        // Starts as true so the check below proves the parser sets it to false, not just leaves
        // it.
        bool help = true;
        // An empty returned message means the arguments parsed without a usage error.
        EXPECT_EQ(cli::parseExportArguments(args, parsed, help), "");
        EXPECT_FALSE(help);
        c.check(parsed);
    }
}

// ---- The summary line and the exit status -------------------------------------------------

TEST(CliSummary, CountsAndExitStatusTellHowTheRunWent) {
    // Each case changes one baseline outcome: 3 documents, all begun, saved to out.xlsx. It gives
    // the exact summary line and exit status expected.
    struct Case {
        const char* name;
        std::function<void(cli::ExportOutcome&)> set;
        const char* line;
        int status;
    };
    // The expected lines fit exported = begun minus failed: 3 - 1 = 2 for a failed document, and 2
    // - 0 = 2 when stopped after two. Any failure gives 1, even alongside cuts. Cuts or reading in
    // part without failures give 3, and missing tables or fields alone keep 0. Inside the brackets
    // the order is failures, cells, rows, columns, read in part, then the without-counts, and
    // large counts get thousands separators (1,234).
    const Case cases[] = {
        {"whole", [](cli::ExportOutcome&) {}, "Exported 3 of 3 documents to out.xlsx", 0},
        {"a failed document",
         [](cli::ExportOutcome& o) {
             o.run.documentsFailed = 1;
             o.run.failures = 2;
         },
         "Exported 2 of 3 documents to out.xlsx (2 failures)", 1},
        {"cut",
         [](cli::ExportOutcome& o) {
             o.run.documentsCut = 1;
             o.run.cellsCut = 1;
         },
         "Exported 3 of 3 documents to out.xlsx (1 cell cut)", 3},
        {"cut everywhere",
         [](cli::ExportOutcome& o) {
             o.run.documentsCut = 2;
             o.run.cellsCut = 1234;
             o.run.rowsCut = 1;
             o.run.columnsCut = 2;
         },
         "Exported 3 of 3 documents to out.xlsx (1,234 cells cut, 1 row cut, 2 columns cut)", 3},
        {"cut and failed",
         [](cli::ExportOutcome& o) {
             o.run.documentsCut = 1;
             o.run.rowsCut = 5;
             o.run.documentsFailed = 1;
             o.run.failures = 1;
         },
         "Exported 2 of 3 documents to out.xlsx (1 failure, 5 rows cut)", 1},
        {"a damaged document read in part", [](cli::ExportOutcome& o) { o.run.documentsReadInPart = 1; },
         "Exported 3 of 3 documents to out.xlsx (1 read in part)", 3},
        {"read in part and cut",
         [](cli::ExportOutcome& o) {
             o.run.documentsReadInPart = 2;
             o.run.documentsCut = 1;
             o.run.cellsCut = 1;
         },
         "Exported 3 of 3 documents to out.xlsx (1 cell cut, 2 read in part)", 3},
        {"read in part and failed",
         [](cli::ExportOutcome& o) {
             o.run.documentsReadInPart = 1;
             o.run.documentsFailed = 1;
             o.run.failures = 1;
         },
         "Exported 2 of 3 documents to out.xlsx (1 failure, 1 read in part)", 1},
        {"documents without a chosen table are exported all the same",
         [](cli::ExportOutcome& o) { o.run.documentsWithoutChosenTable = 2; },
         "Exported 3 of 3 documents to out.xlsx (2 without a matching table)", 0},
        {"documents without form fields are exported all the same",
         [](cli::ExportOutcome& o) { o.run.documentsWithoutFields = 1; },
         "Exported 3 of 3 documents to out.xlsx (1 without form fields)", 0},
        {"a failure and a document without a chosen table",
         [](cli::ExportOutcome& o) {
             o.run.documentsFailed = 1;
             o.run.failures = 1;
             o.run.documentsWithoutChosenTable = 1;
         },
         "Exported 2 of 3 documents to out.xlsx (1 failure, 1 without a matching table)", 1},
        {"a folder not walked whole", [](cli::ExportOutcome& o) { o.walkFailures = 1; },
         "Exported 3 of 3 documents to out.xlsx (1 failure)", 1},
        {"a failure outside any document",
         [](cli::ExportOutcome& o) {
             o.run.failuresOutsideDocuments = 1;
             o.run.failures = 1;
         },
         "Exported 3 of 3 documents to out.xlsx (1 failure)", 1},
        {"stopped before the last document",
         [](cli::ExportOutcome& o) {
             o.run.documentsBegun = 2;
             o.run.stopped = true;
         },
         "Exported 2 of 3 documents to out.xlsx; stopped", 1},
        {"nothing written", [](cli::ExportOutcome& o) { o.saved = false; },
         "Exported 3 of 3 documents; nothing written", 1},
        {"to standard output", [](cli::ExportOutcome& o) { o.savedTo = "standard output"; },
         "Exported 3 of 3 documents to standard output", 0},
        {"no documents",
         [](cli::ExportOutcome& o) {
             o.run.documents = 0;
             o.run.documentsBegun = 0;
         },
         "Exported 0 of 0 documents to out.xlsx", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Sets started, since every case describes a run that began.
        cli::ExportOutcome o;
        o.run.started = true;
        o.run.documents = 3;
        o.run.documentsBegun = 3;
        o.saved = true;
        o.savedTo = "out.xlsx";
        c.set(o);
        EXPECT_EQ(cli::exportSummaryLine(o), c.line);
        EXPECT_EQ(cli::exportExitStatus(o), c.status);
    }
}

// ---- Manual pages ---------------------------------------------------------------------------

// The page as man shows its words: "\-" is "-", font changes and comments are gone.
std::string pageText(const char* file) {
    // Reads the page source from TABVANCE_MAN_SOURCE_DIR, not an installed page.
    QString page =
        QString::fromStdString(testsupport::readFile(std::filesystem::path(TABVANCE_MAN_SOURCE_DIR) / file));
    // Multiline mode lets ^ and $ match at each line. $ stops before the newline, so a removed
    // comment leaves an empty line, and the "\n.B 0\n" searches below still see whole lines.
    page.remove(QRegularExpression(QStringLiteral("^\\.\\\\\".*$"), QRegularExpression::MultilineOption));
    page.replace(QStringLiteral("\\-"), QStringLiteral("-"));
    page.remove(QRegularExpression(QStringLiteral("\\\\f[BIRP]")));
    return page.toStdString();
}

// Every "-x" and "--word" the text names.
std::set<std::string> optionsNamedIn(const std::string& text) {
    // A set, so an option named many times in the text is listed once.
    std::set<std::string> names;
    // The lookbehind rejects a match preceded by a letter, digit, underscore or hyphen, so "-cli"
    // inside "tabvance-cli" is not taken. Long names need at least two letters and must start and
    // end with a letter. A short name is one lowercase letter not followed by a word character, so
    // "-ox" or "-1" are not taken.
    static const QRegularExpression option(
        QStringLiteral("(?<![\\w-])(--[a-z][a-z-]*[a-z]|-[a-z])(?![\\w])"));
    auto it = option.globalMatch(QString::fromStdString(text));
    while (it.hasNext())
        names.insert(it.next().captured(1).toStdString());
    return names;
}

// Checks both ways: every declared name is in its command's help and in the page, and every option
// the page names is declared by some command, including the main one.
TEST(CliManualPage, EveryDeclaredOptionIsInTheHelpAndThePageAndNoOther) {
    const std::string page = pageText("tabvance-cli.1.in");
    std::set<std::string> declared;
    std::vector<const cli::CommandDeclaration*> all = cli::commands();
    all.push_back(&cli::mainCommand());
    for (const cli::CommandDeclaration* c : all) {
        const std::string help = cli::helpText(*c).toStdString();
        for (const cli::OptionDeclaration& o : c->options) {
            for (const QString& n : o.names) {
                // One-letter names are written with one hyphen (-o), longer ones with two
                // (--output).
                const std::string name = (n.size() == 1 ? "-" : "--") + n.toStdString();
                declared.insert(name);
                EXPECT_NE(help.find(name), std::string::npos)
                    << c->program().toStdString() << " --help lacks " << name;
                EXPECT_NE(page.find(name), std::string::npos) << "tabvance-cli(1) lacks " << name;
            }
            // A value name with alternatives separated by "|" must have each alternative in the
            // page.
            for (const QString& word : o.valueName.split(QLatin1Char('|'), Qt::SkipEmptyParts))
                EXPECT_NE(page.find(word.toStdString()), std::string::npos) << o.syntax().toStdString();
        }
        EXPECT_NE(page.find(c->program().toStdString()), std::string::npos) << c->program().toStdString();
    }
    // Options the tools that the examples pipe into take are theirs.
    std::set<std::string> named = optionsNamedIn(page);
    named.erase("-d");
    named.erase("-f");
    for (const std::string& name : named)
        EXPECT_TRUE(declared.count(name))
            << "tabvance-cli(1) names " << name << ", which no command declares";
    // Each exit status must stand as its own ".B" line in the page source.
    for (const char* status : {"\n.B 0\n", "\n.B 1\n", "\n.B 2\n", "\n.B 3\n"})
        EXPECT_NE(page.find(status), std::string::npos) << "exit status " << status;
}

#ifdef TABVANCE_GUI_PROGRAM
// The desktop program's --help and its page must name exactly the same set of options.
TEST(CliManualPage, TheDesktopProgramsOptionsAreThoseOfItsPage) {
    QProcess p;
    p.start(QStringLiteral(TABVANCE_GUI_PROGRAM), {QStringLiteral("--help")});
    ASSERT_TRUE(p.waitForFinished(60000));
    ASSERT_EQ(p.exitCode(), 0);
    const std::string help = p.readAllStandardOutput().toStdString();
    const std::string page = pageText("tabvance.1.in");
    const std::set<std::string> inHelp = optionsNamedIn(help);
    // Guards against an empty help output, whose empty set would otherwise equal a page that names
    // no options.
    ASSERT_FALSE(inHelp.empty()) << help;
    EXPECT_EQ(optionsNamedIn(page), inHelp) << "tabvance --help:\n" << help;
}
#endif

} // namespace

/*
 * Declares each tabvance-cli command and its options as data, and builds both the help text and
 * the argument checks from those same declarations. helpText lays out the usage, the description,
 * the command list and the options in columns, wrapping at kWidth through appendWrapped.
 * CommandParser registers every declared option with QCommandLineParser. parse then walks the
 * arguments itself, so that errors are told in this program's words, and falls back to Qt's error
 * text. Each declaration is a function-local static built on its first call, so the pointers that
 * commands() and find return stay valid for the whole program.
 */
#include "cli/options.h"

#include <QCommandLineOption>

namespace tabvance::cli {

namespace {

// kWidth is the width help lines are wrapped at. kDescriptionColumn is where every description
// starts, after an option's syntax or a command's name.
constexpr int kWidth = 80;
constexpr int kDescriptionColumn = 29;

// An empty value name makes -h/--help a flag.
OptionDeclaration helpOption(const QString& what) {
    return {{QStringLiteral("h"), QStringLiteral("help")}, {}, what};
}

// Used as the export command's closing notes.
const QString kExitStatusExport = QStringLiteral(
    "Exit status: 0 every document was exported whole; 1 some document failed, or nothing could "
    "be written; 2 usage error; 3 every document was exported, but some text or rows did not fit "
    "the sheet limits and were cut, or a damaged document was read only in part (each is reported "
    "on standard error).");

// Appends text wrapped at kWidth, every line indented by `indent`; the first line starts at
// `column` (>= indent) of a line already begun. Explicit line ends are kept.
void appendWrapped(QString& out, const QString& text, int indent, int column) {
    // Explicit line ends are split off first, and each later line starts again at `indent`. Words
    // are packed greedily; runs of spaces collapse, since empty parts are skipped.
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype l = 0; l < lines.size(); ++l) {
        if (l > 0) {
            out += QLatin1Char('\n') + QString(indent, QLatin1Char(' '));
            column = indent;
        }
        bool lineStart = true;
        for (const QString& word : lines[l].split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            // A word goes on the current line only if column + space + word fits within 80. At
            // column 75, a 5-letter word gives 81 and starts a new line. The first word of a line
            // is always placed, so a word wider than the line is never broken.
            if (!lineStart && column + 1 + word.size() > kWidth) {
                out += QLatin1Char('\n') + QString(indent, QLatin1Char(' '));
                column = indent;
                lineStart = true;
            }
            if (!lineStart) {
                out += QLatin1Char(' ');
                ++column;
            }
            out += word;
            column += static_cast<int>(word.size());
            lineStart = false;
        }
    }
    // The result always ends with a line end, so the next text starts on a fresh line.
    out += QLatin1Char('\n');
}

// An empty text adds nothing, not even a blank line.
void appendParagraphs(QString& out, const QString& paragraphs) {
    if (paragraphs.isEmpty())
        return;
    // Paragraphs are separated by a blank line. Each one gets a leading '\n' after the previous
    // text's own line end.
    for (const QString& p : paragraphs.split(QStringLiteral("\n\n"))) {
        out += QLatin1Char('\n');
        appendWrapped(out, p, 0, 0);
    }
}

// "--split" or "-o" for a name as typed.
QString dashed(const QString& name) {
    // Only one-letter names get a single dash, so -o but --output.
    return (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
}

} // namespace

// For example "-o, --output OUT": every name dashed, joined by commas, then the value name if
// there is one.
QString OptionDeclaration::syntax() const {
    QStringList forms;
    for (const QString& n : names)
        forms << dashed(n);
    QString s = forms.join(QStringLiteral(", "));
    if (takesValue())
        s += QLatin1Char(' ') + valueName;
    return s;
}

QString CommandDeclaration::program() const {
    // The main command has an empty name and is just the program.
    return name.isEmpty() ? QStringLiteral("tabvance-cli") : QStringLiteral("tabvance-cli ") + name;
}

// Fields in declaration order: name, synopsis, summary, description, options, notes. The main
// command has neither name nor summary.
const CommandDeclaration& mainCommand() {
    static const CommandDeclaration declared{
        {},
        QStringLiteral("COMMAND [ARGUMENTS]"),
        {},
        QStringLiteral("Moves the tables, the whole text or the filled-in forms of many Word documents into "
                       "one spreadsheet "
                       "workbook without a window, for batches and scripts, and shows what Tabvance reads "
                       "from a document."),
        {
            helpOption(QStringLiteral("Show this help and exit; tabvance-cli COMMAND --help shows the "
                                      "options of a command.")),
            {{QStringLiteral("version")}, {}, QStringLiteral("Print the version and exit.")},
        },
        QStringLiteral("Exit status: 0 success; 1 some document failed, or nothing could be written; "
                       "2 usage error; 3 (export) every document was exported, but some content was cut "
                       "to the sheet limits or a damaged document was read only in part.")};
    return declared;
}

// The order of the options here is their order in both the export help and the bracketed list of
// the main help.
const CommandDeclaration& exportCommand() {
    static const CommandDeclaration declared{
        QStringLiteral("export"),
        QStringLiteral("-o OUT INPUT..."),
        QStringLiteral(
            "export documents and folders into one workbook (.xlsx, .csv or CSV on standard output)"),
        QStringLiteral(
            "Exports the tables, the whole text or the filled-in form fields of the documents and folders "
            "named (INPUT...) into one "
            "workbook. A folder is walked with every folder below it, as a folder dropped on Tabvance's "
            "list is. Progress goes to standard error when it is a terminal; every failure is printed "
            "there with the file, the cause and the step, and a summary line ends the run (on standard "
            "output, or on standard error when standard output carries the CSV). Nothing is asked, and "
            "no file is replaced without --force."),
        {
            helpOption(QStringLiteral("Show this help and exit.")),
            {{QStringLiteral("tables")},
             {},
             QStringLiteral("Export the tables of the documents, with their merged cells and cell formats. "
                            "Without it, the whole text of each document is exported, one row a line.")},
            {{QStringLiteral("split")},
             QStringLiteral("none|space|comma|tab|TEXT"),
             QStringLiteral("Whole text: split each line into columns at every space, comma or tab, or at "
                            "every occurrence of TEXT; none (the default) keeps a line in one cell.")},
            {{QStringLiteral("split-text")},
             QStringLiteral("TEXT"),
             QStringLiteral("Whole text: split each line into columns at every occurrence of TEXT, "
                            "whatever it is, also one of the words none, space, comma and tab. A TEXT that "
                            "begins with -- is given as --split-text=TEXT.")},
            {{QStringLiteral("layout")},
             QStringLiteral("single|per-file"),
             QStringLiteral("single (the default): everything on one sheet, the tables one below the other "
                            "with an empty row between them; per-file: a sheet per table (with --tables) or "
                            "per document, named after the document.")},
            {{QStringLiteral("source-column")},
             {},
             QStringLiteral("Put the document's file name in a first column of every row, so that rows "
                            "still say where they came from once the sheet is sorted or filtered.")},
            {{QStringLiteral("one-header")},
             {},
             QStringLiteral("With --tables --layout single: a table whose first row equals the first row of "
                            "the table above it is added without that row and without the empty row "
                            "between, so that forms filled in from one template become one list.")},
            {{QStringLiteral("table")},
             QStringLiteral("LIST"),
             QStringLiteral("With --tables: take only the tables at these places in each document, "
                            "counted from 1: 2, 1,3-4, or -1 for the last (-2 the one before it). A "
                            "document without such a table counts as exported, and the summary line "
                            "says how many had none.")},
            {{QStringLiteral("match-header")},
             QStringLiteral("TEXTS"),
             QStringLiteral("With --tables: take only the tables whose first row holds each of these "
                            "comma-separated texts as the whole text of a cell, in any order and "
                            "without regard to case (\"Name,Date\").")},
            {{QStringLiteral("after-text")},
             QStringLiteral("TEXT"),
             QStringLiteral("With --tables: take only the tables whose nearest paragraph with text above "
                            "them (after any table before them) contains TEXT, without regard to case.")},
            {{QStringLiteral("include")},
             QStringLiteral("LIST"),
             QStringLiteral(
                 "Read more than the main story of each document (.docx and .odt, and what "
                 "goes through LibreOffice), for the text and the tables: text-boxes, the "
                 "text boxes where they are anchored, their tables as tables; footnotes, the "
                 "footnotes and then the endnotes, after the main story; headers, every "
                 "distinct header and footer once, after those. With --source-column their rows say "
                 "\"(header)\", \"(footer)\", \"(footnote)\" or \"(endnote)\" after the file "
                 "name. Several are joined by commas (--include headers,footnotes).")},
            {{QStringLiteral("merged")},
             QStringLiteral("keep|fill"),
             QStringLiteral("With --tables: keep (the default) keeps merged cells merged; fill writes a "
                            "merged area's value into every cell it covers, without merges, so that the "
                            "sheet can be sorted, filtered and pivoted.")},
            {{QStringLiteral("locale")},
             QStringLiteral("LL-CC"),
             QStringLiteral(
                 "With --tables or --form: read the numbers and dates of every table or form "
                 "as text in this language is written (de-DE: 1.234,56 and 31.12.2024), instead of in the "
                 "language each document gives its text.")},
            {{QStringLiteral("form")},
             {},
             QStringLiteral(
                 "Export filled-in forms as one list: a row a document (its file name first, and "
                 "its folder when documents of one name come from several folders), a column a "
                 "form field (content controls, legacy form fields, the fields of PDF forms), named by the "
                 "field's tag, title or name in the order first met (a field called File is headed \"File "
                 "(field)\", one called Folder \"Folder (field)\"). Check boxes are TRUE or FALSE, "
                 "dates dates, numbers numbers; a field met again in a document gets \"name (2)\". "
                 "PDF files are read for their form fields only: with --tables or the whole text, "
                 "a PDF is an error.")},
            {{QStringLiteral("form-tables")},
             {},
             QStringLiteral("--form, and a document without form fields gives the rows of its two-column "
                            "tables instead: the first cell names the column, the second is the value.")},
            {{QStringLiteral("columns")},
             QStringLiteral("FILE"),
             QStringLiteral(
                 "With --form: name and order the list's columns by FILE, a CSV of two columns, "
                 "the field's name and the column's title (Text22,Surname); its columns come "
                 "first, in its order, and fields it does not name follow in the order first met.")},
            {{QStringLiteral("append")},
             {},
             QStringLiteral("With --form or --form-tables: add to the list in OUT (.xlsx or .csv) instead of "
                            "writing a new one. Each document not in it yet (known by its File and Folder "
                            "values) gets a row below its rows, each field new to it a column at the right; "
                            "its rows, a person's own columns and notes, other sheets, formats, formulas "
                            "and filters stay as they are. A file without a File column in its first row is "
                            "refused and left as it is; an OUT that does not exist is made as without "
                            "--append.")},
            {{QStringLiteral("ext")},
             QStringLiteral("EXT"),
             QStringLiteral("In folders, take only the files with this extension (docx, odt, doc ...), as "
                            "the folder scan does: a three-letter extension also takes the longer ones "
                            "that begin with it. Without it, every file below a folder is taken.")},
            {{QStringLiteral("jobs")},
             QStringLiteral("N"),
             QStringLiteral("Read documents ahead on N threads (default: one a processor core); 0 reads "
                            "each document in its turn.")},
            {{QStringLiteral("via-libreoffice")},
             {},
             QStringLiteral("Read Word 97-2003 (.doc) and RTF documents through LibreOffice, as the formats "
                            "Tabvance does not read itself are (Word 6/95 and older, Word 2003 XML, "
                            "WordPerfect, Works), instead of with its own readers: to compare the two.")},
            {{QStringLiteral("force")}, {}, QStringLiteral("Replace OUT if it exists.")},
            {{QStringLiteral("o"), QStringLiteral("output")},
             QStringLiteral("OUT"),
             QStringLiteral("The workbook to write: OUT.xlsx (every sheet), OUT.csv (a result of one sheet), "
                            "or - for that one sheet as CSV on standard output.")},
        },
        QStringLiteral(
            "CSV holds each cell as the workbook shows it (12%, 1,234.50, 007), in UTF-8 without a "
            "byte-order mark, with RFC 4180 quoting (a field with a comma, a quote or a line break in "
            "double quotes, quotes doubled) and CR LF line ends. A text cell that begins with =, +, -, @, "
            "a tab or a carriage return is written with an apostrophe in front ('=1+2), so that a "
            "spreadsheet opening the file does not run it as a formula; a negative number (-5) is "
            "written as it is.\n\n"
            "Example: tabvance-cli export --form -o applications.xlsx ~/forms/ puts every form below "
            "~/forms in one list, a row a form; tabvance-cli export --form --append -o applications.xlsx "
            "~/forms/ next month adds the forms that came since.\n\n") +
            kExitStatusExport};
    return declared;
}

// The inspect command's one option is read by runInspect through isSet("via-libreoffice").
const CommandDeclaration& inspectCommand() {
    static const CommandDeclaration declared{
        QStringLiteral("inspect"),
        QStringLiteral("FILE..."),
        QStringLiteral("print what Tabvance reads from each document (tables, text) as JSON"),
        QStringLiteral("Prints what Tabvance reads from each document, as a JSON array with one object a "
                       "file in the order given: the tables (rows of cell texts, merges, column widths) and "
                       "the text; a file that cannot be read gets an \"error\" member instead."),
        {helpOption(QStringLiteral("Show this help and exit.")),
         {{QStringLiteral("via-libreoffice")},
          {},
          QStringLiteral("Read Word 97-2003 (.doc) and RTF documents through LibreOffice, as the formats "
                         "Tabvance does not read itself are (Word 6/95 and older, Word 2003 XML, "
                         "WordPerfect, Works), instead of with its own readers: to compare the two.")}},
        QStringLiteral("Exit status: 0 every file was read; 1 some file could not be read; 2 usage error.")};
    return declared;
}

// This order is the order of the commands in the main help. The first one also shares the "Usage:
// " line.
std::vector<const CommandDeclaration*> commands() { return {&exportCommand(), &inspectCommand()}; }

// TABVANCE_VERSION is a macro pasted in as a string literal when this file is compiled.
QString versionNumber() { return QStringLiteral(TABVANCE_VERSION); }

namespace {

// "tabvance-cli export [--tables] ... [--force] -o OUT INPUT..." wrapped under its first word
// after "Usage: ", for the main help's list of every command with every option.
QString fullUsage(const CommandDeclaration& command) {
    // Builds the synopsis for one command in the main help, with every option spelled out in
    // brackets.
    QStringList words;
    // Each option becomes "[--name VALUE]". Help is skipped, and so is any option whose first
    // name, dashed and followed by a space, is already in the synopsis. For export, "-o " is in
    // "-o OUT INPUT...", so -o is not listed twice.
    for (const OptionDeclaration& o : command.options) {
        // A no-break space keeps "[--jobs N]" on one line; it is a plain space once wrapped.
        const QString form = dashed(o.name()) + (o.takesValue() ? QChar(0xA0) + o.valueName : QString());
        if (o.name() != QLatin1String("help") &&
            !command.synopsis.contains(dashed(o.names.front()) + QLatin1Char(' ')))
            words << QLatin1Char('[') + form + QLatin1Char(']');
    }
    words << command.synopsis;
    QString out;
    // Continuation lines are indented by "Usage: " (7) plus the program name plus 1, so they line
    // up under the first word after the program. For "tabvance-cli export", that is 7 + 19 + 1 =
    // 27. The first line starts at column 7 because "Usage: " is already written.
    appendWrapped(out, command.program() + QLatin1Char(' ') + words.join(QLatin1Char(' ')),
                  static_cast<int>(QStringLiteral("Usage: ").size() + command.program().size()) + 1, 7);
    // The no-break spaces are turned back into plain spaces once the wrapping is done.
    return out.replace(QChar(0xA0), QLatin1Char(' '));
}

} // namespace

// The main command gets every command's full usage. A named command gets a single unwrapped line
// with [OPTIONS].
QString helpText(const CommandDeclaration& command) {
    QString out = QStringLiteral("Usage: ");
    if (command.name.isEmpty()) {
        const QString indent(7, QLatin1Char(' '));
        for (const CommandDeclaration* c : commands())
            out += (c == commands().front() ? QString() : indent) + fullUsage(*c);
        out += indent + QStringLiteral("tabvance-cli help [COMMAND] | --help | --version\n");
    } else {
        out += command.program() + QStringLiteral(" [OPTIONS] ") + command.synopsis + QLatin1Char('\n');
    }
    appendParagraphs(out, command.description);
    if (command.name.isEmpty()) {
        out += QStringLiteral("\nCommands:\n");
        for (const CommandDeclaration* c : commands()) {
            // Two spaces, the name padded to 25, and two spaces make 29, so each summary starts at
            // kDescriptionColumn. leftJustified does not cut a longer name; the real head width is
            // passed on as the column.
            const QString head =
                QStringLiteral("  ") + c->name.leftJustified(kDescriptionColumn - 4) + QStringLiteral("  ");
            out += head;
            appendWrapped(out, c->summary, kDescriptionColumn, static_cast<int>(head.size()));
        }
    }
    out += QStringLiteral("\nOptions:\n");
    for (const OptionDeclaration& o : command.options) {
        QString head = QStringLiteral("  ") + o.syntax();
        // The syntax plus two spaces must fit before column 29. If it does not, as with "--split
        // none|space|comma|tab|TEXT", the syntax gets a line of its own and the description starts
        // on the next line.
        if (head.size() + 2 > kDescriptionColumn) {
            out += head + QLatin1Char('\n');
            head.clear();
        }
        // Pads the head to column 29; after a cleared head this is 29 spaces.
        head = head.leftJustified(kDescriptionColumn);
        out += head;
        appendWrapped(out, o.description, kDescriptionColumn, kDescriptionColumn);
    }
    appendParagraphs(out, command.notes);
    return out;
}

// Prints the cause and a pointer to --help on two lines, and returns ExitUsage so callers can
// return its result directly.
int usageError(std::ostream& err, const CommandDeclaration& command, const QString& cause) {
    err << command.program().toStdString() << ": " << cause.toStdString() << "\nTry '"
        << command.program().toStdString() << " --help' for more information.\n";
    return ExitUsage;
}

// "--" ends the options; after it, everything is an input.
CommandParser::CommandParser(const CommandDeclaration& command) : m_command(command) {
    // Options may follow the inputs, as they always could; "--" ends them.
    m_parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
    // A single-dash word such as -ho is read as -h followed by -o.
    m_parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsCompactedShortOptions);
    // An empty value name registers the option as a flag, and a non-empty one as an option that
    // takes a value.
    for (const OptionDeclaration& o : command.options)
        m_parser.addOption(QCommandLineOption(o.names, o.description, o.valueName));
}

// Searches every declared name, the short and the long ones alike. The pointer returned points
// into the static declaration.
const OptionDeclaration* CommandParser::find(const QString& typedName) const {
    for (const OptionDeclaration& o : m_command.options)
        if (o.names.contains(typedName))
            return &o;
    return nullptr;
}

// QCommandLineParser takes the first element as the program's name, so it is put in front, and the
// checks below start at index 1.
QString CommandParser::parse(const std::vector<std::string>& args) {
    QStringList list{m_command.program()};
    for (const std::string& a : args)
        list << QString::fromStdString(a);
    // Qt's result is held back until the checks below have run, so this program's own messages
    // come first.
    const bool parsed = m_parser.parse(list);

    // QCommandLineParser takes whatever follows a value option as its value; what it would take
    // wrongly, and its errors, are told here in the words of this program.
    auto reserved = [&](const QString& value) {
        return value == QLatin1String("--") ||
               (value.startsWith(QLatin1String("--")) && find(value.mid(2).section(QLatin1Char('='), 0, 0)));
    };
    for (qsizetype i = 1; i < list.size(); ++i) {
        const QString& a = list[i];
        // Everything after "--" is an input and is not checked.
        if (a == QLatin1String("--"))
            break;
        if (a.startsWith(QLatin1String("--"))) {
            // Only the part before the first '=' is the name. "--split-text=--x" has the name
            // split-text and the value --x.
            const QString name = a.mid(2).section(QLatin1Char('='), 0, 0);
            const bool withValue = a.contains(QLatin1Char('='));
            const OptionDeclaration* o = find(name);
            if (!o)
                return QStringLiteral("unknown option ") + dashed(name);
            if (!o->takesValue() && withValue)
                return dashed(name) + QStringLiteral(" takes no value");
            // The next argument is taken as the value and skipped, so it is not checked as an
            // option itself.
            if (o->takesValue() && !withValue) {
                if (i + 1 >= list.size() || reserved(list[i + 1]))
                    return dashed(name) + QStringLiteral(" needs a value");
                ++i;
            }
        } else if (a.startsWith(QLatin1Char('-')) && a.size() > 1) {
            // Short options may be run together (-ho OUT); the first that takes a value takes the
            // rest of the argument, or the next one.
            for (qsizetype k = 1; k < a.size(); ++k) {
                const QString letter = a.mid(k, 1);
                const OptionDeclaration* o = find(letter);
                if (!o)
                    return QStringLiteral("unknown option -") + letter;
                if (!o->takesValue())
                    continue;
                // A value letter that ends the argument takes the next argument. Otherwise it
                // takes the rest of this one ("-oout.xlsx"). Either way no letters after it are
                // checked.
                if (k + 1 == a.size()) {
                    if (i + 1 >= list.size() || reserved(list[i + 1]))
                        return QStringLiteral("-") + letter + QStringLiteral(" needs a value");
                    ++i;
                }
                break;
            }
        }
    }
    // Only problems the checks above let through fall back to Qt's own error text.
    if (!parsed)
        return m_parser.errorText();
    return {};
}

// -h and --help are one declared option, so asking for its long name covers both.
bool CommandParser::helpRequested() const { return m_parser.isSet(QStringLiteral("help")); }

// Maps each option name as typed, in the order given and with repeats, to its declared name().
// Typed names that match no declaration are dropped.
QStringList CommandParser::optionsInOrder() const {
    QStringList names;
    for (const QString& typed : m_parser.optionNames())
        if (const OptionDeclaration* o = find(typed))
            names << o->name();
    return names;
}

} // namespace tabvance::cli

#pragma once

// The declarations of tabvance-cli's commands and options. Parsing (through QCommandLineParser),
// every --help text and the manual page's test read these, so that an option exists, is
// documented and is parsed in one place.

#include <QCommandLineParser>
#include <QString>
#include <QStringList>

#include <ostream>
#include <string>
#include <vector>

namespace tabvance::cli {

struct OptionDeclaration {
    QStringList names;   // "o", "output": one letter is -o, more is --output; the last is the option's name
    QString valueName;   // what the value is called in the help ("N"); empty for an option without a value
    QString description; // one paragraph of the help
    QString name() const { return names.back(); }
    bool takesValue() const { return !valueName.isEmpty(); }
    // "-o, --output OUT" as the help shows it.
    QString syntax() const;
};

struct CommandDeclaration {
    QString name;        // "export"; empty for tabvance-cli itself
    QString synopsis;    // what follows the command and "[OPTIONS]" in the usage line
    QString summary;     // one line, for the list of commands
    QString description; // paragraphs before the options, "\n\n" between them
    std::vector<OptionDeclaration> options;
    QString notes; // paragraphs after the options
    // "tabvance-cli export" or "tabvance-cli".
    QString program() const;
};

const CommandDeclaration& mainCommand();
const CommandDeclaration& exportCommand();
const CommandDeclaration& inspectCommand();
// The commands that `tabvance-cli COMMAND` runs, in the help's order.
std::vector<const CommandDeclaration*> commands();

// The program's version, from CMake's project().
QString versionNumber();

// `tabvance-cli [COMMAND] --help`: usage line, description, options, notes; wrapped to 80 columns.
QString helpText(const CommandDeclaration& command);

// Exit statuses of every command.
enum ExitStatus {
    ExitOk = 0,
    ExitFailed = 1, // a document (or the output) failed
    ExitUsage = 2,
    ExitCut = 3, // every document exported, but some content was cut to the sheet's limits, or
                 // some damaged document was read only in part
};

// Writes "PROGRAM: CAUSE" and the hint to --help; returns ExitUsage.
int usageError(std::ostream& err, const CommandDeclaration& command, const QString& cause);

// The arguments of one command (without the command's name) parsed against its declarations.
class CommandParser {
public:
    explicit CommandParser(const CommandDeclaration& command);

    // Returns the one-line cause of a usage error, empty when the arguments are fine. A value
    // option given its value as the next argument must get a value: an argument that ends the
    // options ("--") or names one of the command's own options ("--split --layout") is not
    // taken as a value ("--split=--layout" still is).
    QString parse(const std::vector<std::string>& args);

    // True when -h or --help was given (also when parse() found a problem after it).
    bool helpRequested() const;
    bool isSet(const QString& name) const { return m_parser.isSet(name); }
    // The value given last.
    QString value(const QString& name) const { return m_parser.value(name); }
    // The options given, by name (OptionDeclaration::name()), in the order given, repeats included.
    QStringList optionsInOrder() const;
    // The values of the option, in the order given.
    QStringList values(const QString& name) const { return m_parser.values(name); }
    QStringList positionalArguments() const { return m_parser.positionalArguments(); }

private:
    const OptionDeclaration* find(const QString& typedName) const;

    const CommandDeclaration& m_command;
    QCommandLineParser m_parser;
};

} // namespace tabvance::cli

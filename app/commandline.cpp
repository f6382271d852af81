/*
 * Reads the program's arguments and supplies the help and version texts, building the parser
 * afresh in each call so the help lists exactly the options that parsing accepts. It also sets the
 * name, organisation and version the program is known by. Paths from the command line reach the
 * main window through the same handler as a drag and drop, after being made absolute.
 */
#include "app/commandline.h"

#include "app/form1.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>

namespace {

// The one parser behind parsing and the help text, so that both always agree.
struct Parser {
    QCommandLineParser parser;
    // The option objects are kept so that isSet can be asked about them after parsing.
    QCommandLineOption help;
    QCommandLineOption version;

    // Not addHelpOption(): it also offers --help-all, whose list of the toolkit's own options
    // needs the display that --help must do without.
    Parser()
        : help(QStringList{QStringLiteral("h"), QStringLiteral("help")},
               QCoreApplication::translate("CommandLine", "Displays this help.")),
          version(QStringList{QStringLiteral("v"), QStringLiteral("version")},
                  QCoreApplication::translate("CommandLine", "Displays the version.")) {
        parser.addOption(help);
        parser.addOption(version);
        parser.setApplicationDescription(QCoreApplication::translate(
            "CommandLine",
            "Moves the tables or the whole text of many Word documents into one spreadsheet workbook.\n"
            "Files and folders named here are added to the list, folders with every file in them\n"
            "and below them, as a drop on the list adds them."));
        parser.addPositionalArgument(
            QStringLiteral("files"),
            QCoreApplication::translate("CommandLine", "Documents and folders to add to the list."),
            QStringLiteral("[FILE|FOLDER...]"));
    }
};

} // namespace

CommandLine parseCommandLine(const QStringList& arguments) {
    Parser p;
    CommandLine line;
    // parse() reports a failure instead of printing it and exiting, as process() would, so the
    // caller decides what to show.
    const bool parsed = p.parser.parse(arguments);
    // Help is checked before the parse result, so "--bogus --help" still yields Help and not an
    // error.
    if (p.parser.isSet(p.help)) {
        line.action = CommandLine::Action::Help;
    } else if (p.parser.isSet(p.version)) {
        line.action = CommandLine::Action::Version;
    } else if (!parsed) {
        line.action = CommandLine::Action::Error;
        line.error = p.parser.errorText();
    } else {
        // Paths are kept as typed; they are made absolute only when they are added to the list.
        line.paths = p.parser.positionalArguments();
    }
    return line;
}

QString commandLineHelp() {
    Parser p;
    return p.parser.helpText();
}

QString versionText() {
    // Name and version are the values setApplicationIdentity stores, so it must run first.
    return QCoreApplication::applicationName() + QLatin1Char(' ') + QCoreApplication::applicationVersion() +
           QLatin1Char('\n');
}

void setApplicationIdentity() {
    QCoreApplication::setOrganizationName(QStringLiteral("Orlwyn"));
    QCoreApplication::setApplicationName(QStringLiteral("Tabvance"));
    // The version comes from a compile-time macro.
    QCoreApplication::setApplicationVersion(QStringLiteral(TABVANCE_VERSION));
}

void addCommandLinePaths(Form1& form, const QStringList& paths) {
    QStringList dropped;
    // Resolved now against the current working folder, because the drop handler expects absolute
    // paths as a real drop supplies.
    for (const QString& path : paths)
        dropped << QFileInfo(path).absoluteFilePath();
    form.ListView1_OLEDragDrop(dropped);
}

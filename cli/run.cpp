/*
 * Dispatches tabvance-cli's arguments by the first one: export and inspect get the rest, help
 * prints the main or a named command's help, and an argument starting with "-" is parsed against
 * the main command's options for --help and --version. Every other case ends in usageError, which
 * writes the cause and returns ExitUsage.
 */
#include "cli/run.h"

#include "cli/export.h"
#include "cli/inspect.h"
#include "cli/options.h"

namespace tabvance::cli {

namespace {

// Matches the exact, case-sensitive name, so "Export" finds nothing and yields null.
const CommandDeclaration* commandNamed(const std::string& name) {
    for (const CommandDeclaration* c : commands())
        if (c->name.toStdString() == name)
            return c;
    return nullptr;
}

int unknownCommand(std::ostream& err, const std::string& name) {
    return usageError(err, mainCommand(),
                      QStringLiteral("unknown command \"") + QString::fromStdString(name) +
                          QStringLiteral("\" (the commands are export and inspect)"));
}

} // namespace

int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, bool errIsTerminal) {
    if (args.empty())
        return usageError(err, mainCommand(), QStringLiteral("name a command: export or inspect"));
    const std::string& first = args.front();
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    if (first == "export")
        return runExport(rest, out, err, errIsTerminal);
    if (first == "inspect")
        return runInspect(rest, out, err);
    if (first == "help") { // `help` and `help COMMAND`, besides --help
        if (rest.empty()) {
            out << helpText(mainCommand()).toStdString();
            return ExitOk;
        }
        // Only the first argument after help is looked at; any further ones are ignored.
        const CommandDeclaration* command = commandNamed(rest.front());
        if (!command)
            return unknownCommand(err, rest.front());
        out << helpText(*command).toStdString();
        return ExitOk;
    }
    // The size check lets a lone "-" fall through to be reported as an unknown command.
    if (first.size() > 1 && first[0] == '-') {
        CommandParser parser(mainCommand());
        // The whole of args is parsed, first included, because first is itself an option here.
        const QString problem = parser.parse(args);
        // Checked before the problem so that "--help --bogus" still prints help and exits with
        // ExitOk.
        if (parser.helpRequested()) {
            out << helpText(mainCommand()).toStdString();
            return ExitOk;
        }
        if (!problem.isEmpty())
            return usageError(err, mainCommand(), problem);
        if (parser.isSet(QStringLiteral("version"))) {
            out << "tabvance-cli " << versionNumber().toStdString() << '\n';
            return ExitOk;
        }
        return usageError(err, mainCommand(),
                          QStringLiteral("name a command before its arguments: export or inspect"));
    }
    return unknownCommand(err, first);
}

} // namespace tabvance::cli

// tabvance-cli: dispatches to one subcommand.

#include "cli/export.h"
#include "cli/inspect.h"

#include <cstring>
#include <unistd.h>
#include <iostream>
#include <string>
#include <vector>

namespace {

struct Command {
    const char* name;
    const char* summary;
    int (*run)(const std::vector<std::string>& args);
};

int inspect(const std::vector<std::string>& args) { return tabvance::cli::runInspect(args, std::cout, std::cerr); }
int exportDocuments(const std::vector<std::string>& args) {
    return tabvance::cli::runExport(args, std::cout, std::cerr, ::isatty(STDERR_FILENO) == 1);
}

const Command kCommands[] = {
    {"export", "export [--tables] [--split none|space|comma|tab|TEXT] [--layout single|per-file] [--ext EXT]\n"
               "         [--force] -o OUT.xlsx|OUT.csv INPUT...   export documents and folders into one workbook",
     exportDocuments},
    {"inspect", "inspect FILE...   print what Tabvance reads from each document (tables, text) as JSON", inspect},
};

int usage(std::ostream& out, int status) {
    out << "usage: tabvance-cli COMMAND [ARGUMENTS]\n\ncommands:\n";
    for (const Command& c : kCommands)
        out << "  " << c.summary << '\n';
    return status;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return usage(std::cerr, 2);
    const std::string name = argv[1];
    if (name == "--help" || name == "-h" || name == "help")
        return usage(std::cout, 0);
    for (const Command& c : kCommands)
        if (name == c.name)
            return c.run(std::vector<std::string>(argv + 2, argv + argc));
    std::cerr << "tabvance-cli: unknown command \"" << name << "\"\n";
    return usage(std::cerr, 2);
}

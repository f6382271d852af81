#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace tabvance::cli {

// tabvance-cli as a whole: `tabvance-cli COMMAND ...`, `--help`, `help [COMMAND]`, `--version`.
// args are the arguments after the program's name; out and err stand for standard output and
// error, and errIsTerminal says whether progress may be drawn on err. Returns the exit status
// (cli/options.h).
int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, bool errIsTerminal);

} // namespace tabvance::cli

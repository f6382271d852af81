#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace tabvance::cli {

// `tabvance-cli export`: the export run without a window.
//   tabvance-cli export [--tables] [--split none|space|comma|tab|TEXT] [--layout single|per-file]
//                       [--ext EXT] [--jobs N] [--force] -o OUT.xlsx|OUT.csv INPUT...
// Inputs are documents and folders (a folder is walked like a folder dropped on the list; with
// --ext only the files the folder scan's extension rule matches). --jobs N reads documents ahead
// on N threads (default: one a core; 0 reads each in its turn). Progress goes to err when it
// is a terminal; every failure is printed with the file, the cause and the step; a summary line
// ends the run. Returns 0 when every document was exported, 1 when any failed, 2 on a usage
// error. Never asks a question and never overwrites OUT without --force.
int runExport(const std::vector<std::string>& args, std::ostream& out, std::ostream& err, bool errIsTerminal);

} // namespace tabvance::cli

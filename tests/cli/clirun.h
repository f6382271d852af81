#pragma once

// tabvance-cli run in-process, as main() runs it: the arguments after the program's name, with
// standard output and error caught.

#include "cli/run.h"

#include <sstream>
#include <string>
#include <vector>

namespace clitest {

struct CliResult {
    int status = -1;
    std::string out;
    std::string err;
};

inline CliResult runCli(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    CliResult r;
    r.status = tabvance::cli::run(args, out, err, false);
    r.out = out.str();
    r.err = err.str();
    return r;
}

// "export --tables -o x" for a trace.
inline std::string joined(const std::vector<std::string>& args) {
    std::string s;
    for (const std::string& a : args)
        s += (s.empty() ? "" : " ") + (a.empty() ? std::string("''") : a);
    return s;
}

} // namespace clitest

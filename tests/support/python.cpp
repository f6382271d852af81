/*
 * Finds and runs a Python 3 interpreter for tests through the shell. pythonWith() returns the
 * first of /usr/bin/python3 and the python3 on PATH that can import a module, and noPythonWith()
 * gives the message to show when neither can. runPython() runs a script with shell-quoted
 * arguments and returns everything it printed, or throws.
 */
#include "tests/support/python.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace testsupport {

namespace {

// Wraps the string in single quotes and turns each ' into '\'' (close, escaped quote, reopen), so
// it's becomes 'it'\''s'.
std::string shellQuoted(const std::string& s) {
    std::string out = "'";
    for (char c : s)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

} // namespace

std::optional<std::string> pythonWith(const std::string& module) {
    for (const char* candidate : {"/usr/bin/python3", "python3"}) {
        const std::string command =
            std::string(candidate) + " -c " + shellQuoted("import " + module) + " >/dev/null 2>&1";
        // A status of 0 means the import succeeded; the command's output was sent to /dev/null.
        if (std::system(command.c_str()) == 0)
            return std::string(candidate);
    }
    return std::nullopt;
}

std::string noPythonWith(const std::string& module) {
    return "needs a python3 that can import " + module +
           " (scripts/install-deps.sh installs Debian's "
           "python3 with openpyxl); neither /usr/bin/python3 nor the python3 on PATH can";
}

std::string runPython(const std::string& python, const std::filesystem::path& script,
                      const std::vector<std::string>& args) {
    std::string command = python + " " + shellQuoted(script.string());
    for (const std::string& arg : args)
        command += " " + shellQuoted(arg);
    // Merges stderr into the pipe so that a failing script's traceback ends up in the exception
    // text.
    command += " 2>&1";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        throw std::runtime_error("cannot run " + command);
    std::string out;
    std::array<char, 4096> buffer;
    while (const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe))
        out.append(buffer.data(), n);
    // A nonzero status from pclose throws, carrying everything the script printed.
    if (::pclose(pipe) != 0)
        throw std::runtime_error(command + " failed:\n" + out);
    return out;
}

} // namespace testsupport

#pragma once

// Runs the independent readers (Python scripts beside this file) on files the engine wrote.

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

namespace workbooktest {

inline std::string shellQuoted(const std::string& s) {
    std::string out = "'";
    for (char c : s)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// A Python 3 that can import the module, or nullopt. The distribution's python3 comes first:
// python3-openpyxl is installed for it, and a python3 earlier on PATH may lack it.
inline std::optional<std::string> pythonWith(const std::string& module) {
    for (const char* candidate : {"/usr/bin/python3", "python3"}) {
        std::string cmd = std::string(candidate) + " -c " + shellQuoted("import " + module) + " >/dev/null 2>&1";
        if (std::system(cmd.c_str()) == 0)
            return std::string(candidate);
    }
    return std::nullopt;
}

// Standard output of the script run on the file; throws when the script fails.
inline std::string runScript(const std::string& python, const std::string& script,
                             const std::filesystem::path& file) {
    std::string cmd = python + " " + shellQuoted(std::string(TABVANCE_WORKBOOK_SCRIPTS) + "/" + script) +
                      " " + shellQuoted(file.string()) + " 2>&1";
    std::FILE* pipe = ::popen(cmd.c_str(), "r");
    if (!pipe)
        throw std::runtime_error("cannot run " + cmd);
    std::string out;
    std::array<char, 4096> buf;
    while (std::size_t n = std::fread(buf.data(), 1, buf.size(), pipe))
        out.append(buf.data(), n);
    int status = ::pclose(pipe);
    if (status != 0)
        throw std::runtime_error(script + " failed on " + file.string() + ":\n" + out);
    return out;
}

} // namespace workbooktest

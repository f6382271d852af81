#pragma once

// Independent readers written in Python (openpyxl, the csv module) check files the engine wrote.
// Tests that need one skip, with the reason, where no python3 can import it.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

// A python3 that can import `module`, or nullopt. Debian's /usr/bin/python3 comes first:
// python3-openpyxl is installed for it, and a python3 earlier on PATH may lack it.
std::optional<std::string> pythonWith(const std::string& module);

// Why a test that needs `module` is skipped: GTEST_SKIP() << noPythonWith("openpyxl").
std::string noPythonWith(const std::string& module);

// Standard output and error of the script run with the arguments; throws std::runtime_error
// carrying that output when the script exits with a failure.
std::string runPython(const std::string& python, const std::filesystem::path& script,
                      const std::vector<std::string>& args);

} // namespace testsupport

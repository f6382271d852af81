#pragma once

#include <stdexcept>
#include <string>

namespace tabvance {

// A failure inside the engine. The message is UTF-8 and meant for the user as it stands: it
// names the file or object and the cause ("report.docx is not a Word document: ...").
class Error : public std::runtime_error {
public:
    explicit Error(const std::string& description) : std::runtime_error(description) {}
};

} // namespace tabvance

#pragma once

// Encrypts a PDF with qpdf itself (AES-256), as a form sent with a password is. Its own C++17
// library: qpdf 11's headers do not compile as C++20 with clang 14 and libstdc++ 12.

#include <string>

namespace testsupport::pdf {

// The file encrypted; an empty user password opens it without asking (an owner password only).
std::string encrypted(const std::string& bytes, const std::string& userPassword);

} // namespace testsupport::pdf

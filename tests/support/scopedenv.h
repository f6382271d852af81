#pragma once

#include <optional>
#include <string>

namespace testsupport {

// Sets an environment variable for as long as it lives, then puts back what was there (or
// nothing, when the variable was not set).
class ScopedEnv {
public:
    ScopedEnv(std::string name, const std::string& value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string m_name;
    std::optional<std::string> m_old;
};

} // namespace testsupport

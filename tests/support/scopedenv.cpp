/*
 * The constructor copies the old value into m_old before setenv, which may invalidate the pointer
 * getenv returned; the destructor restores that value with setenv, or unsets the variable when
 * m_old is empty.
 */
#include "tests/support/scopedenv.h"

#include <cstdlib>

namespace testsupport {

ScopedEnv::ScopedEnv(std::string name, const std::string& value) : m_name(std::move(name)) {
    if (const char* old = std::getenv(m_name.c_str()))
        m_old = old;
    ::setenv(m_name.c_str(), value.c_str(), 1);
}

ScopedEnv::~ScopedEnv() {
    if (m_old)
        ::setenv(m_name.c_str(), m_old->c_str(), 1);
    else
        ::unsetenv(m_name.c_str());
}

} // namespace testsupport

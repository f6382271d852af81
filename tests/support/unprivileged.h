#pragma once

// File permissions do not bind the superuser, and CI runs the suite as root: a test about an
// unreadable folder or an unwritable file runs its work through here so that it tests the same
// thing under any account.

#include <functional>
#include <string>

namespace testsupport {

// Runs `work` where file permissions bind and returns what it returns. For an ordinary user
// that is this process. As root it is a child process that has given up root for the user and
// group nobody (65534) with no supplementary groups; the files `work` needs must be reachable
// by others. Test assertions inside `work` would be lost in the child: return what is to be
// checked instead. Throws std::runtime_error when the child cannot give up root, `work`
// throws, or the child dies.
std::string runUnprivileged(const std::function<std::string()>& work);

} // namespace testsupport

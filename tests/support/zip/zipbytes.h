#pragma once

// ZIP archives built in memory from (name, content) pairs, for the code that needs a package
// to feed the document engine: the tests' builders, the benchmarks and the fuzzers.

#include <string>
#include <utility>
#include <vector>

namespace testsupport {

using ZipEntries = std::vector<std::pair<std::string, std::string>>;

// A ZIP archive of the entries, in order; each is deflated unless `stored` names it (an
// OpenDocument's mimetype must be stored). A name given twice keeps the last content.
// Throws std::runtime_error when libzip refuses an entry.
std::string zipBytes(const ZipEntries& entries, const std::vector<std::string>& stored = {});

// The same with every entry stored: the archive costs no compression, which is what a fuzzer
// running the engine millions of times wants.
std::string storedZipBytes(const ZipEntries& entries);

} // namespace testsupport

// libFuzzer target for the Word 97-2003 reader. The first byte says how the rest is read:
//   even: with tables, as the table layouts read; odd: text only, as the text layouts read.
// The rest is a whole file as readDocument gets it (seeds: .doc files of the shared corpus and
// .doc files that LibreOffice wrote from generated documents). A compound file has no
// checksums, so a mutated byte inside a stream's sector reaches the Word reader as it is: the
// FIB, the piece table, the property pages and the row definitions are all in reach.
// A crash, a leak, a hang, undefined behaviour or a result that breaks document.h's promises
// is a finding; a tabvance::Error is an answer.

#include "fuzz/support.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1)
        return 0;
    fuzzsupport::readAndCheck(std::string(reinterpret_cast<const char*>(data) + 1, size - 1), "fuzz.doc",
                              (data[0] & 1) == 0);
    return 0;
}

// libFuzzer target for the flat OpenDocument reader (.fodt: one XML file). The input is the
// file. Detection sends it to the flat reader while "<office:document" stays in its first
// 8 KB (the seeds have it); a mutation that loses it exercises the other paths of the
// detection, which is no loss. A crash, a leak, a hang, undefined behaviour or a result that
// breaks document.h's promises is a finding; a tabvance::Error is an answer.

#include "fuzz/support.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzsupport::readAndCheck(std::string(reinterpret_cast<const char*>(data), size), "fuzz.fodt");
    return 0;
}

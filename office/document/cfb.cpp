// The directory of a compound file (OLE2) container: enough to tell an encrypted OOXML package
// (EncryptionInfo + EncryptedPackage streams) from a Word 97-2003 document or a workbook.

#include "office/document/internal.h"

#include <cstring>

namespace tabvance::office::detail {
namespace {

std::uint32_t u32(std::string_view b, std::size_t at) {
    if (at + 4 > b.size())
        return 0xFFFFFFFFu;
    const auto* p = reinterpret_cast<const unsigned char*>(b.data() + at);
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::uint16_t u16(std::string_view b, std::size_t at) {
    if (at + 2 > b.size())
        return 0;
    const auto* p = reinterpret_cast<const unsigned char*>(b.data() + at);
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

} // namespace

std::vector<std::string> compoundFileEntries(std::string_view b) {
    std::vector<std::string> names;
    if (b.size() < 512 || std::memcmp(b.data(), "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) != 0)
        return names;
    const std::uint16_t shift = u16(b, 0x1E);
    if (shift != 9 && shift != 12)
        return names;
    const std::size_t sectorSize = std::size_t{1} << shift;
    const std::size_t maxSectors = b.size() / sectorSize + 1;
    auto sectorOffset = [&](std::uint32_t s) { return (static_cast<std::size_t>(s) + 1) * sectorSize; };

    // The FAT's own sectors, from the header's DIFAT and the DIFAT chain.
    std::vector<std::uint32_t> fatSectors;
    for (int i = 0; i < 109; ++i) {
        const std::uint32_t s = u32(b, 0x4C + 4 * static_cast<std::size_t>(i));
        if (s < 0xFFFFFFFAu)
            fatSectors.push_back(s);
    }
    std::uint32_t difat = u32(b, 0x44);
    for (std::size_t guard = 0; difat < 0xFFFFFFFAu && guard < maxSectors; ++guard) {
        const std::size_t off = sectorOffset(difat);
        if (off + sectorSize > b.size())
            break;
        const std::size_t per = sectorSize / 4 - 1;
        for (std::size_t i = 0; i < per; ++i) {
            const std::uint32_t s = u32(b, off + 4 * i);
            if (s < 0xFFFFFFFAu)
                fatSectors.push_back(s);
        }
        difat = u32(b, off + 4 * per);
    }
    const std::size_t perFat = sectorSize / 4;
    auto next = [&](std::uint32_t s) -> std::uint32_t {
        const std::size_t which = s / perFat;
        if (which >= fatSectors.size())
            return 0xFFFFFFFEu;
        return u32(b, sectorOffset(fatSectors[which]) + 4 * (s % perFat));
    };

    std::uint32_t dir = u32(b, 0x30);
    for (std::size_t guard = 0; dir < 0xFFFFFFFAu && guard < maxSectors; ++guard) {
        const std::size_t off = sectorOffset(dir);
        if (off + sectorSize > b.size())
            break;
        for (std::size_t e = 0; e + 128 <= sectorSize; e += 128) {
            const std::size_t at = off + e;
            const std::uint8_t type = static_cast<std::uint8_t>(b[at + 0x42]);
            const std::uint16_t len = u16(b, at + 0x40);
            if (type == 0 || len < 2 || len > 64)
                continue;
            // UTF-16LE with its terminating NUL counted in len.
            names.push_back(decodeUtf16(b.substr(at, (len - 1u) / 2 * 2), false));
        }
        dir = next(dir);
    }
    return names;
}

} // namespace tabvance::office::detail

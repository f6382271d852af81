// Compound files (OLE2): the container of Word 97-2003 documents, and of encrypted OOXML
// packages (EncryptionInfo + EncryptedPackage streams). Everything the file says about itself
// (sector numbers, chains, sizes, directory links) is checked against the file before use: a
// chain that loops or leaves the file, a stream larger than its chain, or a directory that
// links back on itself is damage, not something to follow. A file cut short is another matter:
// a chain that runs on into sectors the FAT counts but the file no longer holds ends where the
// file ends, and the stream is what the file still has of it (readInPart says so).

#include "office/document/internal.h"

#include <cstring>

namespace tabvance::office::detail {
namespace {

constexpr std::uint32_t kEndOfChain = 0xFFFFFFFEu;
constexpr std::uint32_t kMaxRegularSector = 0xFFFFFFFAu;
constexpr std::uint32_t kNoStream = 0xFFFFFFFFu;
constexpr std::size_t kDirEntry = 128;

std::uint32_t u32(std::string_view b, std::size_t at) {
    if (at > b.size() || b.size() - at < 4)
        return kNoStream;
    const auto* p = reinterpret_cast<const unsigned char*>(b.data() + at);
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::uint16_t u16(std::string_view b, std::size_t at) {
    if (at > b.size() || b.size() - at < 2)
        return 0;
    const auto* p = reinterpret_cast<const unsigned char*>(b.data() + at);
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

} // namespace

CompoundFile::CompoundFile(std::string_view bytes, std::string name)
    : m_bytes(bytes), m_name(std::move(name)) {
    if (bytes.size() < 512 || std::memcmp(bytes.data(), "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) != 0)
        damaged("the header is missing");
    const std::uint16_t shift = u16(bytes, 0x1E);
    if (shift != 9 && shift != 12)
        damaged("the sector size is invalid");
    if (u16(bytes, 0x20) != 6)
        damaged("the mini sector size is invalid");
    m_sectorSize = std::size_t{1} << shift;
    m_sectors = bytes.size() > m_sectorSize ? (bytes.size() - m_sectorSize) / m_sectorSize : 0;
    m_miniCutoff = u32(bytes, 0x38);

    // The FAT's own sectors: the header's 109, then the DIFAT chain.
    std::vector<std::uint32_t> fatSectors;
    for (std::size_t i = 0; i < 109; ++i) {
        const std::uint32_t s = u32(bytes, 0x4C + 4 * i);
        if (s < kMaxRegularSector)
            fatSectors.push_back(s);
    }
    std::vector<bool> seen(m_sectors, false);
    std::uint32_t difat = u32(bytes, 0x44);
    const std::size_t perDifat = m_sectorSize / 4 - 1;
    while (difat < kMaxRegularSector) {
        const std::string_view s = sector(difat, seen);
        for (std::size_t i = 0; i < perDifat; ++i) {
            const std::uint32_t f = u32(s, 4 * i);
            if (f < kMaxRegularSector)
                fatSectors.push_back(f);
        }
        difat = u32(s, 4 * perDifat);
    }
    if (fatSectors.size() > m_sectors)
        damaged("its FAT is larger than the file");
    m_fat.reserve(fatSectors.size() * (m_sectorSize / 4));
    for (std::uint32_t f : fatSectors) {
        const std::string_view s = sector(f, seen);
        for (std::size_t i = 0; i + 4 <= s.size(); i += 4)
            m_fat.push_back(u32(s, i));
    }

    const std::string directory = chain(u32(bytes, 0x30), std::numeric_limits<std::uint64_t>::max(), false);
    m_entries.reserve(directory.size() / kDirEntry);
    for (std::size_t at = 0; at + kDirEntry <= directory.size(); at += kDirEntry) {
        const std::string_view e = std::string_view(directory).substr(at, kDirEntry);
        Entry entry;
        entry.type = static_cast<std::uint8_t>(e[0x42]);
        const std::uint16_t len = u16(e, 0x40);
        if (entry.type != 0 && len >= 2 && len <= 64)
            entry.name = decodeUtf16(e.substr(0, (len - 1u) / 2 * 2), false); // NUL counted in len
        entry.left = u32(e, 0x44);
        entry.right = u32(e, 0x48);
        entry.child = u32(e, 0x4C);
        entry.start = u32(e, 0x74);
        entry.size = u32(e, 0x78);
        if (shift == 12) // version 4 keeps 64-bit sizes; version 3's high half is undefined
            entry.size |= static_cast<std::uint64_t>(u32(e, 0x7C)) << 32;
        m_entries.push_back(std::move(entry));
    }
    if (m_entries.empty() || m_entries[0].type != 5)
        damaged("its root storage is missing");

    // The mini stream (the root entry's chain) and the mini FAT, for streams below the cutoff.
    const Entry& root = m_entries[0];
    if (root.start < kMaxRegularSector && root.size > 0) {
        m_miniStream = chain(root.start, root.size, false);
        m_miniStreamCut = !m_readInPart.empty();
    }
    const std::uint32_t miniFatStart = u32(bytes, 0x3C);
    if (miniFatStart < kMaxRegularSector) {
        const std::string miniFat = chain(miniFatStart, std::numeric_limits<std::uint64_t>::max(), false);
        m_miniFat.reserve(miniFat.size() / 4);
        for (std::size_t i = 0; i + 4 <= miniFat.size(); i += 4)
            m_miniFat.push_back(u32(miniFat, i));
    }
}

void CompoundFile::damaged(const std::string& why) const {
    fail(m_name, "is damaged: its compound file (OLE2) structure cannot be read (" + why + ")");
}

std::string_view CompoundFile::sector(std::uint32_t s, std::vector<bool>& seen) const {
    if (s >= m_sectors)
        damaged("a sector lies beyond the end of the file");
    if (seen[s])
        damaged("a chain of sectors loops");
    seen[s] = true;
    return m_bytes.substr((static_cast<std::size_t>(s) + 1) * m_sectorSize, m_sectorSize);
}

std::string CompoundFile::chain(std::uint32_t start, std::uint64_t size, bool mini) const {
    const std::size_t unit = mini ? 64 : m_sectorSize;
    const std::vector<std::uint32_t>& fat = mini ? m_miniFat : m_fat;
    const std::size_t units = mini ? m_miniStream.size() / 64 : m_sectors;
    // Sectors the FAT describes, which a whole file holds; past `units` the file was cut short.
    const std::size_t described = mini ? (m_miniStreamCut ? fat.size() : units) : std::max(units, fat.size());
    const bool bounded = size != std::numeric_limits<std::uint64_t>::max();
    if (bounded && size > static_cast<std::uint64_t>(described) * unit)
        damaged("a stream is larger than the file");
    std::string out;
    if (bounded)
        out.reserve(static_cast<std::size_t>(
            std::min<std::uint64_t>(size, static_cast<std::uint64_t>(units) * unit)));
    std::vector<bool> seen(units, false);
    std::uint32_t s = start;
    bool cut = false;
    while (s != kEndOfChain && (!bounded || out.size() < size)) {
        if (s >= units && s < described && s < fat.size()) {
            // The file ends before this sector: what it holds of it is the stream's last part.
            const std::size_t from = mini ? 0 : (static_cast<std::size_t>(s) + 1) * m_sectorSize;
            if (!mini && s == units && from < m_bytes.size())
                out.append(m_bytes.substr(from, m_sectorSize));
            cut = true;
            break;
        }
        if (s >= units || s >= fat.size())
            damaged("a chain of sectors leaves the file");
        if (seen[s])
            damaged("a chain of sectors loops");
        seen[s] = true;
        if (mini)
            out.append(m_miniStream, static_cast<std::size_t>(s) * 64, 64);
        else
            out.append(m_bytes.substr((static_cast<std::size_t>(s) + 1) * m_sectorSize, m_sectorSize));
        s = fat[s];
    }
    if (cut) {
        m_readInPart = "the file ends before its last sector";
        if (bounded && out.size() > size)
            out.resize(static_cast<std::size_t>(size));
        return out;
    }
    if (bounded) {
        if (out.size() < size)
            damaged("a stream is longer than its chain of sectors");
        out.resize(static_cast<std::size_t>(size));
    }
    return out;
}

std::vector<std::string> CompoundFile::entryNames() const {
    std::vector<std::string> names;
    for (const Entry& e : m_entries)
        if (e.type != 0 && !e.name.empty())
            names.push_back(e.name);
    return names;
}

std::optional<std::string> CompoundFile::stream(std::string_view name) const {
    // The root storage's children: a tree through left and right siblings from its child.
    std::vector<std::uint32_t> pending{m_entries[0].child};
    std::vector<bool> seen(m_entries.size(), false);
    while (!pending.empty()) {
        const std::uint32_t i = pending.back();
        pending.pop_back();
        if (i == kNoStream)
            continue;
        if (i >= m_entries.size() || seen[i])
            damaged("its directory links outside itself or back on itself");
        seen[i] = true;
        const Entry& e = m_entries[i];
        if (e.type == 2 && e.name == name) {
            if (e.size == 0)
                return std::string();
            return chain(e.start, e.size, e.size < m_miniCutoff);
        }
        pending.push_back(e.left);
        pending.push_back(e.right);
    }
    return std::nullopt;
}

std::vector<std::string> compoundFileEntries(std::string_view b) {
    try {
        return CompoundFile(b, std::string()).entryNames();
    } catch (const tabvance::Error&) {
        return {};
    }
}

} // namespace tabvance::office::detail

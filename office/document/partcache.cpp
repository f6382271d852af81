// The cache of parts that many documents share (internal.h says what it keeps and why).

#include "office/document/internal.h"

#include <list>
#include <mutex>

namespace tabvance::office::detail {

namespace {

// Each key field is mixed in by a multiply and an xor with an odd 64-bit constant, and the last
// step xors the high bits down so that a 32-bit size_t still depends on them.
struct KeyHash {
    std::size_t operator()(const PartCache::Key& k) const {
        std::uint64_t h = k.crc;
        h = h * 0x9E3779B97F4A7C15ull ^ k.size;
        h = h * 0x9E3779B97F4A7C15ull ^ k.packedSize;
        h = h * 0x9E3779B97F4A7C15ull ^ k.method;
        return static_cast<std::size_t>(h ^ (h >> 29));
    }
};

// Keys seen once are remembered up to this many; then the record starts again.
constexpr std::size_t kMaxSeen = 8192;
// This is added to every entry's size so that many small parts still count toward kMaxBytes; a
// 100-byte packed part counts as 356 bytes.
constexpr std::size_t kEntryOverhead = 256;

} // namespace

// The entries are kept in order of recent use, and index maps each key to its list node. std::list
// iterators stay valid across splice and across erasing other nodes. The field bytes is the sum of
// every Entry::bytes, and mutex guards all of these.
struct PartCache::Impl {
    struct Entry {
        Key key;
        std::string packed;
        // There is one slot per SharedKind, filled by attach and null until then.
        std::shared_ptr<const SharedPartData> data[static_cast<int>(SharedKind::Count)];
        std::size_t bytes = 0;
    };
    using List = std::list<Entry>; // most recently used first

    std::mutex mutex;
    List entries;
    std::unordered_map<Key, List::iterator, KeyHash> index;
    std::unordered_set<Key, KeyHash> seen;
    std::size_t bytes = 0;
    std::uint64_t hits = 0;

    // The caller must hold mutex. splice relinks the node without copying it, so the iterator in
    // index stays valid.
    Entry* touch(const Key& key) {
        const auto at = index.find(key);
        if (at == index.end())
            return nullptr;
        entries.splice(entries.begin(), entries, at->second);
        return &entries.front();
    }

    // Drops the least recently used entries, never the first one, until the bounds hold.
    void trim() {
        // The front entry is the one just added or touched, so the newest part survives even when
        // it alone is over the bounds.
        while (entries.size() > 1 && (bytes > kMaxBytes || entries.size() > kMaxEntries)) {
            bytes -= entries.back().bytes;
            index.erase(entries.back().key);
            entries.pop_back();
        }
    }
};

PartCache::PartCache() : m_impl(std::make_unique<Impl>()) {}
PartCache::~PartCache() = default;

PartCache& PartCache::instance() {
    static PartCache cache;
    return cache;
}

bool PartCache::has(const Key& key) {
    const std::lock_guard lock(m_impl->mutex);
    return m_impl->index.count(key) != 0;
}

// Touching happens before the bytes are compared, so a key that matches with different packed
// bytes is a miss, yet it still moves to the front.
bool PartCache::find(const Key& key, std::string_view packed) {
    const std::lock_guard lock(m_impl->mutex);
    const Impl::Entry* e = m_impl->touch(key);
    if (!e || std::string_view(e->packed) != packed)
        return false;
    ++m_impl->hits;
    return true;
}

std::shared_ptr<const SharedPartData> PartCache::derived(const Key& key, std::string_view packed,
                                                         SharedKind kind) {
    const std::lock_guard lock(m_impl->mutex);
    const Impl::Entry* e = m_impl->touch(key);
    if (!e || std::string_view(e->packed) != packed || !e->data[static_cast<int>(kind)])
        return nullptr;
    ++m_impl->hits;
    return e->data[static_cast<int>(kind)];
}

// This returns true only on the second sighting of an uncached key. The first call records the key
// and returns false, the second erases it and returns true, and a third starts over.
bool PartCache::seenAgain(const Key& key) {
    const std::lock_guard lock(m_impl->mutex);
    if (m_impl->index.count(key))
        return false; // kept already (with other packed bytes: the first keeps its place)
    if (m_impl->seen.erase(key))
        return true;
    if (m_impl->seen.size() >= kMaxSeen)
        m_impl->seen.clear();
    m_impl->seen.insert(key);
    return false;
}

// The size check runs before locking, and an existing key keeps its entry and bytes.
void PartCache::remember(const Key& key, std::string packed) {
    if (packed.size() > kMaxBytes / 8)
        return;
    const std::lock_guard lock(m_impl->mutex);
    if (m_impl->index.count(key))
        return;
    // The entry's bytes are set after insertion because they come from the moved-in string.
    m_impl->entries.push_front(Impl::Entry{key, std::move(packed), {}, 0});
    Impl::Entry& e = m_impl->entries.front();
    e.bytes = e.packed.size() + kEntryOverhead;
    m_impl->bytes += e.bytes;
    m_impl->index.emplace(key, m_impl->entries.begin());
    m_impl->trim();
}

void PartCache::attach(const Key& key, std::string_view packed, SharedKind kind,
                       std::shared_ptr<const SharedPartData> data) {
    if (!data || data->bytes() > kMaxBytes / 4)
        return;
    const std::lock_guard lock(m_impl->mutex);
    // Touching moves the entry to the front, so the trim below cannot drop it.
    Impl::Entry* e = m_impl->touch(key);
    if (!e || std::string_view(e->packed) != packed)
        return;
    auto& slot = e->data[static_cast<int>(kind)];
    const std::size_t before = slot ? slot->bytes() : 0;
    const std::size_t after = data->bytes();
    slot = std::move(data);
    // Replacing a slot swaps the old size for the new one: an entry at 1356 bytes with a 1000-byte
    // slot replaced by 400 bytes becomes 756.
    e->bytes = e->bytes - before + after;
    m_impl->bytes = m_impl->bytes - before + after;
    m_impl->trim();
}

// hits is left as it was, so stats keep counting across a clear.
void PartCache::clear() {
    const std::lock_guard lock(m_impl->mutex);
    m_impl->entries.clear();
    m_impl->index.clear();
    m_impl->seen.clear();
    m_impl->bytes = 0;
}

PartCache::Stats PartCache::stats() {
    const std::lock_guard lock(m_impl->mutex);
    return {m_impl->entries.size(), m_impl->bytes, m_impl->hits};
}

} // namespace tabvance::office::detail

namespace tabvance::office {

SharedPartStats sharedPartStats() {
    const detail::PartCache::Stats s = detail::PartCache::instance().stats();
    return {s.entries, s.bytes, s.hits};
}

} // namespace tabvance::office

// ZIP packages: libzip, from memory, with size limits checked before anything is inflated.

#include "office/document/internal.h"

#include <zip.h>

#include <algorithm>
#include <cctype>
#include <utility>

namespace tabvance::office::detail {

namespace {

std::string megabytes(std::uint64_t bytes) {
    // Rounds up to whole megabytes, so 1 byte gives "1 MB", 1048576 bytes gives "1 MB" and 1048577
    // bytes gives "2 MB".
    const std::uint64_t mb = (bytes + (1u << 20) - 1) >> 20;
    return std::to_string(mb) + " MB";
}

std::string zipErrorText(zip_error_t* error) {
    // Falls back to fixed text when libzip returns no message.
    const char* s = zip_error_strerror(error);
    return s ? s : "unknown error";
}

} // namespace

// Opens the bytes as a read-only archive; m_fileBytes keeps the file size for the package-wide
// ratio test in checkedSize.
Package::Package(std::string_view bytes, std::string name, bool share)
    : m_name(std::move(name)), m_fileBytes(bytes.size()), m_share(share) {
    zip_error_t error;
    zip_error_init(&error);
    // A freep of 0 means libzip does not take ownership of the bytes, so the caller's buffer must
    // stay valid while the package is used.
    zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    if (!source) {
        const std::string text = zipErrorText(&error);
        zip_error_fini(&error);
        fail(m_name, "cannot be read: " + text);
    }
    m_zip = zip_open_from_source(source, ZIP_RDONLY, &error);
    if (!m_zip) {
        const int code = zip_error_code_zip(&error);
        const std::string text = zipErrorText(&error);
        // The failed open did not take the source, so it is released here.
        zip_source_free(source);
        zip_error_fini(&error);
        // A local-header signature at the start of a file that libzip still rejects as not-a-ZIP
        // points to a truncated archive rather than a wrong file type.
        if (code == ZIP_ER_NOZIP && bytes.substr(0, 4) == std::string_view("PK\x03\x04", 4))
            fail(m_name, "is damaged: the ZIP package is incomplete (its central directory is missing)");
        if (code == ZIP_ER_NOZIP)
            fail(m_name, "is not a Word document: the file is not a ZIP package");
        fail(m_name, "is damaged: the ZIP package cannot be opened (" + text + ")");
    }
    zip_error_fini(&error);
}

Package::~Package() {
    // zip_discard closes the read-only archive without writing anything back.
    if (m_zip)
        zip_discard(m_zip);
}

// Returns the entry index, or a negative value when the part is absent or empty; lookup ignores
// case.
long long Package::locate(const std::string& part) const {
    if (part.empty())
        return -1;
    zip_int64_t index = zip_name_locate(m_zip, part.c_str(), ZIP_FL_NOCASE);
    // Archives that store names with a leading slash are matched too, so "word/document.xml" can
    // find "/word/document.xml".
    if (index < 0 && part.front() != '/')
        index = zip_name_locate(m_zip, ("/" + part).c_str(), ZIP_FL_NOCASE);
    return index;
}

bool Package::has(const std::string& part) const { return locate(part) >= 0; }

std::vector<std::string> Package::partNames() const {
    std::vector<std::string> names;
    const zip_int64_t count = zip_get_num_entries(m_zip, 0);
    // Entries whose name libzip cannot return are skipped here; verify() treats them as damage.
    for (zip_int64_t i = 0; i < count; ++i)
        if (const char* n = zip_get_name(m_zip, static_cast<zip_uint64_t>(i), 0))
            names.emplace_back(n);
    return names;
}

// Checks the package layout, then unpacks every .xml and .rels entry up front, so damage surfaces
// before any part is used and the bytes wait in m_cache for read().
void Package::verify() {
    std::vector<std::string> names = partNames();
    for (auto& n : names)
        for (char& c : n)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    std::sort(names.begin(), names.end());
    // After lowercasing and sorting, a name can be compared with its neighbour: "word/a.xml"
    // followed by "word/a.xml/b.xml" is refused because one entry is both a part and a folder.
    for (std::size_t i = 0; i + 1 < names.size(); ++i)
        if (!names[i].empty() && names[i].back() != '/' && names[i + 1].size() > names[i].size() &&
            names[i + 1].compare(0, names[i].size(), names[i]) == 0 && names[i + 1][names[i].size()] == '/')
            fail(m_name, "is damaged: the package is not valid (" + names[i] +
                             " is both a part and the folder of another part)");
    const zip_int64_t count = zip_get_num_entries(m_zip, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* n = zip_get_name(m_zip, static_cast<zip_uint64_t>(i), 0);
        if (!n)
            fail(m_name, "is damaged: a ZIP entry has no readable name");
        const std::string_view name = n;
        // Compares case-insensitively against a suffix that must be given in lowercase.
        auto endsWith = [&](std::string_view suffix) {
            if (name.size() < suffix.size())
                return false;
            for (std::size_t k = 0; k < suffix.size(); ++k)
                if (std::tolower(static_cast<unsigned char>(name[name.size() - suffix.size() + k])) !=
                    suffix[k])
                    return false;
            return true;
        };
        if (!endsWith(".xml") && !endsWith(".rels"))
            continue;
        // A part that an earlier document carried with the same packed bytes unpacked
        // correctly then, and does now: only the limits are checked again.
        if (m_share) {
            const std::optional<PartCache::Key> key = cacheKey(i);
            if (key && PartCache::instance().has(*key)) {
                const std::string* packed = packedBytes(i, *key);
                if (packed && PartCache::instance().find(*key, *packed)) {
                    // The size limits still apply and the size is added to the package total;
                    // m_vouched then stops later reads from counting it twice.
                    checkedSize(i, std::string(name), false);
                    m_vouched.insert(i);
                    continue;
                }
            }
        }
        // Unpacking here counts the size against the limits, exactly as a later read would.
        m_cache.emplace(i, read(std::string(name)));
    }
}

// Builds the sharing key from the entry's recorded sizes, checksum and method; returns nothing
// when any field is missing or the entry is encrypted.
std::optional<PartCache::Key> Package::cacheKey(long long index) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(m_zip, static_cast<zip_uint64_t>(index), 0, &st) != 0)
        return std::nullopt;
    constexpr zip_uint64_t needed =
        ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC | ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD;
    // Parts below kMinSize or above kMaxPartBytes, or whose packed size exceeds an eighth of
    // kMaxBytes, are never shared.
    if ((st.valid & needed) != needed || st.encryption_method != ZIP_EM_NONE ||
        st.size < PartCache::kMinSize || st.size > kMaxPartBytes || st.comp_size > PartCache::kMaxBytes / 8)
        return std::nullopt;
    PartCache::Key key;
    key.size = st.size;
    key.packedSize = st.comp_size;
    key.crc = st.crc;
    key.method = st.comp_method;
    return key;
}

// The entry's bytes as stored in the package, not unpacked; nullptr when they cannot be read
// (the part is then read as usual, which reports what is wrong).
const std::string* Package::packedBytes(long long index, const PartCache::Key& key) {
    // Packed bytes are read once per index and kept in m_packed, so later lookups for the same
    // entry reuse the stored copy.
    if (const auto at = m_packed.find(index); at != m_packed.end())
        return &at->second;
    // ZIP_FL_COMPRESSED yields the stored stream without inflating it.
    zip_file_t* file = zip_fopen_index(m_zip, static_cast<zip_uint64_t>(index), ZIP_FL_COMPRESSED);
    if (!file)
        return nullptr;
    std::string packed(key.packedSize, '\0');
    std::uint64_t done = 0;
    bool ok = true;
    while (ok && done < key.packedSize) {
        const zip_int64_t n = zip_fread(file, packed.data() + done, key.packedSize - done);
        // A zero or negative read ends the loop and the bytes are not returned.
        ok = n > 0;
        done += ok ? static_cast<std::uint64_t>(n) : 0;
    }
    char extra;
    // Exactly one further read must return 0; an entry holding more than its recorded packed size
    // is not used.
    ok = ok && zip_fread(file, &extra, 1) == 0;
    zip_fclose(file);
    if (!ok)
        return nullptr;
    return &m_packed.emplace(index, std::move(packed)).first->second;
}

// Returns derived data from PartCache only when sharing is on, the part exists, its key is known
// and the stored packed bytes match; otherwise nullptr.
std::shared_ptr<const SharedPartData> Package::shared(const std::string& part, SharedKind kind) {
    const long long index = locate(part);
    if (!m_share || index < 0)
        return nullptr;
    const std::optional<PartCache::Key> key = cacheKey(index);
    if (!key || !PartCache::instance().has(*key))
        return nullptr;
    const std::string* packed = packedBytes(index, *key);
    std::shared_ptr<const SharedPartData> data =
        packed ? PartCache::instance().derived(*key, *packed, kind) : nullptr;
    if (!data)
        return nullptr;
    // What read() would have checked (a part verify() unpacked was checked then).
    if (m_cache.find(index) == m_cache.end())
        checkedSize(index, part, m_vouched.count(index) != 0);
    return data;
}

// Attaches derived data only to a key PartCache already holds; otherwise it does nothing.
void Package::share(const std::string& part, SharedKind kind, std::shared_ptr<const SharedPartData> data) {
    const long long index = locate(part);
    if (!m_share || index < 0)
        return;
    const std::optional<PartCache::Key> key = cacheKey(index);
    if (!key || !PartCache::instance().has(*key))
        return;
    if (const std::string* packed = packedBytes(index, *key))
        PartCache::instance().attach(*key, *packed, kind, std::move(data));
}

// Refuses encrypted entries, missing sizes, oversized parts and high inflate ratios; with counted
// set, the package totals are neither checked nor raised.
std::uint64_t Package::checkedSize(long long index, const std::string& part, bool counted) {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(m_zip, static_cast<zip_uint64_t>(index), 0, &st) != 0)
        fail(m_name, "is damaged: the ZIP entry of " + part + " cannot be read");
    if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
        fail(m_name, "is password-protected: Tabvance cannot read encrypted documents");
    if (!(st.valid & ZIP_STAT_SIZE) || !(st.valid & ZIP_STAT_COMP_SIZE))
        fail(m_name, "is damaged: the size of " + part + " is not recorded");
    const std::uint64_t size = st.size;
    if (size > kMaxPartBytes)
        fail(m_name, "is refused: " + part + " would unpack to " + megabytes(size) +
                         ", more than the limit of " + megabytes(kMaxPartBytes));
    // Integer division floors the ratio: 300 MB over 2 MB gives 150. A packed size of zero is
    // treated as 1, which avoids dividing by zero.
    if (size > kRatioFloorBytes && size / std::max<std::uint64_t>(st.comp_size, 1) > kMaxRatio)
        fail(m_name, "is refused: " + part + " would unpack to " + megabytes(size) + ", more than " +
                         std::to_string(kMaxRatio) + " times its packed size (a ZIP bomb?)");
    if (counted)
        return size;
    // m_bytesRead is the running total over every uncounted read of this package.
    if (m_bytesRead + size > kMaxPackageBytes)
        fail(m_name, "is refused: its parts would unpack to more than " + megabytes(kMaxPackageBytes));
    // Many parts each under the floor, or entries that share one packed stream, pass the test
    // above one by one: the parts read are held to the ratio together, against the file.
    if (m_bytesRead + size > kRatioFloorBytes &&
        (m_bytesRead + size) / std::max<std::uint64_t>(m_fileBytes, 1) > kMaxRatio)
        fail(m_name, "is refused: its parts would unpack to " + megabytes(m_bytesRead + size) +
                         ", more than " + std::to_string(kMaxRatio) +
                         " times the size of the file (a ZIP bomb?)");
    // Only uncounted reads add to the total, so verify() followed by read() counts a part once.
    m_bytesRead += size;
    return size;
}

std::string Package::read(const std::string& part) { return readPart(part, false); }

std::string Package::readAgain(const std::string& part) { return readPart(part, true); }

// Parts already unpacked by verify() are handed over once and then dropped from m_cache, so any
// later request unpacks again. With again set, the cache is bypassed and the part does not count
// toward the package totals.
std::string Package::readPart(const std::string& part, bool again) {
    const long long index = locate(part);
    if (index < 0)
        fail(m_name, "is damaged: the package has no part " + part);
    if (auto cached = m_cache.find(index); cached != m_cache.end() && !again) {
        std::string data = std::move(cached->second);
        m_cache.erase(cached);
        return data;
    }
    const std::uint64_t size = checkedSize(index, part, again || m_vouched.count(index) != 0);

    zip_file_t* file = zip_fopen_index(m_zip, static_cast<zip_uint64_t>(index), 0);
    if (!file) {
        zip_error_t* error = zip_get_error(m_zip);
        const int code = zip_error_code_zip(error);
        const std::string text = zipErrorText(error);
        // libzip reports encryption at open time through these codes, which get the password
        // message instead of damage.
        if (code == ZIP_ER_NOPASSWD || code == ZIP_ER_WRONGPASSWD || code == ZIP_ER_ENCRNOTSUPP)
            fail(m_name, "is password-protected: Tabvance cannot read encrypted documents");
        fail(m_name, "is damaged: " + part + " cannot be unpacked (" + text + ")");
    }
    std::string data(size, '\0');
    std::uint64_t done = 0;
    // Closes the entry before reporting, so the handle is released on every failure path.
    auto damaged = [&](const std::string& what) {
        zip_fclose(file);
        fail(m_name, "is damaged: " + part + " " + what);
    };
    while (done < size) {
        const zip_int64_t n = zip_fread(file, data.data() + done, size - done);
        if (n < 0)
            damaged("cannot be unpacked (" + zipErrorText(zip_file_get_error(file)) + ")");
        if (n == 0)
            damaged("is shorter than its recorded size");
        done += static_cast<std::uint64_t>(n);
    }
    char extra;
    // One extra byte beyond the recorded size must not exist; this catches entries that unpack
    // longer than their header claims.
    const zip_int64_t more = zip_fread(file, &extra, 1);
    if (more < 0)
        damaged("cannot be unpacked (" + zipErrorText(zip_file_get_error(file)) + ")");
    if (more > 0)
        damaged("is longer than its recorded size");
    zip_fclose(file);
    // It unpacked with a correct checksum: a part seen in an earlier document is kept.
    if (m_share && !again) {
        const std::optional<PartCache::Key> key = cacheKey(index);
        if (key && PartCache::instance().seenAgain(*key))
            if (const std::string* packed = packedBytes(index, *key))
                PartCache::instance().remember(*key, *packed);
    }
    return data;
}

} // namespace tabvance::office::detail

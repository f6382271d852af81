/*
 * Builds ZIP archives in memory with libzip. Each entry is added from its own buffer source into
 * an archive that writes to one more buffer source, which is kept alive past zip_close and then
 * read back into a string. The two public functions differ only in the predicate that picks which
 * entries are stored uncompressed. Each failure releases what was made and throws
 * std::runtime_error with libzip's reason.
 */
#include "tests/support/zip/zipbytes.h"

#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>

namespace testsupport {

namespace {

[[noreturn]] void fail(const std::string& what, zip_error_t* error) {
    // The message is built before zip_error_fini, which releases the error that the strerror text
    // belongs to.
    const std::string message = what + ": " + zip_error_strerror(error);
    zip_error_fini(error);
    throw std::runtime_error(message);
}

// Gives up on an archive being written, with libzip's reason.
[[noreturn]] void abandon(zip_t* z, zip_source_t* buffer, const std::string& what) {
    zip_error_t error;
    zip_error_init(&error);
    // The archive's error is copied first, because zip_discard frees the archive and its error
    // with it.
    zip_error_set(&error, zip_error_code_zip(zip_get_error(z)), zip_error_code_system(zip_get_error(z)));
    zip_discard(z);
    zip_source_free(buffer);
    fail(what, &error);
}

// The archive is written into a buffer source that outlives zip_close (zip_source_keep), and
// read back from it.
std::string build(const ZipEntries& entries, const std::function<bool(const std::string&)>& store) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (!buffer)
        fail("cannot create a ZIP buffer", &error);
    zip_t* z = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    if (!z) {
        zip_source_free(buffer);
        fail("cannot start a ZIP archive", &error);
    }
    // The extra reference lets zip_close, which frees the source the archive owns, leave buffer
    // readable; the final zip_source_free drops it.
    zip_source_keep(buffer);
    for (const auto& [name, content] : entries) {
        // With freep 0 the source refers to content without owning it, so entries must outlive
        // zip_close, which holds here.
        zip_source_t* part = zip_source_buffer(z, content.data(), content.size(), 0);
        if (!part)
            abandon(z, buffer, "cannot add " + name);
        const zip_int64_t index = zip_file_add(z, name.c_str(), part, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        if (index < 0) {
            // A source that zip_file_add rejects still belongs to the caller.
            zip_source_free(part);
            abandon(z, buffer, "cannot add " + name);
        }
        // With ZIP_FL_OVERWRITE a repeated name returns its earlier index, so the store choice
        // follows the last content given.
        if (store(name) &&
            zip_set_file_compression(z, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0) != 0)
            abandon(z, buffer, "cannot store " + name);
    }
    if (zip_close(z) != 0)
        abandon(z, buffer, "cannot write the ZIP archive");

    std::string out;
    // An archive without entries writes nothing: the buffer stays empty and does not open.
    if (zip_source_open(buffer) == 0) {
        // The size is found by seeking to the end, then the position is rewound before reading.
        zip_source_seek(buffer, 0, SEEK_END);
        const zip_int64_t size = zip_source_tell(buffer);
        zip_source_seek(buffer, 0, SEEK_SET);
        if (size > 0) {
            out.resize(static_cast<std::size_t>(size));
            if (zip_source_read(buffer, out.data(), static_cast<zip_uint64_t>(size)) != size) {
                zip_source_close(buffer);
                zip_source_free(buffer);
                zip_error_fini(&error);
                throw std::runtime_error("cannot read the ZIP archive back");
            }
        }
        zip_source_close(buffer);
    }
    zip_source_free(buffer);
    zip_error_fini(&error);
    return out;
}

} // namespace

std::string zipBytes(const ZipEntries& entries, const std::vector<std::string>& stored) {
    return build(entries, [&](const std::string& name) {
        // A linear search of stored for each entry.
        return std::find(stored.begin(), stored.end(), name) != stored.end();
    });
}

std::string storedZipBytes(const ZipEntries& entries) {
    return build(entries, [](const std::string&) { return true; });
}

} // namespace testsupport

#pragma once

#include "export/word.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

namespace tabvance {

// Reads the documents of a run on worker threads while the run works on earlier ones, and
// hands them over strictly in list order. The run sees exactly what a sequential run sees: the
// same document, or the same failure (the reader's exception, re-thrown on the run's thread),
// at the same step. The window bounds the documents read and not yet taken, in number and in
// memory, so memory stays bounded whatever the length of the list.
//
// Files that LibreOffice reads (office::needsConverter: Word 6/95, WordPerfect, Works, Word 2003
// XML ..., told from their content) are converted in a few batches ahead of their turn instead
// of one call each; formats read natively are never batched. A file whose batch conversion
// failed is converted again on its own when its turn comes, so that its error is the one a
// sequential run reports. Whatever is still converting when the object goes is ended at once.
class ReadAhead {
public:
    struct Window {
        Window(int documents) : documents(documents) {} // NOLINT: a count alone is a window
        Window(int documents, std::size_t heldBytes) : documents(documents), heldBytes(heldBytes) {}
        int documents; // read or being read, and not yet taken, at most
        // Beyond one document a thread, the next is started only while the documents read and
        // not yet taken hold less than this (as estimated); by default only the count bounds them.
        std::size_t heldBytes = std::numeric_limits<std::size_t>::max();
    };

    // paths: the run's documents in list order (an empty path holds a place that is not read
    // ahead). reader: how one document is read; it gets a legacy converter of the batches.
    // threads: worker threads (at least 1). window: what may be read ahead at most.
    // conversions: how the LibreOffice calls are watched; this object adds its own stop.
    // options: how every document is read (the legacy converter is this object's own).
    ReadAhead(std::vector<std::filesystem::path> paths, int threads, Window window,
              office::ConversionControl conversions = {}, office::ReadOptions options = {});
    // The same with a reader of its own instead of office::readDocument (tests).
    ReadAhead(std::vector<std::filesystem::path> paths, DocumentReader reader, int threads, Window window);
    ~ReadAhead(); // stops the workers once their current document is read, and removes conversions
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // The document at path. When it is the next one of the list, the one read ahead (or its
    // failure); otherwise, the list having changed under the run, read here and now.
    office::Document read(const std::filesystem::path& path);
    // A DocumentReader that calls read(); valid while this object lives.
    DocumentReader reader();

    // Called every few milliseconds while read() waits for a document, which a batch of
    // LibreOffice conversions can make last minutes: the window's event pass. With it, a
    // document that was not read ahead is read beside the calling thread, so that the pass
    // goes on meanwhile. When it returns false the wait is given up: LibreOffice calls end at
    // once and read() throws tabvance::Error. Without it, read() simply waits.
    void whileWaiting(std::function<bool()> pass);

    // As many threads as the machine has cores.
    static int defaultThreads();

private:
    ReadAhead(std::vector<std::filesystem::path> paths, DocumentReader reader, int threads, Window window,
              office::ConversionControl conversions, office::ReadOptions options);
    struct State;
    office::Document readHere(const std::filesystem::path& path);

    std::shared_ptr<State> m_state;
    std::vector<std::thread> m_workers;
};

} // namespace tabvance

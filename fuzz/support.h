#pragma once

// What the fuzz targets share: the promises every reader's result must keep (document.h), and
// a readable form of a whole package that the mutator can edit part by part.

#include "common/error.h"
#include "common/utf8.h"
#include "office/document/document.h"
#include "tests/support/zip/zipbytes.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_set>

namespace fuzzsupport {

// A broken promise is a finding like a crash: libFuzzer keeps the input that caused it.
[[noreturn]] inline void broken(const char* what) {
    std::fprintf(stderr, "fuzz: the result breaks a promise: %s\n", what);
    std::abort();
}

inline void expect(bool ok, const char* what) {
    if (!ok)
        broken(what);
}

// The model as document.h describes it: a text that ends with a paragraph mark, every string
// text (common/utf8.h), tables within the sheet limits with their anchors row-major, inside the
// grid and never overlapping (an overlap would make the paste of the table fail).
inline void checkDocument(const tabvance::office::Document& d) {
    expect(!d.text.empty() && d.text.back() == '\r', "the text ends with a paragraph mark");
    expect(tabvance::utf8::isText(d.text), "the text is well-formed text");
    std::size_t storyStart = 0;
    for (const tabvance::office::StoryStart& s : d.stories) {
        expect(s.offset > storyStart && s.offset < d.text.size() && d.text[s.offset - 1] == '\r',
               "a story after the main one begins a paragraph of its own, in text order");
        storyStart = s.offset;
    }
    for (const tabvance::office::Table& t : d.tables) {
        expect(t.rowCount > 0 && t.rowCount <= 1048576, "a table has 1 to 1,048,576 rows");
        expect(t.columnCount >= 0 && t.columnCount <= 16384, "a table has at most 16,384 columns");
        expect(t.columnWidths.empty() || t.columnWidths.size() == static_cast<std::size_t>(t.columnCount),
               "a table gives a width for every column or none");
        long long area = 0;
        int lastRow = -1, lastCol = -1;
        for (const tabvance::office::TableCell& c : t.cells) {
            expect(c.row >= 0 && c.col >= 0 && c.rowSpan >= 1 && c.colSpan >= 1,
                   "a cell has a place and a size");
            expect(c.row + static_cast<long long>(c.rowSpan) <= t.rowCount &&
                       c.col + static_cast<long long>(c.colSpan) <= t.columnCount,
                   "a cell lies inside its table's grid");
            expect(c.row > lastRow || (c.row == lastRow && c.col > lastCol), "cells are row-major");
            lastRow = c.row;
            lastCol = c.col;
            expect(tabvance::utf8::isText(c.text), "a cell's text is well-formed text");
            area += static_cast<long long>(c.rowSpan) * c.colSpan;
        }
        if (area > (1 << 20))
            continue; // too large to check position by position; the sizes above still hold
        std::unordered_set<long long> covered;
        for (const tabvance::office::TableCell& c : t.cells)
            for (int r = c.row; r < c.row + c.rowSpan; ++r)
                for (int k = c.col; k < c.col + c.colSpan; ++k)
                    expect(covered.insert(static_cast<long long>(r) * 16384 + k).second,
                           "no two cells of a table cover the same grid position");
    }
}

// Reads `file` the way a run does without LibreOffice (without tables: as the text layouts
// read); a tabvance::Error is an answer, and anything else escaping is a finding.
// Reads the main story only, and again with every story there is.
inline void readAndCheck(const std::string& file, const std::string& name, bool tables = true) {
    tabvance::office::ReadOptions options;
    options.allowConversion = false;
    options.tables = tables;
    for (const bool all : {false, true}) {
        options.include.textBoxes = options.include.headers = options.include.footnotes = all;
        try {
            checkDocument(tabvance::office::readDocumentFromMemory(file, name, options));
        } catch (const tabvance::Error&) {
        }
    }
}

// A package written as text, one part after the other, each under a line "==> NAME <==" (the
// way `head` prints several files); the content runs to the line break before the next such
// line. Bytes before the first header are ignored. The parts are stored, uncompressed, in a
// ZIP with correct checksums, so that a mutation of the XML reaches the reader instead of
// failing the checksum. Empty when libzip refuses a name.
inline std::string packageFromParts(std::string_view text) {
    static constexpr std::string_view kOpen = "==> ", kClose = " <==\n";
    constexpr std::size_t npos = std::string_view::npos;
    auto headerFrom = [&](std::size_t from) {
        for (std::size_t p = text.find(kOpen, from); p != npos; p = text.find(kOpen, p + 1))
            if (p == 0 || text[p - 1] == '\n')
                return p;
        return npos;
    };
    testsupport::ZipEntries entries;
    for (std::size_t at = headerFrom(0); at != npos;) {
        const std::size_t nameStart = at + kOpen.size();
        const std::size_t nameEnd = text.find(kClose, nameStart);
        if (nameEnd == npos)
            break;
        const std::size_t contentStart = nameEnd + kClose.size();
        const std::size_t next = headerFrom(contentStart);
        // The line break before the next header is not content; a header right after a
        // header gives an empty part.
        const std::size_t contentEnd = next == npos ? text.size() : std::max(contentStart, next - 1);
        entries.emplace_back(std::string(text.substr(nameStart, nameEnd - nameStart)),
                             std::string(text.substr(contentStart, contentEnd - contentStart)));
        at = next;
    }
    try {
        return testsupport::storedZipBytes(entries);
    } catch (const std::runtime_error&) {
        return {};
    }
}

} // namespace fuzzsupport

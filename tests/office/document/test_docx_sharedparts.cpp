// Parts that many documents carry unchanged (a template's styles and theme) are checked and
// parsed once and kept (ReadOptions::shareParts): what a document gives must not depend on
// what was read before it, nor on whether sharing is on.

#include "helpers.h"

#include "common/error.h"
#include "tests/support/templatebuilder.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

using namespace documenttest;
using testsupport::DocxBuilder;
using testsupport::templateBodyXml;
using testsupport::templateStylesXml;

namespace {

std::string templateDocument(int n, bool stored = false) {
    return testsupport::templateDocx(n).stored(stored).bytes();
}

office::Document read(const std::string& bytes, bool share) {
    office::ReadOptions options;
    options.shareParts = share;
    return office::readDocumentFromMemory(bytes, "template.docx", options);
}

void expectSame(const office::Document& a, const office::Document& b) {
    EXPECT_EQ(a.text, b.text);
    ASSERT_EQ(a.tables.size(), b.tables.size());
    for (std::size_t t = 0; t < a.tables.size(); ++t) {
        const office::Table& x = a.tables[t];
        const office::Table& y = b.tables[t];
        EXPECT_EQ(x.rowCount, y.rowCount);
        EXPECT_EQ(x.columnCount, y.columnCount);
        EXPECT_EQ(x.columnWidths, y.columnWidths);
        ASSERT_EQ(x.cells.size(), y.cells.size());
        for (std::size_t c = 0; c < x.cells.size(); ++c) {
            SCOPED_TRACE("table " + std::to_string(t) + ", cell " + std::to_string(c));
            EXPECT_EQ(x.cells[c].row, y.cells[c].row);
            EXPECT_EQ(x.cells[c].col, y.cells[c].col);
            EXPECT_EQ(x.cells[c].rowSpan, y.cells[c].rowSpan);
            EXPECT_EQ(x.cells[c].colSpan, y.cells[c].colSpan);
            EXPECT_EQ(x.cells[c].text, y.cells[c].text);
            EXPECT_TRUE(x.format(x.cells[c]) == y.format(y.cells[c]));
            EXPECT_EQ(x.language(x.cells[c]), y.language(y.cells[c]));
        }
    }
}

TEST(SharedParts, DocumentsFromOneTemplateReadAsEachAlone) {
    std::vector<std::string> documents;
    for (int n = 0; n < 4; ++n)
        documents.push_back(templateDocument(n));
    const std::uint64_t hitsBefore = office::sharedPartStats().hits;
    for (int round = 0; round < 3; ++round)
        for (const std::string& bytes : documents)
            expectSame(read(bytes, true), read(bytes, false));
    // The parts were found again (the comparison above is not between two unshared reads)...
    EXPECT_GT(office::sharedPartStats().hits, hitsBefore);
    EXPECT_GT(office::sharedPartStats().parts, 0u);
    // ... and the styles reached the cells: a shared read that lost them would differ here.
    const office::Document document = read(documents[1], true);
    const office::Table& t = document.tables.at(0);
    ASSERT_TRUE(t.cellAt(0, 0) && t.cellAt(0, 1));
    const office::CellFormat& heading = t.format(*t.cellAt(0, 0));
    const office::CellFormat& strong = t.format(*t.cellAt(0, 1));
    EXPECT_EQ(heading.hAlign, office::HAlign::Center);
    EXPECT_TRUE(heading.underline);
    EXPECT_TRUE(strong.bold);
    EXPECT_EQ(strong.fontColor, std::optional<std::uint32_t>(0x1F3864));
    EXPECT_EQ(strong.fill, std::optional<std::uint32_t>(0xDDEEFF));
    EXPECT_EQ(heading.top.style, office::BorderStyle::Thin);
    EXPECT_EQ(heading.top.color, 0xFF0000u);
    EXPECT_EQ(t.cellAt(2, 0), t.cellAt(1, 0)); // the vertical merge
}

// CRC-32 as ZIP records it.
std::uint32_t crc32(const std::string& s) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (unsigned char b : s) {
        c ^= b;
        for (int k = 0; k < 8; ++k)
            c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return ~c;
}

// Chooses, for each of the 64 letters of `slots` in s (all 'a' at first), 'a' or 'c', so that
// s gets the CRC-32 `target`. CRC-32 is affine in the message bits, so this is a linear system
// over GF(2): one bit of a letter flips a fixed pattern of the checksum's bits.
bool forgeCrc(std::string& s, std::size_t slots, std::uint32_t target) {
    const std::uint32_t base = crc32(s);
    std::array<std::uint32_t, 64> effect{};
    for (std::size_t i = 0; i < 64; ++i) {
        std::string t = s;
        t[slots + i] = 'c';
        effect[i] = crc32(t) ^ base;
    }
    // Gaussian elimination on the columns; each row remembers which letters make it.
    std::array<std::uint64_t, 64> makes{};
    for (std::size_t i = 0; i < 64; ++i)
        makes[i] = std::uint64_t{1} << i;
    std::uint32_t want = base ^ target;
    std::uint64_t chosen = 0;
    std::size_t row = 0;
    for (int bit = 31; bit >= 0; --bit) {
        std::size_t pivot = row;
        while (pivot < 64 && !((effect[pivot] >> bit) & 1u))
            ++pivot;
        if (pivot == 64)
            continue;
        std::swap(effect[row], effect[pivot]);
        std::swap(makes[row], makes[pivot]);
        for (std::size_t i = 0; i < 64; ++i)
            if (i != row && ((effect[i] >> bit) & 1u)) {
                effect[i] ^= effect[row];
                makes[i] ^= makes[row];
            }
        ++row;
    }
    for (std::size_t i = 0; i < row; ++i)
        if (want & (1u << (31 - __builtin_clz(effect[i])))) {
            want ^= effect[i];
            chosen ^= makes[i];
        }
    if (want != 0)
        return false;
    for (std::size_t i = 0; i < 64; ++i)
        s[slots + i] = (chosen >> i) & 1u ? 'c' : 'a';
    return crc32(s) == target;
}

// Two styles parts of the same size and the same CRC-32, stored the same way: the cache's key is
// the same for both, and only their bytes tell them apart.
TEST(SharedParts, StylesOfTheSameSizeAndChecksumAreNotConfused) {
    const std::string pad(64, 'a');
    const std::string bold = templateStylesXml("<w:b/>", pad);
    std::string italic = templateStylesXml("<w:i/>", pad);
    ASSERT_EQ(bold.size(), italic.size());
    const std::string full = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<w:styles" +
                             std::string(testsupport::kWordNamespaces) + ">";
    // What the builder writes around the styles, so that the checksum is the whole part's.
    std::string italicPart = full + italic + "</w:styles>";
    ASSERT_TRUE(forgeCrc(italicPart, italicPart.size() - 64 - 3 - 11, crc32(full + bold + "</w:styles>")));
    italic = italicPart.substr(full.size(), italic.size());
    ASSERT_NE(italic, bold);
    auto document = [](const std::string& styles) {
        return DocxBuilder().styles(styles).body(templateBodyXml(7)).stored().bytes();
    };
    const std::string withBold = document(bold), withItalic = document(italic);
    ASSERT_EQ(withBold.size(), withItalic.size());

    auto strong = [](const office::Document& d) {
        return d.tables.at(0).format(*d.tables.at(0).cellAt(0, 1));
    };                                        // a copy
    for (int round = 0; round < 3; ++round) { // kept from the second sighting on
        const std::uint64_t hits = office::sharedPartStats().hits;
        EXPECT_TRUE(strong(read(withBold, true)).bold);
        EXPECT_FALSE(strong(read(withBold, true)).italic);
        if (round > 0) {
            EXPECT_GT(office::sharedPartStats().hits, hits);
        }
        EXPECT_TRUE(strong(read(withItalic, true)).italic);
        EXPECT_FALSE(strong(read(withItalic, true)).bold);
        expectSame(read(withItalic, true), read(withItalic, false));
    }
}

std::string errorOf(const std::string& bytes, bool share) {
    try {
        read(bytes, share);
    } catch (const tabvance::Error& e) {
        return e.what();
    }
    return "no error";
}

// A part known from earlier documents, but damaged in this one (the directory still records the
// good part's checksum): the document is refused as it is without sharing.
TEST(SharedParts, DamagedCopyOfAKnownPartIsRefused) {
    for (const char* marker : {"Filler39", "Face 59"}) { // the styles part, the theme part
        SCOPED_TRACE(marker);
        const std::string good = templateDocument(3, true);
        for (int i = 0; i < 3; ++i)
            read(good, true);
        std::string damaged = good;
        const std::size_t at = damaged.find(marker);
        ASSERT_NE(at, std::string::npos);
        damaged[at] = 'f';
        const std::string message = errorOf(damaged, true);
        EXPECT_NE(message.find("is damaged"), std::string::npos) << message;
        EXPECT_EQ(message, errorOf(damaged, false));
        expectSame(read(good, true), read(good, false));
    }
}

} // namespace

/*
 * Assembles a binary Word document in memory. WordBinary::bytes lays out the text and the FIB in
 * the WordDocument stream and the property pages after the text. It puts their bin tables, a
 * one-piece piece table and optional bookmark tables in a table stream. It then passes these
 * streams, plus an optional Data stream, to compoundFileWithStreams, which wraps them in a
 * compound file whose FAT sectors are all listed in the header. The free helpers build the
 * property byte strings and form field records that tests place in paragraphs and runs.
 */
#include "tests/support/wordbinarybuilder.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace testsupport {
namespace {

// Writes the low 16 bits of v little-endian at byte offset at, growing s with zeros as needed;
// add16 and add32 append by writing at size().
void put16(std::string& s, std::size_t at, std::uint32_t v) {
    if (s.size() < at + 2)
        s.resize(at + 2, '\0');
    s[at] = static_cast<char>(v & 0xFF);
    s[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}

void put32(std::string& s, std::size_t at, std::uint32_t v) {
    put16(s, at, v & 0xFFFF);
    put16(s, at + 2, v >> 16);
}

void add16(std::string& s, std::uint32_t v) { put16(s, s.size(), v); }
void add32(std::string& s, std::uint32_t v) { put32(s, s.size(), v); }

// Takes the sequence length from the lead byte alone and writes code points above 0xFFFF as
// surrogate pairs, e.g. U+1F600 gives 0xD83D 0xDE00. A sequence cut short at the end still moves i
// past the input, which ends the loop.
std::u16string utf16(const std::string& u8) {
    std::u16string out;
    for (std::size_t i = 0; i < u8.size();) {
        const auto c = static_cast<unsigned char>(u8[i]);
        char32_t cp;
        std::size_t n;
        if (c < 0x80) {
            cp = c;
            n = 1;
        } else if (c >= 0xF0) {
            cp = c & 0x07;
            n = 4;
        } else if (c >= 0xE0) {
            cp = c & 0x0F;
            n = 3;
        } else {
            cp = c & 0x1F;
            n = 2;
        }
        for (std::size_t k = 1; k < n && i + k < u8.size(); ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(u8[i + k]) & 0x3F);
        i += n;
        if (cp >= 0x10000) {
            out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

// One FKP page of runs [fcs[k], fcs[k+1]) with these grpprls (papx: with an istd before).
std::string fkpPage(const std::vector<std::uint32_t>& fcs, const std::vector<std::string>& props, bool papx) {
    // The page fills from both ends: the run boundaries and one entry per run from the front, the
    // property bodies downward from byte 511, and the run count in the last byte.
    std::string page(512, '\0');
    const std::size_t crun = props.size();
    for (std::size_t k = 0; k <= crun; ++k)
        put32(page, 4 * k, fcs[k]);
    // A paragraph entry is the offset byte followed by twelve bytes left at zero; a character
    // entry is the offset byte alone.
    const std::size_t entry = papx ? 13 : 1;
    std::size_t top = 511;
    for (std::size_t k = 0; k < crun; ++k) {
        // A character run without properties keeps offset 0 in its entry and gets no body.
        if (props[k].empty() && !papx)
            continue;
        std::string body;
        if (papx) {
            // The paragraph body is a zero istd followed by the properties, with a length in
            // 2-byte words in front of it: one byte for an odd total, and a zero byte then the
            // count for an even one. E.g. 3 property bytes make 5 and the prefix 3; 4 make 6 and
            // the prefix 0, 3.
            const std::string withIstd = std::string(2, '\0') + props[k];
            if (withIstd.size() % 2)
                body = std::string(1, static_cast<char>((withIstd.size() + 1) / 2)) + withIstd;
            else
                body =
                    std::string(1, '\0') + std::string(1, static_cast<char>(withIstd.size() / 2)) + withIstd;
        } else {
            body = std::string(1, static_cast<char>(props[k].size())) + props[k];
        }
        // Bodies go at even offsets just below the previous one, because the entry stores at/2;
        // the check keeps them clear of the front of the page. E.g. one 6-byte body: (511-6)&~1 =
        // 504, entry byte 252.
        std::size_t at = (top - body.size()) & ~std::size_t{1};
        if (at < 4 * (crun + 1) + entry * crun)
            throw std::runtime_error("wordbinarybuilder: the properties do not fit one page");
        std::memcpy(page.data() + at, body.data(), body.size());
        page[4 * (crun + 1) + entry * k] = static_cast<char>(at / 2);
        top = at;
    }
    page[511] = static_cast<char>(crun);
    return page;
}

} // namespace

// Sectors follow the header in this order: the FAT, the directory, then each stream's data, with
// every chain contiguous. Non-empty streams shorter than 4096 bytes are padded with zeros to 4096,
// and the directory records the padded size. An empty stream gets no sectors, and its start is the
// chain-end value.
std::string compoundFileWithStreams(const std::vector<std::pair<std::string, std::string>>& streams) {
    constexpr std::size_t S = 512;
    std::vector<std::string> contents;
    for (const auto& [name, data] : streams) {
        std::string d = data;
        if (!d.empty() && d.size() < 4096)
            d.resize(4096, '\0');
        contents.push_back(std::move(d));
    }
    std::size_t dataSectors = 0;
    for (const std::string& d : contents)
        dataSectors += (d.size() + S - 1) / S;
    // Four 128-byte directory entries fit in a sector, and the root takes one of them: 3 streams
    // need (3+1+3)/4 = 1 sector, 4 streams need 2.
    const std::size_t dirSectors = (streams.size() + 1 + 3) / 4;
    std::size_t fatSectors = 1;
    // Each FAT sector maps 128 sectors, the FAT's own sectors included, and the loop finds the
    // fewest that cover everything. E.g. 200 data sectors and 1 directory sector need 2, since 256
    // >= 2+1+200.
    while (fatSectors * 128 < fatSectors + dirSectors + dataSectors)
        ++fatSectors;
    if (fatSectors > 109)
        throw std::runtime_error("wordbinarybuilder: too large for a FAT without DIFAT sectors");
    const std::size_t total = fatSectors + dirSectors + dataSectors;
    std::string out(S * (1 + total), '\0');
    std::memcpy(out.data(), "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    put16(out, 0x18, 0x3E);
    put16(out, 0x1A, 3);
    put16(out, 0x1C, 0xFFFE);
    put16(out, 0x1E, 9);
    put16(out, 0x20, 6);
    put32(out, 0x2C, static_cast<std::uint32_t>(fatSectors));
    put32(out, 0x30, static_cast<std::uint32_t>(fatSectors));
    put32(out, 0x38, 4096);
    put32(out, 0x3C, 0xFFFFFFFE);
    put32(out, 0x44, 0xFFFFFFFE);
    for (std::size_t i = 0; i < 109; ++i)
        put32(out, 0x4C + 4 * i, i < fatSectors ? static_cast<std::uint32_t>(i) : 0xFFFFFFFFu);
    // Unused entries keep 0xFFFFFFFF, and the FAT's own sectors are marked 0xFFFFFFFD instead of
    // being chained.
    std::vector<std::uint32_t> fat(fatSectors * 128, 0xFFFFFFFFu);
    for (std::size_t i = 0; i < fatSectors; ++i)
        fat[i] = 0xFFFFFFFDu;
    // Links count consecutive sectors from first, each pointing to the next; the last holds
    // 0xFFFFFFFE.
    auto chain = [&](std::size_t first, std::size_t count) {
        for (std::size_t k = 0; k < count; ++k)
            fat[first + k] = k + 1 == count ? 0xFFFFFFFEu : static_cast<std::uint32_t>(first + k + 1);
    };
    chain(fatSectors, dirSectors);
    std::size_t next = fatSectors + dirSectors;
    std::vector<std::size_t> starts;
    for (const std::string& d : contents) {
        const std::size_t n = (d.size() + S - 1) / S;
        starts.push_back(d.empty() ? 0xFFFFFFFEu : next);
        if (n)
            chain(next, n);
        std::memcpy(out.data() + S * (1 + next), d.data(), d.size());
        next += n;
    }
    for (std::size_t i = 0; i < fat.size(); ++i)
        put32(out, S * (1 + i / 128) + 4 * (i % 128), fat[i]);
    // Entry 0 is the root. Each stream entry holds the next entry's index at 0x48, the last holds
    // 0xFFFFFFFF, and the root holds 1 at 0x4C, which links all the entries in order.
    for (std::size_t e = 0; e <= streams.size(); ++e) {
        const std::size_t at = S * (1 + fatSectors) + 128 * e;
        const std::string name = e == 0 ? "Root Entry" : streams[e - 1].first;
        // Names are cut to 31 characters, and each byte becomes one UTF-16 unit. The length at
        // 0x40 counts bytes including a terminating zero, e.g. 26 for "WordDocument".
        for (std::size_t k = 0; k < name.size() && k < 31; ++k)
            put16(out, at + 2 * k, static_cast<unsigned char>(name[k]));
        put16(out, at + 0x40, static_cast<std::uint32_t>(2 * (std::min<std::size_t>(name.size(), 31) + 1)));
        out[at + 0x42] = static_cast<char>(e == 0 ? 5 : 2);
        put32(out, at + 0x44, 0xFFFFFFFFu);
        put32(out, at + 0x48, e > 0 && e < streams.size() ? static_cast<std::uint32_t>(e + 1) : 0xFFFFFFFFu);
        put32(out, at + 0x4C, e == 0 && !streams.empty() ? 1u : 0xFFFFFFFFu);
        put32(out, at + 0x74, e == 0 ? 0xFFFFFFFEu : static_cast<std::uint32_t>(starts[e - 1]));
        put32(out, at + 0x78, e == 0 ? 0u : static_cast<std::uint32_t>(contents[e - 1].size()));
    }
    return out;
}

std::string sprmBytes(std::uint16_t code, const std::string& operand) {
    std::string s;
    add16(s, code);
    return s + operand;
}

// The top three bits of the code choose the operand width: 1 byte for 0 and 1; 2 bytes for 2, 4
// and 5; 4 bytes for 3; 3 bytes for 7. Any other value throws. E.g. sprm(0x2416, 1): 0x2416>>13 =
// 1, giving the bytes 16 24 01.
std::string sprm(std::uint16_t code, std::uint32_t operand) {
    std::string op;
    switch (code >> 13) {
        case 0:
        case 1:
            op = std::string(1, static_cast<char>(operand));
            break;
        case 2:
        case 4:
        case 5:
            add16(op, operand);
            break;
        case 3:
            add32(op, operand);
            break;
        case 7:
            add16(op, operand & 0xFFFF);
            op += static_cast<char>(operand >> 16);
            break;
        default:
            throw std::runtime_error("wordbinarybuilder: sprm() takes fixed-size operands");
    }
    return sprmBytes(code, op);
}

// n cells take n+1 bounds, stored as signed 16-bit values, then a 20-byte record per cell whose
// first two bytes are its flags (zero where flags is short). A 16-bit length, the size of what
// follows plus one, comes first. E.g. two cells: 1 + 6 + 40 = 47 bytes, stored length 48.
std::string tableDefinition(const std::vector<int>& bounds, const std::vector<std::uint16_t>& flags) {
    const std::size_t n = bounds.size() - 1;
    std::string rest;
    rest += static_cast<char>(n);
    for (int b : bounds)
        add16(rest, static_cast<std::uint16_t>(static_cast<std::int16_t>(b)));
    for (std::size_t k = 0; k < n; ++k) {
        std::string tc(20, '\0');
        put16(tc, 0, k < flags.size() ? flags[k] : 0);
        rest += tc;
    }
    std::string op;
    add16(op, static_cast<std::uint32_t>(rest.size() + 1));
    return sprmBytes(0xD608, op + rest);
}

// A 0x44-byte header holding the total size and 0x44, then the field data. The flags word packs
// type into the low two bits and result from bit 2, e.g. type 1 with result 1 gives 0x05. Next
// come the name, then an empty string for type 0 or the 16-bit preset otherwise, five empty
// strings, and for type 2 a count and the entries.
std::string WordFormField::bytes() const {
    // A 16-bit count of UTF-16 units, then the units, then a zero unit when terminated; list
    // entries are written without it.
    auto xst = [](std::string& out, const std::string& text, bool terminated) {
        const std::u16string units = utf16(text);
        add16(out, static_cast<std::uint32_t>(units.size()));
        for (char16_t u : units)
            add16(out, u);
        if (terminated)
            add16(out, 0);
    };
    std::string ff;
    add32(ff, 0xFFFFFFFFu);
    add16(ff, (type & 3u) | ((result & 0x1Fu) << 2));
    add16(ff, 0);  // longest text: any
    add16(ff, 20); // check box size
    xst(ff, name, true);
    if (type == 0)
        xst(ff, "", true);
    else
        add16(ff, preset);
    for (int k = 0; k < 5; ++k)
        xst(ff, "", true);
    if (type == 2) {
        add16(ff, 0xFFFF);
        add16(ff, static_cast<std::uint32_t>(entries.size()));
        add16(ff, 0);
        for (const std::string& e : entries)
            xst(ff, e, false);
    }
    std::string out;
    add32(out, static_cast<std::uint32_t>(0x44 + ff.size()));
    add16(out, 0x44);
    out.resize(0x44, '\0');
    return out + ff;
}

std::string fieldData(std::uint32_t dataAt) { return sprm(0x6A03, dataAt) + sprm(0x0806, 1); }

std::string inCell() { return sprm(0x2416, 1); }

std::string rowEnd(const std::vector<int>& bounds, const std::vector<std::uint16_t>& flags) {
    return sprm(0x2416, 1) + sprm(0x2417, 1) + tableDefinition(bounds, flags);
}

// Text starts at 0x400 in the WordDocument stream. A cp counts characters and an fc counts bytes,
// so cp k lies at fc 0x400 + unit*k, with one byte per character when compressed and two
// otherwise.
std::string WordBinary::bytes() const {
    constexpr std::size_t kTextAt = 0x400;
    const std::size_t unit = compressed ? 1 : 2;
    std::string word(kTextAt, '\0');
    std::vector<std::uint32_t> paraEnds; // fc after each paragraph's mark
    std::vector<std::size_t> cpOf;       // cp at the start of each paragraph, then the end
    std::size_t cp = 0;
    for (const WordParagraph& p : paragraphs) {
        cpOf.push_back(cp);
        // The mark is appended to the paragraph's text, so it counts toward cp and is the last
        // thing before that paragraph's end fc.
        for (char16_t u : utf16(p.text + p.mark)) {
            // Compressed text keeps only the low byte of each UTF-16 unit.
            if (compressed)
                word += static_cast<char>(u);
            else
                add16(word, u);
            ++cp;
        }
        paraEnds.push_back(static_cast<std::uint32_t>(word.size()));
    }
    cpOf.push_back(cp);
    const std::uint32_t textEnd = static_cast<std::uint32_t>(word.size());
    // The property pages come after the text on a 512-byte boundary, because a page's number is
    // its offset divided by 512.
    word.resize((word.size() + 511) / 512 * 512, '\0');

    std::string table;
    // Splits the runs into pages of at most 8 paragraph runs or 16 character runs and appends each
    // page to the WordDocument stream. Into the table stream it writes each page's first fc and
    // the final fc, then the page numbers, and it returns that table's offset and size. E.g. 20
    // paragraphs give pages of 8, 8 and 4: 4 fcs and 3 page numbers.
    auto binTable = [&](const std::vector<std::uint32_t>& fcs, const std::vector<std::string>& props,
                        bool papx) {
        // Pages of a few runs each: what fits one page is the builder's to judge, not the test's.
        std::vector<std::uint32_t> pageFcs;
        std::vector<std::uint32_t> pns;
        const std::size_t per = papx ? 8 : 16;
        for (std::size_t first = 0; first < props.size(); first += per) {
            const std::size_t last = std::min(props.size(), first + per);
            pageFcs.push_back(fcs[first]);
            pns.push_back(static_cast<std::uint32_t>(word.size() / 512));
            word += fkpPage(std::vector<std::uint32_t>(fcs.begin() + static_cast<long>(first),
                                                       fcs.begin() + static_cast<long>(last) + 1),
                            std::vector<std::string>(props.begin() + static_cast<long>(first),
                                                     props.begin() + static_cast<long>(last)),
                            papx);
        }
        pageFcs.push_back(fcs.back());
        const std::size_t at = table.size();
        for (std::uint32_t f : pageFcs)
            add32(table, f);
        for (std::uint32_t pn : pns)
            add32(table, pn);
        return std::pair<std::size_t, std::size_t>{at, table.size() - at};
    };

    // Paragraph boundaries start at the first byte of the text, and each paragraph ends just after
    // its mark.
    std::vector<std::uint32_t> papxFcs{static_cast<std::uint32_t>(kTextAt)};
    std::vector<std::string> papxProps;
    for (std::size_t i = 0; i < paragraphs.size(); ++i) {
        papxFcs.push_back(paraEnds[i]);
        papxProps.push_back(paragraphs[i].properties);
    }
    // Character runs: the text cut at every run's ends, default between them.
    std::vector<std::size_t> cuts{0, cp};
    // Run ends beyond the text are clamped to cp. E.g. 10 characters and one run from 2 to 5 are
    // cut at 0, 2, 5 and 10: [2,5) has the run's properties and the rest none. Where runs overlap,
    // their properties are concatenated in the order of runs.
    for (const WordCharacterRun& r : runs) {
        cuts.push_back(std::min(r.from, cp));
        cuts.push_back(std::min(r.to, cp));
    }
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    std::vector<std::uint32_t> chpxFcs;
    std::vector<std::string> chpxProps;
    for (std::size_t k = 0; k + 1 < cuts.size(); ++k) {
        chpxFcs.push_back(static_cast<std::uint32_t>(kTextAt + unit * cuts[k]));
        std::string props;
        for (const WordCharacterRun& r : runs)
            if (r.from <= cuts[k] && cuts[k] < r.to)
                props += r.properties;
        chpxProps.push_back(props);
    }
    chpxFcs.push_back(textEnd);

    // A document without paragraphs or text writes no bin table for that kind, and the FIB pair
    // for it stays at zero.
    const auto [papxAt, papxSize] =
        paragraphs.empty() ? std::pair<std::size_t, std::size_t>{0, 0} : binTable(papxFcs, papxProps, true);
    const auto [chpxAt, chpxSize] =
        cp == 0 ? std::pair<std::size_t, std::size_t>{0, 0} : binTable(chpxFcs, chpxProps, false);
    // A piece table with one piece covering cp 0 to cp. Compressed text doubles its file offset
    // and sets 0x40000000, so 0x400 is recorded as 0x40000800.
    const std::size_t clxAt = table.size();
    std::string plc;
    add32(plc, 0);
    add32(plc, static_cast<std::uint32_t>(cp));
    add16(plc, 0);
    add32(plc, compressed ? static_cast<std::uint32_t>(kTextAt * 2) | 0x40000000u
                          : static_cast<std::uint32_t>(kTextAt));
    add16(plc, 0);
    table += '\x02';
    add32(table, static_cast<std::uint32_t>(plc.size()));
    table += plc;
    const std::size_t clxSize = table.size() - clxAt;

    // Bookmarks: their names, then where each begins (with the index of its end) and ends.
    std::size_t namesAt = 0, namesSize = 0, startsAt = 0, startsSize = 0, endsAt = 0, endsSize = 0;
    // Both the start list and the end list close with cp + 1. Ends are written in the same order
    // as starts, so start k names end k.
    if (!bookmarks.empty()) {
        namesAt = table.size();
        add16(table, 0xFFFF);
        add16(table, static_cast<std::uint32_t>(bookmarks.size()));
        add16(table, 0);
        for (const WordBookmark& b : bookmarks) {
            const std::u16string units = utf16(b.name);
            add16(table, static_cast<std::uint32_t>(units.size()));
            for (char16_t u : units)
                add16(table, u);
        }
        namesSize = table.size() - namesAt;
        startsAt = table.size();
        for (const WordBookmark& b : bookmarks)
            add32(table, static_cast<std::uint32_t>(b.from));
        add32(table, static_cast<std::uint32_t>(cp + 1));
        for (std::size_t k = 0; k < bookmarks.size(); ++k) {
            add16(table, static_cast<std::uint32_t>(k));
            add16(table, 0);
        }
        startsSize = table.size() - startsAt;
        endsAt = table.size();
        for (const WordBookmark& b : bookmarks)
            add32(table, static_cast<std::uint32_t>(b.to));
        add32(table, static_cast<std::uint32_t>(cp + 1));
        endsSize = table.size() - endsAt;
    }

    // The FIB.
    put16(word, 0, ident);
    put16(word, 2, nFib);
    put16(word, 0x0A, flags);
    put16(word, 0x20, 14);
    put16(word, 0x3E, 22);
    put32(word, 0x4C, static_cast<std::uint32_t>(cp));
    put16(word, 0x98, 0x5D);
    // Index i of the offset and size pairs sits at 0x9A + 8*i, e.g. index 33 at 0x1A2.
    auto pair = [&](std::size_t index, std::size_t fc, std::size_t lcb) {
        put32(word, 0x9A + 8 * index, static_cast<std::uint32_t>(fc));
        put32(word, 0x9A + 8 * index + 4, static_cast<std::uint32_t>(lcb));
    };
    pair(12, chpxAt, chpxSize);
    pair(13, papxAt, papxSize);
    pair(33, clxAt, clxSize);
    pair(21, namesAt, namesSize);
    pair(22, startsAt, startsSize);
    pair(23, endsAt, endsSize);
    // Bit 0x0200 of flags chooses the name of the table stream, and the FIB offsets point into
    // that stream, whatever its name.
    std::vector<std::pair<std::string, std::string>> streams{{"WordDocument", word},
                                                             {(flags & 0x0200) ? "1Table" : "0Table", table}};
    // tableStreamFirst changes only the order of directory entries and sectors, not what either
    // stream holds.
    if (tableStreamFirst)
        std::swap(streams[0], streams[1]);
    if (!data.empty())
        streams.emplace_back("Data", data);
    return compoundFileWithStreams(streams);
}

} // namespace testsupport

#pragma once

// Word 97-2003 binary documents built in code: a compound file with a WordDocument stream (FIB,
// text, paragraph and character property pages) and a 1Table stream (piece table, bin tables),
// so that a test shows the construct it is about and nothing else.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

// A compound file (OLE2) holding the given streams under its root, in 512-byte sectors (every
// stream padded to the mini-stream cutoff, so that none lives in the mini stream).
std::string compoundFileWithStreams(const std::vector<std::pair<std::string, std::string>>& streams);

// Sprms, little-endian, as a grpprl holds them.
std::string sprm(std::uint16_t code, std::uint32_t operand);           // fixed-size operand by the code
std::string sprmBytes(std::uint16_t code, const std::string& operand); // operand as given
// sprmTDefTable for cells between these boundaries (twips); per cell, the TC80 flags word
// (0x0002 continues a horizontal merge; 0x0020 vertical merge, 0x0060 its first cell).
std::string tableDefinition(const std::vector<int>& bounds, const std::vector<std::uint16_t>& flags = {});

// Paragraph properties of a top-level table's paragraphs, and of its row end.
std::string inCell();
std::string rowEnd(const std::vector<int>& bounds, const std::vector<std::uint16_t>& flags = {});

struct WordParagraph {
    std::string text;       // UTF-8; may hold Word's own marks (\x13 \x14 \x15 fields, \x0b, \x07 ...)
    char mark = '\r';       // '\r' a paragraph, '\a' a cell or row end
    std::string properties; // its grpprl
};

struct WordCharacterRun {
    std::size_t from, to;   // character positions (UTF-16 units, marks counted)
    std::string properties; // its grpprl
};

// A legacy form field's FFData, as the Data stream holds it behind its 68-byte header: kind
// (0 text, 1 check box, 2 drop-down), state (25: the default), default state, name, entries.
struct WordFormField {
    unsigned type = 0;
    unsigned result = 25;
    unsigned preset = 0;
    std::string name;
    std::vector<std::string> entries;

    std::string bytes() const;
};
// The character properties that point a field's character at data in the Data stream.
std::string fieldData(std::uint32_t dataAt);

struct WordBookmark {
    std::size_t from, to; // character positions
    std::string name;
};

struct WordBinary {
    std::vector<WordParagraph> paragraphs;
    std::vector<WordCharacterRun> runs;
    std::string data; // the Data stream; none when empty
    std::vector<WordBookmark> bookmarks;
    std::uint16_t ident = 0xA5EC;
    std::uint16_t nFib = 0x00C1;
    std::uint16_t flags = 0x0200;  // the 1Table stream; 0x0100 encrypted, 0x8000 obfuscated
    bool compressed = false;       // the text as 8-bit (Windows-1252) instead of UTF-16
    bool tableStreamFirst = false; // the table stream before WordDocument in the file, so that a
                                   // file cut short loses WordDocument's end

    std::string bytes() const;
};

} // namespace testsupport

#pragma once

// RTF's tokens: group braces, control words with their parameter, control symbols, \'hh bytes
// and runs of plain text. Bounded: a control word has at most 32 letters and its parameter at
// most 10 digits (longer ones are damage, reported naming the file), a parameter is clamped to
// 32 bits, and \binN skips what the file holds and no more.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tabvance::office::detail::rtf {

struct Token {
    enum class Kind { End, Open, Close, Word, Symbol, Hex, Text };
    Kind kind = Kind::End;
    std::string_view text;  // Word: its letters; Text: the bytes (never CR or LF)
    bool hasParam = false;  // Word
    std::int32_t param = 0; // Word
    char symbol = 0;        // Symbol: the character after the backslash
    unsigned char byte = 0; // Hex
};

class Lexer {
public:
    static constexpr std::size_t kMaxWordLetters = 32;
    static constexpr std::size_t kMaxParamDigits = 10;

    Lexer(std::string_view bytes, const std::string& fileName) : m_bytes(bytes), m_name(fileName) {}

    Token next();
    // Binary data of \binN: skipped, up to the end of the file. False when the count runs past
    // the end of the file (it was cut short).
    bool skipBinary(std::int32_t count);

private:
    Token word();
    Token hex();

    std::string_view m_bytes;
    const std::string& m_name;
    std::size_t m_at = 0;
};

} // namespace tabvance::office::detail::rtf

/*
 * Splits RTF bytes into tokens on demand, with m_at as the one cursor shared by every method.
 * next() skips CR, LF and NUL between tokens, then returns a brace, hands a backslash to word()
 * (letters follow) or hex() (a quote follows), makes any other escaped character a Symbol, or
 * collects plain bytes up to the next backslash, brace, CR, LF or NUL. Word and Text tokens view
 * the input bytes, so those bytes must outlive them. After a \bin word the caller calls skipBinary
 * to move the cursor past the raw data.
 */
#include "office/document/rtf/lexer.h"

#include "office/document/internal.h"

#include <algorithm>

namespace tabvance::office::detail::rtf {
namespace {

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The digit's value, or -1 when the character is not a hex digit.
int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

Token Lexer::next() {
    const std::size_t n = m_bytes.size();
    // Line ends and NULs between tokens carry no meaning, so a Text token never holds them.
    while (m_at < n && (m_bytes[m_at] == '\r' || m_bytes[m_at] == '\n' || m_bytes[m_at] == '\0'))
        ++m_at;
    if (m_at >= n)
        return {};
    Token t;
    const char c = m_bytes[m_at];
    if (c == '{' || c == '}') {
        ++m_at;
        t.kind = c == '{' ? Token::Kind::Open : Token::Kind::Close;
        return t;
    }
    if (c == '\\') {
        // A backslash that is the last byte ends the stream.
        if (m_at + 1 >= n) {
            m_at = n;
            return {};
        }
        const char s = m_bytes[m_at + 1];
        if (isLetter(s))
            return word();
        if (s == '\'')
            return hex();
        // An escaped non-letter, including CR or LF (as in "\" then a line end), is one Symbol
        // token of two bytes.
        m_at += 2;
        t.kind = Token::Kind::Symbol;
        t.symbol = s;
        return t;
    }
    const std::size_t start = m_at;
    while (m_at < n) {
        const char b = m_bytes[m_at];
        if (b == '\\' || b == '{' || b == '}' || b == '\r' || b == '\n' || b == '\0')
            break;
        ++m_at;
    }
    t.kind = Token::Kind::Text;
    t.text = m_bytes.substr(start, m_at - start);
    return t;
}

Token Lexer::word() {
    const std::size_t n = m_bytes.size();
    const std::size_t start = ++m_at; // past the backslash
    while (m_at < n && isLetter(m_bytes[m_at]))
        ++m_at;
    if (m_at - start > kMaxWordLetters)
        fail(m_name, "is damaged: a control word at byte " + std::to_string(start) + " is longer than " +
                         std::to_string(kMaxWordLetters) + " letters");
    Token t;
    t.kind = Token::Kind::Word;
    t.text = m_bytes.substr(start, m_at - start);
    bool negative = false;
    // A minus is the sign only when a digit follows it; otherwise it stays for the next token to
    // read as text.
    if (m_at + 1 < n && m_bytes[m_at] == '-' && isDigit(m_bytes[m_at + 1])) {
        negative = true;
        ++m_at;
    }
    const std::size_t digits = m_at;
    long long value = 0;
    while (m_at < n && isDigit(m_bytes[m_at])) {
        // At most 10 digits are taken, so value stays within long long; "\fs9999999999" is clamped
        // below to INT32_MAX.
        if (m_at - digits >= kMaxParamDigits)
            fail(m_name, "is damaged: the parameter of the control word \\" + std::string(t.text) +
                             " at byte " + std::to_string(start) + " has more than " +
                             std::to_string(kMaxParamDigits) + " digits");
        value = value * 10 + (m_bytes[m_at] - '0');
        ++m_at;
    }
    if (m_at > digits) {
        t.hasParam = true;
        value = negative ? -value : value;
        t.param = static_cast<std::int32_t>(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
    }
    // One space after the word is its delimiter: "\b text" gives the word b, then the Text "text".
    if (m_at < n && m_bytes[m_at] == ' ') // the delimiter belongs to the word
        ++m_at;
    return t;
}

Token Lexer::hex() {
    m_at += 2; // past \'
    Token t;
    const int hi = m_at < m_bytes.size() ? hexValue(m_bytes[m_at]) : -1;
    const int lo = m_at + 1 < m_bytes.size() ? hexValue(m_bytes[m_at + 1]) : -1;
    // For "\'zz" the cursor is past \' only, so "zz" is then read as ordinary text.
    if (hi < 0 || lo < 0) {
        // Not a byte after all: nothing, and what follows is read as it stands.
        t.kind = Token::Kind::Text;
        return t;
    }
    m_at += 2;
    t.kind = Token::Kind::Hex;
    t.byte = static_cast<unsigned char>(hi * 16 + lo);
    return t;
}

// A count of zero or less skips nothing; with 10 bytes left, a count of 25 puts the cursor at the
// end and returns false.
bool Lexer::skipBinary(std::int32_t count) {
    if (count <= 0)
        return true;
    const std::size_t left = m_bytes.size() - m_at;
    m_at += std::min<std::size_t>(static_cast<std::size_t>(count), left);
    return static_cast<std::size_t>(count) <= left;
}

} // namespace tabvance::office::detail::rtf

#pragma once

// UTF-8 for every layer, with one rule.
//
// Well-formed UTF-8 is RFC 3629's: no overlong form, no surrogate (U+D800..U+DFFF), nothing past
// U+10FFFF, no sequence cut short, no stray continuation byte.
//
// Text is well-formed UTF-8 without U+FFFE and U+FFFF. Those two are well-formed, but they are no
// characters of XML 1.0, and every text the engine hands out may end up in an .xlsx. Cleaning
// makes text of any bytes: each byte of an ill-formed sequence becomes U+FFFD (so no byte is
// lost without a trace), and so does each U+FFFE or U+FFFF. Control characters are text here;
// what a cell does with them is the workbook's business.

#include <cstddef>
#include <string>
#include <string_view>

namespace tabvance::utf8 {

inline constexpr char32_t kReplacement = 0xFFFD;

// One sequence of a byte string: its code point and length. An ill-formed sequence counts one
// byte and stands for U+FFFD.
struct Sequence {
    char32_t codePoint;
    std::size_t length;
    bool wellFormed;
};

// The sequence that starts at s[i] (i < s.size()).
inline Sequence sequenceAt(std::string_view s, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
    const unsigned char b = byte(0);
    if (b < 0x80)
        return {b, 1, true};
    const Sequence bad{kReplacement, 1, false};
    std::size_t length;
    unsigned char low = 0x80, high = 0xBF; // the range of the second byte
    if (b >= 0xC2 && b <= 0xDF) {
        length = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        length = 3;
        if (b == 0xE0)
            low = 0xA0; // overlong below
        else if (b == 0xED)
            high = 0x9F; // surrogates above
    } else if (b >= 0xF0 && b <= 0xF4) {
        length = 4;
        if (b == 0xF0)
            low = 0x90; // overlong below
        else if (b == 0xF4)
            high = 0x8F; // past U+10FFFF above
    } else {
        return bad; // a continuation byte, C0/C1 (always overlong) or F5..FF
    }
    if (s.size() - i < length || byte(1) < low || byte(1) > high)
        return bad;
    char32_t cp = b & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(k) & 0xC0) != 0x80)
            return bad;
        cp = (cp << 6) | (byte(k) & 0x3F);
    }
    return {cp, length, true};
}

// True for the code points text may hold: all but surrogates, U+FFFE, U+FFFF and past U+10FFFF.
inline bool isTextCodePoint(char32_t cp) {
    return cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF) && cp != 0xFFFE && cp != 0xFFFF;
}

// True when the sequence belongs in text (well-formed, neither U+FFFE nor U+FFFF).
inline bool isText(const Sequence& q) { return q.wellFormed && isTextCodePoint(q.codePoint); }

bool isWellFormed(std::string_view s);
bool isText(std::string_view s);

// The bytes cleaned into text (see above); text comes back unchanged.
std::string toText(std::string_view s);

// The code points of s, U+FFFD for each byte of an ill-formed sequence.
std::u32string decode(std::string_view s);

// Appends a code point. One that UTF-8 cannot carry (a surrogate, past U+10FFFF) becomes U+FFFD;
// U+FFFE and U+FFFF are appended as they are (cleaning is a step of its own).
void append(std::string& out, char32_t cp);

} // namespace tabvance::utf8

/*
 * Checks, cleans and decodes UTF-8 byte strings with sequenceAt, and encodes code points back.
 * textPrefix finds how much is already text, so isText and toText share one scan, and toText
 * copies an already clean string whole.
 */
#include "common/utf8.h"

namespace tabvance::utf8 {

namespace {

// The length of the leading run that is already text, ASCII taken a byte at a time.
std::size_t textPrefix(std::string_view s) {
    // ASCII bytes skip sequenceAt; the scan stops at the first ill-formed sequence or
    // U+FFFE/U+FFFF.
    std::size_t i = 0;
    while (i < s.size()) {
        if (static_cast<unsigned char>(s[i]) < 0x80) {
            ++i;
            continue;
        }
        const Sequence q = sequenceAt(s, i);
        if (!isText(q))
            break;
        i += q.length;
    }
    return i;
}

} // namespace

bool isWellFormed(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const Sequence q = sequenceAt(s, i);
        if (!q.wellFormed)
            return false;
        i += q.length;
    }
    return true;
}

bool isText(std::string_view s) { return textPrefix(s) == s.size(); }

// Example: "A\xE2\x82" keeps "A"; E2 needs three bytes but two are left, so it counts one byte and
// becomes U+FFFD, and the stray 82 becomes a second U+FFFD.
std::string toText(std::string_view s) {
    std::size_t i = textPrefix(s);
    if (i == s.size())
        return std::string(s);
    std::string out;
    out.reserve(s.size() + 8);
    out.append(s.substr(0, i));
    while (i < s.size()) {
        const Sequence q = sequenceAt(s, i);
        if (isText(q))
            out.append(s.substr(i, q.length));
        else
            append(out, kReplacement); // one byte of an ill-formed sequence, or a whole U+FFFE/U+FFFF
        i += q.length;
    }
    return out;
}

std::u32string decode(std::string_view s) {
    std::u32string out;
    // A string never has more code points than bytes, so this reserve is enough.
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const Sequence q = sequenceAt(s, i);
        out += q.codePoint;
        i += q.length;
    }
    return out;
}

void append(std::string& out, char32_t cp) {
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        cp = kReplacement;
    // Example: U+00E9 is below 0x800, giving 0xC0|(0xE9>>6) = 0xC3 and 0x80|(0xE9&0x3F) = 0xA9.
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

} // namespace tabvance::utf8

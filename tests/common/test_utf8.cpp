/*
 * Tests the shared UTF-8 rules: each table row is one byte sequence, checked through isWellFormed,
 * isText, toText and decode at once, with the decoded code points re-encoded by append.
 * Well-formed excludes overlong forms, surrogates, values past U+10FFFF and lead bytes such as F5
 * and FF. Text is well-formed UTF-8 without U+FFFE or U+FFFF, while control characters, U+FFFD and
 * other noncharacters count as text. Cleaning and decoding turn each byte of a broken sequence
 * into its own U+FFFD, so a truncated three-byte lead followed by A yields two replacements, then
 * A.
 */
#include "common/utf8.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

namespace utf8 = tabvance::utf8;

// The UTF-8 bytes of U+FFFD; adjacent literals join, so FFFD FFFD is two replacement characters in
// a row.
#define FFFD "\xEF\xBF\xBD"

// One row a case: the bytes, whether they are well-formed UTF-8 and text, what cleaning makes
// of them and the code points they decode to.
struct Utf8Case {
    const char* name;
    std::string bytes;
    bool wellFormed;
    // False for U+FFFE and U+FFFF even when the bytes are well-formed.
    bool text;
    std::string cleaned;
    // Unlike cleaned, keeps U+FFFE and U+FFFF as they are, and only ill-formed bytes become
    // U+FFFD.
    std::u32string decoded;
};

// gtest prints a failing parameter through this, so reports show the row's name instead of raw
// bytes.
void PrintTo(const Utf8Case& c, std::ostream* os) { *os << c.name; }

class Utf8Table : public ::testing::TestWithParam<Utf8Case> {};

TEST_P(Utf8Table, OneRuleForEveryUse) {
    const Utf8Case& c = GetParam();
    // The same row feeds all four functions, so a rule changed in one that the others miss fails
    // here.
    EXPECT_EQ(utf8::isWellFormed(c.bytes), c.wellFormed);
    EXPECT_EQ(utf8::isText(c.bytes), c.text);
    EXPECT_EQ(utf8::toText(c.bytes), c.cleaned);
    EXPECT_EQ(utf8::decode(c.bytes), c.decoded);
    // Whatever the input, cleaning must yield something isText accepts.
    EXPECT_TRUE(utf8::isText(utf8::toText(c.bytes)));
    std::string encoded;
    for (char32_t cp : c.decoded)
        utf8::append(encoded, cp);
    // Encoding what was decoded gives the bytes back when they were well-formed, and what
    // cleaning gives when they were neither that nor holding U+FFFE/U+FFFF.
    if (c.wellFormed)
        EXPECT_EQ(encoded, c.bytes);
    else
        EXPECT_EQ(encoded, c.cleaned);
}

// The last argument names each generated test after its row, so row names must stay unique and
// made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8Table,
    ::testing::Values(
        Utf8Case{"Empty", "", true, true, "", U""}, Utf8Case{"Ascii", "a\tb", true, true, "a\tb", U"a\tb"},
        Utf8Case{"ControlCharactersAreText", "\x01\r\x0b", true, true, "\x01\r\x0b", U"\x01\r\x0b"},
        Utf8Case{"TwoBytes", "caf\xC3\xA9", true, true, "caf\xC3\xA9", U"caf\u00E9"},
        Utf8Case{"TwoBytesLowest", "\xC2\x80", true, true, "\xC2\x80", U"\u0080"},
        Utf8Case{"TwoBytesHighest", "\xDF\xBF", true, true, "\xDF\xBF", U"\u07FF"},
        Utf8Case{"ThreeBytes", "\xE2\x82\xAC", true, true, "\xE2\x82\xAC", U"\u20AC"},
        Utf8Case{"ThreeBytesLowest", "\xE0\xA0\x80", true, true, "\xE0\xA0\x80", U"\u0800"},
        Utf8Case{"BeforeSurrogates", "\xED\x9F\xBF", true, true, "\xED\x9F\xBF", U"\uD7FF"},
        Utf8Case{"AfterSurrogates", "\xEE\x80\x80", true, true, "\xEE\x80\x80", U"\uE000"},
        Utf8Case{"FourBytes", "\xF0\x9F\x98\x80", true, true, "\xF0\x9F\x98\x80", U"\U0001F600"},
        Utf8Case{"FourBytesLowest", "\xF0\x90\x80\x80", true, true, "\xF0\x90\x80\x80", U"\U00010000"},
        Utf8Case{"Highest", "\xF4\x8F\xBF\xBF", true, true, "\xF4\x8F\xBF\xBF", U"\U0010FFFF"},
        Utf8Case{"ReplacementCharacterItself", FFFD, true, true, FFFD, U"\uFFFD"},
        Utf8Case{"OtherNoncharactersAreText", "\xEF\xB7\x90\xF0\x9F\xBF\xBE", true, true,
                 "\xEF\xB7\x90\xF0\x9F\xBF\xBE", U"\uFDD0\U0001FFFE"},
        Utf8Case{"FFFE",
                 "a\xEF\xBF\xBE"
                 "b",
                 true, false, "a" FFFD "b", U"a\uFFFEb"},
        Utf8Case{"FFFF", "\xEF\xBF\xBF", true, false, FFFD, U"\uFFFF"},
        Utf8Case{"OverlongTwoBytes", "\xC0\xAF", false, false, FFFD FFFD, U"\uFFFD\uFFFD"},
        Utf8Case{"OverlongC1", "\xC1\xBF", false, false, FFFD FFFD, U"\uFFFD\uFFFD"},
        Utf8Case{"OverlongThreeBytes", "\xE0\x80\xAF", false, false, FFFD FFFD FFFD, U"\uFFFD\uFFFD\uFFFD"},
        Utf8Case{"OverlongFourBytes", "\xF0\x80\x80\xAF", false, false, FFFD FFFD FFFD FFFD,
                 U"\uFFFD\uFFFD\uFFFD\uFFFD"},
        Utf8Case{"HighSurrogate", "\xED\xA0\x80", false, false, FFFD FFFD FFFD, U"\uFFFD\uFFFD\uFFFD"},
        Utf8Case{"LowSurrogate", "\xED\xBF\xBF", false, false, FFFD FFFD FFFD, U"\uFFFD\uFFFD\uFFFD"},
        Utf8Case{"PastMaximum", "\xF4\x90\x80\x80", false, false, FFFD FFFD FFFD FFFD,
                 U"\uFFFD\uFFFD\uFFFD\uFFFD"},
        Utf8Case{"LeadF5", "\xF5\x80\x80\x80", false, false, FFFD FFFD FFFD FFFD,
                 U"\uFFFD\uFFFD\uFFFD\uFFFD"},
        Utf8Case{"ByteFF", "x\xFF", false, false, "x" FFFD, U"x\uFFFD"},
        Utf8Case{"TruncatedAtEnd", "ok\xE2\x82", false, false, "ok" FFFD FFFD, U"ok\uFFFD\uFFFD"},
        Utf8Case{"TruncatedFourBytes", "\xF0\x9F\x98", false, false, FFFD FFFD FFFD, U"\uFFFD\uFFFD\uFFFD"},
        Utf8Case{"TruncatedBeforeAscii",
                 "\xE2\x82"
                 "A",
                 false, false, FFFD FFFD "A", U"\uFFFD\uFFFDA"},
        Utf8Case{"LeadAlone", "\xC3", false, false, FFFD, U"\uFFFD"},
        Utf8Case{"StrayContinuation",
                 "a\x80"
                 "b",
                 false, false, "a" FFFD "b", U"a\uFFFDb"},
        Utf8Case{"StrayContinuationsAfterCharacter", "\xC3\xA9\xBF\xBF", false, false, "\xC3\xA9" FFFD FFFD,
                 U"\u00E9\uFFFD\uFFFD"}),
    [](const ::testing::TestParamInfo<Utf8Case>& info) { return std::string(info.param.name); });

// append never emits bytes for values UTF-8 cannot carry: surrogates, values past U+10FFFF and the
// largest char32_t each become U+FFFD.
TEST(Utf8Append, CodePointsUtf8CannotCarryBecomeTheReplacementCharacter) {
    for (char32_t cp : {char32_t(0xD800), char32_t(0xDFFF), char32_t(0x110000), char32_t(0xFFFFFFFF)}) {
        std::string out;
        utf8::append(out, cp);
        EXPECT_EQ(out, FFFD) << std::hex << static_cast<unsigned long>(cp);
    }
}

} // namespace

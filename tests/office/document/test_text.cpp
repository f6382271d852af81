// Plain text: encodings and line ends.

#include "helpers.h"

#include <gtest/gtest.h>

using namespace documenttest;

namespace {

// Parameterised by TextCase, which holds a name, the input bytes and the expected text.
class PlainText : public ::testing::TestWithParam<TextCase> {};

// The ".txt" name selects the plain-text reader. Only the text is compared, with each line ending
// in the paragraph mark '\r'.
TEST_P(PlainText, EachLineIsAParagraph) {
    EXPECT_EQ(office::readDocumentFromMemory(GetParam().input, "notes.txt").text, GetParam().text);
}

// Low byte first, as UTF-16LE stores each unit. For example, é (0x00E9) becomes E9 00. A surrogate
// pair is simply two units.
std::string utf16le(const std::u16string& s, bool bom) {
    std::string out = bom ? "\xFF\xFE" : "";
    for (char16_t c : s) {
        out += static_cast<char>(c & 0xFF);
        out += static_cast<char>(c >> 8);
    }
    return out;
}

// Always starts with the FE FF byte order mark, then puts the high byte first: € (0x20AC) becomes
// 20 AC.
std::string utf16be(const std::u16string& s) {
    std::string out = "\xFE\xFF";
    for (char16_t c : s) {
        out += static_cast<char>(c >> 8);
        out += static_cast<char>(c & 0xFF);
    }
    return out;
}

// "Empty" expects "\r": input with no bytes still yields one empty paragraph. A final line end
// adds no empty paragraph after it, but blank lines in between each count.
INSTANTIATE_TEST_SUITE_P(
    Encodings, PlainText,
    ::testing::Values(
        TextCase{"Empty", "", "\r"}, TextCase{"LineEnds", "a\r\nb\nc\rd", "a\rb\rc\rd\r"},
        TextCase{"FinalLineEndAddsNoParagraph", "a\nb\n", "a\rb\r"},
        TextCase{"BlankLinesKept", "a\n\n\nb", "a\r\r\rb\r"}, TextCase{"TabsKept", "x\ty\n", "x\ty\r"},
        TextCase{"Utf8", "caf\xC3\xA9 \xE2\x82\xAC\n", "caf\xC3\xA9 \xE2\x82\xAC\r"},
        TextCase{"Utf8Bom", "\xEF\xBB\xBFhi\n", "hi\r"},
        TextCase{"Utf16LeBom", utf16le(u"caf\u00e9\r\nz", true), "caf\xC3\xA9\rz\r"},
        TextCase{"Utf16BeBom", utf16be(u"\u20ac1"),
                 "\xE2\x82\xAC"
                 "1\r"},
        TextCase{"Windows1252", "caf\xE9 \x80 \x96 na\xEFve\n",
                 "caf\xC3\xA9 \xE2\x82\xAC \xE2\x80\x93 na\xC3\xAFve\r"},
        // No guess: Windows-1252, whose five undefined bytes are not lost but each stand as U+FFFD.
        TextCase{"Windows1252Undefined", "x \x81\x8D\x8F\x90\x9D\n",
                 "x \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\r"},
        TextCase{"Utf16Pair", utf16le(u"\U0001F600!", true), "\xF0\x9F\x98\x80!\r"},
        TextCase{"Utf16UnpairedSurrogates",
                 utf16le(std::u16string{u'a', char16_t(0xD800), u'b', char16_t(0xDC00)}, true),
                 "a\xEF\xBF\xBD"
                 "b\xEF\xBF\xBD\r"},
        TextCase{"Utf16OddLastByteDropped", utf16le(u"ab", true) + "c", "ab\r"},
        TextCase{"Utf32Le",
                 std::string("\xFF\xFE\0\0"
                             "a\0\0\0"
                             "\x00\xF6\x01\x00"
                             "\x00\x00\x11\x00"
                             "b\0",
                             18),
                 "a\xF0\x9F\x98\x80\xEF\xBF\xBD\r"},
        // U+FFFE and U+FFFF are no characters of XML, so no text of a document holds them.
        TextCase{"Utf8Noncharacters",
                 "a\xEF\xBF\xBE"
                 "b\xEF\xBF\xBF\n",
                 "a\xEF\xBF\xBD"
                 "b\xEF\xBF\xBD\r"}),
    CaseName());

TEST(PlainTextGuess, CyrillicInWindows1251IsRecognised) {
    // "Привет мир, это проверка кодировки текста." in Windows-1251, repeated so that the
    // detector has enough to go on.
    const std::string line =
        "\xCF\xF0\xE8\xE2\xE5\xF2 \xEC\xE8\xF0, \xFD\xF2\xEE \xEF\xF0\xEE\xE2\xE5\xF0\xEA\xE0 "
        "\xEA\xEE\xE4\xE8\xF0\xEE\xE2\xEA\xE8 \xF2\xE5\xEA\xF1\xF2\xE0.\n";
    std::string bytes;
    for (int i = 0; i < 20; ++i)
        bytes += line;
    const std::string text = office::readDocumentFromMemory(bytes, "ru.txt").text;
    // The first 12 bytes are six Cyrillic letters of two UTF-8 bytes each.
    EXPECT_EQ(text.substr(0, 12), "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"); // Привет
}

// A UTF-8 byte order mark, then FF, FE and a lone C3, none of which are valid UTF-8 there. The
// mark itself must not reach the text, which is why it starts "ok ".
TEST(PlainTextGuess, InvalidBytesNeverLeaveInvalidUtf8) {
    const std::string text =
        office::readDocumentFromMemory(std::string("\xEF\xBB\xBF") + "ok \xFF\xFE\xC3 end", "bad.txt").text;
    EXPECT_EQ(text.substr(0, 3), "ok ");
    EXPECT_NE(text.find("\xEF\xBF\xBD"), std::string::npos); // U+FFFD stands for the bad bytes
}

} // namespace

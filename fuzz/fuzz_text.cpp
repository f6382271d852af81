// libFuzzer target for the plain-text reader and its encoding detection (byte order marks,
// UTF-8, uchardet's guess through iconv, Windows-1252). The input is the file. It goes through
// the format detection as a .txt file would, and straight to the plain-text reader, whose
// result is checked against what it promises: valid UTF-8 comes back unchanged, every line end
// (CR LF, CR, LF) is one paragraph mark, no line feed or NUL is left. A crash, a leak, a hang,
// undefined behaviour or a broken promise is a finding; a tabvance::Error is an answer.

#include "fuzz/support.h"
#include "office/document/internal.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    fuzzsupport::readAndCheck(std::string(bytes), "fuzz.txt");

    using namespace tabvance::office;
    std::string decoded;
    Document doc;
    try {
        decoded = detail::decodeText(bytes);
        doc = detail::readPlainText(bytes, "fuzz.txt");
    } catch (const tabvance::Error&) {
        return 0;
    }
    const bool bom = bytes.substr(0, 2) == "\xFF\xFE" || bytes.substr(0, 2) == "\xFE\xFF" ||
                     bytes.substr(0, 3) == "\xEF\xBB\xBF" ||
                     bytes.substr(0, 4) == std::string_view("\0\0\xFE\xFF", 4);
    if (!bom && tabvance::utf8::isWellFormed(bytes))
        fuzzsupport::expect(decoded == bytes, "valid UTF-8 without a byte order mark is taken as it is");
    if (bytes.substr(0, 3) != "\xEF\xBB\xBF") // the only path that keeps what is not UTF-8
        fuzzsupport::expect(tabvance::utf8::isWellFormed(decoded), "a decoded text is well-formed UTF-8");

    std::size_t lineEnds = 0;
    for (std::size_t i = 0; i < decoded.size(); ++i)
        if (decoded[i] == '\n' || (decoded[i] == '\r' && (i + 1 == decoded.size() || decoded[i + 1] != '\n')))
            ++lineEnds;
    // A last line without its line end is a paragraph when it holds more than NULs.
    const std::size_t lastEnd = decoded.find_last_of("\r\n");
    const bool lastLineOpen =
        decoded.find_first_not_of('\0', lastEnd == std::string::npos ? 0 : lastEnd + 1) != std::string::npos;
    std::size_t marks = 0;
    for (char c : doc.text) {
        fuzzsupport::expect(c != '\n' && c != '\0', "no line feed or NUL is left in the text");
        marks += c == '\r';
    }
    fuzzsupport::expect(marks == std::max<std::size_t>(lineEnds + (lastLineOpen ? 1 : 0), 1),
                        "every line is one paragraph");
    doc.text = tabvance::utf8::toText(doc.text);
    fuzzsupport::checkDocument(doc);
    return 0;
}

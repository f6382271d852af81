// Plain text: the encoding from the byte order mark, else UTF-8 when the bytes are valid
// UTF-8, else uchardet's guess (converted with iconv), else Windows-1252. Each line (ended by
// CR LF, LF or CR) is a paragraph.

#include "office/document/internal.h"

#include <uchardet.h>

#include <iconv.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace office::detail {
namespace {

constexpr std::uint16_t kCp1252High[32] = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

std::string fromWindows1252(std::string_view in) {
    std::string out;
    out.reserve(in.size() + in.size() / 8);
    for (char ch : in) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x80)
            out += ch;
        else if (c < 0xA0)
            appendUtf8(out, kCp1252High[c - 0x80]);
        else
            appendUtf8(out, c);
    }
    return out;
}

std::string fromUtf16(std::string_view in, bool bigEndian) {
    std::string out;
    out.reserve(in.size());
    const std::size_t n = in.size() / 2;
    auto unit = [&](std::size_t i) -> std::uint32_t {
        const auto a = static_cast<unsigned char>(in[2 * i]), b = static_cast<unsigned char>(in[2 * i + 1]);
        return bigEndian ? (a << 8 | b) : (b << 8 | a);
    };
    for (std::size_t i = 0; i < n; ++i) {
        std::uint32_t u = unit(i);
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < n) {
            const std::uint32_t v = unit(i + 1);
            if (v >= 0xDC00 && v <= 0xDFFF) {
                u = 0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00);
                ++i;
            }
        }
        appendUtf8(out, u);
    }
    return out;
}

std::string fromUtf32(std::string_view in, bool bigEndian) {
    std::string out;
    for (std::size_t i = 0; i + 3 < in.size(); i += 4) {
        const auto b = [&](std::size_t k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(in[i + k])); };
        appendUtf8(out, bigEndian ? (b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3))
                                  : (b(3) << 24 | b(2) << 16 | b(1) << 8 | b(0)));
    }
    return out;
}

// iconv conversion; false when the charset is unknown or the bytes do not fit it.
bool convertWithIconv(std::string_view in, const char* charset, std::string& out) {
    iconv_t cd = iconv_open("UTF-8", charset);
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    out.assign(in.size() * 4 + 16, '\0');
    char* src = const_cast<char*>(in.data());
    std::size_t srcLeft = in.size();
    char* dst = out.data();
    std::size_t dstLeft = out.size();
    const std::size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    iconv_close(cd);
    if (r == static_cast<std::size_t>(-1))
        return false;
    out.resize(out.size() - dstLeft);
    return true;
}

std::string guessAndDecode(std::string_view bytes) {
    std::string charset;
    if (uchardet_t ud = uchardet_new()) {
        if (uchardet_handle_data(ud, bytes.data(), bytes.size()) == 0) {
            uchardet_data_end(ud);
            if (const char* cs = uchardet_get_charset(ud))
                charset = cs;
        }
        uchardet_delete(ud);
    }
    std::string out;
    if (!charset.empty() && charset != "ASCII" && charset != "UTF-8" &&
        convertWithIconv(bytes, charset.c_str(), out))
        return out;
    return fromWindows1252(bytes);
}

} // namespace

std::string decodeText(std::string_view bytes) {
    auto starts = [&](const char* bom, std::size_t n) { return bytes.size() >= n && std::memcmp(bytes.data(), bom, n) == 0; };
    if (starts("\xEF\xBB\xBF", 3))
        return std::string(bytes.substr(3));  // invalid sequences are kept; pugixml-free path
    if (starts("\xFF\xFE\x00\x00", 4))
        return fromUtf32(bytes.substr(4), false);
    if (starts("\x00\x00\xFE\xFF", 4))
        return fromUtf32(bytes.substr(4), true);
    if (starts("\xFF\xFE", 2))
        return fromUtf16(bytes.substr(2), false);
    if (starts("\xFE\xFF", 2))
        return fromUtf16(bytes.substr(2), true);
    if (isValidUtf8(bytes))
        return std::string(bytes);
    return guessAndDecode(bytes);
}

Document readPlainText(std::string_view bytes, const std::string& /*fileName*/) {
    const std::string text = decodeText(bytes);
    Document doc;
    doc.text.reserve(text.size() + 1);
    std::size_t i = 0;
    const std::size_t n = text.size();
    bool lineOpen = false;
    while (i < n) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            doc.text += '\r';
            lineOpen = false;
            if (c == '\r' && i + 1 < n && text[i + 1] == '\n')
                ++i;
        } else if (c != '\0') {
            doc.text += c;
            lineOpen = true;
        }
        ++i;
    }
    if (lineOpen || doc.text.empty())
        doc.text += '\r';
    return doc;
}

} // namespace office::detail

// Plain text: the encoding from the byte order mark, else UTF-8 when the bytes are valid
// UTF-8, else uchardet's guess (converted with iconv), else Windows-1252. Each line (ended by
// CR LF, LF or CR) is a paragraph.

#include "office/document/internal.h"

#include <uchardet.h>

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

namespace tabvance::office::detail {

CharsetDecoder::CharsetDecoder(const char* charset) : m_cd(iconv_open("UTF-8", charset)) {}

CharsetDecoder::~CharsetDecoder() {
    if (usable())
        iconv_close(static_cast<iconv_t>(m_cd));
}

bool CharsetDecoder::usable() const { return m_cd != reinterpret_cast<void*>(-1); }

bool CharsetDecoder::decode(std::string_view in, std::string& out, Misfit misfit, std::size_t unit) {
    const auto cd = static_cast<iconv_t>(m_cd);
    iconv(cd, nullptr, nullptr, nullptr, nullptr); // a piece never continues the one before
    char buffer[4096];
    char* src = const_cast<char*>(in.data());
    std::size_t srcLeft = in.size();
    while (srcLeft > 0) {
        char* dst = buffer;
        std::size_t dstLeft = sizeof buffer;
        const std::size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        const int error = errno;
        out.append(buffer, sizeof buffer - dstLeft);
        if (r != static_cast<std::size_t>(-1) || error == E2BIG)
            continue;
        if (misfit == Misfit::Fail)
            return false;
        if (error == EILSEQ) {
            tabvance::utf8::append(out, tabvance::utf8::kReplacement);
            const std::size_t skip = std::min(unit, srcLeft);
            src += skip;
            srcLeft -= skip;
        } else { // EINVAL: cut short at the end; whole units left are unpaired surrogates
            for (std::size_t k = srcLeft / unit; k > 0; --k)
                tabvance::utf8::append(out, tabvance::utf8::kReplacement);
            break;
        }
    }
    // Some converters (Windows-1255, 1258) hold the last character back in case a combining
    // mark follows; the end of the piece lets it out.
    char* dst = buffer;
    std::size_t dstLeft = sizeof buffer;
    iconv(cd, nullptr, nullptr, &dst, &dstLeft);
    out.append(buffer, sizeof buffer - dstLeft);
    return true;
}

namespace {

// Converts bytes of a charset to UTF-8 (CharsetDecoder). Misfit::Fail: nullopt when iconv does
// not know the charset or a sequence does not fit it (a guess that was wrong).
std::optional<std::string> convert(std::string_view in, const char* charset, Misfit misfit,
                                   std::size_t unit = 1) {
    CharsetDecoder decoder(charset);
    if (!decoder.usable()) {
        if (misfit == Misfit::Replace) // a converter every glibc has; without it nothing is read
            throw tabvance::Error(std::string("cannot be read: the system has no converter from ") + charset);
        return std::nullopt;
    }
    std::string out;
    out.reserve(in.size() + in.size() / 2 + 16);
    if (!decoder.decode(in, out, misfit, unit))
        return std::nullopt;
    return out;
}

std::string fromWindows1252(std::string_view in) { return *convert(in, "WINDOWS-1252", Misfit::Replace); }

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
    if (!charset.empty() && charset != "ASCII" && charset != "UTF-8")
        if (std::optional<std::string> out = convert(bytes, charset.c_str(), Misfit::Fail))
            return std::move(*out);
    return fromWindows1252(bytes);
}

} // namespace

std::string decodeUtf16(std::string_view bytes, bool bigEndian) {
    return *convert(bytes, bigEndian ? "UTF-16BE" : "UTF-16LE", Misfit::Replace, 2);
}

std::string decodeText(std::string_view bytes) {
    auto starts = [&](const char* bom, std::size_t n) {
        return bytes.size() >= n && std::memcmp(bytes.data(), bom, n) == 0;
    };
    if (starts("\xEF\xBB\xBF", 3))
        return std::string(bytes.substr(3)); // invalid sequences are kept; pugixml-free path
    if (starts("\xFF\xFE\x00\x00", 4))
        return *convert(bytes.substr(4), "UTF-32LE", Misfit::Replace, 4);
    if (starts("\x00\x00\xFE\xFF", 4))
        return *convert(bytes.substr(4), "UTF-32BE", Misfit::Replace, 4);
    if (starts("\xFF\xFE", 2))
        return decodeUtf16(bytes.substr(2), false);
    if (starts("\xFE\xFF", 2))
        return decodeUtf16(bytes.substr(2), true);
    if (tabvance::utf8::isWellFormed(bytes))
        return std::string(bytes);
    return guessAndDecode(bytes);
}

Document readPlainText(std::string_view bytes, const std::string& fileName) {
    std::string text;
    try {
        text = decodeText(bytes);
    } catch (const tabvance::Error& e) {
        fail(fileName, e.what());
    }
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

} // namespace tabvance::office::detail

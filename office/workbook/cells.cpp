#include "office/workbook/cells.h"

#include "common/utf8.h"

#include <charconv>
#include <cmath>

namespace tabvance::office {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The parts of a text that the number rule accepts, or nullopt.
struct NumberParts {
    bool negative = false;
    std::string digits;      // integer digits without separators
    std::string fraction;    // digits after the point
    bool separators = false;
    bool percent = false;
};

std::optional<NumberParts> splitNumber(std::string_view s) {
    NumberParts p;
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
        p.negative = s[i] == '-';
        ++i;
    }
    // Integer part: a first group of digits, then ",ddd" groups.
    std::size_t group = 0;
    bool firstGroup = true;
    while (i < s.size()) {
        if (isDigit(s[i])) {
            p.digits.push_back(s[i]);
            ++group;
            ++i;
        } else if (s[i] == ',') {
            if (group == 0 || (firstGroup ? group > 3 : group != 3))
                return std::nullopt;
            p.separators = true;
            firstGroup = false;
            group = 0;
            ++i;
        } else {
            break;
        }
    }
    if (p.digits.empty())
        return std::nullopt;
    if (p.separators ? group != 3 : false)
        return std::nullopt;
    // Leading zeros carry meaning (codes, zip codes): "0" and "0.5" are numbers, "007" is not.
    if (p.digits.size() > 1 && p.digits[0] == '0')
        return std::nullopt;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && isDigit(s[i]))
            p.fraction.push_back(s[i++]);
        if (p.fraction.empty())
            return std::nullopt;
    }
    if (i < s.size() && s[i] == '%') {
        p.percent = true;
        ++i;
    }
    if (i != s.size())
        return std::nullopt;
    // Excel keeps 15 significant digits; more would change the data.
    std::size_t significant = 0;
    bool seenNonZero = false;
    for (char c : p.digits + p.fraction) {
        seenNonZero = seenNonZero || c != '0';
        if (seenNonZero)
            ++significant;
    }
    if (significant > 15)
        return std::nullopt;
    return p;
}

} // namespace

std::optional<double> parseNumber(std::string_view text) {
    auto parts = splitNumber(text);
    if (!parts)
        return std::nullopt;
    std::string buf = parts->digits;
    if (!parts->fraction.empty())
        buf += '.' + parts->fraction;
    if (parts->percent)
        buf += "e-2"; // exact decimal scaling, no binary division error
    double value = 0;
    auto [ptr, ec] = std::from_chars(buf.data(), buf.data() + buf.size(), value);
    if (ec != std::errc() || ptr != buf.data() + buf.size() || !std::isfinite(value))
        return std::nullopt;
    if (value == 0)
        return 0.0; // never -0
    return parts->negative ? -value : value;
}

std::string displayFormatFor(std::string_view text) {
    auto parts = splitNumber(text);
    if (!parts)
        return {};
    bool trailingZero = !parts->fraction.empty() && parts->fraction.back() == '0';
    if (!parts->separators && !parts->percent && !trailingZero)
        return {};
    std::string f = parts->separators ? "#,##0" : "0";
    if (!parts->fraction.empty())
        f += '.' + std::string(parts->fraction.size(), '0');
    if (parts->percent)
        f += '%';
    return f;
}

CellValue valueFromText(std::string_view text) {
    if (text.empty())
        return {};
    if (auto n = parseNumber(text))
        return CellValue::fromNumber(*n);
    return CellValue::fromText(std::string(text));
}

CellValue CellView::value() const {
    switch (kind) {
    case CellValue::Kind::Text: return CellValue::fromText(std::string(text));
    case CellValue::Kind::Number: return CellValue::fromNumber(number);
    case CellValue::Kind::Boolean: return CellValue::fromBoolean(number != 0);
    case CellValue::Kind::Empty: break;
    }
    return {};
}

namespace {

bool needsCleaning(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        auto b = static_cast<unsigned char>(s[i]);
        if (b < 0x20) {
            if (b != '\t' && b != '\n')
                return true;
            ++i;
        } else if (b < 0x80) {
            ++i;
        } else {
            const tabvance::utf8::Sequence q = tabvance::utf8::sequenceAt(s, i);
            if (!tabvance::utf8::isText(q))
                return true;
            i += q.length;
        }
    }
    return false;
}

} // namespace

bool isCleanCellText(std::string_view s) { return !needsCleaning(s); }

std::string cleanCellText(std::string_view s) {
    if (!needsCleaning(s))
        return std::string(s);
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        auto b = static_cast<unsigned char>(s[i]);
        if (b < 0x20) {
            if (b == '\t' || b == '\n' || b == '\v') {
                out += b == '\v' ? '\n' : static_cast<char>(b);
            } else if (b == '\r') {
                out += '\n';
                if (i + 1 < s.size() && s[i + 1] == '\n')
                    ++i;
            }
            ++i;
        } else if (b < 0x80) {
            out += static_cast<char>(b);
            ++i;
        } else {
            // Not text (utf8.h): U+FFFD for a byte of an ill-formed sequence or a whole U+FFFE/U+FFFF.
            const tabvance::utf8::Sequence q = tabvance::utf8::sequenceAt(s, i);
            if (tabvance::utf8::isText(q))
                out.append(s.substr(i, q.length));
            else
                tabvance::utf8::append(out, tabvance::utf8::kReplacement);
            i += q.length;
        }
    }
    return out;
}

std::size_t excelLength(std::string_view s) {
    std::size_t n = 0;
    for (char c : s) {
        auto b = static_cast<unsigned char>(c);
        if ((b & 0xC0) != 0x80)
            n += b >= 0xF0 ? 2 : 1;
    }
    return n;
}

std::string_view excelPrefix(std::string_view s, std::size_t maxUnits) {
    std::size_t units = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        auto b = static_cast<unsigned char>(s[i]);
        if ((b & 0xC0) == 0x80)
            continue;
        std::size_t w = b >= 0xF0 ? 2 : 1;
        if (units + w > maxUnits)
            return s.substr(0, i);
        units += w;
    }
    return s;
}

std::string groupDigits(long long n) {
    std::string digits = std::to_string(n < 0 ? -n : n);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += ',';
        out += digits[i];
    }
    return n < 0 ? "-" + out : out;
}

std::string columnName(int col) {
    std::string name;
    for (int c = col + 1; c > 0; c = (c - 1) / 26)
        name.insert(name.begin(), static_cast<char>('A' + (c - 1) % 26));
    return name;
}

std::string cellName(CellRef ref) { return columnName(ref.col) + std::to_string(ref.row + 1); }

std::optional<CellRef> parseCellName(std::string_view s) {
    std::size_t i = 0;
    if (i < s.size() && s[i] == '$')
        ++i;
    long col = 0;
    std::size_t letters = 0;
    for (; i < s.size() && letters < 4; ++i, ++letters) {
        char c = s[i];
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        if (c < 'A' || c > 'Z')
            break;
        col = col * 26 + (c - 'A' + 1);
    }
    if (letters == 0 || letters > 3 || col > kMaxColumns)
        return std::nullopt;
    if (i < s.size() && s[i] == '$')
        ++i;
    long row = 0;
    std::size_t digits = 0;
    for (; i < s.size() && isDigit(s[i]) && digits < 8; ++i, ++digits)
        row = row * 10 + (s[i] - '0');
    if (digits == 0 || i != s.size() || row < 1 || row > kMaxRows)
        return std::nullopt;
    return CellRef{static_cast<int>(row - 1), static_cast<int>(col - 1)};
}

} // namespace tabvance::office

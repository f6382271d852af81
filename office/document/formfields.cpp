// What form fields of every format share: the check marks and boxes of the symbol fonts, and
// the dates fields store.

#include "office/document/internal.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <iterator>

namespace tabvance::office::detail {

namespace {

struct SymbolGlyph {
    unsigned code;
    char32_t character;
};

// The marks and boxes forms draw with these fonts, as the fonts draw them.
constexpr SymbolGlyph kWingdings[] = {
    {0x6E, U'\u25A0'},                    // black square
    {0x6F, U'\u2610'},                    // white square, used as an empty box
    {0x71, U'\u2751'},                    // shadowed white square
    {0x72, U'\u2752'}, {0x78, U'\u2612'}, // box with an X
    {0xA1, U'\u25CB'},                    // white circle (option buttons)
    {0xA4, U'\u25C9'},                    // fisheye
    {0xA8, U'\u2610'},                    // empty box
    {0xFB, U'\u2717'},                    // ballot X
    {0xFC, U'\u2713'},                    // check mark
    {0xFD, U'\u2612'},                    // box with an X
    {0xFE, U'\u2611'},                    // box with a check mark
};
constexpr SymbolGlyph kWingdings2[] = {
    {0x4F, U'\u2717'},                    // ballot X
    {0x50, U'\u2713'},                    // check mark
    {0x51, U'\u2612'},                    // box with a script X
    {0x52, U'\u2611'},                    // box with a check mark
    {0x53, U'\u2612'},                    // box with an X
    {0x54, U'\u2612'},                    // box with a bold X
    {0x99, U'\u25CB'},                    // white circle
    {0x9E, U'\u25C9'}, {0xA2, U'\u2610'}, // empty box
    {0xA3, U'\u2610'},                    // empty box
};
constexpr SymbolGlyph kSymbol[] = {
    {0xB4, U'\u00D7'}, // multiplication sign
    {0xD6, U'\u221A'}, // square root, used as a check mark
};

bool sameLetters(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

bool readNumber(std::string_view& s, std::size_t digits, int& out) {
    if (s.size() < digits)
        return false;
    out = 0;
    for (std::size_t i = 0; i < digits; ++i) {
        if (s[i] < '0' || s[i] > '9')
            return false;
        out = out * 10 + (s[i] - '0');
    }
    s.remove_prefix(digits);
    return true;
}

} // namespace

std::optional<char32_t> symbolFontCharacter(std::string_view font, char32_t code) {
    // Fonts address their glyphs as 0x20..0xFF or, in the private use area, as 0xF020..0xF0FF.
    if (code >= 0xF000 && code <= 0xF0FF)
        code -= 0xF000;
    if (code > 0xFF)
        return std::nullopt;
    auto find = [code](const auto& table) -> std::optional<char32_t> {
        for (const SymbolGlyph& g : table)
            if (g.code == code)
                return g.character;
        return std::nullopt;
    };
    if (sameLetters(font, "Wingdings"))
        return find(kWingdings);
    if (sameLetters(font, "Wingdings 2"))
        return find(kWingdings2);
    if (sameLetters(font, "Symbol"))
        return find(kSymbol);
    return std::nullopt;
}

std::optional<FieldDate> parseFieldDate(std::string_view s) {
    FieldDate d;
    if (!readNumber(s, 4, d.year) || s.empty() || s[0] != '-')
        return std::nullopt;
    s.remove_prefix(1);
    if (!readNumber(s, 2, d.month) || s.empty() || s[0] != '-')
        return std::nullopt;
    s.remove_prefix(1);
    if (!readNumber(s, 2, d.day))
        return std::nullopt;
    if (!s.empty() && s[0] == 'T') {
        s.remove_prefix(1);
        if (!readNumber(s, 2, d.hour) || s.empty() || s[0] != ':')
            return std::nullopt;
        s.remove_prefix(1);
        if (!readNumber(s, 2, d.minute))
            return std::nullopt;
        if (!s.empty() && s[0] == ':') {
            s.remove_prefix(1);
            if (!readNumber(s, 2, d.second))
                return std::nullopt;
            if (!s.empty() && s[0] == '.') // fractions of a second
                s.remove_prefix(std::min(s.size(), s.find_first_not_of("0123456789", 1)));
        }
    }
    // A zone ("Z", "+02:00") is the writer's own: the date is taken as written.
    if (!s.empty() && s != "Z" && s[0] != '+' && s[0] != '-')
        return std::nullopt;
    if (d.month < 1 || d.month > 12 || d.day < 1 || d.day > 31 || d.hour > 23 || d.minute > 59 ||
        d.second > 59)
        return std::nullopt;
    return d;
}

namespace {

// The kind of legacy form field a field code names: 0 text, 1 check box, 2 drop-down.
std::optional<unsigned> legacyFieldType(std::string_view code) {
    const std::size_t from = code.find_first_not_of(" \t\r\n");
    if (from == std::string_view::npos)
        return std::nullopt;
    code.remove_prefix(from);
    code = code.substr(0, code.find_first_of(" \t\r\n\\"));
    constexpr std::string_view kCodes[] = {"FORMTEXT", "FORMCHECKBOX", "FORMDROPDOWN"}; // by kind
    for (unsigned type = 0; type < std::size(kCodes); ++type)
        if (sameLetters(code, kCodes[type])) // field codes are read in any case
            return type;
    return std::nullopt;
}

// The field that what is kept of a legacy field describes.
FormField fieldOf(const LegacyFormField& data) {
    FormField f;
    f.name = data.name;
    if (f.name.rfind("__Fieldmark__", 0) == 0)
        f.name.clear(); // a name LibreOffice made up for an unnamed field, not the form's author
    const unsigned state = data.result == kLegacyFieldUsesDefault ? data.preset : data.result;
    if (data.type == 1) {
        f.kind = FormField::Kind::CheckBox;
        f.checked = state != 0;
        f.text = f.checked ? "\u2612" : "\u2610";
    } else if (data.type == 2) {
        f.kind = FormField::Kind::DropDown;
        if (state < data.entries.size())
            f.text = data.entries[state];
    }
    return f;
}

} // namespace

std::optional<FormField> legacyFormField(std::string_view code, const std::optional<LegacyFormField>& kept,
                                         const std::function<std::string()>& unnamed) {
    const std::optional<unsigned> type = legacyFieldType(code);
    if (!type)
        return std::nullopt;
    LegacyFormField data;
    data.type = *type;
    if (kept && kept->type == *type)
        data = *kept;
    if (data.name.empty()) // some writers name the field by its bookmark alone
        data.name = unnamed();
    return fieldOf(data);
}

std::string endLegacyField(FormField& field, const std::optional<std::string>& result) {
    if (field.kind == FormField::Kind::Text) {
        if (result) {
            field.text = cellParagraphText(*result);
            if (field.text.find_first_not_of("\xE2\x80\x82") == std::string::npos)
                field.text.clear();
        }
        return {};
    }
    if (field.kind == FormField::Kind::DropDown && result && hasVisibleText(*result)) {
        if (field.text.empty()) // its entries unknown: what it shows is the choice
            field.text = cellParagraphText(*result);
        return {};
    }
    return field.text;
}

} // namespace tabvance::office::detail

// PDF forms (AcroForm): the values of the fields, from the facts acroform.cpp reads with
// libqpdf, without rendering. Only the form is read: a PDF's text and tables are not (a page of a
// PDF is drawn glyphs, not paragraphs and cells).

#include "office/document/pdf/pdf.h"

#include "office/document/pdf/acroform.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <vector>

namespace tabvance::office::detail {

namespace {

std::string text(std::string s) {
    if (!utf8::isText(s))
        s = utf8::toText(s);
    return s;
}

// A field's text as text, its line ends as "\n", as a table cell's are.
std::string cleaned(const std::string& raw) {
    const std::string s = text(raw);
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\r') {
            out += '\n';
            if (i + 1 < s.size() && s[i + 1] == '\n')
                ++i;
        } else {
            out += s[i];
        }
    }
    return out;
}

// What a field's format script says its value is: a number, or a date in this picture.
struct Format {
    enum class Kind { None, Number, Date } kind = Kind::None;
    std::string picture; // Date: Acrobat's date picture ("mm/dd/yyyy": m month, M minute)
};

// The first string argument of a call in a script: AFDate_FormatEx("dd.mm.yyyy").
std::optional<std::string> firstStringArgument(std::string_view script, std::size_t from) {
    std::size_t i = script.find('(', from);
    if (i == std::string_view::npos)
        return std::nullopt;
    ++i;
    while (i < script.size() && std::isspace(static_cast<unsigned char>(script[i])))
        ++i;
    if (i >= script.size() || (script[i] != '"' && script[i] != '\''))
        return std::nullopt;
    const char quote = script[i++];
    std::string out;
    for (; i < script.size() && script[i] != quote; ++i) {
        if (script[i] == '\\' && i + 1 < script.size())
            ++i;
        out += script[i];
    }
    if (i >= script.size())
        return std::nullopt;
    return out;
}

// The first number argument of a call: AFDate_Format(2).
std::optional<int> firstNumberArgument(std::string_view script, std::size_t from) {
    std::size_t i = script.find('(', from);
    if (i == std::string_view::npos)
        return std::nullopt;
    ++i;
    while (i < script.size() && std::isspace(static_cast<unsigned char>(script[i])))
        ++i;
    int n = 0, digits = 0;
    for (; i < script.size() && std::isdigit(static_cast<unsigned char>(script[i])) && digits < 3;
         ++i, ++digits)
        n = n * 10 + (script[i] - '0');
    if (digits == 0)
        return std::nullopt;
    return n;
}

Format formatOf(std::string_view script) {
    // The pictures of AFDate_Format's numbered formats, as Acrobat's forms library has them.
    static constexpr std::array<std::string_view, 14> kNumbered{
        "m/d",      "m/d/yy", "mm/dd/yy", "mm/yy",       "d-mmm",        "d-mmm-yy",       "dd-mmm-yy",
        "yy-mm-dd", "mmm-yy", "mmmm-yy",  "mmm d, yyyy", "mmmm d, yyyy", "m/d/yy h:MM tt", "m/d/yy HH:MM"};
    if (std::size_t at = script.find("AFDate_FormatEx"); at != std::string_view::npos) {
        if (std::optional<std::string> picture = firstStringArgument(script, at))
            return {Format::Kind::Date, *picture};
    } else if (std::size_t at = script.find("AFDate_Format"); at != std::string_view::npos) {
        if (std::optional<int> n = firstNumberArgument(script, at);
            n && *n < static_cast<int>(kNumbered.size()))
            return {Format::Kind::Date, std::string(kNumbered[static_cast<std::size_t>(*n)])};
    }
    if (script.find("AFNumber_Format") != std::string_view::npos ||
        script.find("AFPercent_Format") != std::string_view::npos)
        return {Format::Kind::Number, {}};
    return {};
}

// Acrobat's date picture (m month, M minute, tt AM/PM) as a word processor's (M month,
// m minute), which the form layout turns into a number format.
std::string wordDatePicture(std::string_view picture) {
    std::string out;
    for (std::size_t i = 0; i < picture.size(); ++i) {
        const char c = picture[i];
        if (c == 'm')
            out += 'M';
        else if (c == 'M')
            out += 'm';
        else if (c == 't' && i + 1 < picture.size() && picture[i + 1] == 't') {
            out += "AM/PM";
            ++i;
        } else if (std::isalpha(static_cast<unsigned char>(c)) && c != 'd' && c != 'y' && c != 'H' &&
                   c != 'h' && c != 's') {
            out += '\'';
            out += c;
            out += '\'';
        } else {
            out += c;
        }
    }
    return out;
}

int monthByName(std::string_view word) {
    static constexpr std::array<std::string_view, 12> kMonths{"jan", "feb", "mar", "apr", "may", "jun",
                                                              "jul", "aug", "sep", "oct", "nov", "dec"};
    if (word.size() < 3)
        return 0;
    std::string head;
    for (char c : word.substr(0, 3))
        head += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (std::size_t m = 0; m < kMonths.size(); ++m)
        if (head == kMonths[m])
            return static_cast<int>(m) + 1;
    return 0;
}

// The value of a date field read by its picture, as Acrobat's AFDate_FormatEx writes it.
std::optional<FieldDate> readDate(std::string_view value, std::string_view picture) {
    FieldDate d;
    bool pm = false, twelve = false, haveYear = false;
    std::size_t v = 0;
    auto skipBlanks = [&] {
        while (v < value.size() && value[v] == ' ')
            ++v;
    };
    auto number = [&](std::size_t maxDigits, int& out) {
        std::size_t n = 0;
        out = 0;
        while (v < value.size() && n < maxDigits && std::isdigit(static_cast<unsigned char>(value[v]))) {
            out = out * 10 + (value[v++] - '0');
            ++n;
        }
        return n > 0;
    };
    for (std::size_t p = 0; p < picture.size();) {
        const char c = picture[p];
        std::size_t n = 1;
        while (p + n < picture.size() && picture[p + n] == c)
            ++n;
        p += n;
        switch (c) {
            case 'd':
                if (n > 2) { // a weekday's name
                    while (v < value.size() && std::isalpha(static_cast<unsigned char>(value[v])))
                        ++v;
                } else if (!number(2, d.day)) {
                    return std::nullopt;
                }
                break;
            case 'm':
                if (n > 2) {
                    std::size_t end = v;
                    while (end < value.size() && std::isalpha(static_cast<unsigned char>(value[end])))
                        ++end;
                    d.month = monthByName(value.substr(v, end - v));
                    v = end;
                    if (d.month == 0)
                        return std::nullopt;
                } else if (!number(2, d.month)) {
                    return std::nullopt;
                }
                break;
            case 'y': {
                const std::size_t from = v;
                if (!number(4, d.year))
                    return std::nullopt;
                if (v - from <= 2) // Acrobat's window: 00-49 this century, 50-99 the last
                    d.year += d.year < 50 ? 2000 : 1900;
                haveYear = true;
                break;
            }
            case 'H':
            case 'h':
                twelve = c == 'h';
                if (!number(2, d.hour))
                    return std::nullopt;
                break;
            case 'M':
                if (!number(2, d.minute))
                    return std::nullopt;
                break;
            case 's':
                if (!number(2, d.second))
                    return std::nullopt;
                break;
            case 't':
                skipBlanks();
                if (v < value.size() && (value[v] == 'p' || value[v] == 'P'))
                    pm = true;
                while (v < value.size() && std::isalpha(static_cast<unsigned char>(value[v])))
                    ++v;
                break;
            default: // a literal: the value holds it, or a blank or nothing where the picture has one
                for (std::size_t k = 0; k < n; ++k) {
                    if (v < value.size() && value[v] == c)
                        ++v;
                    else if (c != ' ')
                        return std::nullopt;
                }
                skipBlanks();
                break;
        }
    }
    if (v != value.size())
        return std::nullopt;
    if (twelve) {
        if (d.hour > 12)
            return std::nullopt;
        d.hour = d.hour % 12 + (pm ? 12 : 0);
    }
    if (!haveYear || d.month < 1 || d.month > 12 || d.day < 1 || d.day > 31 || d.hour > 23 || d.minute > 59 ||
        d.second > 59)
        return std::nullopt;
    return d;
}

// The export value of a radio group's chosen button: the state's name, or, when the group lists
// its export values (/Opt) and names its states by their index there, the value listed.
std::string radioValue(const std::string& state, const std::vector<std::string>& options) {
    if (!state.empty() && state.size() < 7 && std::all_of(state.begin(), state.end(), [](char c) {
            return std::isdigit(static_cast<unsigned char>(c));
        })) {
        const auto i = static_cast<std::size_t>(std::stoi(state));
        if (i < options.size() && !options[i].empty())
            return options[i];
    }
    return state;
}

std::string joined(const std::vector<std::string>& values) {
    std::string out;
    for (const std::string& v : values)
        out += (out.empty() ? "" : "; ") + v;
    return out;
}

FormField fieldOf(const pdf::AcroField& a) {
    FormField f;
    f.name = text(a.name);
    switch (a.type) {
        case pdf::AcroField::Type::Text: {
            f.text = cleaned(a.values.empty() ? std::string() : a.values.front());
            const Format format = formatOf(a.formatScript);
            if (format.kind == Format::Kind::Number) {
                f.language = "en-US"; // a number field keeps its value as scripts write numbers
            } else if (format.kind == Format::Kind::Date) {
                f.kind = FormField::Kind::Date;
                f.dateFormat = text(wordDatePicture(format.picture));
                if (!f.text.empty())
                    f.date = readDate(f.text, format.picture);
            }
            break;
        }
        case pdf::AcroField::Type::CheckBox:
        case pdf::AcroField::Type::Radio: {
            // The state the field holds; a writer that sets only its widgets' states says it there.
            std::string state =
                text(a.hasValue ? (a.values.empty() ? std::string() : a.values.front()) : a.shownState);
            if (state == "Off")
                state.clear();
            if (a.type == pdf::AcroField::Type::Radio) {
                f.kind = FormField::Kind::DropDown; // one of several, as a drop-down's entry
                f.text = cleaned(radioValue(state, a.options));
                break;
            }
            f.kind = FormField::Kind::CheckBox;
            // Without appearances to tell the on-state, any state but Off is on.
            f.checked =
                !state.empty() &&
                (a.states.empty() || std::any_of(a.states.begin(), a.states.end(),
                                                 [&](const std::string& on) { return text(on) == state; }));
            f.text = f.checked ? "\u2612" : "\u2610";
            break;
        }
        case pdf::AcroField::Type::ListBox:
        case pdf::AcroField::Type::ComboBox:
            f.kind = a.type == pdf::AcroField::Type::ComboBox ? FormField::Kind::ComboBox
                                                              : FormField::Kind::DropDown;
            f.text = cleaned(joined(a.values));
            break;
    }
    return f;
}

} // namespace

bool isPdf(std::string_view bytes) {
    // Readers accept the header within the first kilobyte, after bytes a mail or a server put in front.
    const std::size_t at = bytes.substr(0, 1024).find("%PDF-");
    return at != std::string_view::npos && at + 5 < bytes.size() &&
           std::isdigit(static_cast<unsigned char>(bytes[at + 5]));
}

Document readPdfForm(std::string_view bytes, const std::string& name) {
    const pdf::AcroForm form = pdf::readAcroForm(bytes, name);
    switch (form.status) {
        case pdf::AcroForm::Status::NeedsPassword:
            fail(name, "is password-protected: Tabvance cannot read encrypted PDF files");
        case pdf::AcroForm::Status::XfaOnly:
            fail(name,
                 "is an XFA form: Tabvance reads PDF forms made of AcroForm fields, and this form keeps "
                 "its fields in XFA only");
        case pdf::AcroForm::Status::Damaged:
            fail(name, "is a damaged PDF file: " + text(form.problem));
        case pdf::AcroForm::Status::Read:
            break;
    }
    Document doc;
    doc.text = "\r";
    doc.fields.reserve(form.fields.size());
    for (const pdf::AcroField& a : form.fields)
        doc.fields.push_back(fieldOf(a));
    if (!form.cut.empty())
        doc.readInPart = text(form.cut);
    else if (!form.repaired.empty())
        // The file is damaged but qpdf found its objects again: the values read are the file's,
        // yet some may be missing.
        doc.readInPart = text("the PDF file is damaged (" + form.repaired +
                              "); its form was read from what could be recovered");
    return doc;
}

} // namespace tabvance::office::detail

// PDF forms (AcroForm): the values of the fields, read with libqpdf, without rendering. Only the
// form is read: a PDF's text and tables are not (a page of a PDF is drawn glyphs, not paragraphs
// and cells).
//
// The fields are walked from the AcroForm's /Fields down their /Kids, in the file's order, so
// that columns come in the order the form's author made them. A kid with a partial name (/T) is
// a field of its own, a kid without one a widget of its parent: a field shown on several pages is
// one field. Names are the partial names joined by dots ("applicant.birth").

#include "office/document/pdf/pdf.h"

#include <qpdf/Constants.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFFormFieldObjectHelper.hh>
#include <qpdf/QPDFObjGen.hh>
#include <qpdf/QPDFObjectHandle.hh>

#include <algorithm>
#include <array>
#include <cctype>
#include <exception>
#include <set>
#include <vector>

namespace tabvance::office::detail {

namespace {

// Bounds on what a damaged or hostile file can make the walk do.
constexpr std::size_t kMaxFields = 20000;    // fields of one form (a sheet has 16,384 columns)
constexpr std::size_t kMaxNodes = 200000;    // field and widget dictionaries visited in all
constexpr int kMaxFieldDepth = 32;           // levels of a hierarchical name
constexpr std::size_t kMaxNameBytes = 4096;  // a field's full name
constexpr long long kMaxScriptBytes = 65536; // a format script kept as a stream, packed
constexpr std::size_t kMaxChoices = 1000;    // values chosen in a list box

// Field flags (PDF 32000-1, 12.7.4).
constexpr int kRadio = 1 << 15;
constexpr int kPushButton = 1 << 16;
constexpr int kCombo = 1 << 17;

std::string text(std::string s) {
    if (!utf8::isText(s))
        s = utf8::toText(s);
    return s;
}

// A text string (PDFDocEncoding or UTF-16 with its mark) as UTF-8; a field's line ends as "\n",
// as a table cell's are.
std::string textOf(QPDFObjectHandle o) {
    if (!o.isString())
        return {};
    std::string s = text(o.getUTF8Value());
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

// A name without its slash ("/Yes" -> "Yes"), as UTF-8.
std::string nameOf(QPDFObjectHandle o) {
    if (!o.isName())
        return {};
    std::string s = o.getName();
    if (!s.empty() && s.front() == '/')
        s.erase(0, 1);
    return text(std::move(s));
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

// The script that formats the field's value for display (/AA /F), bounded.
std::string formatScript(QPDFObjectHandle field) {
    QPDFObjectHandle aa = field.getKey("/AA");
    if (!aa.isDictionary())
        return {};
    QPDFObjectHandle f = aa.getKey("/F");
    if (!f.isDictionary())
        return {};
    QPDFObjectHandle js = f.getKey("/JS");
    if (js.isString())
        return js.getStringValue();
    if (js.isStream()) {
        QPDFObjectHandle length = js.getDict().getKey("/Length");
        if (!length.isInteger() || length.getIntValue() < 0 || length.getIntValue() > kMaxScriptBytes)
            return {};
        std::shared_ptr<Buffer> data = js.getStreamData(qpdf_dl_generalized);
        // A packed script unpacks to a few times its size; past that it is not a format call.
        if (!data || data->getSize() > static_cast<std::size_t>(kMaxScriptBytes) * 16)
            return {};
        return std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
    }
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

struct Walk {
    Document doc;
    std::set<QPDFObjGen> seen;
    std::size_t nodes = 0;
    std::string cut; // why the walk stopped short

    void stop(const std::string& why) {
        if (cut.empty())
            cut = why;
    }
};

// The on-state names (every appearance besides /Off) of a widget, without their slash.
void collectOnStates(QPDFObjectHandle widget, std::vector<std::string>& states) {
    QPDFObjectHandle ap = widget.getKey("/AP");
    if (!ap.isDictionary())
        return;
    QPDFObjectHandle normal = ap.getKey("/N");
    if (!normal.isDictionary())
        return;
    for (const std::string& key : normal.getKeys()) {
        if (states.size() >= 64)
            break;
        if (key != "/Off")
            states.push_back(text(key.substr(key.empty() ? 0 : 1)));
    }
}

// The export value of a radio group's chosen button: the state's name, or, when the group lists
// its export values (/Opt) and names its states by their index there, the value listed.
std::string radioValue(const std::string& state, QPDFObjectHandle opt) {
    if (opt.isArray() && !state.empty() &&
        std::all_of(state.begin(), state.end(),
                    [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }) &&
        state.size() < 7) {
        const int i = std::stoi(state);
        if (i < opt.getArrayNItems()) {
            QPDFObjectHandle item = opt.getArrayItem(i);
            if (item.isString())
                return textOf(item);
        }
    }
    return state;
}

// A choice field's value: its chosen entry, or its entries joined by "; ".
std::string choiceValue(QPDFObjectHandle v) {
    if (v.isString())
        return textOf(v);
    if (!v.isArray())
        return {};
    std::string out;
    const int n = std::min(v.getArrayNItems(), static_cast<int>(kMaxChoices));
    for (int i = 0; i < n; ++i) {
        QPDFObjectHandle item = v.getArrayItem(i);
        if (!item.isString())
            continue;
        if (!out.empty())
            out += "; ";
        out += textOf(item);
    }
    return out;
}

// One terminal field and its widgets (the field itself, or its kids without names).
void addField(Walk& walk, QPDFObjectHandle node, std::vector<QPDFObjectHandle> widgets,
              const std::string& fullName) {
    QPDFFormFieldObjectHelper field(node);
    const std::string type = field.getInheritableFieldValueAsName("/FT");
    QPDFObjectHandle flagsObject = field.getInheritableFieldValue("/Ff");
    const int flags = flagsObject.isInteger() ? flagsObject.getIntValueAsInt() : 0;
    QPDFObjectHandle v = field.getInheritableFieldValue("/V");
    FormField f;
    f.name = fullName;
    if (type == "/Tx") {
        f.text = textOf(v);
        const Format format = formatOf(formatScript(node));
        if (format.kind == Format::Kind::Number) {
            f.language = "en-US"; // a number field keeps its value as scripts write numbers
        } else if (format.kind == Format::Kind::Date) {
            f.kind = FormField::Kind::Date;
            f.dateFormat = wordDatePicture(format.picture);
            if (!f.text.empty())
                f.date = readDate(f.text, format.picture);
        }
    } else if (type == "/Btn") {
        if (flags & kPushButton)
            return; // holds no value
        // The state the field holds; a writer that sets only its widgets' states says it there.
        std::string state = nameOf(v);
        if (!v.isName())
            for (QPDFObjectHandle w : widgets)
                if (QPDFObjectHandle as = w.getKey("/AS"); as.isName() && nameOf(as) != "Off") {
                    state = nameOf(as);
                    break;
                }
        if (state == "Off")
            state.clear();
        if (flags & kRadio) {
            f.kind = FormField::Kind::DropDown; // one of several, as a drop-down's entry
            f.text = radioValue(state, field.getInheritableFieldValue("/Opt"));
        } else {
            std::vector<std::string> onStates;
            for (QPDFObjectHandle w : widgets)
                collectOnStates(w, onStates);
            f.kind = FormField::Kind::CheckBox;
            // Without appearances to tell the on-state, any state but Off is on.
            f.checked = !state.empty() && (onStates.empty() || std::find(onStates.begin(), onStates.end(),
                                                                         state) != onStates.end());
            f.text = f.checked ? "\u2612" : "\u2610";
        }
    } else if (type == "/Ch") {
        f.kind = (flags & kCombo) ? FormField::Kind::ComboBox : FormField::Kind::DropDown;
        f.text = choiceValue(v);
    } else {
        return; // a signature, or no field type: no value a list holds
    }
    if (walk.doc.fields.size() >= kMaxFields) {
        walk.stop("the form has more than " + std::to_string(kMaxFields) + " fields; the rest are left out");
        return;
    }
    walk.doc.fields.push_back(std::move(f));
}

// Marks a dictionary as visited; false when it was met before (a loop, or a kid listed twice).
bool firstVisit(Walk& walk, QPDFObjectHandle node) {
    if (++walk.nodes > kMaxNodes) {
        walk.stop("the form has more than " + std::to_string(kMaxNodes) + " field dictionaries");
        return false;
    }
    if (!node.isIndirect())
        return true; // a direct object is met once: it cannot be referred to again
    return walk.seen.insert(node.getObjGen()).second;
}

void walkField(Walk& walk, QPDFObjectHandle node, const std::string& parentName, int depth) {
    if (!node.isDictionary() || !walk.cut.empty() || !firstVisit(walk, node))
        return;
    std::string fullName = parentName;
    if (QPDFObjectHandle t = node.getKey("/T"); t.isString()) {
        const std::string partial = textOf(t);
        fullName = parentName.empty() ? partial : parentName + "." + partial;
        if (fullName.size() > kMaxNameBytes)
            fullName.resize(kMaxNameBytes); // cut on a character's boundary below
        fullName = text(std::move(fullName));
    }
    // Kids with a partial name are fields; those without are this field's widgets.
    std::vector<QPDFObjectHandle> widgets, fields;
    QPDFObjectHandle kids = node.getKey("/Kids");
    if (kids.isArray()) {
        const int n = kids.getArrayNItems();
        for (int i = 0; i < n && walk.cut.empty(); ++i) {
            QPDFObjectHandle kid = kids.getArrayItem(i);
            if (!kid.isDictionary())
                continue;
            if (kid.hasKey("/T")) {
                if (!kid.isIndirect() || !walk.seen.count(kid.getObjGen())) // not a way back up
                    fields.push_back(kid);
            } else if (firstVisit(walk, kid)) {
                widgets.push_back(kid);
            }
        }
    }
    if (fields.empty()) {
        if (widgets.empty())
            widgets.push_back(node); // the field is its own widget
        addField(walk, node, widgets, fullName);
        return;
    }
    if (depth >= kMaxFieldDepth) {
        walk.stop("its field names are nested more than " + std::to_string(kMaxFieldDepth) + " levels deep");
        return;
    }
    for (QPDFObjectHandle kid : fields)
        walkField(walk, kid, fullName, depth + 1);
}

std::string firstLine(std::string s) {
    const std::size_t end = s.find('\n');
    if (end != std::string::npos)
        s.resize(end);
    return s;
}

} // namespace

bool isPdf(std::string_view bytes) {
    // Readers accept the header within the first kilobyte, after bytes a mail or a server put in front.
    const std::size_t at = bytes.substr(0, 1024).find("%PDF-");
    return at != std::string_view::npos && at + 5 < bytes.size() &&
           std::isdigit(static_cast<unsigned char>(bytes[at + 5]));
}

Document readPdfForm(std::string_view bytes, const std::string& name) {
    Walk walk;
    walk.doc.text = "\r";
    QPDF pdf;
    pdf.setSuppressWarnings(true);
    try {
        pdf.processMemoryFile(name.c_str(), bytes.data(), bytes.size());
    } catch (const QPDFExc& e) {
        if (e.getErrorCode() == qpdf_e_password)
            fail(name, "is password-protected: Tabvance cannot read encrypted PDF files");
        fail(name, "is a damaged PDF file: " + firstLine(e.getMessageDetail()));
    } catch (const std::exception& e) {
        fail(name, "is a damaged PDF file: " + firstLine(e.what()));
    }
    try {
        QPDFObjectHandle acroForm = pdf.getRoot().getKey("/AcroForm");
        QPDFObjectHandle fields =
            acroForm.isDictionary() ? acroForm.getKey("/Fields") : QPDFObjectHandle::newNull();
        const bool anyField = fields.isArray() && fields.getArrayNItems() > 0;
        if (!anyField && acroForm.isDictionary() && acroForm.hasKey("/XFA"))
            fail(name,
                 "is an XFA form: Tabvance reads PDF forms made of AcroForm fields, and this form keeps "
                 "its fields in XFA only");
        if (anyField) {
            const int n = fields.getArrayNItems();
            for (int i = 0; i < n && walk.cut.empty(); ++i)
                walkField(walk, fields.getArrayItem(i), {}, 1);
        }
    } catch (const tabvance::Error&) {
        throw;
    } catch (const QPDFExc& e) {
        fail(name, "is a damaged PDF file: " + firstLine(e.getMessageDetail()));
    } catch (const std::exception& e) {
        fail(name, "is a damaged PDF file: " + firstLine(e.what()));
    }
    if (!walk.cut.empty()) {
        walk.doc.readInPart = walk.cut;
    } else if (pdf.anyWarnings()) {
        // The file is damaged but qpdf found its objects again: the values read are the file's,
        // yet some may be missing.
        std::vector<QPDFExc> warnings = pdf.getWarnings();
        walk.doc.readInPart =
            "the PDF file is damaged" +
            (warnings.empty() ? std::string() : " (" + firstLine(warnings.front().getMessageDetail()) + ")") +
            "; its form was read from what could be recovered";
    }
    walk.doc.readInPart = text(std::move(walk.doc.readInPart));
    return std::move(walk.doc);
}

} // namespace tabvance::office::detail

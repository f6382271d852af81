/*
 * Assembles a one-page PDF with an AcroForm in memory. The constructor makes objects 1 to 3 the
 * catalog, the page tree and the page, then adds one appearance stream that every button reuses.
 * Field builders append objects, record top-level fields in m_fields and widgets in m_widgets, and
 * link kids to parents by editing dictionary text. bytes() writes everything out, and only then
 * adds /AcroForm to the catalog and /Annots to the page, so fields can be added in any order
 * beforehand.
 */
#include "tests/support/pdfbuilder.h"

#include <cstdio>
#include <stdexcept>

namespace testsupport::pdf {

namespace {

// Object numbers that the constructor's first three object() calls produce, in this order.
constexpr int kCatalog = 1, kPages = 2, kPage = 3;

std::string ref(int n) { return std::to_string(n) + " 0 R"; }

} // namespace

std::string literal(const std::string& text) {
    std::string out = "(";
    for (char c : text) {
        if (c == '(' || c == ')' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + ")";
}

// Decodes UTF-8 by its lead byte: "é" (C3 A9) gives 0x03 << 6 | 0x29 = 0xE9, written as "00E9".
// Code points from 0x10000 up become a surrogate pair, so U+1F600 is written "D83DDE00". A
// sequence cut short at the end of the string uses only the bytes present.
std::string utf16(const std::string& utf8) {
    std::string out = "<FEFF";
    char hex[8];
    for (std::size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        char32_t cp = c;
        std::size_t n = 1;
        if (c >= 0xF0) {
            cp = c & 0x07;
            n = 4;
        } else if (c >= 0xE0) {
            cp = c & 0x0F;
            n = 3;
        } else if (c >= 0xC0) {
            cp = c & 0x1F;
            n = 2;
        }
        for (std::size_t k = 1; k < n && i + k < utf8.size(); ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + k]) & 0x3F);
        i += n;
        if (cp >= 0x10000) {
            cp -= 0x10000;
            std::snprintf(hex, sizeof hex, "%04X", static_cast<unsigned>(0xD800 + (cp >> 10)));
            out += hex;
            cp = 0xDC00 + (cp & 0x3FF);
        }
        std::snprintf(hex, sizeof hex, "%04X", static_cast<unsigned>(cp));
        out += hex;
    }
    return out + ">";
}

FormBuilder::FormBuilder() {
    object("/Type /Catalog /Pages " + ref(kPages));
    object("/Type /Pages /Kids [" + ref(kPage) + "] /Count 1");
    object("/Type /Page /Parent " + ref(kPages) + " /MediaBox [0 0 612 792]");
    m_appearance = stream("/Type /XObject /Subtype /Form /BBox [0 0 10 10]", "0 0 10 10 re f");
}

// An object's number is its 1-based position in m_objects, so numbers never change once given.
int FormBuilder::object(const std::string& dictionary) {
    m_objects.push_back({dictionary, false, {}});
    return static_cast<int>(m_objects.size());
}

int FormBuilder::stream(const std::string& dictionary, const std::string& content) {
    m_objects.push_back({dictionary, true, content});
    return static_cast<int>(m_objects.size());
}

// Appends the entry as text; an existing key of the same name is not replaced.
void FormBuilder::add(int n, const std::string& entry) {
    if (n < 1 || n > static_cast<int>(m_objects.size()))
        throw std::out_of_range("no PDF object " + std::to_string(n));
    m_objects[static_cast<std::size_t>(n) - 1].dictionary += " " + entry;
}

void FormBuilder::adopt(int parent, int kid) {
    // parent 0 makes kid a top-level field; otherwise kid gets a /Parent entry and is added to the
    // parent's /Kids array, which is created on the first kid.
    if (parent == 0) {
        m_fields.push_back(kid);
        return;
    }
    add(kid, "/Parent " + ref(parent));
    Object& p = m_objects[static_cast<std::size_t>(parent) - 1];
    const std::size_t kids = p.dictionary.find("/Kids [");
    if (kids == std::string::npos)
        p.dictionary += " /Kids [" + ref(kid) + "]";
    else
        p.dictionary.insert(p.dictionary.find(']', kids), " " + ref(kid));
}

int FormBuilder::widget(const std::string& dictionary, int parent) {
    // Every widget gets the same rectangle and a /P entry pointing at the page; bytes() lists it
    // in the page's /Annots.
    const int n =
        object("/Type /Annot /Subtype /Widget /Rect [50 50 150 70] /P " + ref(kPage) + " " + dictionary);
    m_widgets.push_back(n);
    adopt(parent, n);
    return n;
}

int FormBuilder::text(const std::string& name, const std::string& value, int parent) {
    return widget("/FT /Tx /T " + literal(name) + (value.empty() ? "" : " /V " + value), parent);
}

int FormBuilder::checkBox(const std::string& name, const std::string& onState, const std::string& value,
                          int parent) {
    const std::string ap =
        " /AP << /N << " + onState + " " + ref(m_appearance) + " /Off " + ref(m_appearance) + " >> >>";
    // A value sets both /V and /AS, so the box is drawn in that state; an empty value leaves both
    // out.
    return widget("/FT /Btn /T " + literal(name) + (value.empty() ? "" : " /V " + value + " /AS " + value) +
                      ap,
                  parent);
}

int FormBuilder::radioGroup(const std::string& name, const std::vector<std::string>& states,
                            const std::string& value, const std::string& extra) {
    // /Ff 49152 is 32768 + 16384, the Radio and NoToggleToOff flags. The group is a field with no
    // widget of its own; each state's widget is its kid, with /AS set to that state only when the
    // state equals value, and /Off otherwise.
    const int group = object("/FT /Btn /Ff 49152 /T " + literal(name) +
                             (value.empty() ? "" : " /V " + value) + (extra.empty() ? "" : " " + extra));
    m_fields.push_back(group);
    for (const std::string& s : states) {
        const std::string as = s == value ? s : "/Off";
        widget("/AS " + as + " /AP << /N << " + s + " " + ref(m_appearance) + " /Off " + ref(m_appearance) +
                   " >> >>",
               group);
    }
    return group;
}

int FormBuilder::choice(const std::string& name, const std::vector<std::string>& options,
                        const std::string& value, bool combo, bool multiple) {
    std::string opt = "[";
    for (const std::string& o : options)
        opt += " " + literal(o);
    opt += " ]";
    // Bit 18 (1 << 17) is Combo and bit 22 (1 << 21) is MultiSelect, so a single-choice list box
    // writes /Ff 0. Choices always sit at the top of the tree.
    const int flags = (combo ? 1 << 17 : 0) | (multiple ? 1 << 21 : 0);
    return widget("/FT /Ch /Ff " + std::to_string(flags) + " /T " + literal(name) + " /Opt " + opt +
                      (value.empty() ? "" : " /V " + value),
                  0);
}

int FormBuilder::formatted(const std::string& name, const std::string& value, const std::string& script,
                           int parent) {
    const int n = text(name, value, parent);
    // The keystroke action is always AFNumber_Keystroke with two decimals, whatever format script
    // is passed.
    add(n, "/AA << /F << /S /JavaScript /JS " + literal(script) + " >> /K << /S /JavaScript /JS " +
               literal("AFNumber_Keystroke(2, 0, 0, 0, \"\", true);") + " >> >>");
    return n;
}

int FormBuilder::group(const std::string& name, int parent) {
    const int n = object("/T " + literal(name));
    adopt(parent, n);
    return n;
}

std::string FormBuilder::bytes() const {
    // The comment line of bytes above 127 marks the file as binary.
    std::string out = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < m_objects.size(); ++i) {
        const int n = static_cast<int>(i) + 1;
        std::string dict = m_objects[i].dictionary;
        if (n == kCatalog && !m_noForm) {
            std::string fields;
            for (int f : m_fields)
                fields += " " + ref(f);
            dict += " /AcroForm << /Fields [" + fields + " ]" +
                    (m_acroExtra.empty() ? "" : " " + m_acroExtra) + " >>";
        }
        if (n == kPage && !m_widgets.empty()) {
            std::string annots;
            for (int w : m_widgets)
                annots += " " + ref(w);
            dict += " /Annots [" + annots + " ]";
        }
        // Records each object's byte offset before writing it, because the cross-reference entries
        // must point at these offsets.
        offsets.push_back(out.size());
        out += std::to_string(n) + " 0 obj\n";
        if (m_objects[i].isStream)
            out += "<< " + dict + " /Length " + std::to_string(m_objects[i].content.size()) +
                   " >>\nstream\n" + m_objects[i].content + "\nendstream\nendobj\n";
        else
            out += "<< " + dict + " >>\nendobj\n";
    }
    const std::size_t xref = out.size();
    // Entry 0 heads the free list. Each entry in use is exactly 20 bytes: a ten-digit offset, a
    // five-digit generation, 'n', a space and a newline.
    out += "xref\n0 " + std::to_string(m_objects.size() + 1) + "\n0000000000 65535 f \n";
    char line[32];
    for (std::size_t offset : offsets) {
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
        out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(m_objects.size() + 1) + " /Root " + ref(kCatalog) +
           " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return out;
}

} // namespace testsupport::pdf

#pragma once

// PDF forms (AcroForm) as a form designer writes them, small enough to read in a test: one page,
// its widgets, and a field tree of text fields, check boxes, radio groups, choices, number and
// date fields and hierarchical names. Written as plain uncompressed PDF with a correct
// cross-reference table, so that an independent reader (pypdf) reads them as well.

#include <string>
#include <vector>

namespace testsupport::pdf {

// A PDF string literal with ( ) \ escaped: "(Anna \(A\))".
std::string literal(const std::string& text);
// A PDF text string in UTF-16BE with its byte order mark, as a hex string: <FEFF...>.
std::string utf16(const std::string& utf8);

class FormBuilder {
public:
    FormBuilder();

    // An object of its own; `dictionary` is what goes between << and >>; returns its number.
    int object(const std::string& dictionary);
    // A stream object with this dictionary (without /Length) and content.
    int stream(const std::string& dictionary, const std::string& content);
    // Adds "KEY VALUE" to the dictionary of object n.
    void add(int n, const std::string& entry);

    // Fields that are their own widget, at the top of the field tree unless `parent` is given (an
    // object made by group()). A value is a PDF object as written: "(text)", "/Yes", "[(a) (b)]";
    // an empty value leaves /V out.
    int text(const std::string& name, const std::string& value, int parent = 0);
    // A check box whose appearance names `onState` as its on-state.
    int checkBox(const std::string& name, const std::string& onState, const std::string& value,
                 int parent = 0);
    // A radio group with a widget for each state ("/Red" ...), its value the state chosen.
    int radioGroup(const std::string& name, const std::vector<std::string>& states, const std::string& value,
                   const std::string& extra = {});
    // A list box or combo box with these options.
    int choice(const std::string& name, const std::vector<std::string>& options, const std::string& value,
               bool combo, bool multiple = false);
    // A text field with a format script (/AA /F): "AFNumber_Format(2, 0, 0, 0, \"\", true);".
    int formatted(const std::string& name, const std::string& value, const std::string& script,
                  int parent = 0);
    // A node of the field tree that only names its kids ("applicant"); kids join it through
    // their `parent` argument.
    int group(const std::string& name, int parent = 0);

    // What the AcroForm dictionary holds besides /Fields ("/XFA 9 0 R"); noForm: no AcroForm.
    void acroFormExtra(const std::string& entries) { m_acroExtra = entries; }
    void noForm() { m_noForm = true; }
    // Lists a field at the top of the tree that was made with a parent, or lists one twice.
    void listAtTop(int n) { m_fields.push_back(n); }

    std::string bytes() const;

private:
    int widget(const std::string& dictionary, int parent);
    void adopt(int parent, int kid);

    struct Object {
        std::string dictionary;
        bool isStream = false;
        std::string content;
    };
    std::vector<Object> m_objects; // object n is m_objects[n - 1]
    std::vector<int> m_fields;     // top of the field tree
    std::vector<int> m_widgets;    // the page's annotations
    std::string m_acroExtra;
    bool m_noForm = false;
    int m_appearance = 0; // a shared appearance stream
};

} // namespace testsupport::pdf

#pragma once

// The AcroForm of a PDF file as libqpdf reads it: the facts of each field, decoded from the PDF's
// objects and nothing decided yet. This header and acroform.cpp are C++17: qpdf 11's headers do
// not compile as C++20 with clang 14 and libstdc++ 12 (the fuzz and sanitizer builds), so qpdf
// stays behind this plain interface.

#include <string>
#include <string_view>
#include <vector>

namespace tabvance::office::detail::pdf {

struct AcroField {
    enum class Type { Text, CheckBox, Radio, ListBox, ComboBox };
    Type type = Type::Text;
    std::string name;                 // the partial names joined by dots, as the file has them
    bool hasValue = false;            // /V (inherited) is there
    std::vector<std::string> values;  // /V: a text, a button's state name (without its slash),
                                      // or the entries a list box has chosen
    std::vector<std::string> states;  // buttons: the widgets' on-state names (/AP /N, not /Off)
    std::string shownState;           // buttons without /V: the first widget state that is not Off
    std::vector<std::string> options; // radio groups: /Opt's export values ("" for a non-text entry)
    std::string formatScript;         // /AA /F /JS: the script that formats the value for display
};

struct AcroForm {
    enum class Status { Read, NeedsPassword, XfaOnly, Damaged };
    Status status = Status::Read;
    std::string problem;           // Damaged: qpdf's first line about it
    std::vector<AcroField> fields; // terminal fields in the order of the field tree
    std::string cut;               // why the walk stopped short (a bound), else empty
    std::string repaired;          // qpdf repaired the file: its first warning ("" when none)
};

// Bounds on what a damaged or hostile file can make the walk do.
constexpr std::size_t kMaxFields = 20000;   // fields of one form (a sheet has 16,384 columns)
constexpr std::size_t kMaxNodes = 200000;   // field and widget dictionaries visited in all
constexpr int kMaxFieldDepth = 32;          // levels of a hierarchical name
constexpr std::size_t kMaxNameBytes = 4096; // a field's full name
constexpr std::size_t kMaxChoices = 1000;   // entries chosen in a list box, options of a radio group

// Reads the form; never throws: what went wrong is the status.
AcroForm readAcroForm(std::string_view bytes, const std::string& name);

} // namespace tabvance::office::detail::pdf

#pragma once

// Filled-in forms as a word processor writes them, for DocxBuilder::body(): content controls of
// every kind (Word 2010 and later), the legacy form fields of Word 97-2003 templates, and boxes
// drawn with symbol fonts; and a whole application form made of them, filled in as asked.

#include <string>
#include <vector>

namespace testsupport::form {

// A run of text, and a paragraph around inline content.
std::string run(const std::string& text);
std::string paragraph(const std::string& inlineXml);

// Content controls (inline: their content is runs). tag and alias may be empty.
std::string checkBox(const std::string& tag, bool checked, const std::string& alias = {});
// chosen: the index of the entry shown, or -1 for the placeholder.
std::string dropDown(const std::string& tag, const std::vector<std::string>& entries, int chosen);
std::string comboBox(const std::string& tag, const std::vector<std::string>& entries,
                     const std::string& shown);
// fullDate "2024-12-31T00:00:00Z" (empty: none), picture "dd.MM.yyyy", the text shown.
std::string datePicker(const std::string& tag, const std::string& fullDate, const std::string& picture,
                       const std::string& shown);
// A plain text control; empty text shows the placeholder.
std::string plainText(const std::string& tag, const std::string& text, const std::string& alias = {});
// A rich text control around paragraphs (block level).
std::string richText(const std::string& tag, const std::vector<std::string>& paragraphs);
std::string picture(const std::string& tag);
// A control of a kind this engine does not know (a later Word's).
std::string unknownKind(const std::string& tag, const std::string& text);
// Controls that hold others: a group, and a repeating section with one item per element.
std::string group(const std::string& tag, const std::string& blocks);
std::string repeatingSection(const std::string& tag, const std::vector<std::string>& itemBlocks);

// Legacy form fields (their w:ffData): runs to put in a paragraph.
std::string legacyText(const std::string& name, const std::string& result);
// fromDefault: the state is the box's default (w:default), not w:checked.
std::string legacyCheckBox(const std::string& name, bool checked, bool fromDefault = false);
std::string legacyDropDown(const std::string& name, const std::vector<std::string>& entries, int result);

// A character of a symbol font (w:sym), code in hex as Word writes it ("F0FE").
std::string symbol(const std::string& font, const std::string& code);

// A table of two columns, each row a label and its field (inline content).
std::string labelTable(const std::vector<std::pair<std::string, std::string>>& rows);

// One way of filling in the application form below.
struct Applicant {
    std::string name;                  // plain text control "Name" (empty: placeholder)
    std::string region;                // drop-down "Region": North, South, East, West (empty: placeholder)
    std::string birthDate;             // date picker "BirthDate": yyyy-mm-dd (empty: placeholder)
    std::string birthShown;            // as the date shows ("31.12.1990")
    bool agree = false;                // check box "Agree"
    std::string reference;             // legacy text field "Reference"
    bool newsletter = false;           // legacy check box "Newsletter"
    int contact = 0;                   // legacy drop-down "Contact": Mail, Phone, E-mail
    std::vector<std::string> children; // repeating section "Children", a text control "Child" each
    std::string notes;                 // rich text "Notes", in a group "Office use"
};
// An applicant with every field filled in (born 31.12.1990, South, agreed, reference R-17,
// newsletter, contact by e-mail), no children and no notes.
Applicant filledApplicant(std::string name);

// The body of the application form: a heading, a label/field table, fields in a paragraph, a
// group and a repeating section.
std::string applicationForm(const Applicant& applicant);

} // namespace testsupport::form

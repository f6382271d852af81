// Form fields as the document engine reads them: content controls of every kind, legacy form
// fields and boxes drawn with symbol fonts, each case one fragment as a word processor writes it.

#include "helpers.h"
#include "tests/support/formbuilder.h"
#include "tests/support/tempdir.h"

#include "common/error.h"

#include <gtest/gtest.h>

#include <cstdlib>

using namespace documenttest;
namespace form = testsupport::form;

namespace {

// "name:kind=text" with [x]/[ ] for a check box and the date as y-m-d after '@'.
std::string describe(const office::FormField& f) {
    // Indexed by the enum's underlying value, so the order of these six names has to follow the
    // order of office::FormField::Kind.
    static const char* const kinds[] = {"text", "checkbox", "dropdown", "combobox", "date", "picture"};
    // The name is written even when it is empty, so a nameless field reads ":checkbox=…", as the
    // ODF legacy check box case expects.
    std::string s = f.name + ":" + kinds[static_cast<int>(f.kind)] + "=" + f.text;
    if (f.kind == office::FormField::Kind::CheckBox)
        s += f.checked ? "[x]" : "[ ]";
    // Only a parsed date adds '@'. The numbers are not zero-padded, so 5 January 2024 would print
    // as "2024-1-5". A space and the format follow only when a format was read, so an ODF form
    // date gives "@2024-12-31" with nothing after it.
    if (f.date)
        s += "@" + std::to_string(f.date->year) + "-" + std::to_string(f.date->month) + "-" +
             std::to_string(f.date->day) + (f.dateFormat.empty() ? "" : " " + f.dateFormat);
    return s;
}

// Joins the fields with "; " in the order the reader gave them; no fields gives "", so each case
// compares one whole string.
std::string describe(const std::vector<office::FormField>& fields) {
    std::string s;
    for (const office::FormField& f : fields)
        s += (s.empty() ? "" : "; ") + describe(f);
    return s;
}

// In the story text, each paragraph ends in "\r", and each table cell's text also ends in "\r", as
// InTableCells shows.
struct FieldCase {
    const char* name;
    std::string body;
    std::string fields;  // describe() of every field
    std::string text;    // the main story
};

// Lets gtest print only the case name on failure instead of the long XML fragment.
std::ostream& operator<<(std::ostream& os, const FieldCase& c) { return os << c.name; }

class FormFields : public ::testing::TestWithParam<FieldCase> {};

// Each case checks both the field values and that reading them leaves the story text as a word
// processor shows it, placeholder prompts included.
TEST_P(FormFields, ReadAsValuesWithTheTextUnchanged) {
    const office::Document d = docx(GetParam().body);
    EXPECT_EQ(describe(d.fields), GetParam().fields);
    EXPECT_EQ(d.text, GetParam().text);
}

// U+2612 and U+2610 are the ballot box with an X and the empty ballot box, the characters shown
// for checked and unchecked boxes.
const std::string kBox = "\u2612", kEmpty = "\u2610";

// A placeholder gives an empty value while its prompt stays in the story. An unparsable date keeps
// its shown text but gets no '@'. Rich text over two paragraphs is joined by "\n" in the value but
// by "\r" in the story. Legacy drop-downs add a value but put no text into the story, and index 7
// into a one-entry list gives an empty value. A parent control is listed before its nested child,
// and its value includes the child's text. A group or repeating section gives only its children.
INSTANTIATE_TEST_SUITE_P(Kinds, FormFields, ::testing::Values(
    FieldCase{"CheckedBox", form::paragraph(form::checkBox("Agree", true)), "Agree:checkbox=" + kBox + "[x]", kBox + "\r"},
    FieldCase{"UncheckedBox", form::paragraph(form::checkBox("Agree", false)), "Agree:checkbox=" + kEmpty + "[ ]", kEmpty + "\r"},
    FieldCase{"TitleWhenNoTag", form::paragraph(form::checkBox("", true, "Consent")), "Consent:checkbox=" + kBox + "[x]", kBox + "\r"},
    FieldCase{"DropDownChosen", form::paragraph(form::dropDown("Region", {"North", "South"}, 1)), "Region:dropdown=South", "South\r"},
    FieldCase{"DropDownPlaceholderIsEmpty", form::paragraph(form::dropDown("Region", {"North", "South"}, -1)), "Region:dropdown=", "Click or tap here to enter text.\r"},
    FieldCase{"ComboBoxTyped", form::paragraph(form::comboBox("City", {"Oslo"}, "Bergen")), "City:combobox=Bergen", "Bergen\r"},
    FieldCase{"Date", form::paragraph(form::datePicker("Due", "2024-12-31T00:00:00Z", "dd.MM.yyyy", "31.12.2024")), "Due:date=31.12.2024@2024-12-31 dd.MM.yyyy", "31.12.2024\r"},
    FieldCase{"DateUnparsableKeepsItsText", form::paragraph(form::datePicker("Due", "end of year", "dd.MM.yyyy", "soon")), "Due:date=soon", "soon\r"},
    FieldCase{"DatePlaceholder", form::paragraph(form::datePicker("Due", "", "dd.MM.yyyy", "")), "Due:date=", "Click or tap to enter a date.\r"},
    FieldCase{"PlainText", form::paragraph(form::plainText("Name", "John Smith")), "Name:text=John Smith", "John Smith\r"},
    FieldCase{"PlainTextPlaceholder", form::paragraph(form::plainText("Name", "")), "Name:text=", "Click or tap here to enter text.\r"},
    FieldCase{"RichTextOverParagraphs", form::richText("Notes", {"one", "two"}), "Notes:text=one\ntwo", "one\rtwo\r"},
    FieldCase{"PictureHoldsNoValue", form::paragraph(form::picture("Photo")), "Photo:picture=", "\r"},
    FieldCase{"UnknownKindKeepsItsText", form::paragraph(form::unknownKind("Later", "kept")), "Later:text=kept", "kept\r"},
    FieldCase{"NameAHeaderCannotHold", form::paragraph(form::plainText("a\x01[b]/*?:", "v")), "a\x01[b]/*?::text=v", "v\r"},
    FieldCase{"GroupAndRepeatingSectionHoldNoValue",
              form::group("G", form::paragraph(form::plainText("In", "x"))) +
                  form::repeatingSection("R", {form::paragraph(form::plainText("Child", "Ann")), form::paragraph(form::plainText("Child", "Bo"))}),
              "In:text=x; Child:text=Ann; Child:text=Bo", "x\rAnn\rBo\r"},
    FieldCase{"NestedControlComesAfterItsParent",
              "<w:sdt><w:sdtPr><w:tag w:val=\"Outer\"/></w:sdtPr><w:sdtContent>" + form::paragraph(form::run("a ") + form::plainText("Inner", "b")) + "</w:sdtContent></w:sdt>",
              "Outer:text=a b; Inner:text=b", "a b\r"},
    FieldCase{"InTableCells", form::labelTable({{"Name", form::plainText("Name", "Ann")}, {"Agree", form::checkBox("Agree", true)}}),
              "Name:text=Ann; Agree:checkbox=" + kBox + "[x]", "Name\rAnn\rAgree\r" + kBox + "\r"},
    FieldCase{"LegacyText", form::paragraph(form::legacyText("Ref", "John Smith")), "Ref:text=John Smith", "John Smith\r"},
    FieldCase{"LegacyCheckedBoxShowsItsBox", form::paragraph(form::run("News ") + form::legacyCheckBox("News", true)), "News:checkbox=" + kBox + "[x]", "News " + kBox + "\r"},
    FieldCase{"LegacyUncheckedBox", form::paragraph(form::legacyCheckBox("News", false)), "News:checkbox=" + kEmpty + "[ ]", kEmpty + "\r"},
    FieldCase{"LegacyBoxFromItsDefault", form::paragraph(form::legacyCheckBox("News", true, true)), "News:checkbox=" + kBox + "[x]", kBox + "\r"},
    FieldCase{"LegacyDropDownEntry", form::paragraph(form::legacyDropDown("Contact", {"Mail", "Phone"}, 1)), "Contact:dropdown=Phone", "\r"},
    FieldCase{"LegacyDropDownIndexOutOfRange", form::paragraph(form::legacyDropDown("Contact", {"Mail"}, 7)), "Contact:dropdown=", "\r"}),
    [](const ::testing::TestParamInfo<FieldCase>& info) { return std::string(info.param.name); });

// code is the symbol's character code in hex, as written in the fragment.
struct SymbolCase {
    const char* font;
    const char* code;
    std::string shown;
};

// For Wingdings and Wingdings 2, a private-use code, with or without the F0 prefix, becomes its
// box or mark character, and the font name is matched regardless of case. Symbol is mapped too. A
// code in Arial, or a Wingdings code that is not a box or mark, stays as the private-use
// character.
TEST(SymbolFonts, CheckMarksAndBoxesBecomeTheirCharacters) {
    const SymbolCase cases[] = {
        {"Wingdings", "F0FE", "\u2611"}, {"Wingdings", "F0A8", "\u2610"}, {"Wingdings", "F0FC", "\u2713"},
        {"Wingdings", "F0FB", "\u2717"}, {"Wingdings", "F0FD", "\u2612"}, {"Wingdings", "FE", "\u2611"},
        {"Wingdings 2", "F053", "\u2612"}, {"Wingdings 2", "F054", "\u2612"}, {"Wingdings 2", "F0A3", "\u2610"},
        {"Wingdings 2", "F0A2", "\u2610"}, {"Wingdings 2", "F050", "\u2713"}, {"wingdings", "F06F", "\u2610"},
        {"Symbol", "F0D6", "\u221A"}, {"Arial", "F0FE", "\uF0FE"}, {"Wingdings", "F041", "\uF041"},
    };
    for (const SymbolCase& c : cases) {
        // All cases share one test, so the trace labels each failure with its font and code.
        SCOPED_TRACE(std::string(c.font) + " " + c.code);
        const office::Document d = docx(form::labelTable({{"Box", form::symbol(c.font, c.code)}}));
        // The label table gives the label cell, then the symbol cell, each closed by "\r".
        EXPECT_EQ(d.text, "Box\r" + c.shown + "\r");
        ASSERT_EQ(d.tables.size(), 1u);
        // The mapped character must also reach the table's own cell text, not only the story.
        EXPECT_EQ(d.tables[0].cellAt(0, 1)->text, c.shown);
    }
}

TEST(FormFields, AFilledTemplateGivesEveryFieldInDocumentOrder) {
    form::Applicant a;
    a.name = "Jürgen Müller";
    a.region = "South";
    a.birthDate = "1990-12-31";
    a.birthShown = "31.12.1990";
    a.agree = true;
    a.reference = "R-17";
    a.newsletter = true;
    // Index 2 of the template's contact list is read back as "E-mail".
    a.contact = 2;
    a.children = {"Anna", "Oleg"};
    a.notes = "Paid";
    const office::Document d = docx(form::applicationForm(a));
    // All ten fields come back in document order, including both Child entries of the repeating
    // section.
    EXPECT_EQ(describe(d.fields),
              "Name:text=Jürgen Müller; Region:dropdown=South; BirthDate:date=31.12.1990@1990-12-31 dd.MM.yyyy; "
              "Agree:checkbox=" + kBox + "[x]; Reference:text=R-17; Newsletter:checkbox=" + kBox +
              "[x]; Contact:dropdown=E-mail; Child:text=Anna; Child:text=Oleg; Notes:text=Paid");
    ASSERT_EQ(d.tables.size(), 1u);
    // The check box's cell must hold only its box character, with no state text.
    EXPECT_EQ(d.tables[0].cellAt(3, 1)->text, kBox);
}

TEST(FormFields, ADamagedFormIsOneClearError) {
    const std::string body = form::paragraph(form::checkBox("Agree", true));
    // The cut leaves the archive's XML unfinished, so the read has to fail.
    const std::string broken = body.substr(0, body.size() - 20);  // cut inside the control
    try {
        docx(broken);
        FAIL() << "read a damaged form";
    } catch (const tabvance::Error& e) {
        // Only tabvance::Error is caught, so any other exception type fails the test. The message
        // must name the file, and docx() always names it "test.docx".
        EXPECT_NE(std::string(e.what()).find("test.docx"), std::string::npos) << e.what();
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------
// OpenDocument: form controls, user fields, and the content controls and legacy fields that
// LibreOffice keeps when it saves a Word form.

namespace {

// Namespace declarations for the loext, field and form prefixes, spliced into the elements that
// use them.
const std::string kLoext = " xmlns:loext=\"urn:org:documentfoundation:names:experimental:office:xmlns:loext:1.0\"";
const std::string kField = " xmlns:field=\"urn:openoffice:names:experimental:ooo-ms-interop:xmlns:field:1.0\"";
const std::string kForm = " xmlns:form=\"urn:oasis:names:tc:opendocument:xmlns:form:1.0\"";

class OdfFormFields : public ::testing::TestWithParam<FieldCase> {};

TEST_P(OdfFormFields, ReadAsValues) {
    const office::Document d = odt(GetParam().body);
    EXPECT_EQ(describe(d.fields), GetParam().fields);
    EXPECT_EQ(d.text, GetParam().text);
}

// A legacy check box whose name is a generated "__Fieldmark__" one gets an empty name. Form
// controls come in the order their draw:control anchors appear in the text (c3, c1, c2, c4), not
// in the order they are declared. A form check box has no shown text, and a form date has no
// format. Float and string user fields become text, and a boolean one becomes a check box. A
// content control showing its placeholder gives an empty value, while "Click here" stays in the
// story.
INSTANTIATE_TEST_SUITE_P(Kinds, OdfFormFields, ::testing::Values(
    FieldCase{"TextInput", "<text:p>Name: <text:text-input text:description=\"Name\">Anna</text:text-input></text:p>", "Name:text=Anna", "Name: Anna\r"},
    FieldCase{"ContentControlCheckBox", "<text:p><loext:content-control" + kLoext + " loext:tag=\"Agree\" loext:checkbox=\"true\" loext:checked=\"true\">" + kBox + "</loext:content-control></text:p>", "Agree:checkbox=" + kBox + "[x]", kBox + "\r"},
    FieldCase{"ContentControlDropDown", "<text:p><loext:content-control" + kLoext + " loext:alias=\"Region\"><loext:list-item loext:display-text=\"North\" loext:value=\"North\"/><loext:list-item loext:display-text=\"South\" loext:value=\"South\"/>South</loext:content-control></text:p>", "Region:dropdown=South", "South\r"},
    FieldCase{"ContentControlDate", "<text:p><loext:content-control" + kLoext + " loext:tag=\"Due\" loext:date=\"true\" loext:date-format=\"dd.MM.yyyy\" loext:current-date=\"2024-12-31T00:00:00Z\">31.12.2024</loext:content-control></text:p>", "Due:date=31.12.2024@2024-12-31 dd.MM.yyyy", "31.12.2024\r"},
    FieldCase{"ContentControlPlaceholder", "<text:p><loext:content-control" + kLoext + " loext:tag=\"Name\" loext:showing-place-holder=\"true\">Click here</loext:content-control></text:p>", "Name:text=", "Click here\r"},
    FieldCase{"LegacyTextFieldmark", "<text:p" + kField + ">Ref: <field:fieldmark-start text:name=\"Reference\" field:type=\"vnd.oasis.opendocument.field.FORMTEXT\"/><field:fieldmark-separator/>R-17<field:fieldmark-end/></text:p>", "Reference:text=R-17", "Ref: R-17\r"},
    FieldCase{"LegacyCheckBoxShowsItsBox", "<text:p" + kField + ">News: <field:fieldmark text:name=\"__Fieldmark__22_1\" field:type=\"vnd.oasis.opendocument.field.FORMCHECKBOX\"><field:param field:name=\"Checkbox_Checked\" field:value=\"true\"/></field:fieldmark></text:p>", ":checkbox=" + kBox + "[x]", "News: " + kBox + "\r"},
    FieldCase{"LegacyDropDown", "<text:p" + kField + "><field:fieldmark text:name=\"Contact\" field:type=\"vnd.oasis.opendocument.field.FORMDROPDOWN\"><field:param field:name=\"Dropdown_ListEntry\" field:value=\"Mail\"/><field:param field:name=\"Dropdown_ListEntry\" field:value=\"Phone\"/><field:param field:name=\"Dropdown_Selected\" field:value=\"1\"/></field:fieldmark></text:p>", "Contact:dropdown=Phone", "\r"},
    FieldCase{"FormControls", "<office:forms" + kForm + "><form:form form:name=\"Form\"><form:checkbox form:name=\"Agree\" xml:id=\"c1\" form:current-state=\"checked\"/><form:listbox form:name=\"Region\" xml:id=\"c2\"><form:option form:label=\"North\"/><form:option form:label=\"South\" form:current-selected=\"true\"/></form:listbox><form:text form:name=\"Name\" xml:id=\"c3\" form:current-value=\"Anna\"/><form:date form:name=\"Due\" xml:id=\"c4\" form:current-value=\"2024-12-31\"/></form:form></office:forms><text:p><draw:control draw:control=\"c3\"/><draw:control draw:control=\"c1\"/><draw:control draw:control=\"c2\"/><draw:control draw:control=\"c4\"/></text:p>", "Name:text=Anna; Agree:checkbox=[x]; Region:dropdown=South; Due:date=2024-12-31@2024-12-31", "\r"},
    FieldCase{"UserFields", "<text:user-field-decls><text:user-field-decl office:value-type=\"float\" office:value=\"42\" text:name=\"Count\"/><text:user-field-decl office:value-type=\"string\" office:string-value=\"Oslo\" text:name=\"City\"/><text:user-field-decl office:value-type=\"boolean\" office:boolean-value=\"true\" text:name=\"Done\"/></text:user-field-decls><text:p>x</text:p>", "Count:text=42; City:text=Oslo; Done:checkbox=[x]", "x\r"}),
    [](const ::testing::TestParamInfo<FieldCase>& info) { return std::string(info.param.name); });

TEST(OdfSymbolFonts, ACheckBoxDrawnInWingdingsBecomesItsCharacter) {
    const std::string bytes = testsupport::OdtBuilder()
                                  .automaticStyles("<style:style style:name=\"W\" style:family=\"text\"><style:text-properties "
                                                   "style:font-name=\"Wingdings\"/></style:style>")
                                  .body("<text:p>Box: <text:span text:style-name=\"W\">\xEF\x83\xBE\xEF\x82\xA8</text:span> "
                                        "<text:span>\xEF\x83\xBE</text:span></text:p>")
                                  .bytes();
    // Only the span styled through W is mapped. The same first code in an unstyled span stays as
    // read, so the font has to come from the automatic style.
    EXPECT_EQ(office::readDocumentFromMemory(bytes, "test.odt").text, "Box: \u2611\u2610 \uF0FE\r");
}

// A form generated here, saved by LibreOffice as .odt, and that saved as .docx: the values filled
// in survive both (LibreOffice drops some names on the way, not the values).
TEST(LibreOfficeForms, AFormSavedByLibreOfficeKeepsItsValues) {
    // `command -v` exits with a nonzero status when soffice is not on PATH, so the test is skipped
    // rather than failed.
    if (std::system("command -v soffice >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "needs LibreOffice (scripts/install-deps.sh --with-libreoffice installs it)";
    form::Applicant a;
    a.name = "Anna Berg";
    a.region = "South";
    a.birthDate = "1990-12-31";
    a.birthShown = "31.12.1990";
    a.agree = true;
    a.reference = "R-17";
    a.newsletter = true;
    a.contact = 2;
    testsupport::TempDir dir;
    testsupport::DocxBuilder().body(form::applicationForm(a)).write(dir / "form.docx");
    // The order matters: the second pass converts the .odt that the first pass wrote into out-o.
    for (const char* target : {"odt", "docx:MS Word 2007 XML"}) {
        SCOPED_TRACE(target);
        // The .docx is the .odt saved once more: LibreOffice's own Word form, from its own document.
        const std::filesystem::path source = target[0] == 'o' ? dir / "form.docx" : dir / "out-o" / "form.odt";
        // The output folder is named from the target's first letter: out-o for .odt, out-d for
        // .docx.
        const std::filesystem::path out = dir / (std::string("out-") + target[0]);
        // Points LibreOffice at a profile inside the temporary folder and quotes every path. The
        // run is headless, with its output discarded.
        const std::string command = "soffice -env:UserInstallation=file://" + (dir / "profile").string() +
                                    " --headless --convert-to '" + target + "' --outdir '" + out.string() + "' '" +
                                    source.string() + "' >/dev/null 2>&1";
        // A nonzero exit status fails the test and shows the command that was run.
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        // The converted file keeps the source's base name with the new extension.
        const std::filesystem::path saved = out / (target[0] == 'o' ? "form.odt" : "form.docx");
        ASSERT_TRUE(std::filesystem::exists(saved)) << command;
        const office::Document d = office::readDocument(saved);
        const std::string fields = describe(d.fields);
        // The test looks for substrings rather than matching the whole string, since some names
        // change. "; :dropdown=E-mail" requires the contact drop-down to come after another field
        // and to have lost its name.
        for (const std::string& value : {std::string("=South"), std::string("@1990-12-31"), std::string("Reference:text=R-17"),
                                         std::string("; :dropdown=E-mail")})
            EXPECT_NE(fields.find(value), std::string::npos) << value << " in " << fields;
        // LibreOffice keeps a plain text control as a text input in .odt, and writes that as a
        // FILLIN field (a prompt, not a form field) in .docx.
        if (target[0] == 'o') {
            EXPECT_NE(fields.find(":text=Anna Berg"), std::string::npos) << fields;
        }
        // Adds the bool as 0 or 1, counting the checked boxes; Agree and Newsletter are the two
        // that were set.
        std::size_t checked = 0;
        for (const office::FormField& f : d.fields)
            checked += f.kind == office::FormField::Kind::CheckBox && f.checked;
        EXPECT_EQ(checked, 2u) << fields;
    }
}

} // namespace

// Form fields as the document engine reads them: content controls of every kind, legacy form
// fields and boxes drawn with symbol fonts, each case one fragment as a word processor writes it.

#include "helpers.h"
#include "tests/support/formbuilder.h"
#include "tests/support/tempdir.h"
#include "tests/support/wordbinarybuilder.h"

#include "common/error.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

using namespace documenttest;
namespace form = testsupport::form;

namespace {

// One fragment of a Word body, with the describe() string expected for its fields, joined by "; ",
// and the expected main story, in which every paragraph ends in "\r".
struct FieldCase {
    const char* name;
    std::string body;
    std::string fields; // describe() of every field
    std::string text;   // the main story
};

// Lets gtest print a case by its name rather than by its XML.
std::ostream& operator<<(std::ostream& os, const FieldCase& c) { return os << c.name; }

class FormFields : public ::testing::TestWithParam<FieldCase> {};

TEST_P(FormFields, ReadAsValuesWithTheTextUnchanged) {
    // docx wraps the fragment in a Word document and reads it.
    const office::Document d = docx(GetParam().body);
    EXPECT_EQ(describe(d.fields), GetParam().fields);
    EXPECT_EQ(d.text, GetParam().text);
}

// U+2612 and U+2610, the ballot box with X and the empty ballot box. A check box's value is one of
// them followed by "[x]" or "[ ]".
const std::string kBox = "\u2612", kEmpty = "\u2610";

// A plain text content control around block-level content (cells, rows).
std::string control(const std::string& tag, const std::string& content) {
    // The tag is the control's name, and w:text makes it a plain text control. Its content may be
    // cells or rows, which a run-level control cannot hold.
    return "<w:sdt><w:sdtPr><w:tag w:val=\"" + tag + "\"/><w:text/></w:sdtPr><w:sdtContent>" + content +
           "</w:sdtContent></w:sdt>";
}

// A legacy text field whose result runs from the end of one paragraph over `middle` (whole
// paragraphs) into the start of the last.
std::string legacyTextOver(const std::string& name, const std::string& first, const std::string& middle,
                           const std::string& last, const std::string& firstPPr = {}) {
    // The field begins after "Address: " in the first paragraph and its result starts with first,
    // which ends that paragraph. middle follows as whole paragraphs, then last opens the final
    // paragraph before the end character and " (home)". The value joins the pieces with "\n" and
    // the story with "\r", e.g. "Polaris House\nSwindon" against "Address: Polaris House\rSwindon
    // (home)\r". firstPPr lands in the first paragraph's properties, where a deleted mark joins
    // the two paragraphs into one.
    return "<w:p>" + firstPPr + form::run("Address: ") +
           "<w:r><w:fldChar w:fldCharType=\"begin\"><w:ffData><w:name w:val=\"" + name +
           "\"/><w:enabled/><w:textInput/></w:ffData></w:fldChar></w:r><w:r><w:instrText "
           "xml:space=\"preserve\"> "
           "FORMTEXT </w:instrText></w:r><w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>" +
           form::run(first) + "</w:p>" + middle + "<w:p>" + form::run(last) +
           "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>" + form::run(" (home)") + "</w:p>";
}

// A drop-down index of -1 leaves the value empty while the placeholder stays in the story. A
// parsed date gives the display text, "@", the ISO date and the format; an unparsable one keeps
// only its text. Names are kept verbatim. Groups and repeating sections add no field; their inner
// controls do. A parent comes before its nested control. A control around cells or rows joins cell
// texts with "\n", dropping empty cells at either end but keeping inner ones. Deleted rows and
// cells give no field and no text. Legacy drop-downs add nothing to the story.
INSTANTIATE_TEST_SUITE_P(
    Kinds, FormFields,
    ::testing::Values(
        FieldCase{"CheckedBox", form::paragraph(form::checkBox("Agree", true)),
                  "Agree:checkbox=" + kBox + "[x]", kBox + "\r"},
        FieldCase{"UncheckedBox", form::paragraph(form::checkBox("Agree", false)),
                  "Agree:checkbox=" + kEmpty + "[ ]", kEmpty + "\r"},
        FieldCase{"TitleWhenNoTag", form::paragraph(form::checkBox("", true, "Consent")),
                  "Consent:checkbox=" + kBox + "[x]", kBox + "\r"},
        FieldCase{"DropDownChosen", form::paragraph(form::dropDown("Region", {"North", "South"}, 1)),
                  "Region:dropdown=South", "South\r"},
        FieldCase{"DropDownPlaceholderIsEmpty",
                  form::paragraph(form::dropDown("Region", {"North", "South"}, -1)),
                  "Region:dropdown=", "Click or tap here to enter text.\r"},
        FieldCase{"ComboBoxTyped", form::paragraph(form::comboBox("City", {"Oslo"}, "Bergen")),
                  "City:combobox=Bergen", "Bergen\r"},
        FieldCase{
            "Date",
            form::paragraph(form::datePicker("Due", "2024-12-31T00:00:00Z", "dd.MM.yyyy", "31.12.2024")),
            "Due:date=31.12.2024@2024-12-31 dd.MM.yyyy", "31.12.2024\r"},
        FieldCase{"DateUnparsableKeepsItsText",
                  form::paragraph(form::datePicker("Due", "end of year", "dd.MM.yyyy", "soon")),
                  "Due:date=soon", "soon\r"},
        FieldCase{"DatePlaceholder", form::paragraph(form::datePicker("Due", "", "dd.MM.yyyy", "")),
                  "Due:date=", "Click or tap to enter a date.\r"},
        FieldCase{"PlainText", form::paragraph(form::plainText("Name", "John Smith")), "Name:text=John Smith",
                  "John Smith\r"},
        FieldCase{"PlainTextPlaceholder", form::paragraph(form::plainText("Name", "")),
                  "Name:text=", "Click or tap here to enter text.\r"},
        FieldCase{"RichTextOverParagraphs", form::richText("Notes", {"one", "two"}), "Notes:text=one\ntwo",
                  "one\rtwo\r"},
        FieldCase{"PictureHoldsNoValue", form::paragraph(form::picture("Photo")), "Photo:picture=", "\r"},
        FieldCase{"UnknownKindKeepsItsText", form::paragraph(form::unknownKind("Later", "kept")),
                  "Later:text=kept", "kept\r"},
        FieldCase{"NameAHeaderCannotHold", form::paragraph(form::plainText("a\x01[b]/*?:", "v")),
                  "a\x01[b]/*?::text=v", "v\r"},
        FieldCase{"GroupAndRepeatingSectionHoldNoValue",
                  form::group("G", form::paragraph(form::plainText("In", "x"))) +
                      form::repeatingSection("R", {form::paragraph(form::plainText("Child", "Ann")),
                                                   form::paragraph(form::plainText("Child", "Bo"))}),
                  "In:text=x; Child:text=Ann; Child:text=Bo", "x\rAnn\rBo\r"},
        FieldCase{"NestedControlComesAfterItsParent",
                  "<w:sdt><w:sdtPr><w:tag w:val=\"Outer\"/></w:sdtPr><w:sdtContent>" +
                      form::paragraph(form::run("a ") + form::plainText("Inner", "b")) +
                      "</w:sdtContent></w:sdt>",
                  "Outer:text=a b; Inner:text=b", "a b\r"},
        FieldCase{"InTableCells",
                  form::labelTable({{"Name", form::plainText("Name", "Ann")},
                                    {"Agree", form::checkBox("Agree", true)}}),
                  "Name:text=Ann; Agree:checkbox=" + kBox + "[x]", "Name\rAnn\rAgree\r" + kBox + "\r"},
        FieldCase{"LegacyText", form::paragraph(form::legacyText("Ref", "John Smith")), "Ref:text=John Smith",
                  "John Smith\r"},
        FieldCase{"LegacyTextOverTwoParagraphs", legacyTextOver("Address", "Polaris House", "", "Swindon"),
                  "Address:text=Polaris House\nSwindon", "Address: Polaris House\rSwindon (home)\r"},
        FieldCase{"LegacyTextOverFourParagraphs",
                  legacyTextOver("Address", "Polaris House", p("North Star Avenue") + "<w:p/>", "Swindon"),
                  "Address:text=Polaris House\nNorth Star Avenue\n\nSwindon",
                  "Address: Polaris House\rNorth Star Avenue\r\rSwindon (home)\r"},
        FieldCase{"LegacyTextOverAParagraphMarkDeleted",
                  legacyTextOver("Address", "Polaris House", "", "Swindon",
                                 "<w:pPr><w:rPr><w:del w:id=\"1\" w:author=\"a\" "
                                 "w:date=\"2024-01-01T00:00:00Z\"/></w:rPr></w:pPr>"),
                  "Address:text=Polaris HouseSwindon", "Address: Polaris HouseSwindon (home)\r"},
        FieldCase{"ContentControlAroundACell", tbl(tr(tc(p("SSN")) + control("ssn", tc(p("36456"))))),
                  "ssn:text=36456", "SSN\r36456\r"},
        FieldCase{"ContentControlAroundTwoCells",
                  tbl(tr(tc(p("Name")) + control("name", tc(p("Ann")) + tc(p("Lee") + p("Jr."))))),
                  "name:text=Ann\nLee\nJr.", "Name\rAnn\rLee\rJr.\r"},
        FieldCase{"ContentControlsAroundARowAndItsCell",
                  tbl(control("row", tr(tc(p("Ann")) + control("age", tc(p("42"))))) +
                      tr(tc(p("Bo")) + tc(p("7")))),
                  "row:text=Ann\n42; age:text=42", "Ann\r42\rBo\r7\r"},
        FieldCase{"ContentControlAroundARowWithEmptyCells",
                  tbl(control("row", tr(tc("<w:p/>") + tc(p("Ann")) + tc("<w:p/>") + tc(p("Lee")) +
                                        tc("<w:p/>") + tc("<w:p/><w:p/>")))),
                  "row:text=Ann\n\nLee", "\rAnn\r\rLee\r\r\r\r"},
        FieldCase{"ContentControlsAroundADeletedRowAndCellAreNoFields",
                  tbl(tr(tc(p("a")) + control("gone", tc(p("b"), "<w:cellDel w:id=\"2\" w:author=\"a\"/>"))) +
                      control("gone too", tr(tc(p("x")), "<w:del w:id=\"1\" w:author=\"a\"/>"))),
                  "", "a\r"},
        FieldCase{"ContentControlsAroundCellsOfANestedTable",
                  tbl(tr(tc(p("Outer") + tbl(tr(tc(p("In")) + control("inner", tc(p("x")))))))),
                  "inner:text=x", "Outer\rIn\rx\r"},
        FieldCase{"RepeatingRowsHoldNoValueTheirCellsDo",
                  tbl(form::repeatingSection("Rows", {tr(control("item", tc(p("pen")))),
                                                      tr(control("item", tc(p("ink"))))})),
                  "item:text=pen; item:text=ink", "pen\rink\r"},
        FieldCase{"LegacyCheckedBoxShowsItsBox",
                  form::paragraph(form::run("News ") + form::legacyCheckBox("News", true)),
                  "News:checkbox=" + kBox + "[x]", "News " + kBox + "\r"},
        FieldCase{"LegacyUncheckedBox", form::paragraph(form::legacyCheckBox("News", false)),
                  "News:checkbox=" + kEmpty + "[ ]", kEmpty + "\r"},
        FieldCase{"LegacyBoxFromItsDefault", form::paragraph(form::legacyCheckBox("News", true, true)),
                  "News:checkbox=" + kBox + "[x]", kBox + "\r"},
        FieldCase{"LegacyDropDownEntry",
                  form::paragraph(form::legacyDropDown("Contact", {"Mail", "Phone"}, 1)),
                  "Contact:dropdown=Phone", "\r"},
        FieldCase{"LegacyDropDownIndexOutOfRange",
                  form::paragraph(form::legacyDropDown("Contact", {"Mail"}, 7)), "Contact:dropdown=", "\r"}),
    [](const ::testing::TestParamInfo<FieldCase>& info) { return std::string(info.param.name); });

// One w:sym character: its font, its code in hex as written in the document, and the text it must
// become.
struct SymbolCase {
    const char* font;
    const char* code;
    std::string shown;
};

TEST(SymbolFonts, CheckMarksAndBoxesBecomeTheirCharacters) {
    // Check and box codes of Wingdings and Wingdings 2 become Unicode marks and boxes, and "FE"
    // without the F0 prefix maps like F0FE. The font name matches in any case, and a Symbol code
    // is mapped too. The same code in Arial, or a Wingdings code with no entry here, stays as its
    // private-use character.
    const SymbolCase cases[] = {
        {"Wingdings", "F0FE", "\u2611"},   {"Wingdings", "F0A8", "\u2610"},
        {"Wingdings", "F0FC", "\u2713"},   {"Wingdings", "F0FB", "\u2717"},
        {"Wingdings", "F0FD", "\u2612"},   {"Wingdings", "FE", "\u2611"},
        {"Wingdings 2", "F053", "\u2612"}, {"Wingdings 2", "F054", "\u2612"},
        {"Wingdings 2", "F0A3", "\u2610"}, {"Wingdings 2", "F0A2", "\u2610"},
        {"Wingdings 2", "F050", "\u2713"}, {"wingdings", "F06F", "\u2610"},
        {"Symbol", "F0D6", "\u221A"},      {"Arial", "F0FE", "\uF0FE"},
        {"Wingdings", "F041", "\uF041"},
    };
    for (const SymbolCase& c : cases) {
        // Names the font and code of any failure inside the loop.
        SCOPED_TRACE(std::string(c.font) + " " + c.code);
        // The symbol sits in the second cell of a one-row table, so cell (0, 1) must hold the same
        // character as the story.
        const office::Document d = docx(form::labelTable({{"Box", form::symbol(c.font, c.code)}}));
        EXPECT_EQ(d.text, "Box\r" + c.shown + "\r");
        ASSERT_EQ(d.tables.size(), 1u);
        EXPECT_EQ(d.tables[0].cellAt(0, 1)->text, c.shown);
    }
}

TEST(FormFields, AFilledTemplateGivesEveryFieldInDocumentOrder) {
    form::Applicant a = form::filledApplicant("Jürgen Müller");
    // Two children give two repeated entries, both named Child, listed after the fields before
    // them.
    a.children = {"Anna", "Oleg"};
    a.notes = "Paid";
    const office::Document d = docx(form::applicationForm(a));
    // Fields come in document order across content controls, legacy fields and repeating sections
    // alike.
    EXPECT_EQ(
        describe(d.fields),
        "Name:text=Jürgen Müller; Region:dropdown=South; BirthDate:date=31.12.1990@1990-12-31 dd.MM.yyyy; "
        "Agree:checkbox=" +
            kBox + "[x]; Reference:text=R-17; Newsletter:checkbox=" + kBox +
            "[x]; Contact:dropdown=E-mail; Child:text=Anna; Child:text=Oleg; Notes:text=Paid");
    ASSERT_EQ(d.tables.size(), 1u);
    // The box in row 3, column 1 of the form's table shows as its character in the cell as well as
    // in the field list.
    EXPECT_EQ(d.tables[0].cellAt(3, 1)->text, kBox);
}

TEST(FormFields, ADamagedFormIsOneClearError) {
    const std::string body = form::paragraph(form::checkBox("Agree", true));
    const std::string broken = body.substr(0, body.size() - 20); // cut inside the control
    // Only tabvance::Error is caught: any other exception escapes and fails the test, and a normal
    // return reaches FAIL.
    try {
        docx(broken);
        FAIL() << "read a damaged form";
    } catch (const tabvance::Error& e) {
        // The error must name the file the fragment was read as.
        EXPECT_NE(std::string(e.what()).find("test.docx"), std::string::npos) << e.what();
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------
// OpenDocument: form controls, user fields, and the content controls and legacy fields that
// LibreOffice keeps when it saves a Word form.

namespace {

// Namespace declarations written as attributes, to be placed inside the opening tag of the element
// whose prefix needs them.
const std::string kLoext =
    " xmlns:loext=\"urn:org:documentfoundation:names:experimental:office:xmlns:loext:1.0\"";
const std::string kField =
    " xmlns:field=\"urn:openoffice:names:experimental:ooo-ms-interop:xmlns:field:1.0\"";
const std::string kForm = " xmlns:form=\"urn:oasis:names:tc:opendocument:xmlns:form:1.0\"";

class OdfFormFields : public ::testing::TestWithParam<FieldCase> {};

TEST_P(OdfFormFields, ReadAsValues) {
    // odt wraps the fragment in an OpenDocument body and reads it.
    const office::Document d = odt(GetParam().body);
    EXPECT_EQ(describe(d.fields), GetParam().fields);
    EXPECT_EQ(d.text, GetParam().text);
}

// Form controls are listed in the order of their draw:control anchors (c3 first), not as declared.
// Radio buttons make one field per form and name, placed at its first anchor. For Size in Form,
// r2's current-selected beats r3's selected, giving its label Medium. Pay has no current state, so
// the selected r4 gives its value, card, since it has no label. Colour chooses nothing, and Size
// in the Other form is a group of its own. A fieldmark named with the "__Fieldmark__" prefix gets
// no name. A boolean user field becomes a check box without a glyph.
INSTANTIATE_TEST_SUITE_P(
    Kinds, OdfFormFields,
    ::testing::Values(
        FieldCase{"TextInput",
                  "<text:p>Name: <text:text-input text:description=\"Name\">Anna</text:text-input></text:p>",
                  "Name:text=Anna", "Name: Anna\r"},
        FieldCase{"ContentControlCheckBox",
                  "<text:p><loext:content-control" + kLoext +
                      " loext:tag=\"Agree\" loext:checkbox=\"true\" loext:checked=\"true\">" + kBox +
                      "</loext:content-control></text:p>",
                  "Agree:checkbox=" + kBox + "[x]", kBox + "\r"},
        FieldCase{"ContentControlDropDown",
                  "<text:p><loext:content-control" + kLoext +
                      " loext:alias=\"Region\"><loext:list-item loext:display-text=\"North\" "
                      "loext:value=\"North\"/><loext:list-item loext:display-text=\"South\" "
                      "loext:value=\"South\"/>South</loext:content-control></text:p>",
                  "Region:dropdown=South", "South\r"},
        FieldCase{
            "ContentControlDate",
            "<text:p><loext:content-control" + kLoext +
                " loext:tag=\"Due\" loext:date=\"true\" loext:date-format=\"dd.MM.yyyy\" "
                "loext:current-date=\"2024-12-31T00:00:00Z\">31.12.2024</loext:content-control></text:p>",
            "Due:date=31.12.2024@2024-12-31 dd.MM.yyyy", "31.12.2024\r"},
        FieldCase{"ContentControlPlaceholder",
                  "<text:p><loext:content-control" + kLoext +
                      " loext:tag=\"Name\" loext:showing-place-holder=\"true\">Click "
                      "here</loext:content-control></text:p>",
                  "Name:text=", "Click here\r"},
        FieldCase{"LegacyTextFieldmark",
                  "<text:p" + kField +
                      ">Ref: <field:fieldmark-start text:name=\"Reference\" "
                      "field:type=\"vnd.oasis.opendocument.field.FORMTEXT\"/><field:fieldmark-separator/"
                      ">R-17<field:fieldmark-end/></text:p>",
                  "Reference:text=R-17", "Ref: R-17\r"},
        FieldCase{"LegacyCheckBoxShowsItsBox",
                  "<text:p" + kField +
                      ">News: <field:fieldmark text:name=\"__Fieldmark__22_1\" "
                      "field:type=\"vnd.oasis.opendocument.field.FORMCHECKBOX\"><field:param "
                      "field:name=\"Checkbox_Checked\" field:value=\"true\"/></field:fieldmark></text:p>",
                  ":checkbox=" + kBox + "[x]", "News: " + kBox + "\r"},
        FieldCase{"LegacyDropDown",
                  "<text:p" + kField +
                      "><field:fieldmark text:name=\"Contact\" "
                      "field:type=\"vnd.oasis.opendocument.field.FORMDROPDOWN\"><field:param "
                      "field:name=\"Dropdown_ListEntry\" field:value=\"Mail\"/><field:param "
                      "field:name=\"Dropdown_ListEntry\" field:value=\"Phone\"/><field:param "
                      "field:name=\"Dropdown_Selected\" field:value=\"1\"/></field:fieldmark></text:p>",
                  "Contact:dropdown=Phone", "\r"},
        FieldCase{"FormControls",
                  "<office:forms" + kForm +
                      "><form:form form:name=\"Form\"><form:checkbox form:name=\"Agree\" xml:id=\"c1\" "
                      "form:current-state=\"checked\"/><form:listbox form:name=\"Region\" "
                      "xml:id=\"c2\"><form:option form:label=\"North\"/><form:option form:label=\"South\" "
                      "form:current-selected=\"true\"/></form:listbox><form:text form:name=\"Name\" "
                      "xml:id=\"c3\" form:current-value=\"Anna\"/><form:date form:name=\"Due\" xml:id=\"c4\" "
                      "form:current-value=\"2024-12-31\"/></form:form></office:forms><text:p><draw:control "
                      "draw:control=\"c3\"/><draw:control draw:control=\"c1\"/><draw:control "
                      "draw:control=\"c2\"/><draw:control draw:control=\"c4\"/></text:p>",
                  "Name:text=Anna; Agree:checkbox=[x]; Region:dropdown=South; Due:date=2024-12-31@2024-12-31",
                  "\r"},
        FieldCase{
            "RadioButtonsAGroupGivesItsChosenButton",
            "<office:forms" + kForm +
                "><form:form form:name=\"Form\"><form:radio form:name=\"Size\" xml:id=\"r1\" "
                "form:label=\"Small\" form:value=\"S\"/><form:radio form:name=\"Size\" xml:id=\"r2\" "
                "form:label=\"Medium\" form:value=\"M\" form:current-selected=\"true\"/><form:checkbox "
                "form:name=\"Gift\" xml:id=\"c1\"/><form:radio form:name=\"Size\" xml:id=\"r3\" "
                "form:label=\"Large\" form:selected=\"true\" form:current-selected=\"false\"/>"
                "<form:radio form:name=\"Pay\" xml:id=\"r4\" form:value=\"card\" "
                "form:selected=\"true\"/><form:radio form:name=\"Pay\" xml:id=\"r5\" "
                "form:value=\"cash\"/><form:radio form:name=\"Colour\" xml:id=\"r6\" "
                "form:label=\"Red\"/></form:form><form:form form:name=\"Other\"><form:radio "
                "form:name=\"Size\" xml:id=\"r7\" form:label=\"Tiny\" "
                "form:current-selected=\"true\"/></form:form></office:forms><text:p><draw:control "
                "draw:control=\"r1\"/><draw:control draw:control=\"c1\"/><draw:control "
                "draw:control=\"r2\"/><draw:control draw:control=\"r3\"/></text:p><text:p><draw:control "
                "draw:control=\"r5\"/><draw:control draw:control=\"r4\"/><draw:control "
                "draw:control=\"r6\"/><draw:control draw:control=\"r7\"/></text:p>",
            "Size:dropdown=Medium; Gift:checkbox=[ ]; Pay:dropdown=card; Colour:dropdown=; "
            "Size:dropdown=Tiny",
            "\r\r"},
        FieldCase{
            "UserFields",
            "<text:user-field-decls><text:user-field-decl office:value-type=\"float\" office:value=\"42\" "
            "text:name=\"Count\"/><text:user-field-decl office:value-type=\"string\" "
            "office:string-value=\"Oslo\" text:name=\"City\"/><text:user-field-decl "
            "office:value-type=\"boolean\" office:boolean-value=\"true\" "
            "text:name=\"Done\"/></text:user-field-decls><text:p>x</text:p>",
            "Count:text=42; City:text=Oslo; Done:checkbox=[x]", "x\r"}),
    [](const ::testing::TestParamInfo<FieldCase>& info) { return std::string(info.param.name); });

TEST(OdfSymbolFonts, ACheckBoxDrawnInWingdingsBecomesItsCharacter) {
    const std::string bytes =
        testsupport::OdtBuilder()
            .automaticStyles("<style:style style:name=\"W\" style:family=\"text\"><style:text-properties "
                             "style:font-name=\"Wingdings\"/></style:style>")
            .body("<text:p>Box: <text:span text:style-name=\"W\">\xEF\x83\xBE\xEF\x82\xA8</text:span> "
                  "<text:span>\xEF\x83\xBE</text:span></text:p>")
            .bytes();
    // The span styled W uses Wingdings, so its two characters become the checked and the empty
    // box. The same first character in an unstyled span stays as it is.
    EXPECT_EQ(office::readDocumentFromMemory(bytes, "test.odt").text, "Box: \u2611\u2610 \uF0FE\r");
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Word 97-2003 and RTF: legacy form fields, their state and names as Word and LibreOffice keep
// them in these formats.

namespace {

using testsupport::WordBinary;
using testsupport::WordFormField;

// UTF-16 units of UTF-8 text: the character positions it takes in a Word document.
std::size_t units(const std::string& s) {
    std::size_t n = 0;
    // Each byte that is not a continuation byte (10xxxxxx) starts a character. A lead byte of 0xF0
    // or more starts a four-byte character, which takes a surrogate pair. For example, "Иван" is 8
    // bytes and 4 units.
    for (unsigned char c : s)
        n += (c & 0xC0) != 0x80 ? (c >= 0xF0 ? 2 : 1) : 0;
    return n;
}

// A paragraph of `label`, then a field of `code` whose hidden character points to `data`
// in the Data stream (as Word writes it; none: no data), then `result` as the field's result.
struct WordField {
    // label is plain text ahead of the field in its paragraph; code is the field instruction.
    std::string label, code;
    std::optional<WordFormField> data;
    std::string result;
    std::string bookmark;              // a bookmark around the field
    // 0xFFFFFFFF means "use data": wordForm appends the data and points at it. Any other value is
    // used as given, with no data appended, e.g. 0x7FFFFFF0 to point past the end of the stream.
    std::uint32_t dataAt = 0xFFFFFFFF; // where the hidden character points; default: to `data`
};

// Writes one paragraph per field. cp holds, in UTF-16 units, the character position where the next
// paragraph starts, so runs and bookmarks get document-wide positions.
WordBinary wordForm(const std::vector<WordField>& fields) {
    WordBinary w;
    std::size_t cp = 0;
    for (const WordField& f : fields) {
        // The field's begin, separator and end characters surround the code and result. The \x01
        // just before the separator is the hidden character that carries the data offset.
        const std::string text = f.label + "\x13 " + f.code + " \x01\x14" + f.result + "\x15";
        const std::size_t begin = cp + units(f.label);
        // Skips the begin character and its space (2), the code, and the space after it (1). For
        // label "Agree: " and code "FORMCHECKBOX", begin = 7 and hidden = 7 + 2 + 12 + 1 = 22, the
        // position of \x01.
        const std::size_t hidden = begin + 2 + units(f.code) + 1;
        std::uint32_t at = f.dataAt;
        if (f.data && at == 0xFFFFFFFF) {
            // Data goes at the current end of the stream, so several fields get consecutive,
            // non-overlapping offsets.
            at = static_cast<std::uint32_t>(w.data.size());
            w.data += f.data->bytes();
        }
        // With no data and the default dataAt, no run is written and the field is left to its code
        // alone.
        if (at != 0xFFFFFFFF)
            w.runs.push_back({hidden, hidden + 1, testsupport::fieldData(at)});
        if (!f.bookmark.empty())
            w.bookmarks.push_back({begin, begin + units(text) - units(f.label), f.bookmark});
        w.paragraphs.push_back({text, '\r', {}});
        // The extra unit is the paragraph mark that ends each paragraph.
        cp += units(text) + 1;
    }
    return w;
}

struct WordFieldCase {
    const char* name;
    WordField field;
    std::string fields; // describe() of every field
    std::string text;
};

std::ostream& operator<<(std::ostream& os, const WordFieldCase& c) { return os << c.name; }

class WordFormFields : public ::testing::TestWithParam<WordFieldCase> {};

TEST_P(WordFormFields, ReadFromTheirDataWithTheBoxesShown) {
    // Each case is a one-field binary document read as form.doc.
    const office::Document d =
        office::readDocumentFromMemory(wordForm({GetParam().field}).bytes(), "form.doc");
    EXPECT_EQ(describe(d.fields), GetParam().fields);
    EXPECT_EQ(d.text, GetParam().text);
}

// The three helpers differ in the first value: 1 here, 2 for a list and 0 for text. result and
// preset are the current and default state, and list fixes the name Region and three entries.
WordFormField box(unsigned result, unsigned preset, const std::string& name) {
    return {1, result, preset, name, {}};
}
WordFormField list(unsigned result, unsigned preset) {
    return {2, result, preset, "Region", {"North", "South", "East"}};
}
WordFormField textField(const std::string& name) { return {0, 0, 0, name, {}}; }

// Five U+2002 en spaces, used as an empty text field's result. The value must not count them, but
// the story keeps them.
const std::string kEnSpaces = "\u2002\u2002\u2002\u2002\u2002";

// With a result of 25, as in these cases, the preset decides: 1 checks the box, 0 leaves it empty.
// Otherwise the result wins over the preset. A drop-down result indexes North, South, East, so 2
// gives East and 9 gives nothing, and its choice appears once in the story. An unnamed field takes
// its bookmark's name unless it has its own, and "__Fieldmark__" names count as none. Data that is
// absent, past the stream or of list kind behind FORMCHECKBOX leaves the field to its code:
// unnamed and empty. HYPERLINK is no form field.
INSTANTIATE_TEST_SUITE_P(
    Kinds, WordFormFields,
    ::testing::Values(WordFieldCase{"CheckedBox",
                                    {"Agree: ", "FORMCHECKBOX", box(1, 0, "Agree"), "", "", 0xFFFFFFFF},
                                    "Agree:checkbox=" + kBox + "[x]",
                                    "Agree: " + kBox + "\r"},
                      WordFieldCase{"UncheckedOverItsDefault",
                                    {"", "FORMCHECKBOX", box(0, 1, "No"), "", "", 0xFFFFFFFF},
                                    "No:checkbox=" + kEmpty + "[ ]",
                                    kEmpty + "\r"},
                      WordFieldCase{"BoxFromItsDefault",
                                    {"", "FORMCHECKBOX", box(25, 1, "Def"), "", "", 0xFFFFFFFF},
                                    "Def:checkbox=" + kBox + "[x]",
                                    kBox + "\r"},
                      WordFieldCase{"UncheckedByItsDefault",
                                    {"", "FORMCHECKBOX", box(25, 0, "Def"), "", "", 0xFFFFFFFF},
                                    "Def:checkbox=" + kEmpty + "[ ]",
                                    kEmpty + "\r"},
                      WordFieldCase{"DropDownShowsItsChoice",
                                    {"Region: ", "FORMDROPDOWN", list(2, 0), "", "", 0xFFFFFFFF},
                                    "Region:dropdown=East",
                                    "Region: East\r"},
                      WordFieldCase{"DropDownFromItsDefault",
                                    {"", "FORMDROPDOWN", list(25, 1), "", "", 0xFFFFFFFF},
                                    "Region:dropdown=South",
                                    "South\r"},
                      WordFieldCase{"DropDownResultShownOnce",
                                    {"", "FORMDROPDOWN", list(1, 0), "South", "", 0xFFFFFFFF},
                                    "Region:dropdown=South",
                                    "South\r"},
                      WordFieldCase{"DropDownChoiceOutOfItsEntries",
                                    {"", "FORMDROPDOWN", list(9, 0), "", "", 0xFFFFFFFF},
                                    "Region:dropdown=",
                                    "\r"},
                      WordFieldCase{"TextIsItsResult",
                                    {"Name: ", "FORMTEXT", textField("Name"), "Иван Петров", "", 0xFFFFFFFF},
                                    "Name:text=Иван Петров",
                                    "Name: Иван Петров\r"},
                      WordFieldCase{"EmptyTextField",
                                    {"", "FORMTEXT", textField("Name"), kEnSpaces, "", 0xFFFFFFFF},
                                    "Name:text=",
                                    kEnSpaces + "\r"},
                      WordFieldCase{"Unnamed",
                                    {"", "FORMCHECKBOX", box(1, 0, ""), "", "", 0xFFFFFFFF},
                                    ":checkbox=" + kBox + "[x]",
                                    kBox + "\r"},
                      WordFieldCase{"NamedByItsBookmark",
                                    {"", "FORMTEXT", textField(""), "x", "Reference", 0xFFFFFFFF},
                                    "Reference:text=x",
                                    "x\r"},
                      WordFieldCase{"ItsOwnNameOverItsBookmark",
                                    {"", "FORMTEXT", textField("Ref"), "x", "Reference", 0xFFFFFFFF},
                                    "Ref:text=x",
                                    "x\r"},
                      WordFieldCase{"LibreOfficesMadeUpNameIsNone",
                                    {"", "FORMCHECKBOX", box(1, 0, "__Fieldmark__12_345"), "",
                                     "__Fieldmark__12_345", 0xFFFFFFFF},
                                    ":checkbox=" + kBox + "[x]",
                                    kBox + "\r"},
                      WordFieldCase{"CodeInAnyCase",
                                    {"", "formcheckbox", box(1, 0, "Agree"), "", "", 0xFFFFFFFF},
                                    "Agree:checkbox=" + kBox + "[x]",
                                    kBox + "\r"},
                      WordFieldCase{"NoDataReadByItsCode",
                                    {"", "FORMCHECKBOX", std::nullopt, "", "", 0xFFFFFFFF},
                                    ":checkbox=" + kEmpty + "[ ]",
                                    kEmpty + "\r"},
                      WordFieldCase{"DataOutsideTheStreamReadByItsCode",
                                    {"", "FORMDROPDOWN", list(1, 0), "", "", 0x7FFFFFF0},
                                    ":dropdown=",
                                    "\r"},
                      WordFieldCase{"DataOfAnotherKindReadByItsCode",
                                    {"", "FORMCHECKBOX", list(1, 0), "", "", 0xFFFFFFFF},
                                    ":checkbox=" + kEmpty + "[ ]",
                                    kEmpty + "\r"},
                      WordFieldCase{
                          "OtherFieldsAreNoFormFields",
                          {"see ", "HYPERLINK \"http://x\"", box(1, 0, "Agree"), "site", "", 0xFFFFFFFF},
                          "",
                          "see site\r"}),
    [](const ::testing::TestParamInfo<WordFieldCase>& info) { return std::string(info.param.name); });

// Every cut of a form field's data is read as far as it goes or left to the field's code: never
// more than the stream holds, never a failure.
TEST(WordFormFields, DataCutShortAnywhereIsNeverAFailure) {
    WordFormField f = list(1, 0);
    f.name = "Region";
    // The serialised data of a named three-entry list whose result is 1, i.e. South.
    const std::string whole = f.bytes();
    // Every prefix, from no bytes to all but the last.
    for (std::size_t size = 0; size < whole.size(); ++size) {
        SCOPED_TRACE(size);
        // dataAt 0 with no data: nothing is appended, but the hidden character points at offset 0,
        // where the cut data is placed next.
        WordBinary w = wordForm({{"", "FORMDROPDOWN", std::nullopt, "", "", 0}});
        w.data = whole.substr(0, size);
        // The header still gives the whole size: past the cut lie bytes of no meaning.
        w.data.resize(8192, '\x7F');
        const office::Document d = office::readDocumentFromMemory(w.bytes(), "form.doc");
        ASSERT_EQ(d.fields.size(), 1u);
        EXPECT_EQ(d.fields[0].kind, office::FormField::Kind::DropDown);
        // A cut that still holds the choice may give South; any other cut gives an empty value,
        // never text from the padding.
        EXPECT_TRUE(d.fields[0].text.empty() || d.fields[0].text == "South") << d.fields[0].text;
    }
}

TEST(WordFormFields, DataOfAnotherVersionIsLeftToTheCode) {
    WordBinary w = wordForm({{"", "FORMCHECKBOX", box(1, 0, "Agree"), "", "", 0xFFFFFFFF}});
    // One byte at offset 0x44 of the field's data is overwritten. The result expected is the
    // unnamed, unchecked box that the code alone gives.
    w.data[0x44] = '\x01';
    const office::Document d = office::readDocumentFromMemory(w.bytes(), "form.doc");
    EXPECT_EQ(describe(d.fields), ":checkbox=" + kEmpty + "[ ]");
}

TEST(WordFormFields, ABoxInATableCellShowsThere) {
    WordBinary w = wordForm({{"Agree", "FORMCHECKBOX", box(1, 0, "Agree"), "", "", 0xFFFFFFFF}});
    // An '\a' mark with in-cell properties puts the paragraph in a cell. The empty paragraph added
    // after it, with '\a' and row-end properties, ends the row.
    w.paragraphs[0].mark = '\a';
    w.paragraphs[0].properties = testsupport::inCell();
    w.paragraphs.push_back({"", '\a', testsupport::rowEnd({0, 2880})});
    const office::Document d = office::readDocumentFromMemory(w.bytes(), "form.doc");
    ASSERT_EQ(d.tables.size(), 1u);
    // The label and the box share one paragraph, so they share one cell.
    EXPECT_EQ(d.tables[0].cellAt(0, 0)->text, "Agree" + kBox);
    EXPECT_EQ(describe(d.fields), "Agree:checkbox=" + kBox + "[x]");
}

// RTF as Word writes it (\formfield with its \datafield beside it) and as LibreOffice does (a
// bookmark for the name, no \formfield for a check box or text field).
std::string rtfDocument(const std::string& body) {
    // Font f1 carries charset 204, so hex escapes in \f1 text are read in that code page, giving
    // the Cyrillic the cases expect; f0 is the default font.
    return "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0 Arial;}{\\f1\\fcharset204 Arial Cyr;}}\n" +
           body + "}";
}

std::string rtfField(const std::string& instruction, const std::string& result) {
    // \*\fldinst holds the instruction and \fldrslt the shown result.
    return "{\\field{\\*\\fldinst {" + instruction + "}}{\\fldrslt " + result + "}}";
}

class RtfFormFields : public ::testing::TestWithParam<FieldCase> {};

TEST_P(RtfFormFields, ReadAsValuesWithTheBoxesShown) {
    const office::Document d = office::readDocumentFromMemory(rtfDocument(GetParam().body), "form.rtf");
    EXPECT_EQ(describe(d.fields), GetParam().fields);
    EXPECT_EQ(d.text, GetParam().text);
    // readInPart must be empty for every case but CutShort, which must report the document as read
    // in part.
    EXPECT_EQ(d.readInPart.empty(), std::string_view(GetParam().name) != "CutShort") << d.readInPart;
}

// A check box as Word writes it: \flddirty, a \datafield of raw bytes, and a \formfield named
// Check1 with \ffres25 and \ffdefres1. WordsBoxFromItsDefault expects it to be checked.
const std::string kWordBox =
    "{\\field\\flddirty{\\*\\fldinst {\\lang1024 FORMCHECKBOX }{\\*\\datafield "
    "650000001400000006436865636b31000000}"
    "{\\*\\formfield{\\fftype1\\ffres25\\fftypetxt0\\ffdefres1\\ffsize1{\\*\\ffname Check1}}}}{\\fldrslt }}";

INSTANTIATE_TEST_SUITE_P(
    Kinds, RtfFormFields,
    ::testing::Values(
        FieldCase{"WordsBoxFromItsDefault", "Agree: " + kWordBox + "\\par", "Check1:checkbox=" + kBox + "[x]",
                  "Agree: " + kBox + "\r"},
        FieldCase{"UncheckedOverItsDefault",
                  rtfField("FORMCHECKBOX {\\*\\formfield{\\fftype1\\ffres0\\ffdefres1{\\*\\ffname No}}}", ""),
                  "No:checkbox=" + kEmpty + "[ ]", kEmpty + "\r"},
        FieldCase{"UncheckedByItsDefault",
                  rtfField("FORMCHECKBOX {\\*\\formfield{\\fftype1\\ffres25\\ffdefres0}}", ""),
                  ":checkbox=" + kEmpty + "[ ]", kEmpty + "\r"},
        FieldCase{"CheckedBox",
                  rtfField("FORMCHECKBOX {\\*\\formfield{\\fftype1\\ffres1{\\*\\ffname Yes}}}", ""),
                  "Yes:checkbox=" + kBox + "[x]", kBox + "\r"},
        FieldCase{"DropDownShowsItsChoice",
                  "Region: " + rtfField("FORMDROPDOWN {\\*\\formfield{\\fftype2\\ffres2{\\*\\ffname "
                                        "Region}{\\*\\ffl North}{\\*\\ffl South}{\\*\\ffl East}}}",
                                        "{}"),
                  "Region:dropdown=East", "Region: East\r"},
        FieldCase{"DropDownFromItsDefault",
                  rtfField("FORMDROPDOWN {\\*\\formfield{\\fftype2\\ffres25\\ffdefres1{\\*\\ffl "
                           "North}{\\*\\ffl South}}}",
                           "South"),
                  ":dropdown=South", "South\r"},
        FieldCase{"TextIsItsResult",
                  "Name: " +
                      rtfField("FORMTEXT {\\*\\formfield{\\fftype0{\\*\\ffname Name}{\\*\\ffdeftext x}}}",
                               "{\\f1 \\'c8\\'e2\\'e0\\'ed}"),
                  "Name:text=Иван", "Name: Иван\r"},
        FieldCase{"EmptyTextField", rtfField(" FORMTEXT ", "\\u8194?\\u8194?\\u8194?\\u8194?\\u8194?"),
                  ":text=", kEnSpaces + "\r"},
        FieldCase{
            "NonAsciiName",
            rtfField("FORMCHECKBOX {\\*\\formfield{\\fftype1\\ffres1{\\*\\ffname {\\f1 \\'c8\\'ec\\'ff}}}}",
                     ""),
            "Имя:checkbox=" + kBox + "[x]", kBox + "\r"},
        FieldCase{"LibreOfficesTextNamedByItsBookmark",
                  "{\\*\\bkmkstart Name}{\\*\\bkmkend Name}" + rtfField(" FORMTEXT ", "Ann") +
                      "{\\*\\bkmkstart Name}{\\*\\bkmkend Name}",
                  "Name:text=Ann", "Ann\r"},
        FieldCase{"LibreOfficesBoxWithoutState",
                  "{\\*\\bkmkstart __Fieldmark__18_1}{\\*\\bkmkend __Fieldmark__18_1}" +
                      rtfField(" FORMCHECKBOX ", "{}"),
                  ":checkbox=" + kEmpty + "[ ]", kEmpty + "\r"},
        FieldCase{"ABookmarkElsewhereIsNoName",
                  "{\\*\\bkmkstart Far}{\\*\\bkmkend Far}x " + rtfField(" FORMTEXT ", "Ann"), ":text=Ann",
                  "x Ann\r"},
        FieldCase{"CodeInAnyCase", rtfField("formcheckbox {\\*\\formfield{\\fftype1\\ffres1}}", ""),
                  ":checkbox=" + kBox + "[x]", kBox + "\r"},
        FieldCase{"OtherFieldsAreNoFormFields",
                  "p " + rtfField("PAGE", "1") + " " + rtfField("HYPERLINK \"x\"", "site"), "", "p 1 site\r"},
        FieldCase{"FieldsOutsideTheStoryAreNotItsFields",
                  "{\\header " + rtfField("FORMCHECKBOX {\\*\\formfield{\\fftype1\\ffres1}}", "") + "}body",
                  "", "body\r"},
        // A file that ends inside the field: its settings may not be whole, so it is no field;
        // the document is reported as read in part.
        FieldCase{
            "CutShort",
            "a " + std::string(
                       "{\\field{\\*\\fldinst {FORMCHECKBOX {\\*\\formfield{\\fftype1\\ffres1{\\*\\ffname X"),
            "", "a \r"}),
    [](const ::testing::TestParamInfo<FieldCase>& info) { return std::string(info.param.name); });

TEST(RtfFormFields, ABoxInATableCellShowsThere) {
    // \trowd opens a row of two cells ending at 2000 and 4000 twips. \intbl marks table text,
    // \cell ends each cell, \row the row, and \pard returns to plain paragraphs.
    const office::Document d = office::readDocumentFromMemory(
        rtfDocument("\\trowd\\cellx2000\\cellx4000\\intbl Agree\\cell " + kWordBox + "\\cell\\row\\pard"),
        "form.rtf");
    ASSERT_EQ(d.tables.size(), 1u);
    // Only the box sits in the second cell; the label stays in the first.
    EXPECT_EQ(d.tables[0].cellAt(0, 1)->text, kBox);
    EXPECT_EQ(d.text, "Agree\r" + kBox + "\r");
    EXPECT_EQ(describe(d.fields), "Check1:checkbox=" + kBox + "[x]");
}

} // namespace

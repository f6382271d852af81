/*
 * Builds WordprocessingML fragments as strings for test documents. escaped() and attr() make text
 * and attribute values fit for XML, naming() gives each control its alias, tag and a fresh w:id,
 * and inlineControl() and fieldRuns() wrap these into a w:sdt content control or into a legacy
 * field's begin/separate/end runs. The public builders combine those helpers, and
 * applicationForm() stacks them into a whole form body that ends in w:sectPr. The only shared
 * state is naming()'s id counter, so ids keep growing across every call in the process.
 */
#include "tests/support/formbuilder.h"

#include <utility>

namespace testsupport::form {

namespace {

// Replaces the four characters &, <, > and " with entities and copies every other byte as it is,
// apostrophes included; attr() always quotes values with double quotes.
std::string escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Returns the attribute with a leading space, ready to append after an element name: name "w:val"
// with value "a&b" gives ` w:val="a&amp;b"`.
std::string attr(const char* name, const std::string& value) {
    return std::string(" ") + name + "=\"" + escaped(value) + "\"";
}

// w:sdtPr's naming: alias, tag and id, as Word orders them.
std::string naming(const std::string& tag, const std::string& alias) {
    // A static counter shared by every control built in the process: the first call writes id
    // 1001, the next 1002. Ids stay distinct within a document, but their values depend on how
    // many controls were built before.
    static int id = 1000;
    std::string xml;
    // An empty alias or tag leaves its element out entirely rather than writing an empty w:val.
    if (!alias.empty())
        xml += "<w:alias" + attr("w:val", alias) + "/>";
    if (!tag.empty())
        xml += "<w:tag" + attr("w:val", tag) + "/>";
    return xml + "<w:id w:val=\"" + std::to_string(++id) + "\"/>";
}

// The run an empty control shows; its PlaceholderText style marks it as placeholder text, not as
// text that was entered.
const std::string kPlaceholderRun = "<w:r><w:rPr><w:rStyle w:val=\"PlaceholderText\"/></w:rPr><w:t>Click or "
                                    "tap here to enter text.</w:t></w:r>";

// Wraps properties and content in w:sdt with an empty w:sdtEndPr. richText, group and
// repeatingSection write their w:sdt themselves, without w:sdtEndPr.
std::string inlineControl(const std::string& props, const std::string& content) {
    return "<w:sdt><w:sdtPr>" + props + "</w:sdtPr><w:sdtEndPr/><w:sdtContent>" + content +
           "</w:sdtContent></w:sdt>";
}

// Writes a legacy field as runs: a begin fldChar carrying w:ffData, the field code padded by a
// space on each side, then an optional separate marker with the result run, then end.
std::string fieldRuns(const std::string& ffData, const std::string& code, const std::string& result) {
    std::string xml = "<w:r><w:fldChar w:fldCharType=\"begin\"><w:ffData>" + ffData +
                      "</w:ffData></w:fldChar></w:r>"
                      "<w:r><w:instrText xml:space=\"preserve\"> " +
                      code + " </w:instrText></w:r>";
    // An empty result writes no separate marker, so the field has no result part; check boxes and
    // drop-downs always pass an empty result.
    if (!result.empty())
        xml += "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>" + run(result);
    return xml + "<w:r><w:fldChar w:fldCharType=\"end\"/></w:r>";
}

} // namespace

std::string run(const std::string& text) {
    // xml:space="preserve" keeps leading and trailing spaces, such as those in "  Newsletter: " in
    // applicationForm().
    return "<w:r><w:t xml:space=\"preserve\">" + escaped(text) + "</w:t></w:r>";
}

std::string paragraph(const std::string& inlineXml) { return "<w:p>" + inlineXml + "</w:p>"; }

// The state is written twice: as w14:checked and as the glyph shown, U+2612 when checked and
// U+2610 when not, in the MS Gothic font that checkedState and uncheckedState name.
std::string checkBox(const std::string& tag, bool checked, const std::string& alias) {
    return inlineControl(
        naming(tag, alias) + "<w14:checkbox><w14:checked w14:val=\"" + std::string(checked ? "1" : "0") +
            "\"/><w14:checkedState w14:val=\"2612\" w14:font=\"MS Gothic\"/>"
            "<w14:uncheckedState w14:val=\"2610\" w14:font=\"MS Gothic\"/></w14:checkbox>",
        "<w:r><w:rPr><w:rFonts w:ascii=\"MS Gothic\" w:eastAsia=\"MS Gothic\" w:hAnsi=\"MS Gothic\"/>"
        "</w:rPr><w:t>" +
            std::string(checked ? "\u2612" : "\u2610") + "</w:t></w:r>");
}

std::string dropDown(const std::string& tag, const std::vector<std::string>& entries, int chosen) {
    std::string list;
    for (const std::string& e : entries)
        list += "<w:listItem" + attr("w:displayText", e) + attr("w:value", e) + "/>";
    // A negative chosen shows the placeholder with w:showingPlcHdr and no lastValue; otherwise
    // chosen must be below entries.size().
    if (chosen < 0)
        return inlineControl(naming(tag, {}) + "<w:showingPlcHdr/><w:dropDownList>" + list +
                                 "</w:dropDownList>",
                             kPlaceholderRun);
    return inlineControl(naming(tag, {}) + "<w:dropDownList" +
                             attr("w:lastValue", entries[static_cast<std::size_t>(chosen)]) + ">" + list +
                             "</w:dropDownList>",
                         run(entries[static_cast<std::size_t>(chosen)]));
}

std::string comboBox(const std::string& tag, const std::vector<std::string>& entries,
                     const std::string& shown) {
    std::string list;
    for (const std::string& e : entries)
        list += "<w:listItem" + attr("w:displayText", e) + attr("w:value", e) + "/>";
    // shown need not be one of the entries; it becomes both lastValue and the run shown.
    return inlineControl(naming(tag, {}) + "<w:comboBox" + attr("w:lastValue", shown) + ">" + list +
                             "</w:comboBox>",
                         run(shown));
}

std::string datePicker(const std::string& tag, const std::string& fullDate, const std::string& picture,
                       const std::string& shown) {
    // w:fullDate is written only when fullDate is given. The language is always de-DE and the
    // calendar Gregorian, whatever the picture is.
    const std::string props = "<w:date" + (fullDate.empty() ? std::string() : attr("w:fullDate", fullDate)) +
                              "><w:dateFormat" + attr("w:val", picture) +
                              "/><w:lid w:val=\"de-DE\"/><w:storeMappedDataAs w:val=\"dateTime\"/>"
                              "<w:calendar w:val=\"gregorian\"/></w:date>";
    // An empty shown text selects the placeholder even when fullDate is set, so the stored date
    // and the visible text can differ.
    if (shown.empty())
        return inlineControl(
            naming(tag, {}) + "<w:showingPlcHdr/>" + props,
            "<w:r><w:rPr><w:rStyle w:val=\"PlaceholderText\"/></w:rPr><w:t>Click or tap to enter a "
            "date.</w:t></w:r>");
    return inlineControl(naming(tag, {}) + props, run(shown));
}

std::string plainText(const std::string& tag, const std::string& text, const std::string& alias) {
    if (text.empty())
        return inlineControl(naming(tag, alias) + "<w:showingPlcHdr/><w:text/>", kPlaceholderRun);
    return inlineControl(naming(tag, alias) + "<w:text/>", run(text));
}

// Block level: each string becomes its own paragraph inside w:sdtContent. applicationForm() passes
// {a.notes}, so empty notes still give one paragraph holding an empty run.
std::string richText(const std::string& tag, const std::vector<std::string>& paragraphs) {
    std::string content;
    for (const std::string& p : paragraphs)
        content += paragraph(run(p));
    return "<w:sdt><w:sdtPr>" + naming(tag, {}) + "<w:richText/></w:sdtPr><w:sdtContent>" + content +
           "</w:sdtContent></w:sdt>";
}

std::string picture(const std::string& tag) {
    // The drawing holds only an extent and a docPr, with no image data; 952500 EMU is 100 pixels
    // at 9525 EMU per pixel.
    return inlineControl(naming(tag, {}) + "<w:picture/>",
                         "<w:r><w:drawing><wp:inline><wp:extent cx=\"952500\" cy=\"952500\"/>"
                         "<wp:docPr id=\"1\" name=\"Picture 1\"/></wp:inline></w:drawing></w:r>");
}

std::string unknownKind(const std::string& tag, const std::string& text) {
    // w15:webExtensionLinked serves as the kind element, so the control is of none of the kinds
    // the other builders write.
    return inlineControl(naming(tag, {}) + "<w15:webExtensionLinked/>", run(text));
}

std::string group(const std::string& tag, const std::string& blocks) {
    return "<w:sdt><w:sdtPr>" + naming(tag, {}) + "<w:group/></w:sdtPr><w:sdtContent>" + blocks +
           "</w:sdtContent></w:sdt>";
}

// Each item is its own w:sdt marked repeatingSectionItem, with no tag or alias but with its own
// id; an empty vector gives a section with no items.
std::string repeatingSection(const std::string& tag, const std::vector<std::string>& itemBlocks) {
    std::string items;
    for (const std::string& blocks : itemBlocks)
        items += "<w:sdt><w:sdtPr>" + naming({}, {}) + "<w15:repeatingSectionItem/></w:sdtPr><w:sdtContent>" +
                 blocks + "</w:sdtContent></w:sdt>";
    return "<w:sdt><w:sdtPr>" + naming(tag, {}) + "<w15:repeatingSection/></w:sdtPr><w:sdtContent>" + items +
           "</w:sdtContent></w:sdt>";
}

std::string legacyText(const std::string& name, const std::string& result) {
    // An empty result becomes five U+2002 en spaces, the blank that an empty text field displays.
    return fieldRuns("<w:name" + attr("w:val", name) +
                         "/><w:enabled/><w:calcOnExit w:val=\"0\"/><w:textInput/>",
                     "FORMTEXT", result.empty() ? "\u2002\u2002\u2002\u2002\u2002" : result);
}

std::string legacyCheckBox(const std::string& name, bool checked, bool fromDefault) {
    // With fromDefault the state lives only in w:default; otherwise w:default is 0 and w:checked
    // is added when checked. This lets a test cover both ways a box can be ticked.
    const std::string state = fromDefault
                                  ? "<w:default w:val=\"" + std::string(checked ? "1" : "0") + "\"/>"
                                  : "<w:default w:val=\"0\"/>" + std::string(checked ? "<w:checked/>" : "");
    return fieldRuns("<w:name" + attr("w:val", name) +
                         "/><w:enabled/><w:calcOnExit w:val=\"0\"/>"
                         "<w:checkBox><w:sizeAuto/>" +
                         state + "</w:checkBox>",
                     "FORMCHECKBOX", {});
}

std::string legacyDropDown(const std::string& name, const std::vector<std::string>& entries, int result) {
    // result is written as given, as the index of the chosen entry.
    std::string list = "<w:ddList><w:result w:val=\"" + std::to_string(result) + "\"/>";
    for (const std::string& e : entries)
        list += "<w:listEntry" + attr("w:val", e) + "/>";
    list += "</w:ddList>";
    return fieldRuns("<w:name" + attr("w:val", name) + "/><w:enabled/><w:calcOnExit w:val=\"0\"/>" + list,
                     "FORMDROPDOWN", {});
}

std::string symbol(const std::string& font, const std::string& code) {
    return "<w:r><w:sym" + attr("w:font", font) + attr("w:char", code) + "/></w:r>";
}

std::string labelTable(const std::vector<std::pair<std::string, std::string>>& rows) {
    std::string xml =
        "<w:tbl><w:tblPr><w:tblStyle w:val=\"TableGrid\"/><w:tblW w:w=\"0\" w:type=\"auto\"/></w:tblPr>"
        "<w:tblGrid><w:gridCol w:w=\"3000\"/><w:gridCol w:w=\"6000\"/></w:tblGrid>";
    // Each row gives a 3000-twip cell holding the label as a run and a 6000-twip cell holding
    // field as inline content, matching the two grid columns.
    for (const auto& [label, field] : rows)
        xml += "<w:tr><w:tc><w:tcPr><w:tcW w:w=\"3000\" w:type=\"dxa\"/></w:tcPr>" + paragraph(run(label)) +
               "</w:tc><w:tc><w:tcPr><w:tcW w:w=\"6000\" w:type=\"dxa\"/></w:tcPr>" + paragraph(field) +
               "</w:tc></w:tr>";
    return xml + "</w:tbl>";
}

Applicant filledApplicant(std::string name) {
    Applicant a;
    a.name = std::move(name);
    a.region = "South";
    a.birthDate = "1990-12-31";
    a.birthShown = "31.12.1990";
    a.agree = true;
    a.reference = "R-17";
    a.newsletter = true;
    a.contact = 2;
    return a;
}

std::string applicationForm(const Applicant& a) {
    static const std::vector<std::string> regions{"North", "South", "East", "West"};
    int region = -1;
    // Finds the index of a.region among the four regions; an empty or unknown region leaves -1, so
    // the drop-down shows its placeholder.
    for (std::size_t i = 0; i < regions.size(); ++i)
        if (regions[i] == a.region)
            region = static_cast<int>(i);
    std::string body =
        paragraph("<w:pPr><w:pStyle w:val=\"Heading1\"/></w:pPr>" + run("Application for membership"));
    body += labelTable({
        {"Name", plainText("Name", a.name, "Full name")},
        {"Region", dropDown("Region", regions, region)},
        {"Date of birth", datePicker("BirthDate", a.birthDate.empty() ? "" : a.birthDate + "T00:00:00Z",
                                     "dd.MM.yyyy", a.birthShown)},
        {"I agree to the terms", checkBox("Agree", a.agree)},
    });
    body += paragraph(run("Reference: ") + legacyText("Reference", a.reference) + run("  Newsletter: ") +
                      legacyCheckBox("Newsletter", a.newsletter) + run("  Contact by: ") +
                      legacyDropDown("Contact", {"Mail", "Phone", "E-mail"}, a.contact));
    std::vector<std::string> items;
    for (const std::string& child : a.children)
        items.push_back(paragraph(run("Child: ") + plainText("Child", child)));
    // An applicant with no children still gets the repeating section, with no items in it.
    body += repeatingSection("Children", items);
    body += group("Office use", paragraph(run("Notes:")) + richText("Notes", {a.notes}));
    return body + "<w:sectPr/>";
}

} // namespace testsupport::form

// PDF forms as the document engine reads them for the form layout: every kind of AcroForm field
// in one small form, checked against an independent reader (pypdf), and the PDFs it refuses or
// reads in part, each with the file's name and the cause.

#include "tests/support/pdfbuilder.h"
#include "tests/support/pdfencrypt.h"
#include "tests/support/python.h"
#include "tests/support/tempdir.h"

#include "common/error.h"
#include "office/document/document.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

using namespace tabvance;
namespace pdf = testsupport::pdf;

namespace {

office::Document readForm(const std::string& bytes, const std::string& name = "form.pdf") {
    office::ReadOptions options;
    options.forms = true;
    return office::readDocumentFromMemory(bytes, name, options);
}

// "kind:value", a check box's value [x] or [ ], a date's y-m-d h:m and its picture after '@',
// a language after '#'.
std::string describe(const office::FormField& f) {
    static const char* const kinds[] = {"text", "checkbox", "dropdown", "combobox", "date", "picture"};
    std::string s = std::string(kinds[static_cast<int>(f.kind)]) + ":";
    if (f.kind == office::FormField::Kind::CheckBox)
        return s + (f.checked ? "[x]" : "[ ]");
    s += f.text;
    if (f.date)
        s += "@" + std::to_string(f.date->year) + "-" + std::to_string(f.date->month) + "-" +
             std::to_string(f.date->day) + " " + std::to_string(f.date->hour) + ":" +
             std::to_string(f.date->minute);
    if (f.kind == office::FormField::Kind::Date)
        s += " " + f.dateFormat;
    if (!f.language.empty())
        s += "#" + f.language;
    return s;
}

std::string describe(const office::Document& d) {
    std::string s;
    for (const office::FormField& f : d.fields)
        s += f.name + "=" + describe(f) + "\n";
    return s;
}

const std::string kNumber = "AFNumber_Format(2, 0, 0, 0, \"\", true);";

// One field of every kind the reader knows, as a form designer writes them.
pdf::FormBuilder everyKind() {
    pdf::FormBuilder b;
    b.text("Name", pdf::literal("Anna Berg"));
    b.text("Other", pdf::utf16("Jan Novák (\xF0\x9F\x98\x80)"));
    b.text("Notes", pdf::literal("line one\rline two"));
    b.text("Blank", "");
    b.checkBox("Agree", "/Yes", "/Yes");
    b.checkBox("Newsletter", "/Yes", "/Off");
    b.checkBox("Ja", "/Ja", "/Ja");     // an on-state of the form's own language
    b.checkBox("Stale", "/Ja", "/Yes"); // a value that is no state of its widget: off
    b.radioGroup("Colour", {"/Red", "/Green"}, "/Green");
    b.radioGroup("Size", {"/0", "/1"}, "/1", "/Opt [(Small) (Large)]"); // export values by index
    b.radioGroup("Unchosen", {"/A", "/B"}, "/Off");
    b.choice("City", {"Oslo", "Bergen"}, pdf::literal("Bergen"), true);
    b.choice("Languages", {"de", "en", "fr"}, "[(de) (fr)]", false, true);
    b.formatted("Amount", pdf::literal("1234.5"), kNumber);
    b.formatted("Share", pdf::literal("0.25"), "AFPercent_Format(1, 0);");
    b.formatted("Due", pdf::literal("31.12.2024"), "AFDate_FormatEx(\"dd.mm.yyyy\");");
    b.formatted("Sent", pdf::literal("3/5/24 2:30 pm"), "AFDate_FormatEx(\"m/d/yy h:MM tt\");");
    b.formatted("Start", pdf::literal("05-Mar-24"), "AFDate_Format(6);");
    b.formatted("Later", pdf::literal("soon"), "AFDate_FormatEx(\"yyyy-mm-dd\");");
    const int applicant = b.group("applicant");
    b.text("name", pdf::literal("Ida"), applicant);
    const int address = b.group("address", applicant);
    b.text("city", pdf::literal("Bergen"), address);
    // One field shown twice (on the form and on its summary): one value.
    const int shown = b.object("/FT /Tx /T (Reference) /V (R-17)");
    b.listAtTop(shown);
    b.add(
        b.object("/Type /Annot /Subtype /Widget /Rect [0 0 10 10] /Parent " + std::to_string(shown) + " 0 R"),
        "");
    b.add(shown, "/Kids [" + std::to_string(shown + 1) + " 0 R " +
                     std::to_string(b.object("/Type /Annot /Subtype /Widget /Rect [0 20 10 30] /Parent " +
                                             std::to_string(shown) + " 0 R")) +
                     " 0 R]");
    b.listAtTop(b.object("/FT /Btn /Ff 65536 /T (Print)")); // a push button holds nothing
    b.listAtTop(b.object("/FT /Sig /T (Signature)"));       // nor does a signature for a list
    return b;
}

const std::string kEveryKind = "Name=text:Anna Berg\n"
                               "Other=text:Jan Novák (\xF0\x9F\x98\x80)\n"
                               "Notes=text:line one\nline two\n"
                               "Blank=text:\n"
                               "Agree=checkbox:[x]\n"
                               "Newsletter=checkbox:[ ]\n"
                               "Ja=checkbox:[x]\n"
                               "Stale=checkbox:[ ]\n"
                               "Colour=dropdown:Green\n"
                               "Size=dropdown:Large\n"
                               "Unchosen=dropdown:\n"
                               "City=combobox:Bergen\n"
                               "Languages=dropdown:de; fr\n"
                               "Amount=text:1234.5#en-US\n"
                               "Share=text:0.25#en-US\n"
                               "Due=date:31.12.2024@2024-12-31 0:0 dd.MM.yyyy\n"
                               "Sent=date:3/5/24 2:30 pm@2024-3-5 14:30 M/d/yy h:mm AM/PM\n"
                               "Start=date:05-Mar-24@2024-3-5 0:0 dd-MMM-yy\n"
                               "Later=date:soon yyyy-MM-dd\n"
                               "applicant.name=text:Ida\n"
                               "applicant.address.city=text:Bergen\n"
                               "Reference=text:R-17\n";

TEST(PdfForm, EveryKindOfFieldReadsAsItsValue) {
    const office::Document d = readForm(everyKind().bytes());
    EXPECT_EQ(describe(d), kEveryKind);
    EXPECT_EQ(d.text, "\r");
    EXPECT_TRUE(d.tables.empty());
    EXPECT_EQ(d.readInPart, "");
}

// pypdf, which nobody here wrote, reads the same values from the same file: names, texts,
// choices, radio groups' states and check boxes' states.
TEST(PdfForm, ValuesAgreeWithAnIndependentReader) {
    const std::optional<std::string> python = testsupport::pythonWith("pypdf");
    if (!python)
        GTEST_SKIP() << testsupport::noPythonWith("pypdf");
    testsupport::TempDir dir;
    testsupport::writeFile(dir / "form.pdf", everyKind().bytes());
    const std::string theirs = testsupport::runPython(
        *python, TABVANCE_SOURCE_DIR "/tests/office/document/pdf_fields.py", {(dir / "form.pdf").string()});
    std::map<std::string, std::string> expected;
    for (const office::FormField& f : readForm(everyKind().bytes()).fields) {
        std::string value = f.text;
        if (f.kind == office::FormField::Kind::CheckBox)
            continue; // theirs is the state's name; the state's meaning is checked above
        if (f.name == "Size")
            value = "/1"; // the state; its export value comes from /Opt
        else if (f.kind == office::FormField::Kind::DropDown && (f.name == "Colour" || f.name == "Unchosen"))
            value = f.text.empty() ? "/Off" : "/" + f.text;
        expected[f.name] = value;
    }
    std::map<std::string, std::string> read;
    std::istringstream lines(theirs);
    std::string line, pending;
    while (std::getline(lines, line)) {
        // A value with a line end continues on the next line.
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos || line.rfind("line two", 0) == 0) {
            read[pending] += "\n" + line;
            continue;
        }
        pending = line.substr(0, eq);
        read[pending] = line.substr(eq + 1);
    }
    for (const auto& [name, value] : expected) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(read.count(name)) << theirs;
        EXPECT_EQ(read[name], value);
    }
}

std::string truncated() {
    std::string bytes = everyKind().bytes();
    bytes.resize(bytes.find("xref")); // the table and the trailer naming the catalog are gone
    return bytes;
}

struct Refusal {
    const char* name;
    std::string bytes;
    std::string cause; // in the message after the file's name
};

std::ostream& operator<<(std::ostream& os, const Refusal& r) { return os << r.name; }

std::string encrypted(const std::string& bytes, const char* userPassword) {
    return pdf::encrypted(bytes, userPassword);
}

pdf::FormBuilder xfaOnly() {
    pdf::FormBuilder b;
    const int xfa = b.stream("", "<xdp:xdp xmlns:xdp=\"http://ns.adobe.com/xdp/\"/>");
    b.acroFormExtra("/XFA " + std::to_string(xfa) + " 0 R");
    return b;
}

class PdfRefused : public ::testing::TestWithParam<Refusal> {};

TEST_P(PdfRefused, WithOneErrorNamingTheFileAndTheCause) {
    try {
        readForm(GetParam().bytes, "claim.pdf");
        FAIL() << "read without an error";
    } catch (const Error& e) {
        const std::string message = e.what();
        EXPECT_EQ(message.rfind("claim.pdf ", 0), 0u) << message;
        EXPECT_NE(message.find(GetParam().cause), std::string::npos) << message;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Files, PdfRefused,
    ::testing::Values(
        Refusal{"NeedsAPassword", encrypted(everyKind().bytes(), "secret"), "is password-protected"},
        Refusal{"XfaOnly", xfaOnly().bytes(), "is an XFA form"},
        Refusal{"NoObjectsAtAll", "%PDF-1.7\nthis is not a PDF body at all\n", "is a damaged PDF file"},
        Refusal{"Truncated", truncated(), "is a damaged PDF file"}, Refusal{"Empty", "", "is empty"}));

TEST(PdfForm, TheTableAndTextLayoutsSayTheyDoNotReadPdf) {
    try {
        office::readDocumentFromMemory(everyKind().bytes(), "claim.pdf");
        FAIL() << "a PDF read for its tables";
    } catch (const Error& e) {
        EXPECT_EQ(std::string(e.what()),
                  "claim.pdf is a PDF file: Tabvance reads only the form fields of PDF "
                  "forms (the form layout), not the tables or text of a PDF");
    }
}

TEST(PdfForm, AnOwnerPasswordAloneDoesNotStopTheReading) {
    EXPECT_EQ(describe(readForm(encrypted(everyKind().bytes(), ""))), kEveryKind);
}

TEST(PdfForm, APdfWithoutAFormHasNoFields) {
    pdf::FormBuilder b;
    b.noForm();
    const office::Document d = readForm(b.bytes());
    EXPECT_TRUE(d.fields.empty());
    EXPECT_EQ(d.readInPart, "");
    // Nor does a hybrid form's AcroForm half go unread: an /XFA beside fields is no refusal.
    pdf::FormBuilder hybrid = xfaOnly();
    hybrid.text("Name", pdf::literal("Anna"));
    EXPECT_EQ(describe(readForm(hybrid.bytes())), "Name=text:Anna\n");
}

TEST(PdfForm, RecognisedFromTheContentWhateverItsName) {
    const std::string bytes = "garbage a mail gateway put in front\n" + everyKind().bytes();
    // Offsets count from the header, as every reader counts them.
    const office::Document d = readForm(bytes, "claim.docx");
    EXPECT_EQ(describe(d), kEveryKind);
}

TEST(PdfForm, ADamagedFileIsReadInPartAndSaysSo) {
    std::string bytes = everyKind().bytes();
    // The table is where the file says it is no longer: qpdf finds the objects by scanning.
    const std::size_t at = bytes.find("startxref\n") + 10;
    bytes.replace(at, bytes.find('\n', at) - at, "17");
    const office::Document d = readForm(bytes);
    EXPECT_EQ(describe(d), kEveryKind);
    EXPECT_NE(d.readInPart.find("the PDF file is damaged"), std::string::npos) << d.readInPart;
}

TEST(PdfForm, LoopsAndRepeatsInTheFieldTreeEndAndCountOnce) {
    pdf::FormBuilder b;
    const int a = b.group("a");
    const int kid = b.text("x", pdf::literal("1"), a);
    b.add(kid, "/Kids [" + std::to_string(a) + " 0 R]"); // the kid names its parent as its kid
    b.listAtTop(a);                                      // and the parent is listed twice
    b.text("y", pdf::literal("2"));
    EXPECT_EQ(describe(readForm(b.bytes())), "a.x=text:1\ny=text:2\n");
}

TEST(PdfForm, NamesNestedPastTheBoundStopTheWalkAndSaySo) {
    pdf::FormBuilder b;
    b.text("first", pdf::literal("1"));
    int parent = 0;
    for (int i = 0; i < 200; ++i)
        parent = b.group("n", parent);
    b.text("deep", pdf::literal("2"), parent);
    const office::Document d = readForm(b.bytes());
    EXPECT_EQ(describe(d), "first=text:1\n");
    EXPECT_NE(d.readInPart.find("nested more than"), std::string::npos) << d.readInPart;
}

} // namespace

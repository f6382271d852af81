// Form fields of forms that LibreOffice saved: a round trip through a real office suite, which
// takes most of a minute, so it lives apart from the quick tests of test_forms.cpp and skips
// where LibreOffice is not installed.

#include "helpers.h"
#include "tests/support/formbuilder.h"
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

using namespace documenttest;
namespace form = testsupport::form;

namespace {

const std::string kBox = "\u2612", kEmpty = "\u2610";

// A form generated here, saved by LibreOffice as .odt, and that saved as .docx; and saved as .doc
// and .rtf: the values filled in survive (LibreOffice drops some names on the way, not the values).
TEST(LibreOfficeForms, AFormSavedByLibreOfficeKeepsItsValues) {
    if (std::system("command -v soffice >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "needs LibreOffice (scripts/install-deps.sh --with-libreoffice installs it)";
    const form::Applicant a = form::filledApplicant("Anna Berg");
    testsupport::TempDir dir;
    testsupport::DocxBuilder().body(form::applicationForm(a)).write(dir / "form.docx");
    for (const char* target : {"odt", "docx:MS Word 2007 XML"}) {
        SCOPED_TRACE(target);
        // The .docx is the .odt saved once more: LibreOffice's own Word form, from its own document.
        const std::filesystem::path source =
            target[0] == 'o' ? dir / "form.docx" : dir / "out-o" / "form.odt";
        const std::filesystem::path out = dir / (std::string("out-") + target[0]);
        const std::string command = "soffice -env:UserInstallation=file://" + (dir / "profile").string() +
                                    " --headless --convert-to '" + target + "' --outdir '" + out.string() +
                                    "' '" + source.string() + "' >/dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        const std::filesystem::path saved = out / (target[0] == 'o' ? "form.odt" : "form.docx");
        ASSERT_TRUE(std::filesystem::exists(saved)) << command;
        const office::Document d = office::readDocument(saved);
        const std::string fields = describe(d.fields);
        for (const std::string& value :
             {std::string("=South"), std::string("@1990-12-31"), std::string("Reference:text=R-17"),
              std::string("; :dropdown=E-mail")})
            EXPECT_NE(fields.find(value), std::string::npos) << value << " in " << fields;
        // LibreOffice keeps a plain text control as a text input in .odt, and writes that as a
        // FILLIN field (a prompt, not a form field) in .docx.
        if (target[0] == 'o') {
            EXPECT_NE(fields.find(":text=Anna Berg"), std::string::npos) << fields;
        }
        std::size_t checked = 0;
        for (const office::FormField& f : d.fields)
            checked += f.kind == office::FormField::Kind::CheckBox && f.checked;
        EXPECT_EQ(checked, 2u) << fields;
    }
    // The same form saved as .doc and .rtf, read natively. LibreOffice keeps the names of text
    // fields only (as bookmarks), and writes no state of a check box into RTF.
    for (const std::string target : {"doc", "rtf"}) {
        SCOPED_TRACE(target);
        const std::string command = "soffice -env:UserInstallation=file://" + (dir / "profile").string() +
                                    " --headless --convert-to " + target + " --outdir '" +
                                    dir.path().string() + "' '" + (dir / "form.docx").string() +
                                    "' >/dev/null 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        office::ReadOptions native;
        native.allowConversion = false;
        const office::Document d = office::readDocument(dir / ("form." + target), native);
        const std::string fields = describe(d.fields);
        for (const std::string& value : {std::string("Reference:text=R-17"), std::string(":dropdown=E-mail")})
            EXPECT_NE(fields.find(value), std::string::npos) << value << " in " << fields;
        EXPECT_NE(d.text.find("Contact by: E-mail"), std::string::npos) << d.text;
        std::size_t checked = 0;
        for (const office::FormField& f : d.fields)
            checked += f.kind == office::FormField::Kind::CheckBox && f.checked;
        EXPECT_EQ(checked, target == "doc" ? 1u : 0u) << fields;
        EXPECT_NE(d.text.find(std::string("Newsletter: ") + (target == "doc" ? kBox : kEmpty)),
                  std::string::npos)
            << d.text;
    }
}

} // namespace

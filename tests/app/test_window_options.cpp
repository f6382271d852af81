// Every choice of the command line's export, made in the main window and its "All Options"
// dialog, gives the workbook that the same choices give when the command line parses them.
#include "form1fixture.h"

#include "app/moreoptions.h"
#include "cli/export.h"
#include "filelist/filelistview.h"
#include "tests/export/exporthost.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <map>

using namespace tabvance;
using testsupport::paragraphXml;
using testsupport::tableXml;

namespace {

// A two-column table. Its first row is one cell spanning both columns, and a vertical merge then
// runs down the first column. Its other cells hold a number written with de-DE grouping and
// decimal marks, and a number-like text with leading zeros. So merge filling, locales and text
// keeping all have something to act on.
const std::string kMergedTable =
    "<w:tbl><w:tblGrid><w:gridCol w:w=\"1500\"/><w:gridCol w:w=\"1500\"/></w:tblGrid>"
    "<w:tr><w:tc><w:tcPr><w:gridSpan "
    "w:val=\"2\"/></w:tcPr><w:p><w:r><w:t>Quarter</w:t></w:r></w:p></w:tc></w:tr>"
    "<w:tr><w:tc><w:tcPr><w:vMerge w:val=\"restart\"/></w:tcPr><w:p><w:r><w:t>Q1</w:t></w:r></w:p></w:tc>"
    "<w:tc><w:p><w:r><w:t>1.250,5</w:t></w:r></w:p></w:tc></w:tr>"
    "<w:tr><w:tc><w:tcPr><w:vMerge/></w:tcPr><w:p/></w:tc><w:tc><w:p><w:r><w:t>007</w:t></w:r></w:p></w:tc></"
    "w:tr>"
    "</w:tbl>";

// The panel's part of a case: which layout, as the command line says it.
struct Panel {
    // Set in order in kCases: {true} is tables alone, {true, false, true} tables per file, {false,
    // true} the form layout, and {false, false, false, true} text split by comma.
    bool tables = false;
    bool form = false;
    bool perFile = false;
    bool commaSplit = false;
};

struct Case {
    const char* name;
    Panel panel;
    std::vector<std::string> args;                  // the command line's options beyond the layout
    std::function<void(MoreOptionsDialog&)> choose; // the same choices in the dialog
};

// Turns the panel into the command line's layout options. --layout is always given, per-file or
// single, and --tables, --form and "--split comma" follow as set. For {true, false, true} the
// result is --layout per-file --tables.
std::vector<std::string> layoutArgs(const Panel& p) {
    std::vector<std::string> args{"--layout", p.perFile ? "per-file" : "single"};
    if (p.tables)
        args.push_back("--tables");
    if (p.form)
        args.push_back("--form");
    if (p.commaSplit)
        args.insert(args.end(), {"--split", "comma"});
    return args;
}

// Each case pairs command-line options with the same choice made in the dialog. The dialog text
// may carry blanks, as in " -1, 1 " and "cost, ITEM", and must still give the workbook that the
// tight form given to the parser gives.
const Case kCases[] = {
    {"--table 2", {true}, {"--table", "2"}, [](MoreOptionsDialog& d) { d.tablePlaces->setText("2"); }},
    {"--table -1,1 per table",
     {true, false, true},
     {"--table", "-1,1"},
     [](MoreOptionsDialog& d) { d.tablePlaces->setText(" -1, 1 "); }},
    {"--match-header",
     {true},
     {"--match-header", "cost,ITEM"},
     [](MoreOptionsDialog& d) { d.headings->setText("cost, ITEM"); }},
    {"--after-text",
     {true, false, true},
     {"--after-text", "totals"},
     [](MoreOptionsDialog& d) { d.textAbove->setText("totals"); }},
    {"--merged fill",
     {true},
     {"--merged", "fill"},
     [](MoreOptionsDialog& d) { d.fillMerges->setChecked(true); }},
    {"--one-header", {true}, {"--one-header"}, [](MoreOptionsDialog& d) { d.oneHeader->setChecked(true); }},
    {"--locale de-DE with tables",
     {true},
     {"--locale", "de-DE"},
     [](MoreOptionsDialog& d) { d.language->setCurrentText("de-DE"); }},
    {"--source-column, text split by comma",
     {false, false, false, true},
     {"--source-column"},
     [](MoreOptionsDialog& d) { d.sourceColumn->setChecked(true); }},
    {"--include every story, text per file",
     {false, false, true},
     {"--include", "text-boxes,headers,footnotes"},
     [](MoreOptionsDialog& d) {
         d.textBoxes->setChecked(true);
         d.headers->setChecked(true);
         d.footnotes->setChecked(true);
     }},
    {"--include headers, --source-column, tables",
     {true},
     {"--include", "headers", "--source-column"},
     [](MoreOptionsDialog& d) {
         d.headers->setChecked(true);
         d.sourceColumn->setChecked(true);
     }},
    {"--form", {false, true}, {}, [](MoreOptionsDialog&) {}},
    {"--form-tables --locale fr",
     {false, true},
     {"--form-tables", "--locale", "fr"},
     [](MoreOptionsDialog& d) {
         d.formTables->setChecked(true);
         d.language->setCurrentText("fr");
     }},
};

// What a workbook holds, kept after the instance that held it is gone: a run asks first when
// another workbook is open.
struct Snapshot {
    // Per sheet, this holds the cell values by zero-based (row, column), the merges as first row,
    // first column, last row and last column, and the widths of the used columns.
    struct Sheet {
        std::string name;
        std::map<std::pair<int, int>, office::CellValue> cells;
        std::vector<std::array<int, 4>> merges;
        std::vector<double> widths;
        bool operator==(const Sheet&) const = default;
    };
    std::vector<Sheet> sheets;

    // Copies the workbook's contents right away, so they can still be compared after the instance
    // that held them is cleared.
    explicit Snapshot(const office::Workbook& book) {
        for (int i = 0; i < book.sheetCount(); ++i) {
            const office::Worksheet& w = book.sheet(i);
            Sheet sheet{w.name(), {}, {}, {}};
            // Walks from A1 to the used range's last row and column. Empty cells stay out of the
            // map, and each width is read once, on row 0.
            if (const auto used = w.usedRange())
                for (int r = 0; r <= used->lastRow; ++r)
                    for (int c = 0; c <= used->lastCol; ++c) {
                        if (auto value = w.cell(r, c))
                            sheet.cells[{r, c}] = *value;
                        if (r == 0)
                            sheet.widths.push_back(w.columnWidth(c));
                    }
            for (const office::Merge& m : w.merges())
                sheet.merges.push_back({m.firstRow, m.firstCol, m.lastRow, m.lastCol});
            sheets.push_back(std::move(sheet));
        }
    }
};

// Compares sheet by sheet. Equal cell counts, plus every window cell found with the same value,
// make the two maps equal. anyValue fails the check when both workbooks are empty, which would
// otherwise pass.
void expectSame(const Snapshot& window, const Snapshot& engine) {
    ASSERT_EQ(window.sheets.size(), engine.sheets.size());
    bool anyValue = false;
    for (std::size_t i = 0; i < window.sheets.size(); ++i) {
        const Snapshot::Sheet& a = window.sheets[i];
        const Snapshot::Sheet& b = engine.sheets[i];
        SCOPED_TRACE(a.name);
        EXPECT_EQ(a.name, b.name);
        EXPECT_EQ(a.cells.size(), b.cells.size());
        for (const auto& [at, value] : a.cells) {
            const auto other = b.cells.find(at);
            // Printed one-based, so the position reads as a spreadsheet row and column.
            ASSERT_NE(other, b.cells.end()) << "row " << at.first + 1 << " column " << at.second + 1;
            EXPECT_EQ(value, other->second) << "row " << at.first + 1 << " column " << at.second + 1;
        }
        EXPECT_EQ(a.merges, b.merges);
        EXPECT_EQ(a.widths, b.widths);
        anyValue = anyValue || !a.cells.empty();
    }
    EXPECT_TRUE(anyValue);
}

class WindowOptionsTest : public ::testing::Test {
protected:
    // Writes three documents into dir. Budget has the merged table, text between tables and a
    // heading row. Minutes has two tables. Stories has a body table, a header part and a footnote
    // part, so that each include option finds text in its story.
    void SetUp() override {
        const std::string ns = testsupport::kWordNamespaces;
        const std::string rels = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";
        docs << writeDocx(dir, "Budget.docx",
                          paragraphXml("Budget, first draft") + kMergedTable + paragraphXml("Totals follow") +
                              tableXml({{"Item", "Cost"}, {"Paper", "12,50"}, {"Ink", "3"}}));
        docs << writeDocx(dir, "Minutes.docx",
                          paragraphXml("Present: Ann, Bo") + tableXml({{"Item", "Cost"}, {"Pens", "2"}}) +
                              tableXml({{"Chair", "Ann"}}));
        // Built by hand, because the header and footnotes need parts of their own and a
        // relationships part that names them: rIdH is the header the section refers to, rIdN the
        // footnotes.
        testsupport::DocxBuilder()
            .body(paragraphXml("Body, text") + tableXml({{"Item", "Cost"}}) +
                  "<w:sectPr><w:headerReference w:type=\"default\" r:id=\"rIdH\"/></w:sectPr>")
            .part("word/_rels/document.xml.rels",
                  "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                  "<Relationship Id=\"rIdH\" Type=\"" +
                      rels +
                      "header\" Target=\"header1.xml\"/>"
                      "<Relationship Id=\"rIdN\" Type=\"" +
                      rels + "footnotes\" Target=\"footnotes.xml\"/></Relationships>")
            .part("word/header1.xml",
                  "<w:hdr" + ns + ">" + paragraphXml("Head") + tableXml({{"HT", "1"}}) + "</w:hdr>")
            .part("word/footnotes.xml", "<w:footnotes" + ns + "><w:footnote w:id=\"1\">" +
                                            paragraphXml("Note") + "</w:footnote></w:footnotes>")
            .write(dir / "Stories.docx");
        // Its path is added here, since the builder only writes the file.
        docs << QString::fromStdString((dir / "Stories.docx").string());
    }

    // Check boxes are clicked only when their state differs, because a click toggles them. The
    // single or per-file option is set only outside the form layout, and the comma or other split
    // only for the plain text layout.
    static void choosePanel(Form1& form, const Panel& p) {
        if (p.tables != form.Check3->isChecked())
            form.Check3->click();
        if (p.form != form.Check4->isChecked())
            form.Check4->click();
        if (!p.form)
            (p.perFile ? form.Option6 : form.Option5)->click();
        if (!p.tables && !p.form)
            (p.commaSplit ? form.Option3 : form.Option1)->click();
    }

    testsupport::TempDir dir;
    QStringList docs;
    // Gathers the workbook instances that runs show; each run below must add exactly one.
    ShownInstances shown;
};

TEST_F(WindowOptionsTest, EveryChoiceOfTheCommandLineGivesTheSameWorkbookFromTheWindow) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, so index 0 is this case's workbook.
        shown.shown.clear();
        Form1Fixture f;
        Form1& form = f.load();
        for (const QString& doc : docs)
            form.ListView1->addRow(doc);
        choosePanel(form, c.panel);
        // A real mouse click on the options button, after which the dialog is reachable through
        // moreOptionsDialog().
        QTest::mouseClick(form.OptionsButton, Qt::LeftButton);
        MoreOptionsDialog* dialog = form.moreOptionsDialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_TRUE(dialog->isVisible());
        c.choose(*dialog);
        // OK takes the choices, and the dialog closes only when they are accepted.
        dialog->buttons->button(QDialogButtonBox::Ok)->click();
        EXPECT_FALSE(dialog->isVisible());
        form.PushButton2->click();
        ASSERT_EQ(shown.shown.size(), 1u);
        // The window's run ends with a "Done." box.
        EXPECT_EQ(f.dialogs.messages().back().text, QStringLiteral("Done."));
        const Snapshot window(shown.shown[0]->activeWorkbook());
        shown.shown.clear();

        // The command line's own parsing of the same choices, run by the engine on the same list.
        std::vector<std::string> args = layoutArgs(c.panel);
        args.insert(args.end(), c.args.begin(), c.args.end());
        // An output file and the folder satisfy the parser. The run reads host.rows instead, so
        // both sides process the same documents in the same order.
        args.insert(args.end(), {"-o", (dir / "unused.xlsx").string(), dir.path().string()});
        cli::ExportArguments parsed;
        bool help = false;
        // An empty string from the parser means the options were accepted.
        ASSERT_EQ(cli::parseExportArguments(args, parsed, help), "");
        RecordingHost host;
        host.rows = {docs.begin(), docs.end()};
        host.options = parsed.choices;
        // The engine runs on parsed.choices with default services and, like the window, shows one
        // workbook.
        ExportRun(host, ExportServices{}).run();
        ASSERT_TRUE(host.failures.empty());
        ASSERT_EQ(shown.shown.size(), 1u);
        expectSame(window, Snapshot(shown.shown[0]->activeWorkbook()));
    }
}

TEST_F(WindowOptionsTest, TheDialogRefusesWhatTheCommandLineRefusesAndKeepsTheChoicesForTheNextRun) {
    Form1Fixture f;
    Form1& form = f.load();
    form.show();
    // The button stands in free room: no designed control moves or lies under it.
    const QRect button = form.OptionsButton->geometry();
    // The button overlaps neither layout option and lies within Frame2.
    for (QWidget* w : {static_cast<QWidget*>(form.Option5), static_cast<QWidget*>(form.Option6)})
        EXPECT_FALSE(button.intersects(w->geometry())) << w->objectName().toStdString();
    EXPECT_TRUE(form.Frame2->rect().contains(button));
    // The form keeps its designed size, given in twips.
    EXPECT_EQ(form.size(), QSize(twips(8040), twips(8115)));

    struct Bad {
        const char* name;
        std::function<void(MoreOptionsDialog&)> set;
    };
    // Each entry is something the command line also rejects: places starting at 0, words instead
    // of places, a backwards range and an unknown language.
    const Bad bad[] = {
        {"places from 0", [](MoreOptionsDialog& d) { d.tablePlaces->setText("0"); }},
        {"places as words", [](MoreOptionsDialog& d) { d.tablePlaces->setText("first"); }},
        {"a range backwards", [](MoreOptionsDialog& d) { d.tablePlaces->setText("3-1"); }},
        {"an unknown language", [](MoreOptionsDialog& d) { d.language->setCurrentText("xx-YY"); }}};
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.name);
        form.openMoreOptions();
        MoreOptionsDialog* dialog = form.moreOptionsDialog();
        ASSERT_NE(dialog, nullptr);
        b.set(*dialog);
        dialog->buttons->button(QDialogButtonBox::Ok)->click();
        // Refused: the dialog stays open, its problem label shows, and no choice is recorded.
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_FALSE(dialog->problem->isHidden());
        EXPECT_EQ(MoreOptionsDialog::chosenCount(form.moreChoices()), 0);
        dialog->reject();
        // Runs pending deferred deletions, so the rejected dialog is destroyed before the next
        // iteration opens a new one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // By its key; what was chosen is shown on the button and offered again.
    form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    // The & in the button's text makes Alt+L its mnemonic, which reaches only the active window.
    QTest::keyClick(&form, Qt::Key_L, Qt::AltModifier);
    // qWaitFor keeps the event loop turning until the dialog exists.
    ASSERT_TRUE(QTest::qWaitFor([&] { return form.moreOptionsDialog() != nullptr; }));
    MoreOptionsDialog* dialog = form.moreOptionsDialog();
    dialog->tablePlaces->setText("1,3-4");
    dialog->language->setCurrentText("de-DE");
    dialog->buttons->button(QDialogButtonBox::Ok)->click();
    // Two choices were made, places and language, so the button shows the count (2).
    EXPECT_EQ(form.OptionsButton->text(), QStringLiteral("A&ll Options (2)..."));
    EXPECT_TRUE(form.moreChoices().tableChoice.any());
    // Deletes the accepted dialog before reopening, so the values checked next come from the kept
    // choices and not from the old dialog.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    form.openMoreOptions();
    EXPECT_EQ(form.moreOptionsDialog()->tablePlaces->text(), QStringLiteral("1,3-4"));
    EXPECT_EQ(form.moreOptionsDialog()->language->currentText(), QStringLiteral("de-DE"));
    form.moreOptionsDialog()->reject();

    // Choices that do not apply to the panel's layout are left out of the run, as the command
    // line refuses them: the text layouts take no table choice, no language.
    EXPECT_FALSE(form.exportOptions().tableChoice.any());
    EXPECT_TRUE(form.exportOptions().language.isEmpty());
    form.Check3->click();
    EXPECT_TRUE(form.exportOptions().tableChoice.any());
    EXPECT_EQ(form.exportOptions().language, QStringLiteral("de-DE"));
    form.hide();
}

TEST_F(WindowOptionsTest, TheOptionsAreLockedWhileARunWorks) {
    Form1Fixture f;
    Form1& form = f.load();
    for (const QString& doc : docs)
        form.ListView1->addRow(doc);
    form.openMoreOptions();
    std::vector<bool> enabledDuring;
    // Queued with a zero timeout, so it runs only when the run started by the click below turns
    // the event loop. At that moment it records whether each widget is enabled.
    QTimer::singleShot(0, &form, [&] {
        for (QWidget* w :
             std::initializer_list<QWidget*>{form.Check3, form.Check4, form.Option1, form.Option6, form.Text1,
                                             form.OptionsButton, form.moreOptionsDialog()})
            enabledDuring.push_back(w->isEnabled());
    });
    form.PushButton2->click();
    // All seven, the open dialog included, were disabled during the run, and all are enabled again
    // afterwards.
    EXPECT_EQ(enabledDuring, std::vector<bool>(7, false));
    for (QWidget* w :
         std::initializer_list<QWidget*>{form.Check3, form.Check4, form.Option1, form.Option6, form.Text1,
                                         form.OptionsButton, form.moreOptionsDialog()})
        EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
}

} // namespace

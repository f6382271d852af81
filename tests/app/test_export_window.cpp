// The export driven through the real main window, with scripted dialogs, against documents built
// in code; and the same export through the command line, which must give the same workbook.
#include "form1fixture.h"

#include "app/form1exporthost.h"
#include "app/runreport.h"
#include "cli/export.h"
#include "export/excel.h"
#include "filelist/filelistview.h"
#include "tests/export/exporthost.h"
#include "tests/support/docxbuilder.h"
#include "tests/support/python.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QTest>
#include <QTreeWidget>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <sstream>

using namespace tabvance;

namespace {

// The first row spans both grid columns, and the first column is merged down two rows. The cells
// "1,250" and "007" test number-like text: the read-back expects the number 1250, the text "007",
// and merges A1:B1 and A2:A3.
const std::string kMergedTable =
    "<w:tbl><w:tblGrid><w:gridCol w:w=\"1500\"/><w:gridCol w:w=\"1500\"/></w:tblGrid>"
    "<w:tr><w:tc><w:tcPr><w:gridSpan "
    "w:val=\"2\"/></w:tcPr><w:p><w:r><w:t>Quarter</w:t></w:r></w:p></w:tc></w:tr>"
    "<w:tr><w:tc><w:tcPr><w:vMerge w:val=\"restart\"/></w:tcPr><w:p><w:r><w:t>Q1</w:t></w:r></w:p></w:tc>"
    "<w:tc><w:p><w:r><w:t>1,250</w:t></w:r></w:p></w:tc></w:tr>"
    "<w:tr><w:tc><w:tcPr><w:vMerge/></w:tcPr><w:p/></w:tc><w:tc><w:p><w:r><w:t>007</w:t></w:r></w:p></w:tc></"
    "w:tr>"
    "</w:tbl>";

// One mode, set both on the window's controls and as command-line options. A split of "none",
// "space", "comma" or "tab" picks a fixed option; any other string is typed in as a custom
// separator.
struct Mode {
    const char* name;
    bool tables;
    bool perFile;
    const char* split; // the command line's --split
    bool form;         // filled-in forms as one list
};

class ExportWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Each application the export would show is collected here instead, so tests can read its
        // workbook.
        ExcelRegistry::instance().setShowHandler(
            [this](const std::shared_ptr<ExcelApplication>& app) { shown.push_back(app); });
        // Three documents: tables with merges and number-like cells, text with commas and a small
        // table, and a non-ASCII file name.
        docs = {write("Budget 2024.docx",
                      paragraphXml("Budget, first draft") + kMergedTable + paragraphXml("Totals follow") +
                          tableXml({{"Item", "Cost"}, {"Paper", "12.50"}, {"Ink", "-3%"}})),
                write("Minutes.docx", paragraphXml("Present: Ann, Bo") + paragraphXml("Agreed: a, b, c") +
                                          tableXml({{"x", "y"}})),
                write("Отчёт.docx", paragraphXml("Итог, 42"))};
    }
    // The handler is cleared so the registry singleton keeps no lambda that points into a finished
    // fixture.
    void TearDown() override { ExcelRegistry::instance().setShowHandler({}); }

    QString write(const std::string& name, const std::string& body) {
        const auto path = dir / name;
        testsupport::DocxBuilder().body(body).write(path);
        return QString::fromStdString(path.string());
    }

    void choose(Form1& form, const Mode& mode) {
        // A click toggles a check box, so it is clicked only when its state differs from the mode.
        if (mode.tables != form.Check3->isChecked())
            form.Check3->click();
        if (mode.form != form.Check4->isChecked())
            form.Check4->click();
        (mode.perFile ? form.Option6 : form.Option5)->click();
        const std::string split = mode.split;
        QRadioButton* option = split == "none"    ? form.Option1
                               : split == "space" ? form.Option2
                               : split == "comma" ? form.Option3
                               : split == "tab"   ? form.Option7
                                                  : form.Option4;
        if (option == form.Option4)
            form.Text1->setText(QString::fromStdString(split));
        // The split option is pressed only in text mode, that is, when neither tables nor forms
        // are chosen.
        if (!mode.tables && !mode.form)
            option->click();
    }

    // Lists the documents in the window, chooses the mode and presses "Start Exporting".
    void exportAll(Form1& form, const Mode& mode) {
        for (const QString& doc : docs)
            form.ListView1->addRow(doc);
        choose(form, mode);
        form.PushButton2->click();
    }

    testsupport::TempDir dir;
    QStringList docs;
    std::vector<std::shared_ptr<ExcelApplication>> shown;
};

// Five modes. "text-per-file" uses ", ", which matches no fixed option, so it goes through Option4
// and Text1.
const Mode kModes[] = {
    {"tables-single", true, false, "none", false}, {"tables-per-table", true, true, "none", false},
    {"text-single", false, false, "comma", false}, {"text-per-file", false, true, ", ", false},
    {"form", false, false, "none", true},
};

TEST_F(ExportWindowTest, TheWindowAndTheCommandLineGiveTheSameWorkbook) {
    const auto python = testsupport::pythonWith("openpyxl");
    if (!python)
        GTEST_SKIP() << testsupport::noPythonWith("openpyxl");
    for (const Mode& mode : kModes) {
        SCOPED_TRACE(mode.name);
        shown.clear();
        // Each mode starts from a fresh window and fixture, so no choice or state carries over
        // from the previous mode.
        Form1Fixture f;
        Form1& form = f.load();
        exportAll(form, mode);

        ASSERT_EQ(shown.size(), 1u);
        // A good run shows exactly one message, "Done.", and leaves the bar, its caption and the
        // pointer at rest.
        ASSERT_FALSE(f.dialogs.messages().empty());
        EXPECT_EQ(f.dialogs.messages().back().text, QStringLiteral("Done."));
        EXPECT_EQ(f.dialogs.messages().size(), 1u) << f.dialogs.messages().front().text.toStdString();
        EXPECT_EQ(form.ProgressBar1->value(), 0);
        EXPECT_EQ(form.ProgressBar1->format(), QStringLiteral("Progress Bar"));
        EXPECT_EQ(form.MousePointer(), Form1::PointerDefault);

        const auto windowFile = dir / (std::string(mode.name) + "-window.xlsx");
        // The window's workbook is saved before the list is cleared, since the saved file is what
        // gets compared.
        tabvance::office::saveXlsx(shown[0]->activeWorkbook(), windowFile);
        shown.clear(); // the result is closed before the command line runs

        const auto cliFile = dir / (std::string(mode.name) + "-cli.xlsx");
        // The same mode as options. Per file becomes --layout per-file, then --form, --tables or
        // --split with the mode's separator, then the three documents.
        std::vector<std::string> args = {"-o", cliFile.string(), "--layout",
                                         mode.perFile ? "per-file" : "single"};
        if (mode.form)
            args.push_back("--form");
        else if (mode.tables)
            args.push_back("--tables");
        else
            args.insert(args.end(), {"--split", mode.split});
        for (const QString& doc : docs)
            args.push_back(doc.toStdString());
        std::ostringstream out, err;
        EXPECT_EQ(cli::runExport(args, out, err, false), 0) << err.str();
        // The command line reports all three documents as exported.
        EXPECT_NE(out.str().find("Exported 3 of 3 documents"), std::string::npos) << out.str();

        // The Python script compares the two saved workbooks and throws here if they differ.
        EXPECT_NO_THROW(testsupport::runPython(*python, TABVANCE_SOURCE_DIR "/tests/app/compare_xlsx.py",
                                               {windowFile.string(), cliFile.string()}));
    }
}

TEST_F(ExportWindowTest, TheRunNeverTouchesTheUsersClipboard) {
    // What the user copied before exporting is still there afterwards, in every mode: the run
    // moves its cells through a clipboard of its own.
    auto* copied = new QMimeData;
    copied->setText(QStringLiteral("the user's own text"));
    copied->setHtml(QStringLiteral("<b>the user's own text</b>"));
    // The clipboard takes ownership of the data. Comparing the pointer afterwards shows that the
    // run never replaced it.
    QGuiApplication::clipboard()->setMimeData(copied);
    for (const Mode& mode : kModes) {
        SCOPED_TRACE(mode.name);
        shown.clear();
        Form1Fixture f;
        exportAll(f.load(), mode);
        ASSERT_EQ(shown.size(), 1u);
        ASSERT_EQ(QGuiApplication::clipboard()->mimeData(), copied);
        EXPECT_EQ(copied->text(), QStringLiteral("the user's own text"));
        EXPECT_EQ(copied->html(), QStringLiteral("<b>the user's own text</b>"));
    }
}

// The script reads fixed cells. A1 to B3 hold the merged table, row 4 is the gap, then the second
// table. "12.50" must read back as 12.5 and "-3%" as -0.03.
TEST_F(ExportWindowTest, SavedTablesReadBackByAnIndependentReader) {
    const auto python = testsupport::pythonWith("openpyxl");
    if (!python)
        GTEST_SKIP() << testsupport::noPythonWith("openpyxl");
    Form1Fixture f;
    Form1& form = f.load();
    form.ListView1->addRow(docs[0]);
    choose(form, kModes[0]);
    form.PushButton2->click();
    ASSERT_EQ(shown.size(), 1u);
    const auto file = dir / "tables.xlsx";
    tabvance::office::saveXlsx(shown[0]->activeWorkbook(), file);
    const std::string script = "import openpyxl,sys\n"
                               "ws=openpyxl.load_workbook(sys.argv[1]).active\n"
                               "got=[ws['A1'].value, ws['A2'].value, ws['B2'].value, ws['B3'].value, "
                               "ws['A5'].value, ws['B6'].value, ws['B7'].value]\n"
                               "want=['Quarter','Q1',1250,'007','Item',12.5,-0.03]\n"
                               "merges=sorted(str(r) for r in ws.merged_cells.ranges)\n"
                               "ok = got==want and merges==['A1:B1','A2:A3']\n"
                               "print(got, merges)\n"
                               "sys.exit(0 if ok else 1)\n";
    testsupport::writeFile(dir / "check.py", script);
    EXPECT_NO_THROW(testsupport::runPython(*python, dir / "check.py", {file.string()}));
}

TEST_F(ExportWindowTest, BrokenDocumentsAreShownUntilTheUserDeclinesAndTheRunEndsWithItsReport) {
    Form1Fixture f;
    Form1& form = f.load();
    testsupport::writeFile(dir / "broken.docx",
                           std::string("PK\x03\x04\x14\x00\x00\x00\x08\x00\xff\xfe", 12));
    const QString broken = QString::fromStdString((dir / "broken.docx").string());
    const QString gone = QString::fromStdString((dir / "gone.docx").string());
    const QString missing = QString::fromStdString((dir / "missing.docx").string());
    // Five rows: a good document, a broken one, two that were never written, and another good one.
    for (const QString& row : {docs[0], broken, gone, missing, docs[1]})
        form.ListView1->addRow(row);
    choose(form, kModes[1]);
    // Each answer is one box's choice. The second, true, stops further document boxes, so
    // missing.docx fails without one.
    f.dialogs.choiceAnswers = {false, true}; // the second box: no more of them this run
    form.PushButton2->click();

    const auto boxes = f.dialogs.messages();
    ASSERT_EQ(boxes.size(), 2u); // missing.docx failed too, without a box; no "Done."
    for (int i : {0, 1}) {
        EXPECT_EQ(boxes[i].title, QStringLiteral("Application Error"));
        EXPECT_TRUE(boxes[i].text.contains(
            QStringLiteral("in Tabvance2021/08/31.Form1.PushButton2_Click at line 194")))
            << boxes[i].text.toStdString();
        EXPECT_FALSE(boxes[i].choice.isEmpty());
    }
    EXPECT_TRUE(boxes[0].text.contains(QStringLiteral("broken.docx")));
    EXPECT_TRUE(boxes[1].text.contains(QStringLiteral("gone.docx")));
    ASSERT_EQ(shown.size(), 1u);
    // Four sheets: Budget's two tables, Minutes' one table, and the default Sheet1.
    EXPECT_EQ(shown[0]->activeWorkbook().sheetCount(), 4); // two tables, one table, and Sheet1

    // 2 exported out of 5 rows, with 3 failures.
    const QString line = QStringLiteral("Exported 2 of 5 documents (3 failures)");
    EXPECT_EQ(form.ProgressBar1->format(), line);
    RunReport* report = form.runReport();
    ASSERT_NE(report, nullptr);
    EXPECT_TRUE(report->isVisible());
    // The report is not modal, so the window stays usable while it is open.
    EXPECT_FALSE(report->isModal());
    EXPECT_EQ(report->summaryLabel()->text(), line);
    ASSERT_EQ(report->list()->topLevelItemCount(), 3);
    const QString expected[] = {broken, gone, missing};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(report->list()->topLevelItem(i)->text(0), expected[i]);
        // Each failure lists its document in column 0, a non-empty cause in column 1, and step 194
        // in column 2.
        EXPECT_EQ(report->list()->topLevelItem(i)->text(2), QStringLiteral("194"));
        EXPECT_FALSE(report->list()->topLevelItem(i)->text(1).isEmpty());
    }

    // Copy and Save As give the same text: the summary, then document, cause and step a line.
    QTest::mouseClick(report->copyButton(), Qt::LeftButton);
    const QStringList lines =
        QGuiApplication::clipboard()->text().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Four lines: the summary, then one tab-separated line per failure, in list order.
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0], line);
    EXPECT_TRUE(lines[3].startsWith(missing + QLatin1Char('\t'))) << lines[3].toStdString();
    EXPECT_TRUE(lines[3].endsWith(QStringLiteral("\t194")));
    const QString saved = QString::fromStdString((dir / "report.txt").string());
    // The scripted Save As dialog returns this path.
    f.dialogs.saveAnswers = {saved};
    QTest::mouseClick(report->saveButton(), Qt::LeftButton);
    QFile file(saved);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(file.readAll()), QGuiApplication::clipboard()->text());

    // The next run shows its first broken document again.
    shown.clear();
    // The choice to hide boxes lasts one run only, so the second run shows broken.docx again.
    form.PushButton2->click();
    ASSERT_GE(f.dialogs.messages().size(), 3u);
    EXPECT_TRUE(f.dialogs.messages()[2].text.contains(QStringLiteral("broken.docx")));
    // Its report lists its own failures, not the first run's again.
    ASSERT_NE(form.runReport(), nullptr);
    // Still three items, not six: the report is rebuilt for each run.
    EXPECT_EQ(form.runReport()->list()->topLevelItemCount(), 3);
}

// While the run works on a document, the progress bar names it as it always has; once the run
// is past its documents, the bar shows its resting caption.
TEST_F(ExportWindowTest, TheProgressBarNamesTheDocumentInHand) {
    Form1Fixture f;
    Form1& form = f.load();
    std::vector<QString> captions;
    // The run sets the value, then names the document, then lets events run: a call queued at
    // the value runs when the name is up.
    QObject::connect(form.ProgressBar1, &QProgressBar::valueChanged, &form, [&](int value) {
        if (value > 0)
            QTimer::singleShot(0, &form, [&] { captions.push_back(form.ProgressBar1->format()); });
    });
    exportAll(form, kModes[2]);
    // One caption per document, in list order.
    EXPECT_EQ(captions, (std::vector<QString>{QStringLiteral("Processing: Budget 2024.docx"),
                                              QStringLiteral("Processing: Minutes.docx"),
                                              QStringLiteral("Processing: Отчёт.docx")}));
    EXPECT_EQ(form.ProgressBar1->format(), QStringLiteral("Progress Bar"));
}

TEST_F(ExportWindowTest, AProgramErrorKeepsItsBoxWhenDocumentFailuresAreNoLongerShown) {
    Form1Fixture f;
    Form1& form = f.load();
    Form1ExportHost host(form);
    // The true answer on a.docx's box hides later document failures, so b.docx gets no box. The
    // program error still gets one.
    f.dialogs.choiceAnswers = {true};
    using enum tabvance::FailureKind;
    host.reportFailure({QStringLiteral("in here "), QStringLiteral("a.docx cannot be read"), 194,
                        QStringLiteral("/x/a.docx"), Document});
    host.reportFailure({QStringLiteral("in here "), QStringLiteral("b.docx cannot be read"), 194,
                        QStringLiteral("/x/b.docx"), Document});
    host.reportFailure(
        {QStringLiteral("in here "), QStringLiteral("No temporary file"), 282, QString(), Program});
    const auto boxes = f.dialogs.messages();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_TRUE(boxes[0].text.startsWith(QStringLiteral("a.docx")));
    EXPECT_TRUE(boxes[1].text.startsWith(QStringLiteral("No temporary file")));
    // The program error's box carries no choice.
    EXPECT_TRUE(boxes[1].choice.isEmpty()); // a program error offers no way to hide the next one
}

TEST_F(ExportWindowTest, TheRunStopsFromTheWindowAndKeepsWhatItExported) {
    // By the Stop button over the progress bar, and by Esc.
    for (const bool byKey : {false, true}) {
        SCOPED_TRACE(byKey ? "Esc" : "Stop button");
        shown.clear();
        Form1Fixture f;
        Form1& form = f.load();
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        EXPECT_FALSE(form.StopButton->isVisible());
        // Nine rows: three copies of each document.
        for (int i = 0; i < 3; ++i)
            for (const QString& doc : docs)
                form.ListView1->addRow(doc);
        choose(form, kModes[1]);
        const QRect bar = form.ProgressBar1->geometry();
        bool pressed = false;
        // Pressed while the run shows the second document in the progress bar, before it begins on it.
        QObject::connect(form.ProgressBar1, &QProgressBar::valueChanged, &form, [&](int value) {
            // The pressed flag makes the stop happen once, even if the value comes back.
            if (value != 22 || pressed)
                return;
            pressed = true;
            // The press is queued so that it lands while the run processes events, which is when
            // the Stop button is up.
            QTimer::singleShot(0, &form, [&] {
                EXPECT_TRUE(form.StopButton->isVisible());
                // The Stop button must lie inside the progress bar's area.
                EXPECT_TRUE(bar.contains(form.StopButton->geometry()));
                if (byKey) {
                    form.activateWindow();
                    QTest::keyClick(&form, Qt::Key_Escape);
                } else {
                    QTest::mouseClick(form.StopButton, Qt::LeftButton);
                }
            });
        });
        form.PushButton2->click();
        ASSERT_TRUE(pressed);
        EXPECT_FALSE(form.StopButton->isVisible());
        // Once the run has stopped, the button is hidden and the bar is back at its old place and
        // size.
        EXPECT_EQ(form.ProgressBar1->geometry(), bar);
        EXPECT_TRUE(f.dialogs.messages().empty()); // no "Done."
        ASSERT_EQ(shown.size(), 1u);               // what was exported stays
        EXPECT_EQ(sheetNames(shown[0]->activeWorkbook()),
                  (std::vector<std::string>{"Budget 2024docx_2", "Budget 2024docx_1", "Sheet1"}));
        EXPECT_EQ(form.ProgressBar1->format(), QStringLiteral("Exported 1 of 9 documents; stopped"));
        ASSERT_NE(form.runReport(), nullptr);
        EXPECT_EQ(form.runReport()->summaryLabel()->text(), form.ProgressBar1->format());
        // A stopped run has a report with its summary but no failures.
        EXPECT_EQ(form.runReport()->list()->topLevelItemCount(), 0);
        form.hide();
    }
}

TEST_F(ExportWindowTest, EmptyListAndASecondPressDuringARun) {
    Form1Fixture f;
    Form1& form = f.load();
    form.PushButton2->click();
    ASSERT_EQ(f.dialogs.messages().size(), 1u);
    EXPECT_EQ(f.dialogs.messages()[0].text, QStringLiteral("No files added."));
    // An empty list gives this message, titled with the window's short title, and no run.
    EXPECT_EQ(f.dialogs.messages()[0].title, form.shortTitle());

    for (const QString& doc : docs)
        form.ListView1->addRow(doc);
    choose(form, kModes[2]);
    int pressesDuringRun = 0;
    // The queued call fires while the run processes events, so the pointer is still the hourglass.
    QTimer::singleShot(0, &form, [&] {
        EXPECT_EQ(form.MousePointer(), Form1::PointerHourglass);
        // The second click returns at once, because a run is already busy.
        form.PushButton2->click(); // runs to completion at once: the run is busy
        ++pressesDuringRun;
    });
    form.PushButton2->click();
    EXPECT_EQ(pressesDuringRun, 1);
    ASSERT_EQ(f.dialogs.messages().size(), 2u);
    EXPECT_EQ(f.dialogs.messages()[1].text, QStringLiteral("Done."));
    // Only one application was shown, so the second press started no run of its own.
    EXPECT_EQ(shown.size(), 1u);
}

TEST_F(ExportWindowTest, ExcelQuestionWithAWorkbookOpen) {
    Form1Fixture f;
    Form1& form = f.load();
    form.ListView1->addRow(docs[1]);
    choose(form, kModes[3]);
    // An application with an open workbook makes the export ask before it uses Excel.
    auto open = ExcelApplication::create();
    open->addWorkbook();
    // Answering No cancels the run: nothing is added, and the bar and pointer stay at rest.
    f.dialogs.msgBoxAnswers = {Dialogs::No};
    form.PushButton2->click();
    ASSERT_EQ(f.dialogs.messages().size(), 1u);
    EXPECT_TRUE(f.dialogs.messages()[0].text.startsWith(QStringLiteral("Excel may be open.")));
    EXPECT_EQ(f.dialogs.messages()[0].style, Dialogs::YesNo);
    EXPECT_EQ(form.ProgressBar1->format(), QStringLiteral("Progress Bar"));
    EXPECT_EQ(form.MousePointer(), Form1::PointerDefault);
    EXPECT_EQ(open->activeWorkbook().sheetCount(), 1);

    f.dialogs.msgBoxAnswers = {Dialogs::Yes};
    form.PushButton2->click();
    EXPECT_EQ(f.dialogs.messages().back().text, QStringLiteral("Done."));
    // After Yes, the new sheet goes into the workbook that is already open, in front of its
    // Sheet1.
    EXPECT_EQ(sheetNames(open->activeWorkbook()), (std::vector<std::string>{"Minutesdocx", "Sheet1"}));
    // The application the test opened is ended here, at the close of the test.
    open->quit();
}

} // namespace

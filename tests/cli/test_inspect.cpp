// `tabvance-cli inspect`: the real program on documents built here.

#include "tests/support/docxbuilder.h"
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

namespace {

// Holds one run of the inspect program: its exit status, standard output parsed as a JSON array,
// and standard error kept as text for failure messages.
struct CliRun {
    int exitCode = -1;
    QJsonArray json;
    QString stderrText;
};

// Passes the arguments as given, so callers supply "inspect" themselves and the usage test can
// also pass an empty list. The 120 s wait is an EXPECT and not an ASSERT, so a run that does not
// finish still yields whatever was read. If standard output is not a JSON array, array() gives an
// empty array, and the callers' size checks fail instead of indexing past the end.
CliRun inspect(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral(TABVANCE_CLI), args);
    EXPECT_TRUE(p.waitForFinished(120000));
    CliRun r;
    r.exitCode = p.exitCode();
    r.json = QJsonDocument::fromJson(p.readAllStandardOutput()).array();
    r.stderrText = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// Builds the same path string that is passed to the program, so the test can compare it with the
// "file" field it prints back.
QString path(const testsupport::TempDir& dir, const char* name) {
    return QString::fromStdString((dir / name).string());
}

TEST(CliInspect, PrintsTablesMergesAndTextOfEachFile) {
    testsupport::TempDir dir;
    testsupport::DocxBuilder()
        .body("<w:p><w:r><w:t>Intro</w:t></w:r></w:p><w:tbl><w:tblGrid><w:gridCol w:w=\"1440\"/><w:gridCol "
              "w:w=\"1440\"/></w:tblGrid>"
              "<w:tr><w:tc><w:tcPr><w:gridSpan "
              "w:val=\"2\"/></w:tcPr><w:p><w:r><w:t>Head</w:t></w:r></w:p></w:tc></w:tr>"
              "<w:tr><w:tc><w:p><w:r><w:t>a</w:t></w:r></w:p></w:tc><w:tc><w:p><w:r><w:t>b</w:t></w:r></"
              "w:p></w:tc></w:tr></w:tbl>")
        .write(dir / "report.docx");
    testsupport::OdtBuilder().body("<text:p>odt text</text:p>").write(dir / "note.odt");
    testsupport::writeFile(dir / "plain.txt", "line one\nline two\n");

    const CliRun r = inspect(
        {QStringLiteral("inspect"), path(dir, "report.docx"), path(dir, "note.odt"), path(dir, "plain.txt")});
    EXPECT_EQ(r.exitCode, 0) << r.stderrText.toStdString();
    ASSERT_EQ(r.json.size(), 3);

    const QJsonObject docx = r.json[0].toObject();
    EXPECT_EQ(docx[QStringLiteral("file")].toString(), path(dir, "report.docx"));
    // Each paragraph, including those inside table cells, ends in "\r". The merged heading
    // therefore shows up once, followed by one entry for each real cell.
    EXPECT_EQ(docx[QStringLiteral("text")].toString(), QStringLiteral("Intro\rHead\ra\rb\r"));
    const QJsonArray tables = docx[QStringLiteral("tables")].toArray();
    ASSERT_EQ(tables.size(), 1);
    const QJsonObject t = tables[0].toObject();
    EXPECT_EQ(t[QStringLiteral("rowCount")].toInt(), 2);
    EXPECT_EQ(t[QStringLiteral("columnCount")].toInt(), 2);
    const QJsonArray rows = t[QStringLiteral("rows")].toArray();
    EXPECT_EQ(rows[0].toArray()[0].toString(), QStringLiteral("Head"));
    // The cell hidden by the two-column span comes back as JSON null, not as an empty string.
    EXPECT_TRUE(rows[0].toArray()[1].isNull()); // covered by the merge
    EXPECT_EQ(rows[1].toArray()[1].toString(), QStringLiteral("b"));
    const QJsonObject merge = t[QStringLiteral("merges")].toArray()[0].toObject();
    EXPECT_EQ(merge[QStringLiteral("colSpan")].toInt(), 2);
    // Each grid column is 1440 in the document, which is 72 points (1440 / 20).
    EXPECT_EQ(t[QStringLiteral("columnWidths")].toArray()[0].toDouble(), 72.0);

    EXPECT_EQ(r.json[1].toObject()[QStringLiteral("text")].toString(), QStringLiteral("odt text\r"));
    EXPECT_EQ(r.json[2].toObject()[QStringLiteral("text")].toString(),
              QStringLiteral("line one\rline two\r"));
}

TEST(CliInspect, AFailedFileIsReportedAndTheOthersStillRead) {
    testsupport::TempDir dir;
    // Has a .docx name but content that is no readable document, so only this file fails.
    testsupport::writeFile(dir / "broken.docx", std::string("PK\x03\x04 not really", 16));
    testsupport::writeFile(dir / "fine.txt", "ok");
    const CliRun r = inspect({QStringLiteral("inspect"), path(dir, "broken.docx"), path(dir, "fine.txt")});
    // One failed file makes the exit status 1, yet both entries are still printed, in the order
    // the files were named.
    EXPECT_EQ(r.exitCode, 1);
    ASSERT_EQ(r.json.size(), 2);
    EXPECT_TRUE(r.json[0].toObject()[QStringLiteral("error")].toString().startsWith(
        QStringLiteral("broken.docx is damaged")))
        << r.json[0].toObject()[QStringLiteral("error")].toString().toStdString();
    EXPECT_EQ(r.json[1].toObject()[QStringLiteral("text")].toString(), QStringLiteral("ok\r"));
}

// No document, no arguments at all and an unknown command are all usage errors, with status 2.
TEST(CliInspect, UsageErrorsExitWithTwo) {
    EXPECT_EQ(inspect({QStringLiteral("inspect")}).exitCode, 2);
    EXPECT_EQ(inspect({}).exitCode, 2);
    EXPECT_EQ(inspect({QStringLiteral("no-such-command")}).exitCode, 2);
}

} // namespace

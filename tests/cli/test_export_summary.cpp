// `tabvance-cli export`: the summary line counts a document whose content was cut to the
// sheet's limits as exported, and names what was cut.

#include "tests/support/docxbuilder.h"
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

#include <QProcess>

namespace {

struct CliRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

CliRun exportWith(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral(TABVANCE_CLI), QStringList{QStringLiteral("export")} + args);
    EXPECT_TRUE(p.waitForFinished(120000));
    return {p.exitCode(), p.readAllStandardOutput().toStdString(), p.readAllStandardError().toStdString()};
}

TEST(CliExportSummary, ACutDocumentIsExportedAndItsCutCounted) {
    testsupport::TempDir dir;
    testsupport::DocxBuilder()
        .body(testsupport::tableXml({{"before"}}) + testsupport::tableXml({{std::string(40000, 'y')}}))
        .write(dir / "long.docx");
    struct Case {
        const char* layout;
        bool tables;
    };
    for (const Case c :
         {Case{"single", true}, Case{"per-file", true}, Case{"single", false}, Case{"per-file", false}}) {
        SCOPED_TRACE(std::string(c.layout) + (c.tables ? " tables" : " text"));
        const QString out = QString::fromStdString(
            (dir / (std::string(c.layout) + (c.tables ? "-t" : "") + ".xlsx")).string());
        QStringList args{QStringLiteral("--layout"), QString::fromUtf8(c.layout), QStringLiteral("-o"), out};
        if (c.tables)
            args << QStringLiteral("--tables");
        args << QString::fromStdString((dir / "long.docx").string());
        const CliRun r = exportWith(args);
        EXPECT_EQ(r.out, "Exported 1 of 1 documents to " + out.toStdString() + " (1 cell cut)\n");
        EXPECT_NE(r.err.find("long.docx: "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("1 cell cut to 32,767 characters"), std::string::npos) << r.err;
        // Everything was exported; the cut is told apart from failures, with its own status.
        EXPECT_EQ(r.exitCode, 3) << r.err;
    }
}

} // namespace

/*
 * Tests how a list of sample files is recorded and restored. ScrambleText and UnscrambleText turn
 * bytes into a scrambled form of the same length with no zero byte, and back again.
 * BuildSampleSnapshot records the files found directly inside an app folder's "Samples" subfolder
 * as one scrambled string, and SnapshotPaths reads that string back into paths. LoadSampleFiles
 * turns a record into the recorded paths that still exist and are not yet listed. Each record test
 * builds its own temporary app folder through SampleFolder, so files made in one test never show
 * up in another.
 */
#include "tests/filelist/qtprint.h"
#include "filelist/samples.h"
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;

namespace {

// Goes through the path's narrow string, so the expected paths are built from the same folder text
// that is handed to the code under test.
QString q(const fs::path& p) { return QString::fromStdString(p.string()); }

TEST(Scramble, EveryByteFromOneTo255RoundTrips) {
    QByteArray all;
    for (int c = 1; c <= 255; ++c)
        all.append(static_cast<char>(c));
    // Each byte meets every key position across the repeats.
    const QByteArray text = all.repeated(8);
    // The 8 repeats put every byte value at all 8 places of the key cycle, so the round trip
    // covers every pair of byte and key byte.
    const QByteArray scrambled = tabvance::ScrambleText(text);
    ASSERT_EQ(scrambled.size(), text.size());
    // The sums wrap into 1..255, as the next test shows, so no input byte can become 0.
    EXPECT_FALSE(scrambled.contains('\0'));
    // Guards against a ScrambleText that hands back its input, which would still pass the round
    // trip below.
    EXPECT_NE(scrambled, text);
    EXPECT_EQ(tabvance::UnscrambleText(scrambled), text);
}

// The sum of a byte and its key byte drops by 255 whenever it passes 255, which keeps results in
// 1..255; for example, 200 at position 0 gives 200 + 113 = 313, then 313 - 255 = 58.
TEST(Scramble, KeyWrapsEveryEightBytesAndValuesWrapAt255) {
    struct Case {
        unsigned char plain;
        int position; // 0-based place in the text, which picks the key byte
        unsigned char scrambled;
    };
    // "quenlart": q=113 u=117 e=101 n=110 l=108 a=97 r=114 t=116
    const Case cases[] = {
        {1, 0, 114},    // 1 + 'q'
        {142, 0, 255},  // the top stays in range
        {143, 0, 1},    // 256 wraps to 1, never to 0
        {255, 0, 113},  // 368 - 255
        {'a', 7, 213},  // 97 + 't'
        {'a', 8, 210},  // position 9 uses the first key byte again: 97 + 'q'
        {'a', 13, 194}, // 97 + 'a': position 14 uses the sixth key byte
    };
    for (const Case& c : cases) {
        // Filler of length position + 1 puts the byte under test last, so the key byte it meets is
        // chosen only by its position modulo 8.
        QByteArray text(c.position + 1, 'x');
        text[c.position] = static_cast<char>(c.plain);
        const QByteArray scrambled = tabvance::ScrambleText(text);
        // The cast to unsigned char is needed because char may be signed, and results above 127
        // would otherwise compare as negative.
        EXPECT_EQ(static_cast<unsigned char>(scrambled[c.position]), c.scrambled)
            << int(c.plain) << " at " << c.position;
        // The round trip also restores the 'x' filler at every other key position.
        EXPECT_EQ(tabvance::UnscrambleText(scrambled), text);
    }
    EXPECT_EQ(tabvance::ScrambleText("abc", ""), QByteArray("abc"));
}

struct SampleFolder {
    testsupport::TempDir app;
    // Members are initialised in declaration order, so appFolder must stay below app, or it would
    // read a TempDir that is not yet constructed.
    QString appFolder = q(app.path());
    QString path(const char* name) const {
        // Always joins with '/', which is the form in which the record gives paths back in these
        // tests.
        return appFolder + QStringLiteral("/Samples/") + QString::fromUtf8(name);
    }
    void add(const char* name) { testsupport::writeFile(app / "Samples" / name, "x"); }
};

TEST(SampleRecord, RecordsEveryFileOfTheSampleFolderAndReadsBack) {
    SampleFolder s;
    // Names starting with '.' or "~$" are recorded like any other file.
    for (const char* name : {"Report.docx", "Überblick.docx", "~$temp.docx", ".hidden"})
        s.add(name);
    fs::create_directories(s.app / "Samples" / "sub");
    // A file in a subfolder is left out of the record, so only the folder's direct files count.
    testsupport::writeFile(s.app / "Samples" / "sub" / "deep.docx", "x");
    const QString snapshot = tabvance::BuildSampleSnapshot(s.appFolder);
    EXPECT_FALSE(snapshot.contains(QStringLiteral("Report"))); // not legible in the store
    QStringList paths = tabvance::SnapshotPaths(snapshot);
    // Both lists are sorted, because the test does not fix the order in which the record gives
    // paths back.
    paths.sort();
    QStringList expected{s.path(".hidden"), s.path("Report.docx"), s.path("Überblick.docx"),
                         s.path("~$temp.docx")};
    expected.sort();
    EXPECT_EQ(paths, expected);
}

TEST(SampleRecord, EmptyOrMissingFolderGivesTheEmptyRecord) {
    SampleFolder s;
    // The first call runs before "Samples" exists, and the second runs once it exists but is
    // empty; both give a null QString.
    EXPECT_EQ(tabvance::BuildSampleSnapshot(s.appFolder), QString());
    fs::create_directories(s.app / "Samples");
    EXPECT_EQ(tabvance::BuildSampleSnapshot(s.appFolder), QString());
    EXPECT_TRUE(tabvance::SnapshotPaths(QString()).isEmpty());
}

TEST(LoadSamples, AddsExistingRecordedFilesNotYetListedExactly) {
    SampleFolder s;
    s.add("a.docx");
    s.add("b.docx");
    s.add("c.docx");
    const QString snapshot = tabvance::BuildSampleSnapshot(s.appFolder);
    // Deleting the file only after the snapshot shows that LoadSampleFiles checks whether a file
    // exists when it loads, not when the record was made.
    fs::remove(s.app / "Samples" / "b.docx"); // removed after the record: skipped

    // The second argument is the list of rows already shown; when it is empty, every recorded file
    // that still exists comes back.
    const QStringList first = tabvance::LoadSampleFiles(snapshot, {});
    QStringList sorted = first;
    sorted.sort();
    EXPECT_EQ(sorted, (QStringList{s.path("a.docx"), s.path("c.docx")}));
    // A second load adds nothing; a row that differs only in case does not count as listed.
    EXPECT_TRUE(tabvance::LoadSampleFiles(snapshot, first).isEmpty());
    // The upper-cased a.docx does not match exactly, so a.docx is returned again, while c.docx
    // matches and is skipped.
    const QStringList upper{s.path("a.docx").toUpper(), s.path("c.docx")};
    EXPECT_EQ(tabvance::LoadSampleFiles(snapshot, upper), QStringList{s.path("a.docx")});
}

TEST(LoadSamples, RecordNamingAPathTwiceAddsItOnce) {
    SampleFolder s;
    s.add("a.docx");
    // A record made by hand: UTF-8 paths joined by '|', scrambled, then read as Latin-1 so that
    // each byte becomes one QChar. LoadSampleFiles accepts this form.
    const QByteArray plain = (s.path("a.docx") + QLatin1Char('|') + s.path("a.docx")).toUtf8();
    const QString snapshot = QString::fromLatin1(tabvance::ScrambleText(plain));
    EXPECT_EQ(tabvance::LoadSampleFiles(snapshot, {}), QStringList{s.path("a.docx")});
}

TEST(LoadSamples, AbsentRecordReadAsFalseAddsNothing) {
    // Both the text "False" and a null string give an empty list.
    EXPECT_TRUE(tabvance::LoadSampleFiles(QStringLiteral("False"), {}).isEmpty());
    EXPECT_TRUE(tabvance::LoadSampleFiles(QString(), {}).isEmpty());
}

} // namespace

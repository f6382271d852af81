// The real-world corpus (../shared/corpus): documents nobody here wrote, with the tables an
// independent reader (python-docx, LibreOffice for the rest) found in them. Every readable
// package must give the same top-level tables; every malformed file must give a
// tabvance::Error. Skips when the corpus is absent.
//
// python-docx has known limits (corpus README): it repeats a merged cell's text over every
// position the merge covers (so do we, for the comparison), it leaves out the text of runs
// that are not direct children of a paragraph and of nested tables, and it misplaces cells
// when w:gridBefore/w:gridAfter or short rows are involved. Where a table differs for one of
// those reasons, the file is listed below with the reason, and the difference is checked to be
// of that kind (our text contains python-docx's; the same cell texts in another arrangement).

#include "office/document/document.h"

#include "common/error.h"
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <filesystem>
#include <fstream>
#include <map>

using namespace tabvance;
namespace fs = std::filesystem;

namespace {

// Decides how a listed file's differing tables are still accepted. OmitsText accepts a table when
// each of our cells contains the expected cell's characters in order, or, for a grid-mismatch
// table, whatever its texts. Structure skips comparison for the whole file, including the table
// count.
enum class Known {
    OmitsText, // python-docx leaves out text we read: each of its cells is contained in ours
    Structure, // a documented structural difference: tables not compared cell by cell
};

struct KnownDifference {
    const char* path;
    Known kind;
    const char* reason;
};

// Paths are relative to the corpus directory and are matched exactly by known(). Each entry must
// reach a known-difference branch at least once in PackagesGiveTheExpectedTables, or that test
// fails. An OmitsText entry counts as seen only when one of its tables actually differs.
const KnownDifference kKnown[] = {
    {"docx2python/240-DOP-1013A Lay Down Tubulars.docx", Known::OmitsText,
     "nested tables: their text belongs to the parent cell"},
    {"docx2python/example.docx", Known::OmitsText, "a nested table inside a cell"},
    {"docx2python/checked_boxes.docx", Known::OmitsText,
     "legacy check boxes: we show the box the word processor draws, python-docx gives a form field no text"},
    {"docx2python/list_index_a.docx", Known::OmitsText, "cell text inside an inline content control"},
    {"docx4j/invoice2013.docx", Known::OmitsText,
     "cell text inside content controls (its second table python-docx cannot read)"},
    {"docx4j/rFonts.docx", Known::OmitsText,
     "REF field results (\"Error! Reference source not found.\") and hyperlink text"},
    {"docx4j/themeFontLang.docx", Known::OmitsText, "REF field results and hyperlink text"},
    {"openxml-sdk/2003 Consumer Confidence Report.docx", Known::OmitsText, "text inside smart tags"},
    {"openxml-sdk/2007.docx", Known::OmitsText, "text inside smart tags"},
    {"openxml-sdk/2007BusinessCalendar_SatSun_TP10169556.dotx", Known::OmitsText,
     "placeholder text of content controls"},
    {"openxml-sdk/BackgroundReport - THE WORKING GROUP ON INTERNET GOVERNANCE.docx", Known::OmitsText,
     "hyperlink text and nested tables"},
    {"openxml-sdk/Event Schedule Planner_TP10173183.dotx", Known::OmitsText,
     "nested tables (mini calendars) inside cells"},
    {"openxml-sdk/OrielFax_TP10192747.dotx", Known::OmitsText, "placeholder text of a date content control"},
    {"openxml-sdk/complex table.docx", Known::OmitsText, "tables nested seven deep"},
    {"poi/45690.docm", Known::OmitsText, "hyperlink text"},
    {"poi/60329.docx", Known::OmitsText, "text inside content controls"},
    {"poi/bug65738.docx", Known::OmitsText, "a nested table"},
    {"poi/drawing.docx", Known::OmitsText,
     "hyperlink text; its second table has rows that do not fill the grid"},
    {"poi/form_footnotes.docx", Known::OmitsText, "form field results and w:sym symbols"},
    {"python-docx/blk-paras-and-tables.docx", Known::OmitsText, "a nested table"},
    {"tika/017097.docx", Known::OmitsText, "text inside content controls"},
    {"tika/testInstrLink.docx", Known::OmitsText, "hyperlink field results"},
    {"tika/testWORD_missing_text.docx", Known::OmitsText,
     "text in content controls, one of them wrapping a cell"},
    {"openxml-sdk/Strict01.docx", Known::Structure,
     "read by python-docx through LibreOffice, which drops content-control text; one row is a tracked "
     "deletion that we leave out"},
    {"openxml-sdk/sdtRow.docx", Known::Structure,
     "a row wrapped in a content control, which python-docx skips"},
    {"poi/Bug54771a.docx", Known::Structure,
     "both tables sit in block content controls, which python-docx does not look into"},
    {"tika/testWORD_2006ml.docx", Known::Structure,
     "a table whose rows are all tracked deletions, left out here, kept by python-docx"},
};

// Malformed files that are read all the same, and why that is right.
const std::map<std::string, std::string> kReadableMalformed = {
    {"tika/testODTnotaZipFile.odt", "plain text behind an .odt name: read as the text it is"},
    {"tika/testWordPerfect_42.doc", "WordPerfect behind a .doc name: LibreOffice converts it"},
    {"tika/testWORDML_tableInsideParagraph.doc", "Word 2003 XML behind a .doc name: LibreOffice converts it"},
    {"poi/cpansearch.perl.org_src_tobyink_acme-rundoc-0.001_word-lib_hello_world.docm",
     "a Word 97 file behind a .docm name: recognised from its content and converted"},
};

// The manifest, the expected JSON files and every document path are resolved under this
// compile-time directory.
fs::path corpusDir() { return fs::path(TABVANCE_CORPUS_DIR); }

// Passing the size converts the whole byte string from UTF-8, including any NUL bytes, instead of
// stopping at the first one.
QString qs(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
// simplified() trims the ends and collapses every whitespace run, line feeds and tabs included, to
// one space. Both sides pass through it, so "a\nb" and "a b" compare equal.
QString norm(const QString& s) { return s.simplified(); }

// Subsequence test with spaces removed from both strings: each character of small must appear in
// big after the previous match. Example: small "a c" against big "abc" becomes "ac" in "abc"; a is
// found at 0 and c at 2, giving true. "ca" gives false, and an empty small always gives true.
bool containsInOrder(const QString& small, const QString& big) {
    QString a = small, b = big;
    a.remove(QLatin1Char(' '));
    b.remove(QLatin1Char(' '));
    qsizetype at = 0;
    for (QChar c : a) {
        at = b.indexOf(c, at);
        if (at < 0)
            return false;
        ++at;
    }
    return true;
}

// Our table as python-docx presents it: a merged cell's text at every position it covers.
std::vector<std::vector<QString>> expand(const office::Table& t) {
    // The grid is rowCount by columnCount, and positions no cell covers stay empty. A cell at row
    // 0, column 0 with colSpan 2 and text "wide" fills [0][0] and [0][1].
    std::vector<std::vector<QString>> grid(static_cast<std::size_t>(t.rowCount),
                                           std::vector<QString>(static_cast<std::size_t>(t.columnCount)));
    for (const office::TableCell& c : t.cells)
        for (int r = c.row; r < c.row + c.rowSpan; ++r)
            for (int k = c.col; k < c.col + c.colSpan; ++k)
                grid[static_cast<std::size_t>(r)][static_cast<std::size_t>(k)] = norm(qs(c.text));
    return grid;
}

// Rows keep their JSON lengths, which may differ from row to row. A non-string cell becomes an
// empty string through toString().
std::vector<std::vector<QString>> expected(const QJsonArray& rows) {
    std::vector<std::vector<QString>> grid;
    for (const QJsonValue& row : rows) {
        grid.emplace_back();
        for (const QJsonValue& cell : row.toArray())
            grid.back().push_back(norm(cell.toString()));
    }
    return grid;
}

// Keeps only the distinct non-empty texts and drops their positions, so cells shifted to other
// rows still compare equal.
QSet<QString> texts(const std::vector<std::vector<QString>>& grid) {
    QSet<QString> set;
    for (const auto& row : grid)
        for (const QString& s : row)
            if (!s.isEmpty())
                set.insert(s);
    return set;
}

// Both grids have the same shape and each of our cells holds the expected cell's text in order.
bool cellsContain(const std::vector<std::vector<QString>>& ours,
                  const std::vector<std::vector<QString>>& theirs) {
    // The shape must match row by row: a different row count or row length gives false. The loops
    // stop at the first cell that fails.
    bool contained = ours.size() == theirs.size();
    for (std::size_t r = 0; contained && r < ours.size(); ++r) {
        contained = ours[r].size() == theirs[r].size();
        for (std::size_t c = 0; contained && c < ours[r].size(); ++c)
            contained = containsInOrder(theirs[r][c], ours[r][c]);
    }
    return contained;
}

// Reads a corpus document; a failure is the test's.
bool readOrFail(const std::string& path, office::Document& d) {
    // Records a non-fatal failure and returns false, so the caller skips this document and the
    // loop goes on with the rest of the corpus. Only tabvance::Error is caught; any other
    // exception ends the test.
    try {
        d = office::readDocument(corpusDir() / path);
        return true;
    } catch (const tabvance::Error& error) {
        ADD_FAILURE() << "cannot read: " << error.what();
        return false;
    }
}

// path is relative to the corpus directory; kind is the manifest's eighth column.
struct Entry {
    std::string path, kind;
};

// An unreadable manifest gives an empty list, because the first getline already fails. Each line
// is split on tabs; when no tab is left, substr takes the rest of the line. Lines with fewer than
// 8 columns are dropped, and only columns 0 and 7 are kept.
std::vector<Entry> manifest() {
    std::vector<Entry> entries;
    std::ifstream in(corpusDir() / "MANIFEST.tsv");
    std::string line;
    // The first line is dropped unread, whatever it holds.
    std::getline(in, line); // header
    while (std::getline(in, line)) {
        std::vector<std::string> cols;
        std::size_t start = 0;
        while (true) {
            const auto tab = line.find('\t', start);
            cols.push_back(line.substr(start, tab - start));
            if (tab == std::string::npos)
                break;
            start = tab + 1;
        }
        if (cols.size() >= 8)
            entries.push_back({cols[0], cols[7]});
    }
    return entries;
}

// A missing, unopenable or unparsable JSON file gives an empty object. Such an object has no
// "error" key and an empty "tables" array, so callers expect zero tables.
QJsonObject expectation(const std::string& path) {
    QFile f(QString::fromStdString((corpusDir() / "expected" / (path + ".json")).string()));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(f.readAll()).object();
}

// Linear search through kKnown; files not listed give nullptr.
const KnownDifference* known(const std::string& path) {
    for (const KnownDifference& k : kKnown)
        if (path == k.path)
            return &k;
    return nullptr;
}

// GTEST_SKIP in SetUp keeps the test body from running, so every Corpus test is skipped when the
// manifest is absent.
class Corpus : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(corpusDir() / "MANIFEST.tsv"))
            GTEST_SKIP() << "corpus not found at " << corpusDir();
    }
};

// Only docx and odt entries are checked here. tables counts the tables compared; exact,
// gridExplained and knownExplained say how each one was accepted; documents counts the files read.
TEST_F(Corpus, PackagesGiveTheExpectedTables) {
    int tables = 0, exact = 0, gridExplained = 0, knownExplained = 0, documents = 0;
    std::set<std::string> knownSeen;
    for (const Entry& e : manifest()) {
        if (e.kind != "docx" && e.kind != "odt")
            continue;
        const QJsonObject exp = expectation(e.path);
        // The result is discarded and tabvance::Error is swallowed, so only a crash or another
        // exception type fails here.
        if (exp.contains(QStringLiteral("error"))) {
            // Neither python-docx nor LibreOffice read it; we must still not crash.
            try {
                office::readDocument(corpusDir() / e.path);
            } catch (const tabvance::Error&) {
            }
            continue;
        }
        SCOPED_TRACE(e.path);
        office::Document d;
        if (!readOrFail(e.path, d))
            continue;
        ++documents;
        const KnownDifference* k = known(e.path);
        const QJsonArray expTables = exp.value(QStringLiteral("tables")).toArray();
        const QJsonObject checks = exp.value(QStringLiteral("checks")).toObject();
        // table_errors entries may be plain indexes or objects carrying a "table" index; both
        // forms are collected.
        QSet<int> gridMismatch, tableErrors;
        for (const QJsonValue& v : checks.value(QStringLiteral("grid_mismatch_tables")).toArray())
            gridMismatch.insert(v.toInt());
        for (const QJsonValue& v : checks.value(QStringLiteral("table_errors")).toArray())
            tableErrors.insert(v.isObject() ? v.toObject().value(QStringLiteral("table")).toInt()
                                            : v.toInt());
        // For Structure files, the larger of the two table counts is added to both counters. For
        // example, 1 expected table and 0 of ours adds 1, and the counts themselves are not
        // checked.
        if (k && k->kind == Known::Structure) {
            knownSeen.insert(e.path);
            knownExplained += static_cast<int>(
                std::max<qsizetype>(expTables.size(), static_cast<qsizetype>(d.tables.size())));
            tables += static_cast<int>(
                std::max<qsizetype>(expTables.size(), static_cast<qsizetype>(d.tables.size())));
            continue;
        }
        // A count mismatch is recorded, but the first min(ours, expected) tables are still
        // compared index by index.
        EXPECT_EQ(d.tables.size(), static_cast<std::size_t>(expTables.size()));
        const std::size_t n = std::min(d.tables.size(), static_cast<std::size_t>(expTables.size()));
        for (std::size_t i = 0; i < n; ++i) {
            ++tables;
            SCOPED_TRACE("table " + std::to_string(i));
            const int index = static_cast<int>(i);
            // A table python-docx reported as unreadable, or a null entry in the expected array,
            // is counted as explained without comparing.
            if (tableErrors.contains(index) || expTables[index].isNull()) {
                ++knownExplained; // python-docx could not read this table at all
                continue;
            }
            const auto ours = expand(d.tables[i]);
            const auto theirs = expected(expTables[index].toArray());
            // Vector equality requires the same shape and the same normalised text in every
            // position.
            if (ours == theirs) {
                ++exact;
                continue;
            }
            // Grid-mismatch tables are compared as sets of texts. For an OmitsText file,
            // python-docx's texts may be shorter than ours, so set containment cannot be required
            // and the table is accepted.
            if (gridMismatch.contains(index)) {
                // python-docx shifted cells between rows (and skips cells wrapped in content
                // controls): every text it shows must be one of ours, arranged differently.
                const QSet<QString> a = texts(ours), b = texts(theirs);
                // Structure files never get here, so any listed file reaching this point is an
                // OmitsText one and counts as seen.
                if (k)
                    knownSeen.insert(e.path);
                if (a.contains(b) || (k && k->kind == Known::OmitsText)) {
                    ++gridExplained;
                    continue;
                }
                QStringList missing;
                for (const QString& s : b)
                    if (!a.contains(s))
                        missing << s;
                ADD_FAILURE() << "grid-mismatch table: python-docx shows texts we do not have: "
                              << missing.join(QStringLiteral(" | ")).toStdString();
                continue;
            }
            // Outside a grid mismatch, an OmitsText file is accepted only if cellsContain holds.
            // Otherwise it falls through to the row report like any other difference.
            if (k && k->kind == Known::OmitsText) {
                knownSeen.insert(e.path);
                if (cellsContain(ours, theirs)) {
                    ++knownExplained;
                    continue;
                }
            }
            // Show the first differing row.
            for (std::size_t r = 0; r < std::max(ours.size(), theirs.size()); ++r) {
                // A missing row compares as an empty list, so an extra row on either side shows
                // up. Since the grids differ, some row differs, and exactly one failure is added
                // per table.
                const QStringList a =
                    r < ours.size() ? QStringList(ours[r].begin(), ours[r].end()) : QStringList();
                const QStringList b =
                    r < theirs.size() ? QStringList(theirs[r].begin(), theirs[r].end()) : QStringList();
                if (a != b) {
                    ADD_FAILURE() << "row " << r
                                  << "\n ours:     " << a.join(QStringLiteral(" | ")).toStdString()
                                  << "\n expected: " << b.join(QStringLiteral(" | ")).toStdString();
                    break;
                }
            }
        }
    }
    // Keeps kKnown current: an entry whose file no longer reaches a known-difference branch fails
    // the test.
    for (const KnownDifference& k : kKnown)
        EXPECT_TRUE(knownSeen.count(k.path))
            << k.path << " is listed as a known difference but now matches: remove it";
    // The table total includes Structure files' counted tables, so it can exceed exact +
    // gridExplained + knownExplained only by tables that ended in a failure.
    std::cout << "[ corpus   ] " << documents << " documents, " << tables << " tables: " << exact
              << " identical to the expected output, " << gridExplained
              << " differing only where python-docx misplaces cells (grid mismatch), " << knownExplained
              << " differing for a listed python-docx limit\n";
    // Guards against a corpus or manifest that is present but mostly empty, which would otherwise
    // pass with little checked.
    EXPECT_GT(documents, 100);
}

// RTF, read by our own reader, against the expected tables (LibreOffice's conversion read by
// python-docx, which leaves nested tables' text out). Where LibreOffice's reading is the one
// that loses data, the file is listed with what it loses.
const std::map<std::string, std::string> kRtfLibreOfficeLoses = {
    {"pandoc/table_simple.rtf", "each row writes four cells and defines one boundary: we keep the "
                                "three undefined cells (an inch wide each), LibreOffice drops them"},
    {"pandoc/table_nested_malformed_itap.rtf",
     "a nested cell jumps from \\itap2 to \\itap5: LibreOffice drops "
     "the whole table, we keep it with the nested text in its cell"},
};

// RTF goes through our own reader. A table passes when it is identical to the expected one or when
// cellsContain holds. ASSERT_EQ on the table count returns from the whole test, so one file with a
// wrong count stops the check of the files after it.
TEST_F(Corpus, RtfFilesGiveTheExpectedTables) {
    int documents = 0, tables = 0, same = 0, nestedText = 0;
    for (const Entry& e : manifest()) {
        if (e.kind != "rtf")
            continue;
        SCOPED_TRACE(e.path);
        office::Document d;
        if (!readOrFail(e.path, d))
            continue;
        ++documents;
        // For these files only the table count, one, is checked; their contents are not compared.
        if (kRtfLibreOfficeLoses.count(e.path)) {
            EXPECT_EQ(d.tables.size(), 1u);
            continue;
        }
        const QJsonArray expTables = expectation(e.path).value(QStringLiteral("tables")).toArray();
        ASSERT_EQ(d.tables.size(), static_cast<std::size_t>(expTables.size()));
        for (std::size_t i = 0; i < d.tables.size(); ++i) {
            ++tables;
            const auto ours = expand(d.tables[i]);
            const auto theirs = expected(expTables[static_cast<int>(i)].toArray());
            if (ours == theirs) {
                ++same;
                continue;
            }
            // python-docx leaves a nested table's text out of the cell that holds it.
            const bool contained = cellsContain(ours, theirs);
            EXPECT_TRUE(contained) << "table " << i << " differs";
            // The bool adds 0 or 1, so only tables accepted through containment are counted.
            nestedText += contained;
        }
    }
    std::cout << "[ corpus   ] " << documents << " RTF documents, " << tables << " tables compared: " << same
              << " identical, " << nestedText << " holding nested text python-docx leaves out\n";
    // Requires more than ten RTF documents, so an almost empty corpus cannot pass quietly.
    EXPECT_GT(documents, 10);
}

// Every refusal must name the file, without its directories, in the error message. refused also
// counts listed files that fail only because soffice is absent.
TEST_F(Corpus, MalformedFilesGiveAnErrorNeverACrash) {
    int refused = 0;
    for (const Entry& e : manifest()) {
        if (e.kind != "malformed")
            continue;
        SCOPED_TRACE(e.path);
        const auto readable = kReadableMalformed.find(e.path);
        // For example, "tika/testWordPerfect_42.doc" and the ".docm" entry contain ".doc" and need
        // soffice, while "tika/testODTnotaZipFile.odt" must be read without it.
        const bool needsLibreOffice = readable != kReadableMalformed.end() &&
                                      e.path.find(".doc") != std::string::npos &&
                                      e.path.find("Robert") == std::string::npos;
        try {
            office::readDocument(corpusDir() / e.path);
            // A file that is not listed in kReadableMalformed must throw; reading it without an
            // error is a failure.
            if (readable == kReadableMalformed.end())
                ADD_FAILURE() << "read without an error";
        } catch (const tabvance::Error& error) {
            ++refused;
            // A listed file may be refused only when it needs LibreOffice and soffice is not
            // installed.
            if (readable != kReadableMalformed.end() &&
                !(needsLibreOffice && !office::libreOfficeAvailable()))
                ADD_FAILURE() << "expected to be read (" << readable->second << "), but: " << error.what();
            const std::string name = fs::path(e.path).filename().string();
            EXPECT_NE(std::string(error.what()).find(name), std::string::npos) << error.what();
        }
    }
    std::cout << "[ corpus   ] " << refused << " malformed files refused with a clear error\n";
}

// All doc and rtf entries go through one convertLegacy call. results is matched to paths by index.
// Every file must convert and read back; a matching table count is only counted, not required.
TEST_F(Corpus, LegacyFilesConvertOrFailCleanly) {
    if (!office::libreOfficeAvailable())
        GTEST_SKIP() << "LibreOffice is not installed";
    std::vector<fs::path> inputs;
    std::vector<std::string> paths;
    for (const Entry& e : manifest())
        if (e.kind == "doc" || e.kind == "rtf") {
            inputs.push_back(corpusDir() / e.path);
            paths.push_back(e.path);
        }
    testsupport::TempDir out;
    const auto results = office::convertLegacy(inputs, out.path());
    ASSERT_EQ(results.size(), inputs.size());
    int converted = 0, sameTableCount = 0;
    for (std::size_t i = 0; i < results.size(); ++i) {
        SCOPED_TRACE(paths[i]);
        if (results[i].output.empty()) {
            ADD_FAILURE() << "not converted: " << results[i].error;
            continue;
        }
        ++converted;
        try {
            const office::Document d = office::readDocument(results[i].output);
            // A file with no expectation expects zero tables, as expectation() returns an empty
            // object.
            if (d.tables.size() ==
                static_cast<std::size_t>(
                    expectation(paths[i]).value(QStringLiteral("tables")).toArray().size()))
                ++sameTableCount;
        } catch (const tabvance::Error& error) {
            ADD_FAILURE() << error.what();
        }
    }
    std::cout << "[ corpus   ] " << converted << " of " << inputs.size() << " legacy files converted, "
              << sameTableCount << " with the expected number of tables\n";
}

} // namespace

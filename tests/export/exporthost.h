#pragma once

#include "common/error.h"
#include "export/excel.h"
#include "export/exportrun.h"
#include "tests/support/docxbuilder.h"
#include "tests/support/tempdir.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// The choices of one of the four layouts, with the comma split the tests read back.
inline tabvance::ExportChoices choicesFor(bool tablesOnly, bool singleSheet) {
    tabvance::ExportChoices c;
    c.tablesOnly = tablesOnly;
    c.singleSheet = singleSheet;
    c.perFile = !singleSheet;
    c.split = true;
    c.splitText = QStringLiteral(",");
    return c;
}

// A host that records everything the run shows and answers from a script.
struct RecordingHost final : tabvance::ExportHost {
    std::vector<QString> rows;
    tabvance::ExportChoices options;
    std::vector<double> progressValues;
    std::vector<tabvance::DocumentStarted> started;
    int progressEnds = 0;
    std::vector<tabvance::MousePointerState> pointers;
    std::vector<std::pair<QString, tabvance::MessageStyle>> messages;
    std::deque<tabvance::MessageAnswer> answers;
    std::vector<tabvance::Failure> failures;
    std::vector<tabvance::RunFinished> finished;
    std::function<void()> onYield;
    bool stop = false; // what stopRequested() answers: the user closed the program

    int rowCount() override { return static_cast<int>(rows.size()); }
    QString rowText(int index) override {
        if (index < 1 || index > rowCount())
            throw tabvance::Error("no row " + std::to_string(index));
        return rows[static_cast<std::size_t>(index - 1)];
    }
    tabvance::ExportChoices choices() override { return options; }
    void setProgressValue(double value) override { progressValues.push_back(value); }
    void documentStarted(const tabvance::DocumentStarted& document) override { started.push_back(document); }
    void progressEnded() override { ++progressEnds; }
    void setPointer(tabvance::MousePointerState pointer) override { pointers.push_back(pointer); }
    void yieldEvents() override {
        if (onYield)
            onYield();
    }
    tabvance::MessageAnswer message(const QString& text, tabvance::MessageStyle style) override {
        messages.emplace_back(text, style);
        if (answers.empty())
            return style == YesNo ? No : Ok;
        const tabvance::MessageAnswer answer = answers.front();
        answers.pop_front();
        return answer;
    }
    void reportFailure(const tabvance::Failure& failure) override { failures.push_back(failure); }
    void runFinished(const tabvance::RunFinished& f) override { finished.push_back(f); }
    bool stopRequested() override { return stop; }

    // The documents begun, as the progress bar names them.
    std::vector<QString> captions() const {
        std::vector<QString> texts;
        for (const auto& d : started)
            texts.push_back(tabvance::ProgressCaption(d));
        return texts;
    }
    std::vector<int> failedSteps() const {
        std::vector<int> steps;
        for (const auto& f : failures)
            steps.push_back(f.step);
        return steps;
    }
};

using testsupport::paragraphXml;
using testsupport::tableXml;

// Writes a .docx with that body into dir and returns its path as a list row.
inline QString writeDocx(const testsupport::TempDir& dir, const std::string& name, const std::string& body) {
    const auto path = dir / name;
    testsupport::DocxBuilder().body(body).write(path);
    return QString::fromStdString(path.string());
}

// Captures the instances made visible, and clears the registry's handler afterwards.
struct ShownInstances {
    std::vector<std::shared_ptr<tabvance::ExcelApplication>> shown;
    ShownInstances() {
        tabvance::ExcelRegistry::instance().setShowHandler(
            [this](const std::shared_ptr<tabvance::ExcelApplication>& app) { shown.push_back(app); });
    }
    ~ShownInstances() { tabvance::ExcelRegistry::instance().setShowHandler({}); }
};

inline std::string textAt(const tabvance::office::Worksheet& sheet, int row, int col) {
    const auto value = sheet.cell(row, col);
    if (!value)
        return {};
    if (value->kind == tabvance::office::CellValue::Kind::Number) {
        std::string s = std::to_string(value->number);
        s.erase(s.find_last_not_of('0') + 1);
        if (!s.empty() && s.back() == '.')
            s.pop_back();
        return s;
    }
    return value->text;
}

inline std::vector<std::string> sheetNames(const tabvance::office::Workbook& book) {
    std::vector<std::string> names;
    for (int i = 0; i < book.sheetCount(); ++i)
        names.push_back(book.sheet(i).name());
    return names;
}

// ---- The export run's fixture, shared by the run's test files --------------------------------

inline const QString kDone = QStringLiteral("Done.");

inline tabvance::ExportChoices tables(bool singleSheet) {
    tabvance::ExportChoices c;
    c.tablesOnly = true;
    c.singleSheet = singleSheet;
    c.perFile = !singleSheet;
    return c;
}

inline tabvance::ExportChoices text(bool singleSheet, const QString& split = {}) {
    tabvance::ExportChoices c;
    c.singleSheet = singleSheet;
    c.perFile = !singleSheet;
    c.split = !split.isNull();
    c.splitText = split;
    return c;
}

// The four layouts, for tests that go through each.
struct Layout {
    const char* name;
    tabvance::ExportChoices choices;
};
inline std::vector<Layout> allLayouts() {
    return {{"tables single", tables(true)},
            {"tables per table", tables(false)},
            {"text single", text(true)},
            {"text per file", text(false)}};
}

inline constexpr quint32 kSeed = 20210831;

// The prefix the n-th draw (from 1) of a run seeded with kSeed gives.
inline QString drawnPrefix(int n = 1) {
    tabvance::SheetPrefixDraws draws(kSeed);
    int value = 0;
    for (int i = 0; i < n; ++i)
        value = draws.next();
    return QString::number(value);
}

class ExportRunTest : public ::testing::Test {
protected:
    tabvance::ExportServices services(quint32 seed = kSeed) {
        tabvance::ExportServices s;
        s.sheetSeed = seed;
        return s;
    }
    tabvance::ExportSummary run(quint32 seed = kSeed) {
        tabvance::ExportRun exportRun(host, services(seed));
        return exportRun.run();
    }
    std::vector<QString> messageTexts() const {
        std::vector<QString> texts;
        for (const auto& m : host.messages)
            texts.push_back(m.first);
        return texts;
    }
    // The workbook the last run handed over (fails the test when there is none).
    const tabvance::office::Workbook& result() const {
        if (shown.shown.empty())
            throw tabvance::Error("no workbook was handed over");
        return shown.shown.back()->activeWorkbook();
    }

    testsupport::TempDir dir;
    RecordingHost host;
    ShownInstances shown;
};

// The prefix (possibly empty) with which name is ComposeSheetName of the candidate, or nullopt
// when the name is not made from it: what "named after its document" means.
inline std::optional<QString> prefixOfDerivedName(const QString& name, const QString& candidate, int limit,
                                                  const QString& suffix) {
    qsizetype digits = 0;
    while (digits < name.size() && name[digits].isDigit())
        ++digits;
    for (qsizetype k = 0; k <= digits; ++k)
        if (name == tabvance::ComposeSheetName(candidate, name.left(k), limit, suffix))
            return name.left(k);
    return std::nullopt;
}

// Case-folded, as the workbook compares sheet names.
inline std::string foldedName(const std::string& name) {
    return QString::fromStdString(name).toCaseFolded().toStdString();
}

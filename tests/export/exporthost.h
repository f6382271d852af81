#pragma once

#include "common/error.h"
#include "export/excel.h"
#include "export/exportrun.h"
#include "tests/support/docxbuilder.h"
#include "tests/support/tempdir.h"

#include <deque>
#include <functional>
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
    std::vector<QString> progressTexts;
    std::vector<int> pointers;
    std::vector<std::pair<QString, int>> messages;
    std::deque<int> answers;
    std::vector<tabvance::ExportFailure> failures;
    std::function<void()> onYield;
    bool stop = false;  // what stopRequested() answers: the user closed the program

    int rowCount() override { return static_cast<int>(rows.size()); }
    QString rowText(int index) override {
        if (index < 1 || index > rowCount())
            throw tabvance::Error("no row " + std::to_string(index));
        return rows[static_cast<std::size_t>(index - 1)];
    }
    tabvance::ExportChoices choices() override { return options; }
    void setProgressValue(double value) override { progressValues.push_back(value); }
    void setProgressText(const QString& text) override { progressTexts.push_back(text); }
    void setPointer(int pointer) override { pointers.push_back(pointer); }
    void yieldEvents() override {
        if (onYield)
            onYield();
    }
    int message(const QString& text, int style) override {
        messages.emplace_back(text, style);
        if (answers.empty())
            return style == YesNo ? No : Ok;
        const int answer = answers.front();
        answers.pop_front();
        return answer;
    }
    void reportFailure(const tabvance::ExportFailure& failure) override { failures.push_back(failure); }
    bool stopRequested() override { return stop; }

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

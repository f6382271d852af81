#pragma once

#include "app/form1.h"
#include "export/exportrun.h"

#include <vector>

// The run's view of the main window: the list's rows, the options, the progress bar, the
// pointer, the boxes.
class Form1ExportHost final : public tabvance::ExportHost {
public:
    explicit Form1ExportHost(Form1& form) : m_form(form) {}

    int rowCount() override;
    QString rowText(int index) override;
    tabvance::ExportChoices choices() override { return m_form.exportOptions(); }
    void setProgressValue(double value) override;
    void documentStarted(const tabvance::DocumentStarted& document) override;
    void progressEnded() override;
    void setPointer(tabvance::MousePointerState pointer) override;
    void yieldEvents() override;
    tabvance::MessageAnswer message(const QString& text, tabvance::MessageStyle style) override;
    void reportFailure(const tabvance::Failure& failure) override;
    void runFinished(const tabvance::RunFinished& finished) override;
    bool stopRequested() override { return m_form.unloaded(); }

    // A new run: its first document failure is shown again, and its report starts empty.
    void beginRun() {
        m_quietDocuments = false;
        m_problems.clear();
    }

private:
    Form1& m_form;
    // The user chose not to see the run's further document failures in boxes.
    bool m_quietDocuments = false;
    // Every failure and cut of the run in hand, for its report.
    std::vector<tabvance::Failure> m_problems;
};

#pragma once

#include "app/workbookwindow.h"
#include "export/excel.h"
#include "office/workbook/workbook.h"
#include "tests/support/scripteddialogs.h"
#include "tests/support/tempdir.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

inline void deleteClosedWindows() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// A workbook of its own spreadsheet instance, shown in a workbook window by open(); every
// window is gone and no instance runs after each test.
class WorkbookWindowTest : public ::testing::Test {
protected:
    ScriptedDialogs dialogs;
    testsupport::TempDir dir;
    std::shared_ptr<tabvance::ExcelApplication> app = tabvance::ExcelApplication::create();
    tabvance::office::Workbook* book = &app->addWorkbook();
    std::vector<QPointer<WorkbookWindow>> windows;

    // The window takes the instance over, as the show handler does: from then on only the
    // window keeps it running.
    WorkbookWindow* open() {
        auto* window = new WorkbookWindow(std::move(app), dialogs);
        windows.emplace_back(window);
        window->show();
        QCoreApplication::processEvents();
        return window;
    }

    QString pathOf(const std::string& name) const { return QString::fromStdString((dir / name).string()); }

    void TearDown() override {
        tabvance::ExcelRegistry::instance().setShowHandler(nullptr);
        for (const QPointer<WorkbookWindow>& w : windows)
            delete w.data();
        if (app)
            app->quit();
        deleteClosedWindows();
        EXPECT_EQ(WorkbookWindow::openCount(), 0);
        EXPECT_FALSE(tabvance::IsExcelRunning());
    }
};

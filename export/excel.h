#pragma once

#include "office/workbook/workbook.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tabvance {

// One spreadsheet instance: its workbooks (the last added or opened is active), the members the
// export run calls, and whether it has been shown to the user. An instance that has not quit is
// "running": the registry finds it again, as the old program found a running Excel.
class ExcelApplication : public std::enable_shared_from_this<ExcelApplication> {
public:
    // Creates an instance and registers it as running.
    static std::shared_ptr<ExcelApplication> create();
    ~ExcelApplication();
    ExcelApplication(const ExcelApplication&) = delete;
    ExcelApplication& operator=(const ExcelApplication&) = delete;

    // The application's name, its default value.
    static const std::string& applicationName();
    const std::string& name() const { return applicationName(); }

    // Workbooks.add: a new workbook ("Book1", "Book2", … across the process), made active.
    office::Workbook& addWorkbook();
    // Workbooks.Open of a delimited text file (format 6, one delimiter character): the file's
    // lines become rows and every delimiter ends a cell. What the sheet limits keep out is not
    // an error here: the workbook holds what fits and lastImport() says what was left out, so
    // the caller can still use the rest and name the document it came from.
    office::Workbook& openDelimitedText(const std::filesystem::path& file, char32_t delimiter);
    const office::TextImportReport& lastImport() const { return m_lastImport; }
    office::Workbook& activeWorkbook(); // throws tabvance::Error when there is none
    bool hasWorkbook() const { return !m_workbooks.empty(); }
    const std::vector<std::shared_ptr<office::Workbook>>& workbooks() const { return m_workbooks; }

    // ActiveWorkbook.ActiveSheet.Paste: the clipboard's block at the active cell. What the
    // sheet's limits keep out is cut, not refused: the sheet holds what fits and the report
    // says what was cut, for the caller to tell whose content it was.
    office::PasteReport paste();
    // ActiveWorkbook.ActiveSheet.UsedRange.Copy.
    void copyUsedRange();
    // ActiveWorkbook.ActiveSheet.Range(a1).Select.
    void selectCell(const std::string& a1);

    bool visible() const { return m_visible; }
    // Visible = true hands the instance to whoever shows workbooks to the user (the workbook
    // window, or the command line's output file); each call shows its current state again.
    void setVisible(bool visible);
    bool displayAlerts() const { return m_displayAlerts; }
    void setDisplayAlerts(bool on) { m_displayAlerts = on; }

    // Quit: the instance ends; it is no longer running and its workbooks are dropped.
    void quit();
    bool hasQuit() const { return m_quit; }

private:
    ExcelApplication() = default;
    void checkRunning() const;

    std::vector<std::shared_ptr<office::Workbook>> m_workbooks;
    office::TextImportReport m_lastImport;
    bool m_visible = false;
    bool m_displayAlerts = true;
    bool m_quit = false;
};

// Every instance of this process that has not quit, and who shows an instance made visible.
class ExcelRegistry {
public:
    static ExcelRegistry& instance();

    // The most recent running instance (the lookup of the running object), or null.
    std::shared_ptr<ExcelApplication> attach() const;
    std::size_t runningCount() const;

    using ShowHandler = std::function<void(const std::shared_ptr<ExcelApplication>&)>;
    void setShowHandler(ShowHandler handler) { m_show = std::move(handler); }

private:
    friend class ExcelApplication;
    void add(const std::shared_ptr<ExcelApplication>& app);
    void remove(const ExcelApplication* app);
    void show(const std::shared_ptr<ExcelApplication>& app) const;

    mutable std::vector<std::weak_ptr<ExcelApplication>> m_running;
    ShowHandler m_show;
};

// True when a running instance can be attached to and answers with our application's name.
bool IsExcelRunning();

} // namespace tabvance

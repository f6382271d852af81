/*
 * Runs spreadsheet instances in the process: ExcelApplication holds workbooks (the last one is
 * active) and uses the shared Clipboard for copy and paste. ExcelRegistry keeps weak pointers to
 * the instances, so attach() finds the newest one that has not quit. Visible instances are passed
 * to the registry's show handler.
 */
#include "export/excel.h"

#include "common/error.h"
#include "export/clipboard.h"

#include <algorithm>
#include <atomic>

namespace tabvance {

namespace {

std::string nextBookName() {
    // The counter is shared by all instances, so book names never repeat within a process: the
    // first is Book1.
    static std::atomic<int> counter{0};
    return "Book" + std::to_string(++counter);
}

} // namespace

std::shared_ptr<ExcelApplication> ExcelApplication::create() {
    // The constructor is private, so make_shared cannot reach it; create is the only way to get an
    // owned instance, and shared_from_this needs that ownership.
    std::shared_ptr<ExcelApplication> app(new ExcelApplication());
    ExcelRegistry::instance().add(app);
    return app;
}

// By now the weak pointer to this has expired, so remove drops it as an expired entry.
ExcelApplication::~ExcelApplication() { ExcelRegistry::instance().remove(this); }

const std::string& ExcelApplication::applicationName() {
    static const std::string name = "Tabvance Workbook";
    return name;
}

void ExcelApplication::checkRunning() const {
    if (m_quit)
        throw Error("The spreadsheet instance has already quit");
}

office::Workbook& ExcelApplication::addWorkbook() {
    checkRunning();
    auto book = std::make_shared<office::Workbook>();
    book->setName(nextBookName());
    m_workbooks.push_back(book);
    return *book;
}

office::Workbook& ExcelApplication::openDelimitedText(const std::filesystem::path& file, char32_t delimiter) {
    checkRunning();
    // Cleared before the import, so the report describes only this file.
    m_lastImport = {};
    std::unique_ptr<office::Workbook> book = office::importDelimitedText(file, delimiter, m_lastImport);
    m_workbooks.push_back(std::shared_ptr<office::Workbook>(std::move(book)));
    return *m_workbooks.back();
}

office::Workbook& ExcelApplication::activeWorkbook() {
    checkRunning();
    if (m_workbooks.empty())
        throw Error("There is no active workbook");
    // The last workbook added or opened is the active one.
    return *m_workbooks.back();
}

office::PasteReport ExcelApplication::paste() {
    return activeWorkbook().activeSheet().pasteWhatFits(Clipboard::instance().block());
}

void ExcelApplication::copyUsedRange() {
    Clipboard::instance().put(activeWorkbook().activeSheet().copyUsedRange());
}

void ExcelApplication::selectCell(const std::string& a1) { activeWorkbook().activeSheet().select(a1); }

void ExcelApplication::setVisible(bool visible) {
    checkRunning();
    m_visible = visible;
    // Each call with true passes the instance to the show handler again.
    if (visible)
        ExcelRegistry::instance().show(shared_from_this());
}

void ExcelApplication::quit() {
    if (m_quit)
        return;
    // A second quit returns early; after this every checked member throws and the registry no
    // longer lists the instance.
    m_quit = true;
    m_visible = false;
    m_workbooks.clear();
    ExcelRegistry::instance().remove(this);
}

ExcelRegistry& ExcelRegistry::instance() {
    static ExcelRegistry registry;
    return registry;
}

void ExcelRegistry::add(const std::shared_ptr<ExcelApplication>& app) { m_running.push_back(app); }

void ExcelRegistry::remove(const ExcelApplication* app) {
    // Entries that have expired are dropped along with this instance's entry.
    std::erase_if(m_running, [app](const std::weak_ptr<ExcelApplication>& w) {
        const auto locked = w.lock();
        return !locked || locked.get() == app;
    });
}

std::shared_ptr<ExcelApplication> ExcelRegistry::attach() const {
    // Searches from newest to oldest, skipping instances that have quit but are still held
    // somewhere.
    for (auto it = m_running.rbegin(); it != m_running.rend(); ++it)
        if (auto app = it->lock(); app && !app->hasQuit())
            return app;
    return nullptr;
}

std::size_t ExcelRegistry::runningCount() const {
    return static_cast<std::size_t>(std::count_if(m_running.begin(), m_running.end(), [](const auto& w) {
        const auto app = w.lock();
        return app && !app->hasQuit();
    }));
}

void ExcelRegistry::show(const std::shared_ptr<ExcelApplication>& app) const {
    if (m_show)
        m_show(app);
}

bool IsExcelRunning() {
    try {
        const std::shared_ptr<ExcelApplication> app = ExcelRegistry::instance().attach();
        return app && app->name() == ExcelApplication::applicationName();
    } catch (...) {
        return false;
    }
}

} // namespace tabvance

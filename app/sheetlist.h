#pragma once

#include <QDialog>
#include <QString>

#include <vector>

class QLineEdit;
class QListWidget;

// The list of a workbook's sheets, filtered as the user types by the sheet's name or its
// document's: the way to any of thousands of sheets without passing their tabs one by one.
class SheetList : public QDialog {
    Q_OBJECT
public:
    struct Entry {
        QString name;
        QString source; // the document's path, or empty
    };

    explicit SheetList(std::vector<Entry> entries, QWidget* parent = nullptr);

    // Shows the list with every sheet, the sheet of that tab selected, the filter empty.
    void showAt(int tab);
    // Shows only the sheets whose name or document contains text (regardless of case).
    void filter(const QString& text);

    QLineEdit* filterBox() const { return m_filter; }
    QListWidget* list() const { return m_list; }

Q_SIGNALS:
    // The user chose the sheet of this tab (Enter or a double click); the list then closes.
    void sheetChosen(int tab);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void choose();
    void selectFirstShown();

    std::vector<Entry> m_entries;
    QLineEdit* m_filter = nullptr;
    QListWidget* m_list = nullptr;
};

#pragma once

#include <QString>
#include <QWidget>

class QLineEdit;
class QTextEdit;

// The line above a sheet's grid that shows the current cell as a spreadsheet's formula bar
// does: its address, and its whole text, which the grid may show cut short or not at all. A
// multi-line text makes the line grow to a few lines, then scroll. Read-only; the text can be
// selected and copied.
class CellLine : public QWidget {
    Q_OBJECT
public:
    // The most lines the text shows before it scrolls.
    static constexpr int kMaxLines = 5;

    explicit CellLine(QWidget* parent = nullptr);

    void showCell(const QString& address, const QString& text);
    QString address() const;
    QString text() const;

    QLineEdit* addressField() const { return m_address; }
    QTextEdit* textField() const { return m_text; }
    // Lines of text the field has room for now.
    int visibleLines() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fitHeight();

    QLineEdit* m_address = nullptr;
    QTextEdit* m_text = nullptr;
};

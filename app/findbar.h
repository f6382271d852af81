#pragma once

#include <QString>
#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QToolButton;

// The bar under a workbook's sheets that Ctrl+F opens: the text to find, Next and Previous,
// Match case, and a line that says how the last search went. Enter finds the next cell,
// Shift+Enter the previous one, Escape closes the bar.
class FindBar : public QWidget {
    Q_OBJECT
public:
    explicit FindBar(QWidget* parent = nullptr);

    QString text() const;
    bool matchCase() const;
    // Shows the bar with its text selected, ready to type over.
    void open();
    // How the last search went ("" when there is nothing to say).
    void setResult(const QString& result);
    QString result() const;

    QLineEdit* textField() const { return m_text; }
    QCheckBox* matchCaseBox() const { return m_matchCase; }
    QToolButton* nextButton() const { return m_next; }
    QToolButton* previousButton() const { return m_previous; }

Q_SIGNALS:
    void findRequested(bool forward);
    void closed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QLineEdit* m_text = nullptr;
    QToolButton* m_next = nullptr;
    QToolButton* m_previous = nullptr;
    QCheckBox* m_matchCase = nullptr;
    QLabel* m_result = nullptr;
};

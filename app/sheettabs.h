#pragma once

#include <QString>
#include <QWidget>

#include <vector>

class QToolButton;

// The sheet tabs under the grid. A workbook may hold tens of thousands of sheets, so the strip
// measures every tab once when it is filled and afterwards paints, hit-tests and scrolls only
// the tabs in view: choosing a tab costs the same with 10 tabs as with 10,000. (A tab bar that
// lays out all its tabs whenever one is added or chosen does not keep up at that scale.)
//
// A click chooses a tab, the wheel and the arrow buttons at the end scroll the strip, Left and
// Right choose the tab beside the current one when the strip has the focus, and a tab's tooltip
// is the text given for it.
class SheetTabs : public QWidget {
    Q_OBJECT
public:
    struct Tab {
        QString text;
        QString toolTip;
    };

    explicit SheetTabs(QWidget* parent = nullptr);

    // Replaces every tab at once and makes current one current, without currentChanged.
    void setTabs(std::vector<Tab> tabs, int current);

    int count() const { return static_cast<int>(m_tabs.size()); }
    int currentIndex() const { return m_current; }
    // Makes the tab current and scrolls it into view; emits currentChanged when it changes.
    void setCurrentIndex(int index);
    QString tabText(int index) const;
    QString tabToolTip(int index) const;
    // Where the tab is in the strip's coordinates as it is scrolled now (it may lie outside).
    QRect tabRect(int index) const;
    // The tab at a point of the strip, or -1.
    int tabAt(const QPoint& point) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void currentChanged(int index);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // Width of the strip that shows tabs (without the scroll buttons).
    int tabArea() const;
    // Measures every tab at the current font and style.
    void measure();
    void scrollTo(int offset);
    void ensureVisible(int index);
    void updateButtons();
    QString shownText(int index) const;

    std::vector<Tab> m_tabs;
    std::vector<int> m_left; // each tab's left edge in the unscrolled strip; one more entry for the end
    int m_tabHeight = 0;
    int m_current = -1;
    int m_offset = 0; // how far the strip is scrolled to the left
    int m_wheel = 0;  // wheel travel not yet turned into a step
    QToolButton* m_back = nullptr;
    QToolButton* m_forward = nullptr;
};

/*
 * Paints a strip of sheet tabs with the style's tab primitives without a QTabBar. Each tab's left
 * edge is kept as a running sum, measured once by measure(). Painting, hit-testing, scrolling and
 * wheel steps find tabs by binary search over those edges and the scroll offset instead of laying
 * out every tab. Two scroll buttons at the right show only when the tabs are wider than the strip,
 * and tabArea leaves them out. setTabs, font and style changes go through measure, then
 * updateButtons, then scrollTo; a resize redoes the buttons and keeps the current tab in view.
 */
#include "app/sheettabs.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionTab>
#include <QTabBar>
#include <QToolButton>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>

namespace {

// A tab of the strip as the style draws a tab of a document-mode tab bar below its page.
QStyleOptionTab tabOption(const QWidget* strip) {
    // initFrom copies the strip's hover and focus state. Both are cleared so no tab looks hovered,
    // and paintEvent gives focus to the current tab alone.
    QStyleOptionTab option;
    option.initFrom(strip);
    option.state &= ~(QStyle::State_MouseOver | QStyle::State_HasFocus);
    option.shape = QTabBar::RoundedSouth;
    option.documentMode = true;
    return option;
}

} // namespace

SheetTabs::SheetTabs(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Each button scrolls by half the width that shows tabs, such as 200 pixels of a 400-pixel
    // area, and repeats while held. With no focus of its own, a click leaves the keyboard on the
    // strip.
    const auto makeButton = [this](Qt::ArrowType arrow, const QString& tip, int direction) {
        auto* button = new QToolButton(this);
        button->setArrowType(arrow);
        button->setAutoRaise(true);
        button->setAutoRepeat(true);
        button->setFocusPolicy(Qt::NoFocus);
        button->setToolTip(tip);
        button->hide();
        connect(button, &QToolButton::clicked, this,
                [this, direction] { scrollTo(m_offset + direction * tabArea() / 2); });
        return button;
    };
    m_back = makeButton(Qt::LeftArrow, tr("Scroll the sheet tabs left"), -1);
    m_forward = makeButton(Qt::RightArrow, tr("Scroll the sheet tabs right"), 1);
    // measure() runs after both buttons exist, since updateButtons sizes and shows them.
    measure();
}

void SheetTabs::setTabs(std::vector<Tab> tabs, int current) {
    m_tabs = std::move(tabs);
    // An empty list leaves no current tab (-1); any other index is clamped, so 9 among three tabs
    // becomes 2. The offset is reset before measuring, so the strip starts at the first tab and
    // then scrolls to the current one.
    m_current = m_tabs.empty() ? -1 : std::clamp(current, 0, count() - 1);
    m_offset = 0;
    measure();
    if (m_current >= 0)
        ensureVisible(m_current);
    update();
}

QString SheetTabs::shownText(int index) const {
    // "&" in a sheet's name is a letter of the name, not a mnemonic.
    QString text = m_tabs[static_cast<std::size_t>(index)].text;
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

void SheetTabs::measure() {
    QStyleOptionTab option = tabOption(this);
    const int hspace = style()->pixelMetric(QStyle::PM_TabBarTabHSpace, &option, this);
    const int vspace = style()->pixelMetric(QStyle::PM_TabBarTabVSpace, &option, this);
    const QFontMetrics metrics = fontMetrics();
    // The style adds the same frame to every tab of a strip; it is asked once, not once a tab.
    option.text = QStringLiteral("Sheet1");
    const QSize sample(metrics.horizontalAdvance(option.text) + hspace, metrics.height() + vspace);
    const QSize framed = style()->sizeFromContents(QStyle::CT_TabBarTab, &option, sample, this);
    m_tabHeight = framed.height();
    // The frame is everything the style adds around the text: a sample of 40 pixels of text framed
    // to 64 gives 24.
    const int frame = framed.width() - metrics.horizontalAdvance(option.text);
    // Running sums with one entry more than there are tabs. Tabs of 40 and 42 pixels of text give
    // {0, 64, 130}, and an empty strip keeps {0}, which back() relies on.
    m_left.assign(m_tabs.size() + 1, 0);
    for (std::size_t i = 0; i < m_tabs.size(); ++i)
        m_left[i + 1] = m_left[i] + metrics.horizontalAdvance(m_tabs[i].text) + frame;
    // The total width may have changed, so the buttons and the offset's range follow, and the
    // layout is told the size hint changed.
    updateButtons();
    updateGeometry();
}

// The back button is the left one of the pair, so its x is where the tab area ends.
int SheetTabs::tabArea() const { return m_back->isHidden() ? width() : m_back->x(); }

void SheetTabs::updateButtons() {
    // The buttons show only when the tabs are wider than the whole strip, and each is square, at
    // least a tab high. Visibility is set before scrollTo so that it clamps the offset to the
    // right area.
    const bool scrolls = m_left.back() > width();
    const int side =
        std::max(m_tabHeight, style()->pixelMetric(QStyle::PM_TabBarScrollButtonWidth, nullptr, this));
    m_back->setGeometry(width() - 2 * side, 0, side, height());
    m_forward->setGeometry(width() - side, 0, side, height());
    m_back->setVisible(scrolls);
    m_forward->setVisible(scrolls);
    scrollTo(m_offset);
}

void SheetTabs::scrollTo(int offset) {
    // The offset runs from 0 to the tabs' width less the area: 1000 pixels of tabs in 400 give 0
    // to 600. The buttons' enabled state is set even when the offset does not change.
    const int most = std::max(0, m_left.back() - tabArea());
    offset = std::clamp(offset, 0, most);
    m_back->setEnabled(offset > 0);
    m_forward->setEnabled(offset < most);
    if (offset == m_offset)
        return;
    m_offset = offset;
    update();
}

void SheetTabs::ensureVisible(int index) {
    const QRect rect = tabRect(index);
    // A tab cut at the left is scrolled to the left edge. A tab cut at the right is scrolled until
    // its right pixel is the area's last one: right 450 in an area of 400 scrolls by 51, as
    // QRect's right is left plus width less one.
    if (rect.left() < 0)
        scrollTo(m_offset + rect.left());
    else if (rect.right() >= tabArea())
        scrollTo(m_offset + rect.right() + 1 - tabArea());
}

void SheetTabs::setCurrentIndex(int index) {
    // An index out of range is ignored. Choosing the current tab again still scrolls it into view.
    if (index < 0 || index >= count())
        return;
    ensureVisible(index);
    if (index == m_current)
        return;
    m_current = index;
    update();
    Q_EMIT currentChanged(index);
}

QString SheetTabs::tabText(int index) const {
    return index >= 0 && index < count() ? m_tabs[static_cast<std::size_t>(index)].text : QString();
}

QString SheetTabs::tabToolTip(int index) const {
    return index >= 0 && index < count() ? m_tabs[static_cast<std::size_t>(index)].toolTip : QString();
}

QRect SheetTabs::tabRect(int index) const {
    if (index < 0 || index >= count())
        return {};
    const auto i = static_cast<std::size_t>(index);
    return {m_left[i] - m_offset, 0, m_left[i + 1] - m_left[i], m_tabHeight};
}

int SheetTabs::tabAt(const QPoint& point) const {
    // Points over the scroll buttons or outside the strip hit no tab.
    if (point.x() < 0 || point.x() >= tabArea() || point.y() < 0 || point.y() >= height())
        return -1;
    // upper_bound finds the first left edge past the point in the unscrolled strip, and the tab
    // before it holds the point. With {0, 64, 130}, 70 gives tab 1, and 130 or more gives the
    // count, which is no tab.
    const auto after = std::upper_bound(m_left.begin(), m_left.end(), point.x() + m_offset);
    const int index = static_cast<int>(after - m_left.begin()) - 1;
    return index < count() ? index : -1;
}

QSize SheetTabs::sizeHint() const {
    // Thousands of tabs do not ask for a window as wide as all of them.
    return {std::clamp(m_left.back(), 200, 600), m_tabHeight};
}

QSize SheetTabs::minimumSizeHint() const { return {4 * m_tabHeight, m_tabHeight}; }

bool SheetTabs::event(QEvent* event) {
    // Passing tabRect makes the tip go when the mouse leaves that tab. A tab without a tooltip
    // hides any tip already shown.
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const int index = tabAt(help->pos());
        if (index >= 0 && !tabToolTip(index).isEmpty())
            QToolTip::showText(help->globalPos(), tabToolTip(index), this, tabRect(index));
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

void SheetTabs::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QStyleOptionTabBarBase base;
    base.initFrom(this);
    base.shape = QTabBar::RoundedSouth;
    base.documentMode = true;
    // The base line runs across the whole strip; the current tab's visible part tells the style
    // where the line meets the selected tab, and it is empty when there is no current tab.
    base.rect = QRect(0, 0, width(), style()->pixelMetric(QStyle::PM_TabBarBaseOverlap, nullptr, this));
    base.tabBarRect = tabRect(m_current).intersected(rect());
    base.selectedTabRect = base.tabBarRect;
    style()->drawPrimitive(QStyle::PE_FrameTabBarBase, &base, &painter, this);

    // Clipping to the tab area keeps tabs from painting under the scroll buttons.
    painter.setClipRect(0, 0, tabArea(), height());
    // Only the tabs in view: the first one whose right edge passes the left of the strip on.
    const auto first = std::upper_bound(m_left.begin(), m_left.end(), m_offset);
    // For example, offset 70 with {0, 64, 130} gives from 1: tab 1, from 64 to 130, is partly in
    // view.
    const int from = std::max(0, static_cast<int>(first - m_left.begin()) - 1);
    QStyleOptionTab option = tabOption(this);
    const auto draw = [&](int i) {
        option.rect = tabRect(i);
        option.text = shownText(i);
        // position and selectedPosition let the style join a tab's edges to its neighbours and to
        // the current tab.
        option.position = count() == 1       ? QStyleOptionTab::OnlyOneTab
                          : i == 0           ? QStyleOptionTab::Beginning
                          : i == count() - 1 ? QStyleOptionTab::End
                                             : QStyleOptionTab::Middle;
        option.selectedPosition = i - 1 == m_current   ? QStyleOptionTab::PreviousIsSelected
                                  : i + 1 == m_current ? QStyleOptionTab::NextIsSelected
                                                       : QStyleOptionTab::NotAdjacent;
        option.state.setFlag(QStyle::State_Selected, i == m_current);
        option.state.setFlag(QStyle::State_HasFocus, i == m_current && hasFocus());
        style()->drawControl(QStyle::CE_TabBarTab, &option, &painter, this);
    };
    // The loop stops at the first tab that starts past the area.
    for (int i = from; i < count() && tabRect(i).left() < tabArea(); ++i)
        if (i != m_current)
            draw(i);
    // The current tab last: it overlaps its neighbours.
    if (m_current >= 0 && tabRect(m_current).intersects(QRect(0, 0, tabArea(), height())))
        draw(m_current);
}

void SheetTabs::mousePressEvent(QMouseEvent* event) {
    // Only the left button chooses a tab; other buttons and clicks on no tab go to QWidget.
    const int index = event->button() == Qt::LeftButton ? tabAt(event->position().toPoint()) : -1;
    if (index < 0) {
        QWidget::mousePressEvent(event);
        return;
    }
    setCurrentIndex(index);
    event->accept();
}

void SheetTabs::wheelEvent(QWheelEvent* event) {
    // One notch of a wheel moves the strip by a tab; a touchpad's small steps add up to one.
    const QPoint delta = event->angleDelta();
    // The larger axis counts, so a sideways swipe scrolls as a vertical wheel does.
    m_wheel += std::abs(delta.x()) > std::abs(delta.y()) ? delta.x() : delta.y();
    // The tab under the strip's left edge. It is asked again each step, since scrollTo moves the
    // offset.
    const auto firstShown = [this] {
        return static_cast<int>(std::upper_bound(m_left.begin(), m_left.end(), m_offset) - m_left.begin()) -
               1;
    };
    // A step towards earlier tabs lines up a tab cut at the left with the edge, or else the tab
    // before it. A step towards later tabs lines up the next tab's left edge, with scrollTo
    // clamping it. Travel of 250 makes two steps and keeps 10.
    for (; m_wheel >= 120; m_wheel -= 120)
        scrollTo(m_left[static_cast<std::size_t>(
            std::max(0, firstShown() - (tabRect(firstShown()).left() < 0 ? 0 : 1)))]);
    for (; m_wheel <= -120; m_wheel += 120)
        scrollTo(m_left[static_cast<std::size_t>(std::min(count(), firstShown() + 1))]);
    event->accept();
}

void SheetTabs::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Left:
            // Left on the first tab and Right on the last give indexes out of range, which
            // setCurrentIndex ignores; the key is still accepted.
            setCurrentIndex(m_current - 1);
            break;
        case Qt::Key_Right:
            setCurrentIndex(m_current + 1);
            break;
        case Qt::Key_Home:
            setCurrentIndex(0);
            break;
        case Qt::Key_End:
            setCurrentIndex(count() - 1);
            break;
        default:
            QWidget::keyPressEvent(event);
            return;
    }
    event->accept();
}

void SheetTabs::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The width decides whether the buttons show and how far the strip can scroll; then the
    // current tab is kept in view.
    updateButtons();
    if (m_current >= 0)
        ensureVisible(m_current);
}

void SheetTabs::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Text widths and the style's tab frame depend on font and style, so every tab is measured
    // again.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        measure();
}

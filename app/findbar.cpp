/*
 * Lays out the find bar's widgets and turns its buttons and keys into findRequested(forward) and
 * closed signals. The owner runs the search and reports back through setResult. Editing the text
 * or toggling Match case clears the result line, since it described the previous search.
 */
#include "app/findbar.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

FindBar::FindBar(QWidget* parent) : QWidget(parent) {
    auto* label = new QLabel(tr("Find:"), this);
    m_text = new QLineEdit(this);
    m_text->setClearButtonEnabled(true);
    m_text->setPlaceholderText(tr("Text in any cell of any sheet"));
    // Watching the field's key presses catches Enter before the line edit handles it.
    m_text->installEventFilter(this);
    label->setBuddy(m_text);
    m_next = new QToolButton(this);
    m_next->setText(tr("&Next"));
    m_next->setToolTip(tr("Find the next cell (Enter)"));
    m_previous = new QToolButton(this);
    m_previous->setText(tr("&Previous"));
    m_previous->setToolTip(tr("Find the previous cell (Shift+Enter)"));
    m_matchCase = new QCheckBox(tr("&Match case"), this);
    m_result = new QLabel(this);
    auto* close = new QToolButton(this);
    close->setText(QStringLiteral("\u00D7"));
    close->setAutoRaise(true);
    close->setToolTip(tr("Close the find bar (Esc)"));
    // The close button shows only a glyph, so it carries a name for screen readers.
    close->setAccessibleName(tr("Close"));

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->addWidget(label);
    layout->addWidget(m_text, 1);
    layout->addWidget(m_previous);
    layout->addWidget(m_next);
    layout->addWidget(m_matchCase);
    layout->addWidget(m_result, 1);
    layout->addWidget(close);

    connect(m_next, &QToolButton::clicked, this, [this] { Q_EMIT findRequested(true); });
    connect(m_previous, &QToolButton::clicked, this, [this] { Q_EMIT findRequested(false); });
    // A result line about other text or another case setting would mislead, so any change clears
    // it.
    connect(m_text, &QLineEdit::textChanged, this, [this] { setResult({}); });
    connect(m_matchCase, &QCheckBox::toggled, this, [this] { setResult({}); });
    connect(close, &QToolButton::clicked, this, [this] {
        // Hidden before closed is emitted, so receivers already see the bar gone.
        hide();
        Q_EMIT closed();
    });
}

QString FindBar::text() const { return m_text->text(); }

bool FindBar::matchCase() const { return m_matchCase->isChecked(); }

void FindBar::open() {
    show();
    m_text->setFocus(Qt::ShortcutFocusReason);
    // Selecting the old text lets a new search be typed straight over it.
    m_text->selectAll();
}

void FindBar::setResult(const QString& result) { m_result->setText(result); }

QString FindBar::result() const { return m_result->text(); }

bool FindBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_text && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Shift turns Enter into a backward search; consuming the key keeps it from reaching
            // the field or its parent widgets.
            Q_EMIT findRequested(!(key->modifiers() & Qt::ShiftModifier));
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void FindBar::keyPressEvent(QKeyEvent* event) {
    // Escape reaches the bar from any child that does not use it, so it closes the bar wherever
    // focus is inside.
    if (event->key() == Qt::Key_Escape) {
        hide();
        Q_EMIT closed();
        return;
    }
    QWidget::keyPressEvent(event);
}

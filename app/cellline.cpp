/*
 * Shows a cell's address and text side by side in read-only fields, the text field sized to its
 * wrapped text. fitHeight sets that height from the document's laid-out size, between one line and
 * kMaxLines lines. It runs at construction, on every showCell and on every resize of the text
 * viewport, because a change of width rewraps the text and changes its height.
 */
#include "app/cellline.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QTextDocument>
#include <QTextEdit>

#include <algorithm>
#include <cmath>

CellLine::CellLine(QWidget* parent) : QWidget(parent) {
    m_address = new QLineEdit(this);
    m_address->setReadOnly(true);
    m_address->setAlignment(Qt::AlignCenter);
    // Tab skips the field, but a click still gives it focus for selecting and copying.
    m_address->setFocusPolicy(Qt::ClickFocus);
    m_address->setAccessibleName(tr("Cell address"));
    // Room for the longest address, XFD1048576.
    m_address->setFixedWidth(m_address->fontMetrics().horizontalAdvance(QStringLiteral("XFD10485760")) + 16);

    m_text = new QTextEdit(this);
    m_text->setReadOnly(true);
    m_text->setAcceptRichText(false);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_text->setFocusPolicy(Qt::ClickFocus);
    m_text->setLineWrapMode(QTextEdit::WidgetWidth);
    m_text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_text->setAccessibleName(tr("Cell text"));
    m_text->document()->setDocumentMargin(2);
    // The viewport's resizes are watched because its width decides where the text wraps.
    m_text->viewport()->installEventFilter(this);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(4);
    layout->addWidget(m_address, 0, Qt::AlignTop);
    layout->addWidget(m_text, 1);
    // A fixed height keeps the address one line tall, aligned with the top line of the text while
    // the text field grows.
    m_address->setFixedHeight(m_address->sizeHint().height());
    fitHeight();
}

void CellLine::showCell(const QString& address, const QString& text) {
    m_address->setText(address);
    // Setting equal text again would reset the user's selection and scroll position.
    if (text != m_text->toPlainText())
        m_text->setPlainText(text);
    fitHeight();
}

QString CellLine::address() const { return m_address->text(); }

QString CellLine::text() const { return m_text->toPlainText(); }

int CellLine::visibleLines() const {
    // Whole lines only: a viewport of 100 pixels with margins of 2 and a line spacing of 16 gives
    // (100 - 4) / 16 = 6.
    const int margins = 2 * static_cast<int>(m_text->document()->documentMargin());
    return (m_text->viewport()->height() - margins) / m_text->fontMetrics().lineSpacing();
}

bool CellLine::eventFilter(QObject* watched, QEvent* event) {
    // A narrower field wraps the text onto more lines.
    if (watched == m_text->viewport() && event->type() == QEvent::Resize)
        fitHeight();
    return QWidget::eventFilter(watched, event);
}

void CellLine::fitHeight() {
    QTextDocument* document = m_text->document();
    // The document is laid out at the viewport's current width, so its height counts the wrapped
    // lines.
    document->setTextWidth(m_text->viewport()->width());
    const int line = m_text->fontMetrics().lineSpacing();
    const int margins = 2 * static_cast<int>(document->documentMargin());
    // With a line spacing of 16 and margins of 4, a document 50.3 pixels high becomes 51, inside
    // the range 20 to 84; taller text stops at 84 and scrolls.
    const int wanted = std::clamp(static_cast<int>(std::ceil(document->size().height())), line + margins,
                                  kMaxLines * line + margins);
    const int height = wanted + 2 * m_text->frameWidth();
    // Never below the address field beside it: a one-line text lines up with it.
    const int fixed = std::max(height, m_address->sizeHint().height());
    // A height change resizes the viewport and calls this again through the filter; setting it
    // only when it differs ends that loop.
    if (m_text->height() != fixed || m_text->minimumHeight() != fixed)
        m_text->setFixedHeight(fixed);
}

/*
 * Runs a non-modal sheet picker: a filter box narrows a list whose rows match the entries one to
 * one, so a row number is the tab number emitted on a choice. Typing refilters, Up, Down and the
 * page keys in the box are forwarded to the list, and Enter or activation chooses the current
 * visible row.
 */
#include "app/sheetlist.h"

#include "app/screenroom.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

SheetList::SheetList(std::vector<Entry> entries, QWidget* parent)
    : QDialog(parent), m_entries(std::move(entries)) {
    setObjectName(QStringLiteral("SheetList"));
    setWindowTitle(tr("Go to Sheet"));
    setModal(false);
    m_filter = new QLineEdit(this);
    m_filter->setObjectName(QStringLiteral("SheetListFilter"));
    m_filter->setPlaceholderText(tr("Sheet or document name"));
    m_filter->setClearButtonEnabled(true);
    auto* label = new QLabel(tr("&Find:"), this);
    label->setBuddy(m_filter);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("SheetListList"));
    m_list->setUniformItemSizes(true);
    // Items are added in entry order, so row i is entries[i] and tab i; filter and choose rely on
    // this.
    for (const Entry& entry : m_entries) {
        const QString document = QFileInfo(entry.source).fileName();
        // The name alone when the source has no file name, else name, a dash and the file name;
        // the full native path goes in the tooltip.
        auto* item = new QListWidgetItem(
            document.isEmpty() ? entry.name : entry.name + QStringLiteral("  \u2014  ") + document, m_list);
        if (!entry.source.isEmpty())
            item->setToolTip(QDir::toNativeSeparators(entry.source));
    }
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(m_filter);
    layout->addWidget(m_list, 1);
    // The designed size, shrunk to fit small or scaled screens.
    resize(fittedToScreen(QSize(520, 480)));

    connect(m_filter, &QLineEdit::textChanged, this, &SheetList::filter);
    connect(m_filter, &QLineEdit::returnPressed, this, &SheetList::choose);
    connect(m_list, &QListWidget::itemActivated, this, &SheetList::choose);
    // Up and Down in the filter move through the list, so that typing and choosing need no mouse.
    m_filter->installEventFilter(this);
}

void SheetList::showAt(int tab) {
    m_filter->clear();
    // clear() refilters only when the box held text, so this call makes every row show in any
    // case.
    filter(QString());
    if (tab >= 0 && tab < m_list->count())
        m_list->setCurrentRow(tab);
    show();
    raise();
    activateWindow();
    m_filter->setFocus();
}

void SheetList::filter(const QString& text) {
    const QString wanted = text.trimmed();
    // Updates are paused so hiding thousands of rows repaints once.
    m_list->setUpdatesEnabled(false);
    for (int row = 0; row < m_list->count(); ++row) {
        const Entry& entry = m_entries[static_cast<std::size_t>(row)];
        const bool shown = wanted.isEmpty() || entry.name.contains(wanted, Qt::CaseInsensitive) ||
                           QFileInfo(entry.source).fileName().contains(wanted, Qt::CaseInsensitive);
        m_list->item(row)->setHidden(!shown);
    }
    m_list->setUpdatesEnabled(true);
    const QListWidgetItem* current = m_list->currentItem();
    // Keeps the current row while it still shows; otherwise the first shown row, or none when
    // nothing matches.
    if (!current || current->isHidden())
        selectFirstShown();
}

void SheetList::selectFirstShown() {
    for (int row = 0; row < m_list->count(); ++row)
        if (!m_list->item(row)->isHidden()) {
            m_list->setCurrentRow(row);
            return;
        }
    m_list->setCurrentRow(-1);
}

void SheetList::choose() {
    const QListWidgetItem* item = m_list->currentItem();
    if (!item || item->isHidden())
        return;
    const int tab = m_list->row(item);
    // Closes before emitting, so a receiver finds the list already gone.
    close();
    Q_EMIT sheetChosen(tab);
}

bool SheetList::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_filter && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp || key == Qt::Key_PageDown) {
            // The key goes to the list and is consumed, so the caret in the box does not move.
            QCoreApplication::sendEvent(m_list, event);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

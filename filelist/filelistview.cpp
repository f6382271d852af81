/*
 * Shows the export list as a one-column tree widget of flat rows. The user can drag one row over
 * another to swap their texts, remove the selected row, and drop local files from outside. A press
 * arms the drag and stores the clicked row in a persistent index; while armed, each move goes to
 * moveStep; the release disarms. Removal asks the busy test first. Drops are cut down to local
 * file URLs before filesDropped is emitted.
 */
#include "filelist/filelistview.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPixmap>
#include <QUrl>

namespace {

// Collects the local paths of a drag's URLs in the source's order. URLs that are not local files
// are left out, so a drag that carries only web links gives an empty list, which the drag handlers
// then refuse.
QStringList localFiles(const QMimeData* data) {
    QStringList paths;
    if (!data || !data->hasUrls())
        return paths;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    return paths;
}

} // namespace

FileListView::FileListView(QWidget* parent) : QTreeWidget(parent) {
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setColumnCount(0);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Rows are never dragged out of the list; only files from outside are taken in.
    setDragEnabled(false);
    setDragDropMode(QAbstractItemView::DropOnly);
    setDropIndicatorShown(false);
}

void FileListView::addRow(const QString& text) {
    auto* item = new QTreeWidgetItem(QStringList{text});
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    addTopLevelItem(item);
}

int FileListView::rowCount() const { return topLevelItemCount(); }

QString FileListView::rowText(int index) const {
    // rowText(1) is item 0; an index out of range gives an empty string, because topLevelItem
    // returns null for it.
    const QTreeWidgetItem* item = topLevelItem(index - 1);
    return item ? item->text(0) : QString();
}

QStringList FileListView::rowTexts() const {
    QStringList texts;
    texts.reserve(rowCount());
    for (int i = 1; i <= rowCount(); ++i)
        texts.append(rowText(i));
    return texts;
}

void FileListView::clearRows() { clear(); }

// Turns the 0-based model row into the 1-based count. Once the row is removed the persistent index
// is invalid, and this gives 0.
int FileListView::dragRow() const { return m_dragRow.isValid() ? m_dragRow.row() + 1 : 0; }

void FileListView::removeSelectedRow() {
    // The busy test is optional: with none set, removal always goes ahead.
    if (m_busy && m_busy())
        return;
    if (rowCount() == 0)
        return;
    const QList<QTreeWidgetItem*> selected = selectedItems();
    if (selected.isEmpty())
        return;
    // Takes only the first selected item, which under single selection is the only one. Taking it
    // out of the tree detaches it, and the delete frees it.
    delete takeTopLevelItem(indexOfTopLevelItem(selected.front()));
}

void FileListView::rowClicked(QTreeWidgetItem* item) {
    // The image is loaded again on every click, so a changed file counts from the next click on. A
    // missing or unreadable file gives a null pixmap and the closed-hand cursor.
    const QPixmap image(m_dragPointerFile);
    viewport()->setCursor(image.isNull() ? QCursor(Qt::ClosedHandCursor) : QCursor(image));
    m_dragRow = indexFromItem(item);
}

void FileListView::moveStep(const QPoint& position, qreal screenY) {
    QTreeWidgetItem* hover = itemAt(position);
    QTreeWidgetItem* drag = m_dragRow.isValid() ? itemFromIndex(m_dragRow) : nullptr;
    // Nothing happens over empty space, without a drag row, or over a row with the same text; the
    // last case also covers hovering the drag row itself.
    if (!hover || !drag || hover->text(0) == drag->text(0))
        return;
    // Swaps the texts, not the items, then moves the persistent index to the hovered item so the
    // drag row follows the pointer. Dragging row 2 over row 3 leaves the dragged text in row 3,
    // and row 3 becomes the drag row.
    const QString moved = drag->text(0);
    drag->setText(0, hover->text(0));
    hover->setText(0, moved);
    setCurrentItem(hover);
    m_dragRow = indexFromItem(hover);

    // index is the hovered row, 1-based. Scrolling up shows topLevelItem(index - 2), the row
    // before: hovering 0-based row 4 gives index 5 and shows 0-based row 3. Scrolling down shows
    // topLevelItem(index), the row after, and only when that row exists.
    const int index = indexOfTopLevelItem(hover) + 1;
    if (screenY < kScrollUpBelowY && index >= 2)
        scrollToItem(topLevelItem(index - 2));
    else if (screenY >= kScrollDownFromY && rowCount() >= index + 1)
        scrollToItem(topLevelItem(index));
}

void FileListView::mousePressEvent(QMouseEvent* event) {
    // Every press arms, including one on empty space; moveStep still needs a drag row and a
    // hovered row before anything moves.
    m_armed = true;
    QTreeWidget::mousePressEvent(event);
    // The row click comes with the press, so that a drag can start from it at once.
    if (QTreeWidgetItem* item = itemAt(event->position().toPoint()))
        rowClicked(item);
}

void FileListView::mouseMoveEvent(QMouseEvent* event) {
    if (!m_armed) {
        QTreeWidget::mouseMoveEvent(event);
        return;
    }
    // While armed the rows move with the pointer instead of the selection sweeping over them.
    moveStep(event->position().toPoint(), event->globalPosition().y());
}

void FileListView::mouseReleaseEvent(QMouseEvent* event) {
    // The drag ends here, but m_dragRow is kept, so dragRow still answers after the release.
    m_armed = false;
    viewport()->setCursor(Qt::ArrowCursor);
    QTreeWidget::mouseReleaseEvent(event);
}

void FileListView::mouseDoubleClickEvent(QMouseEvent* event) {
    m_armed = true; // the second press of a double-click is a press too
    // The base handler is not called. The row removed is the one the first press of the
    // double-click selected.
    removeSelectedRow();
    event->accept();
}

void FileListView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Delete) {
        removeSelectedRow();
        event->accept();
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

void FileListView::dragEnterEvent(QDragEnterEvent* event) {
    // Refused unless at least one local path is offered, so the drop handler only ever sees drags
    // it can use.
    if (localFiles(event->mimeData()).isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
}

void FileListView::dragMoveEvent(QDragMoveEvent* event) {
    // Uses the same test as on entry, so the answer stays the same while the pointer crosses the
    // rows.
    if (localFiles(event->mimeData()).isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
}

void FileListView::dropEvent(QDropEvent* event) {
    const QStringList paths = localFiles(event->mimeData());
    if (paths.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // Folders are passed on as given; turning them into files is left to the receiver.
    Q_EMIT filesDropped(paths);
}

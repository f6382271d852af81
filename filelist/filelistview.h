#pragma once

#include <QPersistentModelIndex>
#include <QStringList>
#include <QTreeWidget>

#include <functional>

// ListView1: the documents to export, one row per document, in report view with one column.
// A row's only datum is its text, the document's full path; rows keep their order, except that
// the user may remove a row (double-click, Delete) or move one by dragging it over the others.
// Files and folders dropped from outside are handed on through filesDropped.
class FileListView : public QTreeWidget {
    Q_OBJECT
public:
    // Pointer heights on the screen, in pixels, at which a row move scrolls the list: above
    // the first the row before comes into view, from the second on the row after.
    static constexpr int kScrollUpBelowY = 305;
    static constexpr int kScrollDownFromY = 365;

    explicit FileListView(QWidget* parent = nullptr);

    void addRow(const QString& text);
    int rowCount() const;
    // 1-based, as the rest of the program counts rows.
    QString rowText(int index) const;
    QStringList rowTexts() const;
    void clearRows();

    // Removal asks this first and does nothing while it answers true (a scan or an export is
    // running and may be reading the rows).
    void setBusyTest(std::function<bool()> busy) { m_busy = std::move(busy); }
    // The row-drag pointer's image file; it is read again at every row click.
    void setDragPointerFile(const QString& path) { m_dragPointerFile = path; }

    // The drag state: armed from a press until the release; the drag row (1-based, 0 when
    // there is none or it has been removed) outlives the release.
    bool dragArmed() const { return m_armed; }
    int dragRow() const;

Q_SIGNALS:
    // Local files and folders dropped on the list, in the order the drag source gave them.
    // Emitted from the drop; handle it queued so the source is not kept waiting by a walk.
    void filesDropped(const QStringList& paths);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void removeSelectedRow();
    void rowClicked(QTreeWidgetItem* item);
    void moveStep(const QPoint& position, qreal screenY);

    std::function<bool()> m_busy;
    QString m_dragPointerFile;
    bool m_armed = false;
    // Persistent, so a drag row that was removed or cleared away becomes "none" by itself.
    QPersistentModelIndex m_dragRow;
};

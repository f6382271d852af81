#include "filelist/filelistview.h"

FileListView::FileListView(QWidget* parent) : QTreeWidget(parent) {
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setColumnCount(0);
    setSelectionMode(QAbstractItemView::SingleSelection);
}

void FileListView::addRow(const QString& text) {
    auto* item = new QTreeWidgetItem(QStringList{text});
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    addTopLevelItem(item);
}

int FileListView::rowCount() const {
    return topLevelItemCount();
}

QString FileListView::rowText(int index) const {
    const QTreeWidgetItem* item = topLevelItem(index - 1);
    return item ? item->text(0) : QString();
}

void FileListView::clearRows() {
    clear();
}

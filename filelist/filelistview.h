#pragma once

#include <QTreeWidget>

// ListView1: the documents to export, one row per document, in report view with one column.
// A row's only datum is its text, the document's full path; rows keep their order.
class FileListView : public QTreeWidget {
    Q_OBJECT
public:
    explicit FileListView(QWidget* parent = nullptr);

    void addRow(const QString& text);
    int rowCount() const;
    // 1-based, as the rest of the program counts rows.
    QString rowText(int index) const;
    void clearRows();
};

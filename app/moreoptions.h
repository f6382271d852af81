#pragma once

#include "export/exportchoices.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;

// The export choices that the main window's designed panel has no room for: which tables the
// tables layouts take, merged cells, one header for stacked tables, a file-name column, what
// besides the main story is read, the language of numbers and dates, and the form layout's
// tables. Each is worded as what it does; the panel's own choices stay on the panel.
class MoreOptionsDialog : public QDialog {
    Q_OBJECT
public:
    // Shows `choices` (only the fields above are read).
    explicit MoreOptionsDialog(const tabvance::ExportChoices& choices, QWidget* parent = nullptr);

    // Copies the dialog's choices into `choices` (the panel's fields are left as they are);
    // returns the cause when one of them is not valid (then `choices` is unchanged).
    QString applyTo(tabvance::ExportChoices& choices) const;

    // How many of the dialog's choices differ from a fresh start.
    static int chosenCount(const tabvance::ExportChoices& choices);

    QLineEdit* tablePlaces = nullptr;
    QLineEdit* headings = nullptr;
    QLineEdit* textAbove = nullptr;
    QCheckBox* fillMerges = nullptr;
    QCheckBox* oneHeader = nullptr;
    QCheckBox* sourceColumn = nullptr;
    QCheckBox* textBoxes = nullptr;
    QCheckBox* footnotes = nullptr;
    QCheckBox* headers = nullptr;
    QComboBox* language = nullptr;
    QCheckBox* formTables = nullptr;
    QLabel* problem = nullptr;
    QDialogButtonBox* buttons = nullptr;

    void accept() override;
};

// "1,3-4" for positions as parseTablePositions reads them.
QString tablePositionsText(const std::vector<tabvance::TableChoice::Range>& positions);

/*
 * Builds the dialog for the export choices that sit outside the main panel, and turns its fields
 * back into an ExportChoices. The constructor fills each widget from the choices it is given.
 * applyTo reads the widgets into a copy, checks the table places and the language, and writes the
 * copy back only when both checks pass. accept runs applyTo on a throwaway value, so an invalid
 * entry keeps the dialog open and shows its cause in a label that is otherwise hidden. chosenCount
 * counts the set fields of any ExportChoices, with no dialog needed.
 */
#include "app/moreoptions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The languages offered in the list; any other tag Tabvance knows may be typed.
const char* const kLanguages[] = {"en-US", "en-GB", "de-DE", "de-CH", "fr-FR", "es-ES", "it-IT",
                                  "nl-NL", "pt-BR", "pt-PT", "pl-PL", "sv-SE", "ru-RU", "ja-JP"};

// Creates the check box as a child of parent, so Qt deletes it with its group box; the caller
// still has to place it in a layout.
QCheckBox* check(const QString& text, bool on, QWidget* parent) {
    auto* box = new QCheckBox(text, parent);
    box->setChecked(on);
    return box;
}

} // namespace

// Writes a range covering one place as one number and any other range as first-last, then joins
// them with commas and no spaces: ranges {1,1} and {3,4} give "1,3-4". An empty vector gives an
// empty string, which leaves the field showing its "every table" placeholder.
QString tablePositionsText(const std::vector<tabvance::TableChoice::Range>& positions) {
    QStringList parts;
    for (const auto& r : positions)
        parts << (r.first == r.last ? QString::number(r.first)
                                    : QString::number(r.first) + QLatin1Char('-') + QString::number(r.last));
    return parts.join(QLatin1Char(','));
}

MoreOptionsDialog::MoreOptionsDialog(const tabvance::ExportChoices& c, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("MoreOptions"));
    setWindowTitle(QStringLiteral("All Export Options"));
    auto* layout = new QVBoxLayout(this);

    auto* tables = new QGroupBox(QStringLiteral("With \"Export Word tables only\""), this);
    auto* tablesForm = new QFormLayout(tables);
    // An empty text in any of the three line edits adds no restriction; applyTo leaves the
    // matching field empty.
    tablePlaces = new QLineEdit(tablePositionsText(c.tableChoice.positions), tables);
    tablePlaces->setPlaceholderText(QStringLiteral("every table"));
    tablePlaces->setToolTip(QStringLiteral("Places counted from 1 in each document: 2, 1,3-4, or -1 for "
                                           "the last (-2 the one before it)"));
    tablesForm->addRow(QStringLiteral("Take only the tables at these &places:"), tablePlaces);
    headings = new QLineEdit(c.tableChoice.headings.join(QStringLiteral(", ")), tables);
    headings->setPlaceholderText(QStringLiteral("any first row"));
    headings->setToolTip(QStringLiteral("Comma-separated texts, each the whole text of a cell of the first "
                                        "row, in any order and without regard to case (Name, Date)"));
    tablesForm->addRow(QStringLiteral("Take only tables whose &first row holds:"), headings);
    textAbove = new QLineEdit(c.tableChoice.textAbove, tables);
    textAbove->setPlaceholderText(QStringLiteral("any text"));
    textAbove->setToolTip(QStringLiteral("The nearest paragraph with text above the table (after any table "
                                         "before it) must contain this, without regard to case"));
    tablesForm->addRow(QStringLiteral("Take only tables &below a paragraph containing:"), textAbove);
    fillMerges = check(QStringLiteral("Write a &merged area's value into every cell it covers, without "
                                      "merges (to sort and filter)"),
                       c.fillMerges, tables);
    tablesForm->addRow(fillMerges);
    oneHeader = check(QStringLiteral("On a single sheet, leave out a first &row that repeats the table "
                                     "above (forms of one template become one list)"),
                      c.oneHeader, tables);
    tablesForm->addRow(oneHeader);
    layout->addWidget(tables);

    auto* every = new QGroupBox(QStringLiteral("Text and tables"), this);
    auto* everyForm = new QVBoxLayout(every);
    sourceColumn = check(QStringLiteral("Put the document's file &name in a first column of every row"),
                         c.sourceColumn, every);
    everyForm->addWidget(sourceColumn);
    everyForm->addWidget(
        new QLabel(QStringLiteral("Besides the main text of each document, also read:"), every));
    textBoxes = check(QStringLiteral("Te&xt boxes, where they are anchored"), c.include.textBoxes, every);
    footnotes =
        check(QStringLiteral("Footnotes and endnotes, after the main te&xt"), c.include.footnotes, every);
    headers =
        check(QStringLiteral("Each distinct &header and footer once, after those"), c.include.headers, every);
    for (QCheckBox* box : {textBoxes, footnotes, headers})
        everyForm->addWidget(box);
    layout->addWidget(every);

    auto* numbers = new QGroupBox(QStringLiteral("With tables or forms"), this);
    auto* numbersForm = new QFormLayout(numbers);
    language = new QComboBox(numbers);
    language->setEditable(true);
    // The first item's data is an empty tag, so choosing it stores no language. The combo is
    // editable, so a tag outside kLanguages can be typed.
    language->addItem(QStringLiteral("each document's own language"), QString());
    for (const char* tag : kLanguages)
        language->addItem(QLatin1String(tag), QLatin1String(tag));
    // A stored language is put in as edit text rather than by selecting an item, which also shows
    // a tag that is not in the list.
    if (!c.language.isEmpty())
        language->setEditText(c.language);
    language->setToolTip(QStringLiteral("A language as LL or LL-CC (de-DE reads 1.234,56 and 31.12.2024)"));
    numbersForm->addRow(QStringLiteral("Read numbers and &dates as written in:"), language);
    formTables =
        check(QStringLiteral("Forms: a document without form fields gives the rows of its &two-column "
                             "tables (label, value)"),
              c.formTables, numbers);
    numbersForm->addRow(formTables);
    layout->addWidget(numbers);

    // Stays hidden until accept finds an entry it cannot read.
    problem = new QLabel(this);
    problem->setObjectName(QStringLiteral("problem"));
    problem->setWordWrap(true);
    problem->hide();
    layout->addWidget(problem);

    buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    // accepted is routed to the overridden accept, which checks the fields before it lets the
    // dialog close.
    connect(buttons, &QDialogButtonBox::accepted, this, &MoreOptionsDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &MoreOptionsDialog::reject);
    layout->addWidget(buttons);
}

QString MoreOptionsDialog::applyTo(tabvance::ExportChoices& c) const {
    // The work is done on a copy, so a failed check returns before c is touched. The table choice
    // is reset first, so a field the user has emptied clears the earlier restriction instead of
    // keeping it.
    tabvance::ExportChoices out = c;
    out.tableChoice = {};
    // A blank or whitespace-only places field means every table. Any other text that
    // parseTablePositions rejects ends the call with the message below.
    if (!tablePlaces->text().trimmed().isEmpty()) {
        const auto positions = tabvance::parseTablePositions(tablePlaces->text());
        if (!positions)
            return QStringLiteral(
                "The places of tables are counted from 1, such as 2, 1,3-4 or -1 (the last).");
        out.tableChoice.positions = *positions;
    }
    // When parseHeadings yields no value, the headings stay empty after the reset above.
    if (const auto texts = tabvance::parseHeadings(headings->text()))
        out.tableChoice.headings = *texts;
    out.tableChoice.textAbove = textAbove->text().trimmed();
    out.fillMerges = fillMerges->isChecked();
    out.oneHeader = oneHeader->isChecked();
    out.sourceColumn = sourceColumn->isChecked();
    // The brace list is positional. Its order is textBoxes, headers, footnotes, which is not the
    // order in which the boxes appear in the dialog.
    out.include = {textBoxes->isChecked(), headers->isChecked(), footnotes->isChecked()};
    // findText compares the shown text with the items' display texts. A listed item gives its
    // data, so "each document's own language" becomes an empty tag and "de-DE" stays "de-DE". Any
    // other text is taken trimmed, so " fr " becomes "fr".
    const int index = language->findText(language->currentText());
    const QString tag = index >= 0 ? language->itemData(index).toString() : language->currentText().trimmed();
    // An empty tag skips the check and means each document's own language.
    if (!tag.isEmpty() && !tabvance::knownLanguage(tag))
        return QStringLiteral("Tabvance does not know the language ") + tag +
               QStringLiteral(": give it as LL or LL-CC (de-DE, fr, pt-BR ...).");
    out.language = tag;
    out.formTables = formTables->isChecked();
    c = out;
    return {};
}

void MoreOptionsDialog::accept() {
    // The probe is thrown away. This only checks that every field can be read: a bad entry shows
    // its cause and the dialog stays open, and the caller's choices are not touched here.
    tabvance::ExportChoices probe;
    const QString cause = applyTo(probe);
    if (!cause.isEmpty()) {
        problem->setText(cause);
        problem->show();
        return;
    }
    QDialog::accept();
}

// Adds one for each table restriction, each checked option and a non-empty language, so the result
// lies between 0 and 11.
int MoreOptionsDialog::chosenCount(const tabvance::ExportChoices& c) {
    return int(!c.tableChoice.positions.empty()) + int(!c.tableChoice.headings.isEmpty()) +
           int(!c.tableChoice.textAbove.isEmpty()) + int(c.fillMerges) + int(c.oneHeader) +
           int(c.sourceColumn) + int(c.include.textBoxes) + int(c.include.footnotes) +
           int(c.include.headers) + int(!c.language.isEmpty()) + int(c.formTables);
}

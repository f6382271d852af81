/*
 * Shows the failures of an export run in a non-modal dialog that deletes itself when closed, and
 * formats the same failures as tab-separated text. The constructor builds that text once with
 * runReportText; copy and save both use the stored copy, so they always match the list. Each
 * problem becomes a row of document, cause on one line, and step number. A failure with no
 * document is shown under the run itself.
 */
#include "app/runreport.h"

#include "app/dialogs.h"
#include "app/screenroom.h"

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QSaveFile>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// A failure with an empty document belongs to the run as a whole.
QString documentOf(const tabvance::Failure& problem) {
    return problem.document.isEmpty() ? QStringLiteral("(the run)") : problem.document;
}

// A cause on one line: the tabs and line ends of a description would break the report's columns.
QString oneLine(QString text) {
    // Line ends and tabs become spaces, then simplified collapses runs of whitespace:
    // "bad\r\n\tvalue" becomes "bad value".
    for (const QChar c : {QChar(u'\r'), QChar(u'\n'), QChar(u'\t')})
        text.replace(c, QLatin1Char(' '));
    return text.simplified();
}

} // namespace

// The summary comes first, then one line per problem made of document, tab, cause, tab and step. A
// failure in a.docx at step 118 gives "a.docx", a tab, its cause, a tab and "118".
QString runReportText(const QString& summary, const std::vector<tabvance::Failure>& problems) {
    QString text = summary + QLatin1Char('\n');
    for (const tabvance::Failure& problem : problems)
        text += documentOf(problem) + QLatin1Char('\t') + oneLine(problem.description) + QLatin1Char('\t') +
                QString::number(problem.step) + QLatin1Char('\n');
    return text;
}

RunReport::RunReport(const QString& summary, const std::vector<tabvance::Failure>& problems, Dialogs& dialogs,
                     QWidget* parent)
    : QDialog(parent), m_dialogs(dialogs), m_text(runReportText(summary, problems)) {
    setObjectName(QStringLiteral("RunReport"));
    setWindowTitle(QStringLiteral("Export Report"));
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);

    m_summary = new QLabel(summary, this);
    m_summary->setObjectName(QStringLiteral("RunReportSummary"));
    m_summary->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_summary->setWordWrap(true);

    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("RunReportList"));
    m_list->setHeaderLabels({QStringLiteral("Document"), QStringLiteral("Cause"), QStringLiteral("Step")});
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    QList<QTreeWidgetItem*> items;
    items.reserve(static_cast<qsizetype>(problems.size()));
    for (const tabvance::Failure& problem : problems) {
        auto* item = new QTreeWidgetItem(
            {documentOf(problem), oneLine(problem.description), QString::number(problem.step)});
        item->setToolTip(0, documentOf(problem));
        // The tooltip keeps the full description with its own line breaks, which the column shows
        // flattened.
        item->setToolTip(1, problem.description);
        items.append(item);
    }
    m_list->addTopLevelItems(items);
    // Sets starting widths for the document and cause columns; the step column, last in line,
    // takes the rest.
    m_list->header()->resizeSection(0, 320);
    m_list->header()->resizeSection(1, 420);

    auto* buttons = new QDialogButtonBox(this);
    m_copy = buttons->addButton(QStringLiteral("&Copy"), QDialogButtonBox::ActionRole);
    m_save = buttons->addButton(QStringLiteral("&Save As..."), QDialogButtonBox::ActionRole);
    QPushButton* close = buttons->addButton(QDialogButtonBox::Close);
    connect(m_copy, &QPushButton::clicked, this, &RunReport::copy);
    connect(m_save, &QPushButton::clicked, this, &RunReport::save);
    connect(close, &QPushButton::clicked, this, &QDialog::close);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_summary);
    layout->addWidget(m_list, 1);
    layout->addWidget(buttons);
    resize(fittedToScreen(QSize(820, 420)));
}

QString RunReport::text() const { return m_text; }

void RunReport::copy() { QApplication::clipboard()->setText(m_text); }

bool RunReport::save() {
    const QString path =
        m_dialogs.saveFile(QStringLiteral("Save Export Report"), QStringLiteral("export-report.txt"),
                           QStringLiteral("Text files (*.txt);;All files (*)"));
    // An empty path, which is what the Qt save dialog gives on cancel, writes nothing and shows no
    // message.
    if (path.isEmpty())
        return false;
    QSaveFile file(path);
    const QByteArray bytes = m_text.toUtf8();
    // QSaveFile writes to a temporary file and replaces path only on commit. A failed open, a
    // short write or a failed commit therefore leaves any existing file as it was, shows the
    // error, and returns false.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        m_dialogs.msgBox(QStringLiteral("The report could not be saved to ") + path + QStringLiteral(": ") +
                             file.errorString(),
                         Dialogs::Warning, windowTitle());
        return false;
    }
    return true;
}

/*
 * Turns what the document engine reads from files into JSON for the inspect command. runInspect
 * parses the arguments with CommandParser and reads each named file in turn through
 * office::readDocument. Each result goes through documentToJson, which builds one object per table
 * with tableToJson. A file that cannot be read gets an "error" member instead, and the next file
 * is still read. The whole array is printed only once every file is done, so an interrupt leaves
 * standard output empty.
 */
#include "cli/inspect.h"

#include "cli/interrupt.h"
#include "cli/options.h"

#include "common/error.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QString>

#include <exception>

namespace tabvance::cli {
namespace {

// The explicit byte count makes every byte of the string count as UTF-8, including any embedded
// NUL.
QString qs(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }

QJsonObject tableToJson(const office::Table& table) {
    QJsonObject t;
    t.insert(QStringLiteral("rowCount"), table.rowCount);
    t.insert(QStringLiteral("columnCount"), table.columnCount);
    QJsonArray widths;
    for (double w : table.columnWidths)
        widths.append(w);
    t.insert(QStringLiteral("columnWidths"), widths);

    // Grid of cell texts: anchors hold their text, covered positions null, empty positions "".
    std::vector<std::vector<QJsonValue>> grid(
        static_cast<std::size_t>(table.rowCount),
        std::vector<QJsonValue>(static_cast<std::size_t>(table.columnCount), QString()));
    QJsonArray merges;
    for (const office::TableCell& c : table.cells) {
        // Each cell first sets its whole span to null, clamped to the table's bounds, and only
        // then writes its text at its anchor. A 2x2 merge at (0,0) gives text at (0,0) and null at
        // (0,1), (1,0) and (1,1). Cells are taken in order, so a later span that overlaps an
        // earlier anchor turns that anchor null.
        for (int r = c.row; r < c.row + c.rowSpan && r < table.rowCount; ++r)
            for (int k = c.col; k < c.col + c.colSpan && k < table.columnCount; ++k)
                grid[static_cast<std::size_t>(r)][static_cast<std::size_t>(k)] = QJsonValue(QJsonValue::Null);
        // An anchor outside rowCount or columnCount leaves the grid as it is, but the cell can
        // still be listed among the merges.
        if (c.row < table.rowCount && c.col < table.columnCount)
            grid[static_cast<std::size_t>(c.row)][static_cast<std::size_t>(c.col)] = qs(c.text);
        // Only cells spanning more than one row or column are listed, with their spans as stored
        // and not clamped.
        if (c.rowSpan > 1 || c.colSpan > 1)
            merges.append(QJsonObject{{QStringLiteral("row"), c.row},
                                      {QStringLiteral("col"), c.col},
                                      {QStringLiteral("rowSpan"), c.rowSpan},
                                      {QStringLiteral("colSpan"), c.colSpan}});
    }
    QJsonArray rows;
    for (const auto& row : grid) {
        QJsonArray r;
        for (const QJsonValue& v : row)
            r.append(v);
        rows.append(r);
    }
    t.insert(QStringLiteral("rows"), rows);
    t.insert(QStringLiteral("merges"), merges);
    return t;
}

} // namespace

QJsonObject documentToJson(const office::Document& document) {
    QJsonObject o;
    QJsonArray tables;
    for (const office::Table& t : document.tables)
        tables.append(tableToJson(t));
    o.insert(QStringLiteral("tables"), tables);
    o.insert(QStringLiteral("text"), qs(document.text));
    return o;
}

// Help is checked before the parse problem, so --help prints the help even when other arguments
// are wrong.
int runInspect(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    CommandParser parser(inspectCommand());
    const QString problem = parser.parse(args);
    if (parser.helpRequested()) {
        out << helpText(inspectCommand()).toStdString();
        return ExitOk;
    }
    if (!problem.isEmpty())
        return usageError(err, inspectCommand(), problem);
    std::vector<std::string> files;
    for (const QString& file : parser.positionalArguments())
        files.push_back(file.toStdString());
    if (files.empty())
        return usageError(err, inspectCommand(), QStringLiteral("name at least one document to inspect"));
    office::ReadOptions options;
    options.throughConverter = parser.isSet(QStringLiteral("via-libreoffice"));
    QJsonArray results;
    bool failed = false;
    for (const std::string& file : files) {
        // Checked before each file, so the run stops between documents and returns 128 + the
        // signal without printing anything.
        if (interruptSignal()) // SIGINT or SIGTERM: nothing is printed
            return interruptedStatus(interruptSignal());
        QJsonObject o;
        try {
            // A tabvance::Error message is used as it stands. Any other std::exception gets the
            // file name put in front.
            o = documentToJson(office::readDocument(file, options));
        } catch (const tabvance::Error& e) {
            o.insert(QStringLiteral("error"), qs(e.what()));
            failed = true;
        } catch (const std::exception& e) {
            o.insert(QStringLiteral("error"), qs(file + ": " + e.what()));
            failed = true;
        }
        // Inserted after the try, so both a read object and an error object carry "file".
        o.insert(QStringLiteral("file"), qs(file));
        results.append(o);
    }
    // A signal that came during the last read must also stop the JSON from being printed.
    if (interruptSignal())
        return interruptedStatus(interruptSignal());
    const QByteArray json = QJsonDocument(results).toJson(QJsonDocument::Indented);
    out.write(json.constData(), json.size());
    out.flush();
    // One failed file is enough for status 1, even when every other file was read.
    return failed ? ExitFailed : ExitOk;
}

} // namespace tabvance::cli

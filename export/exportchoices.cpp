/*
 * Drops the choices that do not apply to the chosen layout and parses the command line's heading
 * list, include list and language tag.
 */
#include "export/exportchoices.h"

#include "office/workbook/cells.h"

namespace tabvance {

ExportChoices applicableChoices(ExportChoices c) {
    // The form branch comes first: it clears tablesOnly, so the tables' choices below are dropped
    // with the form layout too.
    if (c.form) {
        c.tablesOnly = false;
        c.split = false;
        c.splitText.clear();
        c.singleSheet = true;
        c.perFile = false;
        c.sourceColumn = false;
    } else {
        c.formTables = false;
    }
    // Example: form with tablesOnly and fillMerges set ends with both false.
    if (!c.tablesOnly) {
        c.tableChoice = {};
        c.fillMerges = false;
        c.oneHeader = false;
    }
    if (!c.singleSheet)
        c.oneHeader = false;
    if (!c.tablesOnly && !c.form)
        c.language.clear();
    return c;
}

std::optional<QStringList> parseHeadings(const QString& text) {
    QStringList headings;
    // Example: " Name, ,Date " gives Name and Date; "," gives nullopt.
    for (const QString& heading : text.split(QLatin1Char(',')))
        if (!heading.trimmed().isEmpty())
            headings << heading.trimmed();
    if (headings.isEmpty())
        return std::nullopt;
    return headings;
}

std::optional<office::Include> parseInclude(const QStringList& parts) {
    office::Include include;
    for (const QString& part : parts)
        for (const QString& item : part.split(QLatin1Char(','))) {
            // An empty item, such as the one after a trailing comma, is no known word, so it
            // rejects the whole list.
            const QString what = item.trimmed();
            if (what == QLatin1String("text-boxes"))
                include.textBoxes = true;
            else if (what == QLatin1String("headers"))
                include.headers = true;
            else if (what == QLatin1String("footnotes"))
                include.footnotes = true;
            else
                return std::nullopt;
        }
    return include;
}

bool knownLanguage(const QString& tag) { return office::numberLocaleFor(tag.toStdString()).has_value(); }

} // namespace tabvance

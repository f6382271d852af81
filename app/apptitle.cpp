/*
 * Cuts a title at its last blank once, then again while over 40 characters.
 */
#include "app/apptitle.h"

QString shortApplicationTitle(const QString& title) {
    QString result = title;
    do {
        const qsizetype blank = result.lastIndexOf(QLatin1Char(' '));
        if (blank < 0)
            break;
        result.truncate(blank);
    } while (result.size() > 40);
    return result;
}

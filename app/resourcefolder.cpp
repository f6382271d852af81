/*
 * Returns the first folder found to hold drag.ico, checked in this order: beside the executable, a
 * share/tabvance folder relative to it, then TABVANCE_SHARE_DIR. When none holds the file, it
 * falls back to the executable's folder.
 */
#include "app/resourcefolder.h"

#include <QCoreApplication>
#include <QFileInfo>

QString resourceFolder() {
    const QString beside = QCoreApplication::applicationDirPath();
    if (QFileInfo::exists(beside + QStringLiteral("/drag.ico")))
        return beside;
    // Installed: <prefix>/bin/tabvance with <prefix>/share/tabvance, wherever the prefix went.
    for (const QString& installed :
         {beside + QStringLiteral("/../share/tabvance"), QStringLiteral(TABVANCE_SHARE_DIR)})
        if (QFileInfo::exists(installed + QStringLiteral("/drag.ico")))
            return QFileInfo(installed).canonicalFilePath();
    return beside;
}

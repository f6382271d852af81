#include "app/resourcefolder.h"

#include <QCoreApplication>
#include <QFileInfo>

QString resourceFolder() {
    const QString beside = QCoreApplication::applicationDirPath();
    if (QFileInfo::exists(beside + QStringLiteral("/drag.ico")))
        return beside;
    const QString installed = QStringLiteral(TABVANCE_SHARE_DIR);
    if (QFileInfo::exists(installed + QStringLiteral("/drag.ico")))
        return installed;
    return beside;
}

#include "app/dialogs.h"
#include "app/form1.h"
#include "app/resourcefolder.h"
#include "app/workbookwindow.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Orlwyn"));
    QApplication::setApplicationName(QStringLiteral("Tabvance"));
    QApplication::setDesktopFileName(QStringLiteral("tabvance"));

    QtDialogs dialogs;
    Form1Env env;
    env.dialogs = &dialogs;
    env.appFolder = resourceFolder();
    Form1 form(env);
    dialogs.setParent(&form);
    installWorkbookWindows(dialogs);
    form.Form_Load();
    form.show();
    return QApplication::exec();
}

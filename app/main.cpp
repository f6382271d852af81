#include "app/commandline.h"
#include "app/dialogs.h"
#include "app/form1.h"
#include "app/resourcefolder.h"
#include "app/workbookwindow.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>

namespace {

QStringList argumentsOf(int argc, char* argv[]) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

} // namespace

int main(int argc, char* argv[]) {
    setApplicationIdentity();
    // --help and --version answer on the terminal without a window, so they also work where
    // no display is at hand.
    const CommandLine early = parseCommandLine(argumentsOf(argc, argv));
    if (early.action == CommandLine::Action::Help || early.action == CommandLine::Action::Version) {
        const QCoreApplication core(argc, argv);
        const QString text = early.action == CommandLine::Action::Help ? commandLineHelp() : versionText();
        std::fputs(text.toLocal8Bit().constData(), stdout);
        return 0;
    }

    QApplication application(argc, argv);
    QApplication::setDesktopFileName(QStringLiteral("tabvance"));
    // Read again without the toolkit's own options (-platform, -style ...), which it has taken.
    const CommandLine line = parseCommandLine(QApplication::arguments());
    if (line.action == CommandLine::Action::Error) {
        std::fprintf(stderr, "tabvance: %s\nTry 'tabvance --help' for more information.\n",
                     line.error.toLocal8Bit().constData());
        return 2;
    }

    QtDialogs dialogs;
    Form1Env env;
    env.dialogs = &dialogs;
    env.appFolder = resourceFolder();
    Form1 form(env);
    dialogs.setParent(&form);
    installWorkbookWindows(dialogs);
    form.Form_Load();
    form.show();
    // The files come in once the window is up and taking events: a big folder is walked with
    // the window live, as a drop of it is.
    if (!line.paths.isEmpty())
        QTimer::singleShot(0, &form, [&form, paths = line.paths] { addCommandLinePaths(form, paths); });
    return QApplication::exec();
}

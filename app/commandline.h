#pragma once

#include <QString>
#include <QStringList>

class Form1;

// `tabvance [--help] [--version] [FILE|FOLDER...]`: what the desktop's "Open With" and a
// terminal hand the program. Files and folders go into the main window's list once it is up.
struct CommandLine {
    enum class Action { Run, Help, Version, Error };
    Action action = Action::Run;
    QStringList paths; // the FILE|FOLDER arguments, as given
    QString error;     // Action::Error: what is wrong, in a sentence
};

// Reads the arguments (the program's name first). --help wins over anything else, then
// --version; an unknown option is an error.
CommandLine parseCommandLine(const QStringList& arguments);

// What --help and --version print (their text ends with a line end).
QString commandLineHelp();
QString versionText();

// The organisation, name and version that settings, --version and the desktop know the
// program by. Callable before the application object exists.
void setApplicationIdentity();

// Adds the paths to the main window's list as a drop of them would (a folder walked with the
// drop's filters, in the drop's order); a relative path is taken from the working folder.
void addCommandLinePaths(Form1& form, const QStringList& paths);

#pragma once

#include "app/dialogs.h"

#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <vector>

// Dialogs that answer from a script and record what was asked. An unscripted question fails the
// test rather than blocking it.
class ScriptedDialogs final : public Dialogs {
public:
    struct Shown {
        QString kind; // "msgBox", "inputBox", "openFiles", "chooseFolder", "saveFile"
        QString text; // message or prompt
        Style style = OkOnly;
        QString title;
        QString initial; // prompt's initial text or the chooser's start folder
        QString choice;  // a message box's check box, if it had one
    };

    std::vector<Shown> shown;
    std::deque<Answer> msgBoxAnswers; // default when empty: OK/No/Cancel as the style's escape
    std::deque<bool> choiceAnswers;   // a message box's check box; default when empty: unticked
    std::deque<QString> inputAnswers;
    std::deque<QStringList> fileAnswers;
    std::deque<QString> folderAnswers;
    std::deque<QString> saveAnswers;
    // Runs while a message box is "open", e.g. to act during a modal wait.
    std::function<void(const Shown&)> onMsgBox;

    Answer msgBox(const QString& text, Style style, const QString& title) override;
    Answer msgBoxWithChoice(const QString& text, Style style, const QString& title, const QString& choice,
                            bool& chosen) override;
    QString inputBox(const QString& prompt, const QString& title, const QString& initial) override;
    QStringList openFiles(const QString& title, const QString& filter) override;
    QString chooseFolder(const QString& prompt, const QString& start) override;
    QString saveFile(const QString& title, const QString& start, const QString& filter) override;

    // The message boxes shown, in order.
    std::vector<Shown> messages() const;
};

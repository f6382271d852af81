/*
 * Each override first appends a Shown record of what was asked and then takes its answer from the
 * front of that dialog's own queue, so tests can check both the questions and their order. Message
 * boxes with nothing queued fall back to an answer chosen by their button set. The other dialogs
 * report an unscripted call as a non-fatal test failure and return an empty value, so the code
 * under test keeps running.
 */
#include "tests/support/scripteddialogs.h"

#include <gtest/gtest.h>

namespace {

// Pops the front answer. On an empty queue ADD_FAILURE records a non-fatal failure naming the
// dialog, and the fallback is returned so the test still runs to its end.
template <class T>
T next(std::deque<T>& answers, const T& fallback, const QString& what) {
    if (answers.empty()) {
        ADD_FAILURE() << "unscripted " << what.toStdString();
        return fallback;
    }
    T answer = answers.front();
    answers.pop_front();
    return answer;
}

} // namespace

Dialogs::Answer ScriptedDialogs::msgBox(const QString& text, Style style, const QString& title) {
    shown.push_back({QStringLiteral("msgBox"), text, style, title, {}, {}});
    if (onMsgBox)
        onMsgBox(shown.back());
    if (!msgBoxAnswers.empty()) {
        const Answer answer = msgBoxAnswers.front();
        msgBoxAnswers.pop_front();
        return answer;
    }
    switch (tabvance::buttonsOf(style)) {
        case YesNo:
            return No;
        case YesNoCancel:
            return Cancel;
        default:
            return Ok;
    }
}

Dialogs::Answer ScriptedDialogs::msgBoxWithChoice(const QString& text, Style style, const QString& title,
                                                  const QString& choice, bool& chosen) {
    const Answer answer = msgBox(text, style, title);
    // msgBox has just pushed this call's entry, so back() is that entry, and the check box text is
    // added to it afterwards.
    shown.back().choice = choice;
    // The choice queue is used up separately from msgBoxAnswers: the box is reported unticked
    // unless a bool is queued.
    chosen = false;
    if (!choiceAnswers.empty()) {
        chosen = choiceAnswers.front();
        choiceAnswers.pop_front();
    }
    return answer;
}

QString ScriptedDialogs::inputBox(const QString& prompt, const QString& title, const QString& initial) {
    shown.push_back({QStringLiteral("inputBox"), prompt, OkOnly, title, initial, {}});
    return next(inputAnswers, QString(), QStringLiteral("input box: ") + prompt);
}

QStringList ScriptedDialogs::openFiles(const QString& title, const QString& filter) {
    shown.push_back({QStringLiteral("openFiles"), filter, OkOnly, title, {}, {}});
    return next(fileAnswers, QStringList(), QStringLiteral("file dialog: ") + title);
}

QString ScriptedDialogs::chooseFolder(const QString& prompt, const QString& start) {
    shown.push_back({QStringLiteral("chooseFolder"), prompt, OkOnly, {}, start, {}});
    return next(folderAnswers, QString(), QStringLiteral("folder chooser: ") + prompt);
}

QString ScriptedDialogs::saveFile(const QString& title, const QString& start, const QString& filter) {
    shown.push_back({QStringLiteral("saveFile"), filter, OkOnly, title, start, {}});
    return next(saveAnswers, QString(), QStringLiteral("save dialog: ") + title);
}

std::vector<ScriptedDialogs::Shown> ScriptedDialogs::messages() const {
    std::vector<Shown> out;
    for (const Shown& s : shown)
        if (s.kind == QLatin1String("msgBox"))
            out.push_back(s);
    return out;
}

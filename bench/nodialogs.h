#pragma once

#include "app/dialogs.h"

// Every question of the windows that a bench drives is answered at once: a bench never waits
// on a box.
class NoDialogs final : public Dialogs {
public:
    Answer msgBox(const QString&, Style style, const QString&) override {
        return tabvance::buttonsOf(style) == YesNoCancel ? No : Ok;
    }
    Answer msgBoxWithChoice(const QString&, Style, const QString&, const QString&, bool& chosen) override {
        chosen = false;
        return Ok;
    }
    QString inputBox(const QString&, const QString&, const QString&) override { return {}; }
    QStringList openFiles(const QString&, const QString&) override { return {}; }
    QString chooseFolder(const QString&, const QString&) override { return {}; }
    QString saveFile(const QString&, const QString&, const QString&) override { return {}; }
};

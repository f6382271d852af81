#pragma once

#include "app/dialogs.h"

// Every question of the windows that a bench drives is answered at once: a bench never waits
// on a box.
class NoDialogs final : public Dialogs {
public:
    int msgBox(const QString&, int style, const QString&) override { return (style & 7) == YesNoCancel ? No : Ok; }
    int msgBoxWithChoice(const QString&, int, const QString&, const QString&, bool& chosen) override {
        chosen = false;
        return Ok;
    }
    QString inputBox(const QString&, const QString&, const QString&) override { return {}; }
    QStringList openFiles(const QString&, const QString&) override { return {}; }
    QString chooseFolder(const QString&, const QString&) override { return {}; }
    QString saveFile(const QString&, const QString&, const QString&) override { return {}; }
};

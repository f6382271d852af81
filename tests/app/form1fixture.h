#pragma once

#include "app/form1.h"
#include "tests/support/scripteddialogs.h"
#include "tests/support/tempdir.h"

#include <QUrl>

#include <memory>
#include <vector>

// A main window with scripted dialogs, a private resource folder, a fixed home-page draw and
// an end of process that only records the exit.
struct Form1Fixture {
    testsupport::TempDir folder;
    ScriptedDialogs dialogs;
    std::vector<QUrl> opened;
    std::vector<int> exits;
    double draw = 0.5;
    std::unique_ptr<Form1> form;

    Form1Env env() {
        Form1Env e;
        e.dialogs = &dialogs;
        e.appFolder = QString::fromStdString(folder.path().string());
        e.homePageDraw = [this] { return draw; };
        e.openUrl = [this](const QUrl& url) { opened.push_back(url); };
        e.endProcess = [this](int code) { exits.push_back(code); };
        return e;
    }
    Form1& make() {
        form = std::make_unique<Form1>(env());
        return *form;
    }
    Form1& load() {
        make().Form_Load();
        return *form;
    }
};

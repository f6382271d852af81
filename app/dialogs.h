#pragma once

#include "export/interaction.h"

#include <QString>
#include <QStringList>

class QWidget;

// Every question the program asks goes through this interface, so that tests script the
// answers and no test ever waits on a modal window.
class Dialogs {
public:
    using Style = tabvance::MessageStyle;
    using Answer = tabvance::MessageAnswer;
    using enum tabvance::MessageStyle;
    using enum tabvance::MessageAnswer;

    virtual ~Dialogs() = default;

    // Shows text (a bare CR is a line break) with the buttons and icon of style; returns the
    // button pressed. Closing the box counts as its cancel button (OK, No or Cancel).
    virtual Answer msgBox(const QString& text, Style style, const QString& title) = 0;
    // The same box with a check box reading choice under the text; chosen receives its state
    // when the box is closed (unticked when it opens).
    virtual Answer msgBoxWithChoice(const QString& text, Style style, const QString& title,
                                    const QString& choice, bool& chosen) = 0;
    // Returns the typed text, or the empty string when cancelled.
    virtual QString inputBox(const QString& prompt, const QString& title, const QString& initial) = 0;
    // Multi-select file dialog; returns the chosen files (empty when cancelled).
    virtual QStringList openFiles(const QString& title, const QString& filter) = 0;
    // Folder chooser opening at start (its own default when empty); "" when cancelled.
    virtual QString chooseFolder(const QString& prompt, const QString& start) = 0;
    // Save dialog; "" when cancelled.
    virtual QString saveFile(const QString& title, const QString& start, const QString& filter) = 0;
};

// The real dialogs of the platform, parented to a window.
class QtDialogs final : public Dialogs {
public:
    explicit QtDialogs(QWidget* parent = nullptr) : m_parent(parent) {}
    void setParent(QWidget* parent) { m_parent = parent; }

    Answer msgBox(const QString& text, Style style, const QString& title) override;
    Answer msgBoxWithChoice(const QString& text, Style style, const QString& title, const QString& choice,
                            bool& chosen) override;
    QString inputBox(const QString& prompt, const QString& title, const QString& initial) override;
    QStringList openFiles(const QString& title, const QString& filter) override;
    QString chooseFolder(const QString& prompt, const QString& start) override;
    QString saveFile(const QString& title, const QString& start, const QString& filter) override;

private:
    // Shows the box, with a check box when choice is given.
    Answer showBox(const QString& text, Style style, const QString& title, const QString& choice,
                   bool* chosen);

    QWidget* m_parent;
};

// Turns the CR and CR LF line ends of message texts into the line feeds a label shows.
QString displayText(const QString& text);

/*
 * Implements Dialogs with Qt's standard message, input and file dialogs, each parented to
 * m_parent. msgBox and msgBoxWithChoice both go through showBox. showBox turns the style's button
 * set and warning flag into a QMessageBox, then turns the pressed button back into a Dialogs
 * answer. Message and prompt texts pass through displayText, so texts written with carriage
 * returns show their line breaks.
 */
#include "app/dialogs.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

// CRLF pairs are replaced before lone CRs, so "a\r\nb" gives one break ("a\nb") rather than two,
// while "a\r\rb" gives "a\n\nb".
QString displayText(const QString& text) {
    QString out = text;
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    out.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return out;
}

Dialogs::Answer QtDialogs::msgBox(const QString& text, Style style, const QString& title) {
    return showBox(text, style, title, QString(), nullptr);
}

Dialogs::Answer QtDialogs::msgBoxWithChoice(const QString& text, Style style, const QString& title,
                                            const QString& choice, bool& chosen) {
    return showBox(text, style, title, choice, &chosen);
}

Dialogs::Answer QtDialogs::showBox(const QString& text, Style style, const QString& title,
                                   const QString& choice, bool* chosen) {
    QMessageBox box(m_parent);
    // The check box is a child of the box. It is added only when the caller passes a place for its
    // answer.
    if (chosen)
        box.setCheckBox(new QCheckBox(choice, &box));
    box.setWindowTitle(title);
    box.setText(displayText(text));
    box.setIcon(tabvance::hasStyle(style, Warning) ? QMessageBox::Warning : QMessageBox::NoIcon);
    switch (tabvance::buttonsOf(style)) {
        case YesNo:
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            box.setDefaultButton(QMessageBox::Yes);
            box.setEscapeButton(QMessageBox::No);
            break;
        case YesNoCancel:
            // In the SaveChanges form, Save, Discard and Cancel stand for Yes, No and Cancel and
            // are mapped back below. Discard is relabelled "Don't Save".
            if (tabvance::hasStyle(style, SaveChanges)) {
                box.setStandardButtons(QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
                box.button(QMessageBox::Discard)->setText(QObject::tr("Don't Save"));
                box.setDefaultButton(QMessageBox::Save);
            } else {
                box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
                box.setDefaultButton(QMessageBox::Yes);
            }
            box.setEscapeButton(QMessageBox::Cancel);
            break;
        // Any other button set shows OK alone.
        default:
            box.setStandardButtons(QMessageBox::Ok);
            break;
    }
    const int pressed = box.exec();
    // The check box is read after exec returns, whichever button closed the box.
    if (chosen)
        *chosen = box.checkBox()->isChecked();
    // exec returns the standard button that was pressed. Anything not matched below, the OK button
    // included, becomes Ok.
    switch (pressed) {
        case QMessageBox::Yes:
        case QMessageBox::Save:
            return Yes;
        case QMessageBox::No:
        case QMessageBox::Discard:
            return No;
        case QMessageBox::Cancel:
            return Cancel;
        default:
            return Ok;
    }
}

QString QtDialogs::inputBox(const QString& prompt, const QString& title, const QString& initial) {
    bool ok = false;
    const QString answer =
        QInputDialog::getText(m_parent, title, displayText(prompt), QLineEdit::Normal, initial, &ok);
    // A cancelled dialog gives a null string, so a caller that tests isEmpty treats it like an
    // empty entry.
    return ok ? answer : QString();
}

QStringList QtDialogs::openFiles(const QString& title, const QString& filter) {
    return QFileDialog::getOpenFileNames(m_parent, title, QString(), filter);
}

QString QtDialogs::chooseFolder(const QString& prompt, const QString& start) {
    return QFileDialog::getExistingDirectory(m_parent, prompt, start);
}

QString QtDialogs::saveFile(const QString& title, const QString& start, const QString& filter) {
    return QFileDialog::getSaveFileName(m_parent, title, start, filter);
}

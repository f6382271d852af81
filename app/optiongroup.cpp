#include "app/optiongroup.h"

#include <QAbstractButton>
#include <QEvent>
#include <QList>
#include <QRadioButton>

#include <algorithm>

namespace {

// Keeps the Tab stop of one group on its selected button: at the start, whenever the selection
// changes, and whenever the focus leaves a button (focus that reached a button without
// selecting it, such as a press dragged off before release, made that button the stop).
class SelectedOptionTabStop : public QObject {
public:
    SelectedOptionTabStop(QList<QRadioButton*> buttons, QObject* parent)
        : QObject(parent), m_buttons(std::move(buttons)) {
        for (QRadioButton* button : std::as_const(m_buttons)) {
            connect(button, &QAbstractButton::toggled, this, [this] { apply(); });
            button->installEventFilter(this);
        }
        apply();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::FocusOut)
            apply();
        return QObject::eventFilter(watched, event);
    }

private:
    void apply() {
        const bool selected = std::any_of(m_buttons.cbegin(), m_buttons.cend(),
                                          [](const QRadioButton* b) { return b->isChecked(); });
        for (QRadioButton* button : std::as_const(m_buttons)) {
            // With nothing selected every button stays a stop, as Qt has it.
            const bool stop = !selected || button->isChecked();
            const auto policy =
                stop ? button->focusPolicy() | Qt::TabFocus : button->focusPolicy() & ~Qt::TabFocus;
            button->setFocusPolicy(static_cast<Qt::FocusPolicy>(policy));
        }
    }

    QList<QRadioButton*> m_buttons;
};

} // namespace

void makeOptionGroupOneTabStop(QWidget* frame) {
    // The group Qt makes exclusive: the frame's own auto-exclusive option buttons.
    QList<QRadioButton*> buttons = frame->findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly);
    buttons.removeIf([](const QRadioButton* b) { return !b->autoExclusive(); });
    new SelectedOptionTabStop(std::move(buttons), frame);
}

/*
 * Runs a work function on a thread of its own while a local event loop keeps the window painting,
 * and shows its progress in an application-modal dialog. The thread and the window share only the
 * WorkProgress atomics, the finished flag and the result and exception captured by reference. A 50
 * ms timer on the main thread copies progress into the dialog and quits the loop once finished is
 * set, and an application-wide filter swallows input meant for other windows. The thread is joined
 * before anything it wrote is read.
 */
#include "app/backgroundwork.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QInputEvent>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>

#include <exception>
#include <thread>

namespace {

// Keeps user input away from every window but the progress dialog while the work runs.
class InputBlocker final : public QObject {
public:
    explicit InputBlocker(QWidget* allowed) : m_allowed(allowed) { qApp->installEventFilter(this); }
    ~InputBlocker() override { qApp->removeEventFilter(this); }

protected:
    // Input and close events pass only to the dialog or its children, and only while it is
    // visible; before it shows itself, all such events are dropped.
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::KeyPress:
            case QEvent::KeyRelease:
            case QEvent::ShortcutOverride:
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
            case QEvent::Wheel:
            case QEvent::Drop:
            case QEvent::Close: {
                auto* widget = qobject_cast<QWidget*>(watched);
                const bool allowed = widget && m_allowed && m_allowed->isVisible() &&
                                     (widget == m_allowed || m_allowed->isAncestorOf(widget));
                // A close of a window while it is being saved waits for the save.
                if (!allowed) {
                    // Consuming a close event is not enough: it stays accepted and the window
                    // would still close, so it is also marked ignored.
                    event->ignore();
                    return true;
                }
                return false;
            }
            default:
                return false;
        }
    }

private:
    QPointer<QWidget> m_allowed;
};

} // namespace

bool runOffTheEventLoop(QWidget* parent, const QString& label, int steps,
                        const std::function<bool(WorkProgress&)>& work) {
    WorkProgress progress;
    std::exception_ptr failure;
    std::atomic<bool> finished{false};
    bool completed = false;
    QEventLoop loop;

    QProgressDialog dialog(label, QObject::tr("Cancel"), 0, steps, parent);
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.setAutoClose(false);
    dialog.setAutoReset(false);
    dialog.setMinimumDuration(kProgressDelayMs);
    dialog.setValue(0);
    InputBlocker blocker(&dialog);
    QApplication::setOverrideCursor(Qt::BusyCursor);

    QObject::connect(&dialog, &QProgressDialog::canceled, &dialog, [&] {
        // Once the work has started putting files in place, Cancel does nothing and the work runs
        // to its end.
        if (progress.committing)
            return;
        progress.cancelRequested = true;
        dialog.setLabelText(QObject::tr("Cancelling..."));
        if (QPushButton* button = dialog.findChild<QPushButton*>())
            button->setEnabled(false);
        // Cancel hides the dialog; showing it again keeps "Cancelling..." on screen until the work
        // returns.
        dialog.show();
    });
    QTimer poll;
    poll.setInterval(50);
    QObject::connect(&poll, &QTimer::timeout, &dialog, [&] {
        if (finished) {
            loop.quit();
            return;
        }
        // Held one short of full, so the bar never reads complete before the work returns: with
        // steps 10 and done 10, it shows 9. Not updated after a cancel, and never for a busy bar.
        if (steps > 0 && !progress.cancelRequested)
            dialog.setValue(std::min(progress.done.load(), steps - 1));
    });

    std::thread worker([&] {
        try {
            // completed and failure are written here and read only after join, so they need no
            // atomics.
            completed = work(progress);
        } catch (...) {
            failure = std::current_exception();
        }
        finished = true;
    });
    poll.start();
    // If the work already ended, the loop is skipped; if it ends after this check, the next tick
    // still quits the loop.
    if (!finished)
        loop.exec();
    worker.join();
    poll.stop();
    QApplication::restoreOverrideCursor();
    dialog.hide();
    // Rethrown only after the cursor is restored and the dialog hidden, so a failure leaves
    // neither behind.
    if (failure)
        std::rethrow_exception(failure);
    return completed;
}

#pragma once

// For the start-up bench: once the first dialog has been painted, prints
// "shown" on standard output and rejects the dialog, which ends the program
// the way a user's Exit does.

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QTimer>

#include <cstdio>

class StartupWatch : public QObject
{
public:
    StartupWatch() { qApp->installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *dialog = qobject_cast<QDialog *>(watched);
        if (!m_seen && dialog && dialog->isWindow() && event->type() == QEvent::Paint) {
            m_seen = true;
            // Queued: the painted frame is flushed before this runs.
            QTimer::singleShot(0, dialog, [dialog] {
                std::printf("shown\n");
                std::fflush(stdout);
                dialog->reject();
            });
        }
        return false;
    }

private:
    bool m_seen = false;
};

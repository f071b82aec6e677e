#pragma once

#include "support/UserActions.h"
#include "ui/shell/MainWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

#include <cstdio>

// What the stress drivers share: a poll on the program's event loop that calls
// step() every 50 ms, a line per event with the seconds since the start, and
// the mouse and key events a user gives. A failure stops the poll and ends
// the event loop with 1.
class StressDriver : public QObject
{
public:
    StressDriver()
    {
        connect(&poll, &QTimer::timeout, this, [this] { step(); });
        poll.start(50);
        clock.start();
    }

    QString failure;

protected:
    virtual void step() = 0;

    void say(const QString &line)
    {
        std::printf("%8.1f s  %s\n", clock.elapsed() / 1000.0, qPrintable(line));
        std::fflush(stdout);
    }

    void fail(const QString &why)
    {
        failure = why;
        say(QStringLiteral("FAILED: ") + why);
        poll.stop();
        QApplication::exit(1);
    }

    static MainWindow *shownMainWindow()
    {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *window = qobject_cast<MainWindow *>(widget); window && window->isVisible())
                return window;
        return nullptr;
    }

    // Replaces a field's text as a user does: select all, delete, type.
    static void type(QWidget *dialog, const char *name, const QString &text)
    {
        auto *field = dialog->findChild<QLineEdit *>(QLatin1String(name));
        clearField(field);
        QTest::keyClicks(field, text);
    }

    bool press(QWidget *parent, const char *name)
    {
        auto *button = parent->findChild<QAbstractButton *>(QLatin1String(name));
        if (!button || !button->isVisible() || !button->isEnabled()) {
            fail(QStringLiteral("button %1 cannot be pressed").arg(QLatin1String(name)));
            return false;
        }
        QTest::mouseClick(button, Qt::LeftButton);
        return true;
    }

    QTimer poll;
    QElapsedTimer clock;
};

#pragma once

#include "support/DatabaseFixture.h"
#include "support/MainWindowFixture.h"

#include "request/Controller.h"

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QTimer>

#include <ctime>
#include <functional>

// A logged-in main window on a fresh project database: the shell's window
// fixture over a database made by the project's own builder, the built-in
// administrator logged in to project "Alpha".
class ConfigureSession
{
public:
    bool setUp(const QString &projectName = QStringLiteral("Alpha"))
    {
        qputenv("TZ", "UTC");
        tzset();
        databaseFixture.reset(new DatabaseFixture);
        if (!database().setUp())
            return false;
        shell.reset(new MainWindowFixture(database().directory()));
        AppPaths::setDirectory(database().directory());
        Controller *controller = window()->getController();
        if (controller
                ->validateUser(QStringLiteral("admin"),
                               QLatin1String(DatabaseFixture::AdminPassword), 1)
                .errorInfo()
                .code() != 0)
            return false;
        if (controller->createProject(projectName).errorInfo().code() != 0)
            return false;
        window()->loadProject();
        return true;
    }

    // Saves the window as build/artifacts/configure/<factor>x/<name>.png for
    // people to look at.
    void screenshot(const QString &name) const
    {
        const QString factor = qEnvironmentVariableIsSet("QT_SCALE_FACTOR")
                                   ? qEnvironmentVariable("QT_SCALE_FACTOR")
                                   : QStringLiteral("1");
        const QString folder =
            QStringLiteral(OVEXA_BINARY_DIR "/artifacts/configure/%1x").arg(factor);
        QDir().mkpath(folder);
        window()->resize(1280, 1024);
        QVERIFY(window()->grab().toImage().save(folder + '/' + name + QStringLiteral(".png")));
    }

    // Runs one of the window's slots by name.
    void call(const char *slot) const { QVERIFY2(QMetaObject::invokeMethod(window(), slot), slot); }

    void tearDown()
    {
        shell.reset();
        if (databaseFixture)
            databaseFixture->tearDown();
        databaseFixture.reset();
    }

    MainWindow *window() const { return shell->window(); }
    Controller *controller() const { return window()->getController(); }
    template <class T = QWidget> T *widget(const char *name) const
    {
        return shell->widget<T>(name);
    }

    DatabaseFixture &database() const { return *databaseFixture; }

    std::unique_ptr<DatabaseFixture> databaseFixture;
    std::unique_ptr<MainWindowFixture> shell;
};

// Answers modal dialogs as they open, in order: each answer gets the dialog
// and closes it. What the dialogs showed is kept for the checks.
class ModalAnswers : public QObject
{
public:
    using Answer = std::function<void(QWidget *)>;

    ModalAnswers()
    {
        timer.setInterval(5);
        connect(&timer, &QTimer::timeout, this, [this] {
            if (waitingModal(QApplication::activeModalWidget()))
                QMetaObject::invokeMethod(this, &ModalAnswers::answer, Qt::QueuedConnection);
        });
        timer.start();
    }

    void then(Answer answer) { answers << std::move(answer); }
    static Answer accept()
    {
        return [](QWidget *w) { QMetaObject::invokeMethod(w, "accept", Qt::QueuedConnection); };
    }
    static Answer reject()
    {
        return [](QWidget *w) { QMetaObject::invokeMethod(w, "reject", Qt::QueuedConnection); };
    }
    // Picks `path` in a file or folder dialog and accepts it.
    static Answer chooseFile(const QString &path)
    {
        return [path](QWidget *w) {
            auto *dialog = qobject_cast<QFileDialog *>(w);
            QVERIFY(dialog);
            // The dialog puts the name into its name field only while that
            // field has no focus, and it gets the focus once the dialog is
            // active: a slow first look would pick nothing.
            if (QWidget *focused = dialog->focusWidget())
                focused->clearFocus();
            dialog->selectFile(path);
            QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
        };
    }
    bool allUsed() const { return answers.isEmpty(); }

    QStringList shown;

private:
    bool waitingModal(QWidget *modal) const
    {
        return modal && modal != handled && !answers.isEmpty();
    }

    // Runs once control is back in an event loop, not from the poll: the
    // poll can fall due in the instant between a nested question closing and
    // the dialog under it closing too, when that dialog is active again but
    // already on its way out.
    void answer()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (!waitingModal(modal))
            return;
        handled = modal;
        QStringList texts;
        for (QLabel *label : modal->findChildren<QLabel *>())
            if (!label->text().isEmpty())
                texts << label->text();
        shown << texts.join(QLatin1Char('\n'));
        answers.takeFirst()(modal);
    }

    QTimer timer;
    QList<Answer> answers;
    QPointer<QWidget> handled;
};

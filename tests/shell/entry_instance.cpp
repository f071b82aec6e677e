// The program entry as a separate process, for the single-instance test:
// entry_instance <program directory>. It prints "login" once the login dialog
// shows and leaves by Exit when the file "stop" appears in the directory; a
// message dialog is printed as "message: <text>" and answered with OK.
#include "app/ProgramEntry.h"
#include "app/base/AppPaths.h"
#include "ui/dialogs/MessageDialog.h"
#include "ui/shell/LoginDialog.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    if (argc < 2)
        return 2;
    const QString directory = QString::fromLocal8Bit(argv[1]);
    AppPaths::setDirectory(directory);

    bool loginSeen = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        if (auto *message = qobject_cast<MessageDialog *>(modal)) {
            std::printf("message: %s\n",
                        qPrintable(message->findChild<QLabel *>("dialogMessageLabel")->text()));
            std::fflush(stdout);
            message->findChild<QPushButton *>("okButton")->click();
        } else if (auto *login = qobject_cast<LoginDialog *>(modal)) {
            if (!loginSeen) {
                loginSeen = true;
                std::printf("login\n");
                std::fflush(stdout);
            }
            if (QFile::exists(QDir(directory).filePath(QStringLiteral("stop"))))
                login->findChild<QPushButton *>("exitLoginButton")->click();
        }
    });
    poll.start(20);
    return ProgramEntry::run();
}

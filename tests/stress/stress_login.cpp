// Logs in and out of the whole program many times, as a user would, with a
// refused attempt before every login after the first: the program runs in this
// process through the same entry as `main`, on an existing program directory
// (made by run-login-stress), and a driver on its event loop types into the
// login dialog and presses Log Out with mouse and key events. Each login stays
// up for a while that varies around the first SSDP search and refreshes.
//
//   stress_login --dir DIR --password P [--cycles N] [--dwell-ms MIN MAX]
//
// Prints one line per cycle; ends with 0 when every cycle ran. A crash ends
// the process with its signal, which run-login-stress reports.
#include "StressDriver.h"
#include "app/ProgramEntry.h"
#include "app/base/AppPaths.h"
#include "ui/dialogs/MessageDialog.h"
#include "ui/shell/LoginDialog.h"
#include "ui/shell/MainWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>

#include <cstdio>

namespace {

class LoginStress : public StressDriver
{
public:
    LoginStress(int cycles, int dwellMinMs, int dwellMaxMs, QString password)
        : cycles(cycles), dwellMinMs(dwellMinMs), dwellMaxMs(dwellMaxMs),
          password(std::move(password))
    {
    }

    int logins = 0;
    int refused = 0;
    int logouts = 0;

private:
    void step() override
    {
        if (auto *modal = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
            if (auto *login = qobject_cast<LoginDialog *>(modal))
                return atLogin(login);
            // A logout warning (devices busy) is confirmed; any other dialog
            // is answered with its default.
            say(QStringLiteral("answering %1").arg(modal->metaObject()->className()));
            modal->accept();
            return;
        }
        MainWindow *window = shownMainWindow();
        if (!window)
            return;
        if (window != current) {
            current = window;
            shownAt.restart();
            dwellMs = int(QRandomGenerator::global()->bounded(dwellMinMs, dwellMaxMs + 1));
            say(QStringLiteral("login %1 shown; logging out after %2 ms").arg(logins).arg(dwellMs));
            return;
        }
        if (shownAt.elapsed() < dwellMs)
            return;
        current = nullptr;
        ++logouts;
        // The press may open the logout warning, whose event loop must see
        // this timer again: it runs after this tick.
        if (logouts >= cycles) {
            say(QStringLiteral("closing after %1 cycles").arg(logouts));
            QTimer::singleShot(0, window, [window] { window->close(); });
            return;
        }
        say(QStringLiteral("logout %1").arg(logouts));
        QTimer::singleShot(0, window, [this, window] { press(window, "projectLogoutButton"); });
    }

    void atLogin(LoginDialog *login)
    {
        auto *pages = login->findChild<QStackedWidget *>(QStringLiteral("loginStackedWidget"));
        if (pages->currentIndex() == 1) {
            type(login, "creatProjectNameText", QStringLiteral("Stress site"));
            press(login, "createProjectLoginButton");
            ++logins;
            return;
        }
        if (logins == 0) {
            type(login, "userNameLoginText", QStringLiteral("admin"));
            type(login, "passwordLoginText", password);
            press(login, "createProjectButton");
            return;
        }
        auto *message = login->findChild<QLabel *>(QStringLiteral("loginMessageLabel"));
        if (refusedThisTime < 1) {
            type(login, "userNameLoginText", QStringLiteral("admin"));
            type(login, "passwordLoginText", password + QStringLiteral("-wrong"));
            message->clear();
            if (!press(login, "openProjectButton"))
                return;
            if (message->text().isEmpty())
                return fail(QStringLiteral("a wrong password was not refused"));
            ++refused;
            ++refusedThisTime;
            return;
        }
        type(login, "userNameLoginText", QStringLiteral("admin"));
        type(login, "passwordLoginText", password);
        refusedThisTime = 0;
        ++logins;
        press(login, "openProjectButton");
    }

    const int cycles;
    const int dwellMinMs;
    const int dwellMaxMs;
    const QString password;
    QElapsedTimer shownAt;
    MainWindow *current = nullptr;
    int dwellMs = 0;
    int refusedThisTime = 0;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QString dir;
    QString password;
    int cycles = 200;
    int dwellMinMs = 1000;
    int dwellMaxMs = 6000;
    const QStringList args = QApplication::arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--dir") && i + 1 < args.size())
            dir = args[++i];
        else if (args[i] == QLatin1String("--password") && i + 1 < args.size())
            password = args[++i];
        else if (args[i] == QLatin1String("--cycles") && i + 1 < args.size())
            cycles = args[++i].toInt();
        else if (args[i] == QLatin1String("--dwell-ms") && i + 2 < args.size()) {
            dwellMinMs = args[++i].toInt();
            dwellMaxMs = args[++i].toInt();
        } else {
            std::fprintf(stderr, "stress_login: unknown argument %s\n", qPrintable(args[i]));
            return 2;
        }
    }
    if (dir.isEmpty() || password.isEmpty() || cycles < 1 || dwellMinMs > dwellMaxMs) {
        std::fprintf(stderr, "usage: stress_login --dir DIR --password P [--cycles N] "
                             "[--dwell-ms MIN MAX]\n");
        return 2;
    }
    AppPaths::setDirectory(dir);
    LoginStress stress(cycles, dwellMinMs, dwellMaxMs, password);
    const int code = ProgramEntry::run();
    std::printf("stress_login: %d logins, %d refused attempts, %d logouts; exit code %d%s\n",
                stress.logins, stress.refused, stress.logouts, code,
                stress.failure.isEmpty() ? "" : qPrintable(QStringLiteral("; ") + stress.failure));
    return code == 0 && stress.failure.isEmpty() && stress.logouts >= cycles ? 0 : 1;
}

// Parallel firmware updates of the whole program, as a user runs them, again
// and again: the program runs in this process through the same entry as
// `main`, on an existing program directory (made by run-update-stress), among
// the lab's devices at the lab's pace. A driver on the program's event loop
// logs in, waits until every lab device is online, checks their rows, opens
// Update Firmware, picks Update Together and Apply, and waits until each row
// is back online with the new version, or, in every second cycle, logs out
// while the update runs. The version alternates between two packages, so a
// downgrade question comes up and is confirmed.
//
//   stress_update --dir DIR --password P [--cycles N] [--settle-ms MS]
//
// Prints one line per event; ends with 0 when every cycle ran. A crash ends
// the process with its signal, which run-update-stress reports.
#include "support/PackageMaker.h"

#include "StressDriver.h"
#include "app/ProgramEntry.h"
#include "app/base/AppPaths.h"
#include "app/base/Timing.h"
#include "firmware/FirmwareStore.h"
#include "firmware/dialog/UpdateFirmwareDialog.h"
#include "ui/devices/GridColumns.h"
#include "ui/devices/GridDelegates.h"
#include "ui/shell/LoginDialog.h"
#include "ui/shell/MainWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QStackedWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <memory>

namespace {

const QStringList Versions{QStringLiteral("1.8.0"), QStringLiteral("1.9.0")};

class UpdateStress : public StressDriver
{
public:
    UpdateStress(int cycles, int settleMs, QString password, QStringList macs)
        : cycles(cycles), settleMs(settleMs), password(std::move(password)), macs(std::move(macs))
    {
    }

    int updates = 0;
    int settled = 0;
    int loggedOutDuring = 0;

private:
    enum class Phase
    {
        WaitOnline,
        Updating,
        Dwell
    };

    struct Row
    {
        int status = -1;
        QString firmware;
    };

    // The lab devices' rows by MAC address.
    QMap<QString, Row> rows(QTableWidget *grid) const
    {
        QMap<QString, Row> found;
        for (int row = 0; row < grid->rowCount(); ++row) {
            QTableWidgetItem *mac = grid->item(row, GridColumn::Mac);
            QTableWidgetItem *status = grid->item(row, GridColumn::Status);
            QTableWidgetItem *firmware = grid->item(row, GridColumn::Firmware);
            if (!mac || !status || !macs.contains(mac->text().toUpper()))
                continue;
            found.insert(mac->text().toUpper(), {status->data(GridRole::Status).toInt(),
                                                 firmware ? firmware->text() : QString()});
        }
        return found;
    }

    QString describe(QTableWidget *grid) const
    {
        QStringList lines;
        const QMap<QString, Row> found = rows(grid);
        for (auto it = found.begin(); it != found.end(); ++it)
            lines << QStringLiteral("%1 %2 %3").arg(it.key()).arg(it->status).arg(it->firmware);
        return lines.join(QStringLiteral("; "));
    }

    bool allOnline(QTableWidget *grid, const QString &version = QString()) const
    {
        const QMap<QString, Row> found = rows(grid);
        if (found.size() != macs.size())
            return false;
        for (const Row &row : found)
            if (row.status != 2 || (!version.isEmpty() && row.firmware != version))
                return false;
        return true;
    }

    // Checks exactly the lab devices' rows, with a click on the row and the
    // space key as a user does.
    bool checkAll(QTableWidget *grid)
    {
        for (int row = 0; row < grid->rowCount(); ++row) {
            QTableWidgetItem *box = grid->item(row, GridColumn::Select);
            QTableWidgetItem *mac = grid->item(row, GridColumn::Mac);
            if (!box || !mac)
                continue;
            const bool wanted = macs.contains(mac->text().toUpper());
            if ((box->checkState() == Qt::Checked) == wanted)
                continue;
            grid->scrollToItem(mac);
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                              grid->visualItemRect(grid->item(row, GridColumn::Name)).center());
            if (grid->currentRow() != row)
                return false;
            QTest::keyClick(grid, Qt::Key_Space);
            if ((box->checkState() == Qt::Checked) != wanted)
                return false;
        }
        return true;
    }

    void step() override
    {
        if (QWidget *modal = QApplication::activeModalWidget()) {
            if (auto *login = qobject_cast<LoginDialog *>(modal))
                return atLogin(login);
            if (auto *dialog = qobject_cast<UpdateFirmwareDialog *>(modal))
                return atUpdateDialog(dialog);
            // The downgrade question and the logout warning (devices busy)
            // are confirmed; any other dialog is answered with its default.
            if (auto *other = qobject_cast<QDialog *>(modal)) {
                say(QStringLiteral("answering %1").arg(other->metaObject()->className()));
                other->accept();
            }
            return;
        }
        MainWindow *window = shownMainWindow();
        if (!window || closing)
            return;
        auto *grid = window->findChild<QTableWidget *>(QStringLiteral("deviceGridTable"));
        if (window != current) {
            current = window;
            phase = Phase::WaitOnline;
            since.restart();
            say(QStringLiteral("login %1 shown; waiting for %2 devices online")
                    .arg(logins)
                    .arg(macs.size()));
            return;
        }
        switch (phase) {
        case Phase::WaitOnline:
            if (!allOnline(grid)) {
                if (since.elapsed() > 600000)
                    fail(QStringLiteral("devices not online after 600 s: ") + describe(grid));
                return;
            }
            say(QStringLiteral("online: ") + describe(grid));
            if (!checkAll(grid))
                return fail(QStringLiteral("the lab devices' rows could not be checked"));
            target = Versions[updates % Versions.size()];
            ++updates;
            logoutAfterMs = updates % 2 == 0
                                ? int(QRandomGenerator::global()->bounded(settleMs / 10, settleMs))
                                : -1;
            say(QStringLiteral("update %1 to %2 together%3")
                    .arg(updates)
                    .arg(target)
                    .arg(logoutAfterMs >= 0
                             ? QStringLiteral(", logging out after %1 ms").arg(logoutAfterMs)
                             : QString()));
            phase = Phase::Updating;
            dialogAnswered = false;
            since.restart();
            QTimer::singleShot(0, window,
                               [this, window] { press(window, "updateFirmwareButton"); });
            return;
        case Phase::Updating:
            if (!dialogAnswered) {
                if (since.elapsed() > 30000)
                    fail(QStringLiteral("the update dialog never came"));
                return;
            }
            if (logoutAfterMs >= 0 && since.elapsed() >= logoutAfterMs) {
                say(QStringLiteral("logout during update %1: ").arg(updates) + describe(grid));
                ++loggedOutDuring;
                return leave(window);
            }
            if (allOnline(grid, target)) {
                ++settled;
                say(QStringLiteral("update %1 settled in %2 ms: ")
                        .arg(updates)
                        .arg(since.elapsed()) +
                    describe(grid));
                phase = Phase::Dwell;
                since.restart();
                return;
            }
            if (since.elapsed() > 4 * settleMs)
                fail(QStringLiteral("update %1 did not settle: ").arg(updates) + describe(grid));
            return;
        case Phase::Dwell:
            // A while after the end: the workers' last notices and the
            // closing connections come in now.
            if (since.elapsed() < 1000)
                return;
            if (updates % 4 == 1)
                return leave(window);
            phase = updates >= cycles ? Phase::Dwell : Phase::WaitOnline;
            if (updates >= cycles)
                return leave(window);
            return;
        }
    }

    void leave(MainWindow *window)
    {
        current = nullptr;
        if (updates >= cycles) {
            // The poll goes on: closing during an update asks first.
            say(QStringLiteral("closing after %1 updates").arg(updates));
            closing = true;
            QTimer::singleShot(0, window, [window] { window->close(); });
            return;
        }
        say(QStringLiteral("logout"));
        QTimer::singleShot(0, window, [this, window] { press(window, "projectLogoutButton"); });
    }

    // Clicks the radio button of the target's package in the model's table
    // (the dialog checks the newest one).
    bool choose(UpdateFirmwareDialog *dialog)
    {
        for (auto *table : dialog->findChildren<QTableWidget *>()) {
            for (int row = 0; row < table->rowCount(); ++row) {
                QTableWidgetItem *listed = table->item(row, 4);
                QWidget *holder = table->cellWidget(row, 0);
                auto *radio = holder ? holder->findChild<QAbstractButton *>() : nullptr;
                if (!listed || !radio || listed->text() != target)
                    continue;
                table->scrollToItem(listed);
                QTest::mouseClick(radio, Qt::LeftButton);
                if (radio->isChecked())
                    return true;
            }
        }
        fail(QStringLiteral("the update dialog offers no package %1 to click").arg(target));
        return false;
    }

    void atUpdateDialog(UpdateFirmwareDialog *dialog)
    {
        if (phase != Phase::Updating || dialogAnswered) {
            say(QStringLiteral("closing an update dialog not asked for"));
            dialog->reject();
            return;
        }
        dialogAnswered = true;
        if (!press(dialog, "updateTogetherRadio") || !choose(dialog))
            return;
        since.restart();
        QTimer::singleShot(0, dialog, [this, dialog] { press(dialog, "updateFirmwareButton"); });
    }

    void atLogin(LoginDialog *login)
    {
        auto *pages = login->findChild<QStackedWidget *>(QStringLiteral("loginStackedWidget"));
        if (pages->currentIndex() == 1) {
            type(login, "creatProjectNameText", QStringLiteral("Update site"));
            press(login, "createProjectLoginButton");
            ++logins;
            return;
        }
        type(login, "userNameLoginText", QStringLiteral("admin"));
        type(login, "passwordLoginText", password);
        if (logins == 0) {
            press(login, "createProjectButton");
            return;
        }
        ++logins;
        press(login, "openProjectButton");
    }

    const int cycles;
    const int settleMs;
    const QString password;
    const QStringList macs;
    QElapsedTimer since;
    MainWindow *current = nullptr;
    Phase phase = Phase::WaitOnline;
    QString target;
    int logins = 0;
    int logoutAfterMs = -1;
    bool dialogAnswered = false;
    bool closing = false;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QString dir;
    QString password;
    int cycles = 6;
    int settleMs = 120000;
    const QStringList args = QApplication::arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--dir") && i + 1 < args.size())
            dir = args[++i];
        else if (args[i] == QLatin1String("--password") && i + 1 < args.size())
            password = args[++i];
        else if (args[i] == QLatin1String("--cycles") && i + 1 < args.size())
            cycles = args[++i].toInt();
        else if (args[i] == QLatin1String("--settle-ms") && i + 1 < args.size())
            settleMs = args[++i].toInt();
        else {
            std::fprintf(stderr, "stress_update: unknown argument %s\n", qPrintable(args[i]));
            return 2;
        }
    }
    const QStringList macs =
        qEnvironmentVariable("LAB_DEVICE_MACS").toUpper().split(' ', Qt::SkipEmptyParts);
    if (dir.isEmpty() || password.isEmpty() || cycles < 1 || settleMs < 1000 || macs.isEmpty()) {
        std::fprintf(stderr, "usage (inside scripts/lab): stress_update --dir DIR --password P "
                             "[--cycles N] [--settle-ms MS]\n");
        return 2;
    }
    AppPaths::setDirectory(dir);
    // Device seconds and the program's waits run at the lab's pace.
    Timing::setInstance(std::make_shared<ScaledTiming>(
        qEnvironmentVariable("LAB_TIME_SCALE", "1000").toDouble() / 1000.0));

    // Two packages for the lab's model, added to the store as the Firmware
    // files page adds them.
    QTemporaryDir source;
    for (const QString &version : Versions) {
        QByteArray image(1024 * 1024 + 333, Qt::Uninitialized);
        QRandomGenerator(uint(version.back().unicode()))
            .fillRange(reinterpret_cast<quint32 *>(image.data()), image.size() / 4);
        const QString name = QStringLiteral("QN210-") + version;
        if (!PackageMaker::make(source.path(), name, version, image) ||
            !FirmwareStore::addPackage(source.filePath(name + QStringLiteral(".ppm")), {})
                 .isEmpty()) {
            std::fprintf(stderr, "stress_update: the package %s could not be made or added\n",
                         qPrintable(name));
            return 1;
        }
    }

    UpdateStress stress(cycles, settleMs, password, macs);
    const int code = ProgramEntry::run();
    Timing::setInstance(nullptr);
    std::printf("stress_update: %d updates, %d settled, %d logouts during an update; exit code "
                "%d%s\n",
                stress.updates, stress.settled, stress.loggedOutDuring, code,
                stress.failure.isEmpty() ? "" : qPrintable(QStringLiteral("; ") + stress.failure));
    return code == 0 && stress.failure.isEmpty() && stress.updates >= cycles ? 0 : 1;
}

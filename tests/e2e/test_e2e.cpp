// The whole program among the lab's simulated devices, as a user works it: the
// program runs in this process through the same entry as `main`, from a copy
// of the ready-to-run directory, and a driver on its event loop finds widgets
// by object name, works them with mouse and key events and answers dialogs as
// they open. One scenario: a failed step says what it saw, and the steps after
// it are skipped.
#include "app/AppPaths.h"
#include "app/GeneralUtilities.h"
#include "app/ProgramEntry.h"
#include "app/Timing.h"
#include "app/XmlInterface.h"
#include "request/Enumerations.h"
#include "tests/firmware/PackageMaker.h"
#include "ui/devices/GridDelegates.h"
#include "ui/dialogs/AddDeviceDialog.h"
#include "ui/dialogs/CommandDeviceDialog.h"
#include "ui/dialogs/MessageDialog.h"
#include "ui/dialogs/addScriptDialog.h"
#include "ui/shell/LoginDialog.h"
#include "ui/shell/MainWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QToolBox>

#include <functional>
#include <memory>

namespace {

const char *const AdminPassword = "Lab-Admin-24";
const char *const ProjectName = "Lab site";
const char *const PackageName = "QN210-1.8.0";
const char *const PackageVersion = "1.8.0";
const char *const ScriptName = "Lab rename";
const char *const ScriptText = "setFriendlyName(\"Renamed by script\")";

// What the run has to do, step by step, and what it found.
class Driver : public QObject
{
public:
    explicit Driver(const QString &screensDir) : screens(screensDir)
    {
        watcher.setInterval(25);
        connect(&watcher, &QTimer::timeout, this, &Driver::watchDialogs);
        watcher.start();
    }

    QString failure;
    QStringList timings;

    bool failed() const { return !failure.isEmpty(); }

    // A step is over when it returns; false (after fail()) ends the run.
    void step(const QString &name, const std::function<bool()> &body)
    {
        if (failed()) {
            skipped << name;
            return;
        }
        current = name;
        QElapsedTimer clock;
        clock.start();
        const bool ok = body();
        if (!ok && !failed())
            fail(QStringLiteral("the step gave up without saying why"));
        const QString line = QStringLiteral("%1: %2 s%3")
                                 .arg(name)
                                 .arg(clock.elapsed() / 1000.0, 0, 'f', 1)
                                 .arg(ok ? QString() : QStringLiteral(" (FAILED)"));
        timings << line;
        qInfo().noquote() << "e2e step" << line;
    }

    QStringList skippedSteps() const { return skipped; }

    bool fail(const QString &what)
    {
        if (failed())
            return false;
        failure = QStringLiteral("step \"%1\": %2").arg(current, what);
        qWarning().noquote() << "e2e FAILED:" << failure;
        shot(QStringLiteral("FAILED-") + current);
        return false;
    }

    // Waits, with the event loop running, until `done` holds; otherwise fails
    // with what `seen` reports.
    bool waitFor(const std::function<bool()> &done, int timeoutMs, const QString &what,
                 const std::function<QString()> &seen = {})
    {
        if (failed())
            return false;
        if (QTest::qWaitFor(done, timeoutMs))
            return true;
        return fail(QStringLiteral("waited %1 s for %2; saw: %3")
                        .arg(timeoutMs / 1000.0)
                        .arg(what, seen ? seen() : QStringLiteral("(nothing to report)")));
    }

    // Expects a dialog of type T while `trigger` runs (a modal dialog's exec()
    // runs inside it) or within `timeoutMs` after; `answer` works it.
    template <typename T>
    bool answerDialog(const QString &what, const std::function<void(T *)> &answer,
                      const std::function<void()> &trigger, int timeoutMs = 10000)
    {
        bool answered = false;
        expected = [&](QWidget *dialog) {
            T *typed = qobject_cast<T *>(dialog);
            if (!typed)
                return false;
            shot(what);
            answered = true;
            answer(typed);
            return true;
        };
        trigger();
        const bool ok =
            waitFor([&] { return answered; }, timeoutMs, QStringLiteral("the %1 dialog").arg(what),
                    [] {
                        return QStringLiteral("active modal widget: %1")
                            .arg(describe(QApplication::activeModalWidget()));
                    });
        expected = nullptr;
        return ok;
    }

    // A picture of what the user sees: the main window with every dialog over
    // it where it stands. Each is drawn by itself, so translucent dialogs keep
    // their look without a compositor.
    void shot(const QString &name)
    {
        MainWindow *window = shownMainWindow();
        QList<QWidget *> dialogs;
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (widget->isVisible() && widget != window && qobject_cast<QDialog *>(widget))
                dialogs << widget;
        if (!window && dialogs.isEmpty())
            return;
        QRect area = window ? window->geometry() : QRect();
        for (QWidget *dialog : dialogs)
            area = area.united(dialog->geometry());
        QPixmap picture(area.size());
        picture.fill(Qt::darkGray);
        QPainter painter(&picture);
        if (window)
            painter.drawPixmap(window->geometry().topLeft() - area.topLeft(), window->grab());
        for (QWidget *dialog : dialogs)
            painter.drawPixmap(dialog->geometry().topLeft() - area.topLeft(), dialog->grab());
        painter.end();
        QString file = name;
        file.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9_.-]+")), QStringLiteral("-"));
        picture.save(QStringLiteral("%1/%2-%3.png")
                         .arg(screens)
                         .arg(++shotNumber, 2, 10, QLatin1Char('0'))
                         .arg(file));
    }

    static MainWindow *shownMainWindow()
    {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *window = qobject_cast<MainWindow *>(widget); window && window->isVisible())
                return window;
        return nullptr;
    }

    static QString describe(QWidget *widget)
    {
        if (!widget)
            return QStringLiteral("none");
        QStringList texts;
        for (QLabel *label : widget->findChildren<QLabel *>())
            if (label->isVisible() && !label->text().isEmpty())
                texts << label->text().simplified();
        return QStringLiteral("%1 \"%2\" [%3]")
            .arg(QLatin1String(widget->metaObject()->className()), widget->objectName(),
                 texts.join(QStringLiteral(" / ")));
    }

    // Stops whatever still runs so that the program's loops end.
    void abandon()
    {
        for (int round = 0; round < 20; ++round) {
            if (auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
                dialog->reject();
            else
                break;
            QTest::qWait(20);
        }
        if (MainWindow *window = shownMainWindow())
            window->close();
    }

private:
    void watchDialogs()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (!modal || modal == handled)
            return;
        handled = modal;
        if (tolerated.contains(modal->objectName()))
            return;
        if (expected && expected(modal))
            return;
        if (answerUnexpected && answerUnexpected(modal))
            return;
        fail(QStringLiteral("an unexpected dialog opened: %1").arg(describe(modal)));
        if (auto *dialog = qobject_cast<QDialog *>(modal))
            dialog->reject();
    }

public:
    // Dialogs that may open at any time (the login dialog after the start).
    std::function<bool(QWidget *)> answerUnexpected;
    // Object names of notices that a step reads and closes itself.
    QStringList tolerated;

private:
    QString screens;
    QString current = QStringLiteral("start");
    QStringList skipped;
    int shotNumber = 0;
    QTimer watcher;
    QPointer<QWidget> handled;
    std::function<bool(QWidget *)> expected;
};

} // namespace

class TestE2e : public QObject
{
    Q_OBJECT

    QTemporaryDir programDir;
    QTemporaryDir packages;
    QString screens;
    std::unique_ptr<ScaledTiming> timing;
    std::unique_ptr<Driver> run;
    QPointer<MainWindow> window;

    template <typename T> T *widget(const char *name)
    {
        return window ? window->findChild<T *>(QLatin1String(name)) : nullptr;
    }

    // Brings the tab and tool-box page that hold `target` to the front, the
    // tabs with a click on their bar.
    void showPageOf(QWidget *target)
    {
        for (QWidget *ancestor = target->parentWidget(); ancestor;
             ancestor = ancestor->parentWidget()) {
            if (auto *tabs = qobject_cast<QTabWidget *>(ancestor)) {
                for (int i = 0; i < tabs->count(); ++i)
                    if (tabs->widget(i)->isAncestorOf(target) && tabs->currentIndex() != i)
                        QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {},
                                          tabs->tabBar()->tabRect(i).center());
            } else if (auto *box = qobject_cast<QToolBox *>(ancestor)) {
                for (int i = 0; i < box->count(); ++i)
                    if (box->widget(i)->isAncestorOf(target))
                        box->setCurrentIndex(i);
            }
        }
        QTest::qWait(50);
    }

    bool click(const char *name)
    {
        auto *button = widget<QAbstractButton>(name);
        if (!button)
            return run->fail(QStringLiteral("no button %1").arg(QLatin1String(name)));
        showPageOf(button);
        if (!button->isVisible() || !button->isEnabled())
            return run->fail(QStringLiteral("button %1 is %2")
                                 .arg(QLatin1String(name), button->isVisible()
                                                               ? QStringLiteral("disabled")
                                                               : QStringLiteral("hidden")));
        QTest::mouseClick(button, Qt::LeftButton);
        return true;
    }

    static void typeInto(QWidget *field, const QString &text)
    {
        field->setFocus();
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(field, Qt::Key_Delete);
        QTest::keyClicks(field, text);
    }

    static void clickIn(QWidget *parent, const char *name)
    {
        if (auto *button = parent->findChild<QAbstractButton *>(QLatin1String(name)))
            QTest::mouseClick(button, Qt::LeftButton);
    }

    // --- the lab -----------------------------------------------------------

    QStringList labMacs() const
    {
        return qEnvironmentVariable("LAB_DEVICE_MACS")
            .toUpper()
            .split(QLatin1Char(' '), Qt::SkipEmptyParts);
    }

    // What device `index` (1-based) received, oldest first.
    static QList<QJsonObject> deviceLog(int index)
    {
        QList<QJsonObject> entries;
        QFile file(qEnvironmentVariable("LAB_DIR") +
                   QStringLiteral("/dev%1/requests.jsonl").arg(index));
        if (!file.open(QIODevice::ReadOnly))
            return entries;
        for (const QByteArray &line : file.readAll().split('\n'))
            if (!line.trimmed().isEmpty())
                entries << QJsonDocument::fromJson(line).object();
        return entries;
    }

    static int requestCount(int index)
    {
        int count = 0;
        for (const QJsonObject &entry : deviceLog(index))
            count += entry.value(QStringLiteral("kind")).toString() == QLatin1String("request");
        return count;
    }

    // --- the device grid -----------------------------------------------------

    // The grid's columns: select, status, video, IP address, name, MAC
    // address, model, firmware, serial number, device type.
    struct Row
    {
        QString address, name, mac, firmware;
        int status = 0;
    };

    QMap<QString, Row> gridByMac()
    {
        QMap<QString, Row> rows;
        auto *grid = widget<QTableWidget>("deviceGridTable");
        if (!grid)
            return rows;
        const auto text = [grid](int row, int column) {
            QTableWidgetItem *item = grid->item(row, column);
            return item ? item->text() : QString();
        };
        for (int row = 0; row < grid->rowCount(); ++row) {
            Row found;
            found.address = text(row, 3);
            found.name = text(row, 4);
            found.mac = text(row, 5).toUpper();
            found.firmware = text(row, 7);
            if (QTableWidgetItem *status = grid->item(row, 1))
                found.status = status->data(GridRole::Status).toInt();
            rows.insert(found.mac, found);
        }
        return rows;
    }

    QString describeGrid()
    {
        QStringList lines;
        for (const Row &row : gridByMac())
            lines << QStringLiteral("%1 %2 \"%3\" fw %4 status %5")
                         .arg(row.mac, row.address, row.name, row.firmware)
                         .arg(row.status);
        return lines.isEmpty() ? QStringLiteral("an empty grid")
                               : QStringLiteral("grid rows: ") + lines.join(QStringLiteral("; "));
    }

    // --- the scenario ------------------------------------------------------

    bool logIn(LoginDialog *login)
    {
        auto *user = login->findChild<QLineEdit *>(QStringLiteral("userNameLoginText"));
        auto *password = login->findChild<QLineEdit *>(QStringLiteral("passwordLoginText"));
        if (!user || !password)
            return run->fail(QStringLiteral("the login dialog has no name or password field"));
        typeInto(user, QStringLiteral("admin"));
        typeInto(password, QLatin1String(AdminPassword));
        clickIn(login, "createProjectButton");
        auto *name = login->findChild<QLineEdit *>(QStringLiteral("creatProjectNameText"));
        if (!name)
            return run->fail(QStringLiteral("no project name field"));
        typeInto(name, QLatin1String(ProjectName));
        run->shot(QStringLiteral("login-create-project"));
        clickIn(login, "createProjectLoginButton");
        return true;
    }

    bool projectSettings()
    {
        auto *polling = widget<QSpinBox>("pollNewDeviceSpinBox");
        auto *never = widget<QRadioButton>("neverLogoutRadioButton");
        auto *save = widget<QPushButton>("saveProjectSettingButton");
        if (!polling || !never || !save)
            return run->fail(QStringLiteral("the project settings page lacks a field"));
        showPageOf(polling);
        run->shot(QStringLiteral("configure-project-settings"));
        typeInto(polling, QStringLiteral("1"));
        QTest::mouseClick(never, Qt::LeftButton);
        if (!click("saveProjectSettingButton"))
            return false;
        auto *message = widget<QLabel>("projectSettingsmessageLabel");
        if (!run->waitFor([&] { return !save->isEnabled(); }, 5000,
                          QStringLiteral("the settings to be saved"),
                          [&] { return QStringLiteral("message \"%1\"").arg(message->text()); }))
            return false;
        const ProjectParameters stored = GeneralUtilities::projectParameters();
        if (polling->value() != 1 || !never->isChecked() || stored.pollingDuration() != 1 ||
            stored.logoutTime() != 0)
            return run->fail(QStringLiteral("after the save: polling %1 (%2 in the project), "
                                            "never logout %3 (logout time %4)")
                                 .arg(polling->value())
                                 .arg(stored.pollingDuration())
                                 .arg(never->isChecked())
                                 .arg(stored.logoutTime()));
        run->shot(QStringLiteral("configure-project-settings-saved"));
        return true;
    }

    // Devices 1-3 and 6-9 answer SSDP; 4 and 5 do not and must stay unknown.
    bool ssdpDevicesGoOnline()
    {
        const QStringList macs = labMacs();
        if (macs.size() != 9)
            return run->fail(QStringLiteral("the lab has %1 devices, not 9").arg(macs.size()));
        showPageOf(widget<QWidget>("deviceGridTable"));
        const QList<int> found{1, 2, 3, 6, 7, 8, 9};
        const auto expected = [&] {
            const QMap<QString, Row> rows = gridByMac();
            for (int index : found) {
                const Row row = rows.value(macs[index - 1]);
                const int status =
                    index == 6 ? DeviceStatus::CredentialsNeeded : DeviceStatus::Online;
                if (row.status != status)
                    return false;
                if (index != 6 && row.firmware != QLatin1String("1.7.0"))
                    return false;
            }
            return true;
        };
        if (!run->waitFor(expected, 60000,
                          QStringLiteral("devices 1-3 and 7-9 online with 1.7.0, device 6 "
                                         "needing credentials"),
                          [&] { return describeGrid(); }))
            return false;
        run->shot(QStringLiteral("grid-ssdp-devices"));
        const QMap<QString, Row> rows = gridByMac();
        if (rows.size() != found.size() || rows.contains(macs[3]) || rows.contains(macs[4]))
            return run->fail(QStringLiteral("devices that answer no SSDP are listed: ") +
                             describeGrid());
        for (int silentOne : {4, 5})
            if (requestCount(silentOne) != 0)
                return run->fail(QStringLiteral("device %1, which answers no SSDP, received %2 "
                                                "requests")
                                     .arg(silentOne)
                                     .arg(requestCount(silentOne)));
        return true;
    }

    // Types into a masked address field from its first position, as a user
    // who clicks into it.
    static void typeIntoMasked(QWidget *dialog, const char *name, const QString &keys)
    {
        auto *field = dialog->findChild<QLineEdit *>(QLatin1String(name));
        if (!field)
            return;
        QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(4, field->height() / 2));
        QTest::keyClicks(field, keys);
    }

    // Adds device `index` through the add-device dialog, by its address or its
    // MAC address, and waits for its row to go online.
    bool addByHand(int index, bool byMac)
    {
        const QStringList addresses =
            qEnvironmentVariable("LAB_DEVICE_ADDRS").split(QLatin1Char(' '), Qt::SkipEmptyParts);
        const QString mac = labMacs().value(index - 1);
        const QString what =
            byMac ? QStringLiteral("add-by-mac") : QStringLiteral("add-by-address");
        showPageOf(widget<QWidget>("deviceGridTable"));
        auto *add = widget<QPushButton>("addNewDeviceButton");
        if (!add)
            return run->fail(QStringLiteral("no add-device button"));
        if (!run->answerDialog<AddDeviceDialog>(
                what,
                [&](AddDeviceDialog *dialog) {
                    if (byMac) {
                        clickIn(dialog, "macRadioBtn");
                        typeIntoMasked(dialog, "macAddressText",
                                       QString(mac).remove(QLatin1Char(':')));
                    } else {
                        typeIntoMasked(dialog, "ipAddressText", addresses.value(index - 1));
                    }
                    run->shot(what + QStringLiteral("-typed"));
                    clickIn(dialog, "addDeviceButton");
                },
                [&] { QTest::mouseClick(add, Qt::LeftButton); }))
            return false;
        if (!run->waitFor([&] { return gridByMac().value(mac).status == DeviceStatus::Online; },
                          60000, QStringLiteral("device %1 online in the grid").arg(index),
                          [&] { return describeGrid(); }))
            return false;
        run->shot(what + QStringLiteral("-online"));
        return true;
    }

    // Refresh all: every row goes busy, every device is asked again, and the
    // rows come back as they were.
    bool refreshAll()
    {
        QMap<int, int> before;
        for (int index = 1; index <= 9; ++index)
            before.insert(index, requestCount(index));
        const QMap<QString, Row> rowsBefore = gridByMac();
        if (!click("refreshButton"))
            return false;
        bool sawBusy = false;
        const QStringList macs = labMacs();
        const auto settled = [&] {
            const QMap<QString, Row> rows = gridByMac();
            for (const Row &row : rows)
                sawBusy = sawBusy || DeviceStatus::isBusy(row.status);
            for (auto it = rowsBefore.begin(); it != rowsBefore.end(); ++it)
                if (rows.value(it.key()).status != it.value().status)
                    return false;
            for (int index = 1; index <= 9; ++index)
                if (requestCount(index) <= before.value(index))
                    return false;
            return sawBusy;
        };
        if (!run->waitFor(
                settled, 60000,
                QStringLiteral("every row busy, every device asked again, and the "
                               "rows back as before"),
                [&] { return QStringLiteral("busy seen: %1; ").arg(sawBusy) + describeGrid(); }))
            return false;
        run->shot(QStringLiteral("grid-refreshed"));
        return true;
    }

    // Makes device `index` the grid's current row with a click on its name.
    bool selectRow(int index)
    {
        auto *grid = widget<QTableWidget>("deviceGridTable");
        const QString mac = labMacs().value(index - 1);
        showPageOf(grid);
        for (int row = 0; row < grid->rowCount(); ++row) {
            QTableWidgetItem *item = grid->item(row, 5);
            if (item && item->text().toUpper() == mac) {
                grid->scrollToItem(item);
                QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                                  grid->visualItemRect(grid->item(row, 4)).center());
                return run->waitFor([&] { return grid->currentRow() == row; }, 2000,
                                    QStringLiteral("device %1's row to be current").arg(index),
                                    [&] { return QString::number(grid->currentRow()); });
            }
        }
        return run->fail(QStringLiteral("device %1 has no row: %2").arg(index).arg(describeGrid()));
    }

    // Restart (or factory reset) of one device from the panel: the device
    // logs the call, its row goes busy and comes back online.
    bool deviceCommand(int index, const char *button, const QString &operation)
    {
        if (!selectRow(index))
            return false;
        const QString mac = labMacs().value(index - 1);
        bool sawBusy = false;
        QTimer busyWatch;
        connect(&busyWatch, &QTimer::timeout, this,
                [&] { sawBusy = sawBusy || DeviceStatus::isBusy(gridByMac().value(mac).status); });
        busyWatch.start(20);
        if (!run->answerDialog<CommandDeviceDialog>(
                QStringLiteral("confirm-") + operation,
                [](CommandDeviceDialog *dialog) { clickIn(dialog, "deviceActionButton"); },
                [&] { click(button); }))
            return false;
        const auto received = [&] {
            for (const QJsonObject &entry : deviceLog(index))
                if (entry.value(QStringLiteral("operation")).toString() == operation &&
                    entry.value(QStringLiteral("status")).toInt() == 200)
                    return true;
            return false;
        };
        if (!run->waitFor(received, 30000,
                          QStringLiteral("%1 in device %2's log").arg(operation).arg(index)))
            return false;
        run->shot(operation + QStringLiteral("-busy"));
        if (!run->waitFor(
                [&] { return sawBusy && gridByMac().value(mac).status == DeviceStatus::Online; },
                120000, QStringLiteral("device %1 busy, then online again").arg(index),
                [&] { return QStringLiteral("busy seen: %1; ").arg(sawBusy) + describeGrid(); }))
            return false;
        run->shot(operation + QStringLiteral("-online"));
        return true;
    }

    // Types `text` into a masked address field of the settings panel.
    static void typeAddress(QLineEdit *field, const QString &text)
    {
        field->setFocus();
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(field, Qt::Key_Delete);
        QTest::keyClick(field, Qt::Key_Home);
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Tab);
    }

    // Device 1 gets a static address in the panel; after its restart it is
    // found again and its row shows the new address.
    bool staticAddress()
    {
        if (!selectRow(1))
            return false;
        auto *address = widget<QLineEdit>("ipAddressSettingText");
        auto *staticMode = widget<QRadioButton>("staticSettingRadioBtn");
        if (!address || !staticMode)
            return run->fail(QStringLiteral("the settings panel lacks a field"));
        const QString mac = labMacs().value(0);
        const QString own = qEnvironmentVariable("LAB_DEVICE_ADDRS")
                                .split(QLatin1Char(' '), Qt::SkipEmptyParts)
                                .value(0);
        const QString moved = own.section(QLatin1Char('.'), 0, 2) + QStringLiteral(".201");
        QTest::mouseClick(staticMode, Qt::LeftButton, {}, QPoint(6, staticMode->height() / 2));
        typeAddress(address, moved);
        if (address->text().remove(QLatin1Char(' ')) != moved)
            return run->fail(
                QStringLiteral("the field shows \"%1\", not %2").arg(address->text(), moved));
        run->shot(QStringLiteral("static-address-typed"));
        if (!click("saveSettingButton"))
            return false;
        const QString refused = widget<QLabel>("dialogMessageLabel")->text();
        if (!refused.isEmpty())
            return run->fail(QStringLiteral("the panel refuses: \"%1\"").arg(refused));
        const auto asked = [&] {
            for (const QJsonObject &entry : deviceLog(1))
                if (entry.value(QStringLiteral("operation")).toString() ==
                        QLatin1String("SetNetworkInterfaces") &&
                    entry.value(QStringLiteral("status")).toInt() == 200)
                    return true;
            return false;
        };
        if (!run->waitFor(asked, 30000, QStringLiteral("SetNetworkInterfaces in device 1's log")))
            return false;
        if (!run->waitFor([&] { return gridByMac().value(mac).status == DeviceStatus::Online; },
                          120000, QStringLiteral("device 1 online after the change"),
                          [&] { return describeGrid(); }))
            return false;
        const auto rebooted = [&] {
            for (const QJsonObject &entry : deviceLog(1))
                if (entry.value(QStringLiteral("operation")).toString() ==
                    QLatin1String("SystemReboot"))
                    return true;
            return false;
        };
        // The device takes the address at its next start: restart it unless
        // the program already did.
        if (!rebooted() && !deviceCommand(1, "restartDeviceButton", QStringLiteral("SystemReboot")))
            return false;
        if (!run->waitFor(
                [&] {
                    const Row row = gridByMac().value(mac);
                    return row.status == DeviceStatus::Online && row.address == moved;
                },
                120000, QStringLiteral("device 1 online at %1").arg(moved),
                [&] { return describeGrid(); }))
            return false;
        run->shot(QStringLiteral("static-address-found-again"));
        return true;
    }

    // How many network changes device `index` has been asked for.
    static int networkRequests(int index)
    {
        int count = 0;
        for (const QJsonObject &entry : deviceLog(index))
            if (entry.value(QStringLiteral("operation"))
                    .toString()
                    .startsWith(QLatin1String("SetNetwork")))
                ++count;
        return count;
    }

    // A static address ending in .255 is refused in the panel with a message,
    // and no device is asked to take it.
    bool staticAddressEndingIn255()
    {
        if (!selectRow(1))
            return false;
        auto *address = widget<QLineEdit>("ipAddressSettingText");
        auto *label = widget<QLabel>("dialogMessageLabel");
        auto *staticMode = widget<QRadioButton>("staticSettingRadioBtn");
        if (!address || !label || !staticMode)
            return run->fail(QStringLiteral("the settings panel lacks a field"));
        const QString own = qEnvironmentVariable("LAB_DEVICE_ADDRS")
                                .split(QLatin1Char(' '), Qt::SkipEmptyParts)
                                .value(0);
        const QString broadcast = own.section(QLatin1Char('.'), 0, 2) + QStringLiteral(".255");
        QMap<int, int> before;
        for (int index = 1; index <= 9; ++index)
            before.insert(index, networkRequests(index));
        QTest::mouseClick(staticMode, Qt::LeftButton, {}, QPoint(6, staticMode->height() / 2));
        if (!address->isEnabled())
            return run->fail(QStringLiteral("the address field stays disabled in static mode"));
        typeAddress(address, broadcast);
        if (address->text().remove(QLatin1Char(' ')) != broadcast)
            return run->fail(
                QStringLiteral("the field shows \"%1\", not %2").arg(address->text(), broadcast));
        if (!click("saveSettingButton"))
            return false;
        const QString expected = XmlInterface::instance()->getValue(
            QStringLiteral("manageDeviceTabPaneWidget"), QStringLiteral("invalidLastOctetMessage"));
        run->shot(QStringLiteral("static-address-255-refused"));
        if (expected.isEmpty() || label->text() != expected)
            return run->fail(
                QStringLiteral("the panel says \"%1\", not \"%2\"").arg(label->text(), expected));
        QTest::qWait(1000);
        for (int index = 1; index <= 9; ++index)
            if (networkRequests(index) != before.value(index))
                return run->fail(
                    QStringLiteral("device %1 was asked to change its network").arg(index));
        auto *cancel = widget<QPushButton>("cancelSettingButton");
        if (cancel && cancel->isEnabled())
            QTest::mouseClick(cancel, Qt::LeftButton);
        return true;
    }

    // A report filter with "|" is refused with a message and searches nothing.
    bool reportFilterWithSeparator()
    {
        auto *filter = widget<QLineEdit>("activitySearchText");
        if (!filter)
            return run->fail(QStringLiteral("no activity report filter"));
        showPageOf(filter);
        run->tolerated = QStringList{QStringLiteral("refusalNotice")};
        const auto untolerate = qScopeGuard([&] { run->tolerated.clear(); });
        typeInto(filter, QStringLiteral("Lab|site"));
        const QString refused = XmlInterface::instance()->getValue(
            QStringLiteral("IDS_String"), QStringLiteral("reportFilterRefused"));
        MessageDialog *notice = nullptr;
        if (!run->waitFor(
                [&] {
                    notice = window->findChild<MessageDialog *>(QStringLiteral("refusalNotice"));
                    return notice && notice->isVisible();
                },
                10000, QStringLiteral("the refusal of the filter"),
                [&] { return Driver::describe(QApplication::activeWindow()); }))
            return false;
        const QString shown = Driver::describe(notice);
        run->shot(QStringLiteral("report-filter-refused"));
        if (!shown.contains(refused))
            return run->fail(
                QStringLiteral("the refusal shows %1, not \"%2\"").arg(shown, refused));
        notice->close();
        typeInto(filter, QString());
        return true;
    }

    // A script from the template, saved on the Scripts page.
    bool saveScriptFromTemplate()
    {
        auto *add = widget<QPushButton>("addScriptButton");
        auto *editor = widget<QTextEdit>("scriptContentTextEdit");
        auto *name = widget<QLineEdit>("scriptNameLineEdit");
        auto *list = widget<QListWidget>("manageScriptList");
        if (!add || !editor || !name || !list)
            return run->fail(QStringLiteral("the Scripts page lacks a field"));
        showPageOf(add);
        const bool answered = run->answerDialog<addScriptDialog>(
            QStringLiteral("script-templates"),
            [](addScriptDialog *dialog) {
                for (QCheckBox *box : dialog->findChildren<QCheckBox *>())
                    if (box->text() == QLatin1String("setFriendlyName"))
                        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
                clickIn(dialog, "addScriptButton");
            },
            [&] { QTest::mouseClick(add, Qt::LeftButton); });
        if (!answered)
            return false;
        if (!editor->toPlainText().contains(QLatin1String("setFriendlyName(")))
            return run->fail(QStringLiteral("the editor holds \"%1\", not the template")
                                 .arg(editor->toPlainText()));
        typeInto(name, QLatin1String(ScriptName));
        editor->setFocus();
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(editor, QLatin1String(ScriptText));
        run->shot(QStringLiteral("configure-scripts-edited"));
        if (!click("saveScriptButton"))
            return false;
        QFile saved(AppPaths::scriptsFolder() + QLatin1Char('/') + QLatin1String(ScriptName) +
                    QStringLiteral(".lua"));
        const QString message = widget<QLabel>("scriptMessageLabel")->text();
        if (!saved.open(QIODevice::ReadOnly) || !saved.readAll().contains(ScriptText))
            return run->fail(
                QStringLiteral("no saved script file with the text (message \"%1\")").arg(message));
        if (list->findItems(QLatin1String(ScriptName), Qt::MatchExactly).size() != 1)
            return run->fail(QStringLiteral("the script is not listed once"));
        run->shot(QStringLiteral("configure-scripts-saved"));
        return true;
    }

    // A package made with 7z, added on the Firmware files page through the
    // file dialog, is unpacked into the store and listed with its version.
    bool addFirmwarePackage()
    {
        auto *add = widget<QPushButton>("addNewFirmwareFileButton");
        auto *table = widget<QTableWidget>("firmwareUpdateTable");
        if (!add || !table)
            return run->fail(QStringLiteral("the Firmware files page lacks its table or button"));
        if (!PackageMaker::make(packages.path(), QLatin1String(PackageName),
                                QLatin1String(PackageVersion)))
            return run->fail(QStringLiteral("7z could not make the package"));
        showPageOf(add);
        const QString path = packages.filePath(QLatin1String(PackageName) + QStringLiteral(".ppm"));
        if (!run->answerDialog<QFileDialog>(
                QStringLiteral("firmware-file-dialog"),
                [&](QFileDialog *dialog) {
                    dialog->selectFile(path);
                    QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
                },
                [&] { QTest::mouseClick(add, Qt::LeftButton); }))
            return false;
        const auto versions = [table] {
            QStringList texts;
            for (int row = 0; row < table->rowCount(); ++row)
                texts << (table->item(row, 2) ? table->item(row, 2)->text() : QString());
            return texts;
        };
        if (!run->waitFor(
                [&] { return versions() == QStringList{QLatin1String(PackageVersion)}; }, 60000,
                QStringLiteral("the package listed with its version"),
                [&] { return QStringLiteral("versions [%1]").arg(versions().join(", ")); }))
            return false;
        if (!QFile::exists(AppPaths::firmwareFolder() + QLatin1Char('/') +
                           QLatin1String(PackageName) + QStringLiteral("/Manifest.xml")))
            return run->fail(QStringLiteral("the store has no unpacked manifest"));
        run->shot(QStringLiteral("configure-firmware-added"));
        return true;
    }

    // Every tab and tool-box page as the user sees it.
    bool photographPages()
    {
        auto *tabs = widget<QTabWidget>("vexaMainTab");
        if (!tabs)
            return run->fail(QStringLiteral("no main tab widget"));
        for (int tab = 0; tab < tabs->count(); ++tab) {
            QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {},
                              tabs->tabBar()->tabRect(tab).center());
            QToolBox *box = tabs->widget(tab)->findChild<QToolBox *>();
            if (tab == 0)
                box = nullptr; // the device panel is photographed with its devices
            const int pages = box ? box->count() : 1;
            for (int page = 0; page < pages; ++page) {
                if (box)
                    box->setCurrentIndex(page);
                QTest::qWait(50);
                run->shot(QStringLiteral("%1%2%3").arg(
                    tabs->tabText(tab).remove(QLatin1Char('&')),
                    box ? QStringLiteral("-") : QString(),
                    box ? box->itemText(page).remove(QLatin1Char('&')) : QString()));
            }
        }
        QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(0).center());
        return true;
    }

    void scenario()
    {
        run->step(QStringLiteral("1 project settings: polling 1 minute, never log out"),
                  [&] { return projectSettings(); });
        run->step(QStringLiteral("2 the SSDP devices appear and go online"),
                  [&] { return ssdpDevicesGoOnline(); });
        run->step(QStringLiteral("2 add device 4 by its address"),
                  [&] { return addByHand(4, false); });
        run->step(QStringLiteral("2 add device 5 by its MAC address"),
                  [&] { return addByHand(5, true); });
        run->step(QStringLiteral("2 refresh all"), [&] { return refreshAll(); });
        run->step(QStringLiteral("4 a static address for device 1, found again after its restart"),
                  [&] { return staticAddress(); });
        run->step(QStringLiteral("bad input: a static address ending in .255"),
                  [&] { return staticAddressEndingIn255(); });
        run->step(QStringLiteral("5 save a script from a template on the Scripts page"),
                  [&] { return saveScriptFromTemplate(); });
        run->step(QStringLiteral("6 add a package made with 7z on the Firmware files page"),
                  [&] { return addFirmwarePackage(); });
        run->step(QStringLiteral("7 restart device 2"), [&] {
            return deviceCommand(2, "restartDeviceButton", QStringLiteral("SystemReboot"));
        });
        run->step(QStringLiteral("7 restore factory defaults on device 3"), [&] {
            return deviceCommand(3, "restoreDefaultButton",
                                 QStringLiteral("SetSystemFactoryDefault"));
        });
        run->step(QStringLiteral("pages"), [&] { return photographPages(); });
        run->step(QStringLiteral("bad input: a report filter with \"|\""),
                  [&] { return reportFilterWithSeparator(); });
    }

private slots:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("LAB_DIR"))
            QSKIP("runs among the lab's devices: ctest -R '^e2e$' (scripts/lab)");
        QVERIFY(programDir.isValid());
        const QString dist = QStringLiteral(OVEXA_BINARY_DIR "/dist");
        QDirIterator files(dist, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString source = files.next();
            const QString relative = QDir(dist).relativeFilePath(source);
            if (relative.startsWith(QLatin1String("orvanevexa.db")) ||
                relative == QLatin1String("Ovexa.ini") || relative.endsWith(QLatin1String(".lock")))
                continue;
            const QString target = programDir.filePath(relative);
            QVERIFY(QDir().mkpath(QFileInfo(target).path()));
            QVERIFY2(QFile::copy(source, target), qPrintable(source));
        }
        for (const char *folder : {"Firmware", "Archive", "Scripts", "Template", "videofile"})
            QVERIFY(QDir().mkpath(programDir.filePath(QLatin1String(folder))));

        QProcess builder;
        builder.start(QStringLiteral(OVEXA_BINARY_DIR "/dist/ovexa-dbbuild"),
                      {QStringLiteral("--sql"), QStringLiteral(OVEXA_SOURCE_DIR "/data"),
                       QStringLiteral("--output"), programDir.filePath("orvanevexa.db"),
                       QStringLiteral("--admin-password-stdin")});
        QVERIFY(builder.waitForStarted(10000));
        builder.write(QByteArray(AdminPassword) + '\n');
        builder.closeWriteChannel();
        QVERIFY(builder.waitForFinished(30000));
        QVERIFY2(builder.exitCode() == 0, builder.readAllStandardError().constData());
        AppPaths::setDirectory(programDir.path());

        // Device seconds and the program's waits run at the lab's pace.
        const double scale = qEnvironmentVariable("LAB_TIME_SCALE", "1000").toDouble() / 1000.0;
        timing = std::make_unique<ScaledTiming>(scale);
        Timing::setInstance(timing.get());
        qInfo().noquote() << "e2e: program directory" << programDir.path() << "time scale" << scale
                          << "devices" << qgetenv("LAB_DEVICE_ADDRS");

        screens = QStringLiteral(OVEXA_BINARY_DIR "/e2e/screens");
        QDir(screens).removeRecursively();
        QVERIFY(QDir().mkpath(screens));
    }

    void cleanupTestCase() { Timing::setInstance(nullptr); }

    void wholeProgram()
    {
        QElapsedTimer whole;
        whole.start();
        run = std::make_unique<Driver>(screens);
        bool loggedIn = false;
        bool started = false;
        run->answerUnexpected = [&](QWidget *modal) {
            auto *login = qobject_cast<LoginDialog *>(modal);
            if (!login || loggedIn)
                return false;
            loggedIn = true;
            run->step(QStringLiteral("1 log in as the administrator and create a project"),
                      [&] { return logIn(login); });
            return true;
        };
        // The scenario runs once the window shows, on the program's event loop.
        QTimer windowWatch;
        windowWatch.setInterval(50);
        connect(&windowWatch, &QTimer::timeout, this, [&] {
            if (started || !(window = Driver::shownMainWindow()))
                return;
            started = true;
            windowWatch.stop();
            QTimer::singleShot(300, this, [&] {
                scenario();
                if (window)
                    window->close();
            });
        });
        windowWatch.start();
        // Nothing may hold the run beyond its budget.
        QTimer budget;
        budget.setSingleShot(true);
        connect(&budget, &QTimer::timeout, this, [&] {
            run->fail(QStringLiteral("the run went over its budget of 10 minutes"));
            run->abandon();
        });
        budget.start(10 * 60 * 1000);
        QTimer loginWatch;
        loginWatch.setSingleShot(true);
        connect(&loginWatch, &QTimer::timeout, this, [&] {
            if (!started) {
                run->fail(QStringLiteral("no main window 60 s after the start (login seen: %1)")
                              .arg(loggedIn));
                run->abandon();
            }
        });
        loginWatch.start(60000);

        const int code = ProgramEntry::run();
        budget.stop();
        windowWatch.stop();

        qInfo().noquote() << "e2e: step times\n  " + run->timings.join(QStringLiteral("\n  "));
        qInfo().noquote() << QStringLiteral("e2e: whole run %1 s").arg(whole.elapsed() / 1000.0);
        if (!run->skippedSteps().isEmpty())
            qInfo().noquote() << "e2e: skipped after the failure:"
                              << run->skippedSteps().join(QStringLiteral("; "));
        QVERIFY2(!run->failed(), qPrintable(run->failure));
        QCOMPARE(code, 0);
    }
};

QTEST_MAIN(TestE2e)
#include "test_e2e.moc"

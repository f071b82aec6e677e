// The whole program among the lab's simulated devices, as a user works it: the
// program runs in this process through the same entry as `main`, from a copy
// of the ready-to-run directory, and a driver on its event loop finds widgets
// by object name, works them with mouse and key events and answers dialogs as
// they open. One scenario: a failed step says what it saw, and the steps after
// it are skipped.
#include "app/ProgramEntry.h"
#include "app/base/AppPaths.h"
#include "app/base/Timing.h"
#include "app/base/XmlInterface.h"
#include "app/services/GeneralUtilities.h"
#include "firmware/dialog/UpdateFirmwareDialog.h"
#include "request/command/Enumerations.h"
#include "tests/firmware/PackageMaker.h"
#include "ui/configure/VexaReportModel.h"
#include "ui/devices/GridDelegates.h"
#include "ui/dialogs/AddDeviceDialog.h"
#include "ui/dialogs/CommandDeviceDialog.h"
#include "ui/dialogs/MessageDialog.h"
#include "ui/dialogs/addScriptDialog.h"
#include "ui/dialogs/applyScriptDialog.h"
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
#include <QSet>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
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

    // --- the lab's control channel and the watched rows ---------------------

    // Sends one command to device `index`'s control channel.
    bool control(int index, const QStringList &arguments)
    {
        QProcess tool;
        tool.start(qEnvironmentVariable("LAB_FAKEDEVCTL"),
                   QStringList{qEnvironmentVariable("LAB_DIR") +
                               QStringLiteral("/dev%1/control.sock").arg(index)} +
                       arguments);
        if (!tool.waitForFinished(10000) || tool.exitCode() != 0)
            return run->fail(QStringLiteral("fakedevctl %1 for device %2 failed: %3")
                                 .arg(arguments.join(QLatin1Char(' ')))
                                 .arg(index)
                                 .arg(QString::fromUtf8(tool.readAll())));
        return true;
    }

    // Devices 7, 8 and 9 never get the new firmware: their rows are watched
    // from the start of the run to its end.
    QTimer faultWatch;
    void watchFaultDevices()
    {
        faultWatch.setInterval(20);
        connect(&faultWatch, &QTimer::timeout, this, [this] {
            const QMap<QString, Row> rows = gridByMac();
            const QStringList macs = labMacs();
            for (int index : {7, 8, 9}) {
                const Row row = rows.value(macs.value(index - 1));
                if (row.firmware == QLatin1String(PackageVersion)) {
                    faultWatch.stop();
                    run->fail(QStringLiteral("device %1's row shows the new firmware: %2")
                                  .arg(index)
                                  .arg(describeGrid()));
                    return;
                }
            }
        });
        faultWatch.start();
    }

    // Checks exactly the rows of `indexes`, with a click and the space key as
    // a user would.
    bool checkRows(const QList<int> &indexes)
    {
        auto *grid = widget<QTableWidget>("deviceGridTable");
        const QStringList macs = labMacs();
        for (int index = 1; index <= 9; ++index) {
            const QString mac = macs.value(index - 1);
            for (int row = 0; row < grid->rowCount(); ++row) {
                QTableWidgetItem *box = grid->item(row, 0);
                QTableWidgetItem *macCell = grid->item(row, 5);
                if (!box || !macCell || macCell->text().toUpper() != mac)
                    continue;
                const bool wanted = indexes.contains(index);
                if ((box->checkState() == Qt::Checked) == wanted)
                    break;
                if (!selectRow(index))
                    return false;
                QTest::keyClick(grid, Qt::Key_Space);
                if ((box->checkState() == Qt::Checked) != wanted)
                    return run->fail(QStringLiteral("device %1's check box does not follow the "
                                                    "space key")
                                         .arg(index));
                break;
            }
        }
        return true;
    }

    int statusOf(int index) { return gridByMac().value(labMacs().value(index - 1)).status; }

    // Step 3: the device that asks for another login.
    bool credentials()
    {
        const int index = 6;
        if (!checkRows({}) || !selectRow(index))
            return false;
        auto *stack = widget<QStackedWidget>("deviceSettingPanelStacked");
        auto *user = widget<QLineEdit>("usernameAuthenticateText");
        auto *password = widget<QLineEdit>("passwordAuthenticateText");
        auto *mark = widget<QLabel>("credentialFailureIconLabel");
        auto *message = widget<QLabel>("deviceAuthenticateFailedLabel");
        if (!stack || !user || !password || !mark || !message)
            return run->fail(QStringLiteral("the credentials page lacks a field"));
        if (!run->waitFor(
                [&] { return stack->currentIndex() == 3 && user->isVisible(); }, 5000,
                QStringLiteral("the credentials page for device 6"),
                [&] { return QStringLiteral("panel page %1").arg(stack->currentIndex()); }))
            return false;
        run->shot(QStringLiteral("panel-credentials"));
        // Each attempt reaches the device (its log grows) and ends in the
        // expected state; the busy spell may be too short to be seen.
        const auto attempt = [&](const QString &secret, int expected, const QString &what) {
            const int before = requestCount(index);
            typeInto(user, QStringLiteral("installer"));
            typeInto(password, secret);
            if (!click("goButton"))
                return false;
            return run->waitFor(
                [&] {
                    return requestCount(index) > before && statusOf(index) == expected &&
                           (expected != DeviceStatus::CredentialsNeeded || mark->isEnabled());
                },
                60000, what,
                [&] {
                    return QStringLiteral("requests %1 -> %2, mark %3, message \"%4\"; ")
                               .arg(before)
                               .arg(requestCount(index))
                               .arg(mark->isEnabled())
                               .arg(message->text()) +
                           describeGrid();
                });
        };
        if (!attempt(QStringLiteral("not-the-password"), DeviceStatus::CredentialsNeeded,
                     QStringLiteral("the failure mark after a wrong password")))
            return false;
        run->shot(QStringLiteral("panel-credentials-wrong-password"));
        if (message->text().isEmpty())
            return run->fail(QStringLiteral("a wrong password shows the mark but no text"));
        if (!attempt(QStringLiteral("Lab-Install-7"), DeviceStatus::Online,
                     QStringLiteral("device 6 online with the right password")))
            return false;
        if (gridByMac().value(labMacs().value(index - 1)).firmware != QLatin1String("1.7.0"))
            return run->fail(QStringLiteral("device 6 is online but its details were not read: ") +
                             describeGrid());
        run->shot(QStringLiteral("panel-credentials-accepted"));
        return true;
    }

    // Whether device `index` logged a script upload holding the saved text.
    static bool receivedScript(int index)
    {
        for (const QJsonObject &entry : deviceLog(index))
            if (entry.value(QStringLiteral("operation")).toString() == QLatin1String("inject") &&
                entry.value(QStringLiteral("script"))
                    .toString()
                    .contains(QLatin1String(ScriptText)))
                return true;
        return false;
    }

    // Step 5: the saved script applied to devices 2 and 3 from the panel.
    bool applyScriptToTwo()
    {
        if (!checkRows({2, 3}))
            return false;
        // Two devices checked: the panel shows what they share, the name
        // is not one device's to edit.
        auto *name = widget<QLineEdit>("deviceNameSettingText");
        if (!name || !run->waitFor([&] { return !name->isEnabled(); }, 5000,
                                   QStringLiteral("the panel for two devices"),
                                   [&] {
                                       return QStringLiteral("the name field shows \"%1\", enabled")
                                           .arg(name ? name->text() : QString());
                                   }))
            return run->fail(QStringLiteral("the panel has no device name field"));
        run->shot(QStringLiteral("panel-two-devices"));
        const QStringList macs = labMacs();
        if (!run->answerDialog<applyScriptDialog>(
                QStringLiteral("apply-script"),
                [](applyScriptDialog *dialog) {
                    auto *list =
                        dialog->findChild<QComboBox *>(QStringLiteral("scriptListComboBox"));
                    if (list)
                        list->setCurrentIndex(list->findText(QLatin1String(ScriptName)));
                    clickIn(dialog, "applyScriptButton");
                },
                [&] { click("applyScriptButton"); }))
            return false;
        if (!run->waitFor(
                [&] {
                    return receivedScript(2) && receivedScript(3) &&
                           statusOf(2) == DeviceStatus::Online &&
                           statusOf(3) == DeviceStatus::Online;
                },
                60000, QStringLiteral("the script in the logs of devices 2 and 3, both online"),
                [&] {
                    return QStringLiteral("script logged by 2: %1, by 3: %2; ")
                               .arg(receivedScript(2))
                               .arg(receivedScript(3)) +
                           describeGrid();
                }))
            return false;
        for (int other : {1, 4, 5, 6, 7, 8, 9})
            if (receivedScript(other))
                return run->fail(QStringLiteral("device %1 received the script too").arg(other));
        run->shot(QStringLiteral("apply-script-done"));
        return checkRows({});
    }

    // Every fetch device `index` made during its update.
    static QList<QJsonObject> fetches(int index)
    {
        QList<QJsonObject> found;
        for (const QJsonObject &entry : deviceLog(index))
            if (entry.value(QStringLiteral("kind")).toString() == QLatin1String("fetch"))
                found << entry;
        return found;
    }

    // When device `index` was asked to update, and when it rebooted into it.
    static double logTime(int index, const std::function<bool(const QJsonObject &)> &match)
    {
        for (const QJsonObject &entry : deviceLog(index))
            if (match(entry))
                return double(QDateTime::fromString(entry.value(QStringLiteral("time")).toString(),
                                                    Qt::ISODateWithMs)
                                  .toMSecsSinceEpoch());
        return -1;
    }

    // One batch of firmware updates through the update dialog. `good` end
    // online with the new version, having fetched manifest and package from
    // the program's server; `expectedFailures` maps a device to its end status.
    bool updateFirmware(const QList<int> &good, const QMap<int, int> &expectedFailures,
                        bool sequential)
    {
        QList<int> all = good + expectedFailures.keys();
        std::sort(all.begin(), all.end());
        if (!checkRows(all))
            return false;
        const QString mode = sequential ? QStringLiteral("sequential") : QStringLiteral("parallel");
        if (!run->answerDialog<UpdateFirmwareDialog>(
                QStringLiteral("update-firmware-") + mode,
                [&](UpdateFirmwareDialog *dialog) {
                    clickIn(dialog, sequential ? "updateSequentiallyRadio" : "updateTogetherRadio");
                    run->shot(QStringLiteral("update-firmware-%1-chosen").arg(mode));
                    clickIn(dialog, "updateFirmwareButton");
                },
                [&] { click("updateFirmwareButton"); }))
            return false;
        // The bars: the highest value each row showed while its update ran.
        auto *grid = widget<QTableWidget>("deviceGridTable");
        QMap<int, int> highest;
        bool photographed = false;
        QTimer barWatch;
        connect(&barWatch, &QTimer::timeout, this, [&] {
            const QStringList macs = labMacs();
            for (int row = 0; row < grid->rowCount(); ++row) {
                QTableWidgetItem *status = grid->item(row, 1);
                QTableWidgetItem *mac = grid->item(row, 5);
                if (!status || !mac ||
                    status->data(GridRole::Status).toInt() != DeviceStatus::FirmwareUpdateRunning)
                    continue;
                const int index = int(macs.indexOf(mac->text().toUpper())) + 1;
                const int value = status->data(GridRole::Progress).toInt();
                highest[index] = std::max(highest.value(index), value);
                if (value > 0 && !photographed) {
                    photographed = true;
                    run->shot(QStringLiteral("update-firmware-%1-bars").arg(mode));
                }
            }
        });
        barWatch.start(20);
        const QStringList macs = labMacs();
        // A fault device whose update has ended is watched at once: ending
        // as anything but its failure is a failure taken for success.
        QSet<int> seenBusy;
        QString endedWrong;
        const auto settled = [&] {
            const QMap<QString, Row> rows = gridByMac();
            for (auto it = expectedFailures.begin(); it != expectedFailures.end(); ++it) {
                const int status = rows.value(macs.value(it.key() - 1)).status;
                if (DeviceStatus::isBusy(status))
                    seenBusy.insert(it.key());
                else if (seenBusy.contains(it.key()) && status != it.value())
                    endedWrong = QStringLiteral("device %1 ended its update with status %2, not %3")
                                     .arg(it.key())
                                     .arg(status)
                                     .arg(it.value());
            }
            if (!endedWrong.isEmpty())
                return true;
            for (int index : good) {
                const Row row = rows.value(macs.value(index - 1));
                if (row.status != DeviceStatus::Online ||
                    row.firmware != QLatin1String(PackageVersion))
                    return false;
            }
            for (auto it = expectedFailures.begin(); it != expectedFailures.end(); ++it)
                if (rows.value(macs.value(it.key() - 1)).status != it.value())
                    return false;
            return true;
        };
        if (!run->waitFor(settled, 180000,
                          QStringLiteral("the updates to end (good ones online with %1)")
                              .arg(QLatin1String(PackageVersion)),
                          [&] { return describeGrid(); }))
            return false;
        barWatch.stop();
        if (!endedWrong.isEmpty())
            return run->fail(endedWrong + QStringLiteral("; ") + describeGrid());
        run->shot(QStringLiteral("update-firmware-%1-done").arg(mode));
        const QString server =
            QStringLiteral("http://%1:13007/").arg(qEnvironmentVariable("LAB_PROGRAM_ADDR"));
        for (int index : good) {
            QStringList what;
            for (const QJsonObject &fetch : fetches(index)) {
                if (!fetch.value(QStringLiteral("url")).toString().startsWith(server) ||
                    !fetch.value(QStringLiteral("ok")).toBool())
                    return run->fail(QStringLiteral("device %1 fetched %2 (ok %3), not from %4")
                                         .arg(index)
                                         .arg(fetch.value(QStringLiteral("url")).toString())
                                         .arg(fetch.value(QStringLiteral("ok")).toBool())
                                         .arg(server));
                what << fetch.value(QStringLiteral("what")).toString();
            }
            what.sort();
            if (what != QStringList{QStringLiteral("manifest"), QStringLiteral("package")})
                return run->fail(QStringLiteral("device %1 fetched [%2], not the manifest and "
                                                "the package once each")
                                     .arg(index)
                                     .arg(what.join(QStringLiteral(", "))));
            if (highest.value(index) < 1)
                return run->fail(
                    QStringLiteral("device %1's bar never moved while its update ran").arg(index));
        }
        if (sequential) {
            // One at a time: no device is asked before the one before it has
            // had at least the silence of its reboot (30 device seconds).
            // Only an accepted update reboots: a device that never answered
            // its request (silent) holds up none after it.
            const double gap = 30 * qEnvironmentVariable("LAB_TIME_SCALE", "1000").toDouble();
            QList<QPair<double, int>> asked;
            for (int index : all)
                asked << qMakePair(
                    logTime(index,
                            [](const QJsonObject &entry) {
                                return entry.value(QStringLiteral("operation")).toString() ==
                                           QLatin1String("Update") &&
                                       entry.value(QStringLiteral("status")).toInt() == 200;
                            }),
                    index);
            asked.erase(std::remove_if(asked.begin(), asked.end(),
                                       [](const QPair<double, int> &at) { return at.first < 0; }),
                        asked.end());
            std::sort(asked.begin(), asked.end());
            for (int i = 1; i < asked.size(); ++i)
                if (asked[i].first - asked[i - 1].first < gap)
                    return run->fail(QStringLiteral("device %1 was asked to update %2 ms after "
                                                    "device %3")
                                         .arg(asked[i].second)
                                         .arg(asked[i].first - asked[i - 1].first)
                                         .arg(asked[i - 1].second));
        }
        return checkRows({});
    }

    // Device 9 woken again comes back online with the firmware it had.
    bool wakeSilentDevice()
    {
        if (!control(9, {QStringLiteral("wake")}))
            return false;
        if (!run->waitFor(
                [&] {
                    const Row row = gridByMac().value(labMacs().value(8));
                    return row.status == DeviceStatus::Online &&
                           row.firmware == QLatin1String("1.7.0");
                },
                120000, QStringLiteral("device 9 online again with 1.7.0 once woken"),
                [&] { return describeGrid(); }))
            return false;
        run->shot(QStringLiteral("silent-device-woken"));
        return true;
    }

    // RFC 4180: fields split by commas, records by CRLF (a lone LF accepted),
    // a quoted field may hold commas, line breaks and doubled quotes.
    static QList<QStringList> readCsv(const QString &text, QString *error)
    {
        QList<QStringList> records;
        QStringList record;
        QString field;
        bool quoted = false, wasQuoted = false;
        for (int i = 0; i < text.size(); ++i) {
            const QChar c = text[i];
            if (quoted) {
                if (c == QLatin1Char('"')) {
                    if (i + 1 < text.size() && text[i + 1] == QLatin1Char('"')) {
                        field += c;
                        ++i;
                    } else {
                        quoted = false;
                    }
                } else {
                    field += c;
                }
            } else if (c == QLatin1Char('"')) {
                if (!field.isEmpty() || wasQuoted) {
                    *error = QStringLiteral("a quote inside an unquoted field at %1").arg(i);
                    return {};
                }
                quoted = wasQuoted = true;
            } else if (c == QLatin1Char(',')) {
                record << field;
                field.clear();
                wasQuoted = false;
            } else if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
                if (c == QLatin1Char('\r') && i + 1 < text.size() &&
                    text[i + 1] == QLatin1Char('\n'))
                    ++i;
                record << field;
                records << record;
                record.clear();
                field.clear();
                wasQuoted = false;
            } else {
                if (wasQuoted) {
                    *error = QStringLiteral("text after a closing quote at %1").arg(i);
                    return {};
                }
                field += c;
            }
        }
        if (quoted) {
            *error = QStringLiteral("a quoted field is not closed");
            return {};
        }
        if (!field.isEmpty() || !record.isEmpty()) {
            record << field;
            records << record;
        }
        return records;
    }

    // The rows of a report table as it shows them, dates as exports write them.
    static QList<QStringList> tableRows(QTableView *table, int dateColumn)
    {
        QList<QStringList> rows;
        QAbstractItemModel *model = table->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            QStringList fields;
            for (int column = 0; column < model->columnCount(); ++column) {
                const QVariant value = model->index(row, column).data();
                fields << (column == dateColumn ? VexaReportModel::dateTimeText(value.toDateTime())
                                                : value.toString());
            }
            rows << fields;
        }
        return rows;
    }

    // Exports one report through its button and the save dialog, reads the
    // file back and compares it with the table: every row, in its order.
    bool exportAndReadBack(const char *button, QTableView *table, int dateColumn,
                           const QString &name)
    {
        const QString path = packages.filePath(name + QStringLiteral(".csv"));
        QFile::remove(path);
        // The save dialog, then the note of how many rows were written.
        QString summary;
        if (!run->answerDialog<QDialog>(
                QStringLiteral("export-") + name,
                [&](QDialog *dialog) {
                    if (auto *files = qobject_cast<QFileDialog *>(dialog))
                        files->selectFile(path);
                    else if (auto *note = dialog->findChild<QLabel *>("dialogMessageLabel"))
                        summary = note->text();
                    QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
                },
                [&] { click(button); }))
            return false;
        QFile file(path);
        if (!run->waitFor([&] { return QFileInfo(path).size() > 0; }, 10000,
                          QStringLiteral("the exported file %1").arg(path)))
            return false;
        QTest::qWait(100);
        if (!file.open(QIODevice::ReadOnly))
            return run->fail(QStringLiteral("cannot read %1").arg(path));
        QString error;
        QList<QStringList> records = readCsv(QString::fromUtf8(file.readAll()), &error);
        if (!error.isEmpty())
            return run->fail(QStringLiteral("%1 is no valid CSV: %2").arg(path, error));
        if (records.isEmpty())
            return run->fail(QStringLiteral("%1 is empty").arg(path));
        records.removeFirst(); // the header
        if (!summary.contains(QString::number(records.size())))
            return run->fail(QStringLiteral("the export said \"%1\" for %2 rows")
                                 .arg(summary)
                                 .arg(records.size()));
        const QList<QStringList> shown = tableRows(table, dateColumn);
        if (records != shown) {
            int first = 0;
            while (first < records.size() && first < shown.size() && records[first] == shown[first])
                ++first;
            return run->fail(QStringLiteral("%1 holds %2 rows, the table %3; first difference "
                                            "at row %4: [%5] against [%6]")
                                 .arg(path)
                                 .arg(records.size())
                                 .arg(shown.size())
                                 .arg(first)
                                 .arg(records.value(first).join(QStringLiteral(" | ")),
                                      shown.value(first).join(QStringLiteral(" | "))));
        }
        return true;
    }

    // Whether the rows of a report are newest first, to the second.
    static bool newestFirst(QTableView *table, int dateColumn)
    {
        QAbstractItemModel *model = table->model();
        for (int row = 1; row < model->rowCount(); ++row)
            if (model->index(row, dateColumn).data().toDateTime() >
                model->index(row - 1, dateColumn).data().toDateTime())
                return false;
        return true;
    }

    // The rows of a report, each as one line of its cells.
    static QStringList reportLines(QTableView *table)
    {
        QStringList lines;
        QAbstractItemModel *model = table->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            QStringList fields;
            for (int column = 0; column < model->columnCount(); ++column)
                fields << model->index(row, column).data().toString();
            lines << fields.join(QStringLiteral(" | "));
        }
        return lines;
    }

    // Waits until a report shows a row for each pattern; fails naming the
    // first pattern nothing matches.
    bool reportHolds(QTableView *table, const QStringList &patterns, const QString &report)
    {
        QString missing;
        const auto holdsAll = [&] {
            const QStringList lines = reportLines(table);
            for (const QString &pattern : patterns) {
                const QRegularExpression expression(pattern);
                if (std::none_of(lines.begin(), lines.end(), [&](const QString &line) {
                        return expression.match(line).hasMatch();
                    })) {
                    missing = pattern;
                    return false;
                }
            }
            return true;
        };
        return run->waitFor(holdsAll, 10000,
                            QStringLiteral("the %1 report to list it all").arg(report), [&] {
                                return QStringLiteral("no row for /%1/; it holds:\n%2")
                                    .arg(missing, reportLines(table).join(QLatin1Char('\n')));
                            });
    }

    // Step 8: both reports list what happened and every failure; exported and
    // read back they hold the same rows, newest first.
    bool reports()
    {
        auto *activity = widget<QTableView>("activityReportTable");
        auto *errors = widget<QTableView>("errorReportTable");
        auto *tabs = widget<QTabWidget>("vexaMainTab");
        auto *box = widget<QToolBox>("runReportToolBox");
        if (!activity || !errors || !tabs || !box)
            return run->fail(QStringLiteral("the reports tab lacks a table"));
        // Shown again, the tab reads what was logged since it was last open.
        QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(0).center());
        showPageOf(activity);
        const QStringList macs = labMacs();
        const auto mac = [&](int index) {
            return QRegularExpression::escape(macs.value(index - 1));
        };
        QStringList done{
            QStringLiteral("Project %1 created").arg(QLatin1String(ProjectName)),
            QStringLiteral("Script %1 created").arg(QLatin1String(ScriptName)),
            QStringLiteral("(?i)IP address of device .*%1").arg(mac(1)),
            QStringLiteral("(?i)Device .*%1.* restarted").arg(mac(2)),
            QStringLiteral("(?i)Factory defaults restored on device .*%1").arg(mac(3))};
        for (int index : {2, 3})
            done << QStringLiteral("(?i)Script %1 applied to device .*%2")
                        .arg(QLatin1String(ScriptName), mac(index));
        for (int index : {2, 3, 4, 5, 7, 8, 9})
            done << QStringLiteral("(?i)Firmware update of .*%1.* to %2 started")
                        .arg(mac(index), QRegularExpression::escape(QLatin1String(PackageVersion)));
        if (!reportHolds(activity, done, QStringLiteral("activity")))
            return false;
        if (!newestFirst(activity, 1))
            return run->fail(QStringLiteral("the activity report is not newest first"));
        run->shot(QStringLiteral("report-activity"));
        if (!exportAndReadBack("exportActivityReportButton", activity, 1,
                               QStringLiteral("activity")))
            return false;

        showPageOf(errors);
        QStringList failures;
        for (int index : {7, 8, 9})
            failures << QStringLiteral("%1.*Firmware update failed").arg(mac(index));
        if (!reportHolds(errors, failures, QStringLiteral("error")))
            return false;
        if (!newestFirst(errors, 0))
            return run->fail(QStringLiteral("the error report is not newest first"));
        run->shot(QStringLiteral("report-errors"));
        return exportAndReadBack("exportErrorReportButton", errors, 0, QStringLiteral("errors"));
    }

    // A group renamed to the name of another is refused with a message; the
    // list keeps both names and no device hears of it.
    bool groupRenamedToExistingName()
    {
        auto *list = widget<QListWidget>("manageGroupList");
        auto *message = widget<QLabel>("deviceGroupMessageLabel");
        auto *add = widget<QPushButton>("manageGroupAddButton");
        if (!list || !message || !add)
            return run->fail(QStringLiteral("the Device Groups page lacks a field"));
        showPageOf(list);
        for (int i = 0; i < 2; ++i)
            if (!click("manageGroupAddButton"))
                return false;
        if (list->count() != 2)
            return run->fail(QStringLiteral("%1 groups listed after two adds").arg(list->count()));
        const QString first = list->item(0)->text();
        const QString second = list->item(1)->text();
        list->setCurrentRow(1);
        list->setFocus();
        QTest::keyClick(list, Qt::Key_F2);
        QLineEdit *field = nullptr;
        for (QLineEdit *editor : list->findChildren<QLineEdit *>())
            if (editor->isVisible())
                field = editor;
        if (!field)
            return run->fail(QStringLiteral("F2 opened no editor"));
        typeInto(field, first);
        run->shot(QStringLiteral("group-rename-typed"));
        QTest::keyClick(field, Qt::Key_Return);
        QTest::qWait(200);
        const QString expected = XmlInterface::instance()->getValue(
            QStringLiteral("IDS_String"), QStringLiteral("groupNameExists"));
        run->shot(QStringLiteral("group-rename-refused"));
        if (expected.isEmpty() || message->text() != expected)
            return run->fail(
                QStringLiteral("the page says \"%1\", not \"%2\"").arg(message->text(), expected));
        if (list->item(0)->text() != first || list->item(1)->text() != second)
            return run->fail(QStringLiteral("the list shows \"%1\" and \"%2\", not \"%3\" and "
                                            "\"%4\"")
                                 .arg(list->item(0)->text(), list->item(1)->text(), first, second));
        for (int index = 1; index <= 9; ++index)
            for (const QJsonObject &entry : deviceLog(index))
                if (QJsonDocument(entry).toJson().contains(second.toUtf8()))
                    return run->fail(
                        QStringLiteral("device %1 received a request naming the group").arg(index));
        return true;
    }

    void scenario()
    {
        watchFaultDevices();
        run->step(QStringLiteral("1 project settings: polling 1 minute, never log out"),
                  [&] { return projectSettings(); });
        run->step(QStringLiteral("2 the SSDP devices appear and go online"),
                  [&] { return ssdpDevicesGoOnline(); });
        run->step(QStringLiteral("2 add device 4 by its address"),
                  [&] { return addByHand(4, false); });
        run->step(QStringLiteral("2 add device 5 by its MAC address"),
                  [&] { return addByHand(5, true); });
        run->step(QStringLiteral("2 refresh all"), [&] { return refreshAll(); });
        run->step(QStringLiteral("3 device 6: a wrong password, then the right one"),
                  [&] { return credentials(); });
        run->step(QStringLiteral("4 a static address for device 1, found again after its restart"),
                  [&] { return staticAddress(); });
        run->step(QStringLiteral("bad input: a static address ending in .255"),
                  [&] { return staticAddressEndingIn255(); });
        run->step(QStringLiteral("5 save a script from a template on the Scripts page"),
                  [&] { return saveScriptFromTemplate(); });
        run->step(QStringLiteral("5 apply the script to devices 2 and 3"),
                  [&] { return applyScriptToTwo(); });
        run->step(QStringLiteral("bad input: a group renamed to an existing name"),
                  [&] { return groupRenamedToExistingName(); });
        run->step(QStringLiteral("6 add a package made with 7z on the Firmware files page"),
                  [&] { return addFirmwarePackage(); });
        run->step(QStringLiteral("6 update 2, 4, 7 (old firmware) and 8 (401) in parallel"), [&] {
            return control(8, {QStringLiteral("fault"), QStringLiteral("op=Update"),
                               QStringLiteral("action=http401")}) &&
                   updateFirmware({2, 4},
                                  {{7, DeviceStatus::Error}, {8, DeviceStatus::CredentialsNeeded}},
                                  false);
        });
        // Device 9 goes silent when its update request comes, not before the
        // dialog opens: silenced earlier, a reachability sweep could take it
        // offline first and leave the update button disabled.
        run->step(QStringLiteral("6 update 3, 5 and 9 (silenced) in sequence"), [&] {
            return control(9, {QStringLiteral("fault"), QStringLiteral("op=Update"),
                               QStringLiteral("action=silent"), QStringLiteral("count=1")}) &&
                   updateFirmware({3, 5}, {{9, DeviceStatus::Offline}}, true);
        });
        run->step(QStringLiteral("6 device 9 woken"), [&] { return wakeSilentDevice(); });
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
        run->step(QStringLiteral("8 both reports, exported and read back"),
                  [&] { return reports(); });
        faultWatch.stop();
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

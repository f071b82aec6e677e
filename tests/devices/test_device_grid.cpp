#include "app/base/Timing.h"
#include "app/services/GeneralUtilities.h"
#include "request/Controller.h"
#include "request/command/CommandId.h"
#include "request/command/Enumerations.h"
#include "request/command/EventNotifier.h"
#include "support/CapturedLog.h"
#include "support/DatabaseFixture.h"
#include "support/InstalledTiming.h"
#include "support/LinkedCamera.h"
#include "support/MainWindowFixture.h"
#include "support/ModalAnswers.h"
#include "support/PackageMaker.h"
#include "support/PrivateNetwork.h"
#include "support/SimulatedDevice.h"
#include "support/StandInOpener.h"
#include "support/TextFit.h"
#include "support/UrlCatcher.h"
#include "ui/devices/GridDelegates.h"
#include "ui/dialogs/QFirmwareItem.h"
#include "ui_mainwindow.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QDesktopServices>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QMovie>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QThread>

// The window's private state, for the checks.
class MainWindowTestAccess
{
public:
    explicit MainWindowTestAccess(MainWindow *w) : w(w) {}
    Ui::MainWindow *ui() const { return w->ui; }
    QTableWidget *grid() const { return w->ui->deviceGridTable; }
    QDialog *rangeProgress() const { return &w->addDeviceContinueDialog; }
    void setStartup(const QList<Command> &commands) const
    {
        w->startupCommands = commands;
        w->fillPosition = -1;
        w->fillBatchSize = 1;
    }
    int startupLeft() const { return w->startupCommands.size(); }
    void fillTick() const { w->fillData(); }
    void notify(const Command &c) const { w->handleNotification(c); }
    void fail(const Command &c) const { w->handleErrorNotification(c); }
    void headerClick(int column) const { w->deviceGridTableClicked(column); }
    QString searchArgument() const { return w->searchArgument(); }
    void search() const { w->searchDevices(); }
    int rowOf(int id) const { return w->rowOfDevice(id); }
    void check(int row, bool on) const { w->setRowChecked(row, on); }
    QMap<int, int> checkedIds() const { return w->checkedDeviceIds(); }
    QMap<int, int> checkedIdsExceptCredentials() const
    {
        return w->checkedDeviceIdsExceptCredentials();
    }
    bool anyCheckedBusy(const QList<int> &rows) const { return w->isAnyCheckedBusy(rows); }
    int checkedRowCount() const { return w->checkedRowCount; }
    void tickProgress() const { w->updateProgressBar(); }
    QTimer *progressTimer() const { return w->progressTimer; }
    void thumbnail(const Command &c) const { w->applyRefreshResult(c); }
    void spinner() const { w->spinnerFrameChanged(); }
    bool isNew(const QString &date) const { return w->isNewDevice(date); }
    void removeChecked() const { w->on_removeDeviceButton_clicked(); }
    void refreshAll() const { w->on_refreshButton_clicked(); }
    void openWebPage(int row) const { w->on_deviceGridTable_cellDoubleClicked(row, 2); }
    QString saveAnswerText(const Command &answer) const { return w->saveAnswerText(answer); }
    // Turns the refresh (false) or the manual add (true) spinner on or off.
    void spin(bool manualAdd, bool on) const
    {
        if (manualAdd) {
            w->manualAddRunning = on;
            w->setAddDeviceSpinnerRunning();
        } else {
            w->spinnerRequested = on;
            w->setRefreshSpinnerRunning();
        }
    }
    void runOnRows(const QMap<int, int> &targets, int work,
                   const std::function<int(const QString &)> &send) const
    {
        w->runOnRows(targets, work, send);
    }
    void firmwareUpdate(const QString &devices, const QString &firmware) const
    {
        w->modelDeviceUpdate(devices, firmware);
    }
    void openFirmwareUpdate(const QMap<QString, QString> &devices,
                            const QMultiMap<QString, QString> &firmware) const
    {
        w->openUpdateFirmwareDialog(devices, firmware);
    }
    void serialDevice(const QString &address) const
    {
        w->handleIPNotificationForSerialUpdate(address);
    }
    void manualAddFinished(const QString &summary) const { w->manualDiscoveyFinished(summary); }
    // The context menu's entries for `row`: the texts of its top-level
    // entries, and the groups of its submenu.
    QStringList menuEntries(int row, QStringList *groups = nullptr) const
    {
        std::unique_ptr<QMenu> menu(w->buildDeviceContextMenu(row));
        QStringList texts;
        if (!menu)
            return texts;
        for (QAction *action : menu->actions()) {
            if (action->isSeparator())
                continue;
            texts << action->text();
            if (action->menu() && groups)
                for (QAction *group : action->menu()->actions())
                    if (!group->isSeparator())
                        *groups << group->text();
        }
        return texts;
    }
    void typeLogin(const QString &user, const QString &password) const
    {
        w->ui->usernameAuthenticateText->setText(user);
        w->on_usernameAuthenticateText_textEdited(user);
        w->ui->passwordAuthenticateText->setText(password);
        w->on_passwordAuthenticateText_textEdited(password);
    }
    void go() const { w->on_goButton_clicked(); }
    void addGroupFromPage() const { w->on_manageGroupAddButton_clicked(); }
    void deleteCurrentGroup() const { w->on_manageGroupDeleteButton_clicked(); }
    void renameCurrentGroup(const QString &name) const
    {
        w->beginGroupRename();
        w->ui->manageGroupList->currentItem()->setText(name);
        w->endGroupRename(name);
    }
    void moveToGroup(const QMap<int, int> &rows, const QString &name) const
    {
        if (name.isEmpty())
            w->assignToNoGroup(rows);
        else
            w->assignToGroup(rows, name);
    }
    void applyScriptButton() const { w->on_applyScriptButton_clicked(); }
    void addScriptName(const QString &name) const { w->ui->manageScriptList->addItem(name); }
    QTimer &idleTimer() const { return w->idleLogoutTimer; }
    QTimer &snapshotTimer() const { return w->snapshotTimer; }
    void setStatus(int row, int status, int work) const { w->setRowStatus(row, status, work); }
    void makeCurrent(int row) const
    {
        w->panelRefreshPending = true;
        w->ui->deviceGridTable->setCurrentCell(row, 3);
    }

private:
    MainWindow *w;
};

namespace {

Command device(int id, const QString &ip, int status, const QString &model = QStringLiteral("M1"))
{
    DeviceInfo info;
    info.setIpAddress(ip);
    info.setDeviceName(QStringLiteral("Device %1").arg(id));
    info.setModelName(model);
    info.setFirmwareVersion(QStringLiteral("1.9"));
    info.setMacAddress(QStringLiteral("00:00:00:00:00:%1").arg(id, 2, 16, QLatin1Char('0')));
    info.setSerialNumber(QStringLiteral("SN%1").arg(id));
    DeviceRecord record;
    record.setDeviceId(id);
    record.setStatus(status);
    record.setDeviceTypeId(DeviceType::Camera);
    record.setDeviceInfo(info);
    record.setIntIpAddress(int(DatabaseController().ipToInteger(ip)));
    const QString now =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    record.setDiscoveredDate(now);
    record.setUpdatedDate(now);
    Command c;
    c.setCommandId(CommandId::Refresh);
    c.setDeviceRecord(record);
    return c;
}

// A device with a static address in a /24, its gateway at .254, and the
// given firmware.
Command staticDevice(int id, const QString &ip, int status, const QString &firmware)
{
    Command c = device(id, ip, status);
    DeviceRecord record = c.deviceRecord();
    DeviceInfo info = record.deviceInfo();
    info.setFirmwareVersion(firmware);
    info.setDhcpMode(0);
    info.setSubnetMask(QStringLiteral("255.255.255.0"));
    info.setGateway(ip.section(QLatin1Char('.'), 0, 2) + QStringLiteral(".254"));
    record.setDeviceInfo(info);
    c.setDeviceRecord(record);
    return c;
}

// The text as the masked address field holds it: each octet three wide.
QString masked(const QString &text)
{
    if (text.isEmpty())
        return text;
    QStringList octets = text.split(QLatin1Char('.'));
    for (QString &octet : octets)
        octet = octet.leftJustified(3, QLatin1Char(' '));
    return octets.join(QLatin1Char('.'));
}

// Collects the debug lines that start with `prefix`.
class DebugLines
{
public:
    explicit DebugLines(const QString &prefix)
    {
        s_prefix = prefix;
        s_lines.clear();
        s_previous = qInstallMessageHandler(handler);
    }
    ~DebugLines() { qInstallMessageHandler(s_previous); }
    QStringList lines() const { return s_lines; }

private:
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (message.startsWith(s_prefix))
            s_lines << message.mid(s_prefix.size());
        else if (s_previous)
            s_previous(type, context, message);
    }
    static inline QString s_prefix;
    static inline QStringList s_lines;
    static inline QtMessageHandler s_previous = nullptr;
};

} // namespace

// The device grid and its search through the real window, Controller and
// fixture database.
class TestDeviceGrid : public QObject
{
    Q_OBJECT

    DatabaseFixture db;
    std::unique_ptr<MainWindowFixture> fixture;

    const std::shared_ptr<const Timing> fast = std::make_shared<ScaledTiming>(0.05);
    bool silentSubnet = false;
    QString noLinkedCamera; // why no device can live in a namespace of its own
    QString noSilentSubnet;

    MainWindowTestAccess access() const { return MainWindowTestAccess(fixture->window()); }

    // A static device with a known mask and, unless it is empty, gateway: the
    // address requests need both.
    static Command addressedDevice(const QString &ip,
                                   const QString &gateway = QStringLiteral("10.77.0.1"))
    {
        Command c = staticDevice(0, ip, DeviceStatus::Online, QStringLiteral("1.9"));
        DeviceRecord record = c.deviceRecord();
        DeviceInfo info = record.deviceInfo();
        info.setMacAddress(QStringLiteral("02:00:00:00:01:%1").arg(ip.section('.', 3), 2, '0'));
        info.setSubnetMask(QStringLiteral("255.255.255.0"));
        info.setGateway(gateway);
        record.setDeviceInfo(info);
        c.setDeviceRecord(record);
        return c;
    }

    void openWindow()
    {
        fixture.reset(new MainWindowFixture(db.directory()));
        const Command opened = fixture->window()->getController()->openProject(
            QStringLiteral("admin"), QLatin1String(DatabaseFixture::AdminPassword),
            QStringLiteral("Grid"), 1);
        QCOMPARE(opened.errorInfo().code(), 0);
        fixture->window()->loadProject();
    }

    void showWindow()
    {
        MainWindow *w = fixture->window();
        w->resize(1280, 800);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
    }

    // Shown and active, for typing into its fields.
    void showActiveWindow()
    {
        showWindow();
        fixture->window()->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(fixture->window()));
    }

    // The window as the program runs it (its event filter holds the address
    // fields' key rule), active at 1280x1024, with device `id` picked by a
    // click on its row. The filter goes with the returned guard.
    [[nodiscard]] auto showInPanel(int id)
    {
        MainWindow *w = fixture->window();
        qApp->installEventFilter(w);
        auto unfilter = qScopeGuard([w] { qApp->removeEventFilter(w); });
        showActiveWindow();
        w->resize(1280, 1024);
        clickCell(access().rowOf(id), 4);
        return unfilter;
    }

    // A simulated camera on `address` that accepts the login installer /
    // right, its clock at `msPerSecond`.
    // The camera reports the MAC address and serial number stored in row
    // `id`: the row is its own, and a refresh of it stores what it says.
    bool ownsRow(const SimulatedDevice &camera, int id)
    {
        const auto stored = [&](const char *column) {
            return db
                .value(QStringLiteral("SELECT %1 FROM Device WHERE DeviceID = ?")
                           .arg(QLatin1String(column)),
                       {id})
                .toString();
        };
        return camera.set({{"mac", stored("MACAddress")}, {"serial", stored("SerialNumber")}});
    }

    static bool startCamera(SimulatedDevice &camera, const char *address, double msPerSecond)
    {
        QString why;
        const bool started =
            camera.start(QLatin1String(address), {"username=\"installer\"", "password=\"right\""},
                         &why, msPerSecond);
        if (!started)
            qWarning() << why;
        return started;
    }

    // `c` with its record changed by `change`.
    static Command withRecord(Command c, const std::function<void(DeviceRecord &)> &change)
    {
        DeviceRecord record = c.deviceRecord();
        change(record);
        c.setDeviceRecord(record);
        return c;
    }

    // A press and release of the left button on the middle of a cell, where
    // column 0 draws its check box, as a user clicks.
    void clickCell(int row, int column) const
    {
        QTableWidget *grid = access().grid();
        grid->scrollToItem(grid->item(row, 3));
        const QRect cell = grid->visualRect(grid->model()->index(row, column));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    }

    static QString paneText(const char *key)
    {
        return XmlInterface::instance()->getValue(QStringLiteral("manageDeviceTabPaneWidget"),
                                                  QLatin1String(key));
    }

    // The panel shows exactly the devices `ids` of the grid: one device with
    // its own name and address to edit, or several as the mixed summary.
    void verifyPanelShows(const QList<int> &ids)
    {
        Ui::MainWindow *ui = access().ui();
        const QString mixed = XmlInterface::instance()->getValue(QStringLiteral("IDS_String"),
                                                                 QStringLiteral("mixedMessage"));
        QCOMPARE(ui->deviceSettingPanelStacked->currentIndex(), 0);
        if (ids.size() == 1) {
            const int row = access().rowOf(ids.first());
            QVERIFY(ui->deviceNameSettingText->isEnabled());
            QCOMPARE(ui->deviceNameSettingText->text(), access().grid()->item(row, 4)->text());
            QCOMPARE(ui->ipAddressStackWidget->currentIndex(), 0);
            QCOMPARE(ui->ipAddressSettingText->text(), access().grid()->item(row, 3)->text());
            QCOMPARE(ui->deviceInformationStacked->currentIndex(), 0);
            return;
        }
        QVERIFY(!ui->deviceNameSettingText->isEnabled());
        QCOMPARE(ui->deviceNameSettingText->text(), mixed);
        QCOMPARE(ui->ipAddressStackWidget->currentIndex(), 1);
        QCOMPARE(ui->deviceInformationStacked->currentIndex(), 1);
        QCOMPARE(ui->deviceInformationMessageLabel->text(),
                 paneText("deviceCountLabel").arg(ids.size()));
    }

    // The simulated camera's snapshot requests since it started (those it
    // answered with `status`, when given).
    static int snapshotRequests(const SimulatedDevice &camera, int status = 0)
    {
        int count = 0;
        for (const QJsonObject &entry : camera.log())
            if (entry.value("operation").toString() == "jpeg" &&
                (!status || entry.value("status").toInt() == status))
                ++count;
        return count;
    }

private slots:
    void initTestCase()
    {
        // 10.77.0.x is routed into the loopback and dropped: silent addresses
        // for the free-address search.
        silentSubnet =
            PrivateNetwork::enterWithSilentSubnet(QStringLiteral("10.77.0.0/24"), &noSilentSubnet);
        // Devices that move live in namespaces of their own.
        noLinkedCamera = silentSubnet ? LinkedCamera::prepare() : noSilentSubnet;
        Timing::setInstance(fast);
        QVERIFY(db.setUp());
        // Where the device client writes snapshots, as in the program's folder.
        QVERIFY(QDir(db.directory()).mkpath(QStringLiteral("videofile")));
        QVERIFY(DatabaseFixture::makeProject(QStringLiteral("Grid")) > 0);
    }

    void init()
    {
        db.run("DELETE FROM Device");
        db.run("DELETE FROM Script");
        db.run("DELETE FROM DeviceGroup");
        openWindow();
    }
    void cleanup() { fixture.reset(); }
    void cleanupTestCase()
    {
        Timing::setInstance(nullptr);
        db.tearDown();
    }

    void fillRunsInTicks_data()
    {
        QTest::addColumn<int>("devices");
        QTest::addColumn<QList<int>>("rowsAfterEachTick");
        QTest::newRow("none") << 0 << QList<int>{0};
        QList<int> twentySix;
        for (int i = 1; i <= 25; ++i)
            twentySix << i;
        twentySix << 26 << 26;
        QTest::newRow("26") << 26 << twentySix;
        QList<int> hundred;
        for (int i = 1; i <= 25; ++i)
            hundred << i;
        for (int i = 35; i <= 95; i += 10)
            hundred << i;
        hundred << 100 << 100;
        QTest::newRow("100") << 100 << hundred;
    }

    void fillRunsInTicks()
    {
        QFETCH(int, devices);
        QFETCH(QList<int>, rowsAfterEachTick);
        QList<Command> startup;
        for (int id = 1; id <= devices; ++id)
            startup << device(id, QStringLiteral("10.0.%1.%2").arg(id / 200).arg(id % 200 + 1),
                              DeviceStatus::Checking);
        access().setStartup(startup);
        QList<int> seen;
        for (int tick = 0; tick < rowsAfterEachTick.size(); ++tick) {
            access().fillTick();
            seen << access().grid()->rowCount();
        }
        QCOMPARE(seen, rowsAfterEachTick);
        QCOMPARE(access().startupLeft(), 0);
    }

    // A tick of the fill tells the view about its new rows once, not once
    // for every cell: thousands of rows were spending most of their time in
    // those announcements. The rows come in the list's order, whole.
    void fillTickAnnouncesItsRowsOnce()
    {
        showWindow();
        QList<Command> startup;
        for (int id = 1; id <= 40; ++id)
            startup << device(id, QStringLiteral("10.0.0.%1").arg(id), DeviceStatus::Checking);
        access().setStartup(startup);
        for (int tick = 0; tick < 25; ++tick)
            access().fillTick();
        QTableWidget *grid = access().grid();
        access().headerClick(4);
        QVERIFY(grid->horizontalHeader()->isSortIndicatorShown());
        QSignalSpy changed(grid->model(), &QAbstractItemModel::dataChanged);
        access().fillTick();
        QCOMPARE(grid->rowCount(), 29);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.at(0).at(0).toModelIndex(), grid->model()->index(25, 0));
        QCOMPARE(changed.at(0).at(1).toModelIndex(), grid->model()->index(28, 24));
        for (int row = 25; row < 29; ++row) {
            QCOMPARE(grid->item(row, 10)->text(), QStringLiteral("deviceId_%1").arg(row + 1));
            QCOMPARE(grid->item(row, 24)->text(), QString::number(DeviceStatus::Checking));
        }
        // Rows being written do not move, as after any row update.
        QVERIFY(!grid->isSortingEnabled());
        QVERIFY(!grid->horizontalHeader()->isSortIndicatorShown());
    }

    // What a tick works out once for all its rows (texts, firmware versions,
    // search-list values) gives the rows and lists that results one by one
    // give.
    void filledRowsMatchSingleResults()
    {
        QList<Command> startup;
        const QStringList firmware = {QStringLiteral("1.9"), QStringLiteral("2.0_1"), QString(),
                                      QStringLiteral("abc"), QStringLiteral("-1.2")};
        for (int id = 1; id <= 60; ++id) {
            Command c = staticDevice(id, QStringLiteral("10.0.1.%1").arg(id),
                                     DeviceStatus::Checking, firmware.at(id % firmware.size()));
            DeviceRecord record = c.deviceRecord();
            DeviceInfo info = record.deviceInfo();
            info.setModelName(QStringLiteral("M%1\\r%2").arg(id % 3).arg(id % 2));
            info.setModelDescription(id % 4 ? QString() : QStringLiteral("qrz box"));
            record.setDeviceTypeId(id % 4 ? DeviceType::Camera : 0);
            record.setDeviceInfo(info);
            c.setDeviceRecord(record);
            startup << c;
        }
        access().setStartup(startup);
        while (access().startupLeft() > 0)
            access().fillTick();
        QTableWidget *grid = access().grid();
        QCOMPARE(grid->rowCount(), startup.size());
        Ui::MainWindow *ui = access().ui();
        auto lists = [&] {
            QList<QStringList> texts;
            for (QComboBox *combo : {ui->modelNameSearchComboBox, ui->modelSelectionCombo,
                                     ui->firmwareSearchComboBox, ui->deviceTypeSearchComboBox}) {
                QStringList items;
                for (int i = 0; i < combo->count(); ++i)
                    items << combo->itemText(i);
                texts << items;
            }
            return texts;
        };
        const QList<QList<QStringList>> filledLists = {lists()};
        auto cell = [&](int row, int column) {
            const QTableWidgetItem *item = grid->item(row, column);
            if (!item)
                return QVariantList();
            QVariantList roles;
            for (int role : {int(Qt::DisplayRole), int(Qt::CheckStateRole), int(Qt::ToolTipRole),
                             int(Qt::BackgroundRole), int(GridRole::Status),
                             int(GridRole::Progress), int(GridRole::Snapshot),
                             int(GridRole::SnapshotVersion), int(GridRole::ReportedCheck)})
                roles << item->data(role);
            roles << int(item->flags()) << bool(dynamic_cast<const QFirmwareItem *>(item));
            return roles;
        };
        QList<QList<QVariantList>> filled;
        for (int row = 0; row < grid->rowCount(); ++row) {
            QList<QVariantList> cells;
            for (int column = 0; column < grid->columnCount(); ++column)
                if (column != 10)
                    cells << cell(row, column);
            filled << cells;
        }

        openWindow();
        grid = access().grid();
        ui = access().ui();
        for (const Command &c : std::as_const(startup))
            access().notify(c);
        QCOMPARE(QList<QList<QStringList>>{lists()}, filledLists);
        QCOMPARE(grid->rowCount(), filled.size());
        for (int row = 0; row < grid->rowCount(); ++row) {
            QCOMPARE(grid->item(row, 10)->text(), QStringLiteral("deviceId_%1").arg(row + 1));
            int index = 0;
            for (int column = 0; column < grid->columnCount(); ++column)
                if (column != 10)
                    QVERIFY2(cell(row, column) == filled.at(row).at(index++),
                             qPrintable(QStringLiteral("row %1 column %2").arg(row).arg(column)));
        }
    }

    // A busy device's tool tip names the work that runs, from the result
    // that made it busy; later results of the same work (a read after the
    // change) keep the name until the device settles.
    void statusCellPerStatus_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("work"); // the result's command id, 0 for a read
        QTest::addColumn<QString>("toolTipKey");
        QTest::newRow("online") << 2 << 0 << "onlineDevice";
        QTest::newRow("offline") << 3 << 0 << "offlineDevice";
        QTest::newRow("error") << 4 << 0 << "errorDevice";
        QTest::newRow("credentials") << 5 << 0 << "credentialDevice";
        QTest::newRow("checking") << 1 << 0 << "busyCheckingDevice";
        QTest::newRow("operation") << 6 << 0 << "busyWorking";
        QTest::newRow("restart") << 6 << int(CommandId::RestartDevice) << "busyRestarting";
        QTest::newRow("factory reset") << 6 << int(CommandId::RestoreDevice) << "busyFactoryReset";
        QTest::newRow("network") << 6 << int(CommandId::SetNetworkSettings)
                                 << "busyNetworkSettings";
        QTest::newRow("DHCP") << 6 << int(CommandId::SetDHCPMode) << "busyNetworkSettings";
        QTest::newRow("login") << 6 << int(CommandId::UpdateDeviceCredentials)
                               << "busyCheckingLogin";
        QTest::newRow("script") << 6 << int(CommandId::ApplyScript) << "busyRunningScript";
        QTest::newRow("updating") << 7 << 0 << "busyUpdatingFirmware";
        QTest::newRow("queued") << 8 << 0 << "busyFirmwareQueued";
    }

    void statusCellPerStatus()
    {
        QFETCH(int, status);
        QFETCH(int, work);
        QFETCH(QString, toolTipKey);
        Command result = device(7, QStringLiteral("10.0.0.7"), status);
        if (work)
            result.setCommandId(work);
        access().notify(result);
        QTableWidget *grid = access().grid();
        QCOMPARE(grid->rowCount(), 1);
        QCOMPARE(grid->item(0, 24)->text(), QString::number(status));
        QCOMPARE(grid->item(0, 1)->data(GridRole::Status).toInt(), status);
        const QString tip =
            XmlInterface::instance()->getValue(QStringLiteral("ToolTip"), toolTipKey);
        QVERIFY(!tip.isEmpty());
        QCOMPARE(grid->item(0, 1)->toolTip(), tip);
        QVERIFY(grid->cellWidget(0, 1) == nullptr);
        access().notify(device(7, QStringLiteral("10.0.0.7"), status));
        QCOMPARE(grid->item(0, 1)->toolTip(), tip);
        // The panel of the busy device says it too, on its busy line.
        access().makeCurrent(0);
        QCOMPARE(access().ui()->deviceBusyLabel->text(),
                 DeviceStatus::isBusy(status) ? tip : QString());
        // Busy statuses, 7 and 8 included, refuse other work.
        access().check(0, true);
        QCOMPARE(access().anyCheckedBusy({0}), DeviceStatus::isBusy(status));
        // Settled, the device is busy with nothing.
        access().notify(device(7, QStringLiteral("10.0.0.7"), DeviceStatus::Online));
        QCOMPARE(grid->item(0, 1)->toolTip(),
                 XmlInterface::instance()->getValue(QStringLiteral("ToolTip"),
                                                    QStringLiteral("onlineDevice")));
        QVERIFY(!grid->item(0, 1)->data(GridRole::Work).isValid());
    }

    void firmwareProgressMovesOnlyWhileUpdating()
    {
        access().notify(device(1, QStringLiteral("10.0.0.1"), DeviceStatus::Online));
        access().notify(device(2, QStringLiteral("10.0.0.2"), DeviceStatus::Online));
        Command running = device(1, QStringLiteral("10.0.0.1"), DeviceStatus::Online);
        QTableWidget *grid = access().grid();
        const int row = access().rowOf(1);
        MainWindowTestAccess a = access();
        // Status 7 is the grid's own: row 1 is marked directly, then sorted
        // while it updates; the bar stays with its device.
        grid->item(row, 1)->setData(GridRole::Status, DeviceStatus::FirmwareUpdateRunning);
        grid->item(row, 24)->setText(QStringLiteral("7"));
        grid->item(row, 1)->setData(GridRole::Progress, 0);
        a.headerClick(3);
        a.headerClick(3);
        for (int tick = 0; tick < 3; ++tick)
            a.tickProgress();
        QCOMPARE(grid->item(a.rowOf(1), 1)->data(GridRole::Progress).toInt(), 3);
        QVERIFY(!grid->item(a.rowOf(2), 1)->data(GridRole::Progress).isValid());
        access().notify(running);
        a.tickProgress();
        QVERIFY(!a.progressTimer()->isActive());
        QCOMPARE(grid->item(a.rowOf(1), 1)->data(GridRole::Status).toInt(), 2);
    }

    // While an update runs the device is stored busy (6); a refresh result
    // that reaches the window then (the refresh processor sends the stored
    // status) leaves the update's bar, or its place in the queue, and the
    // update's own result ends them.
    void updatingRowKeepsItsBarAgainstBusyResults_data()
    {
        QTest::addColumn<int>("shown");
        QTest::newRow("running") << int(DeviceStatus::FirmwareUpdateRunning);
        QTest::newRow("queued") << int(DeviceStatus::FirmwareUpdateQueued);
    }
    void updatingRowKeepsItsBarAgainstBusyResults()
    {
        QFETCH(int, shown);
        access().notify(device(1, QStringLiteral("10.0.0.1"), DeviceStatus::Online));
        const int row = access().rowOf(1);
        access().setStatus(row, shown, CommandId::UpdateFirmware);
        if (shown == DeviceStatus::FirmwareUpdateRunning)
            access().tickProgress();
        QTableWidgetItem *status = access().grid()->item(row, 1);
        const QVariant progress = status->data(GridRole::Progress);
        access().notify(device(1, QStringLiteral("10.0.0.1"), DeviceStatus::OperationRunning));
        QCOMPARE(status->data(GridRole::Status).toInt(), shown);
        QCOMPARE(access().grid()->item(row, 24)->text(), QString::number(shown));
        QCOMPARE(status->data(GridRole::Progress), progress);
        Command done = device(1, QStringLiteral("10.0.0.1"), DeviceStatus::Online);
        done.setCommandId(CommandId::UpdateFirmware);
        access().notify(done);
        QCOMPARE(status->data(GridRole::Status).toInt(), int(DeviceStatus::Online));
    }

    // Refresh all pressed with the mouse, and an update begins while the
    // camera is read (the database marks it busy, the row shows the bar, as
    // the update dialog does): the refresh stored it online before the
    // update, but its results reach the window after. The row keeps the
    // update's bar, as the database holds the device busy.
    void refreshResultsDuringAnUpdateKeepItBusy()
    {
        SimulatedDevice camera;
        QString why;
        QVERIFY2(camera.start(QStringLiteral("127.0.0.27"), {"username=\"\"", "password=\"\""},
                              &why, 10),
                 qPrintable(why));
        const int id =
            storeDevice(addressedDevice(QStringLiteral("127.0.0.27"), QStringLiteral("127.0.0.1")))
                .deviceId();
        QVERIFY(id > 0);
        QVERIFY(ownsRow(camera, id));
        const auto cleanup = qScopeGuard([this] { db.run("DELETE FROM Device"); });
        showWindow();
        auto *refresher = qobject_cast<EventNotifier *>(
            fixture->window()->getController()->getDeviceRefreshProcessor());
        QVERIFY(refresher);
        const auto stored = [this, id] {
            return db.value("SELECT DeviceStatusID FROM Device WHERE DeviceID = ?", {id}).toInt();
        };
        camera.mark();
        QTest::mouseClick(access().ui()->refreshButton, Qt::LeftButton);
        // The camera is being read: from here on the window takes no events,
        // as a window busy under load, while the refresh stores it online.
        const auto beingRead = [&camera] {
            for (const QJsonObject &entry : camera.log())
                if (entry.value("operation").toString() != "jpeg")
                    return true;
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(beingRead(), 30000);
        QDeadlineTimer deadline(30000);
        while (stored() != DeviceStatus::Online && !deadline.hasExpired())
            QThread::msleep(5);
        QCOMPARE(stored(), int(DeviceStatus::Online));
        Command update;
        update.setDeviceId(id);
        QCOMPARE(
            DatabaseController().updateDeviceWith(
                update,
                [](DeviceRecord &record) { record.setStatus(DeviceStatus::OperationRunning); }),
            0);
        const int row = access().rowOf(id);
        access().setStatus(row, DeviceStatus::FirmwareUpdateRunning, CommandId::UpdateFirmware);
        QTRY_VERIFY_WITH_TIMEOUT(refresher->runningCount() == 0 && refresher->queuedCount() == 0,
                                 30000);
        QTest::qWait(50);
        saveScreen("refresh-during-update");
        QCOMPARE(stored(), int(DeviceStatus::OperationRunning));
        QCOMPARE(access().grid()->item(row, 24)->text(),
                 QString::number(DeviceStatus::FirmwareUpdateRunning));
    }

    // The bar's step is a device wait: at a device clock 100 times faster the
    // bar of a running update moves within a real second, as the update does.
    void firmwareProgressKeepsThePaceOfTheDeviceClock()
    {
        // The tests after this one run at the suite's pace again.
        const InstalledTiming faster(0.01);
        openWindow();
        access().notify(device(1, QStringLiteral("10.0.0.1"), DeviceStatus::FirmwareUpdateRunning));
        QTableWidgetItem *status = access().grid()->item(access().rowOf(1), 1);
        QCOMPARE(status->data(GridRole::Status).toInt(), int(DeviceStatus::FirmwareUpdateRunning));
        QTRY_VERIFY_WITH_TIMEOUT(status->data(GridRole::Progress).toInt() >= 2, 1000);
    }

    // Devices updating together share the file server: each bar steps once
    // per 7.5 device seconds for every device whose bar moves.
    void firmwareProgressPaceFollowsTheUpdatingDevices_data()
    {
        QTest::addColumn<int>("devices");
        QTest::newRow("1") << 1;
        QTest::newRow("10") << 10;
    }
    void firmwareProgressPaceFollowsTheUpdatingDevices()
    {
        QFETCH(int, devices);
        for (int id = 1; id <= devices; ++id)
            access().notify(device(id, QStringLiteral("10.0.0.%1").arg(id),
                                   DeviceStatus::FirmwareUpdateRunning));
        QVERIFY(access().progressTimer()->isActive());
        access().tickProgress();
        QCOMPARE(access().progressTimer()->interval(), Timing::ms(devices * 7500));
        QVERIFY(access().progressTimer()->isActive());
    }

    void sequentialUpdateMovesOneBarAtATime()
    {
        access().notify(device(1, QStringLiteral("10.0.0.1"), DeviceStatus::FirmwareUpdateQueued));
        access().notify(device(2, QStringLiteral("10.0.0.2"), DeviceStatus::FirmwareUpdateQueued));
        QTableWidget *grid = access().grid();
        access().serialDevice(QStringLiteral("10.0.0.2"));
        access().headerClick(3);
        access().headerClick(3); // descending: the rows swap
        access().tickProgress();
        access().tickProgress();
        QCOMPARE(grid->item(access().rowOf(2), 1)->data(GridRole::Status).toInt(), 7);
        QCOMPARE(grid->item(access().rowOf(2), 1)->data(GridRole::Progress).toInt(), 2);
        QCOMPARE(grid->item(access().rowOf(1), 1)->data(GridRole::Status).toInt(), 8);
        QVERIFY(access().progressTimer()->isActive());
    }

    // One click on the dialog's update button starts one update per device:
    // the dialog joins itself to the window, nothing else may join it again.
    // The package is of a model the store cannot send, so each start that
    // reaches the processor leaves one error row and no device is called.
    void updateDialogStartsEachUpdateOnce()
    {
        QVERIFY(PackageMaker::writeFiles(db.directory() + QStringLiteral("/Firmware"),
                                         {{QStringLiteral("M1-2.0.ppm"), "package"},
                                          {QStringLiteral("M1-2.0/Manifest.xml"),
                                           PackageMaker::manifest(QStringLiteral("2.0"))}}));
        db.run(QStringLiteral("INSERT INTO Device (ProjectID, DeviceModelName, "
                              "DeviceFirmwareVersion, IPAddress) SELECT ProjectID, 'M1', '1.9', "
                              "'127.0.0.9' FROM Project WHERE ProjectName = 'Grid'"));
        const int id = db.count(QStringLiteral("SELECT MAX(DeviceID) FROM Device"));
        QVERIFY(id > 0);
        db.run("DELETE FROM ErrorEventLog");
        access().notify(device(id, QStringLiteral("127.0.0.9"), DeviceStatus::Online));
        ModalAnswers answers(nullptr);
        answers.add([](QDialog *dialog) {
            QTest::mouseClick(
                dialog->findChild<QPushButton *>(QStringLiteral("updateFirmwareButton")),
                Qt::LeftButton);
        });
        access().openFirmwareUpdate({{QString::number(id), QStringLiteral("M1")}},
                                    {{QStringLiteral("M1"), QStringLiteral("1.9")}});
        QVERIFY2(answers.problems.isEmpty(), qPrintable(answers.problems.join("; ")));
        const QString errors = QStringLiteral("SELECT COUNT(*) FROM ErrorEventLog");
        QTRY_COMPARE(db.count(errors), 1);
        QTest::qWait(300);
        QCOMPARE(db.count(errors), 1);
    }

    // The count text's %1 is filled once: a second fill of the finished text
    // would warn and could put a wrong number in.
    void updateDialogSaysHowManyDevices()
    {
        const CapturedLog log;
        QString shown;
        ModalAnswers answers(nullptr);
        answers.add([&shown](QDialog *dialog) {
            shown = dialog->findChild<QLabel *>(QStringLiteral("deviceCountLabel"))->text();
            dialog->reject();
        });
        access().openFirmwareUpdate({{QStringLiteral("1"), QStringLiteral("M1")},
                                     {QStringLiteral("2"), QStringLiteral("M1")}},
                                    {{QStringLiteral("M1"), QStringLiteral("1.9")}});
        QVERIFY2(answers.problems.isEmpty(), qPrintable(answers.problems.join("; ")));
        QCOMPARE(shown, paneText("UpdateFWdeviceCountLabel").arg(2));
        QVERIFY2(!log.contains(QStringLiteral("QString::arg")), qPrintable(log.taken().join('\n')));
    }

    // A part that could not be stored names its error text and code as they
    // are: a text holding "%1" takes nothing meant for the message.
    void storeFailureNamesItsError_data()
    {
        QTest::addColumn<QString>("description");
        QTest::newRow("plain") << "disk I/O error";
        QTest::newRow("with markers") << "near \"%1\": syntax error %2";
    }
    void storeFailureNamesItsError()
    {
        QFETCH(QString, description);
        DeviceAnswer failed;
        failed.setDeviceId(1);
        failed.setKind(DeviceAnswer::Failed);
        ErrorInfo error;
        error.setCode(7);
        error.setDescription(description);
        failed.setErrorInfo(error);
        Command answer;
        answer.setDeviceAnswers({failed});
        const CapturedLog log;
        QCOMPARE(access().saveAnswerText(answer),
                 paneText("savePartlySentMessage")
                     .arg(paneText("saveFailedMessage").arg(description, QStringLiteral("7"))));
        QVERIFY2(!log.contains(QStringLiteral("QString::arg")), qPrintable(log.taken().join('\n')));
    }

    // A spinner takes its button's place while it runs and gives it back
    // when it stops; a second start keeps the one movie.
    void spinnerStandsInForItsButton_data()
    {
        QTest::addColumn<bool>("manualAdd");
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("button");
        QTest::newRow("refresh") << false << "refreshSpinIconLabel"
                                 << "refreshButton";
        QTest::newRow("manual add") << true << "addDeviceSpinIconLabel"
                                    << "addNewDeviceButton";
    }
    void spinnerStandsInForItsButton()
    {
        QFETCH(bool, manualAdd);
        QFETCH(QString, label);
        QFETCH(QString, button);
        auto *spinnerLabel = fixture->window()->findChild<QLabel *>(label);
        auto *replaced = fixture->window()->findChild<QPushButton *>(button);
        QVERIFY(spinnerLabel && replaced);
        access().spin(manualAdd, true);
        QMovie *movie = spinnerLabel->movie();
        QVERIFY(movie);
        QCOMPARE(movie->state(), QMovie::Running);
        QVERIFY(!spinnerLabel->isHidden());
        QVERIFY(replaced->isHidden());
        access().spin(manualAdd, true);
        QCOMPARE(spinnerLabel->movie(), movie);
        access().spin(manualAdd, false);
        QCOMPARE(movie->state(), QMovie::NotRunning);
        QVERIFY(!spinnerLabel->movie());
        QVERIFY(spinnerLabel->isHidden());
        QVERIFY(!replaced->isHidden());
    }

    // A request refused before it is sent leaves every row as it was and
    // says the error, for a firmware update as for a device command.
    void refusedRequestPutsRowsBack_data()
    {
        QTest::addColumn<bool>("firmware");
        QTest::newRow("firmware update") << true;
        QTest::newRow("device command") << false;
    }
    void refusedRequestPutsRowsBack()
    {
        QFETCH(bool, firmware);
        access().notify(device(1, QStringLiteral("10.0.0.1"), DeviceStatus::Online));
        access().notify(device(2, QStringLiteral("10.0.0.2"), DeviceStatus::Offline));
        const int refused = ErrorCode::InvalidArgument;
        if (firmware) {
            // No firmware named: the request is refused as it is made.
            access().firmwareUpdate(QStringLiteral("1|2|PARALLEL"), QString());
        } else {
            access().runOnRows({{access().rowOf(1), 1}, {access().rowOf(2), 2}},
                               CommandId::RestartDevice,
                               [refused](const QString &) { return refused; });
        }
        QCOMPARE(access().grid()->item(access().rowOf(1), 24)->text(), QStringLiteral("2"));
        QCOMPARE(access().grid()->item(access().rowOf(2), 24)->text(), QStringLiteral("3"));
        QCOMPARE(access().ui()->dialogMessageLabel->text(),
                 paneText("commandRefusedMessage").arg(refused));
    }

    // Checking a second row turns the panel to the two devices at once: the
    // name is no longer one device's to edit.
    void checkingASecondRowShowsThePanelForBoth()
    {
        access().notify(device(1, QStringLiteral("10.0.0.1"), DeviceStatus::Online));
        access().notify(device(2, QStringLiteral("10.0.0.2"), DeviceStatus::Online));
        access().makeCurrent(access().rowOf(1));
        access().check(access().rowOf(1), true);
        QVERIFY(access().ui()->deviceNameSettingText->isEnabled());
        access().check(access().rowOf(2), true);
        QVERIFY(!access().ui()->deviceNameSettingText->isEnabled());
        QCOMPARE(access().ui()->deviceGridTable->currentRow(), access().rowOf(2));
    }

    // Check boxes clicked with the mouse on rows that are not current: the
    // press makes the row current before the release checks it, and the
    // panel shows the rows checked after the release.
    void mouseChecksShowTheCheckedRows_data()
    {
        QTest::addColumn<QStringList>("clicks"); // "box <id>" or "name <id>"
        QTest::addColumn<QList<int>>("shown");
        QTest::newRow("one") << QStringList{"box 2"} << QList<int>{2};
        QTest::newRow("two") << QStringList{"box 2", "box 3"} << QList<int>{2, 3};
        QTest::newRow("two, a third row, then one")
            << QStringList{"box 2", "box 3", "name 1", "box 2"} << QList<int>{3};
    }
    void mouseChecksShowTheCheckedRows()
    {
        QFETCH(QStringList, clicks);
        QFETCH(QList<int>, shown);
        for (int id = 1; id <= 3; ++id)
            access().notify(staticDevice(id, QStringLiteral("10.0.0.%1").arg(20 + id),
                                         DeviceStatus::Online, QStringLiteral("1.9")));
        showWindow();
        access().makeCurrent(access().rowOf(1));
        for (const QString &click : clicks) {
            const int row = access().rowOf(click.section(' ', 1).toInt());
            clickCell(row, click.startsWith("box") ? 0 : 4);
        }
        QCOMPARE(access().checkedRowCount(), shown.size());
        verifyPanelShows(shown);
    }

    // A Save to one device sends nothing the panel holds for several devices
    // or for another one (the mixed name, another device's address): it
    // reads the checked device's settings again and says so.
    void saveToOneDeviceSendsOnlyItsOwnFields_data()
    {
        QTest::addColumn<bool>("filledForBoth");
        QTest::newRow("filled for both") << true;
        QTest::newRow("filled for the other") << false;
    }
    void saveToOneDeviceSendsOnlyItsOwnFields()
    {
        QFETCH(bool, filledForBoth);
        const QList<int> ids = storeDevices(2);
        QCOMPARE(ids.size(), 2);
        const int first = access().rowOf(ids[0]);
        const int second = access().rowOf(ids[1]);
        QTableWidget *grid = access().grid();
        access().makeCurrent(first);
        // The panel left as a check change the window missed would leave it.
        int target = ids[1];
        if (filledForBoth) {
            access().check(first, true);
            access().check(second, true);
            verifyPanelShows(ids);
            const QSignalBlocker missed(grid);
            access().check(second, false);
            target = ids[0];
        } else {
            const QSignalBlocker missed(grid);
            access().check(second, true);
        }
        Ui::MainWindow *ui = access().ui();
        QVERIFY(ui->dhcpSettingRadioBtn->isEnabled());
        ui->dhcpSettingRadioBtn->click();
        ui->saveSettingButton->click();
        QCOMPARE(ui->dialogMessageLabel->text(), paneText("panelRefilledMessage"));
        // On the one line the label has.
        QVERIFY(ui->dialogMessageLabel->fontMetrics().horizontalAdvance(
                    ui->dialogMessageLabel->text()) <=
                ui->dialogMessageLabel->contentsRect().width());
        for (int row : {first, second})
            QCOMPARE(grid->item(row, 24)->text(), QStringLiteral("2"));
        verifyPanelShows({target});
    }

    void ipSortsNumericallyAndChecksFollow()
    {
        access().notify(device(1, QStringLiteral("172.16.0.1"), DeviceStatus::Online));
        access().notify(device(2, QStringLiteral("20.0.0.1"), DeviceStatus::Offline));
        access().notify(device(3, QStringLiteral("9.1.1.1"), DeviceStatus::CredentialsNeeded));
        access().check(access().rowOf(1), true);
        access().headerClick(3);
        QTableWidget *grid = access().grid();
        QStringList order;
        for (int row = 0; row < grid->rowCount(); ++row)
            order << grid->item(row, 3)->text();
        QCOMPARE(order, (QStringList{"9.1.1.1", "20.0.0.1", "172.16.0.1"}));
        QCOMPARE(access().rowOf(1), 2);
        QVERIFY(grid->item(2, 0)->checkState() == Qt::Checked);
        QCOMPARE(access().checkedRowCount(), 1);
        access().headerClick(3);
        QCOMPARE(grid->item(0, 3)->text(), QStringLiteral("172.16.0.1"));
        QCOMPARE(access().rowOf(1), 0);
        QCOMPARE(grid->item(0, 0)->background().color(), QColor(234, 234, 234));

        // Status sorts ascending, then descending, then ascending.
        QList<int> firstStatus;
        for (int click = 0; click < 3; ++click) {
            access().headerClick(1);
            firstStatus << grid->item(0, 24)->text().toInt();
        }
        QCOMPARE(firstStatus, (QList<int>{2, 5, 2}));
    }

    void rowQueries()
    {
        access().notify(device(1, QStringLiteral("10.0.0.1"), DeviceStatus::Online));
        access().notify(device(2, QStringLiteral("10.0.0.2"), DeviceStatus::CredentialsNeeded));
        access().notify(device(3, QStringLiteral("10.0.0.3"), DeviceStatus::Online));
        QTableWidget *grid = access().grid();
        grid->setCurrentCell(access().rowOf(3), 0);
        QCOMPARE(access().checkedIds(), (QMap<int, int>{{2, 3}}));
        QCOMPARE(access().checkedIdsExceptCredentials(), (QMap<int, int>{{2, 3}}));
        access().check(access().rowOf(1), true);
        access().check(access().rowOf(2), true);
        QCOMPARE(access().checkedIds(), (QMap<int, int>{{0, 1}, {1, 2}}));
        QCOMPARE(access().checkedIdsExceptCredentials(), (QMap<int, int>{{0, 1}}));
        QCOMPARE(access().checkedRowCount(), 2);
        grid->setRowHidden(0, true);
        QCOMPARE(access().checkedIds(), (QMap<int, int>{{1, 2}}));
    }

    void failureMarksTheRow()
    {
        ProjectParameters p = GeneralUtilities::projectParameters();
        p.setOtherSettingsStatus(true);
        GeneralUtilities::setProjectParameters(p);
        access().notify(device(4, QStringLiteral("10.0.0.4"), DeviceStatus::Online));
        Command failed = device(4, QStringLiteral("10.0.0.4"), DeviceStatus::Online);
        access().fail(failed);
        QCOMPARE(access().grid()->item(0, 19)->text(), QStringLiteral("1"));
        QCOMPARE(access().grid()->item(0, 24)->text(), QStringLiteral("4"));
        QVERIFY(access().ui()->failureIconButton->isEnabled());
        // A failure for a device without a row changes nothing.
        access().fail(device(99, QStringLiteral("10.0.0.99"), DeviceStatus::Online));
        QCOMPARE(access().grid()->rowCount(), 1);
    }

    // A Save its worker refused before sending anything, after the Save
    // returned, whatever the reason (each has its own code): the panel says
    // why, and the row stays as stored, not marked. It is the work named
    // refused that says so, not its code: a failure with the same code
    // marks the row.
    void workerRefusalIsSaidNotMarked_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("named");
        QTest::newRow("the address in use") << int(ErrorCode::AddressInUse) << true;
        QTest::newRow("the move rule made again") << int(ErrorCode::MoveRefused) << true;
        QTest::newRow("a silent gateway") << int(ErrorCode::GatewaySilent) << true;
        QTest::newRow("a failure with the code of one") << int(ErrorCode::AddressInUse) << false;
    }
    void workerRefusalIsSaidNotMarked()
    {
        QFETCH(int, code);
        QFETCH(bool, named);
        ProjectParameters p = GeneralUtilities::projectParameters();
        p.setOtherSettingsStatus(true);
        GeneralUtilities::setProjectParameters(p);
        access().notify(device(5, QStringLiteral("10.0.0.5"), DeviceStatus::Online));
        Command refused = device(5, QStringLiteral("10.0.0.5"), DeviceStatus::Online);
        refused.setCommandId(CommandId::SetNetworkSettings);
        const QString why = QStringLiteral("10.0.0.9: nothing was sent to the device");
        refused.setError(code, ModuleType::Processing, why);
        if (named) {
            DeviceAnswer own;
            own.setDeviceId(5);
            own.setKind(DeviceAnswer::Refused);
            refused.setDeviceAnswers({own});
        }
        access().ui()->dialogMessageLabel->clear();
        access().fail(refused);
        const int row = access().rowOf(5);
        QVERIFY(row >= 0);
        if (!named) {
            QCOMPARE(access().grid()->item(row, 24)->text(), QString::number(DeviceStatus::Error));
            return;
        }
        QCOMPARE(access().ui()->dialogMessageLabel->text(), why);
        QVERIFY(access().grid()->item(row, 19)->text() != QStringLiteral("1"));
        QCOMPARE(access().grid()->item(row, 24)->text(), QString::number(DeviceStatus::Online));
    }

    // A Save its worker refused comes back after the row was filled again
    // with what is stored: what the user typed goes back into the fields,
    // to be corrected (nothing of it was sent); an edit made since stays.
    void workerRefusalPutsTheTypedSettingsBack_data()
    {
        QTest::addColumn<QString>("editedSince");
        QTest::addColumn<QString>("address");
        QTest::newRow("nothing edited since") << QString() << "10.0.0.9";
        QTest::newRow("edited since") << "10.0.0.7"
                                      << "10.0.0.7";
    }
    void workerRefusalPutsTheTypedSettingsBack()
    {
        QFETCH(QString, editedSince);
        QFETCH(QString, address);
        access().notify(staticDevice(7, QStringLiteral("10.0.0.5"), DeviceStatus::Online, "1.9"));
        const int row = access().rowOf(7);
        access().makeCurrent(row);
        Ui::MainWindow *ui = access().ui();
        Command refused = staticDevice(7, QStringLiteral("10.0.0.5"), DeviceStatus::Online, "1.9");
        refused.setCommandId(CommandId::SetNetworkSettings);
        refused.setArguments(QStringLiteral("0|10.0.0.9|255.255.255.128|10.0.0.1|"));
        refused.setError(ErrorCode::AddressInUse, ModuleType::Processing,
                         QStringLiteral("10.0.0.9 is in use"));
        DeviceAnswer own;
        own.setDeviceId(7);
        own.setKind(DeviceAnswer::Refused);
        refused.setDeviceAnswers({own});
        // The row's own update (which fills the panel again), then the
        // refusal, as the processor sends them.
        access().notify(staticDevice(7, QStringLiteral("10.0.0.5"), DeviceStatus::Online, "1.9"));
        if (!editedSince.isEmpty()) {
            ui->ipAddressSettingText->setText(masked(editedSince));
            emit ui->ipAddressSettingText->textEdited(ui->ipAddressSettingText->text());
        }
        access().fail(refused);
        QCOMPARE(ui->ipAddressSettingText->text().remove(' '), address);
        if (editedSince.isEmpty()) {
            QCOMPARE(ui->subnetmaskSettingText->text().remove(' '),
                     QStringLiteral("255.255.255.128"));
            QCOMPARE(ui->gatewaySettingText->text().remove(' '), QStringLiteral("10.0.0.1"));
            QVERIFY(ui->cancelSettingButton->isEnabled());
        }
        QCOMPARE(access().grid()->item(row, 24)->text(), QString::number(DeviceStatus::Online));
    }

    // A Set IP Range move its worker refused, after the request had
    // answered, gets the count line of the request's refusals; one the
    // request refused (no answer of its own) leaves that to the request.
    void rangeMoveRefusedByItsWorkerIsCounted()
    {
        access().notify(device(6, QStringLiteral("10.0.0.6"), DeviceStatus::Online));
        Command refused = device(6, QStringLiteral("10.0.0.6"), DeviceStatus::Online);
        refused.setCommandId(CommandId::AssignIPAddress);
        refused.setError(ErrorCode::MoveRefused, ModuleType::Processing,
                         QStringLiteral("no route to 10.0.1.6"));
        access().ui()->dialogMessageLabel->clear();
        access().fail(refused);
        QVERIFY(access().ui()->dialogMessageLabel->text().isEmpty());
        DeviceAnswer own;
        own.setDeviceId(6);
        own.setKind(DeviceAnswer::Refused);
        refused.setDeviceAnswers({own});
        access().fail(refused);
        QCOMPARE(access().ui()->dialogMessageLabel->text(),
                 QStringLiteral("1 device was not given a new address, and nothing was sent to "
                                "it. The Error Report says why."));
    }

    void searchArgumentFields_data()
    {
        QTest::addColumn<int>("condition");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("field3");
        QTest::addColumn<QString>("field4");
        QTest::newRow("equals partial") << 1 << "192.168.1."
                                        << ""
                                        << "192.168.1.%"
                                        << "";
        QTest::newRow("equals star") << 1 << "192.168.*.7"
                                     << ""
                                     << "192.168.%.%"
                                     << "";
        QTest::newRow("equals two") << 1 << "192.168.."
                                    << ""
                                    << "192.168.%.%"
                                    << "";
        QTest::newRow("equals one") << 1 << "192..."
                                    << ""
                                    << ""
                                    << "";
        QTest::newRow("between star") << 0 << "10.0.*."
                                      << "10.0.5.9"
                                      << "10.0.0.0"
                                      << "10.0.5.9";
        QTest::newRow("between last") << 0 << "10.0.7.*"
                                      << "10.0.7."
                                      << "10.0.7.0"
                                      << "10.0.7.255";
        QTest::newRow("between inverted") << 0 << "10.0.9.1"
                                          << "10.0.5.1"
                                          << ""
                                          << "";
        QTest::newRow("between no end") << 0 << "10.0.5.1"
                                        << ""
                                        << ""
                                        << "";
        QTest::newRow("any") << 2 << ""
                             << ""
                             << ""
                             << "";
    }

    void searchArgumentFields()
    {
        QFETCH(int, condition);
        QFETCH(QString, start);
        QFETCH(QString, end);
        QFETCH(QString, field3);
        QFETCH(QString, field4);
        Ui::MainWindow *ui = access().ui();
        ui->ipAddressSearchComboBox->setCurrentIndex(condition);
        ui->startIPAddressSearchText->setText(masked(start));
        ui->endIPAddressSearchText->setText(masked(end));
        const QStringList fields = access().searchArgument().split(QLatin1Char('|'));
        QCOMPARE(fields.size(), 12);
        QCOMPARE(fields.at(3), field3);
        QCOMPARE(fields.at(4), field4);
    }

    void searchDefaultsAndEscapes()
    {
        DebugLines queries(QStringLiteral("Advance Search Query: "));
        access().search();
        QCOMPARE(queries.lines(),
                 QStringList{QStringLiteral("All Devices|||||All|All|:::::|All||All|0")});
        // A "|" in the quick text and in a model travels escaped: still 12 fields.
        access().ui()->searchDeviceText->setText(QStringLiteral("a|b"));
        access().notify(
            device(5, QStringLiteral("10.0.0.5"), DeviceStatus::Online, QStringLiteral("M|X")));
        access().ui()->modelNameSearchComboBox->setCurrentText(QStringLiteral("M|X"));
        const QStringList fields = access().searchArgument().split(QLatin1Char('|'));
        QCOMPARE(fields.size(), 12);
        QCOMPARE(fields.at(1), QStringLiteral("a\\\\rb"));
        QCOMPARE(fields.at(6), QStringLiteral("M\\\\rX"));
    }

    void searchShowsOnlyMatchingRows()
    {
        access().notify(device(1, QStringLiteral("10.0.0.1"), DeviceStatus::Online));
        // Rows whose devices are not in the database are not in the answer.
        access().search();
        QVERIFY(access().grid()->isRowHidden(0));
        QCOMPARE(access().ui()->deviceSettingPanelStacked->currentIndex(), 2);
    }

    // With the advanced fields open, the grid shrinks under them inside its
    // frame: the last row scrolls into view inside the frame, the scroll
    // bar too, and closing gives both their places back.
    void advancedSearchKeepsEveryRowReachable()
    {
        const QList<int> ids = storeDevices(20);
        QCOMPARE(ids.size(), 20);
        showWindow();
        Ui::MainWindow *ui = access().ui();
        QTableWidget *grid = access().grid();
        QWidget *frame = ui->deviceGridFrame;
        const QRect frameBefore = frame->geometry();
        const QRect gridBefore = grid->geometry();
        const QRect lineBefore = ui->deviceGirdBottomLine->geometry();

        QVERIFY(ui->advanceSearchToggleBtn->isEnabled());
        QTest::mouseClick(ui->advanceSearchToggleBtn, Qt::LeftButton);
        QVERIFY(ui->advanceSearchFrame->isVisible());
        QVERIFY(frame->y() > frameBefore.y());
        QCOMPARE(frame->geometry().bottom(), frameBefore.bottom());
        // No empty band under the select-all line.
        QCOMPARE(grid->y(), gridBefore.y());

        // The user goes to the end of the list from the first row.
        clickCell(0, 4);
        QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
        const int last = grid->rowCount() - 1;
        QCOMPARE(grid->currentRow(), last);
        const QRect cell = grid->visualRect(grid->currentIndex());
        QVERIFY(grid->viewport()->rect().contains(cell));
        const QRect inFrame(grid->viewport()->mapTo(frame, cell.topLeft()), cell.size());
        QVERIFY2(frame->rect().contains(inFrame),
                 qPrintable(QStringLiteral("last row at %1,%2 %3x%4; frame %5 high")
                                .arg(inFrame.x())
                                .arg(inFrame.y())
                                .arg(inFrame.width())
                                .arg(inFrame.height())
                                .arg(frame->height())));
        QScrollBar *bar = grid->verticalScrollBar();
        QVERIFY(bar->isVisible());
        // Its whole height (the form lets the grid pass the frame's right
        // edge by a pixel).
        const int barTop = bar->mapTo(frame, QPoint()).y();
        QVERIFY(barTop >= 0 && barTop + bar->height() <= frame->height());
        QVERIFY(frame->rect().contains(ui->deviceGirdBottomLine->geometry()));

        QTest::mouseClick(ui->advanceSearchToggleBtn, Qt::LeftButton);
        QVERIFY(!ui->advanceSearchFrame->isVisible());
        QCOMPARE(frame->geometry(), frameBefore);
        QCOMPARE(grid->geometry(), gridBefore);
        QCOMPARE(ui->deviceGirdBottomLine->geometry(), lineBefore);
        db.run("DELETE FROM Device");
    }

    void userChangesOfEachComboSearch()
    {
        DebugLines queries(QStringLiteral("Advance Search Query: "));
        access().notify(device(1, QStringLiteral("10.0.0.1"), DeviceStatus::Online));
        Ui::MainWindow *ui = access().ui();
        const int before = queries.lines().size();
        ui->statusSearchComboBox->setCurrentIndex(1);
        ui->deviceTypeSearchComboBox->setCurrentIndex(1);
        ui->firmwareSearchComboBox->setCurrentIndex(1);
        ui->modelNameSearchComboBox->setCurrentIndex(1);
        QCOMPARE(queries.lines().size(), before + 4);
        QVERIFY(queries.lines().last().endsWith(QStringLiteral("|Online|0")));
    }

    void newDeviceDays()
    {
        access().ui()->newDeviceDiscoverySpinBox->setValue(1);
        const QString format = QStringLiteral("yyyy-MM-dd hh:mm:ss");
        const QDate today = QDate::currentDate();
        QVERIFY(!access().isNew(QDateTime(today.addDays(-1), QTime(23, 59)).toString(format)));
        QVERIFY(access().isNew(QDateTime(today, QTime(0, 1)).toString(format)));
        QVERIFY(!access().isNew(QStringLiteral("not a date")));
    }

    void previewSizes_data()
    {
        QTest::addColumn<QSize>("picture");
        QTest::addColumn<QSize>("preview");
        QTest::newRow("640x480") << QSize(640, 480) << QSize(209, 157);
        QTest::newRow("1280x720") << QSize(1280, 720) << QSize(209, 118);
        QTest::newRow("1280x1024") << QSize(1280, 1024) << QSize(196, 157);
    }

    void previewSizes()
    {
        QFETCH(QSize, picture);
        QFETCH(QSize, preview);
        QDir(db.directory()).mkpath(QStringLiteral("videofile"));
        QImage image(picture, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        QVERIFY(image.save(db.directory() + QStringLiteral("/videofile/10.0.0.8.jpeg")));
        // A device with a picture of its own (its JPEGImage flag).
        const auto pictured = [](DeviceRecord &record) {
            DeviceInfo info = record.deviceInfo();
            info.setJpegImage(true);
            record.setDeviceInfo(info);
        };
        access().notify(
            withRecord(device(8, QStringLiteral("10.0.0.8"), DeviceStatus::Online), pictured));
        access().grid()->setCurrentCell(0, 0);
        Command result =
            withRecord(device(8, QStringLiteral("10.0.0.8"), DeviceStatus::Online), pictured);
        result.setCommandId(CommandId::UpdateJPEGThumbnail);
        access().thumbnail(result);
        QCOMPARE(access().ui()->videoPreviewLabel->size(), preview);
        QCOMPARE(access().grid()->item(0, 2)->data(GridRole::Snapshot).toString(),
                 db.directory() + QStringLiteral("/videofile/10.0.0.8.jpeg"));
        QFile::remove(db.directory() + QStringLiteral("/videofile/10.0.0.8.jpeg"));
    }

    void panelEnablingByStatus_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("firmware");
        QTest::addColumn<QString>("enabled"); // the controls left enabled, by letter
        // r radios, a address fields, i set-IP-range, m remove, u update firmware,
        // s restart and restore, n name, w web page
        QTest::newRow("busy 1") << 1 << "1.9"
                                << "";
        QTest::newRow("busy 6") << 6 << "1.9"
                                << "";
        QTest::newRow("updating 7") << 7 << "1.9"
                                    << "";
        QTest::newRow("queued 8") << 8 << "1.9"
                                  << "";
        QTest::newRow("offline") << 3 << "1.9"
                                 << "raim";
        QTest::newRow("online") << 2 << "1.9"
                                << "raimusnw";
        QTest::newRow("online old firmware") << 2 << "1.6"
                                             << "muw";
    }

    void panelEnablingByStatus()
    {
        QFETCH(int, status);
        QFETCH(QString, firmware);
        QFETCH(QString, enabled);
        access().notify(staticDevice(1, QStringLiteral("10.0.0.11"), status, firmware));
        access().notify(device(2, QStringLiteral("10.0.0.12"), DeviceStatus::Online));
        access().makeCurrent(access().rowOf(1));
        Ui::MainWindow *ui = access().ui();
        QCOMPARE(ui->deviceSettingPanelStacked->currentIndex(), 0);
        QString seen;
        if (ui->staticSettingRadioBtn->isEnabled())
            seen += 'r';
        if (ui->ipAddressSettingText->isEnabled())
            seen += 'a';
        if (ui->setIPRangeButton->isEnabled())
            seen += 'i';
        if (ui->removeDeviceButton->isEnabled())
            seen += 'm';
        if (ui->updateFirmwareButton->isEnabled())
            seen += 'u';
        if (ui->restartDeviceButton->isEnabled() && ui->restoreDefaultButton->isEnabled())
            seen += 's';
        if (ui->deviceNameSettingText->isEnabled())
            seen += 'n';
        if (ui->openWebPageButton->isEnabled())
            seen += 'w';
        QCOMPARE(seen, enabled);
        QCOMPARE(ui->firmwareVersionFrame->isVisibleTo(fixture->window()), firmware == "1.6");
    }

    void saveRefusalsKeepTheEdits_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("mask");
        QTest::addColumn<QString>("messageKey");
        QTest::newRow("partial address") << "10.0.0."
                                         << "255.255.255.0"
                                         << "invalidAddressMessage";
        QTest::newRow("last octet 1") << "10.0.0.1"
                                      << "255.255.255.0"
                                      << "invalidLastOctetMessage";
        QTest::newRow("last octet 255") << "10.0.0.255"
                                        << "255.255.255.0"
                                        << "invalidLastOctetMessage";
        QTest::newRow("partial mask") << "10.0.0.20"
                                      << "255.255.."
                                      << "invalidMaskMessage";
        QTest::newRow("another device's") << "10.0.0.12"
                                          << "255.255.255.0"
                                          << "addressInUseMessage";
    }

    void saveRefusalsKeepTheEdits()
    {
        QFETCH(QString, address);
        QFETCH(QString, mask);
        QFETCH(QString, messageKey);
        access().notify(staticDevice(1, QStringLiteral("10.0.0.11"), DeviceStatus::Online,
                                     QStringLiteral("1.9")));
        access().notify(device(2, QStringLiteral("10.0.0.12"), DeviceStatus::Online));
        access().makeCurrent(access().rowOf(1));
        Ui::MainWindow *ui = access().ui();
        ui->ipAddressSettingText->setText(masked(address));
        ui->subnetmaskSettingText->setText(masked(mask));
        emit ui->ipAddressSettingText->textEdited(ui->ipAddressSettingText->text());
        ui->saveSettingButton->click();
        const QString expected =
            XmlInterface::instance()
                ->getValue(QStringLiteral("manageDeviceTabPaneWidget"), messageKey)
                .arg(QStringLiteral("10.0.0.12"));
        QCOMPARE(ui->dialogMessageLabel->text(), expected);
        QVERIFY(ui->cancelSettingButton->isEnabled());
        QCOMPARE(ui->ipAddressSettingText->text().remove(' '), address);
        QCOMPARE(access().grid()->item(access().rowOf(1), 24)->text(), QStringLiteral("2"));
    }

    // An address another device's move is still to give (that device may be
    // rebooting into it, unseen by the grid and by any probe): the panel
    // refuses it before it sends, naming that device, and keeps the edits.
    void saveRefusesAnAddressPromisedToAMove()
    {
        if (!silentSubnet)
            SKIP_WITHOUT_NETWORK(noSilentSubnet);
        const Command holder = storeDevice(addressedDevice(QStringLiteral("10.77.0.40")));
        const Command other = storeDevice(addressedDevice(QStringLiteral("10.77.0.41")));
        QVERIFY(holder.deviceId() > 0 && other.deviceId() > 0);
        // Set IP Range's move of the first device, queued in this login; its
        // result cannot be taken before the Save below, which runs first in
        // this thread.
        const Command move = fixture->window()->getController()->assignIPAddress(
            QString::number(holder.deviceId()), QStringLiteral("10.77.0.99"));
        QCOMPARE(move.errorInfo().code(), 0);
        QCOMPARE(move.deviceAnswers().size(), 0);
        access().makeCurrent(access().rowOf(other.deviceId()));
        Ui::MainWindow *ui = access().ui();
        ui->ipAddressSettingText->setText(masked(QStringLiteral("10.77.0.99")));
        emit ui->ipAddressSettingText->textEdited(ui->ipAddressSettingText->text());
        ui->saveSettingButton->click();
        QCOMPARE(ui->dialogMessageLabel->text(),
                 QStringLiteral("10.77.0.99 is being given to %1 (now at 10.77.0.40); nothing "
                                "was sent to the device.")
                     .arg(holder.deviceRecord().deviceInfo().deviceName()));
        QVERIFY(ui->cancelSettingButton->isEnabled());
        QCOMPARE(ui->ipAddressSettingText->text().remove(' '), QStringLiteral("10.77.0.99"));
        QCOMPARE(access().grid()->item(access().rowOf(other.deviceId()), 24)->text(),
                 QStringLiteral("2"));
        QCOMPARE(
            db.value("SELECT DeviceStatusID FROM Device WHERE DeviceID = ?", {other.deviceId()})
                .toInt(),
            2);
    }

    void returnSavesTabDoesNot()
    {
        access().notify(staticDevice(1, QStringLiteral("10.0.0.11"), DeviceStatus::Online,
                                     QStringLiteral("1.9")));
        MainWindow *w = fixture->window();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        access().makeCurrent(0);
        Ui::MainWindow *ui = access().ui();
        QLineEdit *field = ui->ipAddressSettingText;
        field->setFocus();
        field->setText(masked(QStringLiteral("10.0.0.1")));
        emit field->textEdited(field->text());
        QTest::keyClick(field, Qt::Key_Tab);
        QVERIFY(ui->dialogMessageLabel->text().isEmpty());
        field->setFocus();
        QTest::keyClick(field, Qt::Key_Return);
        QVERIFY(!ui->dialogMessageLabel->text().isEmpty());
    }

    // Two checked devices take the first free addresses of a range: the
    // dialog's search answers, and each device is told its new address. They
    // share a link with this computer (10.77.50.1/24 on the bridge ovxr).
    void ipRangeGivesCheckedDevicesAddresses()
    {
        if (!noLinkedCamera.isEmpty())
            SKIP_WITHOUT_NETWORK(noLinkedCamera);
        QString failure;
        QVERIFY2(LinkedCamera::makeBridge("ovxr", "10.77.50.1/24", &failure), qPrintable(failure));
        const auto unbridge = qScopeGuard([] { PrivateNetwork::ip({"link", "del", "ovxr"}); });
        LinkedCamera linked[2];
        SimulatedDevice *cameras[2] = {&linked[0].camera, &linked[1].camera};
        QList<int> ids;
        for (int i = 0; i < 2; ++i) {
            const QString address = QStringLiteral("10.77.50.%1").arg(4 + i);
            const QString mac = QStringLiteral("02:00:00:00:01:%1").arg(4 + i, 2, 10, QChar('0'));
            QString why;
            QVERIFY2(linked[i].startOnBridge("ovxr", QStringLiteral("ovxr-%1").arg(i),
                                             QStringLiteral("ovxr%1").arg(i), address, 24, mac, {},
                                             &why),
                     qPrintable(why));
            Command device = addressedDevice(address, QStringLiteral("10.77.50.254"));
            ids << storeCurrentDevice(device).deviceId();
            QVERIFY(ids.last() > 0);
        }
        for (int id : ids)
            access().check(access().rowOf(id), true);
        access().makeCurrent(access().rowOf(ids.first()));
        Ui::MainWindow *ui = access().ui();
        QVERIFY(ui->setIPRangeButton->isEnabled());
        ModalAnswers answers(nullptr, {[](QDialog *d) {
                                 typeRange(d, "firstIPAddressText", "secondIPAddressText",
                                           QStringLiteral("10.77.50.20"),
                                           QStringLiteral("10.77.50.30"));
                                 d->findChild<QPushButton *>("ipRangeButton")->click();
                             }});
        ui->setIPRangeButton->click();
        QVERIFY2(answers.problems.isEmpty(), qPrintable(answers.problems.join(", ")));
        QCOMPARE(answers.seen, QStringList{"IPRangeDialog"});
        auto told = [](const SimulatedDevice &camera, const QString &address) {
            for (const QJsonObject &entry : camera.log())
                if (entry.value("operation").toString() == "SetNetworkInterfaces" &&
                    entry.value("body").toString().contains(address))
                    return true;
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(told(*cameras[0], QStringLiteral("10.77.50.20")), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(told(*cameras[1], QStringLiteral("10.77.50.21")), 30000);
        db.run("DELETE FROM Device");
    }

    // The user types `address` into the panel and saves; the save is refused
    // with the text of `key` and the typed address stays.
    void saveRefusedKeepingAddress(const QString &address, const char *context, const char *key)
    {
        Ui::MainWindow *ui = access().ui();
        ui->ipAddressSettingText->setText(masked(address));
        emit ui->ipAddressSettingText->textEdited(ui->ipAddressSettingText->text());
        ui->saveSettingButton->click();
        QCOMPARE(ui->dialogMessageLabel->text(),
                 XmlInterface::instance()->getValue(QLatin1String(context), QLatin1String(key)));
        QCOMPARE(ui->ipAddressSettingText->text().remove(' '), address);
        QVERIFY(ui->cancelSettingButton->isEnabled());
    }

    // A busy device takes no settings: Save says so and keeps the edits, and
    // the range button is off.
    void busyDeviceRefusesSave()
    {
        access().notify(staticDevice(1, QStringLiteral("10.0.0.11"), DeviceStatus::OperationRunning,
                                     QStringLiteral("1.9")));
        access().makeCurrent(0);
        Ui::MainWindow *ui = access().ui();
        QVERIFY(!ui->setIPRangeButton->isEnabled());
        saveRefusedKeepingAddress(QStringLiteral("10.0.0.40"), "manageDeviceTabPaneWidget",
                                  "deviceBusySaveMessage");
        QCOMPARE(access().grid()->item(0, 24)->text(), QStringLiteral("6"));
        // The message is about that device: another current row drops it.
        access().notify(device(2, QStringLiteral("10.0.0.12"), DeviceStatus::Online));
        access().makeCurrent(access().rowOf(2));
        QVERIFY(ui->dialogMessageLabel->text().isEmpty());
    }

    // Without a known gateway a device cannot take static settings: the
    // request layer refuses them, and the panel says why (its settings were
    // read, so a refresh would not help) and keeps the edits.
    void staticSaveWithoutGatewayIsExplained()
    {
        const int id =
            storeCurrentDevice(addressedDevice(QStringLiteral("10.0.0.11"), QString())).deviceId();
        QVERIFY(id > 0);
        saveRefusedKeepingAddress(QStringLiteral("10.0.0.40"), "ControllerModule",
                                  "GatewayNotReported");
        QVERIFY(access().grid()->item(access().rowOf(id), 24)->text() != QStringLiteral("6"));
        db.run("DELETE FROM Device");
    }

    // A stored device in the grid as the database gives it back, the columns
    // `nulls` set to NULL first: values the device never reported.
    Command storeWithNulls(const Command &c, const QStringList &nulls)
    {
        const Command stored = storeDevice(c);
        if (stored.deviceId() <= 0)
            return {};
        for (const QString &column : nulls)
            db.run(QStringLiteral("UPDATE Device SET %1 = NULL WHERE DeviceID = ?").arg(column),
                   {stored.deviceId()});
        Command read;
        read.setDeviceId(stored.deviceId());
        if (DatabaseController().getDevice(read) != 0)
            return {};
        read.setCommandId(CommandId::Refresh);
        access().notify(read);
        return read;
    }

    // What the panel's fields show: name, address, mask, gateway (blanks of
    // the masked fields dropped), DNS text, group, and the checked radios.
    QStringList panelFields() const
    {
        Ui::MainWindow *ui = access().ui();
        QStringList radios;
        if (ui->dhcpSettingRadioBtn->isChecked())
            radios << "DHCP";
        if (ui->staticSettingRadioBtn->isChecked())
            radios << "Static";
        return {ui->deviceNameSettingText->text(),
                ui->ipAddressSettingText->text().remove(' '),
                ui->subnetmaskSettingText->text().remove(' '),
                ui->gatewaySettingText->text().remove(' '),
                ui->dnsServerSettingText->toPlainText(),
                ui->assignGroupComboBox->currentText(),
                radios.join('+')};
    }

    // The last octet of a masked address field replaced as a user does it:
    // a click in the field, End, Backspace over the octet, the new digits.
    static void typeLastOctet(QLineEdit *field, const QString &octet)
    {
        QTest::mouseClick(field, Qt::LeftButton, {}, field->rect().center());
        QTest::keyClick(field, Qt::Key_End);
        const QString text = field->text().remove(' ');
        for (qsizetype i = text.size() - text.lastIndexOf('.') - 1; i > 0; --i)
            QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, octet);
    }

    // Save pressed with the mouse is refused in the panel with `message`:
    // the label says it on its one line, the edits stay, and nothing reaches
    // the request layer (no status change, no error row).
    void verifySaveRefused(int id, const QString &message, QStringList after = {})
    {
        Ui::MainWindow *ui = access().ui();
        if (after.isEmpty())
            after = panelFields();
        const int errorRows = db.count("SELECT COUNT(*) FROM ErrorEventLog");
        QTest::mouseClick(ui->saveSettingButton, Qt::LeftButton);
        verifyMessageInView(message);
        QCOMPARE(panelFields(), after);
        QVERIFY(ui->cancelSettingButton->isEnabled());
        QCOMPARE(access().grid()->item(access().rowOf(id), 24)->text(), QStringLiteral("2"));
        QCOMPARE(db.value("SELECT DeviceStatusID FROM Device WHERE DeviceID = ?", {id}).toInt(), 2);
        QCOMPARE(db.count("SELECT COUNT(*) FROM ErrorEventLog"), errorRows);
    }

    // The camera was asked for nothing that changes it (its picture may
    // have been fetched for the preview).
    static void verifyNoChangeSent(const SimulatedDevice &camera)
    {
        for (const QJsonObject &entry : camera.log()) {
            const QString operation = entry.value("operation").toString();
            QVERIFY2(!operation.startsWith("Set") && operation != "SystemReboot" &&
                         operation != "inject",
                     qPrintable(operation));
        }
    }

    // The message line shows all of its text: on its one line, or wrapped
    // in a line grown upwards, inside the window.
    void verifyMessageInView(const QString &text)
    {
        const QLabel *label = access().ui()->dialogMessageLabel;
        QCOMPARE(label->text(), text);
        if (label->wordWrap())
            QVERIFY(label->heightForWidth(label->contentsRect().width()) <=
                    label->contentsRect().height());
        else
            QVERIFY(label->fontMetrics().horizontalAdvance(text) <= label->contentsRect().width());
        QVERIFY(label->parentWidget()->rect().contains(label->geometry()));
        QVERIFY(label->isVisible());
    }

    // A device whose network values were never read (the database holds
    // NULL) shown after one with values, by a click on its row or on its
    // check box: no field keeps the other device's value, neither radio is
    // checked, and a Save of network settings is refused in the panel.
    void unknownNetworkValuesShowEmptyFields_data()
    {
        QTest::addColumn<bool>("checkBox");
        QTest::newRow("row clicked") << false;
        QTest::newRow("check box clicked") << true;
    }
    void unknownNetworkValuesShowEmptyFields()
    {
        QFETCH(bool, checkBox);
        Ui::MainWindow *ui = access().ui();
        MainWindow *w = fixture->window();
        qApp->installEventFilter(w); // as the program does: the fields' key rule
        const auto unfilter = qScopeGuard([w] { qApp->removeEventFilter(w); });
        Command known =
            addressedDevice(QStringLiteral("10.77.0.20"), QStringLiteral("10.77.0.254"));
        known = withRecord(known, [](DeviceRecord &record) {
            DeviceInfo info = record.deviceInfo();
            info.setDeviceName(QStringLiteral("Gate camera"));
            info.setDnsServer(QStringLiteral("10.77.0.53,10.77.0.54"));
            record.setDeviceInfo(info);
        });
        const int knownId = storeDevice(known).deviceId();
        const int unknownId =
            storeWithNulls(addressedDevice(QStringLiteral("10.77.0.21")),
                           {"DeviceName", "SubnetMask", "Gateway", "DNSServer", "DHCPMode"})
                .deviceId();
        QVERIFY(knownId > 0 && unknownId > 0);
        access().addGroupFromPage();
        access().renameCurrentGroup(QStringLiteral("Gate cameras"));
        access().moveToGroup({{access().rowOf(knownId), knownId}}, QStringLiteral("Gate cameras"));
        showWindow();
        fixture->window()->resize(1280, 1024); // the whole panel in view
        const QString noGroup = paneText("nogroup");

        clickCell(access().rowOf(knownId), 4);
        QCOMPARE(panelFields(),
                 (QStringList{"Gate camera", "10.77.0.20", "255.255.255.0", "10.77.0.254",
                              "10.77.0.53,\n10.77.0.54", "Gate cameras", "Static"}));
        clickCell(access().rowOf(unknownId), checkBox ? 0 : 4);
        QCOMPARE(access().checkedRowCount(), checkBox ? 1 : 0);
        if (!checkBox)
            saveScreen("unknown-network-values");
        QCOMPARE(panelFields(), (QStringList{"", "10.77.0.21", "...", "...", "", noGroup, ""}));
        QVERIFY(ui->dhcpSettingRadioBtn->isEnabled() && ui->staticSettingRadioBtn->isEnabled());
        QVERIFY(!ui->ipAddressSettingText->isEnabled());
        QVERIFY(!ui->setIPRangeButton->isEnabled());

        // Either mode can still be picked, but the mode is not known: a
        // picked mode is a change the device cannot be given. Save refuses
        // it and the panel goes back to how it was filled.
        const QString unknown = XmlInterface::instance()->getValue(
            QStringLiteral("ControllerModule"), QStringLiteral("GatewayEmpty"));
        const QStringList filled = panelFields();
        QTest::mouseClick(ui->staticSettingRadioBtn, Qt::LeftButton);
        QCOMPARE(panelFields().last(), QStringLiteral("Static"));
        QVERIFY(ui->ipAddressSettingText->isEnabled() && ui->gatewaySettingText->isEnabled());
        typeLastOctet(ui->ipAddressSettingText, QStringLiteral("99"));
        QCOMPARE(panelFields().at(1), QStringLiteral("10.77.0.99"));
        verifySaveRefused(unknownId, unknown, filled);
        QVERIFY(!ui->ipAddressSettingText->isEnabled() && !ui->setIPRangeButton->isEnabled());
        if (!checkBox)
            saveScreen("unknown-network-values-save");
        QTest::mouseClick(ui->dhcpSettingRadioBtn, Qt::LeftButton);
        QCOMPARE(panelFields().last(), QStringLiteral("DHCP"));
        QVERIFY(!ui->ipAddressSettingText->isEnabled());
        verifySaveRefused(unknownId, unknown, filled);

        // The device with values shows its own values again.
        clickCell(access().rowOf(knownId), checkBox ? 0 : 4);
        if (checkBox) {
            // Both: the mode of one is not known, so neither is common.
            QCOMPARE(access().checkedRowCount(), 2);
            QCOMPARE(panelFields().last(), QString());
            QVERIFY(!ui->setIPRangeButton->isEnabled());
            clickCell(access().rowOf(unknownId), 0);
        }
        clickCell(access().rowOf(knownId), 4);
        QCOMPARE(panelFields().mid(0, 4),
                 (QStringList{"Gate camera", "10.77.0.20", "255.255.255.0", "10.77.0.254"}));
        db.run("DELETE FROM Device");
    }

    // A device that reports "no gateway" as 0.0.0.0 shows it in the gateway
    // field; given a new address on this computer's link with the field as
    // filled, it takes it, and the 0.0.0.0 does not go back to it.
    void deviceReportingNoGatewayTakesANewAddress()
    {
        if (!noLinkedCamera.isEmpty())
            SKIP_WITHOUT_NETWORK(noLinkedCamera);
        const InstalledTiming fastest(0.01);
        LinkedCamera linked;
        SimulatedDevice &camera = linked.camera;
        QString why;
        // Open: the stored device has no login.
        QVERIFY2(linked.start("ovxg-move", "ovxg0", "10.77.40.1/24", "10.77.40.6", 24,
                              "02:00:00:00:01:06",
                              {"username=\"\"", "password=\"\"", "gateway=\"0.0.0.0\""}, &why),
                 qPrintable(why));
        const int id =
            storeDevice(addressedDevice(QStringLiteral("10.77.40.6"), QStringLiteral("0.0.0.0")))
                .deviceId();
        QVERIFY(id > 0);
        const auto unfilter = showInPanel(id);
        Ui::MainWindow *ui = access().ui();
        QCOMPARE(panelFields().mid(1, 3), (QStringList{"10.77.40.6", "255.255.255.0", "0.0.0.0"}));
        QCOMPARE(panelFields().last(), QStringLiteral("Static"));
        camera.mark();
        typeLastOctet(ui->ipAddressSettingText, QStringLiteral("7"));
        QCOMPARE(panelFields().at(1), QStringLiteral("10.77.40.7"));
        saveScreen("gateway-none-reported");
        QTest::mouseClick(ui->saveSettingButton, Qt::LeftButton);
        QCOMPARE(ui->dialogMessageLabel->text(), QString());
        QCOMPARE(access().grid()->item(access().rowOf(id), 24)->text(), QStringLiteral("6"));
        // Stored once the device has taken it.
        QTRY_COMPARE_WITH_TIMEOUT(
            db.value("SELECT IPAddress FROM Device WHERE DeviceID = ?", {id}).toString(),
            QStringLiteral("10.77.40.7"), 60000);
        QStringList operations;
        for (const QJsonObject &entry : camera.log()) {
            operations << entry.value("operation").toString();
            QVERIFY2(!entry.value("body").toString().contains("0.0.0.0"),
                     qPrintable(entry.value("body").toString()));
        }
        QVERIFY2(operations.contains("SetNetworkInterfaces"), qPrintable(operations.join(',')));
        QVERIFY2(!operations.contains("SetNetworkDefaultGateway"),
                 qPrintable(operations.join(',')));
        db.run("DELETE FROM Device");
    }

    // A device that reports 0.0.0.0 answers only inside its subnet: typed
    // an address this computer does not reach (loopback faces 127.0.0.11),
    // Save is refused in the panel with the subnet named and the camera hears
    // nothing; an address inside its subnet goes out.
    void deviceReportingNoGatewayIsNotMovedOutOfReach()
    {
        SimulatedDevice camera;
        QString why;
        QVERIFY2(camera.start(QStringLiteral("127.0.0.11"),
                              {"username=\"\"", "password=\"\"", "gateway=\"0.0.0.0\""}, &why, 10),
                 qPrintable(why));
        const int id =
            storeDevice(addressedDevice(QStringLiteral("127.0.0.11"), QStringLiteral("0.0.0.0")))
                .deviceId();
        QVERIFY(id > 0);
        const auto unfilter = showInPanel(id);
        Ui::MainWindow *ui = access().ui();
        camera.mark();
        QLineEdit *field = ui->ipAddressSettingText;
        QTest::mouseClick(field, Qt::LeftButton, {}, field->rect().center());
        field->selectAll();
        QTest::keyClicks(field, QStringLiteral("10.77.2.55"));
        QCOMPARE(panelFields().at(1), QStringLiteral("10.77.2.55"));
        const QString refusal =
            XmlInterface::instance()
                ->getValue(QStringLiteral("ControllerModule"), QStringLiteral("MoveNoRoute"))
                .arg(QStringLiteral("10.77.2.55"));
        verifySaveRefused(id, refusal);
        QVERIFY(refusal.contains("no route to 10.77.2.55") && refusal.endsWith('.'));
        saveScreen("gateway-none-out-of-reach");
        QTest::qWait(200);
        verifyNoChangeSent(camera);
        db.run("DELETE FROM Device");
    }

    // A Save that sends nothing because nothing differs from the device
    // says so in the message line: the name typed over with itself, or no
    // edit at all.
    void saveOfNothingChangedSaysSo()
    {
        SimulatedDevice camera;
        QString why;
        QVERIFY2(camera.start(QStringLiteral("127.0.0.12"), {"username=\"\"", "password=\"\""},
                              &why, 10),
                 qPrintable(why));
        Command stored =
            withRecord(addressedDevice(QStringLiteral("127.0.0.12"), QStringLiteral("127.0.0.1")),
                       [](DeviceRecord &record) {
                           DeviceInfo info = record.deviceInfo();
                           info.setDeviceName(QStringLiteral("Yard"));
                           record.setDeviceInfo(info);
                       });
        const int id = storeDevice(stored).deviceId();
        QVERIFY(id > 0);
        const auto unfilter = showInPanel(id);
        Ui::MainWindow *ui = access().ui();
        camera.mark();
        const QString nothing = paneText("nothingChangedMessage");
        QLineEdit *name = ui->deviceNameSettingText;
        QTest::mouseClick(name, Qt::LeftButton, {}, name->rect().center());
        QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(name, QStringLiteral("Yard"));
        QTest::mouseClick(ui->saveSettingButton, Qt::LeftButton);
        verifyMessageInView(nothing);
        saveScreen("nothing-changed");
        QCOMPARE(access().grid()->item(access().rowOf(id), 24)->text(), QStringLiteral("2"));
        QTest::mouseClick(ui->saveSettingButton, Qt::LeftButton);
        QCOMPARE(ui->dialogMessageLabel->text(), nothing);
        // A refusal says its own text, not this one.
        typeLastOctet(ui->ipAddressSettingText, QStringLiteral("255"));
        QTest::mouseClick(ui->saveSettingButton, Qt::LeftButton);
        QCOMPARE(ui->dialogMessageLabel->text(), paneText("invalidLastOctetMessage"));
        QTest::qWait(200);
        verifyNoChangeSent(camera);
        db.run("DELETE FROM Device");
    }

    // Saves the request layer answers otherwise than the panel expects: each
    // says in the message line what happened.
    // A DNS server that is no address (the panel's pattern lets digits and
    // dots through): the line names it, not an error number.
    void dnsServerThatIsNoAddressSaysWhy()
    {
        const int known =
            storeDevice(addressedDevice(QStringLiteral("127.0.0.21"), QStringLiteral("127.0.0.1")))
                .deviceId();
        QVERIFY(known > 0);
        const auto unfilter = showInPanel(known);
        Ui::MainWindow *ui = access().ui();
        auto *dns = ui->dnsServerSettingText;
        QTest::mouseClick(dns->viewport(), Qt::LeftButton, {}, dns->viewport()->rect().center());
        QTest::keyClick(dns, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(dns, QStringLiteral("10.0.0.300"));
        QTest::mouseClick(ui->saveSettingButton, Qt::LeftButton);
        const QString said = ui->dialogMessageLabel->text();
        saveScreen("atk-dns-refused");
        QVERIFY2(said.contains("10.0.0.300") || said == paneText("invalidDnsMessage"),
                 qPrintable(said));
        QCOMPARE(access().grid()->item(access().rowOf(known), 24)->text(), QStringLiteral("2"));
    }

    // A Save whose store the project database refuses: a trigger of the real
    // database file fails the write that marks the device busy (every one,
    // or only the second: the new DNS servers are stored and sent, the new
    // name is not). The message line says what was not sent and why, the
    // row shows the failure instead of a change that never runs, and the
    // Error Report holds its row.
    void saveWhoseStoreFailsSaysSo_data()
    {
        QTest::addColumn<QString>("when"); // the trigger's condition
        QTest::addColumn<int>("row");      // the row's status after the Save
        QTest::newRow("nothing stored") << "NEW.DeviceStatusID = 6" << 4;
        QTest::newRow("the name not stored")
            << "OLD.DeviceStatusID = 6 AND NEW.DeviceStatusID = 6" << 6;
    }
    void saveWhoseStoreFailsSaysSo()
    {
        QFETCH(QString, when);
        QFETCH(int, row);
        SimulatedDevice camera;
        QString why;
        QVERIFY2(camera.start(QStringLiteral("127.0.0.26"), {"username=\"\"", "password=\"\""},
                              &why, 10),
                 qPrintable(why));
        const int id =
            storeDevice(addressedDevice(QStringLiteral("127.0.0.26"), QStringLiteral("127.0.0.1")))
                .deviceId();
        QVERIFY(id > 0);
        // The row's own camera: a change goes only to it.
        QVERIFY(camera.set({{"mac", "02:00:00:00:01:26"}}));
        db.run(QStringLiteral("CREATE TRIGGER failBusy BEFORE UPDATE ON Device WHEN %1 "
                              "BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END")
                   .arg(when));
        const auto dropTrigger = qScopeGuard([this] {
            db.run("DROP TRIGGER IF EXISTS failBusy");
            db.run("DELETE FROM Device");
        });
        const auto unfilter = showInPanel(id);
        Ui::MainWindow *ui = access().ui();
        QLineEdit *name = ui->deviceNameSettingText;
        QTest::mouseClick(name, Qt::LeftButton, {}, name->rect().center());
        QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(name, QStringLiteral("Gate"));
        auto *dns = ui->dnsServerSettingText;
        QTest::mouseClick(dns->viewport(), Qt::LeftButton, {}, dns->viewport()->rect().center());
        QTest::keyClick(dns, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(dns, QStringLiteral("127.0.0.53"));
        const int errorRows = db.count("SELECT COUNT(*) FROM ErrorEventLog");
        QTest::mouseClick(ui->saveSettingButton, Qt::LeftButton);
        saveScreen(row == 4 ? "save-store-failed" : "save-store-partly-failed");

        const QString failed = paneText("saveFailedMessage")
                                   .arg(XmlInterface::instance()->getValue(
                                       QStringLiteral("ControllerModule"),
                                       QStringLiteral("DeviceDetailsInaccessible")))
                                   .arg(460);
        verifyMessageInView(row == 4 ? paneText("saveNotSentMessage").arg(failed)
                                     : paneText("savePartlySentMessage").arg(failed));
        QCOMPARE(access().grid()->item(access().rowOf(id), 24)->text(), QString::number(row));
        // A row for each part not stored: the DNS servers and the name, or the name.
        QCOMPARE(db.count("SELECT COUNT(*) FROM ErrorEventLog"), errorRows + (row == 4 ? 2 : 1));
        if (row == 4) {
            // Nothing went out: the edits stay to be saved again.
            QVERIFY(ui->cancelSettingButton->isEnabled());
            QCOMPARE(panelFields().at(0), QStringLiteral("Gate"));
            QCOMPARE(db.value("SELECT DeviceStatusID FROM Device WHERE DeviceID = ?", {id}).toInt(),
                     2);
            QTest::qWait(200);
            verifyNoChangeSent(camera);
        }
    }

    // Two devices checked, both with DHCP already, DHCP clicked again:
    // nothing is sent, and the line says so.
    void twoDevicesWithNothingChangedSaySo()
    {
        const auto dhcpDevice = [this](const char *address) {
            return storeDevice(withRecord(addressedDevice(QLatin1String(address),
                                                          QStringLiteral("127.0.0.1")),
                                          [](DeviceRecord &record) {
                                              DeviceInfo info = record.deviceInfo();
                                              info.setDhcpMode(1);
                                              record.setDeviceInfo(info);
                                          }))
                .deviceId();
        };
        const QList<int> both{dhcpDevice("127.0.0.22"), dhcpDevice("127.0.0.23")};
        QVERIFY(both.at(0) > 0 && both.at(1) > 0);
        showActiveWindow();
        for (int id : both)
            clickCell(access().rowOf(id), 0);
        fixture->window()->resize(1280, 1024);
        QCOMPARE(access().checkedRowCount(), 2);
        Ui::MainWindow *ui = access().ui();
        QVERIFY(ui->dhcpSettingRadioBtn->isChecked());
        QTest::mouseClick(ui->dhcpSettingRadioBtn, Qt::LeftButton);
        QTest::mouseClick(ui->saveSettingButton, Qt::LeftButton);
        saveScreen("atk-two-devices-nothing-changed");
        QCOMPARE(ui->dialogMessageLabel->text(), paneText("nothingChangedMessage"));
    }

    // Two devices checked, one never read, Static picked: that device is
    // refused (an Error Report row), and the line says so.
    void twoDevicesOneRefusedSaySo()
    {
        const int read =
            storeDevice(addressedDevice(QStringLiteral("127.0.0.24"), QStringLiteral("127.0.0.1")))
                .deviceId();
        const int neverRead =
            storeWithNulls(device(0, QStringLiteral("127.0.0.25"), DeviceStatus::Online),
                           {"SubnetMask", "Gateway", "DNSServer"})
                .deviceId();
        QVERIFY(read > 0 && neverRead > 0);
        showActiveWindow();
        fixture->window()->resize(1280, 1024);
        for (int id : {read, neverRead})
            clickCell(access().rowOf(id), 0);
        QCOMPARE(access().checkedRowCount(), 2);
        Ui::MainWindow *ui = access().ui();
        const int errorRows = db.count("SELECT COUNT(*) FROM ErrorEventLog");
        QTest::mouseClick(ui->staticSettingRadioBtn, Qt::LeftButton);
        QTest::mouseClick(ui->saveSettingButton, Qt::LeftButton);
        saveScreen("atk-two-devices-one-refused");
        QCOMPARE(db.count("SELECT COUNT(*) FROM ErrorEventLog"), errorRows + 1);
        QVERIFY2(!ui->dialogMessageLabel->text().isEmpty(),
                 "a device was refused, and the message line says nothing");
        QCOMPARE(ui->dialogMessageLabel->text(), paneText("singleModeRefusedMessage").arg(1));
    }

    // Set IP Range for two devices that report 0.0.0.0 into a subnet this
    // computer does not reach: both are refused, and the message line says
    // how many when the dialog closes.
    void ipRangeSaysHowManyWereRefused()
    {
        if (!silentSubnet)
            SKIP_WITHOUT_NETWORK(noSilentSubnet);
        QList<int> ids;
        for (int i = 0; i < 2; ++i) {
            const QString address = QStringLiteral("127.0.0.%1").arg(14 + i);
            ids << storeDevice(addressedDevice(address, QStringLiteral("0.0.0.0"))).deviceId();
            QVERIFY(ids.last() > 0);
        }
        showWindow();
        for (int id : ids)
            clickCell(access().rowOf(id), 0);
        QCOMPARE(access().checkedRowCount(), 2);
        Ui::MainWindow *ui = access().ui();
        QVERIFY(ui->setIPRangeButton->isEnabled());
        const int errorRows = db.count("SELECT COUNT(*) FROM ErrorEventLog");
        ModalAnswers answers(nullptr, {[](QDialog *d) {
                                 typeRange(d, "firstIPAddressText", "secondIPAddressText",
                                           QStringLiteral("10.77.0.20"),
                                           QStringLiteral("10.77.0.30"));
                                 d->findChild<QPushButton *>("ipRangeButton")->click();
                             }});
        QTest::mouseClick(ui->setIPRangeButton, Qt::LeftButton);
        QVERIFY2(answers.problems.isEmpty(), qPrintable(answers.problems.join(", ")));
        verifyMessageInView(paneText("ipRangeRefusedMessage").arg(2));
        saveScreen("ip-range-refused");
        QCOMPARE(db.count("SELECT COUNT(*) FROM ErrorEventLog"), errorRows + 2);
        for (int id : ids)
            QCOMPARE(db.value("SELECT IPAddress FROM Device WHERE DeviceID = ?", {id})
                         .toString()
                         .left(8),
                     QStringLiteral("127.0.0."));
        db.run("DELETE FROM Device");
    }

    // A device whose network settings were never read, whatever DHCP flag
    // it was first stored with: a picked mode is refused and the panel goes
    // back to how it was filled, nothing sent; then a Save that only renames
    // it reaches it, nothing else is sent.
    void neverReadDeviceCanBeRenamed_data()
    {
        QTest::addColumn<QString>("flag");   // stored; NULL for none
        QTest::addColumn<QString>("picked"); // the radio picked first
        QTest::newRow("DHCP flag 0, Static picked") << "0"
                                                    << "static";
        QTest::newRow("DHCP flag NULL, DHCP picked") << "NULL"
                                                     << "dhcp";
        // The radio that matches the flag, once a Save that said nothing.
        QTest::newRow("DHCP flag 1, DHCP picked") << "1"
                                                  << "dhcp";
        QTest::newRow("DHCP flag 7, Static picked") << "7"
                                                    << "static";
    }
    void neverReadDeviceCanBeRenamed()
    {
        QFETCH(QString, flag);
        QFETCH(QString, picked);
        const bool nullFlag = flag == "NULL";
        SimulatedDevice camera;
        QString why;
        // Open: the stored device has no login.
        QVERIFY2(
            camera.start(QStringLiteral("127.0.0.8"), {"username=\"\"", "password=\"\""}, &why, 10),
            qPrintable(why));
        Command neverRead = withRecord(device(0, QStringLiteral("127.0.0.8"), DeviceStatus::Online),
                                       [&flag](DeviceRecord &record) {
                                           DeviceInfo info = record.deviceInfo();
                                           // The camera's own serial number.
                                           info.setSerialNumber(QStringLiteral("SN000001"));
                                           info.setDhcpMode(flag.toUInt());
                                           record.setDeviceInfo(info);
                                       });
        QStringList nulls{"SubnetMask", "Gateway", "DNSServer"};
        if (nullFlag)
            nulls << "DHCPMode";
        const int id = storeWithNulls(neverRead, nulls).deviceId();
        QVERIFY(id > 0);
        const auto unfilter = showInPanel(id);
        Ui::MainWindow *ui = access().ui();
        QCOMPARE(panelFields().last(), QString()); // neither mode
        QVERIFY(!ui->ipAddressSettingText->isEnabled());
        const QStringList filled = panelFields();
        camera.mark();
        QTest::mouseClick(picked == "dhcp" ? ui->dhcpSettingRadioBtn : ui->staticSettingRadioBtn,
                          Qt::LeftButton);
        QVERIFY(!panelFields().last().isEmpty());
        verifySaveRefused(id,
                          XmlInterface::instance()->getValue(QStringLiteral("ControllerModule"),
                                                             QStringLiteral("GatewayEmpty")),
                          filled);
        QVERIFY(!ui->ipAddressSettingText->isEnabled() && !ui->setIPRangeButton->isEnabled());
        if (flag == "1")
            saveScreen("never-read-mode-refused");
        QLineEdit *name = ui->deviceNameSettingText;
        QVERIFY(name->isEnabled());
        QTest::mouseClick(name, Qt::LeftButton, {}, name->rect().center());
        QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(name, QStringLiteral("Lobby camera"));
        QTest::mouseClick(ui->saveSettingButton, Qt::LeftButton);
        QCOMPARE(ui->dialogMessageLabel->text(), QString());
        QCOMPARE(access().grid()->item(access().rowOf(id), 24)->text(), QStringLiteral("6"));
        QTRY_COMPARE_WITH_TIMEOUT(
            db.value("SELECT DeviceName FROM Device WHERE DeviceID = ?", {id}).toString(),
            QStringLiteral("Lobby camera"), 30000);
        QStringList renames;
        for (const QJsonObject &entry : camera.log()) {
            const QString operation = entry.value("operation").toString();
            QVERIFY2(!operation.startsWith("Set"), qPrintable(operation));
            if (operation == "inject")
                renames << entry.value("new_name").toString();
        }
        QCOMPARE(renames, QStringList{"Lobby camera"});
        db.run("DELETE FROM Device");
    }

    // Cancel on a device whose settings were never read leaves the panel as
    // the fill left it: neither mode checked, the address fields and Set IP
    // Range off, whatever was picked or typed.
    void cancelKeepsANeverReadDeviceAsFilled_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::newRow("DHCP picked") << "dhcp";
        QTest::newRow("Static picked") << "static";
        QTest::newRow("name typed") << "name";
    }
    void cancelKeepsANeverReadDeviceAsFilled()
    {
        QFETCH(QString, edit);
        const int id = storeWithNulls(addressedDevice(QStringLiteral("10.77.0.30")),
                                      {"SubnetMask", "Gateway", "DNSServer", "DHCPMode"})
                           .deviceId();
        QVERIFY(id > 0);
        showActiveWindow();
        fixture->window()->resize(1280, 1024);
        clickCell(access().rowOf(id), 4);
        Ui::MainWindow *ui = access().ui();
        const auto enabling = [ui] {
            QStringList on;
            for (QWidget *w : {static_cast<QWidget *>(ui->dhcpSettingRadioBtn),
                               static_cast<QWidget *>(ui->staticSettingRadioBtn),
                               static_cast<QWidget *>(ui->ipAddressSettingText),
                               static_cast<QWidget *>(ui->subnetmaskSettingText),
                               static_cast<QWidget *>(ui->gatewaySettingText),
                               static_cast<QWidget *>(ui->dnsServerSettingText),
                               static_cast<QWidget *>(ui->setIPRangeButton),
                               static_cast<QWidget *>(ui->deviceNameSettingText)})
                if (w->isEnabled())
                    on << w->objectName();
            return on;
        };
        const QStringList filled = panelFields();
        const QStringList filledEnabling = enabling();
        QCOMPARE(filled.last(), QString());
        QVERIFY(!filledEnabling.contains("ipAddressSettingText"));
        QVERIFY(!filledEnabling.contains("setIPRangeButton"));
        if (edit == "dhcp") {
            QTest::mouseClick(ui->dhcpSettingRadioBtn, Qt::LeftButton);
        } else if (edit == "static") {
            QTest::mouseClick(ui->staticSettingRadioBtn, Qt::LeftButton);
            QVERIFY(ui->ipAddressSettingText->isEnabled());
        } else {
            QLineEdit *name = ui->deviceNameSettingText;
            QTest::mouseClick(name, Qt::LeftButton, {}, name->rect().center());
            QTest::keyClicks(name, QStringLiteral(" 2"));
        }
        QVERIFY(ui->cancelSettingButton->isEnabled());
        QTest::mouseClick(ui->cancelSettingButton, Qt::LeftButton);
        QCOMPARE(panelFields(), filled);
        QCOMPARE(enabling(), filledEnabling);
        if (edit == "dhcp")
            saveScreen("never-read-cancelled");
        db.run("DELETE FROM Device");
    }

    // A static address whose gateway the device could not reach: refused in
    // the panel with the reason, nothing sent. The first row is the slip of
    // the address field's key rule (End, three Backspaces, the third across
    // the dot, and "255"), which stays as it is.
    void gatewayOutsideTheSubnetIsRefused_data()
    {
        QTest::addColumn<QString>("gateway"); // typed into the gateway field; "keep" leaves it
        QTest::addColumn<QString>("address"); // typed into the address field; "slip" by keys
        QTest::addColumn<QString>("mask");
        QTest::addColumn<QString>("message");
        QTest::newRow("slip across the dot") << "keep"
                                             << "slip"
                                             << "255.255.255.0"
                                             << "gatewayOutsideSubnetMessage 10.77.0.1";
        QTest::newRow("emptied gateway: the stored one stays")
            << ""
            << "10.77.2.55"
            << "255.255.255.0"
            << "gatewayOutsideSubnetMessage 10.77.0.1";
        QTest::newRow("typed gateway outside") << "10.77.1.1"
                                               << "keep"
                                               << "255.255.255.0"
                                               << "gatewayOutsideSubnetMessage 10.77.1.1";
        QTest::newRow("narrower mask") << "keep"
                                       << "keep"
                                       << "255.255.255.255"
                                       << "gatewayOutsideSubnetMessage 10.77.0.1";
        QTest::newRow("0.0.0.0 typed over the gateway") << "0.0.0.0"
                                                        << "keep"
                                                        << "255.255.255.0"
                                                        << "ControllerModule:GatewayZeroTyped";
        // No subnet at all: refused before its gateway is looked at.
        QTest::newRow("0.0.0.0 typed under /0") << "0.0.0.0"
                                                << "keep"
                                                << "0.0.0.0"
                                                << "ControllerModule:SubnetMaskZero";
        QTest::newRow("gateway = address") << "10.77.0.55"
                                           << "keep"
                                           << "255.255.255.0"
                                           << "gatewayIsAddressMessage";
    }
    void gatewayOutsideTheSubnetIsRefused()
    {
        QFETCH(QString, gateway);
        QFETCH(QString, address);
        QFETCH(QString, mask);
        QFETCH(QString, message);
        const int id = storeDevice(addressedDevice(QStringLiteral("10.77.0.55"))).deviceId();
        QVERIFY(id > 0);
        const auto unfilter = showInPanel(id);
        Ui::MainWindow *ui = access().ui();
        const auto type = [](QLineEdit *field, const QString &text) {
            field->setText(masked(text));
            emit field->textEdited(field->text());
        };
        if (address == "slip") {
            QLineEdit *field = ui->ipAddressSettingText;
            QTest::mouseClick(field, Qt::LeftButton, {}, field->rect().center());
            QTest::keyClick(field, Qt::Key_End);
            for (int i = 0; i < 3; ++i)
                QTest::keyClick(field, Qt::Key_Backspace);
            QTest::keyClicks(field, QStringLiteral("255"));
            QCOMPARE(field->text().remove(' '), QStringLiteral("10.77.2.55"));
        } else if (address != "keep") {
            type(ui->ipAddressSettingText, address);
        }
        if (gateway != "keep")
            type(ui->gatewaySettingText, gateway);
        type(ui->subnetmaskSettingText, mask);
        QString expected = message.contains(':')
                               ? XmlInterface::instance()->getValue(message.section(':', 0, 0),
                                                                    message.section(':', 1))
                               : paneText(qPrintable(message.section(' ', 0, 0)));
        if (message.contains(' '))
            expected = expected.arg(message.section(' ', 1));
        verifySaveRefused(id, expected);
        if (address == "slip")
            saveScreen("gateway-outside-subnet");
        if (message.contains("GatewayZeroTyped") && mask == "255.255.255.0")
            saveScreen("gateway-zero-typed");
        db.run("DELETE FROM Device");
    }

    // A stored device in the grid, as its current row.
    Command storeCurrentDevice(const char *address, int status)
    {
        return storeCurrentDevice(device(0, QLatin1String(address), status));
    }

    Command storeCurrentDevice(Command stored)
    {
        stored = storeDevice(stored);
        if (stored.deviceId() > 0)
            access().makeCurrent(access().rowOf(stored.deviceId()));
        return stored;
    }

    // A stored device in the grid; an empty Command when it was not stored.
    Command storeDevice(Command stored)
    {
        stored.setDeviceId(0);
        if (DatabaseController().InsertDevice(stored) != 0)
            return {};
        DeviceRecord record = stored.deviceRecord();
        record.setDeviceId(stored.deviceId());
        stored.setDeviceRecord(record);
        access().notify(stored);
        return stored;
    }

    // Devices stored in the project, in the grid as the fill would put them.
    QList<int> storeDevices(int count)
    {
        QList<int> ids;
        for (int i = 1; i <= count; ++i) {
            const Command c = storeDevice(
                device(i, QStringLiteral("10.1.0.%1").arg(i + 10), DeviceStatus::Online));
            if (c.deviceId() <= 0) {
                qWarning() << "device not stored";
                return {};
            }
            ids << c.deviceId();
        }
        return ids;
    }

    void removeCheckedRowsAfterConfirmation()
    {
        const QList<int> ids = storeDevices(8);
        QCOMPARE(ids.size(), 8);
        for (int row : {2, 5, 7})
            access().check(row, true);
        ModalAnswers answers(nullptr, {[](QDialog *d) { d->accept(); }});
        access().removeChecked();
        QVERIFY2(answers.problems.isEmpty(), qPrintable(answers.problems.join(", ")));
        QCOMPARE(answers.seen, QStringList{"CommandDeviceDialog"});
        QCOMPARE(access().grid()->rowCount(), 5);
        for (int index : {2, 5, 7}) {
            QCOMPARE(access().rowOf(ids.at(index)), -1);
            QCOMPARE(db.count("SELECT COUNT(*) FROM Device WHERE DeviceID = ?", {ids.at(index)}),
                     0);
        }
        QCOMPARE(access().rowOf(ids.at(6)), 4);
        QCOMPARE(access().checkedRowCount(), 0);
        db.run("DELETE FROM Device");
    }

    void cancelledRemoveKeepsRows()
    {
        storeDevices(2);
        access().check(0, true);
        ModalAnswers answers(nullptr, {[](QDialog *d) { d->reject(); }});
        access().removeChecked();
        QCOMPARE(access().grid()->rowCount(), 2);
        db.run("DELETE FROM Device");
    }

    void refreshAllSkipsBusyRows()
    {
        access().notify(device(1, QStringLiteral("10.0.0.1"), DeviceStatus::Online));
        access().notify(device(2, QStringLiteral("10.0.0.2"), DeviceStatus::FirmwareUpdateQueued));
        access().notify(device(3, QStringLiteral("10.0.0.3"), DeviceStatus::OperationRunning));
        access().refreshAll();
        QTableWidget *grid = access().grid();
        QCOMPARE(grid->item(access().rowOf(1), 24)->text(), QStringLiteral("1"));
        QCOMPARE(grid->item(access().rowOf(2), 24)->text(), QStringLiteral("8"));
        QCOMPARE(grid->item(access().rowOf(3), 24)->text(), QStringLiteral("6"));
    }

    void contextMenuEntriesByTargets_data()
    {
        QTest::addColumn<QList<int>>("statuses");
        QTest::addColumn<QString>("firmware");
        QTest::addColumn<bool>("scripts");
        QTest::addColumn<QStringList>("entries");
        const QStringList groupOnly{"Assign to Group"};
        const QStringList offline = groupOnly + QStringList{"Remove Device", "Refresh"};
        const QStringList several =
            offline + QStringList{"Update Firmware", "Restart", "Restore Defaults"};
        const QStringList limited = offline + QStringList{"Open Web Page", "Update Firmware"};
        const QStringList all = limited + QStringList{"Restart", "Restore Defaults"};
        const int on = DeviceStatus::Online;
        QTest::newRow("one online") << QList<int>{on} << QStringLiteral("1.9") << false << all;
        QTest::newRow("with a script")
            << QList<int>{on} << QStringLiteral("1.9") << true
            << (limited + QStringList{"Apply Script", "Restart", "Restore Defaults"});
        QTest::newRow("two online: no web page")
            << QList<int>{on, on} << QStringLiteral("1.9") << false << several;
        for (int busy : {1, 6, 7, 8})
            QTest::addRow("busy %d", busy)
                << QList<int>{on, busy} << QStringLiteral("1.9") << true << groupOnly;
        QTest::newRow("offline") << QList<int>{on, DeviceStatus::Offline} << QStringLiteral("1.9")
                                 << true << offline;
        QTest::newRow("credentials") << QList<int>{DeviceStatus::CredentialsNeeded}
                                     << QStringLiteral("1.9") << true << limited;
        QTest::newRow("old firmware") << QList<int>{on} << QStringLiteral("1.5") << true << limited;
    }

    // The first row is right-clicked; with several rows all are checked.
    void contextMenuEntriesByTargets()
    {
        QFETCH(QList<int>, statuses);
        QFETCH(QString, firmware);
        QFETCH(bool, scripts);
        QFETCH(QStringList, entries);
        if (scripts)
            access().addScriptName(QStringLiteral("setup"));
        for (int i = 0; i < statuses.size(); ++i)
            access().notify(staticDevice(i + 1, QStringLiteral("10.0.0.%1").arg(i + 1),
                                         statuses.at(i),
                                         i == 0 ? firmware : QStringLiteral("1.9")));
        if (statuses.size() > 1)
            for (int i = 0; i < statuses.size(); ++i)
                access().check(access().rowOf(i + 1), true);
        QStringList groups;
        QCOMPARE(access().menuEntries(access().rowOf(1), &groups), entries);
        QCOMPARE(groups.last(), QStringLiteral("No Group"));
    }

    // The chosen script reaches the device; without scripts no dialog opens.
    void scriptReachesTheDevice()
    {
        SimulatedDevice camera;
        QString why;
        QVERIFY2(camera.start(QStringLiteral("127.0.0.2"), {}, &why, 10), qPrintable(why));
        const Command stored = storeCurrentDevice("127.0.0.2", DeviceStatus::Online);
        QVERIFY(stored.deviceId() > 0);

        {
            ModalAnswers none(nullptr);
            access().applyScriptButton();
            QVERIFY(none.seen.isEmpty());
        }
        QCOMPARE(access().ui()->dialogMessageLabel->text(),
                 QStringLiteral("This project has no scripts to apply."));

        QVERIFY(QDir(db.directory()).mkpath(QStringLiteral("Scripts")));
        QFile script(db.directory() + QStringLiteral("/Scripts/marker.lua"));
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("-- marker 4711\n");
        script.close();
        QCOMPARE(fixture->window()->getController()->addScript(QStringLiteral("marker")), 0);
        camera.mark();
        ModalAnswers answers(nullptr, {[](QDialog *d) { d->accept(); }});
        access().applyScriptButton();
        QCOMPARE(answers.seen, QStringList{"applyScriptDialog"});
        QCOMPARE(access().grid()->item(access().rowOf(stored.deviceId()), 24)->text(),
                 QStringLiteral("6"));
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (const QJsonObject &entry : camera.log())
                    if (entry.value("operation").toString() == "inject" &&
                        entry.value("body").toString().contains(
                            QByteArray("-- marker 4711\n").toBase64()))
                        return true;
                return false;
            }(),
            30000);
        db.run("DELETE FROM Script");
        db.run("DELETE FROM Device");
    }

    // An open camera (no login) with a row in the grid, stored with
    // `storedStatus`.
    int previewCamera(SimulatedDevice &camera, const char *address, int storedStatus)
    {
        QString why;
        if (!camera.start(QLatin1String(address), {"username=\"\"", "password=\"\""}, &why, 10)) {
            qWarning().noquote() << why;
            return 0;
        }
        // The camera's own row (its serial number): a picture is fetched only
        // from the row's own device.
        const int id =
            storeDevice(withRecord(device(0, QLatin1String(address), DeviceStatus::Online),
                                   [](DeviceRecord &record) {
                                       DeviceInfo info = record.deviceInfo();
                                       info.setSerialNumber(QStringLiteral("SN000001"));
                                       record.setDeviceInfo(info);
                                   }))
                .deviceId();
        db.run("UPDATE Device SET DeviceStatusID = ? WHERE DeviceID = ?", {storedStatus, id});
        return id;
    }

    // Snapshots that fail while the project has the device offline end with
    // nothing to show; the preview still asks again, until a picture comes.
    void previewGoesOnAfterFetchesWithNothingToShow()
    {
        SimulatedDevice camera;
        const int id = previewCamera(camera, "127.0.0.8", DeviceStatus::Offline);
        QVERIFY(id > 0);
        QVERIFY(camera.fault("jpeg", "http500", {{"count", 2}}));
        access().makeCurrent(access().rowOf(id));
        QTRY_VERIFY_WITH_TIMEOUT(snapshotRequests(camera, 200) > 0, 10000);
        db.run("DELETE FROM Device");
    }

    // The row's picture is its own camera's. A green row whose address
    // another camera answers at (a swap, before any refresh) with a picture
    // file of its own: clicked, its preview fetch checks who answers first,
    // fetches nothing from that camera, rewrites no file, and the row goes
    // to status 4 without its picture (the flag cleared: thumbnail and
    // preview show the placeholder) with one error row naming the camera.
    void previewNeverShowsAnotherCamerasPicture()
    {
        SimulatedDevice camera;
        const int id = previewCamera(camera, "127.0.0.10", DeviceStatus::Online);
        QVERIFY(id > 0);
        QVERIFY(camera.set({{"serial", "SN000777"}, {"name", "Swapped in"}}));
        db.run("UPDATE Device SET JPEGImage = 1 WHERE DeviceID = ?", {id});
        QDir(db.directory()).mkpath(QStringLiteral("videofile"));
        const QString file = db.directory() + QStringLiteral("/videofile/127.0.0.10.jpeg");
        QImage own(QSize(64, 48), QImage::Format_RGB32);
        own.fill(Qt::darkCyan);
        QVERIFY(own.save(file));
        const QDateTime written = QFileInfo(file).lastModified();
        Command shown;
        shown.setDeviceId(id);
        QCOMPARE(DatabaseController().getDevice(shown), 0);
        access().notify(shown);
        QVERIFY(access().grid()->item(access().rowOf(id), 2)->data(GridRole::HasPicture).toBool());
        camera.mark();
        access().makeCurrent(access().rowOf(id));
        QTRY_COMPARE_WITH_TIMEOUT(
            db.value("SELECT DeviceStatusID FROM Device WHERE DeviceID = ?", {id}).toInt(), 4,
            10000);
        QCOMPARE(db.value("SELECT JPEGImage FROM Device WHERE DeviceID = ?", {id}).toInt(), 0);
        QCOMPARE(db.count("SELECT COUNT(*) FROM ErrorEventLog WHERE DeviceId = ? AND Description "
                          "LIKE '%Swapped in%SN000777%picture request was not sent%'",
                          {id}),
                 1);
        QTRY_VERIFY(
            !access().grid()->item(access().rowOf(id), 2)->data(GridRole::HasPicture).toBool());
        QCOMPARE(snapshotRequests(camera), 0);
        QCOMPARE(QFileInfo(file).lastModified(), written);
        QVERIFY(access().grid()->item(access().rowOf(id), 2)->data(GridRole::Snapshot).toString() !=
                file);
        saveScreen("preview-of-a-swapped-row");
        QFile::remove(file);
        db.run("DELETE FROM ErrorEventLog WHERE DeviceId = ?", {id});
        db.run("DELETE FROM Device");
    }

    // A preview request the refresh processor refuses (the device is not in
    // the project for a while) is asked again once the device is back.
    void previewGoesOnAfterARefusedRequest()
    {
        SimulatedDevice camera;
        const int id = previewCamera(camera, "127.0.0.9", DeviceStatus::Online);
        QVERIFY(id > 0);
        const QString move =
            QStringLiteral("UPDATE Device SET ProjectID = -ProjectID WHERE DeviceID = ?");
        db.run(move, {id});
        QSignalSpy ticks(&access().snapshotTimer(), &QTimer::timeout);
        access().makeCurrent(access().rowOf(id));
        QTRY_VERIFY(ticks.size() >= 2);
        QCOMPARE(snapshotRequests(camera), 0);
        db.run(move, {id});
        QTRY_VERIFY_WITH_TIMEOUT(snapshotRequests(camera) > 0, 10000);
        db.run("DELETE FROM Device");
    }

    // An add of one address waits in the add dialog for a device that does
    // not answer: the idle time runs out meanwhile and the window stays; a
    // stop of the add then leaves the dialog open, saying the device was not
    // added, with no error row for it.
    void singleAddHoldsIdleLogoutOffAndAStopIsNoAdd()
    {
        SimulatedDevice camera;
        QString why;
        QVERIFY2(camera.start(QStringLiteral("127.0.0.10"), {}, &why, 10), qPrintable(why));
        QVERIFY(camera.fault("GetLocation", "hang", {{"seconds", 60}}));
        ProjectParameters project = GeneralUtilities::projectParameters();
        const int timeOut = project.timeOutDuration();
        project.setTimeOutDuration(1200000); // the SOAP wait outlasts the test
        GeneralUtilities::setProjectParameters(project);
        const auto restore = qScopeGuard([&] {
            project.setTimeOutDuration(timeOut);
            GeneralUtilities::setProjectParameters(project);
        });
        showWindow();
        MainWindow *w = fixture->window();
        QObject *discovery = w->getController()->getDiscoveryProcessor();
        QSignalSpy idleEnded(&access().idleTimer(), &QTimer::timeout);

        // While the add waits: a short idle time runs out, then the add stops.
        bool idleStarted = false;
        bool windowStayed = false;
        QTimer watch;
        connect(&watch, &QTimer::timeout, [&] {
            if (!discovery->property("manualAddRunning").toBool())
                return;
            if (!idleStarted) {
                access().idleTimer().start(50);
                idleStarted = true;
                return;
            }
            if (idleEnded.isEmpty())
                return;
            watch.stop();
            windowStayed = w->isVisible() && !w->logoutRequested;
            w->getController()->stopAddManualDevice();
        });
        bool answered = false;
        ModalAnswers answers(
            nullptr, {[&](QDialog *dialog) {
                typeIntoField(dialog, "ipAddressText", QStringLiteral("127.0.0.10"));
                watch.start(10);
                QTest::keyClick(dialog->focusWidget(), Qt::Key_Return);
                answered = dialog->isVisible();
                auto *reason = dialog->findChild<QLabel *>("deviceStatusMessagelabel");
                QCOMPARE(reason->text(),
                         XmlInterface::instance()->getValue(QStringLiteral("ControllerModule"),
                                                            QStringLiteral("ManualAddCancelled")));
                QVERIFY(reason->heightForWidth(reason->width()) <= reason->height());
                QVERIFY(dialog->findChild<QLabel *>("failureIconLabel")->isEnabled());
                dialog->reject();
            }});
        QTest::mouseClick(access().ui()->addNewDeviceButton, Qt::LeftButton);
        QVERIFY2(answers.problems.isEmpty(), qPrintable(answers.problems.join("; ")));
        QCOMPARE(answers.seen, QStringList{"AddDeviceDialog"});
        QVERIFY(windowStayed);
        QVERIFY(answered);
        QVERIFY(w->isVisible());
        QCOMPARE(db.count("SELECT COUNT(*) FROM ErrorEventLog WHERE IPAddress = '127.0.0.10'"), 0);
        QCOMPARE(db.count("SELECT COUNT(*) FROM Device"), 0);
    }

    // A search over a range: the progress dialog follows it to its end, which
    // closes it and says the result; then the window no longer listens to the
    // search, so a late end of one opens nothing.
    void rangeAddFollowsTheSearchToItsResult()
    {
        showWindow();
        QStringList shownAtEnd;
        const auto typeRangeAndAdd = [](QDialog *dialog) {
            typeRange(dialog, "startIPAddressText", "endIPAddressText",
                      QStringLiteral("127.0.0.40"), QStringLiteral("127.0.0.41"));
            // The warning opens from this press: let the answerer see it.
            QTimer::singleShot(
                0, dialog, [dialog] { QTest::keyClick(dialog->focusWidget(), Qt::Key_Return); });
        };
        const auto confirm = [](QDialog *warning) { QTest::keyClick(warning, Qt::Key_Return); };
        // The progress dialog is left alone: the search's end closes it. A
        // quick search can end before the answerer has seen the progress at
        // all, so each of the last answers takes either dialog.
        const auto progressOrResult = [&](QDialog *dialog) {
            if (qobject_cast<AddDeviceContinueDialog *>(dialog))
                return;
            QDialog *progress = access().rangeProgress();
            QVERIFY(!progress->isVisible());
            for (const char *name :
                 {"searchingForLabel", "foundDeviceLabel", "notFoundDeviceLabel"})
                shownAtEnd << progress->findChild<QLabel *>(name)->text();
            dialog->accept();
        };
        ModalAnswers answers(nullptr,
                             {typeRangeAndAdd, confirm, progressOrResult, progressOrResult});
        QTest::mouseClick(access().ui()->addNewDeviceButton, Qt::LeftButton);
        QVERIFY2(answers.problems.isEmpty(), qPrintable(answers.problems.join("; ")));
        answers.seen.removeAll(QStringLiteral("AddDeviceContinueDialog"));
        QCOMPARE(answers.seen, (QStringList{"AddDeviceDialog", "AddDeviceWarningDialog",
                                            "NoDeviceResponseDialog"}));
        QCOMPARE(shownAtEnd, (QStringList{"Addresses to search: 2", "Devices found: 0",
                                          "Addresses without a device: 2"}));
        QVERIFY(access().ui()->addNewDeviceButton->isVisible());
        QVERIFY(access().ui()->addNewDeviceButton->isEnabled());

        ModalAnswers late(nullptr);
        auto *discovery = qobject_cast<EventNotifier *>(
            fixture->window()->getController()->getDiscoveryProcessor());
        emit discovery->notifySearchUpdates(QStringLiteral("9|9|9"));
        emit discovery->notifyManualDiscovery(QStringLiteral("1|127.0.0.40|127.0.0.41"));
        QVERIFY2(late.seen.isEmpty(), qPrintable(late.seen.join(", ")));
        QCOMPARE(access().rangeProgress()->findChild<QLabel *>("foundDeviceLabel")->text(),
                 QStringLiteral("Devices found: 0"));
    }

    // Bad input is named and kept; a wrong login is refused by the device,
    // the right one accepted.
    void credentialsRefusedThenAccepted()
    {
        SimulatedDevice camera;
        QVERIFY(startCamera(camera, "127.0.0.3", 10));
        const int id = storeCurrentDevice("127.0.0.3", DeviceStatus::CredentialsNeeded).deviceId();
        QVERIFY(id > 0);
        QVERIFY(ownsRow(camera, id));
        // As the end of the window's first fill does: the configuration
        // processor's re-reads reach the refresh processor from now on.
        fixture->window()->getController()->initApp();
        Ui::MainWindow *ui = access().ui();
        QCOMPARE(ui->deviceSettingPanelStacked->currentIndex(), 3);
        QCOMPARE(ui->deviceNameAuthenticateLabel->text(), QStringLiteral("Device 0"));
        auto status = [&] { return access().grid()->item(access().rowOf(id), 24)->text(); };

        const QList<std::tuple<QString, QString, QString>> refused{
            {"installer", "  ", "Please enter a password."},
            {" ", "right", "Please enter a user name."},
            {"in|staller", "right", "The user name cannot contain \"|\"."},
            {"installer", "ri|ght", "The password cannot contain \"|\"."}};
        for (const auto &[user, password, reason] : refused) {
            access().typeLogin(user, password);
            access().go();
            QCOMPARE(ui->deviceAuthenticateFailedLabel->text(), reason);
            QCOMPARE(ui->usernameAuthenticateText->text(), user);
            QCOMPARE(ui->passwordAuthenticateText->text(), password);
            QCOMPARE(status(), QStringLiteral("5"));
        }

        access().typeLogin(QStringLiteral("installer"), QStringLiteral("wrong"));
        QVERIFY(ui->goButton->isEnabled());
        access().go();
        QCOMPARE(status(), QStringLiteral("6"));
        QVERIFY(ui->usernameAuthenticateText->text().isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("5"), 30000);
        QTRY_VERIFY(ui->credentialFailureIconLabel->isEnabled());
        QCOMPARE(ui->deviceAuthenticateFailedLabel->text(),
                 QStringLiteral("The device refused the user name or password."));
        access().typeLogin(QStringLiteral("installer"), QStringLiteral(" right "));
        QVERIFY(!ui->credentialFailureIconLabel->isEnabled());
        access().go();
        // Accepted: the device is read again with the new login, and is online.
        QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("2"), 30000);
        QVERIFY(!ui->credentialFailureIconLabel->isEnabled());
        db.run("DELETE FROM Device");
    }

    // The user opens a credentials page and types; results arrive meanwhile
    // for a device checked elsewhere, or for one of the page's own devices
    // that no longer needs a login. The page stays, with the typing and the
    // focus, and the typing goes on.
    void backgroundResultsKeepTheCredentialsTyping_data()
    {
        QTest::addColumn<QList<int>>("statuses"); // of devices 1 and 2
        QTest::addColumn<QStringList>("clicks");  // "box <n>" or "name <n>"
        QTest::addColumn<int>("resultsFor");      // device 1 or 2
        QTest::addColumn<QList<int>>("results");  // its statuses, in order
        QTest::addColumn<QString>("named");       // the page's device line after them
        QTest::newRow("another device checked")
            << QList<int>{5, 2} << QStringList{"box 2", "name 1"} << 2 << QList<int>{2, 1, 2}
            << "Device 1";
        QTest::newRow("one of the page's two logged in")
            << QList<int>{5, 5} << QStringList{"box 1", "box 2"} << 1 << QList<int>{6, 2}
            << "Device 2";
    }
    void backgroundResultsKeepTheCredentialsTyping()
    {
        QFETCH(QList<int>, statuses);
        QFETCH(QStringList, clicks);
        QFETCH(int, resultsFor);
        QFETCH(QList<int>, results);
        QFETCH(QString, named);
        QList<Command> stored;
        for (int n : {1, 2})
            stored << storeDevice(
                device(n, QStringLiteral("10.1.0.%1").arg(30 + n), statuses.at(n - 1)));
        QVERIFY(stored[0].deviceId() > 0 && stored[1].deviceId() > 0);
        showActiveWindow();
        Ui::MainWindow *ui = access().ui();
        for (const QString &click : clicks)
            clickCell(access().rowOf(stored.at(click.section(' ', 1).toInt() - 1).deviceId()),
                      click.startsWith("box") ? 0 : 4);
        QCOMPARE(ui->deviceSettingPanelStacked->currentIndex(), 3);
        QTest::mouseClick(ui->usernameAuthenticateText, Qt::LeftButton);
        QTest::keyClicks(ui->usernameAuthenticateText, QStringLiteral("installer"));
        QTest::mouseClick(ui->passwordAuthenticateText, Qt::LeftButton);
        QTest::keyClicks(ui->passwordAuthenticateText, QStringLiteral("sec"));

        for (int status : results) {
            access().notify(withRecord(stored.at(resultsFor - 1),
                                       [status](DeviceRecord &r) { r.setStatus(status); }));
            QCOMPARE(ui->deviceSettingPanelStacked->currentIndex(), 3);
            QCOMPARE(ui->usernameAuthenticateText->text(), QStringLiteral("installer"));
            QCOMPARE(ui->passwordAuthenticateText->text(), QStringLiteral("sec"));
            QVERIFY(ui->passwordAuthenticateText->hasFocus());
        }
        QCOMPARE(ui->deviceNameAuthenticateLabel->text(), named);
        QTest::keyClicks(ui->passwordAuthenticateText, QStringLiteral("ret"));
        QCOMPARE(ui->passwordAuthenticateText->text(), QStringLiteral("secret"));
        QVERIFY(ui->goButton->isEnabled());
        db.run("DELETE FROM Device");
    }

    // A refresh re-reads a checked device that asks for a login: while it is
    // checked the panel says so, and when the device still refuses the login
    // the credentials page comes back instead of the busy settings page.
    void checkedDeviceStillAskingForALoginGetsItsPageBack()
    {
        const Command locked =
            storeDevice(device(1, QStringLiteral("10.1.0.41"), DeviceStatus::CredentialsNeeded));
        const Command other =
            storeDevice(device(2, QStringLiteral("10.1.0.42"), DeviceStatus::Online));
        QVERIFY(locked.deviceId() > 0 && other.deviceId() > 0);
        showActiveWindow();
        Ui::MainWindow *ui = access().ui();
        clickCell(access().rowOf(locked.deviceId()), 0);
        QCOMPARE(ui->deviceSettingPanelStacked->currentIndex(), 3);
        for (int status : {int(DeviceStatus::Checking), int(DeviceStatus::CredentialsNeeded)})
            access().notify(withRecord(locked, [status](DeviceRecord &r) { r.setStatus(status); }));
        QCOMPARE(ui->deviceSettingPanelStacked->currentIndex(), 3);
        QCOMPARE(ui->deviceBusyLabel->text(), QString());
        db.run("DELETE FROM Device");
    }

    // With another device checked, a login typed for a device that asks for
    // one: refused, the page comes back with the refusal; accepted, the page
    // goes, and the panel shows the checked device as it is now.
    void loginOutcomesWithAnotherRowChecked()
    {
        SimulatedDevice camera;
        QVERIFY(startCamera(camera, "127.0.0.6", 10));
        const Command locked =
            storeDevice(device(1, QStringLiteral("127.0.0.6"), DeviceStatus::CredentialsNeeded));
        const Command other =
            storeDevice(device(2, QStringLiteral("10.1.0.32"), DeviceStatus::Online));
        QVERIFY(locked.deviceId() > 0 && other.deviceId() > 0);
        QVERIFY(ownsRow(camera, locked.deviceId()));
        fixture->window()->getController()->initApp();
        showActiveWindow();
        Ui::MainWindow *ui = access().ui();
        clickCell(access().rowOf(other.deviceId()), 0);
        clickCell(access().rowOf(locked.deviceId()), 4);
        QCOMPARE(ui->deviceSettingPanelStacked->currentIndex(), 3);
        // Meanwhile the checked device is renamed; the page stays.
        access().notify(withRecord(other, [](DeviceRecord &r) {
            DeviceInfo info = r.deviceInfo();
            info.setDeviceName(QStringLiteral("Gate 2"));
            r.setDeviceInfo(info);
        }));
        QCOMPARE(ui->deviceSettingPanelStacked->currentIndex(), 3);
        auto status = [&] {
            return access().grid()->item(access().rowOf(locked.deviceId()), 24)->text();
        };
        auto send = [&](const QString &password) {
            QTest::mouseClick(ui->usernameAuthenticateText, Qt::LeftButton);
            QTest::keyClicks(ui->usernameAuthenticateText, QStringLiteral("installer"));
            QTest::mouseClick(ui->passwordAuthenticateText, Qt::LeftButton);
            QTest::keyClicks(ui->passwordAuthenticateText, password);
            QTest::keyClick(ui->passwordAuthenticateText, Qt::Key_Return);
            QCOMPARE(status(), QStringLiteral("6"));
            QCOMPARE(ui->deviceSettingPanelStacked->currentIndex(), 3);
        };
        send(QStringLiteral("wrong"));
        QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("5"), 30000);
        QCOMPARE(ui->deviceSettingPanelStacked->currentIndex(), 3);
        QVERIFY(ui->credentialFailureIconLabel->isEnabled());
        QCOMPARE(ui->deviceAuthenticateFailedLabel->text(),
                 QStringLiteral("The device refused the user name or password."));
        send(QStringLiteral("right"));
        QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("2"), 30000);
        verifyPanelShows({other.deviceId()});
        QCOMPARE(ui->deviceNameSettingText->text(), QStringLiteral("Gate 2"));
        db.run("DELETE FROM Device");
    }

    // A restart says what runs: the confirmation names the span the program
    // waits, the status cell and the panel say "Restarting" until the device
    // is back.
    void restartSaysWhatRunsUntilTheDeviceIsBack()
    {
        SimulatedDevice camera;
        // The device's clock at the program's pace (`fast`: 50 ms a second).
        QVERIFY(startCamera(camera, "127.0.0.7", 50));
        const Command stored = storeDevice(withRecord(
            device(1, QStringLiteral("127.0.0.7"), DeviceStatus::Online), [](DeviceRecord &r) {
                DeviceCredential login;
                login.setUserName(QStringLiteral("installer"));
                login.setUserPassword(QStringLiteral("right"));
                r.setCredential(login);
            }));
        QVERIFY(stored.deviceId() > 0);
        QVERIFY(ownsRow(camera, stored.deviceId()));
        showWindow();
        Ui::MainWindow *ui = access().ui();
        const int row = access().rowOf(stored.deviceId());
        clickCell(row, 0);
        QVERIFY(ui->restartDeviceButton->isEnabled());
        QString message;
        ModalAnswers answers(nullptr, {[&](QDialog *d) {
                                 message = d->findChild<QLabel *>("deviceMessageLabel")->text();
                                 d->accept();
                             }});
        QTest::mouseClick(ui->restartDeviceButton, Qt::LeftButton);
        QVERIFY2(answers.problems.isEmpty(), qPrintable(answers.problems.join("; ")));
        QCOMPARE(answers.seen, QStringList{"CommandDeviceDialog"});
        // 120 s, then up to four probes 30 s apart.
        QVERIFY2(message.contains(QStringLiteral("2 to 4 minutes")), qPrintable(message));

        const QString restarting = XmlInterface::instance()->getValue(
            QStringLiteral("ToolTip"), QStringLiteral("busyRestarting"));
        QTableWidgetItem *cell = access().grid()->item(row, 1);
        QCOMPARE(access().grid()->item(row, 24)->text(), QStringLiteral("6"));
        QCOMPARE(cell->toolTip(), restarting);
        QCOMPARE(ui->deviceBusyLabel->text(), restarting);
        QTRY_COMPARE_WITH_TIMEOUT(access().grid()->item(row, 24)->text(), QStringLiteral("2"),
                                  60000);
        QCOMPARE(cell->toolTip(), XmlInterface::instance()->getValue(
                                      QStringLiteral("ToolTip"), QStringLiteral("onlineDevice")));
        QVERIFY(ui->deviceBusyLabel->text().isEmpty());
        QCOMPARE(camera.requests().filter(QStringLiteral("SystemReboot")).size(), 1);
        db.run("DELETE FROM Device");
    }

    // Add, rename with its refusals, and delete; a refused delete leaves the
    // devices in their group.
    void groupAddRenameDelete()
    {
        Ui::MainWindow *ui = access().ui();
        QCOMPARE(storeDevices(1).size(), 1);
        access().addGroupFromPage();
        access().addGroupFromPage();
        QCOMPARE(ui->manageGroupList->currentItem()->text(), QStringLiteral("Group 1"));
        QVERIFY(ui->assignGroupComboBox->findText(QStringLiteral("Group 1")) >= 0);
        const QList<std::pair<QString, QString>> refused{
            {"", "Please enter a group name."}, {"group", ""}, {QString(33, QLatin1Char('x')), ""}};
        for (const auto &[name, reason] : refused) {
            access().renameCurrentGroup(name);
            QCOMPARE(ui->manageGroupList->currentItem()->text(), QStringLiteral("Group 1"));
            QVERIFY(!ui->deviceGroupMessageLabel->text().isEmpty());
            if (!reason.isEmpty())
                QCOMPARE(ui->deviceGroupMessageLabel->text(), reason);
        }
        access().renameCurrentGroup(QStringLiteral("Hall"));
        QCOMPARE(ui->manageGroupList->currentItem()->text(), QStringLiteral("Hall"));
        QCOMPARE(db.count("SELECT COUNT(*) FROM DeviceGroup WHERE DeviceGroupName = 'Hall'"), 1);

        QTableWidget *grid = access().grid();
        grid->item(0, 11)->setText(QStringLiteral("Hall"));
        db.run("DROP TRIGGER IF EXISTS refuse_group_delete");
        db.run("CREATE TRIGGER refuse_group_delete BEFORE DELETE ON DeviceGroup "
               "BEGIN SELECT RAISE(ABORT, 'refused'); END");
        access().deleteCurrentGroup();
        QCOMPARE(ui->manageGroupList->count(), 2);
        QCOMPARE(grid->item(0, 11)->text(), QStringLiteral("Hall"));
        db.run("DROP TRIGGER refuse_group_delete");
        access().deleteCurrentGroup();
        QCOMPARE(ui->manageGroupList->count(), 1);
        QVERIFY(ui->assignGroupComboBox->findText(QStringLiteral("Hall")) < 0);
        QCOMPARE(grid->item(0, 18)->text(), QStringLiteral("1"));
    }

    // Moved rows stay listed: a filtered "Show:" says they are mixed until the
    // next search, and the panel's combo shows where they went.
    void groupMoveMarksTheShowFilter()
    {
        Ui::MainWindow *ui = access().ui();
        const QList<int> ids = storeDevices(2);
        QCOMPARE(ids.size(), 2);
        access().addGroupFromPage();
        const QString group = ui->manageGroupList->currentItem()->text();
        QComboBox *show = ui->showDeviceGroupComboBox;
        QComboBox *assign = ui->assignGroupComboBox;
        QTableWidget *grid = access().grid();

        access().moveToGroup({{0, ids.at(0)}}, group);
        QCOMPARE(grid->item(0, 11)->text(), group);
        QCOMPARE(grid->item(0, 18)->text(), QStringLiteral("0"));
        QVERIFY(!show->isEditable());
        QCOMPARE(show->currentIndex(), 0);
        QCOMPARE(assign->currentText(), group);

        show->setCurrentIndex(show->findText(QStringLiteral("No Group")));
        access().moveToGroup({{0, ids.at(0)}, {1, ids.at(1)}}, group);
        QVERIFY(show->isEditable());
        QCOMPARE(show->currentText(), QStringLiteral("Mixed"));
        for (int row : {0, 1})
            QVERIFY(!grid->isRowHidden(row));
        access().search();
        QVERIFY(!show->isEditable());

        show->setCurrentIndex(show->findText(QStringLiteral("Group")));
        access().moveToGroup({{0, ids.at(0)}, {1, ids.at(1)}}, QString());
        QCOMPARE(show->currentText(), QStringLiteral("Mixed"));
        QCOMPARE(assign->currentIndex(), 0);
        for (int row : {0, 1})
            QVERIFY(grid->item(row, 11)->text().isEmpty());
        QCOMPARE(db.count("SELECT COUNT(*) FROM Device WHERE NoGroup = 1"), 2);
        db.run("DELETE FROM Device");
    }

    // The panel's group is the clicked device's own: a device in no group
    // (its group text is null) shows "No Group", also after a grouped device
    // and after a mixed summary.
    void assignGroupShowsTheDevicesOwnGroup_data()
    {
        QTest::addColumn<QStringList>("clicks"); // "box <n>" or "name <n>", n = 1 grouped
        QTest::addColumn<QString>("shown");
        QTest::newRow("grouped") << QStringList{"name 1"} << "Gate cameras";
        QTest::newRow("grouped, then without") << QStringList{"name 1", "name 2"} << "No Group";
        QTest::newRow("both checked, then the grouped unchecked")
            << QStringList{"box 1", "box 2", "box 1"} << "No Group";
        QTest::newRow("without, then grouped") << QStringList{"name 2", "name 1"} << "Gate cameras";
    }
    void assignGroupShowsTheDevicesOwnGroup()
    {
        QFETCH(QStringList, clicks);
        QFETCH(QString, shown);
        Ui::MainWindow *ui = access().ui();
        const QList<int> ids = storeDevices(2);
        QCOMPARE(ids.size(), 2);
        access().addGroupFromPage();
        access().renameCurrentGroup(QStringLiteral("Gate cameras"));
        access().moveToGroup({{access().rowOf(ids[0]), ids[0]}}, QStringLiteral("Gate cameras"));
        QVERIFY(access().grid()->item(access().rowOf(ids[1]), 11)->text().isNull());
        showWindow();
        for (const QString &click : clicks)
            clickCell(access().rowOf(ids.at(click.section(' ', 1).toInt() - 1)),
                      click.startsWith("box") ? 0 : 4);
        QCOMPARE(ui->deviceSettingPanelStacked->currentIndex(), 0);
        QVERIFY(!ui->assignGroupComboBox->isEditable());
        QCOMPARE(ui->assignGroupComboBox->currentText(), shown);
        db.run("DELETE FROM Device");
    }

    // Saved day counts and problem kinds are stored as one six-field string,
    // and every row is marked new or recently changed by the new counts.
    void smartGroupSettingsSave()
    {
        const QString format = QStringLiteral("yyyy-MM-dd hh:mm:ss");
        const QString today = QDateTime::currentDateTime().toString(format);
        const QString before = QDateTime::currentDateTime().addDays(-3).toString(format);
        const QList<std::pair<QString, QString>> dates{
            {before, before}, {today, before}, {before, today}};
        for (int i = 0; i < dates.size(); ++i) {
            Command c = device(i + 1, QStringLiteral("10.0.0.%1").arg(i + 1), DeviceStatus::Online);
            DeviceRecord record = c.deviceRecord();
            record.setDiscoveredDate(dates.at(i).first);
            record.setUpdatedDate(dates.at(i).second);
            record.setNewDevices(true);
            record.setRecentDevices(true);
            c.setDeviceRecord(record);
            access().notify(c);
        }
        Ui::MainWindow *ui = access().ui();
        ui->newDeviceDiscoverySpinBox->setValue(2);
        ui->recentlyChangedDeviceSpinBox->setValue(1);
        ui->problemDeviceOfflineCheckBox->setChecked(true);
        ui->problemFirmwareFailedCheckBox->setChecked(false);
        ui->problemDeviceFailedCheckBox->setChecked(false);
        ui->problemOtherFailureCheckBox->setChecked(false);
        ui->problemOtherFailureCheckBox->click();
        QVERIFY(ui->saveGroupSettingButton->isEnabled());
        QVERIFY(ui->cancelGroupSettingButton->isEnabled());
        ui->saveGroupSettingButton->click();
        QVERIFY(!ui->saveGroupSettingButton->isEnabled());
        QVERIFY(!ui->cancelGroupSettingButton->isEnabled());
        const Command stored = fixture->window()->getController()->getGroupParameters();
        QCOMPARE(stored.errorInfo().code(), 0);
        QCOMPARE(stored.result(), QStringLiteral("2|1|1|0|0|1"));
        QTableWidget *grid = access().grid();
        QStringList marks;
        for (int id = 1; id <= 3; ++id)
            marks << grid->item(access().rowOf(id), 17)->text() +
                         grid->item(access().rowOf(id), 20)->text();
        QCOMPARE(marks, (QStringList{"00", "10", "01"}));
    }

    // A group made from the checked devices: the dialog proposes a name that no
    // group or "Show:" entry has, and the devices move into the new group.
    void groupFromCheckedDevices()
    {
        Ui::MainWindow *ui = access().ui();
        const QList<int> ids = storeDevices(3);
        QCOMPARE(ids.size(), 3);
        {
            // Nothing checked: the message says how, no group is made.
            ModalAnswers answers(nullptr, {[](QDialog *d) { d->accept(); }});
            ui->addGroupButton->click();
            QCOMPARE(answers.seen, QStringList{"MessageDialog"});
        }
        QCOMPARE(ui->manageGroupList->count(), 0);
        access().check(access().rowOf(ids.at(0)), true);
        access().check(access().rowOf(ids.at(2)), true);
        QString proposed;
        ModalAnswers answers(nullptr, {[&](QDialog *d) {
                                 proposed = d->findChild<QLineEdit *>("groupNameText")->text();
                                 d->accept();
                             }});
        ui->addGroupButton->click();
        QCOMPARE(answers.seen, QStringList{"AddNewGroupDialog"});
        QVERIFY(!proposed.isEmpty());
        QCOMPARE(ui->manageGroupList->count(), 1);
        QCOMPARE(ui->manageGroupList->item(0)->text(), proposed);
        QVERIFY(ui->groupSelectionCombo->findText(proposed) >= 0);
        QTableWidget *grid = access().grid();
        QStringList groups;
        for (int id : ids)
            groups << grid->item(access().rowOf(id), 11)->text();
        QCOMPARE(groups, (QStringList{proposed, QString(), proposed}));
        QCOMPARE(db.count("SELECT COUNT(*) FROM Device WHERE GroupID IN (SELECT DeviceGroupID "
                          "FROM DeviceGroup WHERE DeviceGroupName = ?)",
                          {proposed}),
                 2);
        db.run("DELETE FROM Device");
    }

    // An unchecked row is the only target, whatever else is checked.
    void contextMenuOnUncheckedRowTargetsItAlone()
    {
        access().notify(device(1, QStringLiteral("10.0.0.1"), DeviceStatus::Online));
        access().notify(device(2, QStringLiteral("10.0.0.2"), DeviceStatus::OperationRunning));
        access().check(access().rowOf(2), true);
        QVERIFY(access().menuEntries(access().rowOf(1)).contains(QStringLiteral("Restart")));
        QCOMPARE(access().menuEntries(access().rowOf(2)), QStringList{"Assign to Group"});
        QVERIFY(access().menuEntries(access().grid()->rowCount()).isEmpty());
    }

    void webPageOnlyForAnAddress()
    {
        UrlCatcher catcher(QStringLiteral("http"));
        access().notify(device(1, QStringLiteral("10.0.0.21"), DeviceStatus::Online));
        access().notify(device(2, QStringLiteral("evil.example/x?"), DeviceStatus::Online));
        access().openWebPage(access().rowOf(1));
        access().openWebPage(access().rowOf(2));
        QCOMPARE(catcher.urls, QList<QUrl>{QUrl(QStringLiteral("http://10.0.0.21/"))});
    }

    // A web page that the desktop's opener cannot open is said in a message
    // and logged; an opened one is neither. The user picks the row and presses
    // Open Web Page.
    void webPageSaysWhenItCannotBeOpened_data()
    {
        QTest::addColumn<StandInOpener::Kind>("opener");
        QTest::addColumn<bool>("failed");
        QTest::newRow("no method available") << StandInOpener::Kind::NoMethod << true;
        QTest::newRow("opener cannot run") << StandInOpener::Kind::CannotRun << true;
        QTest::newRow("opened") << StandInOpener::Kind::Opens << false;
    }

    void webPageSaysWhenItCannotBeOpened()
    {
        QFETCH(StandInOpener::Kind, opener);
        QFETCH(bool, failed);
        showWindow();
        access().notify(device(1, QStringLiteral("10.0.0.21"), DeviceStatus::Online));
        const QString failures = QStringLiteral(
            "SELECT COUNT(*) FROM ErrorEventLog WHERE Description = 'The device web page could "
            "not be opened.'");
        const int logged = db.count(failures);
        StandInOpener standIn(opener);
        QString shown;
        ModalAnswers answers(
            nullptr, {[&](QDialog *d) {
                shown = d->findChild<QLabel *>(QStringLiteral("dialogMessageLabel"))->text();
                d->accept();
            }});
        QTableWidget *grid = access().grid();
        const QPoint name = grid->visualRect(grid->model()->index(access().rowOf(1), 4)).center();
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, name);
        QPushButton *open = access().ui()->openWebPageButton;
        QTRY_VERIFY(open->isVisible() && open->isEnabled());
        QTest::mouseClick(open, Qt::LeftButton);
        QTRY_COMPARE(standIn.calls().size() + (opener == StandInOpener::Kind::CannotRun), 1);
        if (failed) {
            QTRY_COMPARE(answers.seen, QStringList{"MessageDialog"});
            // Without a browser the user is told the address to type.
            QCOMPARE(shown, XmlInterface::instance()
                                ->getValue(QStringLiteral("IDS_String"),
                                           QStringLiteral("webPageNotOpened"))
                                .arg(QStringLiteral("The device web page could not be opened."),
                                     QStringLiteral("http://10.0.0.21/")));
            QVERIFY(shown.contains("http://10.0.0.21/"));
            QCOMPARE(db.count(failures), logged + 1);
        } else {
            QCOMPARE(standIn.calls(), QStringList{"http://10.0.0.21/"});
            QTest::qWait(100);
            QVERIFY(answers.seen.isEmpty());
            QCOMPARE(db.count(failures), logged);
        }
        QVERIFY2(answers.problems.isEmpty(), qPrintable(answers.problems.join(", ")));
    }

    void manualAddResultDialog_data()
    {
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QString>("dialog");
        QTest::newRow("three found") << "3|10.0.0.1|10.0.0.9"
                                     << "AddDeviceResponseDialog";
        QTest::newRow("none found") << "0|10.0.0.1|10.0.0.9"
                                    << "NoDeviceResponseDialog";
        QTest::newRow("failed run") << ""
                                    << "NoDeviceResponseDialog";
    }

    void manualAddResultDialog()
    {
        QFETCH(QString, summary);
        QFETCH(QString, dialog);
        ModalAnswers answers(nullptr, {[](QDialog *d) { d->accept(); }});
        access().manualAddFinished(summary);
        QCOMPARE(answers.seen, QStringList{dialog});
        QVERIFY(access().ui()->addNewDeviceButton->isEnabled());
        QCOMPARE(access().ui()->showDeviceGroupComboBox->currentIndex(), 0);
    }

    // build/artifacts/devices/<factor>x/<name>.png, for people to look at;
    // ctest also runs the screenshots at QT_SCALE_FACTOR 2.
    void saveScreen(const char *name)
    {
        const int factor = qMax(
            1, qRound(qEnvironmentVariable("QT_SCALE_FACTOR", QStringLiteral("1")).toDouble()));
        const QString folder =
            QStringLiteral(OVEXA_BINARY_DIR "/artifacts/devices/%1x").arg(factor);
        QVERIFY(QDir().mkpath(folder));
        MainWindow *w = fixture->window();
        const QImage shot = w->grab().toImage();
        QCOMPARE(shot.size(), w->size() * factor);
        QVERIFY(shot.save(folder + '/' + QLatin1String(name) + ".png"));
    }

    void gridScreenshot()
    {
        for (int id = 1; id <= 8; ++id)
            access().notify(device(id, QStringLiteral("10.0.0.%1").arg(id), 1 + id % 6));
        access().check(1, true);
        MainWindow *w = fixture->window();
        w->resize(1280, 800);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        access().spinner();
        saveScreen("grid");
    }

    // The advanced fields open over many rows, scrolled to the last one,
    // which restarts: the panel's busy line says so.
    void advancedSearchScreenshot()
    {
        QCOMPARE(storeDevices(20).size(), 20);
        MainWindow *w = fixture->window();
        w->resize(1280, 1024);
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w));
        Ui::MainWindow *ui = access().ui();
        QTableWidget *grid = access().grid();
        QTest::mouseClick(ui->advanceSearchToggleBtn, Qt::LeftButton);
        clickCell(0, 4);
        QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
        const int last = grid->rowCount() - 1;
        access().setStatus(last - 2, DeviceStatus::FirmwareUpdateRunning, 0);
        access().setStatus(last, DeviceStatus::OperationRunning, CommandId::RestartDevice);
        grid->horizontalScrollBar()->setValue(0);
        access().spinner();
        QCOMPARE(ui->deviceBusyLabel->text(), QStringLiteral("Restarting"));
        saveScreen("advanced-search");
        const QStringList clipped = textsThatDoNotFit(ui->manageDeviceTabPaneWidget);
        QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join('\n')));
        db.run("DELETE FROM Device");
    }
};

QTEST_MAIN(TestDeviceGrid)
#include "test_device_grid.moc"

// Fills the device grid with as many devices as the argument says (5,000 when
// none is given) in a shown window, then refreshes 50 of them at once through
// the refresh processor, as the Refresh button does: their addresses are
// silent, so the processor's workers (as many at once as the string table
// allows) settle them offline.
// Prints the fill time (shown to last row in), the time the fill's ticks wait
// by design (ticks x 10 ms), and the longest stall of the GUI thread (largest
// gap of a 5 ms heartbeat) for both. As a reference, the same rows' texts go
// first into a plain table of the same columns in one pass, in the same run.
// Enters a network namespace of its own (root needed): the workers' probes go
// nowhere else.
#include "app/base/Timing.h"
#include "database/DatabaseController.h"
#include "request/command/CommandId.h"
#include "request/command/Enumerations.h"
#include "support/DatabaseFixture.h"
#include "support/MainWindowFixture.h"
#include "support/PrivateNetwork.h"
#include "support/StallMeter.h"
#include "ui_mainwindow.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTableWidget>

#include <cstdio>

class MainWindowTestAccess
{
public:
    explicit MainWindowTestAccess(MainWindow *w) : w(w) {}
    void startFill(const QList<Command> &commands) const
    {
        w->startupCommands = commands;
        w->fillPosition = -1;
        w->fillBatchSize = 1;
        w->fillTimer.start(10);
    }
    bool filling() const { return w->fillTimer.isActive(); }
    QTimer *fillTimer() const { return &w->fillTimer; }
    int rows() const { return w->ui->deviceGridTable->rowCount(); }
    int status(int id) const { return w->rowStatus(w->rowOfDevice(id)); }
    // As the Refresh button shows a row it refreshes.
    void markChecking(int id) const { w->setRowStatus(w->rowOfDevice(id), DeviceStatus::Checking); }

private:
    MainWindow *w;
};

namespace {

Command device(int id, int status)
{
    const QString ip =
        QStringLiteral("10.%1.%2.%3").arg(id / 65536).arg(id / 256 % 256).arg(id % 256);
    DeviceInfo info;
    info.setIpAddress(ip);
    info.setDeviceName(QStringLiteral("Device %1").arg(id));
    info.setModelName(QStringLiteral("M%1").arg(id % 7));
    info.setFirmwareVersion(QStringLiteral("1.%1").arg(id % 5));
    DeviceRecord record;
    record.setDeviceId(id);
    record.setStatus(status);
    record.setDeviceTypeId(DeviceType::Camera);
    record.setDeviceInfo(info);
    Command c;
    c.setCommandId(CommandId::Refresh);
    c.setDeviceRecord(record);
    return c;
}

// The cells a plain fill writes: every column of the grid, as text.
QStringList rowTexts(const Command &c)
{
    const DeviceRecord &record = c.deviceRecord();
    const DeviceInfo &info = record.deviceInfo();
    const auto flag = [](bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); };
    return {QString(),
            QString(),
            QString(),
            info.ipAddress(),
            info.deviceName(),
            info.macAddress(),
            info.modelName(),
            info.firmwareVersion(),
            info.serialNumber(),
            QStringLiteral("Camera"),
            QStringLiteral("deviceId_%1").arg(record.deviceId()),
            record.groupName(),
            QString::number(uint(info.dhcpMode())),
            info.subnetMask(),
            info.gateway(),
            info.dnsServer(),
            flag(record.allDevices()),
            flag(record.newDevices()),
            flag(record.noGroup()),
            flag(record.isProblemDevice()),
            flag(record.recentDevices()),
            record.discoveredDate(),
            record.updatedDate(),
            QString::number(quint32(record.intIpAddress())),
            QString::number(record.status())};
}

// The reference: a shown table of the grid's columns (the same ones hidden)
// filled in one pass, one item per cell, until it has painted.
qint64 plainTableFillMs(const QList<Command> &commands)
{
    constexpr int Columns = 25;
    QTableWidget table(0, Columns);
    for (int column = 10; column < Columns; ++column)
        table.setColumnHidden(column, true);
    table.resize(1280, 800);
    table.show();
    if (!QTest::qWaitForWindowExposed(&table))
        return -1;
    QElapsedTimer timer;
    timer.start();
    table.setRowCount(int(commands.size()));
    for (int row = 0; row < commands.size(); ++row) {
        const QStringList texts = rowTexts(commands.at(row));
        for (int column = 0; column < Columns; ++column)
            table.setItem(row, column, new QTableWidgetItem(texts.at(column)));
    }
    QCoreApplication::processEvents();
    return timer.elapsed();
}

} // namespace

int main(int argc, char **argv)
{
    QString why;
    // The refreshed devices' addresses (10.0.0.x) are routed into the
    // loopback and dropped.
    if (!PrivateNetwork::enterWithSilentSubnet(QStringLiteral("10.0.0.0/24"), &why)) {
        std::fprintf(stderr, "%s\n", qPrintable(why));
        return 1;
    }
    QApplication app(argc, argv);
    const int devices = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 5000;
    if (devices < 50) {
        std::fprintf(stderr, "usage: bench_grid [devices, at least 50]\n");
        return 2;
    }
    Timing::setInstance(std::make_shared<ScaledTiming>(0.02));
    DatabaseFixture db;
    if (!db.setUp() || DatabaseFixture::makeProject(QStringLiteral("Bench")) <= 0) {
        std::fprintf(stderr, "no fixture database\n");
        return 1;
    }
    constexpr int Refreshed = 50;
    MainWindowFixture fixture(db.directory());
    MainWindow *window = fixture.window();
    window->getController()->openProject(QStringLiteral("admin"),
                                         QLatin1String(DatabaseFixture::AdminPassword),
                                         QStringLiteral("Bench"), 1);
    // The refreshed devices are stored; their ids are those of the first rows.
    QStringList refreshIds;
    for (int i = 1; i <= Refreshed; ++i) {
        Command stored = device(0, DeviceStatus::Online);
        DeviceRecord record = stored.deviceRecord();
        DeviceInfo info = record.deviceInfo();
        info.setIpAddress(QStringLiteral("10.0.0.%1").arg(i));
        record.setDeviceInfo(info);
        stored.setDeviceRecord(record);
        if (DatabaseController().InsertDevice(stored) != 0 || stored.deviceId() != i) {
            std::fprintf(stderr, "device %d not stored\n", i);
            return 1;
        }
        refreshIds << QString::number(i);
    }
    window->loadProject();
    window->resize(1280, 800);
    window->show();
    if (!QTest::qWaitForWindowExposed(window)) {
        std::fprintf(stderr, "the window was not shown\n");
        return 1;
    }

    StallMeter stalls(5);

    QList<Command> startup;
    for (int id = 1; id <= devices; ++id)
        startup << device(id, DeviceStatus::Checking);
    const qint64 plainMs = plainTableFillMs(startup);
    MainWindowTestAccess access(window);
    int ticks = 0;
    QObject::connect(access.fillTimer(), &QTimer::timeout, [&] { ++ticks; });
    QElapsedTimer fill;
    stalls.start();
    fill.start();
    access.startFill(startup);
    while (access.rows() < devices || access.filling())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const qint64 fillMs = fill.elapsed();
    const qint64 fillStallMs = stalls.longestMs();
    auto settled = [&] {
        for (int id = 1; id <= Refreshed; ++id)
            if (access.status(id) != DeviceStatus::Offline)
                return false;
        return true;
    };
    // The fill's end started the processors: the stored devices' first
    // refresh ends first.
    QElapsedTimer first;
    first.start();
    while (!settled() && first.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QTest::qWait(500);

    stalls.restart();
    QElapsedTimer results;
    results.start();
    for (int id = 1; id <= Refreshed; ++id)
        access.markChecking(id);
    if (window->getController()->refresh(refreshIds.join(QLatin1Char('|'))) != 0) {
        std::fprintf(stderr, "the refresh was refused\n");
        return 1;
    }
    while (!settled() && results.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const qint64 resultsMs = results.elapsed();
    QTest::qWait(300);
    const qint64 tickWaitMs = qint64(ticks) * access.fillTimer()->interval();
    std::printf("fill of %d devices: %lld ms (%d ticks, %lld ms of them waits), longest stall "
                "%lld ms; plain table %lld ms; (fill - waits) / plain %.2f\n",
                devices, static_cast<long long>(fillMs), ticks, static_cast<long long>(tickWaitMs),
                static_cast<long long>(fillStallMs), static_cast<long long>(plainMs),
                plainMs > 0 ? double(fillMs - tickWaitMs) / double(plainMs) : 0.0);
    std::printf("%d refresh results%s after %lld ms: longest stall %lld ms\n", Refreshed,
                settled() ? "" : " (not all arrived)", static_cast<long long>(resultsMs),
                static_cast<long long>(stalls.longestMs()));
    Timing::setInstance(nullptr);
    return settled() ? 0 : 1;
}

// Fills the device grid with 5,000 devices in a shown window, then hands it
// 50 refresh results at once. Prints the fill time (shown to last row in) and
// the longest stall of the GUI thread (largest gap of a 5 ms heartbeat).
// Run inside a private network namespace: the fill's end starts the processors.
#include "request/CommandId.h"
#include "request/Enumerations.h"
#include "tests/database/DatabaseFixture.h"
#include "tests/shell/MainWindowFixture.h"
#include "ui_mainwindow.h"

#include <QApplication>
#include <QElapsedTimer>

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
    int rows() const { return w->ui->deviceGridTable->rowCount(); }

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

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    DatabaseFixture db;
    if (!db.setUp() || DatabaseFixture::makeProject(QStringLiteral("Bench")) <= 0) {
        std::fprintf(stderr, "no fixture database\n");
        return 1;
    }
    MainWindowFixture fixture(db.directory());
    MainWindow *window = fixture.window();
    window->getController()->openProject(QStringLiteral("admin"),
                                         QLatin1String(DatabaseFixture::AdminPassword),
                                         QStringLiteral("Bench"), 1);
    window->loadProject();
    window->resize(1280, 800);
    window->show();
    QTest::qWaitForWindowExposed(window);

    QElapsedTimer sinceBeat;
    qint64 longestGapMs = 0;
    QTimer heartbeat;
    heartbeat.setInterval(5);
    QObject::connect(&heartbeat, &QTimer::timeout,
                     [&] { longestGapMs = qMax(longestGapMs, sinceBeat.restart()); });

    constexpr int Devices = 5000;
    QList<Command> startup;
    for (int id = 1; id <= Devices; ++id)
        startup << device(id, DeviceStatus::Checking);
    MainWindowTestAccess access(window);
    QElapsedTimer fill;
    sinceBeat.start();
    heartbeat.start();
    fill.start();
    access.startFill(startup);
    while (access.rows() < Devices || access.filling())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const qint64 fillMs = fill.elapsed();
    const qint64 fillStallMs = longestGapMs;

    longestGapMs = 0;
    sinceBeat.restart();
    QElapsedTimer results;
    results.start();
    for (int id = 1; id <= 50; ++id)
        QMetaObject::invokeMethod(window, "handleNotification", Qt::QueuedConnection,
                                  Q_ARG(Command, device(id * 97, DeviceStatus::Online)));
    QTest::qWait(300);
    std::printf("fill of %d devices: %lld ms, longest stall %lld ms\n", Devices,
                static_cast<long long>(fillMs), static_cast<long long>(fillStallMs));
    std::printf("50 refresh results: longest stall %lld ms\n",
                static_cast<long long>(longestGapMs));
    return 0;
}

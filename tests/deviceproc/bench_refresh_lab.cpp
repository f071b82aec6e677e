// RefreshDevice of every lab device through the Controller, with the real
// waits and the default limit of 10 refresh workers. Reports the wall time
// until every device has its final state and the GUI thread's longest stall
// (the worst lateness of a 10 ms timer). Run it through
// `scripts/lab --devices 50 -- build/tests/deviceproc/bench_refresh_lab`.

#include "support/LabDevices.h"

#include "device/DeviceRefreshProcessor.h"
#include "request/Controller.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSet>
#include <QTimer>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (!SimulatedDevice::inLab()) {
        std::fprintf(stderr, "run it through scripts/lab\n");
        return 2;
    }
    DatabaseFixture db;
    if (!DeviceWorkFixture::prepareProject(db, "bench"))
        return 1;
    std::vector<std::unique_ptr<SimulatedDevice>> devices;
    QList<int> ids;
    QString why;
    if (!LabDevices::storeAll(devices, ids, &why)) {
        std::fprintf(stderr, "%s\n", qPrintable(why));
        return 1;
    }

    Controller controller;
    auto *refresh = qobject_cast<DeviceRefreshProcessor *>(controller.getDeviceRefreshProcessor());
    QSet<int> done;
    QElapsedTimer wall;
    qint64 finishedAt = -1;
    QObject::connect(refresh, &EventNotifier::notifyEvent, &app, [&](Command command) {
        if (command.deviceRecord().status() == DeviceStatus::Checking)
            return; // a part stored on the way
        done.insert(command.deviceId());
        if (done.size() == ids.size() && finishedAt < 0) {
            finishedAt = wall.elapsed();
            app.quit();
        }
    });

    // The GUI thread's stalls: how late a 10 ms timer fires.
    QElapsedTimer tick;
    qint64 worstLateness = 0;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    QObject::connect(&probe, &QTimer::timeout, &app,
                     [&] { worstLateness = qMax(worstLateness, tick.restart() - 10); });

    controller.initApp();
    QTimer::singleShot(0, &app, [&] {
        tick.start();
        probe.start(10);
        wall.start();
        controller.refreshDevice(LabDevices::joined(ids));
    });
    QTimer::singleShot(600000, &app, &QCoreApplication::quit);
    app.exec();
    controller.closeApplication(0);

    std::printf("devices: %lld, refresh limit: %d\n", static_cast<long long>(ids.size()),
                refresh->workerLimit());
    std::printf("refreshed: %lld, wall time: %lld ms\n", static_cast<long long>(done.size()),
                static_cast<long long>(finishedAt));
    std::printf("GUI thread's longest stall: %lld ms\n", static_cast<long long>(worstLateness));
    std::printf("devices stored: %d\n", db.count("SELECT COUNT(*) FROM Device"));
    db.tearDown();
    return finishedAt < 0 ? 1 : 0;
}

// A parallel firmware update of 20 devices that accept the package and then
// stay silent: each worker ends "offline", and the processor settles it with
// one echo request that waits the full second (the devices' addresses are
// routed into the loopback and dropped). Prints the longest stall of a 10 ms
// timer on the thread that runs the processor (the GUI thread in the
// program) while the outcomes arrive.
// The device call itself is stood in for: it ends as a device that went
// silent after accepting the update leaves it. Real waits, real echo.
// Enters a network namespace of its own (root needed).
#include "app/base/Timing.h"
#include "device/DeviceWorker.h"
#include "firmware/FirmwareRequestProcessor.h"
#include "request/command/CommandId.h"
#include "request/command/Enumerations.h"
#include "support/DatabaseFixture.h"
#include "support/PackageMaker.h"
#include "support/PrivateNetwork.h"
#include "support/StallMeter.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

namespace {
constexpr int Devices = 20;

class SilentAfterAccepting : public DeviceWorker
{
protected:
    void updateFirmware() override
    {
        command.setDeviceStatus(DeviceStatus::Offline);
        ErrorInfo error;
        error.setCode(28);
        error.setDescription(QStringLiteral("no answer after the update"));
        command.setErrorInfo(error);
    }
};

class Processor : public FirmwareRequestProcessor
{
protected:
    DeviceRequestThread *createWorker() override { return new SilentAfterAccepting; }
};
} // namespace

int main(int argc, char **argv)
{
    QString why;
    if (!PrivateNetwork::enterWithSilentSubnet(QStringLiteral("10.0.0.0/24"), &why)) {
        std::fprintf(stderr, "%s\n", qPrintable(why));
        return 1;
    }
    QCoreApplication app(argc, argv);
    DatabaseFixture db;
    const int project = db.setUp() ? DatabaseFixture::makeProject(QStringLiteral("Bench")) : 0;
    if (project <= 0) {
        std::fprintf(stderr, "no fixture database\n");
        return 1;
    }
    DatabaseFixture::useProject(project);
    if (!PackageMaker::writeFiles(AppPaths::firmwareFolder(),
                                  {{QStringLiteral("QN210-1.8.0.ppm"), QByteArray("package")},
                                   {QStringLiteral("QN210-1.8.0/Manifest.xml"),
                                    PackageMaker::manifest(QStringLiteral("1.8.0"))}})) {
        std::fprintf(stderr, "no package\n");
        return 1;
    }
    QStringList ids, versions;
    for (int i = 1; i <= Devices; ++i) {
        DeviceInfo info;
        info.setIpAddress(QStringLiteral("10.0.0.%1").arg(i));
        info.setModelName(QStringLiteral("QN210"));
        info.setFirmwareVersion(QStringLiteral("1.7.0"));
        info.setMacAddress(QStringLiteral("02:00:00:00:01:%1").arg(i, 2, 16, QLatin1Char('0')));
        DeviceRecord record;
        record.setDeviceInfo(info);
        record.setStatus(DeviceStatus::Online);
        Command stored;
        stored.setDeviceRecord(record);
        if (DatabaseController().InsertDevice(stored) != 0) {
            std::fprintf(stderr, "device %d not stored\n", i);
            return 1;
        }
        ids << QString::number(stored.deviceId());
        versions << QStringLiteral("1.8.0");
    }

    Processor processor;
    StallMeter stalls(10);
    Command update;
    update.setCommandId(CommandId::UpdateFirmware);
    update.setArguments(ids.join(QLatin1Char('|')) + QStringLiteral("|PARALLEL|") +
                        versions.join(QLatin1Char('|')) + QStringLiteral("||0"));
    QElapsedTimer all;
    all.start();
    stalls.start();
    if (processor.processRequest(update) != 0) {
        std::fprintf(stderr, "the update was refused\n");
        return 1;
    }
    const auto done = [&] { return processor.runningCount() == 0 && processor.queuedCount() == 0; };
    while (!done() && all.elapsed() < 120000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const qint64 allMs = all.elapsed();
    // One more beat after the last outcome: a stall that ends the run counts.
    QElapsedTimer tail;
    tail.start();
    while (tail.elapsed() < 50)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    int offline = 0;
    for (const QString &id : ids) {
        Command c;
        c.setDeviceId(id.toInt());
        if (DatabaseController().getDevice(c) == 0 &&
            c.deviceRecord().status() == DeviceStatus::Offline)
            ++offline;
    }
    std::printf("%d silent devices settled (%d stored offline) after %lld ms: longest stall of "
                "a 10 ms timer %lld ms\n",
                Devices, offline, static_cast<long long>(allMs),
                static_cast<long long>(stalls.longestMs()));
    db.tearDown();
    return done() && offline == Devices ? 0 : 1;
}

#pragma once

// What the worker and processor tests share: devices stored in the fixture
// database, and a worker run to its end on its own thread.

#include "support/DatabaseFixture.h"
#include "support/TestCamera.h"

#include "database/DatabaseController.h"
#include "database/DatabaseWorker.h"
#include "discovery/DiscoveryWorker.h"
#include "request/command/Command.h"
#include "request/command/CommandId.h"
#include "request/command/Enumerations.h"

#include <QDir>
#include <QMutex>
#include <memory>

namespace DeviceWorkFixture {

// The fixture database with a project `name` made current, and the folder
// that snapshots are written to.
inline bool prepareProject(DatabaseFixture &db, const QString &name)
{
    return db.setUp() && DatabaseFixture::makeProject(name) > 0 &&
           QDir(db.directory()).mkpath(QStringLiteral("videofile"));
}

// The test camera at `address` (open login), stored with `status`; its
// Command as stored (device id set), or a Command with device id 0.
inline Command storeDevice(const QString &address, const QString &mac, int status,
                           const QString &firmware = QStringLiteral("1.7.0"))
{
    Command command;
    DeviceRecord record = TestCamera::record(address);
    DeviceInfo info = record.deviceInfo();
    info.setMacAddress(mac);
    info.setDeviceName(QStringLiteral("Stored name"));
    info.setManufacturer(QStringLiteral("Orvane"));
    info.setModelDescription(QStringLiteral("Orvane IP Camera"));
    info.setFirmwareVersion(firmware);
    info.setSubnetMask(QStringLiteral("255.0.0.0"));
    info.setGateway(QStringLiteral("127.0.0.1"));
    info.setDnsServer(QStringLiteral("10.0.0.53"));
    info.setDhcpMode(0);
    record.setDeviceInfo(info);
    record.setStatus(status);
    command.setDeviceRecord(record);
    if (DatabaseController().InsertDevice(command) != 0)
        command.setDeviceId(0);
    else
        DatabaseController().getDevice(command);
    return command;
}

// Marks the stored `device` as a firmware update marks it when it begins
// (busy, update not yet confirmed), as another thread would while a refresh
// of it runs; true when the row was written.
inline bool markUpdating(const Command &device)
{
    Command update = device;
    return DatabaseController().updateDeviceWith(update, [](DeviceRecord &record) {
        record.setStatus(DeviceStatus::OperationRunning);
        record.setIsFirmwareUpdateFailed(true);
    }) == 0;
}

// What a worker sent while it ran, in order.
struct WorkerSignals
{
    QMutex mutex;
    QList<QPair<QString, Command>> sent;
    void add(const char *name, const Command &command)
    {
        QMutexLocker lock(&mutex);
        sent << qMakePair(QString::fromLatin1(name), command);
    }
    int count(const QString &name)
    {
        QMutexLocker lock(&mutex);
        int n = 0;
        for (const auto &entry : std::as_const(sent))
            n += entry.first == name;
        return n;
    }
};

// Runs `command` on a worker of its own to the end; its Command afterwards.
inline Command runWorker(const Command &command, WorkerSignals *seen = nullptr)
{
    // The worker that the processor of the Command's id makes.
    std::unique_ptr<DeviceRequestThread> made;
    if (command.commandId() == CommandId::AddDiscoveredDevice)
        made = std::make_unique<DiscoveryWorker>();
    else if (command.commandId() == CommandId::MarkDevicesForRefresh)
        made = std::make_unique<DatabaseWorker>();
    else
        made = std::make_unique<DeviceWorker>();
    DeviceRequestThread &worker = *made;
    if (seen) {
        QObject::connect(
            &worker, &DeviceRequestThread::notifyDeviceUpdates, &worker,
            [seen](Command c) { seen->add("notifyDeviceUpdates", c); }, Qt::DirectConnection);
        QObject::connect(
            &worker, &DeviceRequestThread::notifyRefresh, &worker,
            [seen](Command c) { seen->add("notifyRefresh", c); }, Qt::DirectConnection);
        QObject::connect(
            &worker, &DeviceRequestThread::notifyError, &worker,
            [seen](Command c) { seen->add("notifyError", c); }, Qt::DirectConnection);
    }
    worker.setCommand(command);
    worker.start();
    worker.wait();
    return worker.getCommand();
}

} // namespace DeviceWorkFixture

#include "request/DeviceRequestThread.h"

#include "app/GeneralUtilities.h"
#include "app/Timing.h"
#include "app/XmlInterface.h"
#include "database/DatabaseController.h"
#include "device/DeviceOperations.h"
#include "discovery/DeviceAdmission.h"
#include "discovery/IcmpPing.h"
#include "request/CommandId.h"
#include "request/Enumerations.h"

DeviceRequestThread::DeviceRequestThread() : QThread(nullptr) {}

DeviceRequestThread::~DeviceRequestThread()
{
    // The run has ended (a worker is deleted only then); taking the lock once
    // more orders everything the run did before the destruction.
    std::lock_guard<std::recursive_mutex> lock(commandMutex);
}

void DeviceRequestThread::setCommand(Command value)
{
    std::lock_guard<std::recursive_mutex> lock(commandMutex);
    cancelHandle = value;
    command.replace(value);
}

Command DeviceRequestThread::getCommand() const
{
    std::lock_guard<std::recursive_mutex> lock(commandMutex);
    return command;
}

void DeviceRequestThread::cancel()
{
    cancelled.store(true, std::memory_order_release);
    cancelHandle.setCancelled(true);
}

bool DeviceRequestThread::isCancelled() const
{
    return cancelled.load(std::memory_order_acquire);
}

void DeviceRequestThread::run()
{
    std::lock_guard<std::recursive_mutex> lock(commandMutex);
    // A worker told to stop before it got here does nothing; so does one whose
    // request was cancelled through another copy while it waited in the queue.
    if (isCancelled() || command.isCancelled())
        return;
    execute();
}

void DeviceRequestThread::execute()
{
    switch (command.commandId()) {
    case CommandId::Refresh:
    case CommandId::RefreshDevice:
        refreshDevice();
        break;
    case CommandId::SetDHCPMode:
        setDHCPMode();
        settleUnreachable();
        break;
    case CommandId::AssignIPAddress:
    case CommandId::SetNetworkSettings:
        setNetworkSettings();
        settleUnreachable();
        break;
    case CommandId::ChangeDeviceName:
        changeDeviceName();
        settleUnreachable();
        break;
    case CommandId::UpdateFirmware:
        updateFirmware();
        settleUnreachable();
        break;
    case CommandId::RestartDevice:
        restartDevice();
        settleUnreachable();
        break;
    case CommandId::RestoreDevice:
        restoreDevice();
        settleUnreachable();
        break;
    case CommandId::UpdateJPEGThumbnail:
        updateJPEGThumbnail();
        break;
    case CommandId::ApplyScript:
        applyScript();
        settleUnreachable();
        break;
    case CommandId::UpdateDeviceCredentials:
        checkDeviceCredentials();
        settleUnreachable();
        break;
    case CommandId::AddDiscoveredDevice:
        if (command.deviceRecord().source() == 3)
            addDiscoveredDevice();
        break;
    case CommandId::MarkDevicesForRefresh:
        markDevicesForRefresh();
        break;
    default:
        break;
    }
}

void DeviceRequestThread::settleUnreachable()
{
    if (isCancelled() || command.deviceRecord().status() != DeviceStatus::Offline)
        return;
    if (IcmpPing::ping(command.deviceRecord().deviceInfo().ipAddress()))
        return; // no answer: unreachable it is
    command.setDeviceStatus(DeviceStatus::Error);
    ErrorInfo error = command.errorInfo();
    error.setCode(ErrorCode::DeviceDetailsInaccessible);
    error.setDescription(XmlInterface::instance()->getValue(
        QStringLiteral("ControllerModule"), QStringLiteral("DeviceDetailsInaccessible")));
    command.setErrorInfo(error);
}

void DeviceRequestThread::setDHCPMode()
{
    DeviceOperations().setDHCPMode(&command);
}

void DeviceRequestThread::setNetworkSettings()
{
    DeviceOperations().setNetworkSettings(&command);
}

void DeviceRequestThread::changeDeviceName()
{
    // The argument holds the name-setting script the processor made from the
    // template, "|" and the new name.
    DeviceOperations().applyScript(&command);
}

void DeviceRequestThread::updateFirmware()
{
    DeviceOperations().processFirmwareUpdate(&command);
}

void DeviceRequestThread::restartDevice()
{
    DeviceOperations().restartDevice(&command);
}

void DeviceRequestThread::restoreDevice()
{
    DeviceOperations().restoreDevice(&command);
}

void DeviceRequestThread::checkDeviceCredentials()
{
    // The processor stored the new login and read the device with it.
    DeviceOperations().getXMLLocation(&command);
}

void DeviceRequestThread::applyScript()
{
    DeviceOperations operations;
    if (!operations.applyScript(&command) || isCancelled())
        return;
    // A script may restart the device: wait until it answers again. The
    // worker's Command keeps the upload's outcome.
    Command poll = command;
    if (operations.getFirmwareVersion(&poll))
        return;
    for (int attempt = 0; attempt < 6; ++attempt) {
        if (!Timing::instance().sleep(10000, [this] { return command.isCancelled(); }) ||
            isCancelled())
            return;
        poll.setErrorInfo(ErrorInfo());
        const bool answered = operations.getFirmwareVersion(&poll);
        poll.setResult(QString());
        if (answered || isCancelled())
            return;
    }
}

void DeviceRequestThread::addDiscoveredDevice()
{
    command.setArguments(GeneralUtilities::getDeviceDetailTags());
    command.setResult(QString());
    DeviceOperations().getXMLFile(&command);
    if (isCancelled() || command.errorInfo().code() != 0) {
        command.setDeviceId(0);
        return;
    }
    GeneralUtilities::setDeviceDetails(command);
    if (!DeviceAdmission::isManaged(command.deviceRecord().deviceInfo())) {
        command.setDeviceId(0);
        return;
    }
    command.setDeviceStatus(DeviceStatus::Checking);
    DatabaseController database;
    const int code = database.InsertDevice(command);
    if (code == 0) {
        const QStringList flags =
            GeneralUtilities::instance()->getAuditingPreferences(command, Enumerations::Device);
        if (GeneralUtilities::isAudited(flags, Enumerations::Device, 6)) {
            const DeviceInfo info = command.deviceRecord().deviceInfo();
            const QString text = XmlInterface::instance()
                                     ->getValue(QStringLiteral("ActivityLogText"),
                                                Enumerations::activityKey(Enumerations::Device, 6))
                                     .arg(info.modelName(), info.macAddress());
            GeneralUtilities::logActivity(command, Enumerations::Device, text);
        }
        return;
    }
    if (code == ErrorCode::InvalidArgument) {
        // Stored already under this MAC address: the device may have moved or
        // come back.
        DeviceAdmission::takeOverKnownDevice(command, DeviceAdmission::ssdpAnswerRules());
        return;
    }
    command.setDeviceId(0);
}

void DeviceRequestThread::markDevicesForRefresh()
{
    const QStringList ids = FieldList::split(command.arguments());
    DatabaseController database;
    for (const QString &id : ids) {
        if (isCancelled())
            return;
        Command device = command;
        device.setDeviceId(id.toInt());
        // Decided under the database lock: a device that became busy since
        // is left to the work that runs on it.
        bool busy = false;
        const int code = database.updateDeviceWith(device, [&busy](DeviceRecord &record) {
            busy = record.status() == DeviceStatus::Checking ||
                   record.status() == DeviceStatus::OperationRunning;
            if (!busy)
                record.setStatus(DeviceStatus::Checking);
        });
        if (code != 0) {
            device.setDeviceId(id.toInt());
            GeneralUtilities::logDeviceDetailsInaccessible(device);
            emit notifyError(device);
            continue;
        }
        if (!busy)
            emit notifyRefresh(device);
    }
}

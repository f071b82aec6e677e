#include "device/DeviceWorker.h"

#include "app/base/TableText.h"
#include "app/base/Timing.h"
#include "device/DeviceOperations.h"
#include "discovery/icmp/IcmpPing.h"
#include "request/command/CommandId.h"
#include "request/command/Enumerations.h"

void DeviceWorker::execute()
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
    default:
        break;
    }
}

void DeviceWorker::settleUnreachable()
{
    if (isCancelled() || command.deviceRecord().status() != DeviceStatus::Offline)
        return;
    if (IcmpPing::ping(command.deviceRecord().deviceInfo().ipAddress()))
        return; // no answer: unreachable it is
    command.setDeviceStatus(DeviceStatus::Error);
    ErrorInfo error = command.errorInfo();
    error.setCode(ErrorCode::DeviceDetailsInaccessible);
    error.setDescription(tableText(TextSection::ControllerModule, "DeviceDetailsInaccessible"));
    command.setErrorInfo(error);
}

void DeviceWorker::changeDeviceName()
{
    // The argument holds the name-setting script the processor made from the
    // template, "|" and the new name.
    DeviceOperations().applyScript(&command);
}

void DeviceWorker::checkDeviceCredentials()
{
    // The processor stored the new login and read the device with it.
    DeviceOperations().getXMLLocation(&command);
}

void DeviceWorker::applyScript()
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
        if (!Timing::instance()->sleep(10000, [this] { return command.isCancelled(); }) ||
            isCancelled())
            return;
        poll.setErrorInfo(ErrorInfo());
        const bool answered = operations.getFirmwareVersion(&poll);
        poll.setResult(QString());
        if (answered || isCancelled())
            return;
    }
}

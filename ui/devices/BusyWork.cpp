#include "ui/devices/BusyWork.h"

#include "app/base/XmlInterface.h"
#include "request/command/CommandId.h"
#include "request/command/Enumerations.h"

namespace BusyWork {

int ofCommand(int commandId)
{
    switch (commandId) {
    case CommandId::SetDHCPMode:
    case CommandId::AssignIPAddress:
    case CommandId::ChangeDeviceName:
    case CommandId::SetNetworkSettings:
    case CommandId::UpdateFirmware:
    case CommandId::RestartDevice:
    case CommandId::RestoreDevice:
    case CommandId::ApplyScript:
    case CommandId::UpdateDeviceCredentials:
        return commandId;
    default:
        return 0;
    }
}

QString text(int status, int work)
{
    XmlInterface *texts = XmlInterface::instance();
    switch (status) {
    case DeviceStatus::Checking:
        return texts->getValue(QStringLiteral("ToolTip"), QStringLiteral("busyCheckingDevice"));
    case DeviceStatus::FirmwareUpdateRunning:
        return texts->getValue(QStringLiteral("ToolTip"), QStringLiteral("busyUpdatingFirmware"));
    case DeviceStatus::FirmwareUpdateQueued:
        return texts->getValue(QStringLiteral("ToolTip"), QStringLiteral("busyFirmwareQueued"));
    case DeviceStatus::OperationRunning:
        break;
    default:
        return {};
    }
    switch (work) {
    case CommandId::RestartDevice:
        return texts->getValue(QStringLiteral("ToolTip"), QStringLiteral("busyRestarting"));
    case CommandId::RestoreDevice:
        return texts->getValue(QStringLiteral("ToolTip"), QStringLiteral("busyFactoryReset"));
    case CommandId::SetDHCPMode:
    case CommandId::AssignIPAddress:
    case CommandId::SetNetworkSettings:
        return texts->getValue(QStringLiteral("ToolTip"), QStringLiteral("busyNetworkSettings"));
    case CommandId::ChangeDeviceName:
        return texts->getValue(QStringLiteral("ToolTip"), QStringLiteral("busyRenaming"));
    case CommandId::UpdateFirmware:
        return texts->getValue(QStringLiteral("ToolTip"), QStringLiteral("busyUpdatingFirmware"));
    case CommandId::ApplyScript:
        return texts->getValue(QStringLiteral("ToolTip"), QStringLiteral("busyRunningScript"));
    case CommandId::UpdateDeviceCredentials:
        return texts->getValue(QStringLiteral("ToolTip"), QStringLiteral("busyCheckingLogin"));
    default:
        return texts->getValue(QStringLiteral("ToolTip"), QStringLiteral("busyWorking"));
    }
}

} // namespace BusyWork

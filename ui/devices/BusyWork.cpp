#include "ui/devices/BusyWork.h"

#include "app/base/TableText.h"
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
    switch (status) {
    case DeviceStatus::Checking:
        return tableText(TextSection::ToolTip, "busyCheckingDevice");
    case DeviceStatus::FirmwareUpdateRunning:
        return tableText(TextSection::ToolTip, "busyUpdatingFirmware");
    case DeviceStatus::FirmwareUpdateQueued:
        return tableText(TextSection::ToolTip, "busyFirmwareQueued");
    case DeviceStatus::OperationRunning:
        break;
    default:
        return {};
    }
    switch (work) {
    case CommandId::RestartDevice:
        return tableText(TextSection::ToolTip, "busyRestarting");
    case CommandId::RestoreDevice:
        return tableText(TextSection::ToolTip, "busyFactoryReset");
    case CommandId::SetDHCPMode:
    case CommandId::AssignIPAddress:
    case CommandId::SetNetworkSettings:
        return tableText(TextSection::ToolTip, "busyNetworkSettings");
    case CommandId::ChangeDeviceName:
        return tableText(TextSection::ToolTip, "busyRenaming");
    case CommandId::UpdateFirmware:
        return tableText(TextSection::ToolTip, "busyUpdatingFirmware");
    case CommandId::ApplyScript:
        return tableText(TextSection::ToolTip, "busyRunningScript");
    case CommandId::UpdateDeviceCredentials:
        return tableText(TextSection::ToolTip, "busyCheckingLogin");
    default:
        return tableText(TextSection::ToolTip, "busyWorking");
    }
}

} // namespace BusyWork

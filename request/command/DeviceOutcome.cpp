#include "request/command/DeviceOutcome.h"

#include "request/command/Enumerations.h"

namespace DeviceOutcome {

void clearMarks(DeviceRecord &record)
{
    record.setOffline(false);
    record.setIsFirmwareUpdateFailed(false);
    record.setIsDeviceConfigureFailed(false);
    record.setIsOtherSettingsFailed(false);
    record.setIsProblemDevice(false);
}

void markOffline(DeviceRecord &record, const ProjectParameters &project)
{
    record.setOffline(true);
    if (project.offlineStatus())
        record.setIsProblemDevice(true);
}

void markFailed(DeviceRecord &record, Failure failure, const ProjectParameters &project)
{
    bool problem = false;
    switch (failure) {
    case Failure::FirmwareUpdate:
        record.setIsFirmwareUpdateFailed(true);
        problem = project.firmwareUpdateStatus();
        break;
    case Failure::DeviceConfiguration:
        record.setIsDeviceConfigureFailed(true);
        problem = project.deviceConfigurationStatus();
        break;
    case Failure::OtherSettings:
        record.setIsOtherSettingsFailed(true);
        problem = project.otherSettingsStatus();
        break;
    }
    if (problem)
        record.setIsProblemDevice(true);
}

void settle(DeviceRecord &record, int status, Failure errorFailure,
            const ProjectParameters &project)
{
    record.setStatus(status);
    clearMarks(record);
    switch (status) {
    case DeviceStatus::Offline:
        markOffline(record, project);
        break;
    case DeviceStatus::Error:
        markFailed(record, errorFailure, project);
        break;
    case DeviceStatus::CredentialsNeeded:
        markFailed(record, Failure::OtherSettings, project);
        break;
    case DeviceStatus::Online:
        record.setUpdatedDate(currentTimeStamp());
        break;
    default:
        break;
    }
}

} // namespace DeviceOutcome

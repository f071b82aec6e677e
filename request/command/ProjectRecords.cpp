#include "request/command/ProjectRecords.h"

#include "app/base/TableText.h"
#include "request/command/Command.h"

ProjectParameters::ProjectParameters()
    : m_deviceDefaultUserName(defaultDeviceUserName()),
      m_deviceDefaultPassword(defaultDevicePassword())
{
}

QString ProjectParameters::defaultDeviceUserName()
{
    return tableText(TextSection::ControllerModule, "DeviceDefaultUserName");
}

QString ProjectParameters::defaultDevicePassword()
{
    return tableText(TextSection::ControllerModule, "DeviceDefaultPassword");
}

bool ProjectParameters::isProblemDevice(const DeviceRecord &device) const
{
    return (device.isOffline() && m_offlineStatus) ||
           (device.isFirmwareUpdateFailed() && m_firmwareUpdateStatus) ||
           (device.isDeviceConfigureFailed() && m_deviceConfigurationStatus) ||
           (device.isOtherSettingsFailed() && m_otherSettingsStatus);
}

bool ProjectParameters::operator==(const ProjectParameters &o) const
{
    return m_projectId == o.m_projectId && m_projectName == o.m_projectName &&
           m_deviceDefaultUserName == o.m_deviceDefaultUserName &&
           m_deviceDefaultPassword == o.m_deviceDefaultPassword && m_logoutTime == o.m_logoutTime &&
           m_pollingDuration == o.m_pollingDuration && m_timeOutDuration == o.m_timeOutDuration &&
           m_newDeviceDuration == o.m_newDeviceDuration &&
           m_recentDeviceDuration == o.m_recentDeviceDuration &&
           m_purgingDuration == o.m_purgingDuration &&
           m_lastPurgeDateTime == o.m_lastPurgeDateTime && m_showWarning == o.m_showWarning &&
           m_offlineStatus == o.m_offlineStatus &&
           m_firmwareUpdateStatus == o.m_firmwareUpdateStatus &&
           m_deviceConfigurationStatus == o.m_deviceConfigurationStatus &&
           m_otherSettingsStatus == o.m_otherSettingsStatus &&
           m_restartDeviceWarning == o.m_restartDeviceWarning &&
           m_restoreDeviceWarning == o.m_restoreDeviceWarning &&
           m_removeDeviceWarning == o.m_removeDeviceWarning;
}

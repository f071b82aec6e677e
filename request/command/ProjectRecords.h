#pragma once

#include "request/command/ValueField.h"

#include <QString>

class DeviceRecord;

// The open project's settings: its Project row and its VexaConfigurations row.
class ProjectParameters
{
    VALUE_FIELD(int, projectId, setProjectId) = 0;
    VALUE_FIELD(QString, projectName, setProjectName);
    VALUE_FIELD(QString, deviceDefaultUserName, setDeviceDefaultUserName);
    VALUE_FIELD(QString, deviceDefaultPassword, setDeviceDefaultPassword);
    VALUE_FIELD(int, logoutTime, setLogoutTime) = 30;
    VALUE_FIELD(int, pollingDuration, setPollingDuration) = 1;
    VALUE_FIELD(int, timeOutDuration, setTimeOutDuration) = 12000;
    VALUE_FIELD(int, newDeviceDuration, setNewDeviceDuration) = 30;
    VALUE_FIELD(int, recentDeviceDuration, setRecentDeviceDuration) = 30;
    VALUE_FIELD(int, purgingDuration, setPurgingDuration) = 30;
    VALUE_FIELD(QString, lastPurgeDateTime, setLastPurgeDateTime);
    VALUE_FIELD(bool, showWarning, setShowWarning) = true;
    VALUE_FIELD(bool, offlineStatus, setOfflineStatus) = false;
    VALUE_FIELD(bool, firmwareUpdateStatus, setFirmwareUpdateStatus) = true;
    VALUE_FIELD(bool, deviceConfigurationStatus, setDeviceConfigurationStatus) = true;
    VALUE_FIELD(bool, otherSettingsStatus, setOtherSettingsStatus) = false;
    VALUE_FIELD(bool, restartDeviceWarning, setRestartDeviceWarning) = true;
    VALUE_FIELD(bool, restoreDeviceWarning, setRestoreDeviceWarning) = true;
    VALUE_FIELD(bool, removeDeviceWarning, setRemoveDeviceWarning) = true;

public:
    // The default device login is the factory login of the maker's devices. It
    // is a setting of the string table ("ControllerModule", keys
    // "DeviceDefaultUserName" and "DeviceDefaultPassword"), not a constant.
    ProjectParameters();

    static QString defaultDeviceUserName();
    static QString defaultDevicePassword();

    // A device counts as a problem device when one of its failure flags is set
    // while this project's status flag for that kind of failure is on.
    bool isProblemDevice(const DeviceRecord &device) const;

    bool operator==(const ProjectParameters &o) const;
    bool operator!=(const ProjectParameters &o) const { return !(*this == o); }
};

// The logged-in user.
class ProjectUser
{
    VALUE_FIELD(int, projectUserId, setProjectUserId) = 0;
    VALUE_FIELD(QString, userName, setUserName);
    VALUE_FIELD(QString, userPassword, setUserPassword);
    VALUE_FIELD(int, accessLevel, setAccessLevel) = 0;
};

// One activity-log row.
class ActivityRecord
{
    VALUE_FIELD(int, deviceId, setDeviceId) = 0;
    VALUE_FIELD(QString, activityDateTime, setActivityDateTime);
    VALUE_FIELD(QString, projectUserName, setProjectUserName);
    VALUE_FIELD(QString, activityType, setActivityType);
    VALUE_FIELD(QString, description, setDescription);
};

// One error-log row as exported.
class ErrorRecord
{
    VALUE_FIELD(QString, errorDateTime, setErrorDateTime);
    VALUE_FIELD(QString, deviceName, setDeviceName);
    VALUE_FIELD(QString, ipAddress, setIpAddress);
    VALUE_FIELD(QString, serialNumber, setSerialNumber);
    VALUE_FIELD(QString, macAddress, setMacAddress);
    VALUE_FIELD(QString, description, setDescription);
};

#pragma once

#include "request/command/Command.h"
#include "request/command/ProjectRecords.h"

// How a device's marks follow the outcome of work on it. A failure mark sets
// the problem-device mark too while the project's status flag for that kind
// of failure is on.
namespace DeviceOutcome {

enum class Failure
{
    FirmwareUpdate,
    DeviceConfiguration,
    OtherSettings,
};

// Clears the offline, failure and problem-device marks.
void clearMarks(DeviceRecord &record);
void markOffline(DeviceRecord &record, const ProjectParameters &project);
void markFailed(DeviceRecord &record, Failure failure, const ProjectParameters &project);

// The device's status after a change: the marks cleared, then 3 offline, 4
// `errorFailure`, 5 other settings failed (the login was refused), 2 updated
// now.
void settle(DeviceRecord &record, int status, Failure errorFailure,
            const ProjectParameters &project);

} // namespace DeviceOutcome

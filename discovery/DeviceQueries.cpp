#include "discovery/DeviceQueries.h"

#include "request/Command.h"
#include "request/Enumerations.h"

// Until the device operation layer is part of the program, a device read
// fails as a device that cannot be asked does.
namespace {
bool unavailable(Command *command)
{
    command->setError(-1, ModuleType::DeviceCommunication,
                      QStringLiteral("Device operations are not available"));
    command->setDeviceStatus(DeviceStatus::Error);
    return false;
}
} // namespace

bool DeviceQueries::getXMLLocation(Command *command)
{
    return unavailable(command);
}

bool DeviceQueries::getXMLFile(Command *command)
{
    return unavailable(command);
}

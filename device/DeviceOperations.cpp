/*
 * Gives workers one entry point for each device operation. Every method constructs a temporary
 * DeviceInterface, hands it the caller's Command and returns its bool, leaving the choice of
 * protocol to that class. The Command carries the arguments in and the outcome out, so callers
 * read results from it after the call returns.
 */
#include "device/DeviceOperations.h"

#include "device/DeviceInterface.h"

bool DeviceOperations::getJPEGFile(Command *command)
{
    return DeviceInterface().getJPEGFile(command);
}

bool DeviceOperations::getXMLFile(Command *command)
{
    return DeviceInterface().getXMLFile(command);
}

bool DeviceOperations::applyScript(Command *command)
{
    return DeviceInterface().applyScript(command);
}

bool DeviceOperations::getXMLLocation(Command *command)
{
    return DeviceInterface().getXMLLocation(command);
}

bool DeviceOperations::getFirmwareVersion(Command *command)
{
    return DeviceInterface().getFirmwareVersion(command);
}

bool DeviceOperations::getNetworkSettings(Command *command)
{
    return DeviceInterface().getNetworkSettings(command);
}

bool DeviceOperations::setNetworkSettings(Command *command)
{
    // Only the Command goes on: no gateway check is handed over for the change.
    return DeviceInterface().setNetworkSettings(command);
}

bool DeviceOperations::setDHCPMode(Command *command)
{
    return DeviceInterface().setDHCPMode(command);
}

bool DeviceOperations::processFirmwareUpdate(Command *command)
{
    return DeviceInterface().processFirmwareUpdate(command);
}

bool DeviceOperations::restartDevice(Command *command)
{
    return DeviceInterface().restartDevice(command);
}

bool DeviceOperations::restoreDevice(Command *command)
{
    return DeviceInterface().restoreDevice(command);
}

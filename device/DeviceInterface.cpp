/*
 * Routes each device operation to a protocol handler: the picture, XML file and script calls go to
 * a temporary HttpRequestHandler, and the rest go to a temporary WebServiceRequestHandler. Each
 * call builds its handler anew, passes the caller's Command through and returns the handler's
 * bool. No state is shared between calls, so they may come in any order.
 */
#include "device/DeviceInterface.h"

#include "device/HttpRequestHandler.h"
#include "device/WebServiceRequestHandler.h"

bool DeviceInterface::getJPEGFile(Command *command)
{
    return HttpRequestHandler().getJPEGFile(command);
}

bool DeviceInterface::getXMLFile(Command *command)
{
    return HttpRequestHandler().getXMLFile(command);
}

bool DeviceInterface::applyScript(Command *command)
{
    return HttpRequestHandler().applyScript(command);
}

bool DeviceInterface::getXMLLocation(Command *command)
{
    return WebServiceRequestHandler().getXMLLocation(command);
}

bool DeviceInterface::getFirmwareVersion(Command *command)
{
    return WebServiceRequestHandler().getFirmwareVersion(command);
}

bool DeviceInterface::getNetworkSettings(Command *command)
{
    // Only the Command is passed on: no list for the interfaces' hardware addresses is asked for.
    return WebServiceRequestHandler().getNetworkSettings(command);
}

bool DeviceInterface::setNetworkSettings(Command *command)
{
    return WebServiceRequestHandler().setNetworkSettings(command);
}

bool DeviceInterface::setDHCPMode(Command *command)
{
    return WebServiceRequestHandler().setDHCPMode(command);
}

bool DeviceInterface::processFirmwareUpdate(Command *command)
{
    return WebServiceRequestHandler().processFirmwareUpdate(command);
}

bool DeviceInterface::restartDevice(Command *command)
{
    return WebServiceRequestHandler().restartDevice(command);
}

bool DeviceInterface::restoreDevice(Command *command)
{
    return WebServiceRequestHandler().restoreDevice(command);
}

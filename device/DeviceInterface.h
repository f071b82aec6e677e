#pragma once

#include "device/HttpRequestHandler.h"
#include "device/WebServiceRequestHandler.h"

// Picks the protocol handler of a device operation: each call makes the
// handler on its stack, runs the operation of the same name on the caller's
// Command and passes its bool back. Holds no state, checks nothing, locks
// nothing.
class DeviceInterface
{
public:
    // Over HTTP (HttpRequestHandler).
    bool getJPEGFile(Command *command) { return HttpRequestHandler().getJPEGFile(command); }
    bool getXMLFile(Command *command) { return HttpRequestHandler().getXMLFile(command); }
    bool applyScript(Command *command) { return HttpRequestHandler().applyScript(command); }

    // Over SOAP (WebServiceRequestHandler).
    bool getXMLLocation(Command *command)
    {
        return WebServiceRequestHandler().getXMLLocation(command);
    }
    bool getFirmwareVersion(Command *command)
    {
        return WebServiceRequestHandler().getFirmwareVersion(command);
    }
    bool getNetworkSettings(Command *command, QStringList *interfaceMacs = nullptr)
    {
        return WebServiceRequestHandler().getNetworkSettings(command, interfaceMacs);
    }
    bool setNetworkSettings(Command *command,
                            const std::function<bool(const QString &)> &gatewayGoesTo = {})
    {
        return WebServiceRequestHandler().setNetworkSettings(command, gatewayGoesTo);
    }
    bool setDHCPMode(Command *command) { return WebServiceRequestHandler().setDHCPMode(command); }
    bool processFirmwareUpdate(Command *command)
    {
        return WebServiceRequestHandler().processFirmwareUpdate(command);
    }
    bool restartDevice(Command *command)
    {
        return WebServiceRequestHandler().restartDevice(command);
    }
    bool restoreDevice(Command *command)
    {
        return WebServiceRequestHandler().restoreDevice(command);
    }
};

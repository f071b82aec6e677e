#pragma once

class Command;

// Picks the protocol handler of a device operation: each call makes the
// handler on its stack, runs the operation of the same name on the caller's
// Command and passes its bool back. Holds no state, checks nothing, locks
// nothing.
class DeviceInterface
{
public:
    // Over HTTP (HttpRequestHandler).
    bool getJPEGFile(Command *command);
    bool getXMLFile(Command *command);
    bool applyScript(Command *command);

    // Over SOAP (WebServiceRequestHandler).
    bool getXMLLocation(Command *command);
    bool getFirmwareVersion(Command *command);
    bool getNetworkSettings(Command *command);
    bool setNetworkSettings(Command *command);
    bool setDHCPMode(Command *command);
    bool processFirmwareUpdate(Command *command);
    bool restartDevice(Command *command);
    bool restoreDevice(Command *command);
};

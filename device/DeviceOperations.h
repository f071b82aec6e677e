#pragma once

class Command;

// The entry through which request workers and the manual add run an operation
// on one device: each call forwards to DeviceInterface with the caller's
// Command, which carries the arguments in and the outcome out (result string,
// device status and, on failure, the ErrorInfo). True when the operation
// succeeded. The call blocks its thread until the operation ends.
class DeviceOperations
{
public:
    bool getJPEGFile(Command *command);
    bool getXMLFile(Command *command);
    bool applyScript(Command *command);
    bool getXMLLocation(Command *command);
    bool getFirmwareVersion(Command *command);
    bool getNetworkSettings(Command *command);
    bool setNetworkSettings(Command *command);
    bool setDHCPMode(Command *command);
    bool processFirmwareUpdate(Command *command);
    bool restartDevice(Command *command);
    bool restoreDevice(Command *command);
};

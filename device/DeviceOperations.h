#pragma once

#include "device/DeviceInterface.h"

// The entry through which request workers and the manual add run an operation
// on one device: each call forwards to DeviceInterface with the caller's
// Command, which carries the arguments in and the outcome out (result string,
// device status and, on failure, the ErrorInfo). True when the operation
// succeeded. The call blocks its thread until the operation ends.
class DeviceOperations
{
public:
    bool getJPEGFile(Command *command) { return DeviceInterface().getJPEGFile(command); }
    bool getXMLFile(Command *command) { return DeviceInterface().getXMLFile(command); }
    bool applyScript(Command *command) { return DeviceInterface().applyScript(command); }
    bool getXMLLocation(Command *command) { return DeviceInterface().getXMLLocation(command); }
    bool getFirmwareVersion(Command *command)
    {
        return DeviceInterface().getFirmwareVersion(command);
    }
    bool getNetworkSettings(Command *command)
    {
        return DeviceInterface().getNetworkSettings(command);
    }
    // The same read; `interfaceMacs` gets its interfaces' hardware addresses.
    bool getNetworkSettings(Command *command, QStringList *interfaceMacs)
    {
        return DeviceInterface().getNetworkSettings(command, interfaceMacs);
    }
    bool setNetworkSettings(Command *command)
    {
        return DeviceInterface().setNetworkSettings(command);
    }
    // The same change; `gatewayGoesTo` is asked before a gateway step that
    // follows an address step (WebServiceRequestHandler::setNetworkSettings).
    bool setNetworkSettings(Command *command,
                            const std::function<bool(const QString &)> &gatewayGoesTo)
    {
        return DeviceInterface().setNetworkSettings(command, gatewayGoesTo);
    }
    bool setDHCPMode(Command *command) { return DeviceInterface().setDHCPMode(command); }
    bool processFirmwareUpdate(Command *command)
    {
        return DeviceInterface().processFirmwareUpdate(command);
    }
    bool restartDevice(Command *command) { return DeviceInterface().restartDevice(command); }
    bool restoreDevice(Command *command) { return DeviceInterface().restoreDevice(command); }

    // The address whose SetNetworkInterfaces the device accepted in a network
    // change (27, 39) that ended false afterwards (a refused reboot or
    // gateway, a cancel in a later wait): the device may take it at its next
    // restart. Such a change's result keeps the success text's three step fields
    // (DNS servers, interface, gateway: each step's code, 0 for none or
    // accepted) and adds this address as a fourth; empty for a change that
    // succeeded, failed before the device accepted an address, or had none.
    static QString acceptedAddress(const Command &command)
    {
        return FieldList::split(command.result()).value(3);
    }
};

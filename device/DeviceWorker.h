#pragma once

#include "device/DeviceOperations.h"
#include "request/command/DeviceRequestThread.h"

// The worker of the device processors (configuration, refresh, firmware): its
// executors talk to the device and store what it answered.
class DeviceWorker : public DeviceRequestThread
{
    Q_OBJECT

public:
    // The parts of a device that a refresh reads from it, as flags.
    enum ReadPart : unsigned
    {
        NothingRead = 0,
        LocationRead = 1,         // where the description is
        DetailsRead = 2,          // the description: name, MAC, model, serial, maker, type
        FirmwareRead = 4,         // the firmware version
        NetworkRead = 8,          // DHCP, DNS, gateway, mask, port and protocol
        SnapshotProtocolRead = 16 // the protocol the snapshot answer named
    };

protected:
    // Runs the executor of the Command's id; each one is added to the switch
    // in the .cpp file with the ids it serves.
    void execute() override;

    // The executors: each runs in the worker's thread on `command`.
    void refreshDevice();
    void updateJPEGThumbnail();
    void setDHCPMode() { DeviceOperations().setDHCPMode(&command); }
    void setNetworkSettings();
    // Why a single-device move (39) must not take its new address: another
    // host answers an echo request from it, or, on this computer's link, the
    // kernel had an ARP answer for it from another MAC address than the
    // device's since the probe began. Neither a lingering neighbour entry of
    // a host that has left nor the device's own MAC (a second address of its
    // own) counts. Empty when none: a host that answers neither echo nor ARP
    // stays out of view.
    QString newAddressHolder() const;
    void changeDeviceName();
    // The firmware call alone; processor tests stand in for it and keep what
    // the worker does after it.
    virtual void updateFirmware() { DeviceOperations().processFirmwareUpdate(&command); }
    void restartDevice() { DeviceOperations().restartDevice(&command); }
    void restoreDevice() { DeviceOperations().restoreDevice(&command); }
    void applyScript();
    void checkDeviceCredentials();

    // How a re-read device was stored.
    enum class SaveOutcome
    {
        Stored,
        // The device answered at an address other than the stored one: it is
        // not this device any more, nothing was written.
        Moved,
        // The database refused; its code and text are in the Command.
        Failed
    };
    // Stores what a refresh read of the device over the stored row, under the
    // database lock: of the device's own values only the parts in `read`
    // (read from the device since the last store) are written, with the
    // refresh's status and marks. Every other value stays as stored, whatever
    // changed it while the device was read: the user's group, smart-group
    // marks and login, and a version or settings another writer stored after
    // the refresh was handed its record. A device that another work made busy
    // (status 6) after the refresh was handed it with `handedStatus` keeps
    // that status and its marks: an update or a change has begun on it, and
    // it is that work's to settle.
    SaveOutcome verifyAndSaveDevice(Command &command, unsigned read, int handedStatus);

    // A configuration or firmware request that ended "unreachable": the
    // device is pinged once; one that answers is reachable but did not serve
    // the request (status 4, 460). Done here so that the processor never
    // waits for it.
    void settleUnreachable();
};

#pragma once

#include "app/base/Ipv4.h"
#include "device/DeviceOperations.h"
#include "request/command/DeviceRequestThread.h"

#include <QHash>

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

    // The echo requests of the gateway probe (gatewayRefusal) and the wait
    // for each answer (nominal, through Timing).
    static constexpr int GatewayEchoAttempts = 3;
    static constexpr int GatewayEchoWaitMs = 3000;

    // The addresses promised to moves (PromisedAddresses) when the worker
    // was made, each with its device: a move's checks count those of other
    // devices as held (DeviceConfigProcessor::heldByOtherDevices).
    void setPromisedAddresses(const QHash<quint32, int> &ids) { promisedAddresses = ids; }

    // Whether the device at the row's address is known to be the row's own
    // (a preview fetch: the refresh processor's verdict, or this worker's
    // check); read after the worker ended.
    void setDeviceConfirmed(bool confirmed) { deviceChecked = confirmed; }
    bool deviceConfirmed() const { return deviceChecked; }
    // Whether this worker made that verdict itself (not handed it).
    bool deviceCheckedHere() const { return checkedHere; }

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
    // host answers an echo request from it, or, on this computer's link,
    // this computer's neighbour entry for it gives another MAC address than
    // the device's and the kernel had that host's ARP answer since the probe
    // began or holds the entry as confirmed (REACHABLE, within its reachable
    // time of 15 to 45 s): a host that answers ARP but not echo is seen at
    // every Save, and one that has just left is "in use" until its entry
    // ages (the text says to try again in a minute). An entry that has aged
    // (STALE, then FAILED when the kernel asks again) and the device's own
    // MAC (a second address of its own) do not count. Empty when none: a
    // host that answers neither echo nor ARP, and one behind a router that
    // answers echo later than the probe waits, stay out of view. Set IP
    // Range (27) keeps its own echo-only probe of the free addresses and
    // makes none of this. An echo this computer cannot send at all (no raw
    // socket, and the ping program could not run) refuses the address as
    // unprobed (ProbeUnavailable in `code`), never as in use; every other
    // refusal leaves `code` as the caller set it.
    QString newAddressHolder(int *code) const;
    // The move rule of the processor (NetworkSettingsText::checkStaticMove)
    // made again with this computer's view as it is now, for the move in
    // `command`: its text when the move is refused, empty when it may go
    // out. A single-device move (39) is checked when the Save is processed
    // and again here, after the probe (1 to 10 s later) and right before
    // the first request, and a Set IP Range move (27) when the request is
    // prepared and again here, after its wait in the queue, so that an
    // address of this computer that went away meanwhile (a lost lease, a
    // cable) sends nothing.
    QString moveRefusalNow() const;
    // Why a single-device move (39) must not give the device its new
    // gateway, for a device whose answers to this computer pass its gateway
    // now (Ipv4::answersThroughGateway); its code in `code`. First, before
    // any probe, a gateway this computer knows another host to hold, whose
    // echo says nothing of a router (GatewayHeld, Ipv4::knownGatewayHolder):
    // an address of this computer (which answers its own echo, whatever the
    // device's link holds), the device's own present address when the move
    // gives it another (the device answers there until it moves, and nobody
    // after), another device of the project, or an address promised to
    // another device's move. Then a gateway that answers none of
    // GatewayEchoAttempts echo requests from this computer, sent
    // GatewayEchoWaitMs apart (longer than the free-address sweep's two of
    // 1 s: an answer crosses a router), a late reply to an earlier one
    // counting until the last wait ends; a probe that cannot be made (no raw
    // socket, no ping program) is no answer (GatewaySilent). A device so
    // moved would answer through a host that may carry nothing back, and be
    // lost. Empty when the gateway answers, when it does not change, and for
    // a device that answers on its link (its gateway change goes out
    // unprobed, as before). What this computer cannot see is refused though
    // it would work: a router that ignores echo or answers later than the
    // whole wait, and a device behind a router that translates addresses
    // (its answers go to the router, not through its gateway). An echo reply
    // proves a host, not a router that carries the answers back: a host that
    // answers echo and routes nothing, or a router that answers echo for an
    // address by proxy, lets the change out. Set IP Range (27) keeps the
    // stored gateway.
    QString gatewayRefusal(int *code) const;
    // The move of `command` as the processor wrote it, over the record
    // stored when it was checked; false when nothing moves (DNS servers
    // alone).
    bool storedMove(Ipv4::StaticMove *move) const;
    // Ends a move (39, 27) before anything was sent: the device online and
    // unmarked, the error `code` with `text`, and the work's own
    // DeviceAnswer::Refused (workRefusedBeforeSend), by which the processor
    // and the window tell it from a change that went out.
    void refuseBeforeSend(int code, const QString &text);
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
        // The description read names another device than the row's
        // (DeviceIdentity): nothing of the read was written, and the row,
        // which keeps its identity and values, was settled in error (status
        // 4, the other-settings mark) unless another work made it busy
        // meanwhile. The Command holds the row as stored.
        OtherDevice,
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
    // it is that work's to settle. A read with the description (DetailsRead)
    // is written only when it names the row's own device: identity is judged
    // here, at the description step's store, and a refresh that hears
    // OtherDevice ends there, so its later reads never reach the row.
    SaveOutcome verifyAndSaveDevice(Command &command, unsigned read, int handedStatus);

    // Promise, to the firmware processor (40) and the configuration
    // processor (41): a restart's or an update's outcome (the address, the
    // new version) is stored as online only when the device that answers
    // where the work ended is the row's own. Their probes read the version
    // alone, which any device at that address, or at one found later, may
    // give; so once the work ended online, the description is read at the
    // address the call left in the Command (the stored one, or the one found
    // by MAC address), off the GUI thread, and compared with the stored row
    // under the database lock (DeviceIdentity). Another device: the row is
    // settled as a refresh settles it (status 4, the other-settings mark,
    // one error row naming the address and the device answering there), the
    // Command holds the row as stored and carries its own
    // DeviceAnswer::OtherDevice (workAnsweredByOtherDevice), and the
    // processor stores nothing of the outcome. Nothing changes when neither
    // the MAC address nor the serial number can be compared, and when the
    // description cannot be read (the device answered the work's own probes:
    // its outcome stands as before).
    void confirmOwnDevice();

    // Promise, to the user who picked a row and asked for a change (24, 27,
    // 37, 39, 40, 41, 42, 57, 64): the change's first request goes out only
    // when the device answering at the row's address is not known to be
    // another device. An address says where a camera is, not which one:
    // after a swap, a lease or a move, another camera answers there, and a
    // restart, a factory reset or a new address sent there would land on it.
    //
    // Right before the first request (and for a move's gateway step, at the
    // new address right before it: `at`), the device at the address is told
    // by the DeviceIdentity rule, from the first of these that gives a pair
    // to compare with the row as stored now:
    // 1. its description (read as the refresh reads it, readDescription),
    //    MAC address else serial number;
    // 2. the hardware addresses it reports for its network interfaces (any
    //    one the row's makes it the row's own device);
    // 3. on this computer's link, a neighbour entry the kernel confirmed
    //    (REACHABLE) since the check began, or one pinned: the MAC address
    //    that answers there. An entry confirmed before may be left by a
    //    device that has gone.
    // A row a search moved meanwhile is not settled (nothing is sent to its
    // old address; its error row says so).
    // Another device: nothing is sent; the row is settled under the database
    // lock as the refresh settles it (status 4, the other-settings mark, no
    // picture), one error row says the change was not sent and to whom it
    // would have gone, and the work carries DeviceAnswer::OtherDevice, by
    // which the processors store nothing more. True when the change may go
    // out: the row's own device, or none that can be told apart (a device
    // that reports neither MAC address nor serial number, off this
    // computer's link: the change goes out as before). False also on a
    // cancel, with nothing settled. A device swapped in between this check
    // and the request (a few milliseconds) is not seen; neither is one that
    // takes the address during the DHCP switch's first pause.
    bool confirmBeforeChange(const QString &at = QString());
    // The activity rows of the change (Command::activityRows), written as it
    // goes out; dropped when it does not.
    void writeActivityRows();

    // How the shared read of a device's description ended.
    enum class DescriptionStep
    {
        Read,              // the description is in the Command's result
        LocationFailed,    // where the description is could not be read
        Elsewhere,         // the location names another address than the row's
        DescriptionFailed, // the description itself could not be read
        Cancelled
    };
    // Reads where the description is (stored into the record's URL when the
    // device gave one; `locationGiven` says so) and then the description,
    // at the record's address: the one read of the refresh, of the identity
    // check after a restart or an update, and of the check before a change.
    // With `ownAddressOnly`, a stored location on another address (the
    // device's address before it moved) is not fetched: it says nothing of
    // who answers here.
    DescriptionStep readDescription(DeviceOperations &operations, Command &read,
                                    bool ownAddressOnly, bool *locationGiven = nullptr) const;

    // A configuration or firmware request that ended "unreachable": the
    // device is pinged once; one that answers is reachable but did not serve
    // the request (status 4, 460). Done here so that the processor never
    // waits for it.
    void settleUnreachable();

private:
    QHash<quint32, int> promisedAddresses;
    std::atomic<bool> deviceChecked{false};
    std::atomic<bool> checkedHere{false};
};

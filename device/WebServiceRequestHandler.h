#pragma once

#include "app/base/Ipv4.h"
#include "request/command/Command.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace SoapCall {
struct Record;
struct Settings;
} // namespace SoapCall

// The SOAP operations on one device (ONVIF device management and the maker's
// configuration and software-update services). Made on the caller's stack for
// one operation; every operation reads and writes the caller's Command and
// blocks its thread. Each call has its own proxy and runtime context, so
// operations on different devices run side by side without a lock. No type
// of the SOAP toolkit appears here.
class WebServiceRequestHandler
{
public:
    // Service paths on the device.
    static constexpr const char *OnvifPath = "/onvif/services";
    static constexpr const char *ConfigurationPath = "/control/OrvaneConfiguration-1";
    static constexpr const char *SoftwareUpdatePath = "/control/SoftwareUpdate-1";

    // Request name ids of the error texts.
    enum RequestName : int
    {
        SetNetworkSettingsRequest = 39,
        UpdateFirmwareRequest = 40,
        RestartDeviceRequest = 41,
        RestoreDeviceRequest = 42,
        GetXMLLocationRequest = 56,
        GetFirmwareVersionRequest = 67,
        GetNetworkSettingsRequest = 68,
    };

    WebServiceRequestHandler() = default;
    ~WebServiceRequestHandler();

    // The handler's own failure codes, beside the runtime's and HTTP's.
    enum OwnCode : int
    {
        InvalidSubnetMask = 1008,
        TooManyDnsServers = 1016,
        FirmwareVersionMismatch = 1020,
    };

    // --- reads ---
    bool getXMLLocation(Command *command);
    bool getFirmwareVersion(Command *command);
    // The settings text of the read (DHCP | count | DNS servers | gateway |
    // mask | port); `interfaceMacs`, when given, gets the hardware addresses the
    // device reports for its interfaces.
    bool getNetworkSettings(Command *command, QStringList *interfaceMacs = nullptr);

    // --- changes that restart the device, and the firmware update ---

    // "0" switches to static addressing, anything else to DHCP; then reboots
    // and looks for the device, possibly under another address.
    bool setDHCPMode(Command *command);
    // "flag|address|mask|gateway|dns1,dns2,dns3": DNS servers, a static
    // address with its mask (and a reboot), the gateway (and a reboot).
    // `gatewayGoesTo`, when given, is asked right before the gateway step
    // that follows an address step, with the new address: false sends
    // nothing more (the caller has settled the Command).
    bool setNetworkSettings(Command *command,
                            const std::function<bool(const QString &)> &gatewayGoesTo = {});
    // Sends SystemReboot (the ports in turn), waits out the reboot and probes
    // the device until it answers, looking for it under another address when
    // it does not; true once it answered (the result holds a new address when
    // it moved, else the empty text). A refused reboot gives false with the
    // runtime's or HTTP's code in the Command's error part; a cancel gives
    // false with the Command as it was at the starting address.
    bool restartDevice(Command *command);
    bool restoreDevice(Command *command);
    // "packageURL|manifestURL|expectedVersion": the device fetches the
    // package; success only once it reports the expected version.
    bool processFirmwareUpdate(Command *command);

    // The firmware versions are the same after normalising (as trimmed texts
    // when normalising gives nothing).
    static bool sameFirmwareVersion(const QString &expected, const QString &reported);

    // --- rules ---

    // 0 online; 28, 500 and -1 offline; 401 credentials needed; else error.
    static int toDeviceStatus(int resultCode);
    // The SOAP time-out in whole seconds for a time-out in milliseconds: at
    // least 1, halves rounded up.
    static int timeoutSeconds(int timeoutMs);
    // The mask rules of the network settings (Ipv4::prefixLength, Ipv4::maskText).
    static int prefixLengthFromMask(const QString &mask) { return Ipv4::prefixLength(mask); }
    static QString maskFromPrefixLength(int prefixLength) { return Ipv4::maskText(prefixLength); }

    // Tests: every SOAP call's operation, endpoint, time-outs and result.
    using CallObserver = std::function<void(const SoapCall::Record &)>;
    static void setCallObserver(CallObserver observer);

protected:
    // --- the frame that every operation shares ---

    // The outcome of a request sent by the port rule.
    struct Outcome
    {
        int result = 0;
        bool cancelled = false; // ended by the Command's cancel flag
        QString port;           // the port that gave `result`, decimal
    };
    // One attempt of a request at a port ("8080"); returns the result that
    // decides the port rule.
    using Attempt = std::function<int(const QString &port)>;

    enum class Fallback
    {
        None,                // the stored port only
        Ports,               // then 80, 49152, 49153
        PortsWatchingCancel, // the same, testing the cancel flag first
    };

    // Starts an operation: reads the project's time-out into m_timeoutMs.
    void beginOperation();

    // The port rule: the stored port first (not when it is 0), then, on 28,
    // the fallback ports not yet tried, stopping at 0, 401, 500 or -1. A call
    // ended by the cancel flag ends the rule as cancelled.
    Outcome sendByPortRule(const Command &command, Fallback fallback, const Attempt &attempt);

    // Settings for one request to `path`: the endpoint from the Command's
    // address (or `address`) and `port` (the stored port when empty), its
    // credentials, the operation's time-out and the Command's cancel flag.
    // Operations with time-outs of their own change `timeoutSeconds`; a call
    // is SoapCall::call(proxy, &Proxy::__ns3__Operation, "Operation",
    // request, response, settings) in a source that includes the proxy.
    SoapCall::Settings callSettings(const Command &command, const char *path,
                                    const QString &port = QString(),
                                    const QString &address = QString()) const;
    // "http://", the address, ":", the port and the path.
    static QString endpoint(const QString &address, const QString &port, const char *path);
    // The device's stored port, decimal.
    static QString storedPort(const Command &command);

    // A wait of `seconds` one-second rounds that watches the cancel flag;
    // false when the flag is set at its end. The operations have no sleep
    // that ignores the flag: a stop never waits out a device's reboot.
    static bool waitSeconds(const Command &command, int seconds);

    // The search of the operations that answer with the network settings:
    // `rounds` looks into the neighbour table with a broadcast ping before
    // each or after each that found nothing, each round ending in 60 s; then
    // 30 s and the last attempt on the saved copy. The result string is the
    // settings text, with "|" and the address when a look found the device.
    enum PingOrder
    {
        PingBeforeLooking,
        PingAfterLooking,
    };
    bool searchBySettings(Command *command, const Command &saved, const QString &startingAddress,
                          int rounds, PingOrder order);

    // A request of the two network changes, which use one port for all their
    // requests: the stored port, or when it is 0, the fallback ports until
    // one accepts a connection; `port` then keeps that one.
    Outcome sendOnKnownPort(const Command &command, QString *port, const Attempt &attempt);

    // The failure report: the error text of `result` and `requestName`, code,
    // module 3, the time; the device status of the result. Returns false.
    static bool reportFailure(Command *command, int result, int requestName);
    // "Invalid Arguments", 451, error type 2, device status 4. Returns false.
    static bool reportArgumentFailure(Command *command);
    // A read that succeeded: its result string and device status 2.
    static bool reportSuccess(Command *command, const QString &result);
    // The end of a read whose request went by the port rule: a cancel writes
    // nothing; a failed request, or an answer without what the read needs
    // (`missing`, 0 when it was there), gives the failure report; else the
    // value is the result string.
    static bool finishRead(Command *command, const Outcome &outcome, int missing,
                           const QString &value, int requestName);
    static void setDeviceStatus(Command *command, int status);
    static void setIpAddress(Command *command, const QString &address);
    static void resetErrorInfo(Command *command);

    // Probes the addresses that the neighbour table holds for the device's
    // MAC address, in table order: each becomes the Command's address, its
    // error part is reset and `probe` runs on it. Returns the first address
    // whose probe succeeded (the Command then holds its outcome), or the
    // empty text when none did (the last candidate's outcome stays).
    QString probeCandidates(Command *command, const std::function<bool(Command *)> &probe);
    // The broadcast ping that fills the neighbour table, sent to the subnet
    // of `startingAddress` (the address the operation started with, never a
    // candidate's).
    static void pingSubnet(const QString &startingAddress);
    // The last attempt: runs `probe` on the copy saved after the main
    // request, then makes the copy the Command. Returns the probe's result.
    static bool lastAttempt(Command *command, Command saved,
                            const std::function<bool(Command *)> &probe);

    // The time-out of the current operation in milliseconds.
    int m_timeoutMs = 12000;
};

#pragma once

#include "app/base/FirmwareVersion.h"
#include "app/base/Ipv4.h"
#include "app/base/LocalNetwork.h"
#include "app/services/DeviceDetails.h"
#include "app/services/Session.h"
#include "request/command/ProjectRecords.h"

#include <QString>
#include <QStringList>

class Command;

// Process-wide services used from every layer of the program, under the names
// every layer knows. Each forwards to the unit that does the work: Session
// (app/services/Session.h), AuditLog, DeviceDetails, FirmwareVersion, Ipv4,
// LocalNetwork and, beside the widgets, MaskedAddressField
// (ui/dialogs/MaskedAddressField.h).
class GeneralUtilities
{
public:
    virtual ~GeneralUtilities() = default;

    // The single instance, created on the first call (safe from any thread).
    static GeneralUtilities *instance();
    // Deletes the instance when there is one; the program entry calls it once
    // at exit.
    static void deleteInstance();

    // The open project's settings and the current user. The getters hand out
    // copies taken under sessionMutex, so a worker thread never reads a value
    // while the GUI thread replaces it.
    static void setProjectParameters(ProjectParameters parameters)
    {
        Session::setProjectParameters(std::move(parameters));
    }
    static ProjectParameters projectParameters() { return Session::projectParameters(); }
    static void setCurrentUser(ProjectUser user) { Session::setCurrentUser(std::move(user)); }
    static ProjectUser currentUser() { return Session::currentUser(); }

    // --- Tuning values and firmware versions ---

    // The most refresh workers that run at once ("ControllerModule",
    // "MaxDeviceRefreshThreads"); 10 when the text is not a number, and never
    // less than 1.
    static int getMaxDeviceRefreshThreads();
    // False for versions below 1.7, whose configuration options are limited.
    static bool isFirmwareVersionSupported(const QString &version)
    {
        return FirmwareVersion::isSupported(version);
    }
    // "1.7.12-beta" gives "1.7.12", "1.2*3" and "2_1_3" give "1.2.3" and
    // "2.1.3"; a text without "." or "_" gives the empty text.
    static QString normalizeFirmwareVersion(const QString &text)
    {
        return FirmwareVersion::normalize(text);
    }

    // --- Device descriptions and firmware manifests ---

    // The six element names read from a device's description (name, MAC
    // address, model name, serial number, manufacturer, model description),
    // joined with "|".
    static QString getDeviceDetailTags() { return DeviceDetails::tags(); }
    // Stores the six "|"-joined values of the command's result (as
    // XmlValueReader::values writes them: a "|" inside a value long-escaped)
    // into its DeviceInfo and sets the device type from them. An empty result,
    // or one whose fields are all empty, changes nothing.
    static void setDeviceDetails(Command &command) { DeviceDetails::store(command); }
    // The same from the six values as read (XmlValueReader::valueList).
    static void setDeviceDetails(Command &command, const QStringList &values)
    {
        DeviceDetails::store(command, values);
    }
    // --- IPv4 text and the masked address fields ---

    // The 15-character display form of a masked field's text ("1.2.3.4" gives
    // "1  .2  .3  .4  "); the null text unless the text has four parts.
    static QString toMaskedIPText(const QString &text) { return Ipv4::maskedText(text); }
    // The addresses of a range ("first|last") or of an entry with "*" in its
    // third and/or fourth octet, in ascending order; `list` is replaced. Bad
    // input (not four octets of 0 to 255, a range above 65,536 addresses)
    // leaves `list` empty and describes the fault in `error` when given. A
    // start after the end gives an empty list.
    static void expandIPRange(const QString &text, QStringList &list, QString *error = nullptr)
    {
        Ipv4::expandRange(text, list, error);
    }
    static constexpr int MaxRangeAddresses = Ipv4::MaxRangeAddresses;

    // --- The local network ---

    // The addresses that the kernel's neighbour table holds, as complete
    // entries, for a MAC address (any separator, any case), in table order.
    static QStringList getIPAddressesFromArpTable(const QString &macAddress)
    {
        return LocalNetwork::addressesForMac(macAddress);
    }
    // The neighbour table read by getIPAddressesFromArpTable (tests point it
    // at a fixture); an empty path restores "/proc/net/arp".
    static void setNeighbourTablePath(const QString &path)
    {
        LocalNetwork::setNeighbourTablePath(path);
    }
    // One local IPv4 address (the last up, non-loopback interface with a
    // non-link-local address decides), or the empty text.
    static QString getLocalIPAddress() { return LocalNetwork::localAddress(); }
    // The local address that the kernel's routing uses to reach a device at
    // `address`:`port` (0 means 80); getLocalIPAddress() when there is no route.
    static QString getLocalIPAddressForDevice(const QString &address, quint16 port)
    {
        return LocalNetwork::localAddressFor(address, port);
    }

private:
    GeneralUtilities() = default;
};

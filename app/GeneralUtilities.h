#pragma once

#include "app/Ipv4.h"
#include "app/ProjectRecords.h"
#include "app/Session.h"

#include <QString>
#include <QStringList>

class Command;
class QKeyEvent;
class QLineEdit;
class QMouseEvent;

// Process-wide services used from every layer of the program, under the names
// every layer knows. Each forwards to the unit that does the work: Session
// (app/Session.h), AuditLog, DeviceDetails, FirmwareVersion, Ipv4,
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
    static void setProjectParameters(ProjectParameters parameters);
    static ProjectParameters projectParameters();
    static void setCurrentUser(ProjectUser user);
    static ProjectUser currentUser();

    // --- Activity and error logs, auditing ---

    // Writes one activity row: the command's device (0 for none), `category`
    // as the activity type, the time now, `text` and the current user's name.
    // The outcome is not reported.
    static void logActivity(const Command &command, int category, const QString &text);
    // Reloads the command's device from the database, sets its error part to
    // 460 with the string table's text and writes one error row.
    static void logDeviceDetailsInaccessible(Command &command);
    // The auditing flags of `category` ("0"/"1" in sub-type order) as the
    // database holds them for the open project; six "0" when the query fails
    // or finds nothing. Reads the database at every call.
    QStringList getAuditingPreferences(Command command, int category);
    // Whether sub-type `subType` (from 1) of `category` is audited according to
    // `flags`: the list must have the category's sub-type count and the entry
    // must be exactly "1".
    static bool isAudited(const QStringList &flags, int category, int subType);

    // --- Tuning values and firmware versions ---

    // The most refresh workers that run at once ("ControllerModule",
    // "MaxDeviceRefreshThreads"); 10 when the text is not a number, and never
    // less than 1.
    static int getMaxDeviceRefreshThreads();
    // False for versions below 1.7, whose configuration options are limited.
    static bool isFirmwareVersionSupported(const QString &version);
    // "1.7.12-beta" gives "1.7.12", "1.2*3" and "2_1_3" give "1.2.3" and
    // "2.1.3"; a text without "." or "_" gives the empty text.
    static QString normalizeFirmwareVersion(const QString &text);

    // --- Device descriptions and firmware manifests ---

    // The six element names read from a device's description (name, MAC
    // address, model name, serial number, manufacturer, model description),
    // joined with "|".
    static QString getDeviceDetailTags();
    // Stores the six "|"-joined values of the command's result (as
    // XmlValueReader::values writes them: a "|" inside a value long-escaped)
    // into its DeviceInfo and sets the device type from them. An empty result,
    // or one whose fields are all empty, changes nothing.
    static void setDeviceDetails(Command &command);
    // The same from the six values as read (XmlValueReader::valueList).
    static void setDeviceDetails(Command &command, const QStringList &values);
    // The "packageVersion" of the package `packageName` in the firmware store
    // (or its archive); the empty text when it cannot be read or the name is
    // not a plain file name.
    static QString getFirmwarePackageVersion(const QString &packageName, bool archived);

    // --- IPv4 text and the masked address fields ---

    // The 15-character display form of a masked field's text ("1.2.3.4" gives
    // "1  .2  .3  .4  "); the null text unless the text has four parts.
    static QString toMaskedIPText(const QString &text);
    // Key and mouse handling shared by every field with the input mask
    // "xxx.xxx.xxx.xxx; ". True means handled: the event is to be swallowed.
    static bool handleIPEditKeyPress(QLineEdit *field, QKeyEvent *event);
    static bool handleIPEditMouseClick(QLineEdit *field, QMouseEvent *event);

    // The addresses of a range ("first|last") or of an entry with "*" in its
    // third and/or fourth octet, in ascending order; `list` is replaced. Bad
    // input (not four octets of 0 to 255, a range above 65,536 addresses)
    // leaves `list` empty and describes the fault in `error` when given. A
    // start after the end gives an empty list.
    static void expandIPRange(const QString &text, QStringList &list, QString *error = nullptr);
    static constexpr int MaxRangeAddresses = Ipv4::MaxRangeAddresses;

    // --- The local network ---

    // Sends echo requests to the broadcast address of the /24 of `address`,
    // so that the kernel's neighbour table fills; reports nothing.
    static void pingBroadcast(const QString &address);
    // The addresses that the kernel's neighbour table holds, as complete
    // entries, for a MAC address (any separator, any case), in table order.
    static QStringList getIPAddressesFromArpTable(const QString &macAddress);
    // The neighbour table read by getIPAddressesFromArpTable (tests point it
    // at a fixture); an empty path restores "/proc/net/arp".
    static void setNeighbourTablePath(const QString &path);
    // One local IPv4 address (the last up, non-loopback interface with a
    // non-link-local address decides), or the empty text.
    static QString getLocalIPAddress();
    // The local address that the kernel's routing uses to reach a device at
    // `address`:`port` (0 means 80); getLocalIPAddress() when there is no route.
    static QString getLocalIPAddressForDevice(const QString &address, quint16 port);

private:
    GeneralUtilities() = default;
};

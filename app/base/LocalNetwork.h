#pragma once

#include "app/base/Ipv4.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The local network as the kernel sees it: the neighbour table, the local
// addresses and the broadcast ping that fills the table.
namespace LocalNetwork {

// A MAC address as 12 lower-case hex digits, whatever its separators (":",
// "-", ".") and case; the empty text when it is not one.
QString normalisedMac(const QString &text);
// A MAC address in the one form the project database stores and compares:
// six upper-case hex pairs joined by ":" (as the devices report it), whatever
// separators and letter case the text had. A text that is no MAC address
// comes back trimmed and otherwise unchanged.
QString storedMac(const QString &text);
// The addresses that the kernel's neighbour table holds, as complete entries,
// for a MAC address (any separator, any case), in table order.
QStringList addressesForMac(const QString &macAddress);
// The neighbour table read by addressesForMac (tests point it at a fixture);
// an empty path restores "/proc/net/arp".
void setNeighbourTablePath(const QString &path);
// One local IPv4 address (the last up, non-loopback interface with a
// non-link-local address decides), or the empty text.
QString localAddress();
// The local address that the kernel's routing uses to reach a device at
// `address`:`port` (0 means 80); localAddress() when there is no route.
QString localAddressFor(const QString &address, quint16 port);

// One IPv4 address of an interface that is up, with its prefix length.
struct InterfaceAddress
{
    QString interfaceName;
    Ipv4::HostAddress host;
};
// Every IPv4 address of every interface that is up, loopback and secondary
// addresses included, in the system's order of interfaces.
QList<InterfaceAddress> interfaceAddresses();
// The list interfaceAddresses() gives in place of the system's (tests stand
// in for interfaces they cannot make); std::nullopt restores the system's.
void setInterfaceAddresses(const std::optional<QList<InterfaceAddress>> &addresses);
// The addresses of the interface through which the kernel routes to a device
// at `address` now: the interface holding the local address of that route
// (the first such interface). Loopback counts like any other interface; no
// route, or no interface holding its address, gives none.
QList<Ipv4::HostAddress> addressesFacing(const QString &address);
// Whether the kernel's best route to `address` (longest prefix, then lowest
// metric, of the main routing table) has no gateway: the device is on the
// link of that route's interface. False when no route that is up holds it.
bool routedOnLink(const QString &address);
// The routing table read by routedOnLink (tests point it at a fixture); an
// empty path restores "/proc/net/route".
void setRouteTablePath(const QString &path);
// Whether a device can take `address` under `mask` (Ipv4::hostPlace with
// every address of interfaceAddresses() as this computer's).
Ipv4::HostPlace hostPlace(const QString &address, const QString &mask);
// Whether a device without a gateway at `currentAddress`/`currentMask` stays
// in this computer's reach at `newAddress`/`newMask` (Ipv4::reachAfterMove
// with the addresses of the interface that faces it now, whether the route to
// it has no gateway, and every address of interfaceAddresses() as this
// computer's).
Ipv4::Reach reachAfterMove(const QString &currentAddress, const QString &currentMask,
                           const QString &newAddress, const QString &newMask);

} // namespace LocalNetwork

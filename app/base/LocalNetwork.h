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
// What this computer sees of a move from `currentAddress` to `newAddress`
// (Ipv4::checkMove's view): the kernel's routes to both, read afresh, the
// addresses of the interface the route to the present address leaves by,
// and every address of interfaceAddresses(). An address that is not one
// gives a route not found.
Ipv4::MoveView moveView(const QString &currentAddress, const QString &newAddress);

} // namespace LocalNetwork

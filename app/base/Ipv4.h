#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The one reading and writing of dotted IPv4 texts. Where callers need a
// different rule (the masked fields' loose texts, the stored number, the sort
// key of the address column), it is a named variant here, so that every rule
// lives beside the others and a reader sees how they differ.
namespace Ipv4 {

// --- Strict: four octets of 0 to 255 -----------------------------------------

// One octet: one to three decimal digits for 0 to 255, blanks around it
// allowed (the masked fields leave them); no sign, no other base.
bool parseOctet(const QString &text, quint32 *value);

// Exactly four such octets, separated by "."; host byte order.
bool parseAddress(const QString &text, quint32 *address);

// An address written exactly in its canonical form (no blanks, no leading
// zeros): what may become a URL host or a file name.
bool isCanonicalAddress(const QString &text, quint32 *address = nullptr);

// The same address written canonically into `canonical` (which may be
// `text` itself); false, leaving it as it was, for anything else. What goes
// to a device or comes back from one.
bool canonicalText(const QString &text, QString *canonical);

// The fourth octet of a text of exactly four "."-parts; the first three are
// not read (the free-address sweep takes them from the first address).
bool parseLastOctet(const QString &text, quint32 *octet);

// A host number a device may not be given: 0 (the network), 1 (the gateway
// by convention) or 255 (the broadcast).
constexpr bool isReservedHostOctet(qint64 octet)
{
    return octet == 0 || octet == 1 || octet == 255;
}

// The canonical text "a.b.c.d" of an address in host byte order.
QString text(quint32 address);

// The 15-character display form of a masked field's text ("1.2.3.4" gives
// "1  .2  .3  .4  "); the null text unless the text has four parts.
QString maskedText(const QString &text);

// The addresses of a range ("first|last") or of an entry with "*" in its third
// and/or fourth octet, in ascending order; `list` is replaced. Bad input (not
// four octets of 0 to 255, a range above MaxRangeAddresses) leaves `list`
// empty and describes the fault in `error` when given. A start after the end
// gives an empty list.
void expandRange(const QString &text, QStringList &list, QString *error = nullptr);
constexpr int MaxRangeAddresses = 65536;

// --- Loose: every "."-part read as a decimal number, 0 when it is not one ---
// These keep what the address fields and the stored column have always
// accepted; no range check, so 300 stays 300.

// Exactly four parts (empty ones kept) written back as decimal numbers
// ("010.001.000.015" and the masked "10 .1  .0  .15 " give "10.1.0.15"); a
// part that is not a number, empty or "*" becomes "0". The null text unless
// there are four parts.
QString normalizedText(const QString &text);

// "start|end" for an address, an address with "*" or empty third/fourth
// octets, or a range "start|end"; the octets are not normalised. The single
// "|" for an entry without four parts or with an empty first or second octet,
// and for a start after its end.
QString entryRange(const QString &text);
inline QString invalidRange()
{
    return QStringLiteral("|");
}

// The number stored for an address (column IntIPAddress): 0 for the empty
// text or one without exactly four parts; each part unsigned, added (not
// masked) in wrapping 32-bit arithmetic, so a part above 255 carries.
quint32 storedNumber(const QString &text);

// The sort key of an address column: 0 for the empty text or fewer than four
// parts; the first four parts as signed numbers in 64-bit arithmetic, further
// parts ignored.
qint64 sortKey(const QString &text);

// The text has exactly four "."-parts (empty ones count).
bool hasFourParts(const QString &text);

// --- Masks ------------------------------------------------------------------

// The prefix length of a dotted mask: four parts, each read loosely and cut
// to its low eight bits (no number counts as 0), whose bits are ones then
// zeros; -1 for any other text.
int prefixLength(const QString &mask);
// The dotted mask of a prefix length 0 to 32; the null text otherwise.
QString maskText(int prefixLength);

// --- A static address and its gateway ---------------------------------------

// Where a static address's gateway lies. A device reaches its gateway only
// inside its own subnet: a gateway elsewhere, or the device's own address,
// cuts it off from every other network once the settings take effect.
enum class GatewayPlace
{
    Reachable, // in the address's subnet under the mask, not the address
    NoGateway, // empty: nothing to reach
    OutsideSubnet,
    OwnAddress,
    SubnetEdge, // the network or all-ones address of the subnet (up to /30)
    ZeroTyped,  // 0.0.0.0 typed: "no gateway" cannot be given, whatever the mask
    Unreadable, // address, mask or gateway not four octets of 0 to 255
};

// Where a gateway text comes from. Many devices report "no gateway" as
// 0.0.0.0, and the read keeps what the device reported: as the device's own
// value it means no gateway. Typed for a change, 0.0.0.0 is ZeroTyped: no
// device takes it as its gateway, and the field as filled keeps the gateway.
enum class GatewayOrigin
{
    Typed,
    Stored,
};

// The gateway's place for a static `address` under `mask`. The texts are read
// strictly (blanks of the masked fields allowed); an empty gateway, or the
// masked fields' empty "...", is NoGateway, and so is a stored 0.0.0.0.
GatewayPlace gatewayPlace(const QString &address, const QString &mask, const QString &gateway,
                          GatewayOrigin origin);
GatewayPlace gatewayPlace(quint32 address, quint32 mask, quint32 gateway);

// --- A device without a gateway and its new address -------------------------

// An IPv4 address of this computer with the prefix length of its subnet.
struct HostAddress
{
    quint32 address = 0;
    int prefixLength = 0;
};

// The mask of a prefix length 0 to 32 as a number.
constexpr quint32 maskOf(int prefixLength)
{
    return prefixLength <= 0    ? 0u
           : prefixLength >= 32 ? 0xFFFFFFFFu
                                : ~(0xFFFFFFFFu >> prefixLength);
}

// Whether a device can take `address` under `mask` as its own: not the
// network address or the all-ones (broadcast) address of its subnet (a /31
// or /32 has neither), not the all-ones address of a subnet of any address of
// this computer (`own`, up to /30: this computer sends to it as a broadcast,
// and connecting to it fails, whatever mask the device has), and not an
// address of this computer, where packets to it never leave this computer. Unreadable when the
// address or mask is not four octets of 0 to 255 or the mask is not contiguous ones.
enum class HostPlace
{
    Host,
    SubnetEdge,
    OwnAddress,
    Unreadable,
};
HostPlace hostPlace(const QString &address, const QString &mask, const QList<HostAddress> &own);

// Whether this computer still reaches a device without a gateway after it
// takes a new static address and mask. Without a gateway a device answers
// only inside its own subnet, so it stays in reach when
// - AsNow: the new address lies in its current subnet (current address &
//   current mask) and the new mask is no narrower than the current one: every
//   host that reaches it now, also through a router, still does; or
// - ThroughLocalAddress: the device is on the link of the interface through
//   which this computer reaches it now (one of `facing`, that interface's
//   addresses, secondary ones too, holds the current address in its subnet),
//   one of `facing` lies in the new subnet and the new address lies in that
//   address's own subnet. A device behind a router is on no link of this
//   computer: an address of the facing interface in the new subnet does not
//   reach it there. `routedOnLink` is what the kernel's routes say: false
//   when the best route to the current address goes through a gateway, even
//   when a wide subnet of `facing` holds that address.
// First of all the new address must be one a device can take (hostPlace,
// with `facing` and `own` as this computer's addresses): SubnetEdge or
// OwnAddress otherwise. OutOfReach when no rule holds; Unreadable when the
// new address or mask is not one. A current address or mask that is not one
// only rules out AsNow (and, for the address, ThroughLocalAddress).
enum class Reach
{
    AsNow,
    ThroughLocalAddress,
    OutOfReach,
    SubnetEdge,
    OwnAddress,
    Unreadable,
};
Reach reachAfterMove(const QString &currentAddress, const QString &currentMask,
                     const QString &newAddress, const QString &newMask,
                     const QList<HostAddress> &facing, const QList<HostAddress> &own = {},
                     bool routedOnLink = true);

// "a.b.c.d/n", the subnet of `address` under `mask` (texts read strictly);
// the null text when either is not one.
QString subnetText(const QString &address, const QString &mask);

} // namespace Ipv4

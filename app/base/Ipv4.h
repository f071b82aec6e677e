#pragma once

#include "app/base/KernelRoute.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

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

// An address no host may hold, whatever its subnet: 0.0.0.0/8 ("this
// network"), 127.0.0.0/8 (loopback), 224.0.0.0/4 (multicast) and
// 240.0.0.0/4 (reserved, with the limited broadcast 255.255.255.255). The
// block's text ("127.0.0.0/8") goes to `block` when given; every other
// address (169.254/16, 100.64/10, the documentation ranges) is false.
bool isReservedBlock(quint32 address, QString *block = nullptr);

// --- A static move and this computer's view of it ---------------------------

// What this computer sees of a move: the kernel's routes to the device's
// present address and to its new one, and the addresses of the interface
// that faces it now (secondary ones too).
struct MoveView
{
    KernelRoute toCurrent;
    KernelRoute toNew;
    QList<HostAddress> facing; // the addresses of toCurrent's interface
    QList<HostAddress> own;    // every address of this computer, loopback included
};

// A static move: the device's values as stored, the values it is to take,
// and the gateway it ends with. `addressStep` says whether the address step
// goes out at all (a new address, mask or mode); without it only the gateway
// is checked, which goes to the present address.
struct StaticMove
{
    QString currentAddress;
    QString currentMask;
    QString currentGateway; // stored: "0.0.0.0" is no gateway
    QString newAddress;
    QString newMask;
    QString gateway; // the gateway the device ends with, typed or kept
    GatewayOrigin origin = GatewayOrigin::Stored;
    bool addressStep = true;
    // Addresses this computer knows another host to hold (another device of
    // the project, an address promised to another device's move), filled by
    // the callers that know them; empty: none known. The rule never reads
    // it: a refusal's advice never names such an address.
    std::function<bool(quint32 address)> heldElsewhere;
    bool knownHeldElsewhere(quint32 address) const
    {
        return heldElsewhere && heldElsewhere(address);
    }
};

// Who this computer knows to be at a move's new gateway, so that an echo
// reply from there proves no router that would carry the device's answers
// back. ThisComputer: an address of this computer (`view.own`), which
// answers its own echo whatever the device's link holds. DeviceItself: the
// device's present address when the move has an address step to another
// address: the device answers there until the move, and nobody after it.
// OtherHost: one the move's callers know (heldElsewhere). Unknown for any
// other gateway, and for one that does not read: a router, or nobody.
// A move without an address step whose gateway is the present address is
// checkMove's GatewayIsAddress, not this.
enum class GatewayHolder
{
    Unknown,
    ThisComputer,
    DeviceItself,
    OtherHost,
};
GatewayHolder knownGatewayHolder(const StaticMove &move, const MoveView &view, quint32 gateway);

// Why a static move does not go out, in the order the checks are made.
enum class MoveFault
{
    None,
    AddressUnreadable,
    MaskUnreadable,
    MaskZero, // 0.0.0.0: no subnet at all
    MaskHole, // its ones are not all first
    AddressBlocked,
    AddressEdge, // hostPlace's SubnetEdge
    AddressOwn,  // an address of this computer
    GatewayUnreadable,
    GatewayZeroTyped,
    GatewayBlocked, // typed in a block no host may hold
    GatewayOutsideSubnet,
    GatewayIsAddress,
    GatewayEdge,
    NoRoute,      // this computer has no route to the new address (or to the present one)
    OffLink,      // on the facing link now, and not reached there after the address step
    SourceEdge,   // this computer's source would be the new subnet's network or broadcast address
    BehindRouter, // behind a router now, and its way there does not stay the same
};

// The promise to the installer, for the settings panel (command 39) and Set
// IP Range (27) alike: a new static address and mask go out only when this
// computer still reaches the device after the address step, in which the
// device holds the new address and mask and the gateway it has now (its new
// gateway follows later, sent to the new address), and when the gateway it
// ends with lies in its new subnet. After the address step it is reached
// - on the link: the kernel's route to its present address has no next hop
//   (no router, whether known by an IPv4 or only by an IPv6 address), and
//   the route to the new address leaves by that same interface without a
//   next hop, from a source address (the kernel's choice, not any address of
//   the interface) of that interface that is a host of the device's new
//   subnet (not its network or broadcast address, which the device takes
//   for no host: it would answer echo but no connection); the kernel's
//   on-link route says this computer reaches the new address there, so the
//   source's own prefix need not hold it. Every next hop of the routing
//   table entries that matched the two addresses is on the link of that
//   interface: an entry with several next hops sends each flow by the one
//   the kernel's hash picks, so a router among them may carry the next
//   connection (where the kernel does not name the entry, the look-ups
//   stand for it); or
// - the same way as now (for a device behind a router, or one on the link
//   that answers this computer through its gateway now, since every
//   address this computer may send from lies outside its present subnet; a
//   device that answers on the link now moves only on the link, as whether
//   a gateway would pass its answers back is out of view): the routes to
//   both addresses have the same interface and next hop (a router known by
//   its IPv6 address only is the same when that address is), or, where the
//   route has several next hops (multipath: the kernel hashes each flow to
//   one of them), both addresses match the same routing table entry, whose
//   next hops are all routers; the device's answers keep their way (when
//   this computer's source lies outside its present subnet and it has a
//   gateway, that gateway lies in the new subnet; else the new address lies
//   in its present subnet under a mask no narrower), for every address this
//   computer may send from (behind a multipath entry that names no source
//   of its own, any of its addresses); and, when this computer reaches the
//   present address by a route other than the default route, the new
//   address lies under that same route (a router serves what its route says
//   it serves, nothing more), else it lies in its present subnet or under a
//   route other than the default.
// An address the kernel routes as local is this computer's (AddressOwn),
// whether its interface is up or not. What this computer cannot see stays
// out of the promise: whether a router serves the new address, whether a
// gateway passes answers back, and policy rules on a firewall mark or user
// (KernelRoute). A move that keeps the address and the mask is not
// checked for reach: nothing of it changes.
MoveFault checkMove(const StaticMove &move, const MoveView &view);

// Whether the device's answers to this computer pass its gateway now: it
// has a gateway (not 0.0.0.0) and an address this computer may send to it
// from (the kernel's source, or behind a multipath route any address of this
// computer: each flow takes the one its hash picks) lies outside its present
// subnet. Such a device is reached only as long as its gateway carries its
// answers back, which no route of this computer shows: a new gateway that is
// no router loses it. A present address or mask that does not read, or no
// route to it, counts as passing (nothing says that its answers stay on its
// link); a device without a gateway answers only on its link (or through a
// router that translates, which this computer cannot see). No probe: the
// kernel's routes in `view` alone.
bool answersThroughGateway(const StaticMove &move, const MoveView &view);

// "a.b.c.d/n", the subnet of `address` under `mask` (texts read strictly);
// the null text when either is not one.
QString subnetText(const QString &address, const QString &mask);

} // namespace Ipv4

#include "request/command/NetworkSettingsText.h"

#include "app/base/Ipv4.h"
#include "app/base/LocalNetwork.h"
#include "app/base/TableText.h"
#include "request/command/Command.h"

#include <QtAlgorithms>

#include <algorithm>

NetworkSettingsText NetworkSettingsText::read(const QString &text, const QString &defaultDhcpFlag)
{
    const QStringList fields = FieldList::split(text);
    NetworkSettingsText settings;
    settings.dhcpFlag = fields.size() > 0 ? fields.at(0) : defaultDhcpFlag;
    const int count = qMax(0, fields.value(1).toInt());
    for (int i = 2; i < 2 + count && i < fields.size(); ++i)
        settings.dnsServers << fields.at(i);
    settings.gateway = fields.value(count + 2);
    settings.subnetMask = fields.value(count + 3);
    settings.port = fields.value(count + 4).toInt();
    settings.newAddress = fields.value(count + 5);
    return settings;
}

bool NetworkSettingsText::wereRead(const QString &dhcpFlag, const QString &subnetMask,
                                   const QString &gateway)
{
    if (dhcpFlag != QLatin1String("0") && dhcpFlag != QLatin1String("1"))
        return false;
    return !subnetMask.isEmpty() || !gateway.isEmpty();
}

QString NetworkSettingsText::missingGatewayText(bool settingsRead)
{
    return settingsRead ? tableText(TextSection::ControllerModule, "GatewayNotReported")
                        : tableText(TextSection::ControllerModule, "GatewayEmpty");
}

namespace {

QString canonicalOr(const QString &text)
{
    QString result = text;
    Ipv4::canonicalText(text, &result);
    return result;
}

QString hostSubnet(const Ipv4::HostAddress &host)
{
    return Ipv4::subnetText(Ipv4::text(host.address), Ipv4::maskText(host.prefixLength));
}

// Whether an address of this computer already stands where one more in the
// new subnet on `interfaceName` would change nothing: another interface
// holds an address in the subnet (the kernel would keep routing it there),
// or `interfaceName` holds one whose own subnet holds `target` too (its
// route is missing or overruled, by a blackhole or a narrower route, and a
// second address there would be a secondary that brings no route).
bool addressAlreadyThere(quint32 target, quint32 mask, const QString &interfaceName)
{
    const QList<LocalNetwork::InterfaceAddress> addresses = LocalNetwork::interfaceAddresses();
    for (const LocalNetwork::InterfaceAddress &entry : addresses) {
        if ((entry.host.address & mask) != (target & mask))
            continue;
        const quint32 own = Ipv4::maskOf(entry.host.prefixLength);
        if (entry.interfaceName != interfaceName || (entry.host.address & own) == (target & own))
            return true;
    }
    return false;
}

// An address of the facing interface that lies in the new subnet while its
// own subnet does not hold the new address: "give this computer an address
// in" that subnet would ask for what it has, so this one is named instead.
const Ipv4::HostAddress *narrowFacing(const Ipv4::StaticMove &move, const Ipv4::MoveView &view)
{
    quint32 target = 0;
    quint32 mask = 0;
    if (!Ipv4::parseAddress(move.newAddress, &target) || !Ipv4::parseAddress(move.newMask, &mask))
        return nullptr;
    for (const Ipv4::HostAddress &host : view.facing) {
        const quint32 own = Ipv4::maskOf(host.prefixLength);
        if ((host.address & mask) == (target & mask) && (target & own) != (host.address & own))
            return &host;
    }
    return nullptr;
}

QString narrowSubnetText(const Ipv4::StaticMove &move, const Ipv4::HostAddress &host,
                         const QString &interfaceName)
{
    return tableText(TextSection::ControllerModule, "MoveOffLinkNarrowSubnet")
        .arg(Ipv4::text(host.address), interfaceName,
             Ipv4::subnetText(move.newAddress, move.newMask), hostSubnet(host),
             canonicalOr(move.newAddress));
}

// "Give this computer an address in X on IF first" when following it lets
// the move pass: the device is on a link of this computer other than lo, no
// other interface holds X (the kernel would keep routing X there), and no
// route through a router as long as X's prefix leads there. When
// IF has an address in X already, whose own subnet is too narrow to hold the
// new address, that address is named instead: asking for one it has helps
// no one.
QString addressAdvice(const Ipv4::StaticMove &move, const Ipv4::MoveView &view)
{
    const QString interfaceName = view.toCurrent.interfaceName;
    quint32 target = 0;
    quint32 mask = 0;
    if (interfaceName.isEmpty() || interfaceName == QLatin1String("lo") ||
        !Ipv4::parseAddress(move.newAddress, &target) || !Ipv4::parseAddress(move.newMask, &mask))
        return QString();
    if (addressAlreadyThere(target, mask, interfaceName))
        return QString();
    // The kernel keeps a route through a router that is at least as long as
    // the new subnet's prefix: an address added there gives a connected route
    // that does not win, and the next Save is refused again.
    const KernelRoute &then = view.toNew;
    if (then.found && then.throughRouter() && !then.defaultRoute && then.prefixLength >= 0 &&
        then.prefixLength >= int(qPopulationCount(mask)))
        return QString();
    if (const Ipv4::HostAddress *narrow = narrowFacing(move, view))
        return narrowSubnetText(move, *narrow, interfaceName);
    return tableText(TextSection::ControllerModule, "MoveOffLinkNoAddress")
        .arg(Ipv4::subnetText(move.newAddress, move.newMask), interfaceName);
}

// The router(s) a route leads through and the interface(s) they are on:
// "10.77.7.1" and "eth0", or for a multipath entry every router of it,
// "10.77.7.1 or 10.77.7.2", and its interfaces, "eth0, eth1". A router known
// by its IPv6 address only is named by it ("fe80::1").
struct Routers
{
    QString gateways;
    QString interfaces;
};
Routers routersOf(const KernelRoute &route)
{
    if (!route.multipath())
        return {route.routerText(), route.interfaceName};
    QStringList gateways;
    QStringList interfaces;
    for (const KernelRoute::NextHop &hop : route.entryNextHops) {
        const QString gateway = hop.routerText();
        if (hop.router() && !gateways.contains(gateway))
            gateways << gateway;
        if (!hop.interfaceName.isEmpty() && !interfaces.contains(hop.interfaceName))
            interfaces << hop.interfaceName;
    }
    if (gateways.isEmpty())
        gateways << route.routerText();
    if (interfaces.isEmpty())
        interfaces << route.interfaceName;
    return {gateways.join(QStringLiteral(" or ")), interfaces.join(QStringLiteral(", "))};
}

QString joined(const QString &text, const QString &more)
{
    return more.isEmpty() ? text : text + QLatin1Char(' ') + more;
}

// Why a device looked up on the link is not known to stay reached there:
// the routing table entry that matched `address` has a router or another
// interface among its next hops, each flow taking the one the kernel's hash
// picks. Names the entry and every next hop of it; no advice, since only
// this computer's routes would change it.
QString severalNextHopsText(const KernelRoute &route, const QString &address,
                            const Ipv4::StaticMove &move, const QString &interfaceName)
{
    QStringList hops;
    for (const KernelRoute::NextHop &hop : route.entryNextHops) {
        const QString name =
            hop.interfaceName.isEmpty() ? QString::number(hop.interfaceIndex) : hop.interfaceName;
        const QString text =
            hop.router() ? tableText(TextSection::ControllerModule, "MoveNextHopRouter")
                               .arg(hop.routerText(), name)
                         : tableText(TextSection::ControllerModule, "MoveNextHopLink").arg(name);
        if (!hops.contains(text))
            hops << text;
    }
    if (hops.isEmpty())
        hops << tableText(TextSection::ControllerModule, "MoveNextHopsUnlisted")
                    .arg(route.nextHopGroup);
    // The default route is named by the address it was asked for, never
    // as 0.0.0.0/0.
    const QString routed =
        route.prefixLength > 0
            ? Ipv4::text(route.destination) + QLatin1Char('/') + QString::number(route.prefixLength)
            : address;
    return tableText(TextSection::ControllerModule, "MoveOffLinkSeveralNextHops")
        .arg(routed, hops.join(QStringLiteral(" or ")), interfaceName,
             canonicalOr(move.newAddress));
}

// Why the device on the link of `view`'s facing interface is not reached at
// the new address, with advice only where following it lets the move pass.
QString offLinkText(const Ipv4::StaticMove &move, const Ipv4::MoveView &view)
{
    const QString interfaceName = view.toCurrent.interfaceName;
    const QString address = canonicalOr(move.newAddress);
    const QString subnet = Ipv4::subnetText(move.newAddress, move.newMask);
    QStringList subnets;
    for (const Ipv4::HostAddress &host : view.facing)
        if (!subnets.contains(hostSubnet(host)))
            subnets << hostSubnet(host);
    QString text = tableText(TextSection::ControllerModule, "MoveOffLink")
                       .arg(interfaceName, subnets.join(QStringLiteral(", ")), address, subnet);
    quint32 target = 0;
    quint32 mask = 0;
    Ipv4::parseAddress(move.newAddress, &target);
    Ipv4::parseAddress(move.newMask, &mask);
    const KernelRoute &then = view.toNew;
    // The look-ups found both addresses on the link from a source in the
    // new subnet, but the entries' other next hops may carry other flows.
    if (then.interfaceName == interfaceName && !then.throughRouter() &&
        (then.source & mask) == (target & mask)) {
        if (!view.toCurrent.onLinkOnly(interfaceName))
            return severalNextHopsText(view.toCurrent, canonicalOr(move.currentAddress), move,
                                       interfaceName);
        if (!then.onLinkOnly(interfaceName))
            return severalNextHopsText(then, address, move, interfaceName);
    }
    if (then.interfaceName != interfaceName) {
        // The kernel routes the new address by another interface: it stays
        // there whatever this one is given when that one holds the subnet.
        text = joined(text, tableText(TextSection::ControllerModule, "MoveOffLinkOtherInterface")
                                .arg(address, then.interfaceName, interfaceName));
        return joined(text, addressAdvice(move, view));
    }
    const Ipv4::HostAddress *inNewSubnet = nullptr;
    for (const Ipv4::HostAddress &host : view.facing)
        if ((host.address & mask) == (target & mask)) {
            inNewSubnet = &host;
            const quint32 own = Ipv4::maskOf(host.prefixLength);
            if ((target & own) != (host.address & own))
                break; // the one to name: its subnet does not hold the address
        }
    if (then.throughRouter()) {
        // A route through a router (a host route, the default route) takes
        // the new address off the link.
        text = joined(text, tableText(TextSection::ControllerModule, "MoveOffLinkViaRouter")
                                .arg(address, routersOf(then).gateways, interfaceName));
        if (!inNewSubnet)
            return joined(text, addressAdvice(move, view));
        const quint32 own = Ipv4::maskOf(inNewSubnet->prefixLength);
        if ((target & own) != (inNewSubnet->address & own))
            return joined(text, tableText(TextSection::ControllerModule, "MoveOffLinkNarrowSubnet")
                                    .arg(Ipv4::text(inNewSubnet->address), interfaceName, subnet,
                                         hostSubnet(*inNewSubnet), address));
        return text;
    }
    if (!inNewSubnet)
        return joined(text, addressAdvice(move, view));
    // The kernel's source is another address of the interface than the one
    // in the new subnet (a secondary address in the primary's subnet is
    // never the source): said as it is, with no advice that would change it.
    return joined(text, tableText(TextSection::ControllerModule, "MoveOffLinkOtherSource")
                            .arg(address, Ipv4::text(then.source), interfaceName, subnet));
}

// Why the device behind a router is not reached at the new address. Advice
// never names an address this computer knows to be held: the new address
// is not worth a second try when a router (the device's present gateway),
// this computer or another device holds it, and a gateway held by such a
// host would not carry the device's answers. The gateway first is advised
// only when the move passes once the device has it, and only as a
// condition: whether it is the router that carries this computer's traffic
// is out of view, and the worker sends it alone only once it answers echo.
QString behindRouterText(const Ipv4::StaticMove &move, const Ipv4::MoveView &view)
{
    const Routers routers = routersOf(view.toCurrent);
    const QString text =
        tableText(TextSection::ControllerModule, "MoveBehindRouter")
            .arg(routers.gateways, routers.interfaces, canonicalOr(move.newAddress),
                 Ipv4::subnetText(move.newAddress, move.newMask));
    quint32 target = 0;
    quint32 gateway = 0;
    quint32 stored = 0;
    Ipv4::parseAddress(move.currentGateway, &stored);
    if (Ipv4::parseAddress(move.newAddress, &target)) {
        // Named by the holder this computer knows of, first the one it knows
        // best: the router the device sends through now.
        const char *held = nullptr;
        if (stored != 0 && target == stored)
            held = "MoveAddressIsGateway";
        else if (std::any_of(view.own.cbegin(), view.own.cend(),
                             [target](const Ipv4::HostAddress &h) { return h.address == target; }))
            held = "MoveAddressIsThisComputers";
        else if (move.knownHeldElsewhere(target))
            held = "MoveAddressHeld";
        if (held)
            return text + QLatin1Char(' ') +
                   tableText(TextSection::ControllerModule, held).arg(Ipv4::text(target));
    }
    const bool newGateway =
        Ipv4::parseAddress(move.gateway, &gateway) && gateway != 0 && gateway != stored;
    if (newGateway &&
        Ipv4::knownGatewayHolder(move, view, gateway) == Ipv4::GatewayHolder::Unknown &&
        Ipv4::gatewayPlace(move.currentAddress, move.currentMask, move.gateway,
                           Ipv4::GatewayOrigin::Typed) == Ipv4::GatewayPlace::Reachable) {
        // The gateway alone goes to the present address first; then the
        // same move is made by a device that has it.
        Ipv4::StaticMove after = move;
        after.currentGateway = move.gateway;
        after.origin = Ipv4::GatewayOrigin::Stored;
        if (Ipv4::checkMove(after, view) == Ipv4::MoveFault::None)
            return text + QLatin1Char(' ') +
                   tableText(TextSection::ControllerModule, "MoveBehindRouterGatewayFirst")
                       .arg(Ipv4::text(gateway));
    }
    return text + QLatin1Char(' ') +
           tableText(TextSection::ControllerModule, "MoveBehindRouterWebPage");
}

} // namespace

NetworkSettingsText::MoveVerdict NetworkSettingsText::checkStaticMove(const Ipv4::StaticMove &move)
{
    const Ipv4::MoveView view = LocalNetwork::moveView(move.currentAddress, move.newAddress);
    MoveVerdict verdict;
    verdict.fault = Ipv4::checkMove(move, view);
    if (verdict.refused())
        verdict.text = moveFaultText(verdict.fault, move, view);
    return verdict;
}

QString NetworkSettingsText::moveFaultText(Ipv4::MoveFault fault, const Ipv4::StaticMove &move,
                                           const Ipv4::MoveView &view)
{
    using F = Ipv4::MoveFault;
    const QString address = canonicalOr(move.newAddress);
    const QString gateway = canonicalOr(move.gateway);
    QString block;
    quint32 value = 0;
    switch (fault) {
    case F::None:
        return QString();
    case F::AddressUnreadable:
        return tableText(TextSection::ControllerModule, "InvalidIPAddress").arg(move.newAddress);
    case F::MaskUnreadable:
        return tableText(TextSection::ControllerModule, "InvalidSubnetMask").arg(move.newMask);
    case F::MaskZero:
        return tableText(TextSection::ControllerModule, "SubnetMaskZero");
    case F::MaskHole:
        return tableText(TextSection::ControllerModule, "SubnetMaskHole")
            .arg(canonicalOr(move.newMask));
    case F::AddressBlocked:
        Ipv4::parseAddress(move.newAddress, &value);
        Ipv4::isReservedBlock(value, &block);
        return tableText(TextSection::ControllerModule, "AddressInReservedBlock")
            .arg(address, block);
    case F::AddressEdge:
        return hostPlaceText(Ipv4::HostPlace::SubnetEdge, move.newAddress, move.newMask);
    case F::AddressOwn:
        return hostPlaceText(Ipv4::HostPlace::OwnAddress, move.newAddress, move.newMask);
    case F::GatewayUnreadable:
        return tableText(TextSection::ControllerModule, "InvalidGateway").arg(move.gateway);
    case F::GatewayZeroTyped:
        return tableText(TextSection::ControllerModule, "GatewayZeroTyped");
    case F::GatewayBlocked:
        Ipv4::parseAddress(move.gateway, &value);
        Ipv4::isReservedBlock(value, &block);
        return tableText(TextSection::ControllerModule, "GatewayInReservedBlock")
            .arg(gateway, block);
    case F::GatewayOutsideSubnet:
        return tableText(TextSection::ControllerModule, "GatewayOutsideSubnet")
            .arg(gateway, address, canonicalOr(move.newMask));
    case F::GatewayIsAddress:
        return tableText(TextSection::ControllerModule, "GatewayIsAddress").arg(gateway);
    case F::GatewayEdge:
        return gatewayEdgeText(move.gateway, move.newAddress, move.newMask);
    case F::NoRoute: {
        if (!view.toCurrent.found)
            return tableText(TextSection::ControllerModule, "MoveNoRouteToPresent")
                .arg(canonicalOr(move.currentAddress));
        const QString text = tableText(TextSection::ControllerModule, "MoveNoRoute").arg(address);
        // On a link of this computer, an address in the new subnet there
        // gives the kernel its route.
        return !view.toCurrent.throughRouter() ? joined(text, addressAdvice(move, view)) : text;
    }
    case F::OffLink:
        return offLinkText(move, view);
    case F::SourceEdge: {
        quint32 mask = 0;
        Ipv4::parseAddress(move.newMask, &mask);
        const bool network = (view.toNew.source & ~mask) == 0;
        return tableText(TextSection::ControllerModule,
                         network ? "MoveSourceNetwork" : "MoveSourceBroadcast")
            .arg(address, Ipv4::text(view.toNew.source),
                 Ipv4::subnetText(move.newAddress, move.newMask));
    }
    case F::BehindRouter:
        return behindRouterText(move, view);
    }
    return QString();
}

QString NetworkSettingsText::hostPlaceText(Ipv4::HostPlace place, const QString &newAddress,
                                           const QString &newMask)
{
    QString address = newAddress;
    Ipv4::canonicalText(newAddress, &address);
    switch (place) {
    case Ipv4::HostPlace::SubnetEdge: {
        // An edge of the new subnet, or else the all-ones address of a
        // subnet of this computer's.
        quint32 value = 0;
        const QString subnet = Ipv4::subnetText(newAddress, newMask);
        if (Ipv4::parseAddress(address, &value) && !subnet.isNull() &&
            Ipv4::hostPlace(address, newMask, {}) != Ipv4::HostPlace::SubnetEdge) {
            for (const LocalNetwork::InterfaceAddress &entry : LocalNetwork::interfaceAddresses()) {
                const quint32 hostBits = ~Ipv4::maskOf(entry.host.prefixLength);
                if (entry.host.prefixLength <= 30 &&
                    value == ((entry.host.address & ~hostBits) | hostBits))
                    return tableText(TextSection::ControllerModule, "AddressIsLocalBroadcast")
                        .arg(address, Ipv4::subnetText(Ipv4::text(entry.host.address),
                                                       Ipv4::maskText(entry.host.prefixLength)));
            }
        }
        return tableText(TextSection::ControllerModule, "AddressIsSubnetEdge").arg(address, subnet);
    }
    case Ipv4::HostPlace::OwnAddress:
        return tableText(TextSection::ControllerModule, "AddressIsThisComputers").arg(address);
    case Ipv4::HostPlace::Host:
    case Ipv4::HostPlace::Unreadable:
        break;
    }
    return QString();
}

QString NetworkSettingsText::gatewayEdgeText(const QString &gateway, const QString &newAddress,
                                             const QString &newMask)
{
    QString text = gateway;
    Ipv4::canonicalText(gateway, &text);
    return tableText(TextSection::ControllerModule, "GatewayIsSubnetEdge")
        .arg(text, Ipv4::subnetText(newAddress, newMask));
}

#include "app/base/Ipv4.h"

namespace Ipv4 {

bool parseOctet(const QString &text, quint32 *value)
{
    const QString t = text.trimmed();
    if (t.isEmpty() || t.size() > 3)
        return false;
    quint32 v = 0;
    for (const QChar c : t) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
        v = v * 10 + quint32(c.unicode() - '0');
    }
    if (v > 255)
        return false;
    *value = v;
    return true;
}

namespace {
// Four octets into a 32-bit address; `wildValue` stands for "*" in the third
// and fourth octet when it is not negative.
bool parseOctets(const QStringList &octets, int wildValue, quint32 *address, QString *error)
{
    if (octets.size() != 4) {
        *error = QStringLiteral("An IPv4 address needs four octets: \"%1\"")
                     .arg(octets.join(QLatin1Char('.')));
        return false;
    }
    quint32 result = 0;
    for (int i = 0; i < 4; ++i) {
        quint32 octet = 0;
        if (i >= 2 && wildValue >= 0 && octets[i].trimmed() == QLatin1String("*")) {
            octet = static_cast<quint32>(wildValue);
        } else if (!parseOctet(octets[i], &octet)) {
            *error = QStringLiteral("Octet %1 of \"%2\" is not a number from 0 to 255")
                         .arg(i + 1)
                         .arg(octets.join(QLatin1Char('.')));
            return false;
        }
        result = (result << 8) | octet;
    }
    *address = result;
    return true;
}

} // namespace

bool parseAddress(const QString &text, quint32 *address)
{
    QString ignored;
    return parseOctets(text.split(QLatin1Char('.')), -1, address, &ignored);
}

QString text(quint32 address)
{
    return QStringLiteral("%1.%2.%3.%4")
        .arg(address >> 24)
        .arg((address >> 16) & 0xff)
        .arg((address >> 8) & 0xff)
        .arg(address & 0xff);
}

QString maskedText(const QString &text)
{
    QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return QString();
    for (QString &part : parts)
        while (part.size() < 3)
            part += QLatin1Char(' ');
    return parts.join(QLatin1Char('.'));
}

void expandRange(const QString &text, QStringList &list, QString *error)
{
    list.clear();
    QString fault;
    const auto fail = [&](const QString &why) {
        list.clear();
        if (error)
            *error = why;
    };
    if (error)
        error->clear();

    const QStringList parts = text.split(QLatin1Char('|'));
    if (parts.size() == 1) {
        const QStringList octets = parts.first().split(QLatin1Char('.'));
        if (octets.size() == 4) {
            const bool wild3 = octets[2].trimmed() == QLatin1String("*");
            const bool wild4 = octets[3].trimmed() == QLatin1String("*");
            quint32 base = 0;
            if (!parseOctets(octets, 0, &base, &fault))
                return fail(fault);
            if (!wild3 && !wild4) {
                list << Ipv4::text(base);
                return;
            }
            // "*" runs over every value of its octet; the others stay fixed.
            for (quint32 x = 0; x <= 255; ++x) {
                if (!wild3 && x > 0)
                    break;
                for (quint32 y = 0; y <= 255; ++y) {
                    if (!wild4 && y > 0)
                        break;
                    list << Ipv4::text(base | (wild3 ? x << 8 : 0) | (wild4 ? y : 0));
                }
            }
            return;
        }
        return fail(QStringLiteral("An IPv4 address needs four octets: \"%1\"").arg(text));
    }

    quint32 start = 0;
    quint32 end = 0;
    if (!parseOctets(parts[0].split(QLatin1Char('.')), 0, &start, &fault) ||
        !parseOctets(parts[1].split(QLatin1Char('.')), 255, &end, &fault))
        return fail(fault);
    if (start > end)
        return; // an empty range, not a fault
    const quint64 count = quint64(end) - start + 1;
    if (count > quint64(MaxRangeAddresses))
        return fail(QStringLiteral("The range %1 to %2 holds %3 addresses; at most %4 are allowed")
                        .arg(Ipv4::text(start), Ipv4::text(end))
                        .arg(count)
                        .arg(MaxRangeAddresses));
    list.reserve(int(count));
    for (quint64 a = start; a <= end; ++a)
        list << Ipv4::text(quint32(a));
}

bool isCanonicalAddress(const QString &text, quint32 *address)
{
    quint32 value = 0;
    if (!parseAddress(text, &value) || Ipv4::text(value) != text)
        return false;
    if (address)
        *address = value;
    return true;
}

bool parseLastOctet(const QString &text, quint32 *octet)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    return parts.size() == 4 && parseOctet(parts[3], octet);
}

namespace {
bool isWild(const QString &octet)
{
    return octet.isEmpty() || octet == QLatin1String("*");
}

QStringList dottedParts(const QString &text)
{
    return text.split(QLatin1Char('.'), Qt::KeepEmptyParts);
}
} // namespace

QString normalizedText(const QString &text)
{
    const QStringList parts = dottedParts(text);
    if (parts.size() != 4)
        return QString();
    QStringList out;
    for (const QString &part : parts) {
        bool ok = false;
        const qlonglong value = part.trimmed().toLongLong(&ok, 10);
        out << QString::number(ok ? value : 0);
    }
    return out.join(QLatin1Char('.'));
}

QString entryRange(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char('|'), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return invalidRange();

    if (parts.size() == 1) {
        const QStringList octets = dottedParts(parts.first());
        if (octets.size() != 4 || octets[0].isEmpty() || octets[1].isEmpty())
            return invalidRange();
        QStringList start = octets;
        QStringList end = octets;
        for (int i = 2; i < 4; ++i) {
            if (isWild(octets[i])) {
                start[i] = QStringLiteral("0");
                end[i] = QStringLiteral("255");
            }
        }
        return start.join(QLatin1Char('.')) + QLatin1Char('|') + end.join(QLatin1Char('.'));
    }

    QStringList start = dottedParts(parts[0]);
    QStringList end = dottedParts(parts[1]);
    if (start.size() < 4 || end.size() < 4 || start[0].isEmpty() || start[1].isEmpty() ||
        end[0].isEmpty() || end[1].isEmpty())
        return invalidRange();
    for (int i = 2; i < 4; ++i) {
        if (isWild(start[i]))
            start[i] = QStringLiteral("0");
        if (isWild(end[i]))
            end[i] = QStringLiteral("255");
    }
    for (int i = 0; i < 4; ++i) {
        const qlonglong a = start[i].trimmed().toLongLong(nullptr, 10);
        const qlonglong b = end[i].trimmed().toLongLong(nullptr, 10);
        if (a != b) {
            if (a > b)
                return invalidRange();
            break;
        }
    }
    return start.join(QLatin1Char('.')) + QLatin1Char('|') + end.join(QLatin1Char('.'));
}

quint32 storedNumber(const QString &text)
{
    if (text.isEmpty())
        return 0;
    const QStringList parts = dottedParts(text);
    if (parts.size() != 4)
        return 0;
    quint32 value = 0;
    for (const QString &part : parts)
        value = value * 256u + quint32(part.toUInt());
    return value;
}

qint64 sortKey(const QString &text)
{
    const QStringList parts = dottedParts(text);
    if (text.isEmpty() || parts.size() < 4)
        return 0;
    qint64 key = 0;
    for (int i = 0; i < 4; ++i)
        key = key * 256 + qint64(parts[i].toInt(nullptr, 10));
    return key;
}

bool hasFourParts(const QString &text)
{
    return dottedParts(text).size() == 4;
}

bool canonicalText(const QString &text, QString *canonical)
{
    quint32 address = 0;
    if (!parseAddress(text, &address))
        return false;
    *canonical = Ipv4::text(address);
    return true;
}

int prefixLength(const QString &mask)
{
    const QStringList parts = dottedParts(mask);
    if (parts.size() != 4)
        return -1;
    quint32 bits = 0;
    for (const QString &part : parts)
        bits = (bits << 8) | (quint32(part.toInt()) & 0xFF);
    int ones = 0;
    while (ones < 32 && (bits & (0x80000000u >> ones)))
        ++ones;
    const quint32 rest = ones == 32 ? 0 : (bits << ones);
    return rest == 0 ? ones : -1;
}

QString maskText(int prefixLength)
{
    if (prefixLength < 0 || prefixLength > 32)
        return QString();
    return Ipv4::text(prefixLength == 0 ? 0 : 0xFFFFFFFFu << (32 - prefixLength));
}

GatewayPlace gatewayPlace(quint32 address, quint32 mask, quint32 gateway)
{
    if (gateway == address)
        return GatewayPlace::OwnAddress;
    if ((gateway & mask) != (address & mask))
        return GatewayPlace::OutsideSubnet;
    // A subnet of /30 or wider has a network and an all-ones address, which
    // no host has (a mask with a hole is only ever compared here).
    const quint32 hostBits = ~mask;
    if (hostBits >= 3 && ((gateway & hostBits) == 0 || (gateway & hostBits) == hostBits))
        return GatewayPlace::SubnetEdge;
    return GatewayPlace::Reachable;
}

GatewayPlace gatewayPlace(const QString &address, const QString &mask, const QString &gateway,
                          GatewayOrigin origin)
{
    QString unset = gateway;
    unset.remove(QLatin1Char(' '));
    if (unset.isEmpty() || unset == QLatin1String("..."))
        return GatewayPlace::NoGateway;
    quint32 g = 0;
    if (origin == GatewayOrigin::Stored && parseAddress(gateway, &g) && g == 0)
        return GatewayPlace::NoGateway;
    quint32 a = 0;
    quint32 m = 0;
    if (!parseAddress(gateway, &g))
        return GatewayPlace::Unreadable;
    if (g == 0)
        return GatewayPlace::ZeroTyped;
    if (!parseAddress(address, &a) || !parseAddress(mask, &m))
        return GatewayPlace::Unreadable;
    return gatewayPlace(a, m, g);
}

namespace {
// A mask text read strictly, with its prefix length; false unless its ones
// come first.
bool parseMask(const QString &text, quint32 *mask, int *prefix)
{
    if (!parseAddress(text, mask))
        return false;
    int ones = 0;
    while (ones < 32 && (*mask & (0x80000000u >> ones)))
        ++ones;
    if (*mask != maskOf(ones))
        return false;
    *prefix = ones;
    return true;
}
} // namespace

HostPlace hostPlace(const QString &address, const QString &mask, const QList<HostAddress> &own)
{
    quint32 value = 0;
    quint32 maskValue = 0;
    int prefix = 0;
    if (!parseAddress(address, &value) || !parseMask(mask, &maskValue, &prefix))
        return HostPlace::Unreadable;
    if (prefix <= 30 && ((value & ~maskValue) == 0 || (value & ~maskValue) == ~maskValue))
        return HostPlace::SubnetEdge;
    for (const HostAddress &host : own) {
        const quint32 hostBits = ~maskOf(host.prefixLength);
        if (host.prefixLength >= 0 && host.prefixLength <= 30 &&
            value == ((host.address & ~hostBits) | hostBits))
            return HostPlace::SubnetEdge;
    }
    for (const HostAddress &host : own)
        if (host.address == value)
            return HostPlace::OwnAddress;
    return HostPlace::Host;
}

bool isReservedBlock(quint32 address, QString *block)
{
    static const struct
    {
        quint32 network;
        int prefix;
    } blocks[] = {{0x00000000u, 8}, {0x7F000000u, 8}, {0xE0000000u, 4}, {0xF0000000u, 4}};
    for (const auto &b : blocks)
        if ((address & maskOf(b.prefix)) == b.network) {
            if (block)
                *block = text(b.network) + QLatin1Char('/') + QString::number(b.prefix);
            return true;
        }
    return false;
}

namespace {

bool inSubnet(quint32 address, quint32 network, quint32 mask)
{
    return (address & mask) == (network & mask);
}

// Whether the routes to the present and the new address are one way. With
// one next hop each, the same interface and next hop (an IPv4 router, or
// one known by its IPv6 address only, compared as such). Where either entry has
// several (multipath), the kernel's hash picks one per flow (by addresses,
// and by ports under an L4 hash policy), so the next hop one look-up showed
// is not the next flow's: the way is then the entry itself, and both
// addresses must match the same one. A multipath entry with a next hop on
// the link is no router's way at all for the flows hashed to it. A kernel
// that does not name the entry (before 4.13) leaves the next hops compared.
bool sameWay(const KernelRoute &now, const KernelRoute &then)
{
    if (!now.multipath() && !then.multipath())
        return then.interfaceName == now.interfaceName && then.nextHop == now.nextHop &&
               then.nextHopIpv6 == now.nextHopIpv6;
    if (!now.sameEntry(then))
        return false;
    for (const KernelRoute::NextHop &hop : now.entryNextHops)
        if (!hop.router())
            return false;
    return true;
}

// The addresses this computer may send to the device from. One next hop:
// the kernel's choice of source to the present address. Several: each next
// hop has its own source (of its interface, by its gateway) unless the entry
// names one, and a flow takes whichever its hash picks, so any address of
// this computer may be one of them.
QList<quint32> possibleSources(const KernelRoute &now, const KernelRoute &then,
                               const MoveView &view)
{
    if (!now.multipath())
        return {now.source};
    if (now.entrySource != 0)
        return {now.entrySource};
    QList<quint32> sources{now.source, then.source};
    for (const HostAddress &host : view.own)
        sources << host.address;
    return sources;
}

// Whether the device is reached after the address step (new address and
// mask, the gateway it has now); the reason when it is not.
// Whether the device keeps the way its requests and answers travel now
// after the address step: this computer's way to the new address is its way
// to the present one, and the device's answers keep theirs.
MoveFault sameWayFault(quint32 current, quint32 currentMask, int currentPrefix, bool currentRead,
                       quint32 gatewayNow, quint32 target, quint32 targetMask, int targetPrefix,
                       const MoveView &view)
{
    const KernelRoute &now = view.toCurrent;
    const KernelRoute &then = view.toNew;
    if (!currentRead || !sameWay(now, then))
        return MoveFault::BehindRouter;
    const bool inPresentSubnet = inSubnet(target, current, currentMask);
    // How the device answers depends on the address this computer sends
    // from: outside its present subnet it answers through its gateway, else
    // through whatever answers for that address inside its subnet. Every
    // address this computer may send from must keep its answers' way.
    bool throughGateway = false;
    bool withinSubnet = false;
    for (const quint32 source : possibleSources(now, then, view)) {
        if (gatewayNow != 0 && !inSubnet(source, current, currentMask)) {
            throughGateway = true;
            // A mask wide enough to hold the source turns the device's
            // answers to its own link, where this computer is not.
            if (inSubnet(source, target, targetMask))
                return MoveFault::BehindRouter;
        } else {
            withinSubnet = true;
        }
    }
    // The route to the new address may name another source: the device
    // then answers that one, and must answer it the way it answers now.
    if (!now.multipath() && then.source != now.source &&
        (gatewayNow != 0 && !inSubnet(now.source, current, currentMask)) !=
            (gatewayNow != 0 && !inSubnet(then.source, target, targetMask)))
        return MoveFault::BehindRouter;
    if (throughGateway && !(inSubnet(gatewayNow, target, targetMask) && gatewayNow != target))
        return MoveFault::BehindRouter;
    if (withinSubnet && !(inPresentSubnet && targetPrefix <= currentPrefix))
        return MoveFault::BehindRouter;
    // A route narrower than the default says which addresses its router
    // serves: the new address must stay under it.
    if (now.prefixLength > 0 && now.prefixLength <= 32 &&
        !inSubnet(target, now.destination, maskOf(now.prefixLength)))
        return MoveFault::BehindRouter;
    if (!inPresentSubnet && then.defaultRoute)
        return MoveFault::BehindRouter;
    return MoveFault::None;
}

// Whether the device on the link of the facing interface is still reached
// on that link at the new address.
MoveFault linkFault(quint32 target, quint32 targetMask, int targetPrefix, const MoveView &view)
{
    const KernelRoute &now = view.toCurrent;
    const KernelRoute &then = view.toNew;
    if (then.interfaceName != now.interfaceName || then.throughRouter() ||
        !inSubnet(then.source, target, targetMask))
        return MoveFault::OffLink;
    // Every flow, not only the one looked up: an entry with several
    // next hops sends each flow by the one its hash picks, so a router
    // or another interface among them may carry the next connection to
    // the present or the new address.
    if (!now.onLinkOnly(now.interfaceName) || !then.onLinkOnly(now.interfaceName))
        return MoveFault::OffLink;
    // The device takes the network and all-ones addresses of its subnet
    // for no host (a /31 and a /32 have neither): this computer would
    // not be answered from there.
    const quint32 sourceHost = then.source & ~targetMask;
    if (targetPrefix <= 30 && (sourceHost == 0 || sourceHost == ~targetMask))
        return MoveFault::SourceEdge;
    // The kernel sends to it on this link from that source, which the
    // device then finds in its own subnet: its prefix on this computer
    // need not hold the new address (a /32 beside an on-link route).
    for (const HostAddress &host : view.facing)
        if (host.address == then.source)
            return MoveFault::None;
    return MoveFault::OffLink;
}

// Whether the device is reached after the address step (new address and
// mask, the gateway it has now); the reason when it is not.
MoveFault reachFault(quint32 current, quint32 currentMask, int currentPrefix, bool currentRead,
                     quint32 gatewayNow, quint32 target, quint32 targetMask, int targetPrefix,
                     const MoveView &view)
{
    // The kernel's own word that the address is this computer's, whether
    // its interface is up or it is only a local route.
    if (view.toNew.found && view.toNew.local)
        return MoveFault::AddressOwn;
    if (!view.toCurrent.found || !view.toNew.found)
        return MoveFault::NoRoute;
    if (view.toCurrent.throughRouter())
        return sameWayFault(current, currentMask, currentPrefix, currentRead, gatewayNow, target,
                            targetMask, targetPrefix, view);
    // On the link of the facing interface: the link reaches it at the new
    // address, or, for a device that answers this computer through its
    // gateway now (every address this computer may send from lies outside
    // its present subnet), the way there and back stays as it is. A device
    // that answers on the link now moves only on the link: whether a
    // gateway would pass its answers back this computer cannot see.
    const MoveFault onLink = linkFault(target, targetMask, targetPrefix, view);
    if (onLink == MoveFault::None || gatewayNow == 0 || !currentRead)
        return onLink;
    for (const quint32 source : possibleSources(view.toCurrent, view.toNew, view))
        if (inSubnet(source, current, currentMask))
            return onLink;
    return sameWayFault(current, currentMask, currentPrefix, currentRead, gatewayNow, target,
                        targetMask, targetPrefix, view) == MoveFault::None
               ? MoveFault::None
               : onLink;
}

} // namespace

MoveFault checkMove(const StaticMove &move, const MoveView &view)
{
    quint32 target = 0;
    quint32 targetMask = 0;
    int targetPrefix = 0;
    if (move.addressStep) {
        if (!parseAddress(move.newAddress, &target))
            return MoveFault::AddressUnreadable;
        if (!parseAddress(move.newMask, &targetMask))
            return MoveFault::MaskUnreadable;
        if (targetMask == 0)
            return MoveFault::MaskZero;
        if (!parseMask(move.newMask, &targetMask, &targetPrefix))
            return MoveFault::MaskHole;
        if (isReservedBlock(target))
            return MoveFault::AddressBlocked;
        switch (hostPlace(move.newAddress, move.newMask, view.own)) {
        case HostPlace::SubnetEdge:
            return MoveFault::AddressEdge;
        case HostPlace::OwnAddress:
            return MoveFault::AddressOwn;
        case HostPlace::Unreadable:
            return MoveFault::MaskHole;
        case HostPlace::Host:
            break;
        }
    }
    quint32 typed = 0;
    if (move.origin == GatewayOrigin::Typed && parseAddress(move.gateway, &typed) && typed != 0 &&
        isReservedBlock(typed))
        return MoveFault::GatewayBlocked;
    switch (gatewayPlace(move.newAddress, move.newMask, move.gateway, move.origin)) {
    case GatewayPlace::Reachable:
    case GatewayPlace::NoGateway:
        break;
    case GatewayPlace::OutsideSubnet:
        return MoveFault::GatewayOutsideSubnet;
    case GatewayPlace::OwnAddress:
        return MoveFault::GatewayIsAddress;
    case GatewayPlace::SubnetEdge:
        return MoveFault::GatewayEdge;
    case GatewayPlace::ZeroTyped:
        return MoveFault::GatewayZeroTyped;
    case GatewayPlace::Unreadable:
        return move.addressStep ? MoveFault::GatewayUnreadable : MoveFault::None;
    }
    if (!move.addressStep)
        return MoveFault::None;
    quint32 current = 0;
    quint32 currentMask = 0;
    int currentPrefix = 0;
    const bool currentRead = parseAddress(move.currentAddress, &current) &&
                             parseMask(move.currentMask, &currentMask, &currentPrefix);
    if (currentRead && current == target && currentMask == targetMask)
        return MoveFault::None;
    quint32 gatewayNow = 0;
    if (!parseAddress(move.currentGateway, &gatewayNow))
        gatewayNow = 0;
    return reachFault(current, currentMask, currentPrefix, currentRead, gatewayNow, target,
                      targetMask, targetPrefix, view);
}

GatewayHolder knownGatewayHolder(const StaticMove &move, const MoveView &view, quint32 gateway)
{
    for (const HostAddress &host : view.own)
        if (host.address == gateway)
            return GatewayHolder::ThisComputer;
    quint32 present = 0;
    quint32 target = 0;
    if (move.addressStep && parseAddress(move.currentAddress, &present) && present == gateway &&
        !(parseAddress(move.newAddress, &target) && target == present))
        return GatewayHolder::DeviceItself;
    return move.knownHeldElsewhere(gateway) ? GatewayHolder::OtherHost : GatewayHolder::Unknown;
}

bool answersThroughGateway(const StaticMove &move, const MoveView &view)
{
    quint32 gatewayNow = 0;
    if (!parseAddress(move.currentGateway, &gatewayNow) || gatewayNow == 0)
        return false;
    quint32 current = 0;
    quint32 currentMask = 0;
    int currentPrefix = 0;
    if (!parseAddress(move.currentAddress, &current) ||
        !parseMask(move.currentMask, &currentMask, &currentPrefix) || !view.toCurrent.found)
        return true;
    for (const quint32 source : possibleSources(view.toCurrent, view.toNew, view))
        if (!inSubnet(source, current, currentMask))
            return true;
    return false;
}

QString subnetText(const QString &address, const QString &mask)
{
    quint32 a = 0;
    quint32 m = 0;
    int prefix = 0;
    if (!parseAddress(address, &a) || !parseMask(mask, &m, &prefix))
        return QString();
    return text(a & m) + QLatin1Char('/') + QString::number(prefix);
}

} // namespace Ipv4

#include "request/command/NetworkSettingsText.h"

#include "app/base/Ipv4.h"
#include "app/base/LocalNetwork.h"
#include "app/base/TableText.h"
#include "request/command/Command.h"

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

// Why the device on the link of `view`'s facing interface is not reached at
// the new address, with the one piece of advice that can help.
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
    const Ipv4::HostAddress *inNewSubnet = nullptr;
    for (const Ipv4::HostAddress &host : view.facing)
        if ((host.address & mask) == (target & mask)) {
            inNewSubnet = &host;
            const quint32 own = Ipv4::maskOf(host.prefixLength);
            if ((target & own) != (host.address & own))
                break; // the one to name: its subnet does not hold the address
        }
    QString advice;
    if (!inNewSubnet) {
        advice = tableText(TextSection::ControllerModule, "MoveOffLinkNoAddress")
                     .arg(subnet, interfaceName);
    } else {
        const quint32 own = Ipv4::maskOf(inNewSubnet->prefixLength);
        if ((target & own) != (inNewSubnet->address & own))
            advice = tableText(TextSection::ControllerModule, "MoveOffLinkNarrowSubnet")
                         .arg(Ipv4::text(inNewSubnet->address), interfaceName, subnet,
                              hostSubnet(*inNewSubnet), address);
        else
            advice = tableText(TextSection::ControllerModule, "MoveOffLinkOtherSource")
                         .arg(address, Ipv4::text(view.toNew.source), interfaceName, subnet);
    }
    return text + QLatin1Char(' ') + advice;
}

// Why the device behind a router is not reached at the new address; the
// gateway first helps only when the new gateway lies in its present subnet
// too (it then answers through it before and after the address step).
QString behindRouterText(const Ipv4::StaticMove &move, const Ipv4::MoveView &view)
{
    const QString text =
        tableText(TextSection::ControllerModule, "MoveBehindRouter")
            .arg(Ipv4::text(view.toCurrent.nextHop), view.toCurrent.interfaceName,
                 canonicalOr(move.newAddress), Ipv4::subnetText(move.newAddress, move.newMask));
    quint32 gateway = 0;
    quint32 current = 0;
    quint32 currentMask = 0;
    quint32 stored = 0;
    Ipv4::parseAddress(move.currentGateway, &stored);
    const bool newGateway =
        Ipv4::parseAddress(move.gateway, &gateway) && gateway != 0 && gateway != stored;
    if (newGateway && Ipv4::parseAddress(move.currentAddress, &current) &&
        Ipv4::parseAddress(move.currentMask, &currentMask) &&
        Ipv4::gatewayPlace(move.currentAddress, move.currentMask, move.gateway,
                           Ipv4::GatewayOrigin::Typed) == Ipv4::GatewayPlace::Reachable)
        return text + QLatin1Char(' ') +
               tableText(TextSection::ControllerModule, "MoveBehindRouterGatewayFirst")
                   .arg(Ipv4::text(gateway));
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
        const bool toNew = !view.toNew.found || view.toNew.local;
        return tableText(TextSection::ControllerModule, "MoveNoRoute")
            .arg(toNew ? address : canonicalOr(move.currentAddress));
    }
    case F::OffLink:
        return offLinkText(move, view);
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

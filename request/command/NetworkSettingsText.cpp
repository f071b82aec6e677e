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

QString NetworkSettingsText::outOfReachText(const QString &newAddress, const QString &newMask)
{
    QString address = newAddress;
    Ipv4::canonicalText(newAddress, &address);
    return tableText(TextSection::ControllerModule, "DeviceOutOfReach")
        .arg(address, Ipv4::subnetText(newAddress, newMask));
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

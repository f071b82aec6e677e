#include "request/command/NetworkSettingsText.h"

#include "app/base/Ipv4.h"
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
    case Ipv4::HostPlace::SubnetEdge:
        return tableText(TextSection::ControllerModule, "AddressIsSubnetEdge")
            .arg(address, Ipv4::subnetText(newAddress, newMask));
    case Ipv4::HostPlace::OwnAddress:
        return tableText(TextSection::ControllerModule, "AddressIsThisComputers").arg(address);
    case Ipv4::HostPlace::Host:
    case Ipv4::HostPlace::Unreadable:
        break;
    }
    return QString();
}

#include "request/command/NetworkSettingsText.h"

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

#pragma once

#include <QString>
#include <QStringList>

// The network settings a device reports, as the device layer writes them:
// DHCP flag | count n | n DNS servers | gateway | subnet mask | port, and,
// after a change that moved the device, | its new address. A field beyond the
// end of the text keeps its default; a count larger than the fields present
// takes only the DNS servers present.
struct NetworkSettingsText
{
    QString dhcpFlag;
    QStringList dnsServers;
    QString gateway;
    QString subnetMask;
    int port = 0;
    QString newAddress;

    // `defaultDhcpFlag` stands for a missing first field.
    static NetworkSettingsText read(const QString &text, const QString &defaultDhcpFlag);
};

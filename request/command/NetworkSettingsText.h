#pragma once

#include "app/base/Ipv4.h"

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

    // Whether a device's stored settings come from a read: the read stores
    // the DHCP flag ("0" or "1") with the mask, and the gateway when the
    // device has one. A device never read (older firmware, or not refreshed
    // since an update) has at most the flag it was first stored with, so its
    // mode is not known either.
    static bool wereRead(const QString &dhcpFlag, const QString &subnetMask,
                         const QString &gateway);

    // Why a device without a stored gateway takes no static settings: never
    // read, a refresh helps; read without a gateway, only a device that
    // reports one can take them.
    static QString missingGatewayText(bool settingsRead);

    // Why a device without a gateway is not given `newAddress` under
    // `newMask`: it would answer only in that subnet, which this computer
    // does not reach.
    static QString outOfReachText(const QString &newAddress, const QString &newMask);

    // Why no device is given `newAddress` under `newMask` (Ipv4::hostPlace's
    // SubnetEdge and OwnAddress); empty for any other place.
    static QString hostPlaceText(Ipv4::HostPlace place, const QString &newAddress,
                                 const QString &newMask);

    // Why `gateway` is no gateway for `newAddress` under `newMask`: it is the
    // network or the all-ones address of that subnet (Ipv4::gatewayPlace's
    // SubnetEdge).
    static QString gatewayEdgeText(const QString &gateway, const QString &newAddress,
                                   const QString &newMask);
};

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

    // The one check of a static move, made by the settings panel before it
    // sends and by the request layer for SetNetworkSettings (39) and each
    // device of Set IP Range (27): Ipv4::checkMove over this computer's view
    // as the kernel gives it now (LocalNetwork::moveView, read afresh at
    // every call), with the text that says why and what can help. The
    // promise is Ipv4::checkMove's: a refused move sends nothing.
    struct MoveVerdict
    {
        Ipv4::MoveFault fault = Ipv4::MoveFault::None;
        QString text; // empty when the move may go out
        bool refused() const { return fault != Ipv4::MoveFault::None; }
    };
    static MoveVerdict checkStaticMove(const Ipv4::StaticMove &move);
    // The text of `fault` for `move` as seen in `view`.
    static QString moveFaultText(Ipv4::MoveFault fault, const Ipv4::StaticMove &move,
                                 const Ipv4::MoveView &view);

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

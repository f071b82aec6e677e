// The operations that change a device and wait for it to come back: the DHCP
// switch, the network settings, the restart and the factory reset.
//
// Every wait and every sleep here watches the cancel flag: a stop must never
// wait out a device's reboot, nor be reported as the device being offline.

#include "device/WebServiceRequestHandler.h"
#include "request/command/RestartWait.h"

#include "device/soap/SoapCall.h"

#include "soapDeviceBindingProxy.h"

#include <QDebug>

#include <memory>
#include <vector>

namespace {
// The set operations' connect and receive time-out once their first request
// went out.
constexpr int SetTimeoutSeconds = 5;
// Every device of the product line names its one interface so.
const char *const InterfaceToken = "eth0";
constexpr int InterfaceMtu = 1450;
// The request buffers of an address text.
constexpr int AddressBufferSize = 255;

bool fitsAddressBuffer(const QString &text)
{
    return text.toUtf8().size() < AddressBufferSize;
}

// Result codes after which a network change goes no further.
bool endsNetworkChange(int result)
{
    return result == -1 || result == 500;
}
} // namespace

WebServiceRequestHandler::Outcome WebServiceRequestHandler::sendOnKnownPort(const Command &command,
                                                                            QString *port,
                                                                            const Attempt &attempt)
{
    if (!port->isEmpty()) {
        Outcome outcome;
        outcome.port = *port;
        outcome.result = attempt(*port);
        outcome.cancelled = outcome.result == SoapCall::Cancelled && command.isCancelled();
        return outcome;
    }
    // Only a stored port 0 gets here: ":0" never connects.
    const Outcome outcome = sendByPortRule(command, Fallback::Ports, attempt);
    if (!outcome.cancelled && outcome.result != 28)
        *port = outcome.port;
    return outcome;
}

bool WebServiceRequestHandler::setDHCPMode(Command *command)
{
    beginOperation();
    const bool dhcp = command->arguments() != QLatin1String("0");
    const QString startingAddress = command->deviceRecord().deviceInfo().ipAddress();

    auto proxy = std::make_unique<DeviceBinding>();
    ns4__IPv4NetworkInterfaceSetConfiguration ipv4;
    bool dhcpValue = dhcp;
    ipv4.DHCP = &dhcpValue;
    ns4__NetworkInterfaceSetConfiguration networkInterface;
    int mtu = InterfaceMtu;
    networkInterface.MTU = &mtu;
    networkInterface.IPv4 = &ipv4;
    QByteArray token(InterfaceToken);
    auto request = std::make_unique<_ns3__SetNetworkInterfaces>();
    request->InterfaceToken = token.data();
    request->NetworkInterface = &networkInterface;
    auto response = std::make_unique<_ns3__SetNetworkInterfacesResponse>();
    auto rebootRequest = std::make_unique<_ns3__SystemReboot>();
    auto rebootResponse = std::make_unique<_ns3__SystemRebootResponse>();

    QString port = storedPort(*command) == QLatin1String("0") ? QString() : storedPort(*command);
    int timeout = timeoutSeconds(m_timeoutMs);
    auto setInterfaces = [&](const QString &at) {
        SoapCall::Settings settings = callSettings(*command, OnvifPath, at);
        settings.timeoutSeconds = timeout;
        return SoapCall::call(*proxy, &DeviceBinding::__ns3__SetNetworkInterfaces,
                              "SetNetworkInterfaces", request.get(), response.get(), settings);
    };

    if (!waitSeconds(*command, 2))
        return false;
    Outcome outcome = sendOnKnownPort(*command, &port, setInterfaces);
    timeout = SetTimeoutSeconds;
    if (outcome.cancelled || !waitSeconds(*command, 10))
        return false;
    if (outcome.result != 0) {
        outcome = sendOnKnownPort(*command, &port, setInterfaces);
        if (outcome.cancelled || !waitSeconds(*command, 10))
            return false;
        if (outcome.result != 0)
            return reportFailure(command, outcome.result, SetNetworkSettingsRequest);
    }

    if (!waitSeconds(*command, 7))
        return false;
    SoapCall::Settings settings = callSettings(*command, OnvifPath, port);
    settings.timeoutSeconds = timeout;
    const int rebooted = SoapCall::call(*proxy, &DeviceBinding::__ns3__SystemReboot, "SystemReboot",
                                        rebootRequest.get(), rebootResponse.get(), settings);
    if (rebooted == SoapCall::Cancelled && command->isCancelled())
        return false;
    if (rebooted != 0)
        return reportFailure(command, rebooted, SetNetworkSettingsRequest);
    proxy.reset();

    if (!waitSeconds(*command, 180))
        return false;
    const Command saved = *command;
    return searchBySettings(command, saved, startingAddress, 2, PingBeforeLooking);
}

bool WebServiceRequestHandler::setNetworkSettings(
    Command *command, const std::function<bool(const QString &)> &gatewayGoesTo)
{
    beginOperation();
    const QStringList parts = command->arguments().split('|', Qt::KeepEmptyParts);
    if (parts.size() < 5)
        return reportArgumentFailure(command);
    const QString &dhcpFlag = parts[0];
    const QString &newAddress = parts[1];
    const QString &mask = parts[2];
    const QString &gateway = parts[3];
    const QString &dnsText = parts[4];
    const QStringList dnsServers =
        dnsText.isEmpty() ? QStringList() : dnsText.split(',', Qt::KeepEmptyParts);
    // Nothing is sent when a text does not fit its request buffer.
    for (const QString &text : QStringList{newAddress, gateway} + dnsServers)
        if (!fitsAddressBuffer(text))
            return reportArgumentFailure(command);

    int prefixLength = 0;
    if (!mask.isEmpty()) {
        prefixLength = prefixLengthFromMask(mask);
        if (prefixLength == -1)
            return reportFailure(command, InvalidSubnetMask, SetNetworkSettingsRequest);
    }

    auto proxy = std::make_unique<DeviceBinding>();
    QString address = command->deviceRecord().deviceInfo().ipAddress();
    QString port = storedPort(*command) == QLatin1String("0") ? QString() : storedPort(*command);
    int timeout = timeoutSeconds(m_timeoutMs);
    // Sends one request to the address and port in use.
    auto send = [&](auto operation, const char *name, auto *request, auto *response) {
        return sendOnKnownPort(*command, &port, [&](const QString &at) {
            SoapCall::Settings settings = callSettings(*command, OnvifPath, at, address);
            settings.timeoutSeconds = timeout;
            return SoapCall::call(*proxy, operation, name, request, response, settings);
        });
    };
    auto rebootRequest = std::make_unique<_ns3__SystemReboot>();
    auto rebootResponse = std::make_unique<_ns3__SystemRebootResponse>();
    auto reboot = [&] {
        return send(&DeviceBinding::__ns3__SystemReboot, "SystemReboot", rebootRequest.get(),
                    rebootResponse.get());
    };

    int dnsResult = 0;
    int interfaceResult = 0;
    int gatewayResult = 0;
    int rebootResult = 0;
    bool goOn = true;
    auto stop = [&] { goOn = false; };
    // A request, then its pause; a cancel in either stops the operation.
    auto sendAndPause = [&](auto sendIt, int *result, int pauseSeconds) {
        const Outcome outcome = sendIt();
        *result = outcome.result;
        timeout = SetTimeoutSeconds;
        if (outcome.cancelled || !waitSeconds(*command, pauseSeconds))
            stop();
    };

    // DNS servers.
    std::vector<ns4__IPAddress> dnsEntries;
    std::vector<QByteArray> dnsTexts;
    auto dnsRequest = std::make_unique<_ns3__SetDNS>();
    auto dnsResponse = std::make_unique<_ns3__SetDNSResponse>();
    if (!dnsText.isEmpty()) {
        if (dnsServers.size() > 3) {
            reportFailure(command, TooManyDnsServers, SetNetworkSettingsRequest);
            return false;
        }
        dnsTexts.reserve(dnsServers.size());
        dnsEntries.resize(dnsServers.size());
        for (int i = 0; i < dnsServers.size(); ++i) {
            dnsTexts.push_back(dnsServers[i].toUtf8());
            dnsEntries[i].Type = ns4__IPType__IPv4;
            dnsEntries[i].IPv4Address = dnsTexts.back().data();
        }
        dnsRequest->FromDHCP = false;
        dnsRequest->__sizeDNSManual = int(dnsEntries.size());
        dnsRequest->DNSManual = dnsEntries.data();
        auto setDns = [&] {
            return send(&DeviceBinding::__ns3__SetDNS, "SetDNS", dnsRequest.get(),
                        dnsResponse.get());
        };
        sendAndPause(setDns, &dnsResult, 2);
        if (goOn && dnsResult != 0)
            sendAndPause(setDns, &dnsResult, 10);
        if (goOn && endsNetworkChange(dnsResult)) {
            reportFailure(command, dnsResult, SetNetworkSettingsRequest);
            stop();
        }
    }

    // The static address, then a reboot into it.
    bool interfaceRefused = false;
    QString movedTo;
    QByteArray token(InterfaceToken);
    QByteArray addressText = newAddress.toUtf8();
    ns4__PrefixedIPv4Address manual;
    manual.Address = addressText.data();
    manual.PrefixLength = prefixLength;
    ns4__IPv4NetworkInterfaceSetConfiguration ipv4;
    bool dhcpOff = false;
    ipv4.DHCP = &dhcpOff;
    ipv4.__sizeManual = 1;
    ipv4.Manual = &manual;
    ns4__NetworkInterfaceSetConfiguration networkInterface;
    int mtu = InterfaceMtu;
    networkInterface.MTU = &mtu;
    networkInterface.IPv4 = &ipv4;
    auto interfaceRequest = std::make_unique<_ns3__SetNetworkInterfaces>();
    interfaceRequest->InterfaceToken = token.data();
    interfaceRequest->NetworkInterface = &networkInterface;
    auto interfaceResponse = std::make_unique<_ns3__SetNetworkInterfacesResponse>();
    if (goOn && !dhcpFlag.isEmpty() && !newAddress.isEmpty() && prefixLength != 0) {
        auto setInterfaces = [&] {
            return send(&DeviceBinding::__ns3__SetNetworkInterfaces, "SetNetworkInterfaces",
                        interfaceRequest.get(), interfaceResponse.get());
        };
        sendAndPause(setInterfaces, &interfaceResult, 2);
        if (goOn && interfaceResult != 0)
            sendAndPause(setInterfaces, &interfaceResult, 10);
        if (goOn && endsNetworkChange(interfaceResult)) {
            reportFailure(command, interfaceResult, SetNetworkSettingsRequest);
            stop();
        } else if (goOn && interfaceResult != 0) {
            interfaceRefused = true;
        } else if (goOn) {
            movedTo = newAddress;
            if (!waitSeconds(*command, 7))
                stop();
            if (goOn) {
                sendAndPause(reboot, &rebootResult, 2);
                if (goOn && rebootResult == 0 && !waitSeconds(*command, 200))
                    stop();
            }
        }
    }

    // The gateway, at the new address when there is one, then a reboot.
    QByteArray gatewayText = gateway.toUtf8();
    char *gatewayEntry = gatewayText.data();
    auto gatewayRequest = std::make_unique<_ns3__SetNetworkDefaultGateway>();
    gatewayRequest->__sizeIPv4Address = 1;
    gatewayRequest->IPv4Address = &gatewayEntry;
    auto gatewayResponse = std::make_unique<_ns3__SetNetworkDefaultGatewayResponse>();
    // A change that fails after the device accepted its address says so in
    // its result (DeviceOperations::acceptedAddress): the device may take
    // that address at its next restart.
    const auto failed = [&] {
        if (!movedTo.isEmpty())
            command->setResult(QStringLiteral("%1|%2|%3|%4")
                                   .arg(dnsResult)
                                   .arg(interfaceResult)
                                   .arg(gatewayResult)
                                   .arg(movedTo));
        return false;
    };
    // Another device at the new address (the caller settled the Command):
    // the gateway goes nowhere.
    if (goOn && !interfaceRefused && !gateway.isEmpty() && !movedTo.isEmpty() && gatewayGoesTo &&
        !gatewayGoesTo(movedTo))
        return failed();
    if (goOn && !interfaceRefused && !gateway.isEmpty()) {
        if (!movedTo.isEmpty())
            address = movedTo;
        timeout = SetTimeoutSeconds;
        qDebug().noquote() << "new url1:"
                           << endpoint(address, port.isEmpty() ? storedPort(*command) : port,
                                       OnvifPath);
        const Outcome outcome =
            send(&DeviceBinding::__ns3__SetNetworkDefaultGateway, "SetNetworkDefaultGateway",
                 gatewayRequest.get(), gatewayResponse.get());
        gatewayResult = outcome.result;
        if (outcome.cancelled)
            stop();
        if (goOn && gatewayResult == 0) {
            if (!waitSeconds(*command, 7))
                stop();
            if (goOn) {
                const Outcome rebooted = reboot();
                rebootResult = rebooted.result;
                if (rebooted.cancelled)
                    stop();
                if (goOn && rebootResult == 0 && !waitSeconds(*command, 180))
                    stop();
            }
        }
    }

    proxy.reset();
    if (!goOn)
        return failed();
    for (int result : {rebootResult, dnsResult, gatewayResult, interfaceResult})
        if (result != 0) {
            reportFailure(command, result, SetNetworkSettingsRequest);
            return failed();
        }
    return reportSuccess(command, QStringLiteral("0|0|0"));
}

bool WebServiceRequestHandler::restartDevice(Command *command)
{
    beginOperation();
    const QString startingAddress = command->deviceRecord().deviceInfo().ipAddress();
    {
        auto proxy = std::make_unique<DeviceBinding>();
        auto request = std::make_unique<_ns3__SystemReboot>();
        auto response = std::make_unique<_ns3__SystemRebootResponse>();
        const Outcome outcome = sendByPortRule(*command, Fallback::Ports, [&](const QString &port) {
            return SoapCall::call(*proxy, &DeviceBinding::__ns3__SystemReboot, "SystemReboot",
                                  request.get(), response.get(),
                                  callSettings(*command, OnvifPath, port));
        });
        if (outcome.cancelled)
            return false;
        if (outcome.result != 0)
            return reportFailure(command, outcome.result, RestartDeviceRequest);
    }

    // A cancel ends the polling and the search and gives back the Command as
    // it was after the reboot request, at the starting address.
    bool goOn = waitSeconds(*command, RestartWait::FirstWaitSeconds);
    const Command saved = *command;
    auto probe = [this](Command *c) { return getFirmwareVersion(c); };
    bool answered = goOn && probe(command);
    for (int more = 0; goOn && !answered && more < RestartWait::MoreProbes; ++more) {
        goOn = waitSeconds(*command, RestartWait::ProbeIntervalSeconds);
        if (!goOn)
            break;
        resetErrorInfo(command);
        answered = probe(command);
        command->setResult(QString());
    }
    if (answered) {
        command->setResult(QString());
        return true;
    }
    if (!goOn) {
        *command = saved;
        command->setResult(QString());
        return false;
    }

    pingSubnet(startingAddress);
    const QString found = probeCandidates(command, [&](Command *c) {
        const bool ok = probe(c);
        c->setResult(QString());
        return ok;
    });
    if (!found.isEmpty()) {
        command->setResult(found);
        return true;
    }
    answered = lastAttempt(command, saved, probe);
    command->setResult(QString());
    return answered;
}

bool WebServiceRequestHandler::restoreDevice(Command *command)
{
    beginOperation();
    const QString startingAddress = command->deviceRecord().deviceInfo().ipAddress();
    {
        auto proxy = std::make_unique<DeviceBinding>();
        auto request = std::make_unique<_ns3__SetSystemFactoryDefault>();
        // Always the full reset; the request carries no kind of its own.
        request->FactoryDefault = ns4__FactoryDefaultType__Hard;
        auto response = std::make_unique<_ns3__SetSystemFactoryDefaultResponse>();
        const Outcome outcome = sendByPortRule(*command, Fallback::Ports, [&](const QString &port) {
            return SoapCall::call(*proxy, &DeviceBinding::__ns3__SetSystemFactoryDefault,
                                  "SetSystemFactoryDefault", request.get(), response.get(),
                                  callSettings(*command, OnvifPath, port));
        });
        if (outcome.cancelled)
            return false;
        if (outcome.result != 0)
            return reportFailure(command, outcome.result, RestoreDeviceRequest);
    }

    const Command saved = *command;
    if (!waitSeconds(*command, 360))
        return false;
    return searchBySettings(command, saved, startingAddress, 4, PingAfterLooking);
}

bool WebServiceRequestHandler::searchBySettings(Command *command, const Command &saved,
                                                const QString &startingAddress, int rounds,
                                                PingOrder order)
{
    auto probe = [this](Command *c) { return getNetworkSettings(c); };
    for (int round = 0; round < rounds; ++round) {
        if (order == PingBeforeLooking)
            pingSubnet(startingAddress);
        const QString found = probeCandidates(command, probe);
        if (!found.isEmpty())
            return reportSuccess(command, command->result() + '|' + found);
        if (order == PingAfterLooking)
            pingSubnet(startingAddress);
        if (!waitSeconds(*command, 60))
            return false;
    }
    if (!waitSeconds(*command, 30))
        return false;
    if (!lastAttempt(command, saved, probe))
        return false;
    return reportSuccess(command, command->result());
}

// The three reads: the description URL, the firmware package version and the
// network settings.

#include "device/WebServiceRequestHandler.h"

#include "app/base/DeviceUrl.h"
#include "app/base/Ipv4.h"
#include "device/ErrorTextLookup.h"
#include "device/soap/SoapCall.h"
#include "device/soap/SoapResult.h"

#include "soapDeviceBindingProxy.h"
#include "soapOrvaneConfigurationProxy.h"
#include "soapSoftwareUpdateProxy.h"

#include <memory>

namespace {
// An answer that lacks an element the read needs fails the read with the
// runtime's "no tag" number rather than handing back a NULL.
constexpr int MissingElement = SOAP_NO_TAG;
// A value the read cannot pass on: a prefix length the mask rule does not
// cover, an address that is none.
constexpr int BadValue = SOAP_TYPE;

QString fromSoap(const char *text)
{
    return QString::fromUtf8(text ? text : "");
}

// The description location becomes a stored URL that every refresh fetches:
// only an http or https URL of printable text that fits a URL is taken, and
// only one on the device's own address. A location naming any other host (the
// workstation's own loopback too, or the device by a name) is refused with
// the code of a location that cannot be read, so nothing is ever fetched from
// a host the program did not find; `elsewhere` then names that host for the
// message.
int locationFault(const char *location, const QString &deviceAddress, QString *elsewhere)
{
    elsewhere->clear();
    if (!location)
        return MissingElement;
    if (!DeviceUrl::isDescriptionLocation(QByteArray(location)))
        return SoapResult::UnreadableAnswer;
    if (DeviceUrl::namesDevice(fromSoap(location), deviceAddress))
        return 0;
    *elsewhere = DeviceUrl::hostForMessage(fromSoap(location));
    return SoapResult::UnreadableAnswer;
}

// What getNetworkSettings takes from the interfaces answer.
struct InterfaceFacts
{
    int failure = 0; // 0 or the code that fails the read
    bool dhcp = false;
    int prefixLength = 0;
    QStringList hwAddresses; // of every interface, as the device wrote them
};

InterfaceFacts readInterface(const _ns3__GetNetworkInterfacesResponse &answer)
{
    InterfaceFacts facts;
    if (answer.__sizeNetworkInterfaces < 1 || !answer.NetworkInterfaces) {
        facts.failure = MissingElement;
        return facts;
    }
    // Every interface's hardware address (a camera may have a second one):
    // bounded, compared and shown in an error text, never stored.
    for (int i = 0; i < answer.__sizeNetworkInterfaces && i < 8; ++i) {
        const ns4__NetworkInterface &entry = answer.NetworkInterfaces[i];
        if (entry.Info && entry.Info->HwAddress)
            facts.hwAddresses << fromSoap(entry.Info->HwAddress).left(64);
    }
    const ns4__NetworkInterface &first = answer.NetworkInterfaces[0];
    if (!first.IPv4 || !first.IPv4->Config) {
        facts.failure = MissingElement;
        return facts;
    }
    const ns4__IPv4Configuration &config = *first.IPv4->Config;
    facts.dhcp = config.DHCP;
    const ns4__PrefixedIPv4Address *address =
        config.DHCP ? config.FromDHCP : (config.__sizeManual > 0 ? config.Manual : nullptr);
    if (!address) {
        facts.failure = MissingElement;
        return facts;
    }
    facts.prefixLength = address->PrefixLength;
    if (facts.prefixLength < 0 || facts.prefixLength > 32)
        facts.failure = BadValue;
    return facts;
}

// A DNS server or gateway as the read passes it on: only a dotted IPv4
// address, written canonically. The settings travel as one "|"-joined text,
// so any other value (one holding "|", say) could shift the fields read back.
bool readAddress(const char *text, QString *address)
{
    return Ipv4::canonicalText(fromSoap(text), address);
}

// The DNS servers of the list that "FromDHCP" selects, in order. An entry
// without an IPv4 address (an IPv6 one, say), or whose IPv4 address is not
// one (empty, or holding "|"), is left out: one odd entry does not make the
// others unknown. 0, or the code that fails the read: no DNS information.
int readDnsServers(const _ns3__GetDNSResponse &answer, QStringList *servers)
{
    if (!answer.DNSInformation)
        return MissingElement;
    const ns4__DNSInformation &info = *answer.DNSInformation;
    const int count = info.FromDHCP ? info.__sizeDNSFromDHCP : info.__sizeDNSManual;
    const ns4__IPAddress *entries = info.FromDHCP ? info.DNSFromDHCP : info.DNSManual;
    for (int i = 0; entries && i < count; ++i) {
        QString server;
        if (entries[i].IPv4Address && readAddress(entries[i].IPv4Address, &server))
            *servers << server;
    }
    return 0;
}

// The first IPv4 address of the default gateway; empty when there is none,
// and when it is not an address: unknown, as on a device without a gateway.
void readGateway(const _ns3__GetNetworkDefaultGatewayResponse &answer, QString *gateway)
{
    const ns4__NetworkGateway *entry = answer.NetworkGateway;
    if (!entry || entry->__sizeIPv4Address < 1 || !entry->IPv4Address ||
        !readAddress(entry->IPv4Address[0], gateway))
        gateway->clear();
}
} // namespace

bool WebServiceRequestHandler::getXMLLocation(Command *command)
{
    beginOperation();
    auto request = std::make_unique<_ns1__GetLocation>();
    auto response = std::make_unique<_ns1__GetLocationResponse>();
    auto proxy = std::make_unique<OrvaneConfiguration>();

    const QString deviceAddress = command->deviceRecord().deviceInfo().ipAddress();
    int missing = 0;
    QString location;
    QString elsewhere;
    const Outcome outcome =
        sendByPortRule(*command, Fallback::PortsWatchingCancel, [&](const QString &port) {
            const int result = SoapCall::call(*proxy, &OrvaneConfiguration::__ns1__GetLocation,
                                              "GetLocation", request.get(), response.get(),
                                              callSettings(*command, ConfigurationPath, port));
            elsewhere.clear();
            missing =
                result != 0 ? 0 : locationFault(response->location, deviceAddress, &elsewhere);
            location = result == 0 && missing == 0 ? fromSoap(response->location) : QString();
            return result;
        });
    if (finishRead(command, outcome, missing, location, GetXMLLocationRequest))
        return true;
    // The answer was well formed: say whose host it named, not that it was
    // malformed.
    if (!outcome.cancelled && outcome.result == 0 && !elsewhere.isEmpty()) {
        ErrorInfo error = command->errorInfo();
        error.setDescription(
            ErrorTextLookup().locationElsewhereText(elsewhere, GetXMLLocationRequest));
        command->setErrorInfo(error);
    }
    return false;
}

bool WebServiceRequestHandler::getFirmwareVersion(Command *command)
{
    beginOperation();
    auto request = std::make_unique<_ns2__GetModules>();
    auto response = std::make_unique<_ns2__GetModulesResponse>();
    auto proxy = std::make_unique<SoftwareUpdate>();

    bool present = false;
    QString version;
    const Outcome outcome = sendByPortRule(*command, Fallback::Ports, [&](const QString &port) {
        const int result =
            SoapCall::call(*proxy, &SoftwareUpdate::__ns2__GetModules, "GetModules", request.get(),
                           response.get(), callSettings(*command, SoftwareUpdatePath, port));
        present = result == 0 && response->moduleCatalog && response->moduleCatalog->packageVersion;
        version = present ? fromSoap(response->moduleCatalog->packageVersion) : QString();
        return result;
    });
    return finishRead(command, outcome, present ? 0 : MissingElement, version,
                      GetFirmwareVersionRequest);
}

bool WebServiceRequestHandler::getNetworkSettings(Command *command, QStringList *interfaceMacs)
{
    beginOperation();
    auto interfacesRequest = std::make_unique<_ns3__GetNetworkInterfaces>();
    auto interfacesResponse = std::make_unique<_ns3__GetNetworkInterfacesResponse>();
    auto gatewayRequest = std::make_unique<_ns3__GetNetworkDefaultGateway>();
    auto gatewayResponse = std::make_unique<_ns3__GetNetworkDefaultGatewayResponse>();
    auto dnsRequest = std::make_unique<_ns3__GetDNS>();
    auto dnsResponse = std::make_unique<_ns3__GetDNSResponse>();
    auto proxy = std::make_unique<DeviceBinding>();

    int gatewayResult = 0;
    int dnsResult = 0;
    InterfaceFacts facts;
    QString gateway;
    QStringList dnsServers;
    int dnsFailure = 0;
    const Outcome outcome = sendByPortRule(*command, Fallback::Ports, [&](const QString &port) {
        const SoapCall::Settings settings = callSettings(*command, OnvifPath, port);
        // All three go out whatever the earlier ones returned.
        const int interfacesResult = SoapCall::call(
            *proxy, &DeviceBinding::__ns3__GetNetworkInterfaces, "GetNetworkInterfaces",
            interfacesRequest.get(), interfacesResponse.get(), settings);
        if (interfacesResult == 0)
            facts = readInterface(*interfacesResponse);
        gatewayResult = SoapCall::call(*proxy, &DeviceBinding::__ns3__GetNetworkDefaultGateway,
                                       "GetNetworkDefaultGateway", gatewayRequest.get(),
                                       gatewayResponse.get(), settings);
        gateway.clear();
        if (gatewayResult == 0)
            readGateway(*gatewayResponse, &gateway);
        dnsResult = SoapCall::call(*proxy, &DeviceBinding::__ns3__GetDNS, "GetDNS",
                                   dnsRequest.get(), dnsResponse.get(), settings);
        dnsServers.clear();
        dnsFailure = dnsResult == 0 ? readDnsServers(*dnsResponse, &dnsServers) : MissingElement;
        return interfacesResult;
    });

    // The read fails with the first request that failed: interfaces, gateway,
    // DNS; a gateway or DNS request ended by the cancel ends it as a cancel.
    Outcome last = outcome;
    for (int result : {gatewayResult, dnsResult}) {
        if (last.result != 0)
            break;
        last.result = result;
        last.cancelled = result == SoapCall::Cancelled && command->isCancelled();
    }
    int missing = 0;
    for (int failure : {facts.failure, dnsFailure})
        if (missing == 0)
            missing = failure;

    QStringList fields;
    fields << (facts.dhcp ? QStringLiteral("1") : QStringLiteral("0"))
           << QString::number(dnsServers.size());
    fields << dnsServers;
    fields << gateway << maskFromPrefixLength(facts.prefixLength) << outcome.port;
    // Beside the settings text, never inside it: its readers take its fields
    // by position.
    if (interfaceMacs)
        *interfaceMacs = outcome.result == 0 ? facts.hwAddresses : QStringList();
    return finishRead(command, last, missing, fields.join('|'), GetNetworkSettingsRequest);
}

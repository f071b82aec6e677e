// The device's SOAP services as the program uses them: the maker's
// configuration service (ns1), its software-update service (ns2) and the part
// of ONVIF device management (ns3 messages, ns4 types) that the program calls.
// soapcpp2 makes the bindings from this file at build time; nothing generated
// is kept in the source tree.
//
// Every request's Envelope declares the same fourteen namespaces; wsa, xmime,
// ns5 to ns8 are there only for that table, no element of theirs is ever
// written or read. Members that may be NULL are declared optional (0), so a
// NULL is left out instead of being written as nil.

// The rest is soapcpp2's syntax, not C++: clang-format would break the
// "//gsoap" directives and the declarations soapcpp2 reads.
// clang-format off

//gsoap wsa schema namespace: urn:ovexa:unused:wsa
//gsoap xmime schema namespace: urn:ovexa:unused:xmime
//gsoap ns6 schema namespace: http://www.w3.org/2004/08/xop/include
//gsoap ns4 schema namespace: http://www.onvif.org/ver10/schema
//gsoap ns4 schema elementForm: qualified
//gsoap ns4 schema attributeForm: unqualified
//gsoap ns5 schema namespace: http://docs.oasis-open.org/wsn/b-2
//gsoap ns7 schema namespace: http://docs.oasis-open.org/wsrf/bf-2
//gsoap ns8 schema namespace: http://docs.oasis-open.org/wsn/t-1

//gsoap ns1 service name: OrvaneConfiguration
//gsoap ns1 service style: document
//gsoap ns1 service encoding: literal
//gsoap ns1 service namespace: urn:schemas-orvane-com:service:OrvaneConfiguration:1
//gsoap ns1 service location: http://localhost:49152/control/OrvaneConfiguration-1
//gsoap ns1 schema namespace: urn:schemas-orvane-com:service:OrvaneConfiguration:1
//gsoap ns1 schema elementForm: unqualified
//gsoap ns1 schema attributeForm: unqualified

//gsoap ns2 service name: SoftwareUpdate
//gsoap ns2 service style: document
//gsoap ns2 service encoding: literal
//gsoap ns2 service namespace: urn:schemas-orvane-com:service:SoftwareUpdate:1
//gsoap ns2 service location: http://localhost:49152/control/SoftwareUpdate-1
//gsoap ns2 schema namespace: urn:schemas-orvane-com:service:SoftwareUpdate:1
//gsoap ns2 schema elementForm: unqualified
//gsoap ns2 schema attributeForm: unqualified

//gsoap ns3 service name: DeviceBinding
//gsoap ns3 service style: document
//gsoap ns3 service encoding: literal
//gsoap ns3 service namespace: http://www.onvif.org/ver10/device/wsdl
//gsoap ns3 service location: http://localhost:49152/onvif/services
//gsoap ns3 schema namespace: http://www.onvif.org/ver10/device/wsdl
//gsoap ns3 schema elementForm: qualified
//gsoap ns3 schema attributeForm: unqualified

// soapcpp2 lists the namespaces in the order their first type appears, so
// these come first; the ns4 types are ONVIF's, the others are never used.
typedef char *wsa__Unused;
typedef char *xmime__Unused;
typedef char *ns6__Unused;
typedef char *ns4__ReferenceToken;
typedef char *ns5__Unused;
typedef char *ns7__Unused;
typedef char *ns8__Unused;

// ONVIF's simple types, restrictions of xsd:string and xsd:token. Members of
// these types carry their own type as xsi:type: a validating device refuses
// xsd:string there, which is their base, not a type derived from them.
typedef char *ns4__IPv4Address;
typedef char *ns4__IPv6Address;
typedef char *xsd__token;

typedef char *xsd__string;
typedef char *xsd__anyURI;
typedef int xsd__int;
typedef bool xsd__boolean;

// The base of every data class: the first child element that matches no
// member is kept whole, as raw XML, in __item.
class xsd__anyType
{
public:
    _XML __item;
    struct soap *soap;
};

// ---------------------------------------------------------------------------
// Configuration service (ns1)

class ns1__ThreadPool : public xsd__anyType
{
public:
    xsd__int minThreads 1;
    xsd__int maxThreads 1;
    xsd__int jobsPerThread 1;
    xsd__int threadIdleTime 1;
};

// A text with three optional switches; the base of SSDP.
class ns1__Port
{
public:
    xsd__string __item;
    @xsd__boolean *in 0;
    @xsd__boolean *out 0;
    @xsd__boolean *search 0;
    struct soap *soap;
};

class ns1__SSDP : public ns1__Port
{
public:
    @xsd__int *ttl 0;
};

class ns1__OrvaneConfig : public xsd__anyType
{
public:
    xsd__int renewInterval 1;
    xsd__int startupInterval 1;
    xsd__string ntpAddress 0;
    xsd__boolean shutdownWatchdogTimeout 1;
    xsd__boolean *isDefault 0;
    xsd__boolean *allowSystemUpdate 0;
    xsd__boolean *isSynced 0;
    xsd__string dstChangeTime 0;
    xsd__int *dstOffset 0;
    xsd__int *gmtOffset 0;
    ns1__SSDP *ssdp 0;
    ns1__ThreadPool *threadPool 0;
};

class _ns1__GetLocation
{
public:
    struct soap *soap;
};
class _ns1__GetLocationResponse
{
public:
    xsd__anyURI location 0;
    struct soap *soap;
};
class _ns1__SetDescription
{
public:
    xsd__anyURI location 0;
    xsd__string actionVersion 0;
    struct soap *soap;
};
class _ns1__SetDescriptionResponse
{
public:
    struct soap *soap;
};
class _ns1__SetConfiguration
{
public:
    xsd__string modelName 0;
    ns1__OrvaneConfig *orvaneConfig 0;
    struct soap *soap;
};
class _ns1__SetConfigurationResponse
{
public:
    struct soap *soap;
};
class _ns1__ResetConfiguration
{
public:
    struct soap *soap;
};
class _ns1__ResetConfigurationResponse
{
public:
    struct soap *soap;
};
class _ns1__Restart
{
public:
    xsd__string modelName 0;
    struct soap *soap;
};
class _ns1__RestartResponse
{
public:
    struct soap *soap;
};
class _ns1__GetConfiguration
{
public:
    struct soap *soap;
};
class _ns1__GetConfigurationResponse
{
public:
    ns1__OrvaneConfig *orvaneConfig 0;
    struct soap *soap;
};
class _ns1__GetModelName
{
public:
    struct soap *soap;
};
class _ns1__GetModelNameResponse
{
public:
    xsd__string modelName 0;
    struct soap *soap;
};
class _ns1__GetModelNumber
{
public:
    struct soap *soap;
};
class _ns1__GetModelNumberResponse
{
public:
    xsd__string modelNumber 0;
    struct soap *soap;
};
class _ns1__ResetSecurity
{
public:
    xsd__string modelName 0;
    struct soap *soap;
};
class _ns1__ResetSecurityResponse
{
public:
    struct soap *soap;
};
class _ns1__ResetSynced
{
public:
    xsd__string modelName 0;
    struct soap *soap;
};
class _ns1__ResetSyncedResponse
{
public:
    struct soap *soap;
};
class _ns1__IsRegistered
{
public:
    struct soap *soap;
};
class _ns1__IsRegisteredResponse
{
public:
    xsd__int isRegistered 1;
    struct soap *soap;
};

//gsoap ns1 service method-action: GetLocation urn:schemas-orvane-com:service:OrvaneConfiguration:1#GetLocation
int __ns1__GetLocation(_ns1__GetLocation *ns1__GetLocation,
                       _ns1__GetLocationResponse *ns1__GetLocationResponse);
//gsoap ns1 service method-action: SetDescription urn:schemas-orvane-com:service:OrvaneConfiguration:1#SetDescription
int __ns1__SetDescription(_ns1__SetDescription *ns1__SetDescription,
                          _ns1__SetDescriptionResponse *ns1__SetDescriptionResponse);
//gsoap ns1 service method-action: SetConfiguration urn:schemas-orvane-com:service:OrvaneConfiguration:1#SetConfiguration
int __ns1__SetConfiguration(_ns1__SetConfiguration *ns1__SetConfiguration,
                            _ns1__SetConfigurationResponse *ns1__SetConfigurationResponse);
//gsoap ns1 service method-action: ResetConfiguration urn:schemas-orvane-com:service:OrvaneConfiguration:1#ResetConfiguration
int __ns1__ResetConfiguration(_ns1__ResetConfiguration *ns1__ResetConfiguration,
                              _ns1__ResetConfigurationResponse *ns1__ResetConfigurationResponse);
//gsoap ns1 service method-action: Restart urn:schemas-orvane-com:service:OrvaneConfiguration:1#Restart
int __ns1__Restart(_ns1__Restart *ns1__Restart, _ns1__RestartResponse *ns1__RestartResponse);
//gsoap ns1 service method-action: GetConfiguration urn:schemas-orvane-com:service:OrvaneConfiguration:1#GetConfiguration
int __ns1__GetConfiguration(_ns1__GetConfiguration *ns1__GetConfiguration,
                            _ns1__GetConfigurationResponse *ns1__GetConfigurationResponse);
//gsoap ns1 service method-action: GetModelName urn:schemas-orvane-com:service:OrvaneConfiguration:1#GetModelName
int __ns1__GetModelName(_ns1__GetModelName *ns1__GetModelName,
                        _ns1__GetModelNameResponse *ns1__GetModelNameResponse);
//gsoap ns1 service method-action: GetModelNumber urn:schemas-orvane-com:service:OrvaneConfiguration:1#GetModelNumber
int __ns1__GetModelNumber(_ns1__GetModelNumber *ns1__GetModelNumber,
                          _ns1__GetModelNumberResponse *ns1__GetModelNumberResponse);
//gsoap ns1 service method-action: ResetSecurity urn:schemas-orvane-com:service:OrvaneConfiguration:1#ResetSecurity
int __ns1__ResetSecurity(_ns1__ResetSecurity *ns1__ResetSecurity,
                         _ns1__ResetSecurityResponse *ns1__ResetSecurityResponse);
//gsoap ns1 service method-action: ResetSynced urn:schemas-orvane-com:service:OrvaneConfiguration:1#ResetSynced
int __ns1__ResetSynced(_ns1__ResetSynced *ns1__ResetSynced,
                       _ns1__ResetSyncedResponse *ns1__ResetSyncedResponse);
//gsoap ns1 service method-action: IsRegistered urn:schemas-orvane-com:service:OrvaneConfiguration:1#IsRegistered
int __ns1__IsRegistered(_ns1__IsRegistered *ns1__IsRegistered,
                        _ns1__IsRegisteredResponse *ns1__IsRegisteredResponse);

// ---------------------------------------------------------------------------
// Software-update service (ns2)

class ns2__ModuleCatalog : public xsd__anyType
{
public:
    _XML modules 0;
    xsd__string modelName 0;
    xsd__int failInterval 1;
    xsd__int forceUpdate 1;
    xsd__string platform 0;
    xsd__string os 0;
    xsd__string packageVersion 0;
    xsd__anyURI resultURL 0;
};

class _ns2__Update
{
public:
    xsd__string modelName 0;
    xsd__anyURI manifestURL 0;
    xsd__anyURI updateURL 0;
    xsd__int backoffInterval 1;
    struct soap *soap;
};
class _ns2__UpdateResponse
{
public:
    xsd__int updating 1;
    struct soap *soap;
};
class _ns2__GetModules
{
public:
    struct soap *soap;
};
class _ns2__GetModulesResponse
{
public:
    ns2__ModuleCatalog *moduleCatalog 0;
    struct soap *soap;
};

//gsoap ns2 service method-action: Update urn:schemas-orvane-com:service:SoftwareUpdate:1#Update
int __ns2__Update(_ns2__Update *ns2__Update, _ns2__UpdateResponse *ns2__UpdateResponse);
//gsoap ns2 service method-action: GetModules urn:schemas-orvane-com:service:SoftwareUpdate:1#GetModules
int __ns2__GetModules(_ns2__GetModules *ns2__GetModules,
                      _ns2__GetModulesResponse *ns2__GetModulesResponse);

// ---------------------------------------------------------------------------
// ONVIF device management, version 1.0 (ns3 messages, ns4 types). Response
// types declare only the members the program reads; other elements of a
// device's answer are skipped.

enum ns4__IPType
{
    ns4__IPType__IPv4,
    ns4__IPType__IPv6
};

enum ns4__FactoryDefaultType
{
    ns4__FactoryDefaultType__Hard,
    ns4__FactoryDefaultType__Soft
};

class ns4__PrefixedIPv4Address : public xsd__anyType
{
public:
    ns4__IPv4Address Address 1;
    xsd__int PrefixLength 1;
};

class ns4__IPv4Configuration : public xsd__anyType
{
public:
    int __sizeManual 0;
    ns4__PrefixedIPv4Address *Manual 0;
    ns4__PrefixedIPv4Address *LinkLocal 0;
    ns4__PrefixedIPv4Address *FromDHCP 0;
    xsd__boolean DHCP 1;
};

class ns4__IPv4NetworkInterface : public xsd__anyType
{
public:
    xsd__boolean Enabled 1;
    ns4__IPv4Configuration *Config 0;
};

// The interface's name and hardware (MAC) address.
class ns4__NetworkInterfaceInfo : public xsd__anyType
{
public:
    char *Name 0;
    char *HwAddress 0;
};

class ns4__NetworkInterface : public xsd__anyType
{
public:
    @ns4__ReferenceToken token 1;
    xsd__boolean Enabled 1;
    ns4__NetworkInterfaceInfo *Info 0;
    ns4__IPv4NetworkInterface *IPv4 0;
};

class ns4__IPv4NetworkInterfaceSetConfiguration : public xsd__anyType
{
public:
    xsd__boolean *Enabled 0;
    int __sizeManual 0;
    ns4__PrefixedIPv4Address *Manual 0;
    xsd__boolean *DHCP 0;
};

class ns4__NetworkInterfaceSetConfiguration : public xsd__anyType
{
public:
    xsd__boolean *Enabled 0;
    xsd__int *MTU 0;
    ns4__IPv4NetworkInterfaceSetConfiguration *IPv4 0;
};

class ns4__IPAddress : public xsd__anyType
{
public:
    enum ns4__IPType Type 1;
    ns4__IPv4Address IPv4Address 0;
    ns4__IPv6Address IPv6Address 0;
};

class ns4__NetworkGateway : public xsd__anyType
{
public:
    int __sizeIPv4Address 0;
    ns4__IPv4Address *IPv4Address 0;
    int __sizeIPv6Address 0;
    ns4__IPv6Address *IPv6Address 0;
};

class ns4__DNSInformation : public xsd__anyType
{
public:
    xsd__boolean FromDHCP 1;
    int __sizeDNSFromDHCP 0;
    ns4__IPAddress *DNSFromDHCP 0;
    int __sizeDNSManual 0;
    ns4__IPAddress *DNSManual 0;
};

class _ns3__GetNetworkInterfaces
{
public:
    struct soap *soap;
};
class _ns3__GetNetworkInterfacesResponse
{
public:
    int __sizeNetworkInterfaces 0;
    ns4__NetworkInterface *NetworkInterfaces 0;
    struct soap *soap;
};
class _ns3__SetNetworkInterfaces
{
public:
    ns4__ReferenceToken InterfaceToken 1;
    ns4__NetworkInterfaceSetConfiguration *NetworkInterface 0;
    struct soap *soap;
};
class _ns3__SetNetworkInterfacesResponse
{
public:
    xsd__boolean RebootNeeded 1;
    struct soap *soap;
};
class _ns3__GetNetworkDefaultGateway
{
public:
    struct soap *soap;
};
class _ns3__GetNetworkDefaultGatewayResponse
{
public:
    ns4__NetworkGateway *NetworkGateway 0;
    struct soap *soap;
};
class _ns3__SetNetworkDefaultGateway
{
public:
    int __sizeIPv4Address 0;
    ns4__IPv4Address *IPv4Address 0;
    int __sizeIPv6Address 0;
    ns4__IPv6Address *IPv6Address 0;
    struct soap *soap;
};
class _ns3__SetNetworkDefaultGatewayResponse
{
public:
    struct soap *soap;
};
class _ns3__GetDNS
{
public:
    struct soap *soap;
};
class _ns3__GetDNSResponse
{
public:
    ns4__DNSInformation *DNSInformation 0;
    struct soap *soap;
};
class _ns3__SetDNS
{
public:
    xsd__boolean FromDHCP 1;
    int __sizeSearchDomain 0;
    xsd__token *SearchDomain 0;
    int __sizeDNSManual 0;
    ns4__IPAddress *DNSManual 0;
    struct soap *soap;
};
class _ns3__SetDNSResponse
{
public:
    struct soap *soap;
};
class _ns3__SystemReboot
{
public:
    struct soap *soap;
};
class _ns3__SystemRebootResponse
{
public:
    xsd__string Message 0;
    struct soap *soap;
};
class _ns3__SetSystemFactoryDefault
{
public:
    enum ns4__FactoryDefaultType FactoryDefault 1;
    struct soap *soap;
};
class _ns3__SetSystemFactoryDefaultResponse
{
public:
    struct soap *soap;
};

//gsoap ns3 service method-action: GetNetworkInterfaces http://www.onvif.org/ver10/device/wsdl/GetNetworkInterfaces
int __ns3__GetNetworkInterfaces(_ns3__GetNetworkInterfaces *ns3__GetNetworkInterfaces,
                                _ns3__GetNetworkInterfacesResponse *ns3__GetNetworkInterfacesResponse);
//gsoap ns3 service method-action: GetNetworkDefaultGateway http://www.onvif.org/ver10/device/wsdl/GetNetworkDefaultGateway
int __ns3__GetNetworkDefaultGateway(
    _ns3__GetNetworkDefaultGateway *ns3__GetNetworkDefaultGateway,
    _ns3__GetNetworkDefaultGatewayResponse *ns3__GetNetworkDefaultGatewayResponse);
//gsoap ns3 service method-action: GetDNS http://www.onvif.org/ver10/device/wsdl/GetDNS
int __ns3__GetDNS(_ns3__GetDNS *ns3__GetDNS, _ns3__GetDNSResponse *ns3__GetDNSResponse);
//gsoap ns3 service method-action: SetNetworkInterfaces http://www.onvif.org/ver10/device/wsdl/SetNetworkInterfaces
int __ns3__SetNetworkInterfaces(_ns3__SetNetworkInterfaces *ns3__SetNetworkInterfaces,
                                _ns3__SetNetworkInterfacesResponse *ns3__SetNetworkInterfacesResponse);
//gsoap ns3 service method-action: SetNetworkDefaultGateway http://www.onvif.org/ver10/device/wsdl/SetNetworkDefaultGateway
int __ns3__SetNetworkDefaultGateway(
    _ns3__SetNetworkDefaultGateway *ns3__SetNetworkDefaultGateway,
    _ns3__SetNetworkDefaultGatewayResponse *ns3__SetNetworkDefaultGatewayResponse);
//gsoap ns3 service method-action: SetDNS http://www.onvif.org/ver10/device/wsdl/SetDNS
int __ns3__SetDNS(_ns3__SetDNS *ns3__SetDNS, _ns3__SetDNSResponse *ns3__SetDNSResponse);
//gsoap ns3 service method-action: SystemReboot http://www.onvif.org/ver10/device/wsdl/SystemReboot
int __ns3__SystemReboot(_ns3__SystemReboot *ns3__SystemReboot,
                        _ns3__SystemRebootResponse *ns3__SystemRebootResponse);
//gsoap ns3 service method-action: SetSystemFactoryDefault http://www.onvif.org/ver10/device/wsdl/SetSystemFactoryDefault
int __ns3__SetSystemFactoryDefault(
    _ns3__SetSystemFactoryDefault *ns3__SetSystemFactoryDefault,
    _ns3__SetSystemFactoryDefaultResponse *ns3__SetSystemFactoryDefaultResponse);

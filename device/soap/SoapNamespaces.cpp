#include "soapH.h"

// The one namespace table of every SOAP context of the program: its order is
// the order of the declarations on every request's Envelope. soapcpp2 would
// list the namespaces in an order of its own, so the table is written here;
// the URIs are those of the interface header. The third column is what is
// also accepted when reading.
SOAP_NMAC struct Namespace namespaces[] = {
    {"SOAP-ENV", "http://schemas.xmlsoap.org/soap/envelope/", "http://www.w3.org/*/soap-envelope",
     nullptr},
    {"SOAP-ENC", "http://schemas.xmlsoap.org/soap/encoding/", "http://www.w3.org/*/soap-encoding",
     nullptr},
    {"xsi", "http://www.w3.org/2001/XMLSchema-instance", "http://www.w3.org/*/XMLSchema-instance",
     nullptr},
    {"xsd", "http://www.w3.org/2001/XMLSchema", "http://www.w3.org/*/XMLSchema", nullptr},
    {"wsa", "urn:ovexa:unused:wsa", nullptr, nullptr},
    {"xmime", "urn:ovexa:unused:xmime", nullptr, nullptr},
    {"ns6", "http://www.w3.org/2004/08/xop/include", nullptr, nullptr},
    {"ns4", "http://www.onvif.org/ver10/schema", nullptr, nullptr},
    {"ns5", "http://docs.oasis-open.org/wsn/b-2", nullptr, nullptr},
    {"ns7", "http://docs.oasis-open.org/wsrf/bf-2", nullptr, nullptr},
    {"ns8", "http://docs.oasis-open.org/wsn/t-1", nullptr, nullptr},
    {"ns1", "urn:schemas-orvane-com:service:OrvaneConfiguration:1", nullptr, nullptr},
    {"ns2", "urn:schemas-orvane-com:service:SoftwareUpdate:1", nullptr, nullptr},
    {"ns3", "http://www.onvif.org/ver10/device/wsdl", nullptr, nullptr},
    {nullptr, nullptr, nullptr, nullptr},
};

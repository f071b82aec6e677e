#include "app/base/AppPaths.h"
#include "device/soap/SoapCall.h"
#include "request/command/ProjectRecords.h"

#include "support/PrivateNetwork.h"
#include "support/SimulatedDevice.h"

#include "soapDeviceBindingProxy.h"
#include "soapOrvaneConfigurationProxy.h"
#include "soapSoftwareUpdateProxy.h"

#include <QCoreApplication>
#include <QTest>

// Every request the program sends, in the shape the bindings give it, is
// accepted by the simulated device in its strict mode: the operations the
// device changes are built on these requests.
class TestSoapShapes : public QObject
{
    Q_OBJECT

    SimulatedDevice m_device;
    QByteArray m_user;
    QByteArray m_password;
    static constexpr const char *Address = "127.0.0.4";

    SoapCall::Settings settings(const char *path) const
    {
        SoapCall::Settings s;
        s.endpoint = QByteArray("http://") + Address + ":49152" + path;
        s.userName = m_user;
        s.password = m_password;
        s.timeoutSeconds = 5;
        return s;
    }

    // The request reached the device and passed its strict checks.
    void verifyAccepted(const QString &operation)
    {
        QList<QJsonObject> log;
        QTRY_VERIFY((log = m_device.log()).size() >= 1);
        const QJsonObject entry = log.last();
        QCOMPARE(entry.value("operation").toString(), operation);
        QVERIFY2(!entry.contains("shape_error"),
                 qPrintable(entry.value("shape_error").toVariant().toString()));
        m_device.mark();
    }

    // After a reboot the device answers again.
    void waitForDevice()
    {
        QTRY_VERIFY_WITH_TIMEOUT(!m_device.control({{"cmd", "get"}}).value("rebooting").toBool(),
                                 10000);
        m_device.mark();
    }

private slots:
    void initTestCase()
    {
        QString why;
        QVERIFY2(PrivateNetwork::enter(&why), qPrintable(why));
        AppPaths::setDirectory(OVEXA_SOURCE_DIR "/data");
        m_user = ProjectParameters::defaultDeviceUserName().toUtf8();
        m_password = ProjectParameters::defaultDevicePassword().toUtf8();
        QVERIFY2(m_device.start(Address, {"reboot_seconds=1"}, &why, 100), qPrintable(why));
    }
    void cleanupTestCase() { m_device.stop(); }

    void vendorRequests()
    {
        {
            OrvaneConfiguration proxy;
            _ns1__GetLocation request;
            _ns1__GetLocationResponse response;
            QCOMPARE(SoapCall::call(proxy, &OrvaneConfiguration::__ns1__GetLocation, "GetLocation",
                                    &request, &response,
                                    settings("/control/OrvaneConfiguration-1")),
                     0);
            verifyAccepted("GetLocation");
        }
        SoftwareUpdate proxy;
        _ns2__GetModules modules;
        _ns2__GetModulesResponse modulesAnswer;
        QCOMPARE(SoapCall::call(proxy, &SoftwareUpdate::__ns2__GetModules, "GetModules", &modules,
                                &modulesAnswer, settings("/control/SoftwareUpdate-1")),
                 0);
        verifyAccepted("GetModules");

        QByteArray model = "QN210", manifest = "http://127.0.0.1:9/Manifest.xml",
                   package = "http://127.0.0.1:9/p.ppm";
        _ns2__Update update;
        _ns2__UpdateResponse updateAnswer;
        update.modelName = model.data();
        update.manifestURL = manifest.data();
        update.updateURL = package.data();
        update.backoffInterval = 60;
        QCOMPARE(SoapCall::call(proxy, &SoftwareUpdate::__ns2__Update, "Update", &update,
                                &updateAnswer, settings("/control/SoftwareUpdate-1")),
                 0);
        verifyAccepted("Update");
        waitForDevice();
    }

    void onvifReads()
    {
        DeviceBinding proxy;
        _ns3__GetNetworkInterfaces interfaces;
        _ns3__GetNetworkInterfacesResponse interfacesAnswer;
        QCOMPARE(SoapCall::call(proxy, &DeviceBinding::__ns3__GetNetworkInterfaces,
                                "GetNetworkInterfaces", &interfaces, &interfacesAnswer,
                                settings("/onvif/services")),
                 0);
        verifyAccepted("GetNetworkInterfaces");
        _ns3__GetNetworkDefaultGateway gateway;
        _ns3__GetNetworkDefaultGatewayResponse gatewayAnswer;
        QCOMPARE(SoapCall::call(proxy, &DeviceBinding::__ns3__GetNetworkDefaultGateway,
                                "GetNetworkDefaultGateway", &gateway, &gatewayAnswer,
                                settings("/onvif/services")),
                 0);
        verifyAccepted("GetNetworkDefaultGateway");
        _ns3__GetDNS dns;
        _ns3__GetDNSResponse dnsAnswer;
        QCOMPARE(SoapCall::call(proxy, &DeviceBinding::__ns3__GetDNS, "GetDNS", &dns, &dnsAnswer,
                                settings("/onvif/services")),
                 0);
        verifyAccepted("GetDNS");
    }

    void onvifChanges()
    {
        DeviceBinding proxy;

        QByteArray dnsText = "10.0.0.53";
        ns4__IPAddress server;
        server.Type = ns4__IPType__IPv4;
        server.IPv4Address = dnsText.data();
        _ns3__SetDNS setDns;
        _ns3__SetDNSResponse setDnsAnswer;
        setDns.FromDHCP = false;
        setDns.__sizeDNSManual = 1;
        setDns.DNSManual = &server;
        QCOMPARE(SoapCall::call(proxy, &DeviceBinding::__ns3__SetDNS, "SetDNS", &setDns,
                                &setDnsAnswer, settings("/onvif/services")),
                 0);
        verifyAccepted("SetDNS");

        QByteArray gatewayText = "127.0.0.254";
        char *gatewayField = gatewayText.data();
        _ns3__SetNetworkDefaultGateway setGateway;
        _ns3__SetNetworkDefaultGatewayResponse setGatewayAnswer;
        setGateway.__sizeIPv4Address = 1;
        setGateway.IPv4Address = &gatewayField;
        QCOMPARE(SoapCall::call(proxy, &DeviceBinding::__ns3__SetNetworkDefaultGateway,
                                "SetNetworkDefaultGateway", &setGateway, &setGatewayAnswer,
                                settings("/onvif/services")),
                 0);
        verifyAccepted("SetNetworkDefaultGateway");

        // The device keeps its address: the manual address is the one it has.
        QByteArray token = "eth0", addressText = Address;
        ns4__PrefixedIPv4Address manual;
        manual.Address = addressText.data();
        manual.PrefixLength = 8;
        bool dhcp = false;
        int mtu = 1450;
        ns4__IPv4NetworkInterfaceSetConfiguration ipv4;
        ipv4.__sizeManual = 1;
        ipv4.Manual = &manual;
        ipv4.DHCP = &dhcp;
        ns4__NetworkInterfaceSetConfiguration configuration;
        configuration.MTU = &mtu;
        configuration.IPv4 = &ipv4;
        _ns3__SetNetworkInterfaces setInterfaces;
        _ns3__SetNetworkInterfacesResponse setInterfacesAnswer;
        setInterfaces.InterfaceToken = token.data();
        setInterfaces.NetworkInterface = &configuration;
        QCOMPARE(SoapCall::call(proxy, &DeviceBinding::__ns3__SetNetworkInterfaces,
                                "SetNetworkInterfaces", &setInterfaces, &setInterfacesAnswer,
                                settings("/onvif/services")),
                 0);
        verifyAccepted("SetNetworkInterfaces");

        _ns3__SystemReboot reboot;
        _ns3__SystemRebootResponse rebootAnswer;
        QCOMPARE(SoapCall::call(proxy, &DeviceBinding::__ns3__SystemReboot, "SystemReboot", &reboot,
                                &rebootAnswer, settings("/onvif/services")),
                 0);
        verifyAccepted("SystemReboot");
        waitForDevice();

        _ns3__SetSystemFactoryDefault factory;
        _ns3__SetSystemFactoryDefaultResponse factoryAnswer;
        factory.FactoryDefault = ns4__FactoryDefaultType__Hard;
        QCOMPARE(SoapCall::call(proxy, &DeviceBinding::__ns3__SetSystemFactoryDefault,
                                "SetSystemFactoryDefault", &factory, &factoryAnswer,
                                settings("/onvif/services")),
                 0);
        verifyAccepted("SetSystemFactoryDefault");
        waitForDevice();
    }
};

QTEST_GUILESS_MAIN(TestSoapShapes)
#include "test_soap_shapes.moc"

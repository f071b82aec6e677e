#include "app/base/Timing.h"
#include "device/soap/SoapCall.h"

#include "RawHttpServer.h"
#include "support/PrivateNetwork.h"

#include "soapDeviceBindingProxy.h"
#include "soapOrvaneConfigurationProxy.h"
#include "soapSoftwareUpdateProxy.h"

#include <QCoreApplication>
#include <QTest>

#include <memory>

// The bindings on the wire: the exact bytes of the requests the program sends
// and how answers of the configuration service's own types are read. A raw
// server on loopback records each request and gives canned answers.
class TestSoapBindings : public QObject
{
    Q_OBJECT

    RawHttpServer m_server;
    // Must agree with the Host header written into expectedRequest and with the endpoint built in
    // settings(); changing one alone breaks every byte comparison.
    static constexpr int Port = 8099;

    // These are the namespace declarations the runtime puts on each envelope, in its order; since
    // requests are compared byte for byte, the order matters as much as the URIs.
    static const QByteArray &declarations()
    {
        static const QByteArray text =
            R"(<SOAP-ENV:Envelope xmlns:SOAP-ENV="http://schemas.xmlsoap.org/soap/envelope/" )"
            R"(xmlns:SOAP-ENC="http://schemas.xmlsoap.org/soap/encoding/" )"
            R"(xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance" )"
            R"(xmlns:xsd="http://www.w3.org/2001/XMLSchema" xmlns:wsa="urn:ovexa:unused:wsa" )"
            R"(xmlns:xmime="urn:ovexa:unused:xmime" )"
            R"(xmlns:ns6="http://www.w3.org/2004/08/xop/include" )"
            R"(xmlns:ns4="http://www.onvif.org/ver10/schema" )"
            R"(xmlns:ns5="http://docs.oasis-open.org/wsn/b-2" )"
            R"(xmlns:ns7="http://docs.oasis-open.org/wsrf/bf-2" )"
            R"(xmlns:ns8="http://docs.oasis-open.org/wsn/t-1" )"
            R"(xmlns:ns1="urn:schemas-orvane-com:service:OrvaneConfiguration:1" )"
            R"(xmlns:ns2="urn:schemas-orvane-com:service:SoftwareUpdate:1" )"
            R"(xmlns:ns3="http://www.onvif.org/ver10/device/wsdl">)";
        return text;
    }

    // Builds the whole HTTP request in the runtime's header order; Content-Length is taken from
    // the envelope including its final \r\n, so the body and the length are checked together.
    static QByteArray expectedRequest(const char *path, const char *authorization,
                                      const char *action, const QByteArray &body)
    {
        // The runtime ends the envelope with a line end.
        const QByteArray envelope = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" +
                                    declarations() + "<SOAP-ENV:Body>" + body +
                                    "</SOAP-ENV:Body></SOAP-ENV:Envelope>\r\n";
        return QByteArray("POST ") + path +
               " HTTP/1.1\r\nHost: 127.0.0.1:8099\r\nUser-Agent: gSOAP/2.8\r\n"
               "Content-Type: text/xml; charset=utf-8\r\nContent-Length: " +
               QByteArray::number(envelope.size()) +
               "\r\nConnection: close\r\nAuthorization: Basic " + authorization +
               "\r\nSOAPAction: \"" + action + "\"\r\n\r\n" + envelope;
    }

    // The canned answer binds the configuration namespace to the prefix c, so the parser has to
    // resolve the namespace, not match the ns1 prefix the requests use.
    static QByteArray answer(const QByteArray &body)
    {
        const QByteArray envelope =
            "<?xml version=\"1.0\"?><s:Envelope "
            "xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
            "xmlns:c=\"urn:schemas-orvane-com:service:OrvaneConfiguration:1\"><s:Body>" +
            body + "</s:Body></s:Envelope>";
        return "HTTP/1.1 200 OK\r\nContent-Type: text/xml; charset=utf-8\r\nContent-Length: " +
               QByteArray::number(envelope.size()) + "\r\nConnection: close\r\n\r\n" + envelope;
    }

    // With the default empty user and password, the request still carries an Authorization header,
    // as getLocationWithEmptyCredentials expects.
    static SoapCall::Settings settings(const char *path, const QByteArray &user = "",
                                       const QByteArray &password = "")
    {
        SoapCall::Settings s;
        s.endpoint = QByteArray("http://127.0.0.1:8099") + path;
        s.userName = user;
        s.password = password;
        s.timeoutSeconds = 5;
        return s;
    }

    // Compares whole requests and shows both in full when they differ.
    static bool sameBytes(const QByteArray &actual, const QByteArray &expected)
    {
        if (actual == expected)
            return true;
        qWarning("actual:\n%s\nexpected:\n%s", actual.constData(), expected.constData());
        return false;
    }

    // Only the last recorded request is returned, and the record is cleared so the next test
    // starts empty; if nothing was recorded, the empty array fails the comparison.
    QByteArray lastRequest()
    {
        const QList<QByteArray> all = m_server.requests();
        m_server.clear();
        return all.isEmpty() ? QByteArray() : all.last();
    }

private slots:
    void initTestCase()
    {
        QString why;
        // The namespace is entered before listening, so the server and every call live on the
        // namespace's own loopback.
        QVERIFY2(PrivateNetwork::enter(&why), qPrintable(why));
        QVERIFY(m_server.listen("127.0.0.1", Port));
        // The default 500 answer makes the request-only tests ignore the call's result; they check
        // only what was sent.
        m_server.setAnswer("HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\n\r\n");
    }

    // Even with no user and password, the runtime sends an Authorization: Basic header rather than
    // leaving it out.
    void getLocationWithEmptyCredentials()
    {
        OrvaneConfiguration proxy;
        _ns1__GetLocation request;
        _ns1__GetLocationResponse response;
        SoapCall::call(proxy, &OrvaneConfiguration::__ns1__GetLocation, "GetLocation", &request,
                       &response, settings("/control/OrvaneConfiguration-1"));
        QVERIFY(sameBytes(
            lastRequest(),
            expectedRequest("/control/OrvaneConfiguration-1", "Og==",
                            "urn:schemas-orvane-com:service:OrvaneConfiguration:1#GetLocation",
                            "<ns1:GetLocation></ns1:GetLocation>")));
    }

    // The SOAPAction is the service URN, then '#', then the operation name.
    void getModules()
    {
        SoftwareUpdate proxy;
        _ns2__GetModules request;
        _ns2__GetModulesResponse response;
        SoapCall::call(proxy, &SoftwareUpdate::__ns2__GetModules, "GetModules", &request, &response,
                       settings("/control/SoftwareUpdate-1", "admin", "pw"));
        QVERIFY(
            sameBytes(lastRequest(),
                      expectedRequest("/control/SoftwareUpdate-1", "YWRtaW46cHc=",
                                      "urn:schemas-orvane-com:service:SoftwareUpdate:1#GetModules",
                                      "<ns2:GetModules></ns2:GetModules>")));
    }

    void update_data()
    {
        QTest::addColumn<QByteArray>("modelName");
        QTest::addColumn<QByteArray>("manifest");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("plain") << QByteArray("QN210") << QByteArray("http://10.0.0.1:13007/m.xml")
                               << QByteArray("<modelName xsi:type=\"xsd:string\">QN210</modelName>"
                                             "<manifestURL xsi:type=\"xsd:anyURI\">"
                                             "http://10.0.0.1:13007/m.xml</manifestURL>");
        // A line feed stays raw in element content (an XML reader keeps it);
        // a carriage return, which a reader would turn into a line feed, is
        // escaped.
        QTest::newRow("escapes and UTF-8")
            << QByteArray("Caf\xc3\xa9 & <b> x\r\ny") << QByteArray("a&b<c>d")
            << QByteArray("<modelName xsi:type=\"xsd:string\">Caf\xc3\xa9 &amp; &lt;b&gt; "
                          "x&#xD;\ny</modelName>"
                          "<manifestURL xsi:type=\"xsd:anyURI\">a&amp;b&lt;c&gt;d</manifestURL>");
        // A null char pointer leaves the modelName element out entirely; the test passes nullptr
        // only when the QByteArray is null.
        QTest::newRow("NULL model name left out")
            << QByteArray() << QByteArray("m")
            << QByteArray("<manifestURL xsi:type=\"xsd:anyURI\">m</manifestURL>");
    }
    void update()
    {
        QFETCH(QByteArray, modelName);
        QFETCH(QByteArray, manifest);
        QFETCH(QByteArray, expected);
        SoftwareUpdate proxy;
        _ns2__Update request;
        _ns2__UpdateResponse response;
        QByteArray packageUrl = "http://10.0.0.1:13007/p.ppm";
        // The request holds raw pointers into these local QByteArrays, so they must stay alive
        // until SoapCall::call returns.
        request.modelName = modelName.isNull() ? nullptr : modelName.data();
        request.manifestURL = manifest.data();
        request.updateURL = packageUrl.data();
        request.backoffInterval = 60;
        // "pässé" as UTF-8
        SoapCall::call(proxy, &SoftwareUpdate::__ns2__Update, "Update", &request, &response,
                       settings("/control/SoftwareUpdate-1", "admin", "p\xc3\xa4ss\xc3\xa9"));
        // The expected header is built from the UTF-8 bytes of user:password, so non-ASCII
        // passwords go out as UTF-8 and are not converted.
        QVERIFY(sameBytes(
            lastRequest(),
            expectedRequest("/control/SoftwareUpdate-1",
                            QByteArray("admin:p\xc3\xa4ss\xc3\xa9").toBase64().constData(),
                            "urn:schemas-orvane-com:service:SoftwareUpdate:1#Update",
                            "<ns2:Update>" + expected +
                                "<updateURL xsi:type=\"xsd:anyURI\">http://10.0.0.1:13007/p.ppm"
                                "</updateURL><backoffInterval xsi:type=\"xsd:int\">60"
                                "</backoffInterval></ns2:Update>")));
    }

    // The ONVIF action is the WSDL URI, then '/', then the operation, unlike the '#' form the
    // vendor services use.
    void getNetworkInterfaces()
    {
        DeviceBinding proxy;
        _ns3__GetNetworkInterfaces request;
        _ns3__GetNetworkInterfacesResponse response;
        SoapCall::call(proxy, &DeviceBinding::__ns3__GetNetworkInterfaces, "GetNetworkInterfaces",
                       &request, &response, settings("/onvif/services", "admin", "pw"));
        QVERIFY(
            sameBytes(lastRequest(),
                      expectedRequest("/onvif/services", "YWRtaW46cHc=",
                                      "http://www.onvif.org/ver10/device/wsdl/GetNetworkInterfaces",
                                      "<ns3:GetNetworkInterfaces></ns3:GetNetworkInterfaces>")));
    }

    // With a null context, run returns 20 at once and never calls the callback.
    void noContextIsOutOfMemory()
    {
        bool invoked = false;
        QCOMPARE(SoapCall::run(nullptr, "GetLocation", settings("/x"),
                               [&] {
                                   invoked = true;
                                   return 0;
                               }),
                 20);
        QVERIFY(!invoked);
    }

    // The configuration service's own types, read and written.
    void configurationRead_data()
    {
        QTest::addColumn<QByteArray>("config");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("expected");
        // Members missing from the answer stay null pointers; the attribute in="true" reads as 1
        // and ttl as 4.
        QTest::newRow("optional members absent")
            << QByteArray("<renewInterval>5</renewInterval><startupInterval>1</startupInterval>"
                          "<shutdownWatchdogTimeout>true</shutdownWatchdogTimeout>"
                          "<ssdp in=\"true\" ttl=\"4\">239.255.255.250</ssdp>")
            << 0 << "ntp=null isDefault=null dst=null gmt=null ssdp=239.255.255.250 in=1 ttl=4";
        QTest::newRow("ssdp with text only")
            << QByteArray("<ssdp>x</ssdp>") << 0
            << "ntp=null isDefault=null dst=null gmt=null ssdp=x in=null ttl=null";
        // "yes" is not a valid boolean, so the call fails with 4, and the row checks nothing else.
        QTest::newRow("ssdp switch not a boolean")
            << QByteArray("<ssdp in=\"yes\">x</ssdp>") << 4 << "";
        // The unexpected spare child is kept as raw XML in threadPool's __item, not rejected.
        QTest::newRow("extra child of threadPool")
            << QByteArray("<threadPool><minThreads>1</minThreads><maxThreads>2</maxThreads>"
                          "<jobsPerThread>3</jobsPerThread><threadIdleTime>4</threadIdleTime>"
                          "<spare>9</spare></threadPool>")
            << 0 << "ntp=null isDefault=null dst=null gmt=null item=<spare>9</spare>";
    }
    void configurationRead()
    {
        QFETCH(QByteArray, config);
        QFETCH(int, result);
        QFETCH(QString, expected);
        // The answer has to be set before the call, because the server replies with whatever is
        // set when the request arrives.
        m_server.setAnswer(answer("<c:GetConfigurationResponse><orvaneConfig>" + config +
                                  "</orvaneConfig></c:GetConfigurationResponse>"));
        OrvaneConfiguration proxy;
        _ns1__GetConfiguration request;
        _ns1__GetConfigurationResponse response;
        const int got =
            SoapCall::call(proxy, &OrvaneConfiguration::__ns1__GetConfiguration, "GetConfiguration",
                           &request, &response, settings("/control/OrvaneConfiguration-1"));
        // The recorded request is not checked here, so it is cleared to keep lastRequest() in
        // later tests from seeing it.
        m_server.clear();
        QCOMPARE(got, result);
        if (result != 0)
            return;
        QVERIFY(response.orvaneConfig);
        const ns1__OrvaneConfig &c = *response.orvaneConfig;
        // Prints null for a missing string, so an absent member and an empty one read differently
        // in the expected text.
        auto text = [](const char *s) { return s ? QString::fromUtf8(s) : QStringLiteral("null"); };
        // These members are pointers that the parser leaves null when the element is absent, as
        // the first row shows.
        QStringList seen{
            "ntp=" + text(c.ntpAddress), c.isDefault ? "isDefault=set" : "isDefault=null",
            c.dstOffset ? "dst=set" : "dst=null", c.gmtOffset ? "gmt=set" : "gmt=null"};
        if (c.ssdp) {
            seen << "ssdp=" + text(c.ssdp->__item)
                 << (c.ssdp->in ? QStringLiteral("in=%1").arg(*c.ssdp->in) : "in=null")
                 << (c.ssdp->ttl ? QStringLiteral("ttl=%1").arg(*c.ssdp->ttl) : "ttl=null");
        }
        if (c.threadPool)
            seen << "item=" + text(c.threadPool->__item);
        QCOMPARE(seen.join(' '), expected);
    }

    void setConfigurationLeavesUnsetMembersOut()
    {
        m_server.setAnswer(answer("<c:SetConfigurationResponse/>"));
        OrvaneConfiguration proxy;
        _ns1__SetConfiguration request;
        _ns1__SetConfigurationResponse response;
        ns1__OrvaneConfig config;
        config.renewInterval = 30;
        config.shutdownWatchdogTimeout = false;
        request.orvaneConfig = &config;
        QCOMPARE(SoapCall::call(proxy, &OrvaneConfiguration::__ns1__SetConfiguration,
                                "SetConfiguration", &request, &response,
                                settings("/control/OrvaneConfiguration-1")),
                 0);
        const QByteArray sent = lastRequest();
        // startupInterval, never set here, still goes out as 0, while the optional pointer members
        // left null are absent from the XML.
        QVERIFY2(sent.contains("<ns1:SetConfiguration><orvaneConfig xsi:type=\"ns1:OrvaneConfig\">"
                               "<renewInterval xsi:type=\"xsd:int\">30</renewInterval>"
                               "<startupInterval xsi:type=\"xsd:int\">0</startupInterval>"
                               "<shutdownWatchdogTimeout xsi:type=\"xsd:boolean\">false"
                               "</shutdownWatchdogTimeout></orvaneConfig></ns1:SetConfiguration>"),
                 sent.constData());
    }
};

QTEST_GUILESS_MAIN(TestSoapBindings)
#include "test_soap_bindings.moc"

// Every ONVIF request the program sends is valid against the ONVIF 1.0
// definitions (the schema files in onvif-schema/, checked by xmllint), as a
// validating device checks it. The requests are the real operations' own,
// taken from a simulated device's request log.

#include "SoapOperationFixture.h"

#include <QProcess>
#include <QTest>

namespace {
const QString Mac = QStringLiteral("02:4f:56:00:00:41");
const QString Schema = QStringLiteral(OVEXA_SOURCE_DIR "/tests/device/onvif-schema/envelope.xsd");

// Empty when `document` is valid; otherwise what xmllint says.
QString schemaErrors(const QByteArray &document)
{
    QProcess xmllint;
    xmllint.start(QStringLiteral("xmllint"), {"--noout", "--nonet", "--schema", Schema, "-"});
    if (!xmllint.waitForStarted(10000))
        return QStringLiteral("xmllint did not start (package libxml2-utils)");
    xmllint.write(document);
    xmllint.closeWriteChannel();
    if (!xmllint.waitForFinished(30000) || xmllint.exitStatus() != QProcess::NormalExit)
        return QStringLiteral("xmllint did not finish");
    if (xmllint.exitCode() == 0)
        return QString();
    return QString::fromLocal8Bit(xmllint.readAllStandardError()).trimmed();
}
} // namespace

class TestSoapSchema : public QObject
{
    Q_OBJECT

    SoapOperationFixture m_fixture;
    // Operation name and body of every ONVIF request the device received.
    QList<QPair<QString, QByteArray>> m_requests;

private slots:
    void initTestCase()
    {
        QString why;
        if (!m_fixture.setUp("127.0.0", &why))
            QSKIP(qPrintable(why));

        SimulatedDevice device;
        const QString address = m_fixture.nextAddress();
        const QString moved = m_fixture.nextAddress();
        QVERIFY(m_fixture.start(device, address, Mac));
        m_fixture.setNeighbours({{address, Mac}});

        // Whether each operation succeeds does not matter here, only what it
        // sends: the reads, both DHCP switches, the factory reset, then the
        // settings change with DNS servers, a static address and a gateway.
        Command read = SoapOperationFixture::commandFor(address, Mac);
        WebServiceRequestHandler().getNetworkSettings(&read);
        for (const QString &mode : {QStringLiteral("1"), QStringLiteral("0")}) {
            Command dhcp = SoapOperationFixture::commandFor(address, Mac, 49152, mode);
            WebServiceRequestHandler().setDHCPMode(&dhcp);
        }
        Command restore = SoapOperationFixture::commandFor(address, Mac);
        WebServiceRequestHandler().restoreDevice(&restore);
        Command settings = SoapOperationFixture::commandFor(
            address, Mac, 49152, "0|" + moved + "|255.255.255.0|127.0.0.1|127.0.0.53,127.0.0.54");
        WebServiceRequestHandler().setNetworkSettings(&settings);

        for (const QJsonObject &entry : device.log())
            if (entry.value("path").toString() ==
                QLatin1String(WebServiceRequestHandler::OnvifPath))
                m_requests << qMakePair(entry.value("operation").toString(),
                                        entry.value("body").toString().toUtf8());
    }
    void cleanupTestCase()
    {
        if (m_fixture.ready())
            m_fixture.tearDown();
    }

    // The program's eight ONVIF operations all went out, SetNetworkInterfaces
    // with DHCP on and with a manual address.
    void everyRequestWasSent()
    {
        QStringList operations;
        for (const auto &request : std::as_const(m_requests))
            operations << request.first;
        for (const char *operation :
             {"GetNetworkInterfaces", "GetNetworkDefaultGateway", "GetDNS", "SetNetworkInterfaces",
              "SetNetworkDefaultGateway", "SetDNS", "SystemReboot", "SetSystemFactoryDefault"})
            QVERIFY2(operations.contains(QLatin1String(operation)), operation);
        bool dhcpOn = false, manual = false;
        for (const auto &request : std::as_const(m_requests)) {
            if (request.first != QLatin1String("SetNetworkInterfaces"))
                continue;
            dhcpOn = dhcpOn || request.second.contains(">true</ns4:DHCP>");
            manual = manual || request.second.contains("<ns4:Manual");
        }
        QVERIFY(dhcpOn);
        QVERIFY(manual);
    }

    void requestsAreSchemaValid()
    {
        QVERIFY(!m_requests.isEmpty());
        for (const auto &request : std::as_const(m_requests)) {
            const QString errors = schemaErrors(request.second);
            QVERIFY2(errors.isEmpty(),
                     qPrintable(request.first + ": " + errors + "\n" + request.second));
        }
    }

    // The check has teeth: the type a validating device refuses on a token.
    void schemaRefusesAStringTypedToken()
    {
        QByteArray body;
        for (const auto &request : std::as_const(m_requests))
            if (request.first == QLatin1String("SetNetworkInterfaces"))
                body = request.second;
        QVERIFY(!body.isEmpty());
        const int at = body.indexOf("<ns3:InterfaceToken");
        QVERIFY(at >= 0);
        const int end = body.indexOf('>', at);
        body.replace(at, end - at, "<ns3:InterfaceToken xsi:type=\"xsd:string\"");
        QVERIFY(!schemaErrors(body).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestSoapSchema)
#include "test_soap_schema.moc"

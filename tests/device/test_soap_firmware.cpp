// The firmware update call against simulated devices on loopback, at the test
// scale: the devices fetch a real package and manifest from a local server.

#include "SoapOperationFixture.h"

#include "device/ErrorTextLookup.h"

#include <QTest>

namespace {
// Runs processFirmwareUpdate against SimulatedDevice instances on 127.0.1 addresses that fetch a
// package and manifest served by FirmwareFiles on 127.0.0.1. Arguments are the package URL, the
// manifest URL and the expected version joined by '|'. Devices start on OldVersion and the served
// package carries NewVersion. Each test checks the Update request, the GetModules probes after the
// long wait, the waited rounds and the pings of the search, and the Command's result, error and
// record.
const QString Mac = QStringLiteral("02:4f:56:00:00:41");
// Version of the served package and the default expected version; a success returns it as the
// result.
const QString NewVersion = QStringLiteral("2.0.1");
const QString OldVersion = QStringLiteral("1.7.0");
} // namespace

class TestSoapFirmware : public QObject
{
    Q_OBJECT

    SoapOperationFixture m_fixture;
    // Serves the package and manifest for the whole case; its URLs feed arguments() and the Update
    // body checks.
    FirmwareFiles m_files;

    // The package URL, the manifest URL and the expected version, in that order, separated by '|'.
    QString arguments(const QString &expected = NewVersion) const
    {
        return m_files.packageUrl() + '|' + m_files.manifestUrl() + '|' + expected;
    }

    static QStringList ports(const QStringList &endpoints)
    {
        QStringList out;
        for (const QString &endpoint : endpoints)
            out << endpoint.section(':', 1);
        return out;
    }

private slots:
    void initTestCase()
    {
        QString why;
        if (!m_fixture.setUp("127.0.1", &why))
            SKIP_WITHOUT_NETWORK(why);
        QVERIFY(m_files.serve("127.0.0.1", NewVersion));
    }
    void cleanupTestCase() { m_fixture.tearDown(); }
    void init()
    {
        if (!m_fixture.ready())
            SKIP_WITHOUT_NETWORK("no private network namespace");
        m_fixture.clear();
    }

    void updatedAtTheFirstProbe()
    {
        SimulatedDevice device;
        const QString address = m_fixture.nextAddress();
        QVERIFY(m_fixture.start(device, address, Mac, {"firmware_version=" + OldVersion}));
        Command command = SoapOperationFixture::commandFor(address, Mac, 49152, arguments());

        QVERIFY(WebServiceRequestHandler().processFirmwareUpdate(&command));
        QCOMPARE(command.result(), NewVersion);
        QCOMPARE(command.deviceRecord().status(), 2);
        QCOMPARE(device.requests(), (QStringList{"Update@49152", "GetModules@49152"}));
        // The Update body carries the model QN210, the value 60 and both URLs verbatim in their
        // anyURI elements.
        const QString body = device.log().first().value("body").toString();
        for (const QString &part :
             {QStringLiteral(">QN210<"), QStringLiteral(">60<"),
              "<manifestURL xsi:type=\"xsd:anyURI\">" + m_files.manifestUrl() + "<",
              "<updateURL xsi:type=\"xsd:anyURI\">" + m_files.packageUrl() + "<"})
            QVERIFY2(body.contains(part), qPrintable(part + " in " + body));
        // Two fetches in the device's own log, from the local server.
        QCOMPARE(device.log("fetch").size(), 2);
        // 420 rounds pass before the first probe, which already sees NewVersion.
        QCOMPARE(m_fixture.waitedSeconds(), 420);
    }

    void updatedAtTheThirdProbe()
    {
        SimulatedDevice device;
        const QString address = m_fixture.nextAddress();
        QVERIFY(m_fixture.start(device, address, Mac, {"firmware_version=" + OldVersion}));
        // The first two GetModules answer 500 and the third reports NewVersion; the failed probes
        // leave no error behind.
        QVERIFY(device.fault("GetModules", "http500", {{"count", 2}}));
        Command command = SoapOperationFixture::commandFor(address, Mac, 49152, arguments());

        QVERIFY(WebServiceRequestHandler().processFirmwareUpdate(&command));
        QCOMPARE(command.result(), NewVersion);
        QCOMPARE(command.errorInfo(), ErrorInfo());
        QCOMPARE(m_fixture.callsOf("GetModules").size(), 3);
        // Each failed probe adds a 30-round gap: 420 + 2 × 30.
        QCOMPARE(m_fixture.waitedSeconds(), 420 + 2 * 30);
    }

    // The device took the request but came back on its old firmware: every
    // probe and the whole search count as failed, then the mismatch is told.
    void oldFirmwareIsAMismatch_data()
    {
        QTest::addColumn<QString>("outcome");
        QTest::newRow("declined") << "old";
        QTest::newRow("fetch failed") << "fail_fetch";
    }
    void oldFirmwareIsAMismatch()
    {
        QFETCH(QString, outcome);
        SimulatedDevice device;
        const QString address = m_fixture.nextAddress();
        // Both outcomes leave the device on OldVersion after it took the Update, and both rows end
        // the same way.
        QVERIFY(m_fixture.start(device, address, Mac,
                                {"firmware_version=" + OldVersion, "update_outcome=" + outcome}));
        m_fixture.setNeighbours({{address, Mac}});
        Command command = SoapOperationFixture::commandFor(address, Mac, 49152, arguments());

        QVERIFY(!WebServiceRequestHandler().processFirmwareUpdate(&command));
        QCOMPARE(command.errorInfo().code(), 1020);
        QCOMPARE(command.errorInfo().moduleTypeId(), 3);
        // The 1020 text is filled by arg with NewVersion, then OldVersion.
        const QString text =
            ErrorTextLookup().webServiceErrorText(1020, 40).arg(NewVersion, OldVersion);
        QCOMPARE(command.errorInfo().description(), text);
        QVERIFY(text.contains(NewVersion) && text.contains(OldVersion));
        QCOMPARE(command.deviceRecord().status(), 4);
        QCOMPARE(command.deviceRecord().deviceInfo().ipAddress(), address);
        // Nine probes, the candidate from the table and the last attempt.
        QCOMPARE(m_fixture.callsOf("GetModules").size(), 11);
        // 420 before the first probe, eight 30-round gaps between the nine probes, and 30 more.
        QCOMPARE(m_fixture.waitedSeconds(), 420 + 8 * 30 + 30);
        QCOMPARE(m_fixture.pings.size(), 4);
    }

    void foundUnderItsNewAddress()
    {
        SimulatedDevice device;
        const QString address = m_fixture.nextAddress();
        const QString moved = m_fixture.nextAddress();
        // After the update the device answers at moved; nine probes at the old address fail before
        // the neighbour table leads there, and the result becomes NewVersion|moved.
        QVERIFY(m_fixture.start(device, address, Mac,
                                {"firmware_version=" + OldVersion, "update_outcome=new_address",
                                 "update_new_address=" + moved}));
        m_fixture.setNeighbours({{moved, Mac}});
        Command command = SoapOperationFixture::commandFor(address, Mac, 49152, arguments());

        QVERIFY(WebServiceRequestHandler().processFirmwareUpdate(&command));
        QCOMPARE(command.result(), NewVersion + '|' + moved);
        QCOMPARE(command.deviceRecord().deviceInfo().ipAddress(), moved);
        QCOMPARE(command.deviceRecord().status(), 2);
        QCOMPARE(m_fixture.callsOf("GetModules").count(address + ":49152"), 9);
    }

    // Refused before anything is sent.
    void argumentFailures_data()
    {
        QTest::addColumn<QString>("arguments");
        QTest::addColumn<QString>("model");
        const QString url = QStringLiteral("http://127.0.0.1:8731/QN210.ppm");
        // Padded with 'x' to exactly 1024 characters: url.size() plus (1024 - url.size()).
        const QString longUrl = url + QString(1024 - url.size(), QLatin1Char('x'));
        QTest::newRow("no |") << url << "QN210";
        QTest::newRow("no expected version") << url + "|" + url << "QN210";
        // The third field is a single space and is refused like a missing version.
        QTest::newRow("empty expected version") << url + "|" + url + "| "
                                                << "QN210";
        QTest::newRow("URL of 1024 bytes") << longUrl + "|" + url + "|2.0"
                                           << "QN210";
        QTest::newRow("manifest URL of 1024 bytes") << url + "|" + longUrl + "|2.0"
                                                    << "QN210";
        // Only the model name is too long here; it goes into the device record, not the arguments.
        QTest::newRow("model name of 1024 bytes")
            << url + "|" + url + "|2.0" << QString(1024, QLatin1Char('Q'));
    }
    void argumentFailures()
    {
        QFETCH(QString, arguments);
        QFETCH(QString, model);
        Command command = SoapOperationFixture::commandFor("127.0.1.9", Mac, 49152, arguments);
        // The model is set on the copies and written back with setDeviceInfo and setDeviceRecord
        // before the call.
        DeviceRecord record = command.deviceRecord();
        DeviceInfo info = record.deviceInfo();
        info.setModelName(model);
        record.setDeviceInfo(info);
        command.setDeviceRecord(record);

        QVERIFY(!WebServiceRequestHandler().processFirmwareUpdate(&command));
        QVERIFY(m_fixture.calls.isEmpty());
        QCOMPARE(command.errorInfo().code(), 451);
        QCOMPARE(command.errorInfo().errorTypeId(), 2);
        QCOMPARE(command.errorInfo().description(), QStringLiteral("Invalid Arguments"));
        QCOMPARE(command.deviceRecord().status(), 4);
    }

    // Stored port 0: the update and every probe go through the fallback ports.
    void storedPortZero()
    {
        SimulatedDevice device;
        const QString address = m_fixture.nextAddress();
        // The device has SOAP only on 49153 and no HTTP port, and its first GetModules answers
        // 500.
        QVERIFY(m_fixture.start(device, address, Mac,
                                {"firmware_version=" + OldVersion, "port=49153",
                                 "soap_ports=[49153]", "http_port=0", "https=false"}));
        QVERIFY(device.fault("GetModules", "http500", {{"count", 1}}));
        Command command = SoapOperationFixture::commandFor(address, Mac, 0, arguments());

        QVERIFY(WebServiceRequestHandler().processFirmwareUpdate(&command));
        // Each request walks 80, 49152, 49153 afresh: the failed first probe and the second probe
        // both start again at 80.
        QCOMPARE(ports(m_fixture.callsOf("Update")), (QStringList{"80", "49152", "49153"}));
        QCOMPARE(ports(m_fixture.callsOf("GetModules")),
                 (QStringList{"80", "49152", "49153", "80", "49152", "49153"}));
        QCOMPARE(command.result(), NewVersion);
    }

    void cancelledInTheLongWait()
    {
        SimulatedDevice device;
        const QString address = m_fixture.nextAddress();
        QVERIFY(m_fixture.start(device, address, Mac, {"firmware_version=" + OldVersion}));
        Command command = SoapOperationFixture::commandFor(address, Mac, 49152, arguments());
        const Command before = command;
        Command token = command;
        // Counts absolute rounds, not rounds after a call; token is captured by reference.
        m_fixture.timing->onRound = [&](int rounds) {
            if (rounds == 200)
                token.setCancelled(true);
        };

        QVERIFY(!WebServiceRequestHandler().processFirmwareUpdate(&command));
        QCOMPARE(m_fixture.operations(), QStringList{"Update"});
        // The run stops at round 200 with only Update sent, and the Command compares equal to its
        // copy from before the run.
        QCOMPARE(m_fixture.timing->rounds, 200);
        QCOMPARE(command, before);
    }
};

// GUI-less test main; the moc include follows because Q_OBJECT is declared in this .cpp.
QTEST_GUILESS_MAIN(TestSoapFirmware)
#include "test_soap_firmware.moc"

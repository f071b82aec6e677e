// The DHCP switch, the network settings, the restart and the factory reset
// against simulated devices on loopback, at the test scale. Evidence: the
// device's request log, the SOAP calls the handler made and the counted
// one-second rounds of its waits.

#include "SoapOperationFixture.h"

#include "device/DeviceOperations.h"
#include "device/ErrorTextLookup.h"

#include <QTest>

namespace {
// Drives WebServiceRequestHandler's DHCP switch, network settings, restart and factory reset
// against SimulatedDevice instances that a shared SoapOperationFixture starts on consecutive
// loopback addresses. Each test starts one or two devices with options and may seed the fixture's
// neighbour table or a device fault. It then builds a Command with commandFor(address, MAC, port,
// arguments) and runs one handler call. The checks cover the device's request log, the fixture's
// recorded SOAP calls, the waited rounds and pings, and the Command's result, error and record.
// Cancels are driven from the fixture's onCall and timing->onRound hooks.
const QString Mac = QStringLiteral("02:4f:56:00:00:31");

// Default-constructed ErrorInfo, the value errorInfo() is compared with where a run must report
// nothing.
ErrorInfo noError()
{
    return ErrorInfo();
}

// Expected description for a handler error: the ErrorTextLookup text for the error code and a
// request number, which is 39 for the DHCP switch and network settings and 67 for the restart
// here.
QString webServiceText(int code, int requestName)
{
    return ErrorTextLookup().webServiceErrorText(code, requestName);
}
} // namespace

// Each private slot below is one QTest case, run in declaration order with init before each.
class TestSoapChanges : public QObject
{
    Q_OBJECT

    SoapOperationFixture m_fixture;

    // Cancels `command` at the `round`-th one-second round after the first
    // call of `operation` that succeeded.
    void cancelAfter(Command &command, const QString &operation, int round)
    {
        // start holds the rounds count at the first successful matching call and stays -1 until
        // then. The shared_ptr lets both callbacks, each holding its own copy of the pointer, see
        // the same value. Only the first such call sets it, so a later success doesn't move the
        // target. Example: a success while rounds stands at 3, with round 11, cancels when onRound
        // reports 14.
        auto start = std::make_shared<int>(-1);
        Command token = command;
        m_fixture.onCall = [=](const SoapCall::Record &record) {
            if (*start < 0 && record.operation == operation && record.result == 0)
                *start = m_fixture.timing->rounds;
        };
        // mutable because token is captured by value and setCancelled changes it; [=] also
        // captures this, so m_fixture is read at call time.
        m_fixture.timing->onRound = [=](int rounds) mutable {
            if (*start >= 0 && rounds == *start + round)
                token.setCancelled(true);
        };
    }

    // Takes the true/false text after the first element containing DHCP in each
    // SetNetworkInterfaces body of the device log, in log order. A body without such a value adds
    // an empty string, since captured(1) of a failed match is empty.
    static QStringList dhcpValues(const SimulatedDevice &device)
    {
        QStringList values;
        // Static, so the pattern is built once for all calls.
        static const QRegularExpression dhcp(QStringLiteral("DHCP[^>]*>(true|false)</"));
        for (const QJsonObject &entry : device.log())
            if (entry.value("operation").toString() == QLatin1String("SetNetworkInterfaces"))
                values << dhcp.match(entry.value("body").toString()).captured(1);
        return values;
    }

private slots:
    void initTestCase()
    {
        QString why;
        // Addresses come from the 127.0.0 prefix; without a usable setup the case is skipped with
        // the reason setUp wrote.
        if (!m_fixture.setUp("127.0.0", &why))
            SKIP_WITHOUT_NETWORK(why);
    }
    void cleanupTestCase() { m_fixture.tearDown(); }
    void init()
    {
        // Every test skips when the fixture isn't ready, then starts from a cleared fixture; the
        // checks that m_fixture.calls is empty depend on that.
        if (!m_fixture.ready())
            SKIP_WITHOUT_NETWORK("no private network namespace");
        m_fixture.clear();
    }

    // --- DHCP switch ---

    void dhcpSwitchSendsTheMode_data()
    {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<QString>("sent");
        // An empty argument picks DHCP like 1; only 0 selects static.
        QTest::newRow("0 switches to static") << "0"
                                              << "false";
        QTest::newRow("1 switches to DHCP") << "1"
                                            << "true";
        QTest::newRow("empty switches to DHCP") << ""
                                                << "true";
    }
    void dhcpSwitchSendsTheMode()
    {
        QFETCH(QString, argument);
        QFETCH(QString, sent);
        SimulatedDevice device;
        const QString address = m_fixture.nextAddress();
        QVERIFY(m_fixture.start(device, address, Mac));
        // The neighbour table maps the unchanged address to the device's MAC, so the search after
        // the reboot finds it where it was.
        m_fixture.setNeighbours({{address, Mac}});
        Command command = SoapOperationFixture::commandFor(address, Mac, 49152, argument);

        QVERIFY(WebServiceRequestHandler().setDHCPMode(&command));
        QCOMPARE(dhcpValues(device), QStringList{sent});
        // Static with no address: the device keeps the one it has.
        const QString body = device.log().first().value("body").toString();
        QVERIFY(!body.contains("Manual"));
        QVERIFY(body.contains("eth0") && body.contains(">1450<"));
        // Only the first two requests are pinned; whatever the handler sends while finding the
        // device again comes after the reboot.
        QCOMPARE(device.requests().mid(0, 2),
                 (QStringList{"SetNetworkInterfaces@49152", "SystemReboot@49152"}));
        // Found through the neighbour table in the first round.
        QVERIFY2(command.result().startsWith((sent == "true" ? "1|" : "0|")) &&
                     command.result().endsWith("|49152|" + address),
                 qPrintable(command.result()));
        // Status 2 is the status every successful run here is checked for.
        QCOMPARE(command.deviceRecord().status(), 2);
        // Sum of the separate waits of the switch in the order they happen; 10 and 7 are the pause
        // after the request and the wait after it, as cancelled in
        // dhcpSwitchCancelledBeforeTheReboot.
        QCOMPARE(m_fixture.waitedSeconds(), 2 + 10 + 7 + 180);
        QCOMPARE(m_fixture.pings.size(), 4);
    }

    // The first SetNetworkInterfaces finds no connection: once more with the
    // set operations' time-outs; a second refusal ends the switch.
    void dhcpSwitchRetriesOnce_data()
    {
        QTest::addColumn<int>("refusals");
        QTest::newRow("refused once") << 1;
        QTest::newRow("refused twice") << 2;
    }
    void dhcpSwitchRetriesOnce()
    {
        QFETCH(int, refusals);
        SimulatedDevice device;
        const QString address = m_fixture.nextAddress();
        QVERIFY(m_fixture.start(device, address, Mac));
        // The device refuses connections on port 49152 refusals times. The first
        // SetNetworkInterfaces therefore fails with 28, and the retry either gets through (1) or
        // fails the same way (2).
        QVERIFY(device.command({{"cmd", "refuse"}, {"port", 49152}, {"count", refusals}}));
        Command command = SoapOperationFixture::commandFor(address, Mac, 49152, "1");
        // Ends the operation in its long wait once the reboot went out.
        Command token = command;
        // Captured by reference. Cancelling at the reboot keeps the test from sitting out the long
        // wait, which is why setDHCPMode returns false even when the switch went through.
        m_fixture.onCall = [&](const SoapCall::Record &record) {
            if (record.operation == QLatin1String("SystemReboot"))
                token.setCancelled(true);
        };

        QVERIFY(!WebServiceRequestHandler().setDHCPMode(&command));
        QList<int> results, timeouts;
        for (const SoapCall::Record &record : m_fixture.calls) {
            if (record.operation != QLatin1String("SetNetworkInterfaces"))
                continue;
            results << record.result;
            // Packs both time-outs into one number: 12 s connect and 12 s receive give 1212, 5 and
            // 5 give 505.
            timeouts << record.connectTimeoutSeconds * 100 + record.receiveTimeoutSeconds;
        }
        // Two SetNetworkInterfaces in both rows: one retry follows a refusal and no third attempt
        // follows a second refusal.
        QCOMPARE(results, (QList<int>{28, refusals == 1 ? 0 : 28}));
        QCOMPARE(timeouts, (QList<int>{1212, 505}));
        if (refusals == 1) {
            QCOMPARE(m_fixture.callsOf("SystemReboot"), QStringList{address + ":49152"});
            // The reboot, the last recorded call, already uses the 5 s time-out of the later
            // requests.
            QCOMPARE(m_fixture.calls.last().connectTimeoutSeconds, 5);
            // The cancel at the reboot reports nothing, so the error stays empty.
            QCOMPARE(command.errorInfo(), noError());
        } else {
            QVERIFY(m_fixture.callsOf("SystemReboot").isEmpty());
            // A second refusal ends the switch with the connection error 28 under module 3 and
            // status 3, before any reboot is sent.
            QCOMPARE(command.errorInfo().code(), 28);
            QCOMPARE(command.errorInfo().moduleTypeId(), 3);
            QCOMPARE(command.errorInfo().description(), webServiceText(28, 39));
            QCOMPARE(command.deviceRecord().status(), 3);
        }
    }

    void dhcpSwitchCancelledBeforeTheReboot()
    {
        SimulatedDevice device;
        const QString address = m_fixture.nextAddress();
        QVERIFY(m_fixture.start(device, address, Mac));
        Command command = SoapOperationFixture::commandFor(address, Mac, 49152, "1");
        // Copy taken before the run: a cancel before the reboot must leave the record and the
        // result exactly as they were.
        const Command before = command;
        // The 10 s pause after the request, then the first round of the 7 s wait.
        cancelAfter(command, "SetNetworkInterfaces", 11);

        QVERIFY(!WebServiceRequestHandler().setDHCPMode(&command));
        QCOMPARE(m_fixture.operations(), QStringList{"SetNetworkInterfaces"});
        QCOMPARE(device.requests(), QStringList{"SetNetworkInterfaces@49152"});
        QCOMPARE(command.errorInfo(), noError());
        QCOMPARE(command.deviceRecord(), before.deviceRecord());
        QCOMPARE(command.result(), before.result());
    }

    void dhcpSwitchFindsTheDeviceAtItsNewAddress()
    {
        SimulatedDevice device;
        const QString address = m_fixture.nextAddress();
        const QString given = m_fixture.nextAddress();
        // The device starts static and takes given once switched to DHCP, so the handler has to
        // look for it elsewhere.
        QVERIFY(m_fixture.start(device, address, Mac, {"dhcp=false", "dhcp_address=" + given}));
        // The old address is listed under a different MAC, so only the entry for given matches the
        // device.
        m_fixture.setNeighbours({{address, "02:4f:56:00:00:99"}, {given, Mac}});
        Command command = SoapOperationFixture::commandFor(address, Mac, 49152, "1");

        QVERIFY(WebServiceRequestHandler().setDHCPMode(&command));
        QVERIFY2(command.result().startsWith("1|") && command.result().endsWith("|49152|" + given),
                 qPrintable(command.result()));
        QCOMPARE(command.deviceRecord().deviceInfo().ipAddress(), given);
        QCOMPARE(command.deviceRecord().status(), 2);
        // GetNetworkInterfaces goes only to the found address, on the stored port.
        QCOMPARE(m_fixture.callsOf("GetNetworkInterfaces"), QStringList{given + ":49152"});
    }

    // --- network settings ---

    // Refused before anything is sent.
    void networkSettingsRefusals_data()
    {
        QTest::addColumn<QString>("arguments");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("errorType");
        // A run of 255 '1' characters, used both as an address and as a DNS server.
        const QString longAddress = QString(255, QLatin1Char('1'));
        // Arguments are '|'-separated fields: a first field of 1, then address, mask, gateway and
        // comma-separated DNS servers. Four fields instead of five, or over-long text, give 451
        // with error type 2. A non-contiguous mask gives 1008 and four DNS servers give 1016, both
        // with error type 1.
        QTest::newRow("four parts") << "1|127.0.0.9|255.255.255.0|127.0.0.1" << 451 << 2;
        QTest::newRow("mask with a hole") << "1|127.0.0.9|255.0.255.0||" << 1008 << 1;
        QTest::newRow("four DNS servers")
            << "1|||127.0.0.1|1.1.1.1,2.2.2.2,3.3.3.3,4.4.4.4" << 1016 << 1;
        QTest::newRow("address of 255 bytes")
            << "1|" + longAddress + "|255.255.255.0||" << 451 << 2;
        QTest::newRow("DNS server of 255 bytes") << "1||||" + longAddress << 451 << 2;
    }
    void networkSettingsRefusals()
    {
        QFETCH(QString, arguments);
        QFETCH(int, code);
        QFETCH(int, errorType);
        // No device is started; the refusal must come before any call, which the empty
        // m_fixture.calls confirms.
        Command command = SoapOperationFixture::commandFor("127.0.0.9", Mac, 49152, arguments);

        QVERIFY(!WebServiceRequestHandler().setNetworkSettings(&command));
        QVERIFY(m_fixture.calls.isEmpty());
        QCOMPARE(command.errorInfo().code(), code);
        QCOMPARE(command.errorInfo().errorTypeId(), errorType);
        QCOMPARE(command.errorInfo().moduleTypeId(), 3);
        // 451 carries the fixed text Invalid Arguments; the other codes take their text from
        // ErrorTextLookup.
        QCOMPARE(command.errorInfo().description(),
                 code == 451 ? QStringLiteral("Invalid Arguments") : webServiceText(code, 39));
        // Status 4 here, not the 3 left by a lost connection.
        QCOMPARE(command.deviceRecord().status(), 4);
    }

    void networkSettingsWithoutMaskSetsDnsAndGateway()
    {
        SimulatedDevice device;
        const QString address = m_fixture.nextAddress();
        QVERIFY(m_fixture.start(device, address, Mac));
        // The mask field is empty, so no SetNetworkInterfaces is sent even though an address is
        // given; DNS and gateway are set and the device is rebooted.
        Command command = SoapOperationFixture::commandFor(address, Mac, 49152,
                                                           "1|127.0.0.77||127.0.0.1|127.0.0.53");

        QVERIFY(WebServiceRequestHandler().setNetworkSettings(&command));
        // Three step fields, each 0 here.
        QCOMPARE(command.result(), QStringLiteral("0|0|0"));
        QCOMPARE(device.requests(), (QStringList{"SetDNS@49152", "SetNetworkDefaultGateway@49152",
                                                 "SystemReboot@49152"}));
        QCOMPARE(m_fixture.waitedSeconds(), 2 + 7 + 180);
    }

    void networkSettingsAllAccepted()
    {
        SimulatedDevice device;
        const QString address = m_fixture.nextAddress();
        const QString moved = m_fixture.nextAddress();
        QVERIFY(m_fixture.start(device, address, Mac));
        Command command = SoapOperationFixture::commandFor(
            address, Mac, 49152, "1|" + moved + "|255.255.255.0|127.0.0.1|127.0.0.53,127.0.0.54");

        QVERIFY(WebServiceRequestHandler().setNetworkSettings(&command));
        QCOMPARE(command.result(), QStringLiteral("0|0|0"));
        QCOMPARE(command.deviceRecord().status(), 2);
        // The gateway and the second reboot go to moved, following the device to the address the
        // first reboot put it on.
        QCOMPARE(m_fixture.operations(),
                 (QStringList{"SetDNS", "SetNetworkInterfaces", "SystemReboot",
                              "SetNetworkDefaultGateway", "SystemReboot"}));
        QCOMPARE(m_fixture.callsOf("SystemReboot"),
                 (QStringList{address + ":49152", moved + ":49152"}));
        QCOMPARE(m_fixture.callsOf("SetNetworkDefaultGateway"), QStringList{moved + ":49152"});
        // The first request has the project's time-outs, every later one 5 s.
        QCOMPARE(m_fixture.calls.first().connectTimeoutSeconds, 12);
        for (int i = 1; i < m_fixture.calls.size(); ++i)
            QCOMPARE(m_fixture.calls[i].receiveTimeoutSeconds, 5);
        QCOMPARE(m_fixture.waitedSeconds(), 2 + 2 + 7 + 2 + 200 + 7 + 180);
        const QString body = device.log().at(1).value("body").toString();
        QVERIFY2(body.contains(moved) && body.contains(">24<") && body.contains(">false<"),
                 qPrintable(body));
    }

    void networkSettingsDnsRefusedGoesOn()
    {
        SimulatedDevice device;
        const QString address = m_fixture.nextAddress();
        const QString moved = m_fixture.nextAddress();
        QVERIFY(m_fixture.start(device, address, Mac));
        // SetDNS fails with HTTP 401 on both of its attempts. The change still runs every later
        // step, and only the return value, error 401 and status 5 show the DNS failure.
        QVERIFY(device.fault("SetDNS", "http401", {{"count", 2}}));
        Command command = SoapOperationFixture::commandFor(
            address, Mac, 49152, "1|" + moved + "|255.255.255.0|127.0.0.1|127.0.0.53");

        QVERIFY(!WebServiceRequestHandler().setNetworkSettings(&command));
        QCOMPARE(m_fixture.operations(),
                 (QStringList{"SetDNS", "SetDNS", "SetNetworkInterfaces", "SystemReboot",
                              "SetNetworkDefaultGateway", "SystemReboot"}));
        QCOMPARE(command.errorInfo().code(), 401);
        QCOMPARE(command.errorInfo().description(), webServiceText(401, 39));
        QCOMPARE(command.deviceRecord().status(), 5);
    }

    void networkSettingsStopAtALostConnection()
    {
        SimulatedDevice device;
        const QString address = m_fixture.nextAddress();
        QVERIFY(m_fixture.start(device, address, Mac));
        // The DNS field is empty, so SetNetworkInterfaces is the first request. The device closes
        // the connection on both of its attempts: no reboot or gateway follows, the error code is
        // -1 and only 2 + 10 rounds are waited.
        QVERIFY(device.fault("SetNetworkInterfaces", "close", {{"count", 2}}));
        Command command = SoapOperationFixture::commandFor(address, Mac, 49152,
                                                           "1|127.0.0.78|255.255.255.0|127.0.0.1|");

        QVERIFY(!WebServiceRequestHandler().setNetworkSettings(&command));
        QCOMPARE(m_fixture.operations(),
                 (QStringList{"SetNetworkInterfaces", "SetNetworkInterfaces"}));
        QCOMPARE(command.errorInfo().code(), -1);
        QCOMPARE(command.deviceRecord().status(), 3);
        QCOMPARE(m_fixture.waitedSeconds(), 2 + 10);
    }

    // A change that fails after the device accepted its address names that
    // address in its result's fourth field (the three step fields as before):
    // the device may take it at its next restart. One that fails before the
    // device accepted an address names none.
    void networkSettingsFailureNamesTheAcceptedAddress_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<int>("code");
        // A count of 1 on the reboot fails its single attempt, and a count of 2 on a set operation
        // covers both of its attempts. The last row's http500 on SetDNS ends the change before the
        // address step, where the 401 in networkSettingsDnsRefusedGoesOn lets it go on.
        QTest::newRow("reboot refused after the address step")
            << "SystemReboot" << 1 << true << 500;
        QTest::newRow("address step refused") << "SetNetworkInterfaces" << 2 << false << 500;
        QTest::newRow("DNS step ends the change first") << "SetDNS" << 2 << false << 500;
    }
    void networkSettingsFailureNamesTheAcceptedAddress()
    {
        QFETCH(QString, op);
        QFETCH(int, count);
        QFETCH(bool, accepted);
        QFETCH(int, code);
        SimulatedDevice device;
        const QString address = m_fixture.nextAddress();
        const QString moved = m_fixture.nextAddress();
        QVERIFY(m_fixture.start(device, address, Mac));
        QVERIFY(device.fault(op, "http500", {{"count", count}}));
        Command command = SoapOperationFixture::commandFor(
            address, Mac, 49152, "1|" + moved + "|255.255.255.0||127.0.0.53");

        QVERIFY(!WebServiceRequestHandler().setNetworkSettings(&command));
        QCOMPARE(command.errorInfo().code(), code);
        // acceptedAddress gives moved only in the row where the reboot failed after the address
        // step, and the full result is checked only then.
        QCOMPARE(DeviceOperations::acceptedAddress(command), accepted ? moved : QString());
        if (accepted)
            QCOMPARE(command.result(), "0|0|0|" + moved);
    }

    void networkSettingsWithNothingToChange()
    {
        // Every field after the first is empty: nothing is sent, no device runs at that address,
        // and the change still succeeds with three 0 step fields.
        Command command = SoapOperationFixture::commandFor("127.0.0.9", Mac, 49152, "1||||");
        QVERIFY(WebServiceRequestHandler().setNetworkSettings(&command));
        QVERIFY(m_fixture.calls.isEmpty());
        QCOMPARE(command.result(), QStringLiteral("0|0|0"));
        QCOMPARE(command.deviceRecord().status(), 2);
    }

    // The pause after a request ends at a cancel too: nothing more is sent and
    // nothing is reported.
    void networkSettingsCancelledInAPause()
    {
        SimulatedDevice device;
        const QString address = m_fixture.nextAddress();
        QVERIFY(m_fixture.start(device, address, Mac));
        Command command = SoapOperationFixture::commandFor(
            address, Mac, 49152, "1|127.0.0.79|255.255.255.0|127.0.0.1|127.0.0.53");
        const Command before = command;
        // One round after SetDNS succeeded, inside the pause that follows it.
        cancelAfter(command, "SetDNS", 1);

        QVERIFY(!WebServiceRequestHandler().setNetworkSettings(&command));
        QCOMPARE(device.requests(), QStringList{"SetDNS@49152"});
        QCOMPARE(m_fixture.waitedSeconds(), 1);
        // The whole Command, result, error and record alike, must equal the copy from before the
        // run.
        QCOMPARE(command, before);
    }

    // Stored port 0: the first request finds a port by the fallback and the
    // rest stay on it.
    void networkChangesWithStoredPortZero()
    {
        // The devices answer SOAP only on 49153, with no HTTP port and no HTTPS, so a stored port
        // of 0 has to reach them through the fallback list.
        const QStringList onlyOnPort49153{"port=49153", "soap_ports=[49153]", "http_port=0",
                                          "https=false"};
        // Both devices share one MAC; each handler run talks only to its own address.
        SimulatedDevice first, second;
        const QString firstAddress = m_fixture.nextAddress();
        const QString secondAddress = m_fixture.nextAddress();
        QVERIFY(m_fixture.start(first, firstAddress, Mac, onlyOnPort49153));
        QVERIFY(m_fixture.start(second, secondAddress, Mac, onlyOnPort49153));
        // Fallback order the first request walks, one call per port, until 49153 answers.
        const QStringList fallback{":80", ":49152", ":49153"};
        auto at = [](const QString &address, const QStringList &ports) {
            QStringList out;
            for (const QString &port : ports)
                out << address + port;
            return out;
        };
        // Each ends in its long wait once its last reboot went out.
        Command command = SoapOperationFixture::commandFor(firstAddress, Mac, 0, "0");
        Command token = command;
        // token is captured by reference, so reassigning token before the second run makes this
        // same callback cancel the second command.
        auto cancelAtReboot = [&](const SoapCall::Record &record) {
            if (record.operation == QLatin1String("SystemReboot"))
                token.setCancelled(true);
        };
        m_fixture.onCall = cancelAtReboot;
        QVERIFY(!WebServiceRequestHandler().setDHCPMode(&command));
        // SetNetworkInterfaces walks the whole fallback list; the reboot that follows goes
        // straight to 49153.
        QCOMPARE(m_fixture.callsOf("SetNetworkInterfaces"), at(firstAddress, fallback));
        QCOMPARE(m_fixture.callsOf("SystemReboot"), at(firstAddress, {":49153"}));

        // Cleared between the runs so that callsOf sees only the second run's calls.
        m_fixture.clear();
        command =
            SoapOperationFixture::commandFor(secondAddress, Mac, 0, "1|||127.0.0.1|127.0.0.53");
        token = command;
        m_fixture.onCall = cancelAtReboot;
        QVERIFY(!WebServiceRequestHandler().setNetworkSettings(&command));
        // Here SetDNS is the first request and the one that walks the fallback list; the gateway
        // and the reboot reuse 49153.
        QCOMPARE(m_fixture.callsOf("SetDNS"), at(secondAddress, fallback));
        QCOMPARE(m_fixture.callsOf("SetNetworkDefaultGateway"), at(secondAddress, {":49153"}));
        QCOMPARE(m_fixture.callsOf("SystemReboot"), at(secondAddress, {":49153"}));
    }

    // --- restart ---

    void restartBackInTime()
    {
        SimulatedDevice device;
        const QString address = m_fixture.nextAddress();
        QVERIFY(m_fixture.start(device, address, Mac));
        Command command = SoapOperationFixture::commandFor(address, Mac);
        // A leftover result; a restart that comes back at the same address must clear it to empty.
        command.setResult("stale");

        QVERIFY(WebServiceRequestHandler().restartDevice(&command));
        QCOMPARE(device.requests(), (QStringList{"SystemReboot@49152", "GetModules@49152"}));
        QCOMPARE(command.result(), QString());
        QCOMPARE(command.deviceRecord().status(), 2);
        // 120 rounds of waiting, then a single GetModules is answered: no polling gaps and no
        // neighbour search, hence no pings.
        QCOMPARE(m_fixture.waitedSeconds(), 120);
        QVERIFY(m_fixture.pings.isEmpty());
    }

    void restartComesBackElsewhere()
    {
        SimulatedDevice device;
        const QString address = m_fixture.nextAddress();
        const QString moved = m_fixture.nextAddress();
        // After the reboot the device answers only at moved, so polling at the old address fails
        // and the neighbour table leads to moved.
        QVERIFY(m_fixture.start(device, address, Mac, {"next_boot_address=" + moved}));
        m_fixture.setNeighbours({{moved, Mac}});
        Command command = SoapOperationFixture::commandFor(address, Mac);

        QVERIFY(WebServiceRequestHandler().restartDevice(&command));
        // Five probes at the old address among the first 15 GetModules; 120 + 4 × 30 is the
        // initial wait plus the four 30-round gaps between five probes.
        QCOMPARE(m_fixture.callsOf("GetModules").mid(0, 15).count(address + ":49152"), 5);
        QCOMPARE(m_fixture.callsOf("GetModules").last(), moved + ":49152");
        // After a move the result is the new address, where a return in place leaves it empty.
        QCOMPARE(command.result(), moved);
        QCOMPARE(command.deviceRecord().deviceInfo().ipAddress(), moved);
        QCOMPARE(command.deviceRecord().status(), 2);
        QCOMPARE(m_fixture.waitedSeconds(), 120 + 4 * 30);
        QCOMPARE(m_fixture.pings.size(), 4);
    }

    void restartNeverBack()
    {
        SimulatedDevice device;
        const QString address = m_fixture.nextAddress();
        // reboot_seconds far past every wait, so the device never answers again.
        QVERIFY(m_fixture.start(device, address, Mac, {"reboot_seconds=100000"}));
        m_fixture.setNeighbours({{address, Mac}});
        Command command = SoapOperationFixture::commandFor(address, Mac);

        QVERIFY(!WebServiceRequestHandler().restartDevice(&command));
        // Five probes, the candidate from the table and the last attempt.
        QCOMPARE(m_fixture.callsOf("GetModules").count(address + ":49152"), 7);
        QCOMPARE(command.deviceRecord().deviceInfo().ipAddress(), address);
        // Ends with the connection error 28 and the restart's text (request 67), with the record
        // still on the starting address.
        QCOMPARE(command.errorInfo().code(), 28);
        QCOMPARE(command.errorInfo().description(), webServiceText(28, 67));
        QCOMPARE(command.deviceRecord().status(), 3);
        QCOMPARE(command.result(), QString());
        QCOMPARE(m_fixture.waitedSeconds(), 120 + 4 * 30);
    }

    // A cancel in the polling ends it at that wait: no further probe, no
    // search, and the Command back at the starting address.
    void restartCancelledWhilePolling()
    {
        SimulatedDevice device;
        const QString address = m_fixture.nextAddress();
        QVERIFY(m_fixture.start(device, address, Mac, {"reboot_seconds=100000"}));
        m_fixture.setNeighbours({{address, Mac}});
        Command command = SoapOperationFixture::commandFor(address, Mac);
        // 125 rounds after the reboot falls after the first probe at 120 and inside the first
        // 30-round gap, so only that one probe is sent.
        cancelAfter(command, "SystemReboot", 120 + 5);

        QVERIFY(!WebServiceRequestHandler().restartDevice(&command));
        QCOMPARE(m_fixture.callsOf("GetModules").count(address + ":49152"), 1);
        QVERIFY(m_fixture.pings.isEmpty());
        QCOMPARE(m_fixture.waitedSeconds(), 120 + 5);
        QCOMPARE(command.deviceRecord().deviceInfo().ipAddress(), address);
        QCOMPARE(command.errorInfo(), noError());
    }

    // --- factory reset ---

    void restoreCancelledInTheLongWait()
    {
        SimulatedDevice device;
        const QString address = m_fixture.nextAddress();
        QVERIFY(m_fixture.start(device, address, Mac));
        Command command = SoapOperationFixture::commandFor(address, Mac);
        const Command before = command;
        // 100 rounds after the factory reset request, inside its long wait.
        cancelAfter(command, "SetSystemFactoryDefault", 100);

        QVERIFY(!WebServiceRequestHandler().restoreDevice(&command));
        QCOMPARE(device.requests(), QStringList{"SetSystemFactoryDefault@49152"});
        // The reset body carries the value Hard.
        QVERIFY(device.log().first().value("body").toString().contains(">Hard<"));
        QCOMPARE(m_fixture.operations(), QStringList{"SetSystemFactoryDefault"});
        Command expected = before;
        // The run must change nothing but the cancelled flag.
        expected.setCancelled(true);
        QCOMPARE(command, expected);
    }

    void restoreFoundInTheFirstLookUp()
    {
        SimulatedDevice device;
        const QString address = m_fixture.nextAddress();
        const QString given = m_fixture.nextAddress();
        // The device is static now and gets given by DHCP through its factory settings after the
        // reset; only given is in the neighbour table.
        QVERIFY(
            m_fixture.start(device, address, Mac,
                            {"dhcp=false", "dhcp_address=" + given, "factory={\"dhcp\": true}"}));
        m_fixture.setNeighbours({{given, Mac}});
        Command command = SoapOperationFixture::commandFor(address, Mac);

        QVERIFY(WebServiceRequestHandler().restoreDevice(&command));
        // Found in the first look-up, so no pings; 360 rounds are waited in all.
        QVERIFY(m_fixture.pings.isEmpty());
        QVERIFY2(command.result().startsWith("1|") && command.result().endsWith("|49152|" + given),
                 qPrintable(command.result()));
        QCOMPARE(command.deviceRecord().deviceInfo().ipAddress(), given);
        QCOMPARE(command.deviceRecord().status(), 2);
        QCOMPARE(m_fixture.waitedSeconds(), 360);
    }
};

// GUI-less test main; the moc include follows because Q_OBJECT is declared in this .cpp.
QTEST_GUILESS_MAIN(TestSoapChanges)
#include "test_soap_changes.moc"

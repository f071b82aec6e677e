// Moves that the rule lets go, made by the real configuration processor and
// worker against a simulated device on this computer's link (a veth pair into
// a namespace of its own): whether the device still answers a SOAP request
// at its new address afterwards. By hand, as root, inside `unshare -n`:
//
//   unshare -n sh -c 'ip link set lo up; build/tests/moveattack/move_lab -v2'
//
// A failing row is a move that went out and lost the device.
#include "support/DeviceWorkFixture.h"
#include "support/LinkedCamera.h"
#include "support/PrivateNetwork.h"

#include "app/base/Timing.h"
#include "device/DeviceConfigProcessor.h"
#include "device/WebServiceRequestHandler.h"
#include "request/command/CommandId.h"

#include <QSignalSpy>
#include <QTest>

using namespace DeviceWorkFixture;

class MoveLab : public QObject
{
    Q_OBJECT

    DatabaseFixture m_db;
    const std::shared_ptr<const Timing> m_fast = std::make_shared<ScaledTiming>(0.01);
    QString m_noLinkedCamera = QStringLiteral("not set up");
    int m_row = 0;

    // A MAC of its own per camera: each test's device stays in the database.
    QString nextMac()
    {
        return QStringLiteral("02:00:00:00:49:%1").arg(++m_row, 2, 10, QChar('0'));
    }

    // A linked camera at `address`/`prefix` with the installer's login and
    // `gateway`, this computer at `computer` (address/len) on its link.
    static bool startCamera(LinkedCamera &linked, const QString &computer, const QString &address,
                            int prefix, const QString &mac, const QString &gateway, QString *why)
    {
        return linked.start(
            "mlab", "mlab0", computer, address, prefix, mac,
            {"username=\"installer\"", "password=\"right\"", "gateway=\"" + gateway + "\""}, why);
    }

    // The row of a linked camera at `address`: online, with the installer's
    // login unless `withLogin` is false, the given mask and gateway and no DNS
    // server. Its id is 0 when a step of the store failed.
    static Command storeCamera(const QString &address, const QString &mac, const QString &mask,
                               const QString &gateway, bool withLogin = true)
    {
        Command target = storeDevice(address, mac, 2);
        if (target.deviceId() == 0)
            return target;
        if (withLogin) {
            Command login = target;
            login.setArguments("installer|right");
            if (DatabaseController().updateDeviceCredentials(login) != 0) {
                qWarning("the camera's login was not stored");
                return Command();
            }
        }
        DatabaseController().updateDeviceWith(target, [&](DeviceRecord &record) {
            DeviceInfo info = record.deviceInfo();
            info.setSubnetMask(mask);
            info.setGateway(gateway);
            info.setDnsServer(QString());
            record.setDeviceInfo(info);
        });
        return target;
    }

private slots:
    void initTestCase()
    {
        ENTER_PRIVATE_NETWORK_OR_SKIP();
        m_noLinkedCamera = LinkedCamera::prepare();
        QVERIFY(prepareProject(m_db, "movelab"));
        Timing::setInstance(m_fast);
    }
    void cleanupTestCase()
    {
        Timing::setInstance(nullptr);
        m_db.tearDown();
    }

    void moveStaysReachable_data()
    {
        QTest::addColumn<QString>("computer"); // this computer's address/len on the link
        QTest::addColumn<QString>("device");   // address/len/gateway of the device
        QTest::addColumn<QString>("fields");   // the panel's address|mask|gateway
        // Control: an ordinary address of this computer.
        QTest::newRow("narrower mask, this computer at .126") << "192.168.1.126/24"
                                                              << "192.168.1.20/24/192.168.1.1"
                                                              << "192.168.1.20|255.255.255.128|";
        // This computer's .127 is the broadcast address of the device's new /25.
        QTest::newRow("narrower mask, this computer at .127 (the new broadcast)")
            << "192.168.1.127/24"
            << "192.168.1.20/24/192.168.1.1"
            << "192.168.1.20|255.255.255.128|";
        QTest::newRow("a /23 site, this computer at .0.255, the device to a /24")
            << "10.77.0.255/23"
            << "10.77.0.20/23/0.0.0.0"
            << "10.77.0.50|255.255.255.0|";
        QTest::newRow("a /31 link widened to /30 by the device") << "10.77.0.3/31"
                                                                 << "10.77.0.2/31/0.0.0.0"
                                                                 << "10.77.0.2|255.255.255.252|";
    }
    void moveStaysReachable()
    {
        QFETCH(QString, computer);
        QFETCH(QString, device);
        QFETCH(QString, fields);
        if (!m_noLinkedCamera.isEmpty())
            QSKIP(qPrintable(m_noLinkedCamera));
        const QString from = device.section('/', 0, 0);
        const int prefix = device.section('/', 1, 1).toInt();
        const QString gateway = device.section('/', 2, 2);
        const QString mac = nextMac();
        LinkedCamera linked;
        QString why;
        QVERIFY2(startCamera(linked, computer, from, prefix, mac, gateway, &why), qPrintable(why));
        Command target = storeCamera(from, mac, Ipv4::maskText(prefix), gateway);
        QVERIFY(target.deviceId() != 0);
        QCOMPARE(DatabaseController().getDevice(target), 0);
        linked.camera.mark();

        DeviceConfigProcessor processor;
        QSignalSpy refused(&processor, &EventNotifier::notifyError);
        Command command;
        command.setCommandId(CommandId::SetNetworkSettings);
        command.setArguments(QString::number(target.deviceId()) + "||0|" + fields + "|");
        const int result = processor.processRequest(command);
        QTRY_VERIFY_WITH_TIMEOUT(processor.runningCount() == 0 && processor.queuedCount() == 0,
                                 60000);
        QStringList operations;
        for (const QJsonObject &entry : linked.camera.log())
            operations << entry.value("operation").toString();
        const bool sent = operations.contains("SetNetworkInterfaces");
        QString said;
        for (const QList<QVariant> &signal : std::as_const(refused))
            said += signal.at(0).value<Command>().errorInfo().description();
        const QString row =
            m_db.value("SELECT IPAddress || '/' || SubnetMask || ' status ' || DeviceStatusID "
                       "FROM Device WHERE DeviceID = ?",
                       {target.deviceId()})
                .toString();
        qInfo().noquote() << "result" << result << "| sent:" << operations.join(',')
                          << "| refusal:" << said << "| row:" << row;
        if (!sent)
            return; // refused: nothing sent, the device stays where it was
        // Sent: the device must answer at its new address.
        Command probe = target;
        DeviceRecord record = probe.deviceRecord();
        DeviceInfo info = record.deviceInfo();
        info.setIpAddress(fields.section('|', 0, 0));
        record.setDeviceInfo(info);
        probe.setDeviceRecord(record);
        QVERIFY2(WebServiceRequestHandler().getNetworkSettings(&probe),
                 "the move went out and the device no longer answers at its new address");
    }

    // Behind an address-translating router that serves 10.78.0.0/24 alone (its
    // route says so: this computer reaches that /24 through it, everything
    // else by the default route, through the same router). The device reports
    // a /16 and no gateway; the move stays in its /16 but leaves the /24.
    void behindRouterLeavingTheRoutedSubnet()
    {
        if (!m_noLinkedCamera.isEmpty())
            QSKIP(qPrintable(m_noLinkedCamera));
        QString why;
        const auto router = qScopeGuard([] { LinkedCamera::removeRouter("mlabr"); });
        QVERIFY2(LinkedCamera::makeRouter("mlabr", "10.77.60.1/24", "10.77.60.5/24", true, &why),
                 qPrintable(why));
        QVERIFY2(PrivateNetwork::ip({"route", "add", "10.78.0.0/24", "via", "10.77.60.1"}, &why) &&
                     PrivateNetwork::ip({"route", "add", "default", "via", "10.77.60.1"}, &why),
                 qPrintable(why));
        const auto routes = qScopeGuard([] {
            PrivateNetwork::ip({"route", "del", "10.78.0.0/24"});
            PrivateNetwork::ip({"route", "del", "default"});
        });
        const QString mac = nextMac();
        LinkedCamera linked;
        QVERIFY2(linked.startBehind(
                     "mlabr", "mlab", "far0", "10.78.0.254/24", "10.78.0.13", 16, mac,
                     {"username=\"installer\"", "password=\"right\"", "gateway=\"0.0.0.0\""}, &why),
                 qPrintable(why));
        Command target = storeCamera("10.78.0.13", mac, "255.255.0.0", "0.0.0.0");
        QVERIFY(target.deviceId() != 0);
        QCOMPARE(DatabaseController().getDevice(target), 0);
        QVERIFY2(WebServiceRequestHandler().getNetworkSettings(&target), "not reached before");
        linked.camera.mark();
        DeviceConfigProcessor processor;
        QSignalSpy told(&processor, &EventNotifier::notifyError);
        Command command;
        command.setCommandId(CommandId::SetNetworkSettings);
        command.setArguments(QString::number(target.deviceId()) + "||0|10.78.77.13|255.255.0.0||");
        const int result = processor.processRequest(command);
        QTRY_VERIFY_WITH_TIMEOUT(processor.runningCount() == 0 && processor.queuedCount() == 0,
                                 60000);
        const QString sent = linked.camera.requests().join(',');
        QString said;
        for (const QList<QVariant> &signal : std::as_const(told))
            said += signal.at(0).value<Command>().errorInfo().description();
        qInfo().noquote() << "result" << result << "| sent:" << sent << "| refusal:" << said;
        if (!sent.contains("SetNetworkInterfaces"))
            return;
        Command probe = target;
        DeviceRecord record = probe.deviceRecord();
        DeviceInfo info = record.deviceInfo();
        info.setIpAddress("10.78.77.13");
        record.setDeviceInfo(info);
        probe.setDeviceRecord(record);
        QVERIFY2(WebServiceRequestHandler().getNetworkSettings(&probe),
                 "the move went out and the device no longer answers at its new address");
    }

    // A single-device move onto an address another host holds is refused by
    // the worker before anything is sent: nothing of it may be recorded as
    // done, and the user must be told why.
    void refusedByTheProbeLeavesNoTrace()
    {
        if (!m_noLinkedCamera.isEmpty())
            QSKIP(qPrintable(m_noLinkedCamera));
        for (int subType = 1; subType <= 6; ++subType) // auditing of device edits on
            m_db.run("UPDATE AuditingPreferences SET IsSelected = 1 WHERE Type = 3 AND SubType = ?",
                     {subType});
        const QString mac = nextMac();
        LinkedCamera linked;
        QString why;
        QVERIFY2(startCamera(linked, "10.77.41.1/24", "10.77.41.20", 24, mac, "10.77.41.254", &why),
                 qPrintable(why));
        QVERIFY2(
            linked.addNeighbour("mlab-echo", "10.77.41.22/24", "02:00:00:00:41:22", true, &why),
            qPrintable(why));
        Command target = storeCamera("10.77.41.20", mac, "255.255.255.0", "10.77.41.254", false);
        QVERIFY(target.deviceId() != 0);
        linked.camera.mark();
        DeviceConfigProcessor processor;
        QSignalSpy told(&processor, &EventNotifier::notifyError);
        Command command;
        command.setCommandId(CommandId::SetNetworkSettings);
        command.setArguments(QString::number(target.deviceId()) +
                             "||0|10.77.41.22|255.255.255.0||");
        QCOMPARE(processor.processRequest(command), 0);
        QTRY_VERIFY_WITH_TIMEOUT(processor.runningCount() == 0 && processor.queuedCount() == 0,
                                 60000);
        QVERIFY(!linked.camera.requests().join(',').contains("SetNetworkInterfaces"));
        const int claimed = m_db.count(
            "SELECT COUNT(*) FROM ActivityEventLog WHERE DeviceID = ? AND Description LIKE ?",
            {target.deviceId(), "%10.77.41.22%"});
        const QString errorLog =
            m_db.value("SELECT Description FROM ErrorEventLog WHERE DeviceId = ?",
                       {target.deviceId()})
                .toString();
        qInfo().noquote() << "activity rows that say it moved:" << claimed
                          << "| notifyError signals:" << told.size() << "| error log:" << errorLog;
        QVERIFY2(claimed == 0, "the activity log says the address changed; nothing was sent");
        QVERIFY2(told.size() == 1, "the refusal reaches the error report only, not the panel");
    }

    // A host on the link that answers ARP but not echo (a computer behind its
    // own firewall) holds the address: the first Save is refused, and the
    // installer saves again at once. Its neighbour entry is still REACHABLE
    // from the first probe, so no new ARP answer comes; the second Save must
    // be refused all the same.
    void arpOnlyHostSavedAgain()
    {
        if (!m_noLinkedCamera.isEmpty())
            QSKIP(qPrintable(m_noLinkedCamera));
        const QString mac = nextMac();
        LinkedCamera linked;
        QString why;
        QVERIFY2(startCamera(linked, "10.77.44.1/24", "10.77.44.20", 24, mac, "10.77.44.254", &why),
                 qPrintable(why));
        QVERIFY2(
            linked.addNeighbour("mlab-arp", "10.77.44.22/24", "02:00:00:00:44:22", false, &why),
            qPrintable(why));
        Command target = storeCamera("10.77.44.20", mac, "255.255.255.0", "10.77.44.254");
        QVERIFY(target.deviceId() != 0);
        linked.camera.mark();
        for (int save = 1; save <= 2; ++save) {
            DeviceConfigProcessor processor;
            QSignalSpy told(&processor, &EventNotifier::notifyError);
            Command command;
            command.setCommandId(CommandId::SetNetworkSettings);
            command.setArguments(QString::number(target.deviceId()) +
                                 "||0|10.77.44.22|255.255.255.0||");
            processor.processRequest(command);
            QTRY_VERIFY_WITH_TIMEOUT(processor.runningCount() == 0 && processor.queuedCount() == 0,
                                     60000);
            QString said;
            for (const QList<QVariant> &signal : std::as_const(told))
                said += signal.at(0).value<Command>().errorInfo().description();
            const QString sent = linked.camera.requests().join(',');
            qInfo().noquote() << "save" << save << "| sent:" << sent << "| refusal:" << said;
            QVERIFY2(!sent.contains("SetNetworkInterfaces"),
                     qPrintable(QStringLiteral("save %1 gave the device the address another "
                                               "host holds")
                                    .arg(save)));
        }
    }

    // The rule is checked when the Save is processed; the worker probes the
    // new address (an echo, then the neighbour table) before it sends. This
    // computer's address in the new subnet goes away meanwhile (a lease
    // lost, an address removed): the move must not go out on the old view.
    void addressGoneBeforeTheSend()
    {
        if (!m_noLinkedCamera.isEmpty())
            QSKIP(qPrintable(m_noLinkedCamera));
        const QString mac = nextMac();
        LinkedCamera linked;
        QString why;
        QVERIFY2(startCamera(linked, "10.77.45.1/24", "10.77.45.20", 24, mac, "0.0.0.0", &why),
                 qPrintable(why));
        QVERIFY2(PrivateNetwork::ip({"addr", "add", "10.77.46.1/24", "dev", "mlab0"}, &why),
                 qPrintable(why));
        Command target = storeCamera("10.77.45.20", mac, "255.255.255.0", "0.0.0.0");
        QVERIFY(target.deviceId() != 0);
        linked.camera.mark();
        DeviceConfigProcessor processor;
        Command command;
        command.setCommandId(CommandId::SetNetworkSettings);
        command.setArguments(QString::number(target.deviceId()) +
                             "||0|10.77.46.37|255.255.255.0||");
        QCOMPARE(processor.processRequest(command), 0);
        QVERIFY2(PrivateNetwork::ip({"addr", "del", "10.77.46.1/24", "dev", "mlab0"}, &why),
                 qPrintable(why));
        QTRY_VERIFY_WITH_TIMEOUT(processor.runningCount() == 0 && processor.queuedCount() == 0,
                                 60000);
        const QString sent = linked.camera.requests().join(',');
        qInfo().noquote() << "sent:" << sent;
        if (!sent.contains("SetNetworkInterfaces"))
            return;
        Command probe = target;
        DeviceRecord record = probe.deviceRecord();
        DeviceInfo info = record.deviceInfo();
        info.setIpAddress("10.77.46.37");
        record.setDeviceInfo(info);
        probe.setDeviceRecord(record);
        QVERIFY2(WebServiceRequestHandler().getNetworkSettings(&probe),
                 "the move went out on a view that had changed; the device is lost");
    }
};

QTEST_GUILESS_MAIN(MoveLab)
#include "move_lab.moc"

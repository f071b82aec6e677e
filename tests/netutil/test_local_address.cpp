#include "support/InstalledTiming.h"
#include "support/PrivateNetwork.h"

#include "app/base/LocalNetwork.h"
#include "app/base/Timing.h"
#include "app/services/GeneralUtilities.h"
#include "discovery/icmp/IcmpPing.h"

#include <QTemporaryDir>
#include <QTest>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// The local address that faces a device, in the test's own network namespace.
class TestLocalAddress : public QObject
{
    Q_OBJECT

    bool m_ready = false;

private slots:
    void initTestCase()
    {
        ENTER_PRIVATE_NETWORK_OR_SKIP();
        m_ready = true;
    }

    // Only the loopback device: no local address at all.
    void loopbackOnly()
    {
        QCOMPARE(GeneralUtilities::getLocalIPAddress(), QString());
        QCOMPARE(GeneralUtilities::getLocalIPAddressForDevice("10.60.0.9", 80), QString());
        // Loopback addresses are reached from loopback.
        QCOMPARE(GeneralUtilities::getLocalIPAddressForDevice("127.0.0.7", 0),
                 QString("127.0.0.1"));
    }

    void withInterfaces()
    {
        QString why;
        // Three pairs made one after the other, so they stand in this order:
        // "a" (10.50.0.1), "b" (a link-local address first, then 10.60.0.1) and
        // "c", which is down.
        const QList<QStringList> steps = {
            {"link", "add", "ovta0", "type", "veth", "peer", "name", "ovta1"},
            {"addr", "add", "10.50.0.1/24", "dev", "ovta0"},
            {"link", "set", "ovta0", "up"},
            {"link", "set", "ovta1", "up"},
            {"link", "add", "ovtb0", "type", "veth", "peer", "name", "ovtb1"},
            {"addr", "add", "169.254.7.7/16", "dev", "ovtb0"},
            {"addr", "add", "10.60.0.1/24", "dev", "ovtb0"},
            {"link", "set", "ovtb0", "up"},
            {"link", "set", "ovtb1", "up"},
            {"link", "add", "ovtc0", "type", "veth", "peer", "name", "ovtc1"},
            {"addr", "add", "10.70.0.1/24", "dev", "ovtc0"},
        };
        for (const QStringList &step : steps)
            QVERIFY2(PrivateNetwork::ip(step, &why), qPrintable(why));

        QCOMPARE(GeneralUtilities::getLocalIPAddress(), QString("10.60.0.1"));

        QCOMPARE(GeneralUtilities::getLocalIPAddressForDevice("10.50.0.9", 0),
                 QString("10.50.0.1"));
        QCOMPARE(GeneralUtilities::getLocalIPAddressForDevice("10.60.0.200", 8080),
                 QString("10.60.0.1"));
        // No route, or not an address: the fallback.
        QCOMPARE(GeneralUtilities::getLocalIPAddressForDevice("172.31.0.9", 80),
                 QString("10.60.0.1"));
        QCOMPARE(GeneralUtilities::getLocalIPAddressForDevice("camera.invalid", 80),
                 QString("10.60.0.1"));

        // The interfaces with their masks: every IPv4 address of the up ones,
        // loopback and secondary addresses too; "c" is down.
        QVERIFY2(PrivateNetwork::ip({"addr", "add", "10.50.2.1/24", "dev", "ovta0"}, &why),
                 qPrintable(why));
        QStringList listed;
        for (const LocalNetwork::InterfaceAddress &entry : LocalNetwork::interfaceAddresses())
            listed << QStringLiteral("%1 %2/%3")
                          .arg(entry.interfaceName, Ipv4::text(entry.host.address))
                          .arg(entry.host.prefixLength);
        for (const char *expected :
             {"lo 127.0.0.1/8", "ovta0 10.50.0.1/24", "ovta0 10.50.2.1/24", "ovtb0 10.60.0.1/24"})
            QVERIFY2(listed.contains(expected), qPrintable(listed.join(", ")));
        QVERIFY2(!listed.join(',').contains("10.70.0.1"), qPrintable(listed.join(", ")));
        // The interface facing a device is the one the kernel routes through.
        const auto facing = [](const QString &device) {
            QStringList texts;
            for (const Ipv4::HostAddress &host : LocalNetwork::addressesFacing(device))
                texts << Ipv4::text(host.address) + '/' + QString::number(host.prefixLength);
            return texts;
        };
        QCOMPARE(facing("10.50.0.9"), (QStringList{"10.50.0.1/24", "10.50.2.1/24"}));
        QCOMPARE(facing("127.0.0.7"), QStringList{"127.0.0.1/8"});
        QCOMPARE(facing("172.31.0.9"), QStringList()); // no route
        // A device without a gateway at 10.50.0.9/24 is moved only where an
        // address of "a" reaches it.
        const QString c24 = QStringLiteral("255.255.255.0");
        QCOMPARE(int(LocalNetwork::reachAfterMove("10.50.0.9", c24, "10.50.2.9", c24)),
                 int(Ipv4::Reach::ThroughLocalAddress));
        QCOMPARE(int(LocalNetwork::reachAfterMove("10.50.0.9", c24, "10.60.0.9", c24)),
                 int(Ipv4::Reach::OutOfReach));
        // A list set by a test stands in for the system's until it is undone.
        LocalNetwork::setInterfaceAddresses(QList<LocalNetwork::InterfaceAddress>{
            {"ovta0", {0x0A320001, 24}}, {"ovta0", {0x0A3C0501, 24}}});
        QCOMPARE(facing("10.50.0.9"), (QStringList{"10.50.0.1/24", "10.60.5.1/24"}));
        QCOMPARE(int(LocalNetwork::reachAfterMove("10.50.0.9", c24, "10.60.5.9", c24)),
                 int(Ipv4::Reach::ThroughLocalAddress));
        LocalNetwork::setInterfaceAddresses(std::nullopt);
        QCOMPARE(facing("10.50.0.9"), (QStringList{"10.50.0.1/24", "10.50.2.1/24"}));
    }

    // The broadcast echo only sends; it must end and leave nothing behind.
    // The kernel's table as /proc/net/route writes it (little-endian hex):
    // the longest prefix decides, then the lowest metric; a route that is
    // not up, or goes through a gateway, puts nothing on the link.
    void routedOnLink_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("onLink");
        QTest::newRow("behind the router, inside the wide subnet") << "172.20.5.29" << false;
        QTest::newRow("on the wide subnet's link") << "172.17.0.9" << true;
        QTest::newRow("default route only") << "8.8.8.8" << false;
        QTest::newRow("lower metric, through a router") << "10.77.3.9" << false;
        QTest::newRow("a route that is down") << "10.77.6.9" << false;
        QTest::newRow("not an address") << "10.77.6.300" << false;
    }
    void routedOnLink()
    {
        QFETCH(QString, address);
        QFETCH(bool, onLink);
        QTemporaryDir dir;
        QFile table(dir.filePath("route"));
        QVERIFY(table.open(QIODevice::WriteOnly));
        table.write("Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\t"
                    "Window\tIRTT\n"
                    "eth0\t00000000\t010010AC\t0003\t0\t0\t0\t00000000\t0\t0\t0\n"
                    "eth0\t000010AC\t00000000\t0001\t0\t0\t0\t0000F0FF\t0\t0\t0\n"
                    "eth0\t000514AC\t010010AC\t0003\t0\t0\t0\t00FFFFFF\t0\t0\t0\n"
                    "eth1\t00034D0A\t00000000\t0001\t0\t0\t20\t00FFFFFF\t0\t0\t0\n"
                    "eth0\t00034D0A\t01074D0A\t0003\t0\t0\t10\t00FFFFFF\t0\t0\t0\n"
                    "eth1\t00064D0A\t00000000\t0000\t0\t0\t0\t00FFFFFF\t0\t0\t0\n");
        table.close();
        LocalNetwork::setRouteTablePath(table.fileName());
        const bool result = LocalNetwork::routedOnLink(address);
        LocalNetwork::setRouteTablePath(QString());
        QCOMPARE(result, onLink);
    }

    void broadcastPingEnds()
    {
        QElapsedTimer clock;
        {
            const InstalledTiming fast(0.01);
            clock.start();
            IcmpPing::pingBroadcast("10.50.0.77");
            IcmpPing::pingBroadcast("not an address");
        }
        QVERIFY(clock.elapsed() < 30000);
    }

    // With the raw socket and with the ping program alike, and with shortened
    // waits, echo requests go to the subnet's .255.
    void broadcastPingSends_data()
    {
        QTest::addColumn<bool>("raw");
        QTest::newRow("raw socket") << true;
        QTest::newRow("ping program") << false;
    }
    void broadcastPingSends()
    {
        QFETCH(bool, raw);
        const int watch = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
        QVERIFY(watch >= 0);
        {
            const InstalledTiming fast(0.01);
            IcmpPing::setRawSocketsAllowed(raw);
            IcmpPing::pingBroadcast("127.0.0.9");
            IcmpPing::setRawSocketsAllowed(true);
        }

        int requests = 0;
        uchar packet[512];
        ssize_t got;
        while ((got = ::recv(watch, packet, sizeof packet, MSG_DONTWAIT)) > 0) {
            const int header = (packet[0] & 0x0f) * 4;
            if (got > header && packet[header] == 8 && packet[16] == 127 && packet[17] == 0 &&
                packet[18] == 0 && packet[19] == 255)
                ++requests;
        }
        ::close(watch);
        QVERIFY(requests > 0);
    }
};

QTEST_GUILESS_MAIN(TestLocalAddress)
#include "test_local_address.moc"

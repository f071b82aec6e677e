#include "support/PrivateNetwork.h"

#include "app/base/Timing.h"
#include "app/services/GeneralUtilities.h"
#include "discovery/icmp/IcmpPing.h"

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
    }

    // The broadcast echo only sends; it must end and leave nothing behind.
    void broadcastPingEnds()
    {
        ScaledTiming fast(0.01);
        Timing::setInstance(&fast);
        QElapsedTimer clock;
        clock.start();
        IcmpPing::pingBroadcast("10.50.0.77");
        IcmpPing::pingBroadcast("not an address");
        Timing::setInstance(nullptr);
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
        ScaledTiming fast(0.01);
        Timing::setInstance(&fast);
        IcmpPing::setRawSocketsAllowed(raw);
        IcmpPing::pingBroadcast("127.0.0.9");
        IcmpPing::setRawSocketsAllowed(true);
        Timing::setInstance(nullptr);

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

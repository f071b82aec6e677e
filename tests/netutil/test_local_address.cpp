#include "support/InstalledTiming.h"
#include "support/PrivateNetwork.h"

#include "app/base/KernelRoute.h"
#include "app/base/LocalNetwork.h"
#include "app/base/Timing.h"
#include "app/services/GeneralUtilities.h"
#include "discovery/icmp/IcmpPing.h"

#include <QScopeGuard>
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
        // The view of a move: the facing interface is the one the kernel
        // routes through to the present address.
        const auto facing = [](const QString &device) {
            QStringList texts;
            for (const Ipv4::HostAddress &host : LocalNetwork::moveView(device, device).facing)
                texts << Ipv4::text(host.address) + '/' + QString::number(host.prefixLength);
            return texts;
        };
        QCOMPARE(facing("10.50.0.9"), (QStringList{"10.50.0.1/24", "10.50.2.1/24"}));
        QCOMPARE(facing("127.0.0.7"), QStringList{"127.0.0.1/8"});
        QCOMPARE(facing("172.31.0.9"), QStringList()); // no route
        // A list set by a test stands in for the system's until it is undone.
        LocalNetwork::setInterfaceAddresses(QList<LocalNetwork::InterfaceAddress>{
            {"ovta0", {0x0A320001, 24}}, {"ovta0", {0x0A3C0501, 24}}});
        QCOMPARE(facing("10.50.0.9"), (QStringList{"10.50.0.1/24", "10.60.5.1/24"}));
        LocalNetwork::setInterfaceAddresses(std::nullopt);
        QCOMPARE(facing("10.50.0.9"), (QStringList{"10.50.0.1/24", "10.50.2.1/24"}));
    }

    // The kernel's own look-up, as "ip route get" gives it, asked afresh:
    // interface, next hop, preferred source, and whether only the default
    // route matched.
    void kernelRoute()
    {
        QString why;
        const QList<QStringList> steps = {
            {"link", "add", "ovtr0", "type", "veth", "peer", "name", "ovtr1"},
            {"link", "set", "ovtr0", "up"},
            {"link", "set", "ovtr1", "up"},
            {"addr", "add", "10.81.0.5/24", "dev", "ovtr0"},
            {"addr", "add", "10.81.3.1/24", "dev", "ovtr0"},
            {"route", "add", "10.81.5.0/24", "via", "10.81.0.1", "dev", "ovtr0"},
            {"route", "add", "unreachable", "10.81.9.0/24"},
        };
        const auto cleanup = qScopeGuard([] { PrivateNetwork::ip({"link", "del", "ovtr0"}); });
        for (const QStringList &step : steps)
            QVERIFY2(PrivateNetwork::ip(step, &why), qPrintable(why));
        const auto look = [](const char *address) {
            quint32 value = 0;
            Ipv4::parseAddress(address, &value);
            const KernelRoute route = KernelRoute::lookUp(value);
            if (!route.found)
                return QStringLiteral("none");
            return QStringLiteral("%1 via %2 src %3%4%5")
                .arg(route.interfaceName,
                     route.throughRouter() ? route.routerText() : QStringLiteral("-"),
                     Ipv4::text(route.source), route.defaultRoute ? " default" : "",
                     route.local ? " local" : "");
        };
        QCOMPARE(look("10.81.0.9"), QString("ovtr0 via - src 10.81.0.5"));
        // The secondary address's own subnet: its address is the source.
        QCOMPARE(look("10.81.3.9"), QString("ovtr0 via - src 10.81.3.1"));
        QCOMPARE(look("10.81.5.9"), QString("ovtr0 via 10.81.0.1 src 10.81.0.5"));
        QCOMPARE(look("10.81.9.9"), QString("none"));
        QCOMPARE(look("10.82.0.9"), QString("none"));
        QCOMPARE(look("10.81.0.5"), QString("lo via - src 10.81.0.5 local"));
        // A default route added now counts at the next look-up.
        QVERIFY2(PrivateNetwork::ip({"route", "add", "default", "via", "10.81.0.1"}, &why),
                 qPrintable(why));
        QCOMPARE(look("10.82.0.9"), QString("ovtr0 via 10.81.0.1 src 10.81.0.5 default"));
        QCOMPARE(look("10.81.5.9"), QString("ovtr0 via 10.81.0.1 src 10.81.0.5"));
        QVERIFY2(PrivateNetwork::ip({"route", "del", "default"}, &why), qPrintable(why));
        // A policy rule on the source: a socket's packets leave from
        // 10.81.0.5 and take table 100's router, not the main table's.
        const auto rule = qScopeGuard([] {
            PrivateNetwork::ip({"rule", "del", "from", "10.81.0.5", "lookup", "100"});
        });
        for (const QStringList &step : QList<QStringList>{
                 {"route", "add", "10.83.0.0/24", "via", "10.81.0.1", "dev", "ovtr0"},
                 {"route", "add", "10.83.0.0/24", "via", "10.81.0.2", "dev", "ovtr0", "table",
                  "100"},
                 {"rule", "add", "from", "10.81.0.5", "lookup", "100"}})
            QVERIFY2(PrivateNetwork::ip(step, &why), qPrintable(why));
        QCOMPARE(look("10.83.0.9"), QString("ovtr0 via 10.81.0.2 src 10.81.0.5"));
        // The route that matched, for the move rule's "under the same route".
        quint32 value = 0;
        Ipv4::parseAddress("10.81.5.9", &value);
        const KernelRoute routed = KernelRoute::lookUp(value);
        QCOMPARE(Ipv4::text(routed.destination), QString("10.81.5.0"));
        QCOMPARE(routed.prefixLength, 24);
        QCOMPARE(routed.entryNextHops.size(), 1);
        QVERIFY(!routed.multipath());

        // A multipath entry (with weights): every next hop, and one entry for
        // any two of its addresses; a narrower route through one of its
        // routers, or the same routers under another destination, is another.
        for (const QStringList &step :
             QList<QStringList>{{"route", "add", "10.84.0.0/23", "nexthop", "via", "10.81.0.1",
                                 "weight", "1", "nexthop", "via", "10.81.0.2", "weight", "3"},
                                {"route", "add", "10.84.0.128/25", "via", "10.81.0.1"},
                                {"route", "add", "10.84.2.0/24", "nexthop", "via", "10.81.0.1",
                                 "nexthop", "via", "10.81.0.2"}})
            QVERIFY2(PrivateNetwork::ip(step, &why), qPrintable(why));
        const auto route = [](const char *address) {
            quint32 value = 0;
            Ipv4::parseAddress(address, &value);
            return KernelRoute::lookUp(value);
        };
        const KernelRoute multipath = route("10.84.0.9");
        QVERIFY(multipath.multipath());
        QStringList hops;
        for (const KernelRoute::NextHop &hop : multipath.entryNextHops)
            hops << Ipv4::text(hop.gateway) + '@' + hop.interfaceName;
        QCOMPARE(hops, (QStringList{"10.81.0.1@ovtr0", "10.81.0.2@ovtr0"}));
        QVERIFY(multipath.sameEntry(route("10.84.1.77")));
        QVERIFY(!multipath.sameEntry(route("10.84.0.200")));
        QVERIFY(!multipath.sameEntry(route("10.84.2.9")));
        QVERIFY(!multipath.sameEntry(routed));
        // The same destination and routers in another table, chosen by a
        // rule: another entry.
        const auto tableRule = qScopeGuard([] {
            PrivateNetwork::ip({"rule", "del", "to", "10.84.1.0/24", "lookup", "101"});
        });
        for (const QStringList &step : QList<QStringList>{
                 {"route", "add", "10.84.0.0/23", "table", "101", "nexthop", "via", "10.81.0.1",
                  "weight", "1", "nexthop", "via", "10.81.0.2", "weight", "3"},
                 {"rule", "add", "to", "10.84.1.0/24", "lookup", "101"}})
            QVERIFY2(PrivateNetwork::ip(step, &why), qPrintable(why));
        const KernelRoute ruled = route("10.84.1.9");
        QCOMPARE(ruled.table, 101u);
        QCOMPARE(route("10.84.0.9").table, 254u);
        QVERIFY(!multipath.sameEntry(ruled));
        QVERIFY(ruled.sameEntry(route("10.84.1.99")));
        // A router known by its IPv6 address only (Linux 5.2 and later) is a
        // router all the same, alone or as one next hop of several; a next
        // hop on the link beside a router is listed as such.
        for (const QStringList &step : QList<QStringList>{
                 {"route", "add", "10.87.0.0/24", "via", "inet6", "fe80::1", "dev", "ovtr0"},
                 {"route", "add", "10.87.1.0/24", "nexthop", "via", "inet6", "fe80::1", "dev",
                  "ovtr0", "nexthop", "via", "10.81.0.2"},
                 {"route", "add", "10.81.0.128/25", "nexthop", "dev", "ovtr0", "nexthop", "via",
                  "10.81.0.1"}})
            QVERIFY2(PrivateNetwork::ip(step, &why), qPrintable(why));
        QCOMPARE(look("10.87.0.9"), QString("ovtr0 via fe80::1 src 10.81.0.5"));
        const auto entry = [](const KernelRoute &route) {
            QStringList hops;
            for (const KernelRoute::NextHop &hop : route.entryNextHops)
                hops << (hop.router() ? hop.routerText() : QStringLiteral("-")) + '@' +
                            hop.interfaceName;
            return hops;
        };
        QCOMPARE(entry(route("10.87.0.9")), QStringList{"fe80::1@ovtr0"});
        QVERIFY(!route("10.87.0.9").onLinkOnly("ovtr0"));
        const KernelRoute sixOrFour = route("10.87.1.9");
        QCOMPARE(entry(sixOrFour), (QStringList{"fe80::1@ovtr0", "10.81.0.2@ovtr0"}));
        QVERIFY(sixOrFour.throughRouter());
        QVERIFY(sixOrFour.sameEntry(route("10.87.1.99")));
        const KernelRoute mixed = route("10.81.0.200");
        QCOMPARE(entry(mixed), (QStringList{"-@ovtr0", "10.81.0.1@ovtr0"}));
        QVERIFY(!mixed.onLinkOnly("ovtr0"));
        QVERIFY(route("10.81.0.9").onLinkOnly("ovtr0"));
        QVERIFY(!route("10.81.0.9").onLinkOnly("ovtr1"));
        // A group of nexthop objects is an entry like any other (Linux 5.3
        // and later).
        if (!PrivateNetwork::ip({"nexthop", "add", "id", "31", "via", "10.81.0.1", "dev", "ovtr0"}))
            QSKIP("no nexthop objects in this kernel");
        for (const QStringList &step :
             QList<QStringList>{{"nexthop", "add", "id", "32", "via", "10.81.0.2", "dev", "ovtr0"},
                                {"nexthop", "add", "id", "30", "group", "31/32"},
                                {"route", "add", "10.86.0.0/24", "nhid", "30"}})
            QVERIFY2(PrivateNetwork::ip(step, &why), qPrintable(why));
        const KernelRoute grouped = route("10.86.0.9");
        QCOMPARE(grouped.nextHopGroup, 30u);
        QVERIFY(grouped.sameEntry(route("10.86.0.99")));
        QVERIFY(!grouped.sameEntry(multipath));
        PrivateNetwork::ip({"nexthop", "flush"});
    }

    // The broadcast echo only sends; it must end and leave nothing behind.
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

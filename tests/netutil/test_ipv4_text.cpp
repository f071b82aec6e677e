#include "app/base/IPAddressParser.h"
#include "app/base/Ipv4.h"
#include "app/services/GeneralUtilities.h"

#include <QTest>

class TestIpv4Text : public QObject
{
    Q_OBJECT

private slots:
    void normalize_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected"); // "<null>" for the null text
        QTest::newRow("leading zeros") << "010.001.000.015"
                                       << "10.1.0.15";
        QTest::newRow("masked blanks") << "10 .1  .0  .15 "
                                       << "10.1.0.15";
        QTest::newRow("letters and star") << "1.2.3.x"
                                          << "1.2.3.0";
        QTest::newRow("star and empty") << "1.2.*."
                                        << "1.2.0.0";
        QTest::newRow("no range check") << "300.1.1.1"
                                        << "300.1.1.1";
        QTest::newRow("three parts") << "1.2.3"
                                     << "<null>";
        QTest::newRow("five parts") << "1.2.3.4.5"
                                    << "<null>";
    }
    void normalize()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        const QString got = IPAddressParser().normalize(text);
        if (expected == "<null>")
            QVERIFY(got.isNull());
        else
            QCOMPARE(got, expected);
    }

    void toRange_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("single") << "10.0.0.7"
                                << "10.0.0.7|10.0.0.7";
        QTest::newRow("last star") << "192.168.1.*"
                                   << "192.168.1.0|192.168.1.255";
        QTest::newRow("two stars") << "192.168.*.*"
                                   << "192.168.0.0|192.168.255.255";
        QTest::newRow("empty third") << "192.168..5"
                                     << "192.168.0.5|192.168.255.5";
        QTest::newRow("trailing bar") << "10.0.0.1|"
                                      << "10.0.0.1|10.0.0.1";
        QTest::newRow("start after end") << "10.0.0.20|10.0.0.1"
                                         << "|";
        QTest::newRow("equal ends") << "10.0.0.1|10.0.0.1"
                                    << "10.0.0.1|10.0.0.1";
        QTest::newRow("empty first octet") << ".0.0.1"
                                           << "|";
        QTest::newRow("stars in a range") << "10.0.1.*|10.0.2.*"
                                          << "10.0.1.0|10.0.2.255";
        QTest::newRow("numeric compare") << "10.0.0.9|10.0.0.10"
                                         << "10.0.0.9|10.0.0.10";
        QTest::newRow("nothing") << ""
                                 << "|";
        QTest::newRow("short end") << "10.0.0.1|10.0.0"
                                   << "|";
        QTest::newRow("longer start") << "10.0.0.1.7|10.0.0.9"
                                      << "10.0.0.1.7|10.0.0.9";
    }
    void toRange()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(IPAddressParser().toRange(text), expected);
    }

    void maskedText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("address") << "192.168.1.5"
                                 << "192.168.1  .5  ";
        QTest::newRow("empty field") << "..."
                                     << "   .   .   .   ";
        QTest::newRow("three parts") << "1.2.3"
                                     << "<null>";
    }
    void maskedText()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        const QString got = GeneralUtilities::toMaskedIPText(text);
        if (expected == "<null>")
            QVERIFY(got.isNull());
        else
            QCOMPARE(got, expected);
    }

    void expandRange_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");
        QTest::addColumn<bool>("fault");
        QTest::newRow("across the fourth octet") << "10.0.0.250|10.0.1.5" << 12 << "10.0.0.250"
                                                 << "10.0.1.5" << false;
        QTest::newRow("across the second octet") << "10.0.255.254|10.1.0.1" << 4 << "10.0.255.254"
                                                 << "10.1.0.1" << false;
        QTest::newRow("across the first octet") << "9.255.255.255|10.0.0.0" << 2 << "9.255.255.255"
                                                << "10.0.0.0" << false;
        QTest::newRow("single") << "10.0.0.7" << 1 << "10.0.0.7"
                                << "10.0.0.7" << false;
        QTest::newRow("leading zeros") << "010.0.0.07" << 1 << "10.0.0.7"
                                       << "10.0.0.7" << false;
        QTest::newRow("last star") << "10.0.0.*" << 256 << "10.0.0.0"
                                   << "10.0.0.255" << false;
        QTest::newRow("third star") << "10.0.*.9" << 256 << "10.0.0.9"
                                    << "10.0.255.9" << false;
        QTest::newRow("two stars, the limit") << "10.0.*.*" << 65536 << "10.0.0.0"
                                              << "10.0.255.255" << false;
        QTest::newRow("stars in a range") << "10.0.1.*|10.0.2.*" << 512 << "10.0.1.0"
                                          << "10.0.2.255" << false;
        QTest::newRow("a whole /16 is allowed") << "10.1.0.0|10.1.255.255" << 65536 << "10.1.0.0"
                                                << "10.1.255.255" << false;
        QTest::newRow("one above the limit") << "10.1.0.0|10.2.0.0" << 0 << ""
                                             << "" << true;
        QTest::newRow("start after end") << "10.0.0.9|10.0.0.1" << 0 << ""
                                         << "" << false;
        QTest::newRow("octet above 255") << "10.0.0.256" << 0 << ""
                                         << "" << true;
        QTest::newRow("octet above 255 in a range") << "10.0.0.1|10.0.300.1" << 0 << ""
                                                    << "" << true;
        QTest::newRow("negative octet") << "10.0.-1.1|10.0.0.9" << 0 << ""
                                        << "" << true;
        QTest::newRow("three octets") << "10.0.0" << 0 << ""
                                      << "" << true;
        QTest::newRow("empty") << "" << 0 << ""
                               << "" << true;
        QTest::newRow("empty end") << "10.0.0.1|" << 0 << ""
                                   << "" << true;
        QTest::newRow("text octet") << "10.0.a.1" << 0 << ""
                                    << "" << true;
    }
    void expandRange()
    {
        QFETCH(QString, text);
        QFETCH(int, count);
        QFETCH(QString, first);
        QFETCH(QString, last);
        QFETCH(bool, fault);
        QStringList list{"stale entry"};
        QString error;
        GeneralUtilities::expandIPRange(text, list, &error);
        QCOMPARE(list.size(), count);
        QCOMPARE(!error.isEmpty(), fault);
        if (count > 0) {
            QCOMPARE(list.first(), first);
            QCOMPARE(list.last(), last);
            QCOMPARE(QSet<QString>(list.begin(), list.end()).size(), count);
        }
    }

    // The order within a two-star entry: the third octet outer, the fourth inner.
    void expandOrder()
    {
        QStringList list;
        GeneralUtilities::expandIPRange("10.0.*.*", list);
        QCOMPARE(list.at(255), QString("10.0.0.255"));
        QCOMPARE(list.at(256), QString("10.0.1.0"));
        GeneralUtilities::expandIPRange("10.0.0.250|10.0.1.5", list);
        QCOMPARE(list.at(5), QString("10.0.0.255"));
        QCOMPARE(list.at(6), QString("10.0.1.0"));
    }

    // One text through every reading of an address: where the readings part
    // is what each caller has always accepted (the masked fields, the stored
    // number, the sort key, the settings check, the file names and URLs).
    void variants_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("strict");      // parseAddress
        QTest::addColumn<bool>("canonical");   // isCanonicalAddress
        QTest::addColumn<QString>("normal");   // normalizedText, "<null>" for null
        QTest::addColumn<quint32>("stored");   // storedNumber
        QTest::addColumn<qint64>("sortKey");   // sortKey
        QTest::addColumn<bool>("fourParts");   // hasFourParts
        QTest::addColumn<qint64>("lastOctet"); // parseLastOctet, -1 when refused
        QTest::addColumn<int>("prefix");       // prefixLength
        QTest::newRow("canonical") << "10.1.0.15" << true << true << "10.1.0.15" << 167837711u
                                   << qint64(167837711) << true << qint64(15) << -1;
        QTest::newRow("leading zeros")
            << "010.001.000.015" << true << false << "10.1.0.15" << 167837711u << qint64(167837711)
            << true << qint64(15) << -1;
        QTest::newRow("masked blanks")
            << "10 .1  .0  .15 " << true << false << "10.1.0.15" << 167837711u << qint64(167837711)
            << true << qint64(15) << -1;
        QTest::newRow("octet above 255")
            << "300.1.1.1" << false << false << "300.1.1.1" << 738263297u << qint64(5033230593)
            << true << qint64(1) << -1;
        QTest::newRow("letter octet") << "1.2.3.x" << false << false << "1.2.3.0" << 16909056u
                                      << qint64(16909056) << true << qint64(-1) << -1;
        QTest::newRow("negative octet") << "-1.0.0.1" << false << false << "-1.0.0.1" << 1u
                                        << qint64(-16777215) << true << qint64(1) << -1;
        QTest::newRow("empty field")
            << "..." << false << false << "0.0.0.0" << 0u << qint64(0) << true << qint64(-1) << 0;
        QTest::newRow("three parts") << "1.2.3" << false << false << "<null>" << 0u << qint64(0)
                                     << false << qint64(-1) << -1;
        QTest::newRow("five parts") << "1.2.3.4.5" << false << false << "<null>" << 0u
                                    << qint64(16909060) << false << qint64(-1) << -1;
        QTest::newRow("empty") << "" << false << false << "<null>" << 0u << qint64(0) << false
                               << qint64(-1) << -1;
        QTest::newRow("mask") << "255.255.255.0" << true << true << "255.255.255.0" << 4294967040u
                              << qint64(4294967040) << true << qint64(0) << 24;
        // The stored number wraps to 0; the mask reading keeps the low bits.
        QTest::newRow("mask octet above 255")
            << "255.255.256.0" << false << false << "255.255.256.0" << 0u << qint64(4294967296)
            << true << qint64(0) << 16;
        QTest::newRow("gap in a mask")
            << "255.0.255.0" << true << true << "255.0.255.0" << 4278255360u << qint64(4278255360)
            << true << qint64(0) << -1;
    }
    void variants()
    {
        QFETCH(QString, text);
        QFETCH(bool, strict);
        QFETCH(bool, canonical);
        QFETCH(QString, normal);
        QFETCH(quint32, stored);
        QFETCH(qint64, sortKey);
        QFETCH(bool, fourParts);
        QFETCH(qint64, lastOctet);
        QFETCH(int, prefix);
        quint32 address = 0;
        QCOMPARE(Ipv4::parseAddress(text, &address), strict);
        QCOMPARE(Ipv4::isCanonicalAddress(text), canonical);
        QString written = QStringLiteral("unchanged");
        QCOMPARE(Ipv4::canonicalText(text, &written), strict);
        QCOMPARE(written, strict ? Ipv4::text(address) : QStringLiteral("unchanged"));
        const QString normalized = Ipv4::normalizedText(text);
        if (normal == "<null>")
            QVERIFY(normalized.isNull());
        else
            QCOMPARE(normalized, normal);
        QCOMPARE(Ipv4::storedNumber(text), stored);
        QCOMPARE(Ipv4::sortKey(text), sortKey);
        QCOMPARE(Ipv4::hasFourParts(text), fourParts);
        quint32 octet = 0;
        QCOMPARE(Ipv4::parseLastOctet(text, &octet) ? qint64(octet) : qint64(-1), lastOctet);
        QCOMPARE(Ipv4::prefixLength(text), prefix);
    }

    // A static address and its gateway: the gateway must lie in the
    // address's subnet under the mask and must not be the address itself. A
    // device's stored 0.0.0.0 is its "no gateway"; typed, 0.0.0.0 is an
    // address outside the subnet.
    void gatewayPlace_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("mask");
        QTest::addColumn<QString>("gateway");
        QTest::addColumn<Ipv4::GatewayOrigin>("origin");
        QTest::addColumn<Ipv4::GatewayPlace>("place");
        using P = Ipv4::GatewayPlace;
        constexpr Ipv4::GatewayOrigin typed = Ipv4::GatewayOrigin::Typed;
        constexpr Ipv4::GatewayOrigin stored = Ipv4::GatewayOrigin::Stored;
        const auto row = [](const char *name, const QString &address, const QString &mask,
                            const QString &gateway, Ipv4::GatewayOrigin origin, P place) {
            QTest::newRow(name) << address << mask << gateway << origin << place;
        };
        const QString c24 = QStringLiteral("255.255.255.0");
        row("inside /24", "10.77.0.55", c24, "10.77.0.1", typed, P::Reachable);
        // The third Backspace crossed the dot: 10.77.0.55 became 10.77.2.55.
        row("outside /24", "10.77.2.55", c24, "10.77.0.1", typed, P::OutsideSubnet);
        row("inside /16", "10.77.2.55", "255.255.0.0", "10.77.0.1", typed, P::Reachable);
        row("outside /16", "10.78.0.55", "255.255.0.0", "10.77.0.1", typed, P::OutsideSubnet);
        row("/32, another", "10.0.0.5", "255.255.255.255", "10.0.0.6", typed, P::OutsideSubnet);
        row("/32, itself", "10.0.0.5", "255.255.255.255", "10.0.0.5", typed, P::OwnAddress);
        row("/31, the peer", "10.0.0.4", "255.255.255.254", "10.0.0.5", typed, P::Reachable);
        row("/31, beyond", "10.0.0.4", "255.255.255.254", "10.0.0.6", typed, P::OutsideSubnet);
        row("/0", "10.0.0.4", "0.0.0.0", "192.168.1.1", typed, P::Reachable);
        row("gateway = address", "10.77.0.55", c24, "10.77.0.55", typed, P::OwnAddress);
        // The new subnet's network and all-ones addresses are no router's;
        // a /31 has neither.
        row("the subnet's broadcast", "10.77.9.10", c24, "10.77.9.255", typed, P::SubnetEdge);
        row("the subnet's network address", "10.77.9.11", c24, "10.77.9.0", typed, P::SubnetEdge);
        row("stored, the /25's broadcast", "10.77.4.40", "255.255.255.128", "10.77.4.127", stored,
            P::SubnetEdge);
        row("/30 edge", "10.0.0.5", "255.255.255.252", "10.0.0.7", typed, P::SubnetEdge);
        row("/31, the low end", "10.0.0.5", "255.255.255.254", "10.0.0.4", typed, P::Reachable);
        row("empty gateway", "10.77.2.55", c24, "", typed, P::NoGateway);
        row("empty masked gateway", "10.77.2.55", c24, "   .   .   .   ", typed, P::NoGateway);
        row("masked fields", "10 .77 .0  .55 ", "255.255.255.0  ", "10 .77 .0  .1  ", typed,
            P::Reachable);
        row("partial gateway", "10.77.0.55", c24, "10.77.0.", typed, P::Unreadable);
        row("partial mask", "10.77.0.55", "255.255..", "10.77.0.1", typed, P::Unreadable);
        row("octet above 255", "10.77.0.55", c24, "10.77.0.256", typed, P::Unreadable);
        row("stored 0.0.0.0", "10.77.2.55", c24, "0.0.0.0", stored, P::NoGateway);
        row("stored 0.0.0.0 in a masked field", "10.77.2.55", c24, "0  .0  .0  .0  ", stored,
            P::NoGateway);
        row("stored 0.0.0.0 with a partial mask", "10.77.2.55", "255.255..", "0.0.0.0", stored,
            P::NoGateway);
        row("typed 0.0.0.0", "10.77.2.55", c24, "0.0.0.0", typed, P::ZeroTyped);
        // Under /0 every gateway is inside: 0.0.0.0 typed is still no gateway.
        row("typed 0.0.0.0 under /0", "10.77.2.55", "0.0.0.0", "0.0.0.0", typed, P::ZeroTyped);
        row("typed 0.0.0.0 with a partial mask", "10.77.2.55", "255.255..", "0.0.0.0", typed,
            P::ZeroTyped);
        row("stored gateway outside", "10.77.2.55", c24, "10.77.0.1", stored, P::OutsideSubnet);
        row("stored gateway = address", "10.77.0.55", c24, "10.77.0.55", stored, P::OwnAddress);
        row("stored empty gateway", "10.77.2.55", c24, "", stored, P::NoGateway);
    }
    void gatewayPlace()
    {
        QFETCH(QString, address);
        QFETCH(QString, mask);
        QFETCH(QString, gateway);
        QFETCH(Ipv4::GatewayOrigin, origin);
        QFETCH(Ipv4::GatewayPlace, place);
        QCOMPARE(int(Ipv4::gatewayPlace(address, mask, gateway, origin)), int(place));
    }

    // A device without a gateway at 10.77.0.29/24 (unless the row says
    // otherwise), given a new address and mask, with the addresses of the
    // interface that faces it ("a.b.c.d/n" joined by ",").
    void reachAfterMove_data()
    {
        QTest::addColumn<QString>("current"); // address/prefix
        QTest::addColumn<QString>("target");  // address/mask
        QTest::addColumn<QString>("local");
        QTest::addColumn<Ipv4::Reach>("reach");
        QTest::addColumn<bool>("routedOnLink");
        using R = Ipv4::Reach;
        const auto row = [](const char *name, const char *current, const char *target,
                            const char *local, R reach, bool routedOnLink = true) {
            QTest::newRow(name) << current << target << local << reach << routedOnLink;
        };
        const char *here = "10.77.0.29/24";
        const char *lan = "10.77.0.5/24";
        row("same subnet, same mask", here, "10.77.0.55/255.255.255.0", "", R::AsNow);
        row("same address, same mask", here, "10.77.0.29/255.255.255.0", "", R::AsNow);
        row("wider mask", here, "10.77.0.55/255.255.0.0", "", R::AsNow);
        row("wider mask, its new half", here, "10.77.1.55/255.255.254.0", "", R::OutOfReach);
        row("narrower mask", here, "10.77.0.55/255.255.255.128", "", R::OutOfReach);
        row("narrower mask, another interface in it", here, "10.77.0.55/255.255.255.128",
            "10.77.0.5/24", R::ThroughLocalAddress);
        // The slip: 10.77.0.55 became 10.77.2.55.
        row("new subnet", here, "10.77.2.55/255.255.255.0", lan, R::OutOfReach);
        row("new subnet, a secondary address there", here, "10.77.2.55/255.255.255.0",
            "10.77.0.5/24,10.77.2.1/24", R::ThroughLocalAddress);
        // The local /16 holds the new address, but the device's new /24 does
        // not hold the local address: its answers would find no way back.
        row("new subnet inside a wider local subnet", here, "10.77.2.55/255.255.255.0",
            "10.77.0.5/16", R::OutOfReach);
        row("new subnet, local address in it but the address outside the local subnet", here,
            "10.77.2.55/255.255.0.0", "10.77.0.5/24", R::OutOfReach);
        row("new subnet, the local address itself", here, "10.77.2.1/255.255.255.0",
            "10.77.0.5/24,10.77.2.1/24", R::OwnAddress);
        // Behind a router: the facing interface holds no subnet of the
        // device's address, so its address in the new subnet is no way there.
        row("behind a router, a facing address in the new subnet", "10.77.5.29/24",
            "10.77.3.57/255.255.255.0", "10.77.7.5/24,10.77.3.1/24", R::OutOfReach);
        // A wide facing subnet holds the address, but the kernel's route to
        // it goes through a router.
        row("behind a router inside a wide facing subnet", "172.20.5.29/24",
            "172.16.0.77/255.255.255.0", "172.16.0.5/12", R::OutOfReach, false);
        row("on the link of a wide facing subnet", "172.20.5.29/24", "172.16.0.77/255.255.255.0",
            "172.16.0.5/12", R::ThroughLocalAddress);
        row("behind a router, within its subnet", "10.77.5.29/24", "10.77.5.57/255.255.255.0",
            "10.77.7.5/24", R::AsNow);
        // Addresses no device can have: the edges of its subnet up to /30,
        // an address of this computer (facing or not).
        row("broadcast of the subnet", "10.77.4.29/25", "10.77.4.127/255.255.255.128",
            "10.77.4.5/25", R::SubnetEdge);
        row("network address of the subnet", here, "10.77.0.0/255.255.255.0", lan, R::SubnetEdge);
        // The edges of the subnet through which this computer reaches the
        // device count as well: this computer sends to them as broadcasts.
        row("wider mask, onto the broadcast of the facing subnet", "10.77.4.31/25",
            "10.77.4.127/255.255.255.0", "10.77.4.5/25", R::SubnetEdge);
        row("through a secondary address, onto the broadcast of its subnet", "10.77.4.32/25",
            "10.77.8.255/255.255.0.0", "10.77.4.5/25,10.77.8.1/24", R::SubnetEdge);
        row("/30 edge", "10.0.0.5/30", "10.0.0.7/255.255.255.252", "", R::SubnetEdge);
        row("/30 host", "10.0.0.5/30", "10.0.0.6/255.255.255.252", "", R::AsNow);
        row("/31 low end", "10.0.0.5/31", "10.0.0.4/255.255.255.254", "", R::AsNow);
        row("/32 whose last octet is 255", "10.0.0.255/32", "10.0.0.255/255.255.255.255", "",
            R::AsNow);
        row("the facing address within its subnet", here, "10.77.0.5/255.255.255.0", lan,
            R::OwnAddress);
        row("another network altogether", here, "10.77.9.10/255.255.255.0", lan, R::OutOfReach);
        row("no facing interface", here, "10.77.9.10/255.255.255.0", "", R::OutOfReach);
        row("/32", here, "10.77.0.55/255.255.255.255", lan, R::OutOfReach);
        row("/32 at its /32 address", "10.77.0.29/32", "10.77.0.29/255.255.255.255", "", R::AsNow);
        row("/31 beside a local /31", "10.0.0.6/31", "10.0.0.4/255.255.255.254",
            "10.0.0.7/31,10.0.0.5/31", R::ThroughLocalAddress);
        row("/31 within its /31", "10.0.0.4/31", "10.0.0.5/255.255.255.254", "", R::AsNow);
        row("/31 away from a local /31", "10.0.0.6/31", "10.0.0.8/255.255.255.254", "10.0.0.5/31",
            R::OutOfReach);
        row("/0", here, "10.77.0.55/0.0.0.0", "", R::AsNow);
        row("/0, elsewhere", here, "192.168.5.5/0.0.0.0", "", R::OutOfReach);
        row("current mask unreadable", "10.77.0.29/-1", "10.77.0.55/255.255.255.0", "",
            R::OutOfReach);
        row("current mask unreadable, a local address there", "10.77.0.29/-1",
            "10.77.0.55/255.255.255.0", lan, R::ThroughLocalAddress);
        row("new address unreadable", here, "10.77.0.300/255.255.255.0", lan, R::Unreadable);
        row("new mask partial", here, "10.77.0.55/255.255..", lan, R::Unreadable);
        row("new mask with a hole", here, "10.77.0.55/255.0.255.0", lan, R::Unreadable);
        row("masked fields", here, "10 .77 .0  .55 /255.255.255.0  ", "", R::AsNow);
    }
    void reachAfterMove()
    {
        QFETCH(QString, current);
        QFETCH(QString, target);
        QFETCH(QString, local);
        QFETCH(Ipv4::Reach, reach);
        QFETCH(bool, routedOnLink);
        QList<Ipv4::HostAddress> hosts;
        for (const QString &entry : local.split(',', Qt::SkipEmptyParts)) {
            quint32 address = 0;
            QVERIFY(Ipv4::parseAddress(entry.section('/', 0, 0), &address));
            hosts.append({address, entry.section('/', 1).toInt()});
        }
        const int prefix = current.section('/', 1).toInt();
        const QString currentMask =
            prefix < 0 ? QStringLiteral("255.255.") : Ipv4::maskText(prefix);
        QCOMPARE(int(Ipv4::reachAfterMove(current.section('/', 0, 0), currentMask,
                                          target.section('/', 0, 0), target.section('/', 1), hosts,
                                          {}, routedOnLink)),
                 int(reach));
    }

    void subnetText()
    {
        QCOMPARE(Ipv4::subnetText("10.77.2.55", "255.255.255.0"), QString("10.77.2.0/24"));
        QCOMPARE(Ipv4::subnetText("10.77.2.55", "255.255.255.255"), QString("10.77.2.55/32"));
        QCOMPARE(Ipv4::subnetText("10.77.2.55", "255.0.255.0"), QString());
        QCOMPARE(Ipv4::subnetText("10.77.2", "255.255.255.0"), QString());
    }
};

QTEST_GUILESS_MAIN(TestIpv4Text)
#include "test_ipv4_text.moc"

/*
 * Runs Qt data-driven tests over the address-text helpers: the loose parser that fills blanks and
 * stars, range text, masked field text, range expansion into address lists, the strict and lenient
 * Ipv4 readings, gateway placement, and the check that decides whether a device may take a new
 * static address. Each test slot reads the rows of its matching _data slot, builds its inputs from
 * compact text encodings and compares one result per row. The move tests write this computer's
 * routing view as strings, which the checkMove slot turns into KernelRoute and MoveView values.
 * initTestCase points AppPaths at the source tree's data directory before any row runs, and
 * cleanupTestCase deletes the XmlInterface instance and clears that directory again.
 */
#include "app/base/AppPaths.h"
#include "app/base/IPAddressParser.h"
#include "app/base/Ipv4.h"
#include "app/base/XmlInterface.h"
#include "app/services/GeneralUtilities.h"
#include "request/command/NetworkSettingsText.h"

#include <QRegularExpression>
#include <QTest>

// QtTest calls each private slot in turn, and for a slot named X it first runs X_data to build the
// row table that QFETCH reads inside X.
class TestIpv4Text : public QObject
{
    Q_OBJECT

private slots:
    // The directory is a compile-time string literal joined to "/data", so it always names the
    // data folder of the source tree the test was built from.
    void initTestCase() { AppPaths::setDirectory(OVEXA_SOURCE_DIR "/data"); }
    // Runs once after every row of every slot, undoing what initTestCase set so that no state
    // outlives this test object.
    void cleanupTestCase()
    {
        // Deleted before the directory is cleared, so the instance is released while the path it
        // may have been given is still set.
        XmlInterface::deleteInstance();
        AppPaths::setDirectory(QString());
    }

    // Rows for IPAddressParser::normalize: every readable part becomes a plain decimal, blanks are
    // dropped and a part that is not a number becomes 0.
    void normalize_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected"); // "<null>" for the null text
        // Each part loses its leading zeros: "010" becomes 10 and "000" becomes 0.
        QTest::newRow("leading zeros") << "010.001.000.015"
                                       << "10.1.0.15";
        QTest::newRow("masked blanks") << "10 .1  .0  .15 "
                                       << "10.1.0.15";
        QTest::newRow("letters and star") << "1.2.3.x"
                                          << "1.2.3.0";
        QTest::newRow("star and empty") << "1.2.*."
                                        << "1.2.0.0";
        // The value stays as written, so a part above 255 passes through unchanged.
        QTest::newRow("no range check") << "300.1.1.1"
                                        << "300.1.1.1";
        // Only exactly four parts give a text: three or five parts both give the null string.
        QTest::newRow("three parts") << "1.2.3"
                                     << "<null>";
        QTest::newRow("five parts") << "1.2.3.4.5"
                                    << "<null>";
    }
    // Both null and empty QString compare equal under QCOMPARE, so the "<null>" marker routes
    // those rows to an explicit isNull check instead.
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

    // Rows for toRange, whose result is always "start|end", with "|" alone when the input is
    // refused.
    void toRange_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("single") << "10.0.0.7"
                                << "10.0.0.7|10.0.0.7";
        // A star stands for the whole octet: 0 at the start, 255 at the end.
        QTest::newRow("last star") << "192.168.1.*"
                                   << "192.168.1.0|192.168.1.255";
        QTest::newRow("two stars") << "192.168.*.*"
                                   << "192.168.0.0|192.168.255.255";
        QTest::newRow("empty third") << "192.168..5"
                                     << "192.168.0.5|192.168.255.5";
        QTest::newRow("trailing bar") << "10.0.0.1|"
                                      << "10.0.0.1|10.0.0.1";
        // Ends are compared as addresses: a start above the end gives the empty "|" rather than a
        // swapped range.
        QTest::newRow("start after end") << "10.0.0.20|10.0.0.1"
                                         << "|";
        QTest::newRow("equal ends") << "10.0.0.1|10.0.0.1"
                                    << "10.0.0.1|10.0.0.1";
        // An empty first octet is refused outright instead of being read as a star.
        QTest::newRow("empty first octet") << ".0.0.1"
                                           << "|";
        QTest::newRow("stars in a range") << "10.0.1.*|10.0.2.*"
                                          << "10.0.1.0|10.0.2.255";
        QTest::newRow("numeric compare") << "10.0.0.9|10.0.0.10"
                                         << "10.0.0.9|10.0.0.10";
        // Empty input and a three-part end are both refused with "|".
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

    // Rows for toMaskedIPText, which pads each octet on the right to three characters, as in an
    // input mask.
    void maskedText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // "1" becomes "1  " and "5" becomes "5  ", while three-digit octets stay as they are.
        QTest::newRow("address") << "192.168.1.5"
                                 << "192.168.1  .5  ";
        // Empty octets become three blanks each, giving four blank fields separated by dots.
        QTest::newRow("empty field") << "..."
                                     << "   .   .   .   ";
        QTest::newRow("three parts") << "1.2.3"
                                     << "<null>";
    }
    void maskedText()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        // The same "<null>" marker as in normalize separates a null result from an empty one.
        const QString got = GeneralUtilities::toMaskedIPText(text);
        if (expected == "<null>")
            QVERIFY(got.isNull());
        else
            QCOMPARE(got, expected);
    }

    // Rows for expandIPRange: the number of addresses produced, the first and last, and whether an
    // error text is set.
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
        // Two stars give 256 times 256, that is 65536 addresses, which is the most the expansion
        // accepts.
        QTest::newRow("two stars, the limit") << "10.0.*.*" << 65536 << "10.0.0.0"
                                              << "10.0.255.255" << false;
        QTest::newRow("stars in a range") << "10.0.1.*|10.0.2.*" << 512 << "10.0.1.0"
                                          << "10.0.2.255" << false;
        QTest::newRow("a whole /16 is allowed") << "10.1.0.0|10.1.255.255" << 65536 << "10.1.0.0"
                                                << "10.1.255.255" << false;
        QTest::newRow("one above the limit") << "10.1.0.0|10.2.0.0" << 0 << ""
                                             << "" << true;
        // A reversed range gives an empty list without an error, unlike the unreadable inputs
        // below.
        QTest::newRow("start after end") << "10.0.0.9|10.0.0.1" << 0 << ""
                                         << "" << false;
        // Here, unlike in normalize, each octet is range-checked, so 256, 300 and -1 are all
        // faults.
        QTest::newRow("octet above 255") << "10.0.0.256" << 0 << ""
                                         << "" << true;
        QTest::newRow("octet above 255 in a range") << "10.0.0.1|10.0.300.1" << 0 << ""
                                                    << "" << true;
        QTest::newRow("negative octet") << "10.0.-1.1|10.0.0.9" << 0 << ""
                                        << "" << true;
        QTest::newRow("three octets") << "10.0.0" << 0 << ""
                                      << "" << true;
        // Empty text, an empty end after the bar, and a letter octet are all faults with an empty
        // list.
        QTest::newRow("empty") << "" << 0 << ""
                               << "" << true;
        QTest::newRow("empty end") << "10.0.0.1|" << 0 << ""
                                   << "" << true;
        QTest::newRow("text octet") << "10.0.a.1" << 0 << ""
                                    << "" << true;
    }
    // The expected count, ends and fault flag are checked against the list and error that
    // expandIPRange fills in.
    void expandRange()
    {
        QFETCH(QString, text);
        QFETCH(int, count);
        QFETCH(QString, first);
        QFETCH(QString, last);
        QFETCH(bool, fault);
        // The list starts with one entry, so a count of 0 also shows that a refused range clears
        // what the list held before.
        QStringList list{"stale entry"};
        QString error;
        GeneralUtilities::expandIPRange(text, list, &error);
        QCOMPARE(list.size(), count);
        // Only the emptiness of the error is checked, not its wording.
        QCOMPARE(!error.isEmpty(), fault);
        if (count > 0) {
            QCOMPARE(list.first(), first);
            QCOMPARE(list.last(), last);
            // A set built from the list has as many members as the list only when no address
            // appears twice.
            QCOMPARE(QSet<QString>(list.begin(), list.end()).size(), count);
        }
    }

    // The order within a two-star entry: the third octet outer, the fourth inner.
    void expandOrder()
    {
        // No error pointer is passed here, so that argument may be left out.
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
        // The stored number is 10·16777216 + 1·65536 + 0·256 + 15 = 167837711, and with no gaps or
        // blanks the text is also canonical.
        QTest::newRow("canonical") << "10.1.0.15" << true << true << "10.1.0.15" << 167837711u
                                   << qint64(167837711) << true << qint64(15) << -1;
        QTest::newRow("leading zeros")
            << "010.001.000.015" << true << false << "10.1.0.15" << 167837711u << qint64(167837711)
            << true << qint64(15) << -1;
        QTest::newRow("masked blanks")
            << "10 .1  .0  .15 " << true << false << "10.1.0.15" << 167837711u << qint64(167837711)
            << true << qint64(15) << -1;
        // 300·16777216 + 65536 + 256 + 1 = 5033230593 as the sort key, and the same value taken
        // modulo 2^32 gives 738263297 as the stored number.
        QTest::newRow("octet above 255")
            << "300.1.1.1" << false << false << "300.1.1.1" << 738263297u << qint64(5033230593)
            << true << qint64(1) << -1;
        QTest::newRow("letter octet") << "1.2.3.x" << false << false << "1.2.3.0" << 16909056u
                                      << qint64(16909056) << true << qint64(-1) << -1;
        // The sort key keeps the sign: -1·16777216 + 1 = -16777215, while the stored number the
        // row expects is 1.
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
        // A mask whose one bits are not all at the top still parses as an address, but
        // prefixLength gives -1 for it.
        QTest::newRow("gap in a mask")
            << "255.0.255.0" << true << true << "255.0.255.0" << 4278255360u << qint64(4278255360)
            << true << qint64(0) << -1;
    }
    // Runs one text through all the Ipv4 readings, so each row shows at once where they agree and
    // where they differ.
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
        // Starts at 0 so that address is defined even for rows where parseAddress refuses the
        // text.
        quint32 address = 0;
        QCOMPARE(Ipv4::parseAddress(text, &address), strict);
        QCOMPARE(Ipv4::isCanonicalAddress(text), canonical);
        // The marker text shows whether canonicalText wrote its output: on refusal the output must
        // stay untouched.
        QString written = QStringLiteral("unchanged");
        // canonicalText succeeds on the same rows as parseAddress and then writes the text of the
        // address that parseAddress read.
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
        // A refused last octet is folded to -1 so that the success flag and the value fit into one
        // qint64 column.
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
        // Each row gives an address, mask, gateway and origin, and the place that gatewayPlace is
        // expected to assign the gateway.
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
        // A /32 subnet holds only the address itself, so any other gateway lies outside it and the
        // same address is OwnAddress.
        row("/32, another", "10.0.0.5", "255.255.255.255", "10.0.0.6", typed, P::OutsideSubnet);
        row("/32, itself", "10.0.0.5", "255.255.255.255", "10.0.0.5", typed, P::OwnAddress);
        row("/31, the peer", "10.0.0.4", "255.255.255.254", "10.0.0.5", typed, P::Reachable);
        row("/31, beyond", "10.0.0.4", "255.255.255.254", "10.0.0.6", typed, P::OutsideSubnet);
        // A zero mask makes every address part of the subnet, so a far gateway is still reachable.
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
        // Empty text and the all-blank masked form both mean that no gateway was given.
        row("empty gateway", "10.77.2.55", c24, "", typed, P::NoGateway);
        row("empty masked gateway", "10.77.2.55", c24, "   .   .   .   ", typed, P::NoGateway);
        row("masked fields", "10 .77 .0  .55 ", "255.255.255.0  ", "10 .77 .0  .1  ", typed,
            P::Reachable);
        // A partial gateway, a partial mask and an octet above 255 all make the gateway Unreadable
        // instead of placing it.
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
    // The enums are compared as int so that a failure prints the numbers instead of needing QTest
    // to know how to print the enum types.
    void gatewayPlace()
    {
        QFETCH(QString, address);
        QFETCH(QString, mask);
        QFETCH(QString, gateway);
        QFETCH(Ipv4::GatewayOrigin, origin);
        QFETCH(Ipv4::GatewayPlace, place);
        QCOMPARE(int(Ipv4::gatewayPlace(address, mask, gateway, origin)), int(place));
    }

    // The move rule over this computer's view as rows: the device as stored
    // ("address/prefix/gateway"), the address and mask it is to take, the
    // gateway typed ("" keeps the stored one), the kernel's routes to its
    // present and its new address ("interface:next hop:source", "-" for
    // none, then ":default" when the default route matched or ":a.b.c.d/n"
    // for the route that matched, then the entry's next hops as the kernel
    // names them, "router@interface+router@interface" ("-" for a next hop
    // on the link), and the entry's own source; "" for no route; a router
    // known by its IPv6 address only is written "[fe80::1]"), and the
    // addresses of the facing interface (with "|" and this computer's other
    // addresses).
    void checkMove_data()
    {
        QTest::addColumn<QString>("device");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("gateway");
        QTest::addColumn<QString>("now");
        QTest::addColumn<QString>("then");
        QTest::addColumn<QString>("facing");
        QTest::addColumn<Ipv4::MoveFault>("fault");
        using F = Ipv4::MoveFault;
        // Turns the eight text fields of a row into one QTest row, in the column order declared
        // above.
        const auto row = [](const char *name, const char *device, const char *target,
                            const char *gateway, const char *now, const char *then,
                            const char *facing, F fault) {
            QTest::newRow(name) << device << target << gateway << now << then << facing << fault;
        };
        // This computer: 10.77.0.5/24 on eth0; a router 10.77.0.1 there
        // leads to the rest.
        const char *here = "10.77.0.29/24/0.0.0.0";
        const char *link = "eth0:-:10.77.0.5";
        const char *lan = "10.77.0.5/24";
        // On the link: the kernel's source to the new address decides.
        row("same subnet, same mask", here, "10.77.0.55/255.255.255.0", "", link, link, lan,
            F::None);
        row("a narrower mask that keeps this computer's source", here, "10.77.0.55/255.255.255.128",
            "", link, link, lan, F::None);
        row("a narrower mask that leaves the source out", here, "10.77.0.200/255.255.255.128", "",
            link, link, lan, F::OffLink);
        // A /32 subnet holds only the device, so this computer's source can never be in it.
        row("/32", here, "10.77.0.55/255.255.255.255", "", link, link, lan, F::OffLink);
        row("into the subnet of a secondary address", here, "10.77.2.55/255.255.255.0", "", link,
            "eth0:-:10.77.2.1", "10.77.0.5/24,10.77.2.1/24", F::None);
        // Measured: a device's wide mask says nothing of what this computer
        // reaches.
        row("a wider device mask, no route to the new address", "10.77.0.29/16/0.0.0.0",
            "10.77.5.5/255.255.0.0", "", link, "", lan, F::NoRoute);
        row("a wider device mask, the new address behind the default route",
            "10.77.0.29/16/0.0.0.0", "10.77.5.5/255.255.0.0", "", link,
            "eth0:10.77.0.1:10.77.0.5:default", lan, F::OffLink);
        // Measured: a typed gateway does not lift the rule.
        row("a gateway typed in a subnet this computer is not on", here, "10.77.3.37/255.255.255.0",
            "10.77.3.254", link, "eth0:10.77.0.1:10.77.0.5:default", lan, F::OffLink);
        row("a device with a gateway, moved off this computer's link", "10.77.0.29/24/10.77.0.1",
            "10.77.6.37/255.255.255.0", "10.77.6.1", link, "eth0:10.77.0.1:10.77.0.5", lan,
            F::OffLink);
        // On this computer's link by an on-link route, though this computer
        // has no address in its subnet: the device answers through its
        // gateway now, and keeps that way where its gateway stays in its
        // subnet. One that answers on the link now moves only on the link.
        const char *viaGateway = "10.50.0.20/24/10.50.0.1";
        const char *onLinkRoute = "eth0:-:10.77.0.5:10.50.0.0/24";
        row("an on-link route, answering through its gateway, within its subnet", viaGateway,
            "10.50.0.21/255.255.255.0", "", onLinkRoute, onLinkRoute, lan, F::None);
        row("an on-link route, answering through its gateway, a narrower mask that keeps it",
            viaGateway, "10.50.0.21/255.255.255.128", "", onLinkRoute, onLinkRoute, lan, F::None);
        row("an on-link route, answering through its gateway, the gateway left out", viaGateway,
            "10.50.0.200/255.255.255.128", "10.50.0.129", onLinkRoute, onLinkRoute, lan,
            F::OffLink);
        row("an on-link route, answering through its gateway, out of that route", viaGateway,
            "10.50.1.21/255.255.254.0", "", onLinkRoute, "eth0:-:10.77.0.5:10.50.0.0/16", lan,
            F::OffLink);
        row("an on-link route, no gateway", "10.50.0.20/24/0.0.0.0", "10.50.0.21/255.255.255.0", "",
            onLinkRoute, onLinkRoute, lan, F::OffLink);
        row("answering on the link now, its gateway kept in a narrower subnet without this "
            "computer's source",
            "10.77.0.29/24/10.77.0.254", "10.77.0.200/255.255.255.128", "", link, link, lan,
            F::OffLink);
        // The kernel's on-link route reaches it, and the device finds the
        // source in its subnet: the source's own prefix need not hold it.
        row("an on-link route, the source's own subnet does not hold the address", here,
            "10.77.2.55/255.255.0.0", "", link, "eth0:-:10.77.0.5", lan, F::None);
        row("a /32 address beside a connected route", "10.77.0.20/24/0.0.0.0",
            "10.77.0.30/255.255.255.0", "", "eth0:-:10.77.0.1", "eth0:-:10.77.0.1", "10.77.0.1/32",
            F::None);
        // A route marked local means the kernel delivers the new address to this computer itself.
        row("an address of this computer the kernel routes as local", here,
            "10.66.0.1/255.255.255.0", "", link, "lo:-:10.66.0.1:local", lan, F::AddressOwn);
        // A secondary address in the new subnet is not the source: the
        // kernel's choice is.
        row("the kernel's source, not any address of the interface", here,
            "10.77.3.55/255.255.255.0", "", link, "eth0:-:10.77.0.5", "10.77.0.5/24,10.77.3.1/24",
            F::OffLink);
        // The new address leaves through eth1, not through eth0 where the device is reached now.
        row("the new address out of another interface", here, "10.77.3.55/255.255.255.0", "", link,
            "eth1:-:10.77.3.1", "10.77.0.5/24", F::OffLink);
        row("a factory-default device reached through a secondary address, into the site subnet",
            "192.168.0.90/24/0.0.0.0", "10.77.0.60/255.255.255.0", "10.77.0.1",
            "eth0:-:192.168.0.5", link, "10.77.0.5/24,192.168.0.5/24", F::None);
        // This computer's source must be a host of the new subnet: the
        // device answers echo from its network or broadcast address, but
        // no connection.
        row("a narrower mask makes this computer's .127 the broadcast",
            "192.168.1.20/24/192.168.1.1", "192.168.1.20/255.255.255.128", "",
            "eth0:-:192.168.1.127", "eth0:-:192.168.1.127", "192.168.1.127/24", F::SourceEdge);
        row("a narrower mask makes this computer's .0.255 the broadcast", "10.77.0.20/23/0.0.0.0",
            "10.77.0.50/255.255.255.0", "", "eth0:-:10.77.0.255", "eth0:-:10.77.0.255",
            "10.77.0.255/23", F::SourceEdge);
        row("a narrower mask makes this computer's .1.0 the network", "10.77.1.20/23/0.0.0.0",
            "10.77.1.50/255.255.255.0", "", "eth0:-:10.77.1.0", "eth0:-:10.77.1.0", "10.77.1.0/23",
            F::SourceEdge);
        row("a /31 link widened to /30", "10.77.0.2/31/0.0.0.0", "10.77.0.2/255.255.255.252", "",
            "eth0:-:10.77.0.3", "eth0:-:10.77.0.3", "10.77.0.3/31", F::SourceEdge);
        // Under /31 both .2 and .3 are hosts, so the source .3 stays valid.
        row("a /31 link kept: both ends are hosts", "10.77.0.2/30/0.0.0.0",
            "10.77.0.2/255.255.255.254", "", "eth0:-:10.77.0.3", "eth0:-:10.77.0.3", "10.77.0.3/31",
            F::None);
        // With no routes and no facing addresses given, an unchanged address and mask still give
        // None.
        row("on the link, same address and mask", here, "10.77.0.29/255.255.255.0", "", "", "", "",
            F::None);
        // Behind a router (this computer 10.77.7.5/24, the router
        // 10.77.7.1, the device in 10.77.5.0/24).
        const char *routed = "eth0:10.77.7.1:10.77.7.5:10.77.0.0/16";
        const char *away = "10.77.5.29/24/0.0.0.0";
        // The new address stays under the same route entry and next hop, so nothing changes along
        // the way.
        row("behind a router, within its subnet", away, "10.77.5.57/255.255.255.0", "", routed,
            routed, "10.77.7.5/24", F::None);
        row("behind a router, a facing address in the new subnet", away, "10.77.3.57/255.255.255.0",
            "", routed, "eth0:-:10.77.3.1", "10.77.7.5/24,10.77.3.1/24", F::BehindRouter);
        row("behind a router, a wider mask without a gateway", away, "10.77.5.57/255.255.0.0", "",
            routed, routed, "10.77.7.5/24", F::None);
        row("behind a router, a narrower mask without a gateway", away,
            "10.77.5.57/255.255.255.128", "", routed, routed, "10.77.7.5/24", F::BehindRouter);
        row("behind a router, another next hop", away, "10.77.5.57/255.255.255.0", "", routed,
            "eth0:10.77.7.2:10.77.7.5", "10.77.7.5/24", F::BehindRouter);
        // The router's route says what it serves: a move within the device's
        // wide subnet that leaves that route goes where no route leads.
        row("behind a router, leaving the routed /24 for the default route",
            "10.78.0.13/16/0.0.0.0", "10.78.77.13/255.255.0.0", "",
            "eth0:10.77.60.1:10.77.60.5:10.78.0.0/24", "eth0:10.77.60.1:10.77.60.5:default",
            "10.77.60.5/24", F::BehindRouter);
        row("behind a router, within the routed /24 of a wide subnet", "10.78.0.13/16/0.0.0.0",
            "10.78.0.77/255.255.0.0", "", "eth0:10.77.60.1:10.77.60.5:10.78.0.0/24",
            "eth0:10.77.60.1:10.77.60.5:10.78.0.0/24", "10.77.60.5/24", F::None);
        row("behind a router, a host route", "10.78.0.13/24/0.0.0.0", "10.78.0.14/255.255.255.0",
            "", "eth0:10.77.60.1:10.77.60.5:10.78.0.13/32",
            "eth0:10.77.60.1:10.77.60.5:10.78.0.0/24", "10.77.60.5/24", F::BehindRouter);
        row("behind a router without a gateway, another subnet with a gateway typed", away,
            "10.77.6.57/255.255.255.0", "10.77.6.1", routed, routed, "10.77.7.5/24",
            F::BehindRouter);
        // With a gateway it answers through it: the gateway must stay in its
        // subnet through the address step.
        const char *gated = "10.77.5.29/24/10.77.5.1";
        row("behind a router with a gateway, into another subnet", gated,
            "10.77.6.57/255.255.255.0", "10.77.6.1", routed, routed, "10.77.7.5/24",
            F::BehindRouter);
        row("behind a router with a gateway, a wider subnet that keeps it", gated,
            "10.77.4.57/255.255.254.0", "", routed, routed, "10.77.7.5/24", F::None);
        // A subnet wide enough to hold this computer's address: the device
        // would ask for it by ARP on its own link, where this computer is not.
        row("behind a router with a gateway, a wider subnet that holds this computer", gated,
            "10.77.4.57/255.255.248.0", "", routed, routed, "10.77.7.5/24", F::BehindRouter);
        // The default route does not change the outcome of the /21 case.
        row("the same, but only the default route leads there", gated, "10.77.4.57/255.255.248.0",
            "", "eth0:10.77.7.1:10.77.7.5:default", "eth0:10.77.7.1:10.77.7.5:default",
            "10.77.7.5/24", F::BehindRouter);
        row("a computer with only a default route, within the subnet", away,
            "10.77.5.58/255.255.255.0", "", "eth0:10.77.7.1:10.77.7.5:default",
            "eth0:10.77.7.1:10.77.7.5:default", "10.77.7.5/24", F::None);
        // This computer's source lies in the device's wide subnet: it
        // answers as on its link, so only its subnet keeps the way.
        row("behind a router, this computer inside its wide subnet", "10.77.5.29/16/10.77.5.1",
            "10.77.5.57/255.255.255.0", "", routed, routed, "10.77.7.5/24", F::BehindRouter);
        row("behind a router, this computer inside its wide subnet, kept",
            "10.77.5.29/16/10.77.5.1", "10.77.9.57/255.255.0.0", "", routed, routed, "10.77.7.5/24",
            F::None);
        // No route to the present address at all gives NoRoute, whatever the route to the new one.
        row("no route to the present address", away, "10.77.5.57/255.255.255.0", "", "", routed, "",
            F::NoRoute);
        // One entry with two routers (multipath): the kernel hashes each
        // address to one of them; the way is the entry.
        const char *viaOne = "eth0:10.77.7.1:10.77.7.5:10.77.20.0/23:10.77.7.1@eth0+10.77.7.2@eth0";
        const char *viaTwo = "eth0:10.77.7.2:10.77.7.5:10.77.20.0/23:10.77.7.1@eth0+10.77.7.2@eth0";
        const char *hashed = "10.77.20.29/24/0.0.0.0";
        row("multipath, within its subnet, hashed to the other router", hashed,
            "10.77.20.57/255.255.255.0", "", viaOne, viaTwo, "10.77.7.5/24", F::None);
        // The new address falls under a /25 entry with one router, not the present /23 entry.
        row("multipath, into a narrower route of one of its routers", hashed,
            "10.77.20.157/255.255.255.0", "", viaOne,
            "eth0:10.77.7.1:10.77.7.5:10.77.20.128/25:10.77.7.1@eth0", "10.77.7.5/24",
            F::BehindRouter);
        row("multipath, a narrower entry with the same routers", hashed,
            "10.77.20.157/255.255.255.0", "", viaOne,
            "eth0:10.77.7.1:10.77.7.5:10.77.20.128/25:10.77.7.1@eth0+10.77.7.2@eth0",
            "10.77.7.5/24", F::BehindRouter);
        // The entry's second next hop "-" is on the link, beside the router 10.77.7.1.
        row("multipath, one next hop on the link", hashed, "10.77.20.57/255.255.255.0", "",
            "eth0:10.77.7.1:10.77.7.5:10.77.20.0/23:10.77.7.1@eth0+-@eth0",
            "eth0:10.77.7.1:10.77.7.5:10.77.20.0/23:10.77.7.1@eth0+-@eth0", "10.77.7.5/24",
            F::BehindRouter);
        // Each next hop has its own source: with a gateway, the device
        // answers through it only to an address outside its subnet.
        const char *gatedHashed = "10.77.20.29/24/10.77.20.1";
        row("multipath with a gateway, a narrower subnet that keeps it", gatedHashed,
            "10.77.20.57/255.255.255.128", "", viaOne, viaTwo, "10.77.7.5/24", F::None);
        row("the same, this computer also holding an address in its subnet", gatedHashed,
            "10.77.20.57/255.255.255.128", "", viaOne, viaTwo, "10.77.7.5/24|10.77.20.5/24",
            F::BehindRouter);
        row("the same, the entry naming its source", gatedHashed, "10.77.20.57/255.255.255.128", "",
            "eth0:10.77.7.1:10.77.7.5:10.77.20.0/23:10.77.7.1@eth0+10.77.7.2@eth0:10.77.7.5",
            "eth0:10.77.7.2:10.77.7.5:10.77.20.0/23:10.77.7.1@eth0+10.77.7.2@eth0:10.77.7.5",
            "10.77.7.5/24|10.77.20.5/24", F::None);
        // An entry with a next hop on the link beside a router ("-" a next
        // hop on the link): the look-ups chose the link, but the kernel may
        // send another connection through the router.
        const char *mixed = "eth0:-:10.77.0.5:10.77.0.128/25:-@eth0+10.77.0.1@eth0";
        const char *hereMixed = "10.77.0.130/24/0.0.0.0";
        row("on the link under an entry with a router beside the link", hereMixed,
            "10.77.0.200/255.255.255.0", "", mixed, mixed, lan, F::OffLink);
        row("on the link, from such an entry into a plain one", hereMixed,
            "10.77.0.55/255.255.255.0", "", mixed, "eth0:-:10.77.0.5:10.77.0.0/24:-@eth0", lan,
            F::OffLink);
        row("on the link, from a plain entry into such a one", here, "10.77.0.200/255.255.255.0",
            "", "eth0:-:10.77.0.5:10.77.0.0/24:-@eth0", mixed, lan, F::OffLink);
        // Both next hops are on the link, but on eth0 and eth1.
        row("on the links of two interfaces", hereMixed, "10.77.0.200/255.255.255.0", "",
            "eth0:-:10.77.0.5:10.77.0.128/25:-@eth0+-@eth1",
            "eth0:-:10.77.0.5:10.77.0.128/25:-@eth0+-@eth1", lan, F::OffLink);
        row("plain entries on the link of the facing interface", here, "10.77.0.55/255.255.255.0",
            "", "eth0:-:10.77.0.5:10.77.0.0/24:-@eth0", "eth0:-:10.77.0.5:10.77.0.0/24:-@eth0", lan,
            F::None);
        // A router known by its IPv6 address only ("[fe80::1]"): its IPv4
        // address is unknown, but it is a router all the same.
        const char *six = "eth0:[fe80::1]:10.77.7.5:10.77.5.0/24:[fe80::1]@eth0";
        // The same IPv6 router "[fe80::1]" on eth0 for both addresses keeps the way.
        row("behind an IPv6 router, within its subnet", away, "10.77.5.57/255.255.255.0", "", six,
            six, "10.77.7.5/24", F::None);
        row("behind an IPv6 router, into a route through another one", away,
            "10.77.5.57/255.255.255.0", "", six, "eth0:[fe80::2]:10.77.7.5:10.77.5.0/24",
            "10.77.7.5/24", F::BehindRouter);
        // Only the interface name of the next hop differs between the two routes.
        row("behind an IPv6 router, into one of the same address on another interface", away,
            "10.77.5.57/255.255.255.0", "", six, "eth1:[fe80::1]:10.77.7.5:10.77.5.0/24",
            "10.77.7.5/24", F::BehindRouter);
        row("on the link, into a route through an IPv6 router", here, "10.77.0.200/255.255.255.0",
            "", link, "eth0:[fe80::1]:10.77.0.5:10.77.0.192/26:[fe80::1]@eth0", lan, F::OffLink);
        // One IPv4 and one IPv6 router in the same entry; the two routes below differ only in
        // which of them was chosen.
        const char *sixOrFour = "10.77.7.1@eth0+[fe80::1]@eth0";
        const QByteArray sixHashed =
            QByteArray("eth0:[fe80::1]:10.77.7.5:10.77.20.0/23:") + sixOrFour;
        const QByteArray fourHashed =
            QByteArray("eth0:10.77.7.1:10.77.7.5:10.77.20.0/23:") + sixOrFour;
        row("multipath through an IPv6 and an IPv4 router, within its subnet", hashed,
            "10.77.20.57/255.255.255.0", "", fourHashed.constData(), sixHashed.constData(),
            "10.77.7.5/24", F::None);
        row("multipath entries that differ in their IPv6 router", hashed,
            "10.77.20.57/255.255.255.0", "", fourHashed.constData(),
            "eth0:10.77.7.1:10.77.7.5:10.77.20.0/23:10.77.7.1@eth0+[fe80::2]@eth0", "10.77.7.5/24",
            F::BehindRouter);
        // Addresses no host may hold, whatever the routes say.
        const char *any = "eth0:-:10.77.0.5";
        // These rows are expected to refuse the address itself, whatever route is given.
        row("measured: 127.0.0.5", "10.77.0.29/24/10.77.0.1", "127.0.0.5/255.0.0.0", "", any, any,
            lan, F::AddressBlocked);
        row("measured: multicast 224.0.0.5", "10.77.0.29/24/10.77.0.1", "224.0.0.5/255.255.255.0",
            "224.0.0.1", any, any, lan, F::AddressBlocked);
        row("0.1.2.3", here, "0.1.2.3/255.0.0.0", "", any, any, lan, F::AddressBlocked);
        row("240.0.0.1", here, "240.0.0.1/255.255.255.0", "", any, any, lan, F::AddressBlocked);
        row("255.255.255.255", here, "255.255.255.255/255.255.255.255", "", any, any, lan,
            F::AddressBlocked);
        // Link-local 169.254/16, shared 100.64/10 and documentation 192.0.2/24 addresses are
        // expected to pass the check.
        row("link-local stays valid", "169.254.3.3/16/0.0.0.0", "169.254.7.7/255.255.0.0", "",
            "eth0:-:169.254.0.5", "eth0:-:169.254.0.5", "169.254.0.5/16", F::None);
        row("shared address space stays valid", "100.64.3.3/10/0.0.0.0", "100.64.7.7/255.192.0.0",
            "", "eth0:-:100.64.0.5", "eth0:-:100.64.0.5", "100.64.0.5/10", F::None);
        row("a documentation range stays valid", "192.0.2.3/24/0.0.0.0", "192.0.2.7/255.255.255.0",
            "", "eth0:-:192.0.2.5", "eth0:-:192.0.2.5", "192.0.2.5/24", F::None);
        row("this computer's address", here, "10.77.0.5/255.255.255.0", "", link, link, lan,
            F::AddressOwn);
        row("a loopback address outside 127/8", here, "10.99.0.1/255.255.255.0", "", link, link,
            "10.77.0.5/24,10.99.0.1/32", F::AddressOwn);
        row("network address of the subnet", here, "10.77.0.0/255.255.255.0", "", link, link, lan,
            F::AddressEdge);
        row("broadcast of the facing subnet under a wider mask", "10.77.4.31/25/0.0.0.0",
            "10.77.4.127/255.255.255.0", "", "eth0:-:10.77.4.5", "eth0:-:10.77.4.5", "10.77.4.5/25",
            F::AddressEdge);
        // Masks.
        row("/0", here, "10.77.0.55/0.0.0.0", "", link, link, lan, F::MaskZero);
        row("a mask with a hole", "10.77.0.29/24/10.77.0.1", "10.77.0.55/255.0.255.0", "", link,
            link, lan, F::MaskHole);
        // An unreadable mask and a five-octet address give their own faults before any route is
        // checked.
        row("a partial mask", here, "10.77.0.55/255.255..", "", link, link, lan, F::MaskUnreadable);
        row("an address of five octets", here, "10.77.0.55.1/255.255.255.0", "", link, link, lan,
            F::AddressUnreadable);
        // Gateways: typed in a block no host may hold; 0.0.0.0 typed; this
        // computer's own address stays a valid gateway.
        const char *gatedHere = "10.77.0.29/24/10.77.0.1";
        // A typed gateway in 127/8 or 224/4 is refused as a blocked address.
        row("typed gateway 127.0.0.1", gatedHere, "10.77.0.29/255.255.255.0", "127.0.0.1", link,
            link, lan, F::GatewayBlocked);
        row("typed gateway 224.0.0.1", gatedHere, "10.77.0.29/255.255.255.0", "224.0.0.1", link,
            link, lan, F::GatewayBlocked);
        row("typed gateway 0.0.0.0", gatedHere, "10.77.0.29/255.255.255.0", "0.0.0.0", link, link,
            lan, F::GatewayZeroTyped);
        row("this computer's address as the gateway", gatedHere, "10.77.0.55/255.255.255.0",
            "10.77.0.5", link, link, lan, F::None);
        row("stored 0.0.0.0 stays no gateway", here, "10.77.0.55/255.255.255.0", "", link, link,
            lan, F::None);
        row("typed gateway outside the new subnet", gatedHere, "10.77.0.55/255.255.255.0",
            "10.77.1.1", link, link, lan, F::GatewayOutsideSubnet);
        row("kept gateway outside the new subnet", gatedHere, "10.77.0.55/255.255.255.255", "",
            link, link, lan, F::GatewayOutsideSubnet);
        row("typed gateway the new subnet's broadcast", gatedHere, "10.77.0.55/255.255.255.0",
            "10.77.0.255", link, link, lan, F::GatewayEdge);
    }
    // Builds a StaticMove and a MoveView from the row's text fields and compares checkMove's fault
    // with the expected one.
    void checkMove()
    {
        QFETCH(QString, device);
        QFETCH(QString, target);
        QFETCH(QString, gateway);
        QFETCH(QString, now);
        QFETCH(QString, then);
        QFETCH(QString, facing);
        QFETCH(Ipv4::MoveFault, fault);
        // "[...]" holds an IPv6 router's address, whose ":" are not
        // separators.
        const auto ipv6 = [](const QString &text) {
            // A bracketed next hop gives its text without the brackets, with the ';' placed by the
            // route lambda turned back into ':'; any other text gives the null string.
            return text.startsWith('[') ? text.mid(1, text.size() - 2).replace(';', ':')
                                        : QString();
        };
        // Takes the text by value because it rewrites it before splitting.
        const auto route = [&ipv6](QString text) {
            KernelRoute route;
            // A static regular expression is compiled once and shared by every call of the lambda.
            static const QRegularExpression bracketed(QStringLiteral(R"(\[[^\]]*\])"));
            // Each "[...]" has its ':' replaced by ';' so the split on ':' below does not cut an
            // IPv6 address; the search resumes after the match, whose length does not change.
            for (QRegularExpressionMatch match = bracketed.match(text); match.hasMatch();
                 match = bracketed.match(text, match.capturedEnd()))
                text.replace(match.capturedStart(), match.capturedLength(),
                             match.captured().replace(':', ';'));
            // Fields: interface, next hop, source, then "default", "local" or destination/prefix,
            // then next hops joined by '+', then the entry's own source.
            const QStringList parts = text.split(':');
            // Empty text means no route: a default KernelRoute is returned, with found left unset.
            if (text.isEmpty())
                return route;
            route.found = true;
            route.interfaceName = parts.at(0);
            route.nextHopIpv6 = ipv6(parts.at(1));
            // "-" means on the link, so nextHop keeps its default; a bracketed IPv6 router fails
            // to parse and also leaves nextHop unchanged.
            if (parts.at(1) != "-")
                Ipv4::parseAddress(parts.at(1), &route.nextHop);
            Ipv4::parseAddress(parts.at(2), &route.source);
            // value() gives an empty string past the end, so short strings leave the later fields
            // at their defaults.
            route.defaultRoute = parts.value(3) == "default";
            route.local = parts.value(3) == "local";
            // A default route matches with prefix 0; "local" and a missing fourth field leave
            // destination and prefix unset.
            if (route.defaultRoute)
                route.prefixLength = 0;
            else if (parts.value(3).contains('/')) {
                Ipv4::parseAddress(parts.value(3).section('/', 0, 0), &route.destination);
                route.prefixLength = parts.value(3).section('/', 1).toInt();
            }
            // The next-hop list is only known when the fifth field was given.
            route.entryKnown = !parts.value(4).isEmpty();
            for (const QString &hop : parts.value(4).split('+', Qt::SkipEmptyParts)) {
                KernelRoute::NextHop next;
                Ipv4::parseAddress(hop.section('@', 0, 0), &next.gateway);
                next.gatewayIpv6 = ipv6(hop.section('@', 0, 0));
                next.interfaceName = hop.section('@', 1);
                // Masking to 16 bits and adding 1 keeps each index between 1 and 65536, and equal
                // names always get equal indexes.
                next.interfaceIndex = int(qHash(next.interfaceName) & 0xFFFF) + 1;
                route.entryNextHops << next;
            }
            // A missing sixth field gives an empty string, and parseAddress on it is expected to
            // fail and leave entrySource unset.
            Ipv4::parseAddress(parts.value(5), &route.entrySource);
            return route;
        };
        Ipv4::MoveView view;
        view.toCurrent = route(now);
        view.toNew = route(then);
        // Text before '|' lists the facing interface's addresses, each "address/prefix"; only
        // these go into view.facing.
        for (const QString &entry : facing.section('|', 0, 0).split(',', Qt::SkipEmptyParts)) {
            quint32 address = 0;
            QVERIFY(Ipv4::parseAddress(entry.section('/', 0, 0), &address));
            view.facing.append({address, entry.section('/', 1).toInt()});
        }
        view.own = view.facing;
        for (const QString &entry : facing.section('|', 1).split(',', Qt::SkipEmptyParts)) {
            quint32 address = 0;
            QVERIFY(Ipv4::parseAddress(entry.section('/', 0, 0), &address));
            view.own.append({address, entry.section('/', 1).toInt()});
        }
        view.own.append({0x7F000001u, 8});
        Ipv4::StaticMove move;
        move.currentAddress = device.section('/', 0, 0);
        // The device's prefix is turned into mask text, so "24" becomes the mask for a /24.
        move.currentMask = Ipv4::maskText(device.section('/', 1, 1).toInt());
        move.currentGateway = device.section('/', 2, 2);
        move.newAddress = target.section('/', 0, 0);
        move.newMask = target.section('/', 1);
        // An empty gateway column keeps the stored gateway and marks it Stored; any text is
        // treated as Typed.
        move.gateway = gateway.isEmpty() ? move.currentGateway : gateway;
        move.origin = gateway.isEmpty() ? Ipv4::GatewayOrigin::Stored : Ipv4::GatewayOrigin::Typed;
        QCOMPARE(int(Ipv4::checkMove(move, view)), int(fault));
    }

    // A gateway alone goes to the present address before any reboot: only
    // the gateway is checked, whatever the routes.
    void gatewayAloneIsNotAMove()
    {
        // The same address and mask, with addressStep false, so only the gateway changes.
        Ipv4::StaticMove move;
        move.currentAddress = move.newAddress = QStringLiteral("10.77.5.29");
        move.currentMask = move.newMask = QStringLiteral("255.255.255.0");
        move.currentGateway = QStringLiteral("10.77.5.1");
        move.gateway = QStringLiteral("10.77.5.254");
        move.origin = Ipv4::GatewayOrigin::Typed;
        move.addressStep = false;
        // An empty view with no routes still gives None, so routes are not read when there is no
        // address step.
        QCOMPARE(int(Ipv4::checkMove(move, {})), int(Ipv4::MoveFault::None));
        move.gateway = QStringLiteral("10.77.6.254");
        QCOMPARE(int(Ipv4::checkMove(move, {})), int(Ipv4::MoveFault::GatewayOutsideSubnet));
    }

    // A device behind the router 10.77.60.1 of this computer (10.77.60.5),
    // or one that this computer reaches on its link (10.77.0.5/24, or a
    // source outside the device's subnet by an on-link route), or one
    // reached by a route with two next hops (each flow takes one, from
    // either source): its answers pass its gateway when it has one and a
    // source may lie outside its present subnet. What cannot be read
    // counts as passing.
    void answersThroughGateway_data()
    {
        QTest::addColumn<QString>("device"); // address/prefix/gateway
        QTest::addColumn<QString>("source"); // the kernel's; "ecmp A B": a multipath entry
        QTest::addColumn<bool>("through");
        QTest::newRow("behind a router, with a gateway") << "10.77.61.6/24/10.77.61.1"
                                                         << "10.77.60.5" << true;
        QTest::newRow("behind a router, no gateway (only a translating router answers)")
            << "10.77.61.6/24/0.0.0.0"
            << "10.77.60.5" << false;
        QTest::newRow("on the link, in its subnet") << "10.77.0.29/24/10.77.0.1"
                                                    << "10.77.0.5" << false;
        QTest::newRow("on the link by a route, this computer outside its subnet")
            << "10.50.0.20/24/10.50.0.1"
            << "10.77.0.5" << true;
        QTest::newRow("a multipath entry, one source outside its subnet")
            << "10.77.0.29/24/10.77.0.1"
            << "ecmp 10.77.0.5 10.77.9.5" << true;
        // A prefix of 33 is past the 32 bits of an address.
        QTest::newRow("a mask that does not read") << "10.77.0.29/33/10.77.0.1"
                                                   << "10.77.0.5" << true;
        // An empty source column leaves toCurrent.found false.
        QTest::newRow("no route to it") << "10.77.0.29/24/10.77.0.1"
                                        << "" << true;
    }
    void answersThroughGateway()
    {
        QFETCH(QString, device);
        QFETCH(QString, source);
        QFETCH(bool, through);
        Ipv4::StaticMove move;
        move.currentAddress = move.newAddress = device.section('/', 0, 0);
        move.currentMask = move.newMask = Ipv4::maskText(device.section('/', 1, 1).toInt());
        move.currentGateway = device.section('/', 2, 2);
        move.gateway = QStringLiteral("10.77.61.253");
        move.origin = Ipv4::GatewayOrigin::Typed;
        move.addressStep = false;
        Ipv4::MoveView view;
        // A plain source gives one word; "ecmp A B" gives three, with the multipath marker first.
        const QStringList sources = source.split(' ', Qt::SkipEmptyParts);
        view.toCurrent.found = !sources.isEmpty();
        view.toCurrent.interfaceName = QStringLiteral("eth0");
        // The source comes from the second word when there are several, so an ecmp row uses its
        // first listed source.
        Ipv4::parseAddress(sources.value(sources.size() > 1 ? 1 : 0), &view.toCurrent.source);
        // Each listed source becomes one next hop, on eth0, eth1 and so on, and one /24 address of
        // this computer.
        if (sources.value(0) == "ecmp") {
            for (int i = 1; i < sources.size(); ++i) {
                KernelRoute::NextHop hop;
                hop.interfaceName = QStringLiteral("eth%1").arg(i - 1);
                view.toCurrent.entryNextHops << hop;
                quint32 address = 0;
                Ipv4::parseAddress(sources.at(i), &address);
                view.own.append({address, 24});
            }
            view.toCurrent.entryKnown = true;
        }
        // The device does not move, so the route to the new address is the same as the route to
        // the present one.
        view.toNew = view.toCurrent;
        QCOMPARE(Ipv4::answersThroughGateway(move, view), through);
    }

    // Who is known to be at a new gateway, so that its echo proves no
    // router (measured: a device behind a router at 10.77.61.6/24, saved to
    // 10.77.61.9 with gateway 10.77.61.6, answered the probe itself and was
    // lost). The present address counts only when the address step leaves
    // it; kept, checkMove refuses it as the device's own address.
    void knownGatewayHolder_data()
    {
        QTest::addColumn<QString>("to");      // new address/mask; empty: no address step
        QTest::addColumn<QString>("gateway"); // typed
        QTest::addColumn<int>("holder");
        QTest::addColumn<int>("fault"); // checkMove's
        using H = Ipv4::GatewayHolder;
        using F = Ipv4::MoveFault;
        // The typed gateway is the device's present address, which the address step leaves free.
        QTest::newRow("measured: a new address, the present one as gateway")
            << "10.77.61.9/255.255.255.0"
            << "10.77.61.6" << int(H::DeviceItself) << int(F::None);
        // Leading zeros do not hide the present address, since the strict parse accepts them.
        QTest::newRow("the present address written with leading zeros")
            << "10.77.61.9/255.255.255.0"
            << "010.077.061.006" << int(H::DeviceItself) << int(F::None);
        QTest::newRow("a new mask alone, the present address as gateway")
            << "10.77.61.6/255.255.255.128"
            << "10.77.61.6" << int(H::Unknown) << int(F::GatewayIsAddress);
        QTest::newRow("no address step, the present address as gateway")
            << ""
            << "10.77.61.6" << int(H::Unknown) << int(F::GatewayIsAddress);
        QTest::newRow("a new address, a router as gateway")
            << "10.77.61.9/255.255.255.0"
            << "10.77.61.253" << int(H::Unknown) << int(F::None);
        QTest::newRow("a new address, another device's as gateway")
            << "10.77.61.9/255.255.255.0"
            << "10.77.61.77" << int(H::OtherHost) << int(F::None);
        QTest::newRow("a new address, this computer's as gateway")
            << "10.77.61.9/255.255.255.0"
            << "10.77.61.250" << int(H::ThisComputer) << int(F::None);
        QTest::newRow("the gateway alone, another device's")
            << ""
            << "10.77.61.77" << int(H::OtherHost) << int(F::None);
    }
    // Checks knownGatewayHolder and checkMove for each typed gateway on a device behind the router
    // 10.77.60.1.
    void knownGatewayHolder()
    {
        QFETCH(QString, to);
        QFETCH(QString, gateway);
        QFETCH(int, holder);
        QFETCH(int, fault);
        Ipv4::StaticMove move;
        move.currentAddress = QStringLiteral("10.77.61.6");
        move.currentMask = QStringLiteral("255.255.255.0");
        move.currentGateway = QStringLiteral("10.77.61.1");
        // An empty "to" means no address step, and the present address and mask are kept.
        move.addressStep = !to.isEmpty();
        move.newAddress = to.isEmpty() ? move.currentAddress : to.section('/', 0, 0);
        move.newMask = to.isEmpty() ? move.currentMask : to.section('/', 1, 1);
        move.gateway = gateway;
        move.origin = Ipv4::GatewayOrigin::Typed;
        // Another device of the project.
        move.heldElsewhere = [](quint32 address) { return Ipv4::text(address) == "10.77.61.77"; };
        // Behind the router 10.77.60.1 of this computer (10.77.60.5), which
        // also has 10.77.61.250.
        Ipv4::MoveView view;
        KernelRoute routed;
        routed.found = true;
        routed.interfaceName = QStringLiteral("ovxup0");
        Ipv4::parseAddress(QStringLiteral("10.77.60.1"), &routed.nextHop);
        Ipv4::parseAddress(QStringLiteral("10.77.60.5"), &routed.source);
        Ipv4::parseAddress(QStringLiteral("10.77.61.0"), &routed.destination);
        routed.prefixLength = 24;
        view.toCurrent = view.toNew = routed;
        view.own.append({routed.source, 24});
        quint32 extra = 0;
        Ipv4::parseAddress(QStringLiteral("10.77.61.250"), &extra);
        view.own.append({extra, 32});
        quint32 typed = 0;
        // Every row's gateway must parse, or the holder check below would run with 0.
        QVERIFY(Ipv4::parseAddress(gateway, &typed));
        QCOMPARE(int(Ipv4::knownGatewayHolder(move, view, typed)), holder);
        QCOMPARE(int(Ipv4::checkMove(move, view)), fault);
    }

    // The refusal of a move behind a router advises the gateway alone
    // first only as a condition, and never names an address this computer
    // knows to be held: the device's present gateway (a router holds it,
    // measured: 10.78.0.254 typed for the device, which was lost after the
    // advice was followed), this computer's, another device's.
    void behindRouterAdvice_data()
    {
        QTest::addColumn<QString>("device"); // address/prefix/gateway
        QTest::addColumn<QString>("target"); // address/mask/gateway
        QTest::addColumn<QString>("held");   // known held by another device
        QTest::addColumn<QString>("own");    // another address of this computer
        QTest::addColumn<QString>("said");
        QTest::addColumn<QString>("unsaid");
        // %1 is filled in with the new gateway in the first row; the said and unsaid texts are
        // checked as substrings.
        const QString first = QStringLiteral(
            "If %1 is the router that carries this computer's traffic to the device, save it "
            "alone first: it is sent only when it answers.");
        QTest::newRow("a narrower subnet and a new gateway: the gateway first, if it is one")
            << "10.77.61.6/24/10.77.61.1"
            << "10.77.61.130/255.255.255.128/10.77.61.129"
            << ""
            << "" << first.arg("10.77.61.129") << "Open Web Page";
        QTest::newRow("measured: the address is the present gateway")
            << "10.78.0.21/24/10.78.0.254"
            << "10.78.0.254/255.255.255.0/10.78.0.1"
            << ""
            << ""
            << "10.78.0.254 is the device's present gateway, so a router holds it already"
            << "alone first";
        QTest::newRow("the address is another device's")
            << "10.77.61.6/24/10.77.61.1"
            << "10.77.61.130/255.255.255.128/10.77.61.129"
            << "10.77.61.130"
            << ""
            << "Another device of the project has 10.77.61.130, or a move is giving it to one"
            << "alone first";
        // When the new gateway is known to be held, the advice leaves out the gateway-first step.
        QTest::newRow("the gateway is another device's")
            << "10.77.61.6/24/10.77.61.1"
            << "10.77.61.130/255.255.255.128/10.77.61.129"
            << "10.77.61.129"
            << ""
            << "Open Web Page"
            << "alone first";
        QTest::newRow("the gateway is this computer's")
            << "10.77.61.6/24/10.77.61.1"
            << "10.77.61.130/255.255.255.128/10.77.61.129"
            << ""
            << "10.77.61.129"
            << "Open Web Page"
            << "alone first";
    }
    // Asserts that the move is refused as BehindRouter, then checks the advice text for what it
    // must and must not say.
    void behindRouterAdvice()
    {
        QFETCH(QString, device);
        QFETCH(QString, target);
        QFETCH(QString, held);
        QFETCH(QString, own);
        QFETCH(QString, said);
        QFETCH(QString, unsaid);
        Ipv4::StaticMove move;
        move.currentAddress = device.section('/', 0, 0);
        move.currentMask = Ipv4::maskText(device.section('/', 1, 1).toInt());
        move.currentGateway = device.section('/', 2, 2);
        move.newAddress = target.section('/', 0, 0);
        move.newMask = target.section('/', 1, 1);
        move.gateway = target.section('/', 2, 2);
        move.origin = Ipv4::GatewayOrigin::Typed;
        // The lambda copies held, so it stays valid after the row's variables are gone; an empty
        // held matches no address.
        move.heldElsewhere = [held](quint32 address) { return Ipv4::text(address) == held; };
        Ipv4::MoveView view;
        KernelRoute routed;
        routed.found = true;
        routed.interfaceName = QStringLiteral("ovxup0");
        Ipv4::parseAddress(QStringLiteral("10.77.60.1"), &routed.nextHop);
        Ipv4::parseAddress(QStringLiteral("10.77.60.5"), &routed.source);
        // The route's destination is the /24 of the present address: its first three octets
        // followed by ".0".
        Ipv4::parseAddress(move.currentAddress.section('.', 0, 2) + ".0", &routed.destination);
        routed.prefixLength = 24;
        view.toCurrent = view.toNew = routed;
        view.own.append({routed.source, 24});
        quint32 extra = 0;
        if (Ipv4::parseAddress(own, &extra))
            view.own.append({extra, 32});
        QCOMPARE(int(Ipv4::checkMove(move, view)), int(Ipv4::MoveFault::BehindRouter));
        // The text is built from the same move and view that checkMove refused.
        const QString text =
            NetworkSettingsText::moveFaultText(Ipv4::MoveFault::BehindRouter, move, view);
        // qPrintable puts the whole text into the failure message.
        QVERIFY2(text.contains(said), qPrintable(text));
        QVERIFY2(!text.contains(unsaid), qPrintable(text));
    }

    // subnetText joins the masked network address and the prefix; a mask with a hole or a
    // three-part address gives the null string.
    void subnetText()
    {
        QCOMPARE(Ipv4::subnetText("10.77.2.55", "255.255.255.0"), QString("10.77.2.0/24"));
        QCOMPARE(Ipv4::subnetText("10.77.2.55", "255.255.255.255"), QString("10.77.2.55/32"));
        QCOMPARE(Ipv4::subnetText("10.77.2.55", "255.0.255.0"), QString());
        QCOMPARE(Ipv4::subnetText("10.77.2", "255.255.255.0"), QString());
    }
};

// Starts only a QCoreApplication, so no display is needed; the .moc include supplies the
// meta-object code for a Q_OBJECT class defined in a .cpp file.
QTEST_GUILESS_MAIN(TestIpv4Text)
#include "test_ipv4_text.moc"

#include "app/services/GeneralUtilities.h"

#include <QTest>

class TestNeighbourTable : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        GeneralUtilities::setNeighbourTablePath(OVEXA_SOURCE_DIR
                                                "/tests/netutil/fixtures/neighbour_table.txt");
    }
    void cleanupTestCase() { GeneralUtilities::setNeighbourTablePath(QString()); }

    void lookUp_data()
    {
        QTest::addColumn<QString>("mac");
        QTest::addColumn<QStringList>("expected");
        // Complete entries only (flag 0x2), in table order; the incomplete .21
        // has the same MAC but is left out.
        const QStringList both{"192.168.7.20", "10.9.0.4"};
        QTest::newRow("lower case with colons") << "00:1a:2b:3c:4d:5e" << both;
        QTest::newRow("upper case with dashes") << "00-1A-2B-3C-4D-5E" << both;
        QTest::newRow("bare hex") << "001A2B3C4D5E" << both;
        QTest::newRow("another device") << "00:1a:2b:3c:4d:5f" << QStringList{"192.168.7.30"};
        QTest::newRow("unknown") << "00:1a:2b:3c:4d:00" << QStringList{};
        QTest::newRow("empty matches nothing") << "" << QStringList{};
        QTest::newRow("part of a MAC matches nothing") << "4d:5e" << QStringList{};
        QTest::newRow("zero MAC of incomplete rows") << "00:00:00:00:00:00" << QStringList{};
        QTest::newRow("not a MAC") << "0x2" << QStringList{};
    }
    void lookUp()
    {
        QFETCH(QString, mac);
        QFETCH(QStringList, expected);
        QCOMPARE(GeneralUtilities::getIPAddressesFromArpTable(mac), expected);
    }

    void missingTableGivesNothing()
    {
        GeneralUtilities::setNeighbourTablePath(OVEXA_BINARY_DIR "/no-such-table");
        QVERIFY(GeneralUtilities::getIPAddressesFromArpTable("00:1a:2b:3c:4d:5e").isEmpty());
        initTestCase();
    }
};

QTEST_GUILESS_MAIN(TestNeighbourTable)
#include "test_neighbour_table.moc"

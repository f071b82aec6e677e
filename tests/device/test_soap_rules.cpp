#include "device/WebServiceRequestHandler.h"

#include <QTest>

// The frame's pure rules: the device status of a result, masks and prefix
// lengths.
class TestSoapRules : public QObject
{
    Q_OBJECT

private slots:
    void deviceStatus()
    {
        const QList<QPair<int, int>> table = {{0, 2},    {28, 3},   {500, 3}, {-1, 3}, {401, 5},
                                              {1, 4},    {2, 4},    {3, 4},   {6, 4},  {404, 4},
                                              {1008, 4}, {1016, 4}, {200, 4}};
        for (const auto &[code, status] : table)
            QCOMPARE(WebServiceRequestHandler::toDeviceStatus(code), status);
    }

    void prefixFromMask_data()
    {
        QTest::addColumn<QString>("mask");
        QTest::addColumn<int>("prefix");
        QTest::newRow("24") << "255.255.255.0" << 24;
        QTest::newRow("17") << "255.255.128.0" << 17;
        QTest::newRow("0") << "0.0.0.0" << 0;
        QTest::newRow("32") << "255.255.255.255" << 32;
        QTest::newRow("hole") << "255.0.255.0" << -1;
        QTest::newRow("three parts") << "255.255.255" << -1;
        QTest::newRow("five parts") << "255.255.255.0.0" << -1;
        QTest::newRow("empty part counts 0") << "255.255..0" << 16;
        QTest::newRow("only the low 8 bits") << "256.0.0.0" << 0;
        QTest::newRow("no numbers") << "a.b.c.d" << 0;
        QTest::newRow("ones after a zero") << "254.1.0.0" << -1;
        QTest::newRow("empty text") << "" << -1;
    }
    void prefixFromMask()
    {
        QFETCH(QString, mask);
        QFETCH(int, prefix);
        QCOMPARE(WebServiceRequestHandler::prefixLengthFromMask(mask), prefix);
    }

    void maskFromPrefix_data()
    {
        QTest::addColumn<int>("prefix");
        QTest::addColumn<QString>("mask");
        QTest::newRow("24") << 24 << "255.255.255.0";
        QTest::newRow("20") << 20 << "255.255.240.0";
        QTest::newRow("22") << 22 << "255.255.252.0";
        QTest::newRow("7") << 7 << "254.0.0.0";
        QTest::newRow("0") << 0 << "0.0.0.0";
        QTest::newRow("32") << 32 << "255.255.255.255";
        QTest::newRow("33 is no mask") << 33 << QString();
        QTest::newRow("-1 is no mask") << -1 << QString();
    }
    void maskFromPrefix()
    {
        QFETCH(int, prefix);
        QFETCH(QString, mask);
        QCOMPARE(WebServiceRequestHandler::maskFromPrefixLength(prefix), mask);
    }

    // Every prefix length survives the way to a mask and back.
    void roundTrip()
    {
        for (int prefix = 0; prefix <= 32; ++prefix)
            QCOMPARE(WebServiceRequestHandler::prefixLengthFromMask(
                         WebServiceRequestHandler::maskFromPrefixLength(prefix)),
                     prefix);
    }
};

QTEST_GUILESS_MAIN(TestSoapRules)
#include "test_soap_rules.moc"

#include "device/WebServiceRequestHandler.h"
#include "device/soap/SoapAnswerCheck.h"
#include "device/soap/SoapResult.h"

#include <QTest>

// The frame's pure rules: the device status of a result, masks and prefix
// lengths, the namespace rules of an answer.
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
    void answerNamespaces_data()
    {
        QTest::addColumn<QByteArray>("received");
        QTest::addColumn<int>("code");
        const QByteArray ok = "HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\n";
        const QByteArray envelope =
            "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\">"
            "<s:Header><x/></s:Header><s:Body>";
        QTest::newRow("service element")
            << ok + envelope + "<a:R xmlns:a=\"urn:svc\"/></s:Body>" << 0;
        QTest::newRow("other namespace")
            << ok + envelope + "<a:R xmlns:a=\"urn:x\"/></s:Body>" << 3;
        QTest::newRow("fault") << ok + envelope + "<s:Fault/></s:Body>" << 0;
        QTest::newRow("envelope elsewhere")
            << ok + "<e:Envelope xmlns:e=\"urn:e\"><e:Body/></e:Envelope>" << 39;
        QTest::newRow("no envelope") << ok + "<html/>" << 0;
        QTest::newRow("not XML") << ok + "oops" << 0;
        QTest::newRow("after 100 Continue, chunked")
            << "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nTransfer-Encoding: "
               "chunked\r\n\r\n" +
                   QByteArray::number((envelope + "<a:R xmlns:a=\"urn:x\"/></s:Body>").size(), 16) +
                   "\r\n" + envelope + "<a:R xmlns:a=\"urn:x\"/></s:Body>\r\n0\r\n\r\n"
            << 3;
        // Chunk sizes are the device's: a size near or past the integer
        // limits fails as an unreadable answer instead of wrapping around.
        const QByteArray chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
        const QByteArray serviceBody = envelope + "<a:R xmlns:a=\"urn:svc\"/></s:Body>";
        for (const char *size : {"7fffffff", "ffffffffffffffff", "100001"})
            QTest::addRow("chunk size %s", size)
                << chunked + size + "\r\n" + serviceBody + "\r\n0\r\n\r\n"
                << int(SoapResult::UnreadableAnswer);
        QTest::newRow("chunk of the largest answer")
            << chunked + QByteArray::number(serviceBody.size(), 16) + "\r\n" + serviceBody +
                   "\r\n100000\r\n" + QByteArray(8, ' ') + "\r\n0\r\n\r\n"
            << 0;
    }
    void answerNamespaces()
    {
        QFETCH(QByteArray, received);
        QFETCH(int, code);
        QCOMPARE(SoapAnswerCheck::check(received, "urn:svc"), code);
    }
};

QTEST_GUILESS_MAIN(TestSoapRules)
#include "test_soap_rules.moc"

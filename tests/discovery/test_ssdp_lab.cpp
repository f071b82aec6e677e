#include "support/DatabaseFixture.h"
#include "support/PrivateNetwork.h"
#include "support/SimulatedDevice.h"

#include "app/base/Timing.h"
#include "discovery/DiscoveryProcessor.h"
#include "discovery/UPnP.h"
#include "request/command/CommandId.h"
#include "request/command/DeviceRequestThread.h"

#include <QMutex>
#include <QTest>

#include <memory>

// The SSDP search of the discovery processor among the lab's simulated
// devices (run through scripts/lab): the program's bridge carries two more
// addresses, so every search goes out three times. The add-device worker is
// stood in for by one that records what it was given.
namespace {

QMutex recordedMutex;
QList<Command> recorded;

class RecordingWorker : public DeviceRequestThread
{
protected:
    void execute() override
    {
        QMutexLocker locker(&recordedMutex);
        recorded << command;
    }
};

class RecordingProcessor : public DiscoveryProcessor
{
protected:
    DeviceRequestThread *createWorker() override { return new RecordingWorker; }
};

} // namespace

class TestSsdpLab : public QObject
{
    Q_OBJECT

    DatabaseFixture m_db;
    std::vector<std::unique_ptr<SimulatedDevice>> m_devices;
    QStringList m_localAddresses;

    static QStringList recordedAddresses()
    {
        QMutexLocker locker(&recordedMutex);
        QStringList addresses;
        for (const Command &c : std::as_const(recorded))
            addresses << c.deviceRecord().deviceInfo().ipAddress();
        addresses.sort();
        return addresses;
    }

private slots:
    void initTestCase()
    {
        if (!SimulatedDevice::inLab())
            SKIP_WITHOUT_NETWORK("runs inside scripts/lab");
        const QString subnet = qEnvironmentVariable("LAB_SUBNET").section('.', 0, 2);
        m_localAddresses = {qEnvironmentVariable("LAB_PROGRAM_ADDR"), subnet + ".201",
                            subnet + ".202"};
        QString why;
        for (int i = 1; i <= 2; ++i)
            QVERIFY2(PrivateNetwork::ip(
                         {"addr", "add", m_localAddresses[i] + "/24", "dev", "labbr0"}, &why),
                     qPrintable(why));
        const int count = qEnvironmentVariableIntValue("LAB_DEVICES");
        QVERIFY(count >= 3);
        for (int i = 1; i <= count; ++i) {
            m_devices.push_back(std::make_unique<SimulatedDevice>());
            QVERIFY2(m_devices.back()->attachLab(i, &why), qPrintable(why));
        }
        // Every fourth device answers each search three times; the last one
        // names the one before it, which does not answer the search at all.
        for (int i = 0; i < count; i += 4)
            QVERIFY(m_devices[i]->set({{"ssdp_repeat", 3}}));
        SimulatedDevice &named = *m_devices[count - 2];
        QVERIFY(named.set({{"ssdp_variant", "silent"}}));
        QVERIFY(m_devices[count - 1]->set(
            {{"ssdp_location",
              QStringLiteral("http://%1:49152/description.xml").arg(named.address())}}));
        for (auto &device : m_devices)
            device->mark();
        QVERIFY(m_db.setUp());
        QVERIFY(DatabaseFixture::makeProject("lab") > 0);
    }
    void cleanupTestCase()
    {
        if (SimulatedDevice::inLab())
            m_db.tearDown();
    }

    void everyDeviceOnceEveryAddressOnce()
    {
        const int count = int(m_devices.size());
        RecordingProcessor processor;
        Command init;
        init.setCommandId(CommandId::InitApp);
        QCOMPARE(processor.processRequest(init), 0);
        // The devices answer within their largest delay (50 ms by default).
        QTRY_COMPARE_WITH_TIMEOUT(recordedAddresses().size(), count - 2, 10000);
        QTest::qWait(500);
        Command close;
        close.setCommandId(CommandId::CloseApplication);
        processor.processRequest(close);

        QStringList expected;
        for (int i = 0; i < count - 2; ++i)
            expected << m_devices[i]->address();
        expected.sort();
        QCOMPARE(recordedAddresses(), expected);

        QStringList clients;
        for (const QString &local : std::as_const(m_localAddresses))
            clients << local + ":20000";
        clients.sort();
        for (auto &device : m_devices) {
            QStringList seen;
            for (const QJsonObject &entry : device->log("ssdp")) {
                QCOMPARE(entry.value("body").toString().toLatin1(), UPnP::searchRequest());
                QVERIFY(!entry.contains("shape_error"));
                seen << entry.value("client").toString();
            }
            seen.sort();
            QCOMPARE(seen, clients);
        }
        // The device named by another's answer was never asked anything.
        QVERIFY(m_devices[count - 2]->log("request").isEmpty());
    }

    // With the real add-device workers: every device that answered is stored
    // exactly once, however often it answered; neither the one whose answer
    // names another nor the one it names is stored.
    void everyDeviceStoredOnce()
    {
        const int count = int(m_devices.size());
        DiscoveryProcessor processor;
        Command init;
        init.setCommandId(CommandId::InitApp);
        QCOMPARE(processor.processRequest(init), 0);
        QTRY_COMPARE_WITH_TIMEOUT(m_db.count("SELECT COUNT(*) FROM Device"), count - 2, 60000);
        QTest::qWait(500);
        Command close;
        close.setCommandId(CommandId::CloseApplication);
        processor.processRequest(close);

        QCOMPARE(m_db.count("SELECT COUNT(*) FROM Device"), count - 2);
        QCOMPARE(m_db.count("SELECT COUNT(DISTINCT MACAddress) FROM Device"), count - 2);
        for (int i = 0; i < count; ++i)
            QCOMPARE(m_db.count("SELECT COUNT(*) FROM Device WHERE IPAddress = ?",
                                {m_devices[size_t(i)]->address()}),
                     i >= count - 2 ? 0 : 1);
    }
};

QTEST_GUILESS_MAIN(TestSsdpLab)
#include "test_ssdp_lab.moc"

#include "support/DatabaseFixture.h"
#include "support/PrivateNetwork.h"

#include "app/base/Timing.h"
#include "discovery/UpdateDeviceStatus.h"
#include "discovery/icmp/IcmpPing.h"
#include "request/command/Enumerations.h"

#include <QMutex>
#include <QSignalSpy>
#include <QTest>

#include <functional>

// The reachability sweep against a project database made from the schema, in
// the test's own network namespace: 127.0.0.x answers echo requests, every
// 10.77.0.x is routed into loopback and dropped there (silent).
class TestReachabilitySweep : public QObject
{
    Q_OBJECT

    DatabaseFixture m_db;
    const std::shared_ptr<const Timing> m_fast = std::make_shared<ScaledTiming>(0.05);
    QMutex m_mutex;
    QStringList m_pinged;
    std::function<void(const QString &)> m_onSend;
    int m_projects = 0;

    QStringList pinged()
    {
        QMutexLocker locker(&m_mutex);
        QStringList list = m_pinged;
        list.sort();
        return list;
    }

    // A fresh project (the current one) for each case.
    void newProject(bool offlineCountsAsProblem)
    {
        QVERIFY(DatabaseFixture::makeProject(QStringLiteral("sweep%1").arg(++m_projects)) > 0);
        ProjectParameters parameters = GeneralUtilities::projectParameters();
        parameters.setOfflineStatus(offlineCountsAsProblem);
        GeneralUtilities::setProjectParameters(parameters);
        QMutexLocker locker(&m_mutex);
        m_pinged.clear();
    }

    int m_serial = 0;

    // `label` only names the device; its MAC address is unique in the file.
    int addDevice(const QString &address, int status, int label)
    {
        const int serial = ++m_serial;
        Command c;
        DeviceRecord record = c.deviceRecord();
        DeviceInfo info = record.deviceInfo();
        info.setIpAddress(address);
        info.setDeviceName(QStringLiteral("cam %1").arg(label));
        info.setMacAddress(QStringLiteral("02:00:00:00:%1:%2")
                               .arg(serial / 256, 2, 16, QLatin1Char('0'))
                               .arg(serial % 256, 2, 16, QLatin1Char('0')));
        record.setDeviceInfo(info);
        record.setStatus(status);
        record.setIsDeviceConfigureFailed(true);
        c.setDeviceRecord(record);
        if (DatabaseController().InsertDevice(c) != 0)
            return 0;
        return c.deviceId();
    }

    int status(int id) const
    {
        return m_db.count("SELECT DeviceStatusID FROM Device WHERE DeviceID = ?", {id});
    }

    int offlineRows() const
    {
        return m_db.count("SELECT COUNT(*) FROM ErrorEventLog WHERE ModuleTypeId = 1 AND "
                          "ProjectId = ? AND Description LIKE '%cannot be reached%'",
                          {GeneralUtilities::projectParameters().projectId()});
    }

    static void sweep(UpdateDeviceStatus &sweeper)
    {
        sweeper.startSweep();
        QVERIFY(sweeper.wait(20000));
    }

private slots:
    void initTestCase()
    {
        ENTER_PRIVATE_NETWORK_OR_SKIP("10.77.0.0/24");
        QVERIFY(m_db.setUp());
        Timing::setInstance(m_fast);
        IcmpPing::setSendObserver([this](const QString &address) {
            {
                QMutexLocker locker(&m_mutex);
                m_pinged << address;
            }
            if (m_onSend)
                m_onSend(address);
        });
    }
    void cleanupTestCase()
    {
        IcmpPing::setSendObserver({});
        Timing::setInstance(nullptr);
        m_db.tearDown();
    }

    // Every status once answering and once silent: only 2, 3, 4 and 5 are
    // pinged; each transition is stored once, with one row and one signal.
    void statusTable_data()
    {
        QTest::addColumn<bool>("offlineCountsAsProblem");
        QTest::newRow("offline is a problem") << true;
        QTest::newRow("offline is no problem") << false;
    }
    void statusTable()
    {
        QFETCH(bool, offlineCountsAsProblem);
        newProject(offlineCountsAsProblem);
        QMap<int, int> answering, silent; // status -> device id
        for (int s = 0; s <= 8; ++s) {
            answering[s] = addDevice(QStringLiteral("127.0.0.%1").arg(10 + s), s, 2 * s + 1);
            silent[s] = addDevice(QStringLiteral("10.77.0.%1").arg(10 + s), s, 2 * s + 2);
            QVERIFY(answering[s] && silent[s]);
        }
        UpdateDeviceStatus sweeper;
        QSignalSpy offline(&sweeper, &UpdateDeviceStatus::notifyStatusOffline);
        QSignalSpy online(&sweeper, &UpdateDeviceStatus::notifyStatusOnline);
        sweep(sweeper);

        QCOMPARE(pinged(), QStringList({"10.77.0.12", "10.77.0.13", "10.77.0.14", "10.77.0.15",
                                        "127.0.0.12", "127.0.0.13", "127.0.0.14", "127.0.0.15"}));
        for (int s = 0; s <= 8; ++s) {
            const bool watched = s == 2 || s == 4 || s == 5;
            QCOMPARE(status(silent[s]), watched ? int(DeviceStatus::Offline) : s);
            QCOMPARE(status(answering[s]), s == 3 ? int(DeviceStatus::Checking) : s);
        }
        QCOMPARE(offlineRows(), 3);
        QTRY_COMPARE(offline.size(), 3);
        for (const auto &signal : std::as_const(offline)) {
            const DeviceRecord record = signal.at(0).value<Command>().deviceRecord();
            QCOMPARE(record.status(), int(DeviceStatus::Offline));
            QVERIFY(record.isOffline());
            QVERIFY(!record.deviceInfo().jpegImage());
            QVERIFY(!record.isDeviceConfigureFailed());
            QCOMPARE(record.isProblemDevice(), offlineCountsAsProblem);
        }
        QCOMPARE(online.size(), 1);
        QCOMPARE(online.first().at(0).value<Command>().deviceId(), answering[3]);
        QCOMPARE(online.first().at(0).value<Command>().deviceRecord().status(),
                 int(DeviceStatus::Checking));

        // The next sweep: the silent ones are offline already, the returning
        // one waits for its refresh; nothing is written.
        offline.clear();
        online.clear();
        sweep(sweeper);
        QCOMPARE(offlineRows(), 3);
        QCOMPARE(offline.size(), 0);
        QCOMPARE(online.size(), 0);
        QCOMPARE(status(answering[3]), int(DeviceStatus::Checking));
    }

    // Another writer changes a device while its echo is out: its name
    // survives the offline mark, and a device it made busy is left alone.
    void concurrentWriterWins()
    {
        newProject(false);
        const int renamed = addDevice("10.77.0.40", DeviceStatus::Online, 100);
        const int madeBusy = addDevice("10.77.0.41", DeviceStatus::Online, 101);
        // Runs on the sweep's thread, so it writes through the program's own
        // per-thread connection.
        m_onSend = [&](const QString &address) {
            Command c;
            if (address == "10.77.0.40") {
                c.setDeviceId(renamed);
                DatabaseController().updateDeviceWith(c, [](DeviceRecord &r) {
                    DeviceInfo info = r.deviceInfo();
                    info.setDeviceName("renamed");
                    r.setDeviceInfo(info);
                });
            }
            if (address == "10.77.0.41") {
                c.setDeviceId(madeBusy);
                DatabaseController().updateDeviceWith(
                    c, [](DeviceRecord &r) { r.setStatus(DeviceStatus::OperationRunning); });
            }
        };
        UpdateDeviceStatus sweeper;
        QSignalSpy offline(&sweeper, &UpdateDeviceStatus::notifyStatusOffline);
        sweep(sweeper);
        m_onSend = nullptr;
        QCOMPARE(status(renamed), int(DeviceStatus::Offline));
        QCOMPARE(
            m_db.value("SELECT DeviceName FROM Device WHERE DeviceID = ?", {renamed}).toString(),
            QString("renamed"));
        QCOMPARE(status(madeBusy), int(DeviceStatus::OperationRunning));
        QCOMPARE(offlineRows(), 1);
        QTRY_COMPARE(offline.size(), 1);
    }

    // Many devices, more than are pinged at once: every one is decided; a
    // stop lets the echo in flight end and starts no more.
    void manyDevicesAndStop()
    {
        newProject(false);
        for (int i = 0; i < 200; ++i)
            QVERIFY(
                addDevice(QStringLiteral("10.77.0.%1").arg(50 + i), DeviceStatus::Online, 200 + i));
        QVERIFY(addDevice("127.0.0.99", DeviceStatus::Online, 199));
        UpdateDeviceStatus sweeper;
        sweep(sweeper);
        QCOMPARE(pinged().size(), 201);
        QCOMPARE(offlineRows(), 200);

        newProject(false);
        for (int i = 0; i < 20; ++i)
            QVERIFY(
                addDevice(QStringLiteral("10.77.0.%1").arg(50 + i), DeviceStatus::Online, 400 + i));
        m_onSend = [&](const QString &) { sweeper.stop(); };
        sweep(sweeper);
        m_onSend = nullptr;
        QCOMPARE(pinged().size(), 1);
        QCOMPARE(offlineRows(), 1);
    }
};

QTEST_GUILESS_MAIN(TestReachabilitySweep)
#include "test_reachability_sweep.moc"

// Refresh, DHCP switch and credential change end to end through the
// Controller among the lab's devices (run through scripts/lab).

#include "LabDevices.h"

#include "app/Timing.h"
#include "request/Controller.h"

#include <QTest>

class TestDeviceLab : public QObject
{
    Q_OBJECT

    DatabaseFixture m_db;
    std::unique_ptr<ScaledTiming> m_timing;
    std::vector<std::unique_ptr<SimulatedDevice>> m_devices;
    QList<int> m_ids;

    QVariant column(const char *name, int deviceId) const
    {
        return m_db.value(
            QStringLiteral("SELECT %1 FROM Device WHERE DeviceID = ?").arg(QLatin1String(name)),
            {deviceId});
    }

private slots:
    void initTestCase()
    {
        if (!SimulatedDevice::inLab())
            QSKIP("runs inside scripts/lab");
        const double scale = qEnvironmentVariable("LAB_TIME_SCALE").toDouble();
        m_timing = std::make_unique<ScaledTiming>(scale > 0 ? scale / 1000 : 1);
        Timing::setInstance(m_timing.get());
        QVERIFY(DeviceWorkFixture::prepareProject(m_db, "lab"));
        QString why;
        QVERIFY2(LabDevices::storeAll(m_devices, m_ids, &why), qPrintable(why));
        QVERIFY(m_ids.size() >= 3);
        for (auto &device : m_devices)
            device->mark();
    }
    void cleanupTestCase()
    {
        if (!SimulatedDevice::inLab())
            return;
        Timing::setInstance(nullptr);
        m_db.tearDown();
    }

    void endToEnd()
    {
        Controller controller;
        QCOMPARE(controller.initApp(), 0);

        // A refresh of the three devices reads each of them whole.
        QCOMPARE(controller.refreshDevice(LabDevices::joined(m_ids.mid(0, 3))), 0);
        for (int i = 0; i < 3; ++i) {
            QTRY_VERIFY_WITH_TIMEOUT(
                m_devices[size_t(i)]->requests().contains("GetNetworkInterfaces@49152"), 30000);
            QTRY_COMPARE_WITH_TIMEOUT(column("DeviceStatusID", m_ids[i]).toInt(), 2, 30000);
            QCOMPARE(column("DeviceName", m_ids[i]).toString(),
                     QStringLiteral("Lab device %1").arg(i + 1));
        }

        // A DHCP switch that moves the device: the new address is stored once
        // the follow-up refresh has read the device there.
        const QString given = LabDevices::address(71);
        QVERIFY(m_devices[0]->set({{"dhcp", false}, {"dhcp_address", given}}));
        QCOMPARE(controller.setDHCPMode(QString::number(m_ids[0]), true), 0);
        QTRY_COMPARE_WITH_TIMEOUT(column("IPAddress", m_ids[0]).toString(), given, 60000);
        QTRY_COMPARE_WITH_TIMEOUT(column("DeviceStatusID", m_ids[0]).toInt(), 2, 60000);
        QCOMPARE(column("DHCPMode", m_ids[0]).toInt(), 1);

        // New credentials: the device's own login is accepted.
        QVERIFY(m_devices[1]->set({{"username", "owner"}, {"password", "own-pw"}}));
        QCOMPARE(controller.updateDeviceCredentials(QString::number(m_ids[1]), "owner", "own-pw"),
                 0);
        QTRY_COMPARE_WITH_TIMEOUT(column("DeviceStatusID", m_ids[1]).toInt(), 2, 30000);
        QCOMPARE(controller.updateDeviceCredentials(QString::number(m_ids[2]), "owner", "wrong"),
                 0);
        QTRY_COMPARE_WITH_TIMEOUT(column("DeviceStatusID", m_ids[2]).toInt(), 5, 30000);

        QCOMPARE(controller.closeApplication(0), 0);
    }
};

QTEST_GUILESS_MAIN(TestDeviceLab)
#include "test_device_lab.moc"

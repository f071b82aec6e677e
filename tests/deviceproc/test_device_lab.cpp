// Refresh, DHCP switch and credential change end to end through the
// Controller among the lab's devices (run through scripts/lab).

#include "support/LabDevices.h"

#include "request/Controller.h"

#include <QTest>

class TestDeviceLab : public QObject
{
    Q_OBJECT

    LabDevices::Lab m_lab;

private slots:
    void initTestCase()
    {
        LAB_TEST_SET_UP(m_lab, 3);
        for (auto &device : m_lab.devices)
            device->mark();
    }
    void cleanupTestCase()
    {
        if (!SimulatedDevice::inLab())
            return;
        m_lab.tearDown();
    }

    void endToEnd()
    {
        Controller controller;
        QCOMPARE(controller.initApp(), 0);

        // A refresh of the three devices reads each of them whole.
        QCOMPARE(controller.refreshDevice(LabDevices::joined(m_lab.ids.mid(0, 3))), 0);
        for (int i = 0; i < 3; ++i) {
            QTRY_VERIFY_WITH_TIMEOUT(
                m_lab.devices[size_t(i)]->requests().contains("GetNetworkInterfaces@49152"), 30000);
            QTRY_COMPARE_WITH_TIMEOUT(m_lab.column("DeviceStatusID", m_lab.ids[i]).toInt(), 2,
                                      30000);
            QCOMPARE(m_lab.column("DeviceName", m_lab.ids[i]).toString(),
                     QStringLiteral("Lab device %1").arg(i + 1));
        }

        // A DHCP switch that moves the device: the new address is stored once
        // the follow-up refresh has read the device there.
        const QString given = LabDevices::address(71);
        QVERIFY(m_lab.devices[0]->set({{"dhcp", false}, {"dhcp_address", given}}));
        QCOMPARE(controller.setDHCPMode(QString::number(m_lab.ids[0]), true).errorInfo().code(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(m_lab.column("IPAddress", m_lab.ids[0]).toString(), given, 60000);
        QTRY_COMPARE_WITH_TIMEOUT(m_lab.column("DeviceStatusID", m_lab.ids[0]).toInt(), 2, 60000);
        QCOMPARE(m_lab.column("DHCPMode", m_lab.ids[0]).toInt(), 1);

        // New credentials: the device's own login is accepted.
        QVERIFY(m_lab.devices[1]->set({{"username", "owner"}, {"password", "own-pw"}}));
        QCOMPARE(
            controller.updateDeviceCredentials(QString::number(m_lab.ids[1]), "owner", "own-pw"),
            0);
        QTRY_COMPARE_WITH_TIMEOUT(m_lab.column("DeviceStatusID", m_lab.ids[1]).toInt(), 2, 30000);
        QCOMPARE(
            controller.updateDeviceCredentials(QString::number(m_lab.ids[2]), "owner", "wrong"), 0);
        QTRY_COMPARE_WITH_TIMEOUT(m_lab.column("DeviceStatusID", m_lab.ids[2]).toInt(), 5, 30000);

        QCOMPARE(controller.closeApplication(0), 0);
    }
};

QTEST_GUILESS_MAIN(TestDeviceLab)
#include "test_device_lab.moc"

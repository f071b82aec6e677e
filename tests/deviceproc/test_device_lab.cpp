// Refresh, DHCP switch and credential change end to end through the
// Controller among the lab's devices (run through scripts/lab).

#include "support/LabDevices.h"

#include "request/Controller.h"

#include <QJsonValue>
#include <QProcess>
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

    // Two cameras swap addresses (as cameras on DHCP may after a power cut).
    // A refresh that no search precedes finds the other camera at each row's
    // address: no row changes identity, both are marked. The search then
    // moves each row, by its MAC address, to where its own camera answers.
    void swappedAddresses()
    {
        Controller controller;
        QCOMPARE(controller.initApp(), 0);
        const QList<int> rows = m_lab.ids.mid(0, 2);
        // Both on the program's default login again (the test above gave
        // device 2 its own).
        const QString login =
            XmlInterface::instance()->getValue("ControllerModule", "DeviceDefaultUserName") + '|' +
            XmlInterface::instance()->getValue("ControllerModule", "DeviceDefaultPassword");
        for (int i = 0; i < 2; ++i) {
            QVERIFY(m_lab.devices[size_t(i)]->set(
                {{"username", QJsonValue()}, {"password", QJsonValue()}}));
            Command row;
            row.setDeviceId(rows[i]);
            QCOMPARE(DatabaseController().getDevice(row), 0);
            row.setArguments(login);
            QCOMPARE(DatabaseController().updateDeviceCredentials(row), 0);
            QCOMPARE(DatabaseController().updateDeviceWith(
                         row, [](DeviceRecord &record) { record.setStatus(DeviceStatus::Online); }),
                     0);
        }
        const QString first = m_lab.column("IPAddress", rows[0]).toString();
        const QString second = m_lab.column("IPAddress", rows[1]).toString();
        const QString firstMac = m_lab.column("MACAddress", rows[0]).toString();
        const QString secondMac = m_lab.column("MACAddress", rows[1]).toString();
        const auto move = [](SimulatedDevice &device, const QString &to) {
            return device.command({{"cmd", "move"}, {"address", to}});
        };
        QVERIFY(move(*m_lab.devices[0], LabDevices::address(72)));
        QVERIFY(move(*m_lab.devices[1], first));
        QVERIFY(move(*m_lab.devices[0], second));
        // As after a power cut, when the cameras announce themselves anew:
        // this computer holds no neighbour entry from before the swap.
        QCOMPARE(QProcess::execute("ip", {"neigh", "flush", "all"}), 0);
        const auto errorRows = [this](int id) {
            return m_lab.db.count("SELECT COUNT(*) FROM ErrorEventLog WHERE DeviceID = ?", {id});
        };
        const int rowsBefore = errorRows(rows[0]) + errorRows(rows[1]);

        QCOMPARE(controller.refreshDevice(LabDevices::joined(rows)), 0);
        // Each row's refresh ends in what it decides: status 4, or, where a
        // row took the other camera's identity, that camera's MAC address or
        // name. Waited for well within the lab's time limit, so that a fault
        // fails here with what the rows show rather than by the limit.
        const QStringList macs{firstMac, secondMac};
        const auto decided = [&](int i) {
            return m_lab.column("DeviceStatusID", rows[i]).toInt() == 4 ||
                   m_lab.column("MACAddress", rows[i]).toString() != macs[i] ||
                   m_lab.column("DeviceName", rows[i]).toString() !=
                       QStringLiteral("Lab device %1").arg(i + 1);
        };
        const auto shown = [&] {
            QStringList rowsShown;
            for (int i = 0; i < 2; ++i)
                rowsShown << QStringLiteral("row of Lab device %1 (%2): status %3, %4, \"%5\"")
                                 .arg(i + 1)
                                 .arg(macs[i])
                                 .arg(m_lab.column("DeviceStatusID", rows[i]).toInt())
                                 .arg(m_lab.column("MACAddress", rows[i]).toString(),
                                      m_lab.column("DeviceName", rows[i]).toString());
            return rowsShown.join(QStringLiteral("; "));
        };
        QTRY_VERIFY2_WITH_TIMEOUT(decided(0) && decided(1), qPrintable(shown()), 60000);
        for (int i = 0; i < 2; ++i)
            QVERIFY2(m_lab.column("DeviceStatusID", rows[i]).toInt() == 4, qPrintable(shown()));
        QCOMPARE(m_lab.column("MACAddress", rows[0]).toString(), firstMac);
        QCOMPARE(m_lab.column("MACAddress", rows[1]).toString(), secondMac);
        QCOMPARE(m_lab.column("DeviceName", rows[0]).toString(), QString("Lab device 1"));
        QCOMPARE(m_lab.column("DeviceName", rows[1]).toString(), QString("Lab device 2"));
        QCOMPARE(m_lab.column("IPAddress", rows[0]).toString(), first);
        QCOMPARE(m_lab.column("IsOtherSettingsFailed", rows[0]).toInt(), 1);
        QCOMPARE(errorRows(rows[0]) + errorRows(rows[1]), rowsBefore + 2);

        for (int i = 0; i < 2; ++i)
            QVERIFY(m_lab.devices[size_t(i)]->set({{"ssdp_variant", "normal"}}));
        QCOMPARE(controller.refresh(LabDevices::joined(rows)), 0);
        QTRY_COMPARE_WITH_TIMEOUT(m_lab.column("IPAddress", rows[0]).toString(), second, 60000);
        QTRY_COMPARE_WITH_TIMEOUT(m_lab.column("IPAddress", rows[1]).toString(), first, 60000);
        for (const int id : rows)
            QTRY_COMPARE_WITH_TIMEOUT(m_lab.column("DeviceStatusID", id).toInt(), 2, 60000);
        QCOMPARE(m_lab.column("MACAddress", rows[0]).toString(), firstMac);
        QCOMPARE(m_lab.column("DeviceName", rows[1]).toString(), QString("Lab device 2"));
        QCOMPARE(controller.closeApplication(0), 0);
    }
};

QTEST_GUILESS_MAIN(TestDeviceLab)
#include "test_device_lab.moc"

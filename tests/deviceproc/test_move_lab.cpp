// Two moves to one address through the Controller among the lab's devices
// (run through scripts/lab): a Save while another device's Save to that
// address still runs, and two Set IP Range batches on one range.

#include "support/LabDevices.h"

#include "request/Controller.h"

#include <QJsonObject>
#include <QSet>
#include <QTest>

namespace {

// The addresses a device was sent in SetNetworkInterfaces since its mark.
QStringList addressesSent(const SimulatedDevice &device)
{
    QStringList sent;
    for (const QJsonObject &entry : device.log("event"))
        if (entry.value("operation").toString() == QLatin1String("SetNetworkInterfaces"))
            sent << entry.value("changes").toObject().value("address").toString();
    return sent;
}

} // namespace

class TestMoveLab : public QObject
{
    Q_OBJECT

    LabDevices::Lab m_lab;

    SimulatedDevice &device(int i) { return *m_lab.devices[size_t(i)]; }
    QString stored(const char *column, int i) const
    {
        return m_lab.column(column, m_lab.ids[i]).toString();
    }

private slots:
    void initTestCase()
    {
        LAB_TEST_SET_UP(m_lab, 6);
        // On the program's link, with its address as their gateway: their
        // moves stay in reach.
        for (auto &d : m_lab.devices)
            QVERIFY(d->set({{"gateway", LabDevices::address(1)}}));
        Controller controller;
        QCOMPARE(controller.initApp(), 0);
        QCOMPARE(controller.refreshDevice(LabDevices::joined(m_lab.ids)), 0);
        for (int i = 0; i < m_lab.ids.size(); ++i) {
            QTRY_COMPARE_WITH_TIMEOUT(stored("Gateway", i), LabDevices::address(1), 30000);
            QTRY_COMPARE_WITH_TIMEOUT(stored("DeviceStatusID", i).toInt(), 2, 30000);
        }
        QCOMPARE(controller.closeApplication(0), 0);
        for (auto &d : m_lab.devices)
            d->mark();
    }
    void cleanupTestCase()
    {
        if (!SimulatedDevice::inLab())
            return;
        m_lab.tearDown();
    }

    // Device 1 -> X, Save; while it reboots into X (answering nobody there)
    // device 2 -> X, Save: refused with device 1 named, nothing sent to
    // device 2; device 1 comes up at X.
    void secondSaveToAPromisedAddress()
    {
        // The first move waits for its device's reboot for 6 s here, not
        // the lab's 1.2 s: the second Save lands inside that wait however
        // loaded the machine.
        const std::shared_ptr<const Timing> lab = Timing::instance();
        Timing::setInstance(std::make_shared<ScaledTiming>(0.05));
        const auto restore = qScopeGuard([lab] { Timing::setInstance(lab); });
        Controller controller;
        QCOMPARE(controller.initApp(), 0);
        const QString x = LabDevices::address(99);
        const QString settings = QStringLiteral("|0|%1|255.255.255.0|...|").arg(x);
        const QString firstAt = stored("IPAddress", 0);
        QCOMPARE(controller.setNetworkSettings(QString::number(m_lab.ids[0]), settings)
                     .errorInfo()
                     .code(),
                 0);
        QTRY_COMPARE_WITH_TIMEOUT(addressesSent(device(0)), QStringList{x}, 30000);

        const Command second =
            controller.setNetworkSettings(QString::number(m_lab.ids[1]), settings);
        QCOMPARE(second.errorInfo().code(), int(ErrorCode::AddressPromised));
        QCOMPARE(second.errorInfo().description(),
                 QStringLiteral("%1 is being given to Lab device 1 (now at %2); nothing was "
                                "sent to the device.")
                     .arg(x, firstAt));
        QCOMPARE(controller.promisedAddressRefusal(x), second.errorInfo().description());

        QTRY_COMPARE_WITH_TIMEOUT(stored("IPAddress", 0), x, 60000);
        QTRY_COMPARE_WITH_TIMEOUT(stored("DeviceStatusID", 0).toInt(), 2, 60000);
        QCOMPARE(controller.promisedAddressRefusal(x), QString());
        QCOMPARE(addressesSent(device(1)), QStringList());
        QCOMPARE(stored("DeviceStatusID", 1).toInt(), 2);
        QVERIFY(stored("IPAddress", 1) != x);
        QCOMPARE(addressesSent(device(0)), QStringList{x});
        QCOMPARE(controller.closeApplication(0), 0);
    }

    // Two devices moved into a range; while they reboot, two others on the
    // same range: the sweep offers the second batch the next free addresses.
    void twoSetIPRangeBatches()
    {
        Controller controller;
        QCOMPARE(controller.initApp(), 0);
        const QString first = LabDevices::address(120);
        const QString last = LabDevices::address(130);
        const auto batch = [&](int i) {
            const QString free = controller.getFreeIPList(first, last, 2).result();
            const Command answer = controller.assignIPAddress(
                LabDevices::joined({m_lab.ids[i], m_lab.ids[i + 1]}), free);
            [&] { QCOMPARE(answer.errorInfo().code(), 0); }();
            return free.split('|');
        };
        const QStringList firstBatch = batch(2);
        const QStringList secondBatch = batch(4);
        const QStringList given = firstBatch + secondBatch;
        QCOMPARE(firstBatch, (QStringList{LabDevices::address(120), LabDevices::address(121)}));
        QCOMPARE(QSet<QString>(given.cbegin(), given.cend()).size(), 4);
        for (int i = 2; i < 6; ++i) {
            QTRY_COMPARE_WITH_TIMEOUT(stored("IPAddress", i), given.at(i - 2), 60000);
            QTRY_COMPARE_WITH_TIMEOUT(stored("DeviceStatusID", i).toInt(), 2, 60000);
            QCOMPARE(addressesSent(device(i)), QStringList{given.at(i - 2)});
        }
        QCOMPARE(controller.closeApplication(0), 0);
    }

    // Device 2 -> Y, whose SystemReboot answers 500 after the address step:
    // the error says it may take Y at its next restart, and Y stays promised
    // to it through a logout (device 3 -> Y refused with device 2 named,
    // nothing sent to device 3). Restarted, device 2 comes up at Y, its row
    // follows, and Y is promised no longer.
    void failedMoveKeepsItsAddress()
    {
        const QString y = LabDevices::address(66);
        const QString settings = QStringLiteral("|0|%1|255.255.255.0|...|").arg(y);
        const QString at = stored("IPAddress", 2);
        device(2).mark();
        device(3).mark();
        QVERIFY(device(2).fault("SystemReboot", "http500", {{"count", 1}}));
        {
            Controller first;
            QCOMPARE(first.initApp(), 0);
            QCOMPARE(first.setNetworkSettings(QString::number(m_lab.ids[2]), settings)
                         .errorInfo()
                         .code(),
                     0);
            QTRY_VERIFY_WITH_TIMEOUT(
                m_lab.db.count("SELECT COUNT(*) FROM ErrorEventLog WHERE DeviceId = ? AND "
                               "Description LIKE ?",
                               {m_lab.ids[2], "%The device accepted the address " + y +
                                                  " and may take it at its next restart;%"}) == 1,
                30000);
            QCOMPARE(first.closeApplication(CloseKind::LogOut), 0);
        }
        QCOMPARE(addressesSent(device(2)), QStringList{y});
        QCOMPARE(stored("IPAddress", 2), at);

        Controller controller;
        QCOMPARE(controller.initApp(), 0);
        const Command second =
            controller.setNetworkSettings(QString::number(m_lab.ids[3]), settings);
        QCOMPARE(second.errorInfo().code(), int(ErrorCode::AddressPromised));
        QVERIFY2(second.errorInfo().description().startsWith(
                     QStringLiteral("%1 is being given to %2 (now at %3)")
                         .arg(y, stored("DeviceName", 2), at)),
                 qPrintable(second.errorInfo().description()));
        QCOMPARE(addressesSent(device(3)), QStringList());

        QCOMPARE(controller.restartDevice(QString::number(m_lab.ids[2])), 0);
        QTRY_COMPARE_WITH_TIMEOUT(stored("IPAddress", 2), y, 60000);
        QCOMPARE(controller.promisedAddressRefusal(y, m_lab.ids[3]), QString());
        QCOMPARE(controller.closeApplication(0), 0);
    }

    // Device 4 -> Z; once SetNetworkInterfaces went out, a logout: the next
    // login refuses device 5 -> Z, nothing sent to device 5.
    void logoutDuringAMoveKeepsItsAddress()
    {
        const QString z = LabDevices::address(77);
        const QString settings = QStringLiteral("|0|%1|255.255.255.0|...|").arg(z);
        device(4).mark();
        device(5).mark();
        {
            Controller first;
            QCOMPARE(first.initApp(), 0);
            QCOMPARE(first.setNetworkSettings(QString::number(m_lab.ids[4]), settings)
                         .errorInfo()
                         .code(),
                     0);
            QTRY_COMPARE_WITH_TIMEOUT(addressesSent(device(4)), QStringList{z}, 30000);
            QCOMPARE(first.closeApplication(CloseKind::LogOut), 0);
        }
        Controller controller;
        QCOMPARE(controller.initApp(), 0);
        const Command second =
            controller.setNetworkSettings(QString::number(m_lab.ids[5]), settings);
        QCOMPARE(second.errorInfo().code(), int(ErrorCode::AddressPromised));
        QCOMPARE(addressesSent(device(5)), QStringList());
        QCOMPARE(controller.closeApplication(0), 0);
    }
};

QTEST_GUILESS_MAIN(TestMoveLab)
#include "test_move_lab.moc"

#include "support/DatabaseFixture.h"
#include "support/PrivateNetwork.h"
#include "support/SimulatedDevice.h"

#include "app/base/Timing.h"
#include "discovery/UPnP.h"
#include "request/Controller.h"
#include "request/command/EventNotifier.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

// Discovery end to end through the Controller among the lab's devices (run
// through scripts/lab), on a fresh project database: start, refresh, manual
// add of one address, of a range, with a login, and a cancelled range. The
// project's default login must reach only devices the user named.
class TestDiscoveryLabController : public QObject
{
    Q_OBJECT

    DatabaseFixture m_db;
    const std::shared_ptr<const Timing> m_fast = std::make_shared<ScaledTiming>(0.1);
    std::vector<std::unique_ptr<SimulatedDevice>> m_devices;

    int stored(const QString &address) const
    {
        return m_db.count("SELECT COUNT(*) FROM Device WHERE IPAddress = ?", {address});
    }
    SimulatedDevice &device(int i) { return *m_devices[size_t(i - 1)]; }

private slots:
    void initTestCase()
    {
        if (!SimulatedDevice::inLab())
            SKIP_WITHOUT_NETWORK("runs inside scripts/lab");
        QString why;
        for (int i = 1; i <= qEnvironmentVariableIntValue("LAB_DEVICES"); ++i) {
            m_devices.push_back(std::make_unique<SimulatedDevice>());
            QVERIFY2(m_devices.back()->attachLab(i, &why), qPrintable(why));
            m_devices.back()->mark();
        }
        QVERIFY(m_devices.size() >= 6);
        // The devices the user adds by hand stay out of the search's adds
        // (they still see every search).
        for (int i = 1; i <= 4; ++i)
            QVERIFY(device(i).set({{"ssdp_variant", "silent"}}));
        QVERIFY(m_db.setUp());
        QVERIFY(DatabaseFixture::makeProject("lab") > 0);
        Timing::setInstance(m_fast);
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
        auto *discovery = qobject_cast<EventNotifier *>(controller.getDiscoveryProcessor());
        QSignalSpy summaries(discovery, &EventNotifier::notifyManualDiscovery);
        QSignalSpy progress(discovery, &EventNotifier::notifySearchUpdates);

        QCOMPARE(controller.initApp(), 0);
        QTRY_COMPARE(device(1).log("ssdp").size(), 1);
        QCOMPARE(controller.refresh(QString()), 0);
        QTRY_COMPARE(device(1).log("ssdp").size(), 2);
        for (auto &d : m_devices) {
            // Each device logs the search on its own; under load the others may lag device 1.
            QTRY_VERIFY(!d->log("ssdp").isEmpty());
            QCOMPARE(d->log("ssdp").first().value("body").toString().toLatin1(),
                     UPnP::searchRequest());
        }

        // One address.
        const QString one = device(1).address();
        Command added = controller.addManualDevice(one + "|" + one);
        QCOMPARE(added.errorInfo().code(), 0);
        QCOMPARE(stored(one), 1);

        // A range of two devices.
        const QString from = device(2).address(), to = device(3).address();
        QCOMPARE(controller.addManualDevice(from + "|" + to).errorInfo().code(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(summaries.size(), 1, 20000);
        QCOMPARE(summaries.first().at(0).toString(), QStringLiteral("2|%1|%2").arg(from, to));
        QCOMPARE(progress.last().at(0).toString(), QString("2|2|0"));
        QCOMPARE(stored(from) + stored(to), 2);

        // With a login of the device's own.
        QVERIFY(device(4).set({{"username", "owner"}, {"password", "own-pw"}}));
        const QString four = device(4).address();
        QCOMPARE(controller.addManualDeviceWithLogin(four + "|" + four, "owner", "own-pw")
                     .errorInfo()
                     .code(),
                 0);
        QCOMPARE(stored(four), 1);

        // A range of addresses without devices, cancelled midway.
        const QString subnet = qEnvironmentVariable("LAB_SUBNET").section('.', 0, 2);
        const int progressBefore = progress.size();
        QCOMPARE(controller.addManualDevice(subnet + ".40|" + subnet + ".90").errorInfo().code(),
                 0);
        QTRY_VERIFY_WITH_TIMEOUT(progress.size() >= progressBefore + 3, 20000);
        QCOMPARE(controller.stopAddManualDevice(), 0);
        QCOMPARE(summaries.size(), 2);
        QCOMPARE(summaries.last().at(0).toString(), QStringLiteral("0|%1.40|%1.90").arg(subnet));

        // The devices that answered the search are stored, once each.
        for (int i = 5; i <= int(m_devices.size()); ++i)
            QTRY_COMPARE(stored(device(i).address()), 1);

        QCOMPARE(controller.closeApplication(0), 0);

        // The program found every device itself, by the search or by the
        // user's add; the login the user gave for device 4 went to device 4 alone.
        const QString owner = QString("Basic ") + QByteArray("owner:own-pw").toBase64();
        for (int i = 1; i <= int(m_devices.size()); ++i) {
            QVERIFY(!device(i).log("request").isEmpty());
            if (i != 4)
                for (const QJsonObject &request : device(i).log("request"))
                    QVERIFY(request.value("authorization").toString() != owner);
        }
    }
};

QTEST_GUILESS_MAIN(TestDiscoveryLabController)
#include "test_discovery_lab_controller.moc"

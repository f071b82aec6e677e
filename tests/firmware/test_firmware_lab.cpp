// Firmware updates end to end through Controller::updateFirmware among the
// lab's devices (run through scripts/lab): packages made with 7z and added to
// the program folder's store, served by the program's file server on 13007,
// fetched by the devices, the outcome stored by the firmware processor.

#include "support/LabDevices.h"
#include "support/PackageMaker.h"

#include "firmware/FirmwareStore.h"
#include "firmware/FirmwareUpgradeServer.h"
#include "request/Controller.h"
#include "request/command/Enumerations.h"
#include "request/command/EventNotifier.h"

#include <QCryptographicHash>
#include <QHostAddress>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <set>

class TestFirmwareLab : public QObject
{
    Q_OBJECT

    LabDevices::Lab m_lab;
    std::unique_ptr<Controller> m_controller;
    // -1 when the record could not be read.
    int status(int deviceId) const
    {
        const QVariant value = m_lab.column("DeviceStatusID", deviceId);
        return value.isNull() ? -1 : value.toInt();
    }
    QString firmware(int deviceId) const
    {
        return m_lab.column("DeviceFirmwareVersion", deviceId).toString();
    }
    QStringList errorRows(int deviceId) const
    {
        QStringList rows;
        QSqlQuery query = m_lab.db.run(
            "SELECT Description FROM ErrorEventLog WHERE DeviceId = ? ORDER BY rowid", {deviceId});
        while (query.next())
            rows << query.value(0).toString();
        return rows;
    }

    static QString storeFile(const QString &relative)
    {
        return AppPaths::firmwareFolder() + QLatin1Char('/') + relative;
    }
    static QString sha256(const QString &file)
    {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QCryptographicHash hash(QCryptographicHash::Sha256);
        hash.addData(&f);
        return QString::fromLatin1(hash.result().toHex());
    }

    // The first event `name` in device `i`'s log since its mark.
    QJsonObject event(int i, const QString &name) const
    {
        for (const QJsonObject &entry : m_lab.devices[size_t(i)]->log("event"))
            if (entry.value("event").toString() == name)
                return entry;
        return {};
    }

    // Starts command 40 for `indexes` (lab devices, in that order) to `version`
    // and waits until the processor has reported each target; every status
    // the targets took on meanwhile is in `seen`.
    bool update(const QList<int> &indexes, const QString &version, bool sequential,
                QMap<int, std::set<int>> *seen = nullptr)
    {
        QStringList ids, versions;
        for (int i : indexes) {
            ids << QString::number(m_lab.ids[i]);
            versions << version;
            m_lab.devices[size_t(i)]->mark();
        }
        ids << (sequential ? "SEQUENTIAL" : "PARALLEL");
        versions << QString();
        auto *processor =
            qobject_cast<EventNotifier *>(m_controller->getFirmwareRequestProcessor());
        if (!processor)
            return false;
        std::set<int> reported;
        const auto report = [&](const Command &command) { reported.insert(command.deviceId()); };
        QMap<int, std::set<int>> statuses;
        const auto sample = [&] {
            for (int i : indexes)
                statuses[i].insert(status(m_lab.ids[i]));
        };
        QTimer watch;
        connect(&watch, &QTimer::timeout, this, sample);
        const QList<QMetaObject::Connection> links{
            connect(processor, &EventNotifier::notifyEvent, this, report),
            connect(processor, &EventNotifier::notifyError, this, report)};
        watch.start(5);
        const bool started =
            m_controller->updateFirmware(ids.join('|'), versions.join('|'), sequential) == 0;
        const auto done = [&] {
            for (int i : indexes)
                if (!reported.count(m_lab.ids[i]))
                    return false;
            return true;
        };
        QDeadlineTimer deadline(120000);
        while (started && !done() && !deadline.hasExpired())
            QTest::qWait(20);
        for (const QMetaObject::Connection &link : links)
            disconnect(link);
        watch.stop();
        sample();
        if (seen)
            *seen = statuses;
        return started && done();
    }

    // Device `i` fetched the package and its manifest whole from the store.
    void checkFetched(int i, const QString &package)
    {
        QMap<QString, QJsonObject> fetched;
        for (const QJsonObject &fetch : m_lab.devices[size_t(i)]->log("fetch"))
            fetched[fetch.value("what").toString()] = fetch;
        const QMap<QString, QString> files{{"package", storeFile(package + ".ppm")},
                                           {"manifest", storeFile(package + "/Manifest.xml")}};
        for (auto it = files.begin(); it != files.end(); ++it) {
            const QJsonObject fetch = fetched.value(it.key());
            QVERIFY2(fetch.value("ok").toBool(), qPrintable(QJsonDocument(fetch).toJson()));
            QCOMPARE(fetch.value("received").toInteger(), QFileInfo(it.value()).size());
            QCOMPARE(fetch.value("content_length").toInteger(), QFileInfo(it.value()).size());
            QCOMPARE(fetch.value("sha256").toString(), sha256(it.value()));
        }
        QVERIFY(QFileInfo(storeFile(package + ".ppm")).size() > 1024 * 1024);
    }

private slots:
    void initTestCase()
    {
        LAB_TEST_SET_UP(m_lab, 3);

        m_controller = std::make_unique<Controller>();
        QCOMPARE(m_controller->initApp(), 0);
        // Packages as their makers ship them, added from another folder; the
        // images are large enough to take many of the server's chunks.
        QTemporaryDir source;
        for (const QString version : {"1.8.0", "1.9.0", "2.0.0", "2.1.0", "2.2.0"}) {
            QByteArray image(1024 * 1024 + 333, Qt::Uninitialized);
            QRandomGenerator(version.size() * 31 + version.back().unicode())
                .fillRange(reinterpret_cast<quint32 *>(image.data()), image.size() / 4);
            const QString name = "QN210-" + version;
            QVERIFY(PackageMaker::make(source.path(), name, version, image));
            QCOMPARE(FirmwareStore::addPackage(source.filePath(name + ".ppm"), {}), QString());
        }
        // The program's own file server, on its own port in the lab.
        FirmwareUpgradeServer::instance()->startServer();
        QCOMPARE(FirmwareUpgradeServer::listeningPort(), quint16(13007));
    }
    void cleanupTestCase()
    {
        if (!SimulatedDevice::inLab())
            return;
        if (m_controller)
            QCOMPARE(m_controller->closeApplication(0), 0);
        m_controller.reset();
        FirmwareUpgradeServer::deleteInstance();
        m_lab.tearDown();
    }

    void parallel()
    {
        QVERIFY(update({0, 1, 2}, "1.8.0", false));
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(status(m_lab.ids[i]), 2);
            QCOMPARE(firmware(m_lab.ids[i]), QStringLiteral("1.8.0"));
            QCOMPARE(m_lab.column("IsFirmwareUpdateFailed", m_lab.ids[i]).toInt(), 0);
            QCOMPARE(event(i, "update_installed").value("version").toString(), "1.8.0");
            checkFetched(i, "QN210-1.8.0");
        }
    }

    void sequential()
    {
        const QList<int> order{2, 0, 1};
        QSignalSpy serial(
            qobject_cast<EventNotifier *>(m_controller->getFirmwareRequestProcessor()),
            &EventNotifier::notifySerialUpdateDeviceIP);
        QVERIFY(update(order, "1.9.0", true));
        QStringList announced, expected;
        for (const QList<QVariant> &call : serial)
            announced << call.value(0).toString();
        for (int i : order)
            expected << m_lab.devices[size_t(i)]->address();
        QCOMPARE(announced, expected);
        // Each device was told only once the one before it was back on the
        // new version.
        for (int k = 0; k < order.size(); ++k) {
            const int i = order[k];
            QCOMPARE(status(m_lab.ids[i]), 2);
            QCOMPARE(firmware(m_lab.ids[i]), QStringLiteral("1.9.0"));
            checkFetched(i, "QN210-1.9.0");
            if (k > 0) {
                const QJsonObject before = event(order[k - 1], "update_installed");
                QVERIFY(!before.isEmpty());
                QVERIFY2(event(i, "update_start").value("t").toDouble() >
                             before.value("t").toDouble(),
                         qPrintable(QStringLiteral("device %1 started before device %2 was done")
                                        .arg(i + 1)
                                        .arg(order[k - 1] + 1)));
            }
        }
    }

    // A device that comes back on its old firmware has not been updated; the
    // sequence goes on with the next device.
    void oldVersionAfterUpdate()
    {
        QVERIFY(m_lab.devices[0]->set({{"update_outcome", "old"}}));
        QMap<int, std::set<int>> seen;
        QVERIFY(update({0, 1}, "2.0.0", true, &seen));
        QVERIFY(m_lab.devices[0]->set({{"update_outcome", "new"}}));
        QCOMPARE(status(m_lab.ids[0]), 4);
        QVERIFY2(!seen[0].count(2), "the failed device was shown as updated");
        QCOMPARE(m_lab.column("IsFirmwareUpdateFailed", m_lab.ids[0]).toInt(), 1);
        QCOMPARE(firmware(m_lab.ids[0]), QStringLiteral("1.9.0"));
        const QStringList rows = errorRows(m_lab.ids[0]);
        QCOMPARE(rows.size(), 1);
        QVERIFY2(rows[0].contains("2.0.0") && rows[0].contains("1.9.0"), qPrintable(rows[0]));
        checkFetched(0, "QN210-2.0.0");

        QCOMPARE(status(m_lab.ids[1]), 2);
        QCOMPARE(firmware(m_lab.ids[1]), QStringLiteral("2.0.0"));
        QCOMPARE(m_lab.column("IsFirmwareUpdateFailed", m_lab.ids[1]).toInt(), 0);
        QVERIFY(errorRows(m_lab.ids[1]).isEmpty());
        QVERIFY(event(1, "update_start").value("t").toDouble() >
                event(0, "update_installed").value("t").toDouble());
    }

    // A device that goes silent once told to update never reports the
    // version: the update failed, the old version stays.
    void silentAfterUpdate()
    {
        QVERIFY(m_lab.devices[2]->set({{"update_delay_seconds", 200}}));
        const QString before = firmware(m_lab.ids[2]);
        const int rowsBefore = int(errorRows(m_lab.ids[2]).size());
        QMap<int, std::set<int>> seen;
        QTimer silence;
        silence.setInterval(5);
        connect(&silence, &QTimer::timeout, this, [&] {
            if (!event(2, "update_start").isEmpty()) {
                silence.stop();
                QVERIFY(m_lab.devices[2]->command({{"cmd", "silent"}, {"seconds", 100000}}));
            }
        });
        silence.start();
        QVERIFY(update({2}, "2.1.0", false, &seen));
        QVERIFY(!silence.isActive());
        // The device had taken the order before it went silent.
        bool accepted = false;
        for (const QJsonObject &request : m_lab.devices[2]->log())
            accepted |= request.value("operation").toString() == "Update" &&
                        request.value("status").toInt() == 200;
        QVERIFY(accepted);
        QVERIFY(m_lab.devices[2]->command({{"cmd", "wake"}}));
        QVERIFY(m_lab.devices[2]->set({{"update_delay_seconds", 0}}));
        QVERIFY2(!seen[2].count(2), "the silent device was shown as updated");
        QCOMPARE(status(m_lab.ids[2]), 3);
        QCOMPARE(firmware(m_lab.ids[2]), before);
        for (const QJsonObject &fetch : m_lab.devices[2]->log("fetch"))
            QVERIFY(!fetch.value("ok").toBool());
        QVERIFY(event(2, "update_installed").isEmpty());
        QCOMPARE(errorRows(m_lab.ids[2]).size(), rowsBefore + 1);
    }

    // The device comes back from the update at another address: the new
    // address and version are stored.
    void newAddress()
    {
        const QString moved = LabDevices::address(88);
        QVERIFY(m_lab.devices[1]->set(
            {{"update_outcome", "new_address"}, {"update_new_address", moved}}));
        QVERIFY(update({1}, "2.2.0", false));
        QVERIFY(m_lab.devices[1]->set({{"update_outcome", "new"}}));
        QCOMPARE(status(m_lab.ids[1]), 2);
        QCOMPARE(m_lab.column("IPAddress", m_lab.ids[1]).toString(), moved);
        QCOMPARE(m_lab.column("IntIPAddress", m_lab.ids[1]).toLongLong(),
                 qint64(QHostAddress(moved).toIPv4Address()));
        QCOMPARE(firmware(m_lab.ids[1]), QStringLiteral("2.2.0"));
        checkFetched(1, "QN210-2.2.0");
    }

    // The program ends (a logout; a crash leaves the same rows) while a
    // device installs: its row stays stored as running, with the old version.
    // The next start checks it again like every other device and shows the
    // version it reports, not a busy device for ever.
    void updateCutOffIsCheckedAtTheNextStart()
    {
        const int id = m_lab.ids[1];
        QCOMPARE(status(id), int(DeviceStatus::Online));
        const QString before = firmware(id);
        QVERIFY(before != QLatin1String("2.1.0"));
        m_lab.devices[1]->mark();
        QCOMPARE(m_controller->updateFirmware(QString::number(id) + "|PARALLEL", "2.1.0|", false),
                 0);
        QTRY_VERIFY_WITH_TIMEOUT(!event(1, "update_start").isEmpty(), 30000);
        QCOMPARE(m_controller->closeApplication(0), 0);
        m_controller.reset();
        QCOMPARE(status(id), int(DeviceStatus::OperationRunning));
        QCOMPARE(firmware(id), before);
        // The device goes on, installs the package it was given and comes back
        // from its restart.
        QTRY_VERIFY_WITH_TIMEOUT(!event(1, "up").isEmpty(), 60000);
        QCOMPARE(event(1, "up").value("firmware_version").toString(), QStringLiteral("2.1.0"));

        m_controller = std::make_unique<Controller>();
        QList<Command> loaded;
        QCOMPARE(m_controller->getData(loaded), 0);
        const auto shown = std::find_if(loaded.cbegin(), loaded.cend(),
                                        [id](const Command &c) { return c.deviceId() == id; });
        QVERIFY(shown != loaded.cend());
        QCOMPARE(shown->deviceRecord().status(), int(DeviceStatus::Checking));
        QCOMPARE(m_controller->initApp(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(status(id), int(DeviceStatus::Online), 30000);
        QCOMPARE(firmware(id), QStringLiteral("2.1.0"));
    }
};

QTEST_GUILESS_MAIN(TestFirmwareLab)
#include "test_firmware_lab.moc"

// The workers' executors against simulated devices on loopback, with a
// project database made from the schema. 10.77.0.x is routed into loopback
// and dropped there: silent to every request and to echo.

#include "support/DeviceWorkFixture.h"
#include "support/PrivateNetwork.h"
#include "support/SimulatedDevice.h"

#include "app/base/Timing.h"
#include "request/command/CommandId.h"
#include "request/command/NetworkSettingsText.h"

#include <QJsonArray>
#include <QScopeGuard>
#include <QTest>

using namespace DeviceWorkFixture;

class TestDeviceWorkers : public QObject
{
    Q_OBJECT

    DatabaseFixture m_db;
    const std::shared_ptr<const Timing> m_fast = std::make_shared<ScaledTiming>(0.01);
    SimulatedDevice m_camera;  // 127.0.0.2: firmware 1.7.0
    SimulatedDevice m_old;     // 127.0.0.3: firmware 1.6.0
    SimulatedDevice m_other;   // 127.0.0.4: not a managed device
    SimulatedDevice m_guarded; // 127.0.0.5: wants a login
    int m_mac = 0;

    QString nextMac()
    {
        return QStringLiteral("02:00:00:00:15:%1").arg(++m_mac, 2, 10, QChar('0'));
    }
    SimulatedDevice *deviceAt(const QString &address)
    {
        return address == "127.0.0.2"   ? &m_camera
               : address == "127.0.0.3" ? &m_old
               : address == "127.0.0.4" ? &m_other
               : address == "127.0.0.5" ? &m_guarded
                                        : nullptr;
    }
    // The row of the device at `address`, under a MAC address of its own
    // that the simulated device reports from now on: a refresh of the row
    // hears its own device.
    Command storeRow(const QString &address, int status, const QString &firmware = "1.7.0")
    {
        const QString mac = nextMac();
        if (SimulatedDevice *device = deviceAt(address))
            device->set({{"mac", mac}});
        return storeDevice(address, mac, status, firmware);
    }
    int errorRows(int deviceId)
    {
        return m_db.count("SELECT COUNT(*) FROM ErrorEventLog WHERE DeviceID = ?", {deviceId});
    }
    // The code of the newest error row, told by its text (460 and 451 have
    // texts of their own).
    int lastErrorCode(int deviceId)
    {
        const QString text = m_db.value("SELECT Description FROM ErrorEventLog WHERE DeviceId = ? "
                                        "ORDER BY rowid DESC LIMIT 1",
                                        {deviceId})
                                 .toString();
        if (text == QLatin1String("Device details are not accessible"))
            return 460;
        if (text.contains(QLatin1String("cannot be reached")))
            return 451;
        return -1;
    }
    QVariant column(const char *name, int deviceId)
    {
        return m_db.value(
            QStringLiteral("SELECT %1 FROM Device WHERE DeviceID = ?").arg(QLatin1String(name)),
            {deviceId});
    }
    // The search's answer from the camera at 127.0.0.2 (74).
    static Command ssdpAnswer()
    {
        Command command;
        command.setCommandId(CommandId::AddDiscoveredDevice);
        DeviceRecord record = TestCamera::record("127.0.0.2");
        DeviceInfo info = record.deviceInfo();
        info.setXmlUrl("http://127.0.0.2:49152/description.xml");
        record.setDeviceInfo(info);
        record.setSource(3);
        command.setDeviceRecord(record);
        return command;
    }
    static Command refreshOf(const Command &device, int source)
    {
        Command command = device;
        command.setCommandId(CommandId::Refresh);
        DeviceRecord record = command.deviceRecord();
        record.setSource(source);
        command.setDeviceRecord(record);
        return command;
    }

private slots:
    void initTestCase()
    {
        ENTER_PRIVATE_NETWORK_OR_SKIP("10.77.0.0/24");
        QString why;
        QVERIFY(prepareProject(m_db, "workers"));
        QVERIFY(QDir(m_db.directory()).mkpath("Scripts"));
        ProjectParameters project = GeneralUtilities::projectParameters();
        project.setDeviceDefaultUserName(QString());
        project.setDeviceDefaultPassword(QString());
        GeneralUtilities::setProjectParameters(project);
        Timing::setInstance(m_fast);
        const QStringList open{"username=", "password="};
        QVERIFY2(
            m_camera.start("127.0.0.2", open + QStringList{"mac=\"02:00:00:00:00:02\""}, &why, 10),
            qPrintable(why));
        QVERIFY2(
            m_old.start("127.0.0.3", open + QStringList{"firmware_version=\"1.6.0\""}, &why, 10),
            qPrintable(why));
        QVERIFY2(m_other.start("127.0.0.4", open + QStringList{"kind=\"other\""}, &why, 10),
                 qPrintable(why));
        QVERIFY2(
            m_guarded.start("127.0.0.5", {"username=\"admin\"", "password=\"other\""}, &why, 10),
            qPrintable(why));
    }
    void cleanupTestCase()
    {
        Timing::setInstance(nullptr);
        m_db.tearDown();
    }

    void refresh_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("source");
        QTest::addColumn<int>("status");    // stored at the end
        QTest::addColumn<int>("errorCode"); // of the one error row; 0: no row
        QTest::addColumn<bool>("location"); // the description's location was asked
        QTest::addColumn<bool>("network");  // the network settings were read

        QTest::newRow("known device") << "127.0.0.2" << 0 << 2 << 0 << true << true;
        QTest::newRow("loaded at start") << "127.0.0.2" << 4 << 2 << 0 << true << true;
        QTest::newRow("found by the search") << "127.0.0.2" << 3 << 2 << 0 << false << true;
        QTest::newRow("firmware 1.6") << "127.0.0.3" << 0 << 2 << 0 << true << false;
        QTest::newRow("silent") << "10.77.0.5" << 4 << 3 << -1 << true << false;
        QTest::newRow("refusing, answers echo") << "127.0.0.9" << 4 << 4 << 460 << true << false;
        QTest::newRow("login refused") << "127.0.0.5" << 0 << 5 << -1 << true << false;
        QTest::newRow("not managed") << "127.0.0.4" << 0 << 4 << 460 << true << true;
    }
    // Every part a refresh reads, and its outcome by the failure noted.
    void refresh()
    {
        QFETCH(QString, address);
        QFETCH(int, source);
        QFETCH(int, status);
        QFETCH(int, errorCode);
        QFETCH(bool, location);
        QFETCH(bool, network);

        SimulatedDevice *device = deviceAt(address);
        if (device)
            device->mark();
        const Command stored = storeRow(address, 1);
        QVERIFY(stored.deviceId() > 0);
        WorkerSignals seen;
        const Command done = runWorker(refreshOf(stored, source), &seen);
        const int id = stored.deviceId();

        QCOMPARE(done.deviceId(), id);
        QCOMPARE(column("DeviceStatusID", id).toInt(), status);
        QCOMPARE(errorRows(id), errorCode ? 1 : 0);
        if (errorCode > 0)
            QCOMPARE(lastErrorCode(id), errorCode);
        if (device) {
            const QStringList requests = device->requests();
            QCOMPARE(requests.contains("GetLocation@49152"), location);
            QCOMPARE(requests.contains("GetNetworkInterfaces@49152"), network);
        }
        if (status == 2) {
            QCOMPARE(column("DeviceName", id).toString(),
                     location ? QString("Orvane Camera") : QString("Stored name"));
            QVERIFY(seen.count("notifyDeviceUpdates") >= 2);
        }
        if (address == "127.0.0.3")
            QCOMPARE(column("DeviceFirmwareVersion", id).toString(), QString("1.6.0"));
        if (status == 3)
            QCOMPARE(column("IsOffline", id).toInt(), 1);
    }

    // Another device answers at the address, but the row was moved meanwhile
    // (a search found its camera elsewhere): nothing of it is stored, and
    // the refresh shows the grid nothing (the move showed the row): neither
    // the result nor the error row carries the other device's identity.
    void addressChangedMeanwhile_data()
    {
        QTest::addColumn<int>("source");
        QTest::addColumn<int>("rows");
        QTest::newRow("at the location part") << 0 << 1;
        QTest::newRow("at the final store") << 3 << 0;
    }
    void addressChangedMeanwhile()
    {
        QFETCH(int, source);
        QFETCH(int, rows);
        const Command stored = storeRow("127.0.0.2", 1);
        const int id = stored.deviceId();
        const QString mac = stored.deviceRecord().deviceInfo().macAddress();
        QVERIFY(m_camera.set({{"mac", "02:4F:56:00:00:0C"}, {"name", "Lab device 12"}}));
        const auto restore = qScopeGuard([this] { m_camera.set({{"name", "Orvane Camera"}}); });
        m_db.run("UPDATE Device SET IPAddress = '127.0.0.7' WHERE DeviceID = ?", {id});
        const Command done = runWorker(refreshOf(stored, source));
        QCOMPARE(done.deviceId(), 0);
        QCOMPARE(errorRows(id), rows);
        QCOMPARE(column("IPAddress", id).toString(), QString("127.0.0.7"));
        QCOMPARE(column("DeviceName", id).toString(), QString("Stored name"));
        QCOMPARE(column("MACAddress", id).toString(), mac);
        if (rows)
            QCOMPARE(m_db.value("SELECT MACAddress FROM ErrorEventLog WHERE DeviceID = ?", {id})
                         .toString(),
                     mac);
    }

    // Another device answers at the row's address (after a move or a swap):
    // nothing of it is stored, the refresh reads nothing more there, and the
    // row is settled in error with the other-settings mark and one error row
    // that names the address and the device that answers, whatever status
    // it was handed with.
    void otherDeviceAtAddress_data()
    {
        QTest::addColumn<int>("handed");
        QTest::addColumn<int>("source");
        QTest::newRow("refresh") << 1 << 0;
        QTest::newRow("after a change") << 6 << 0;
        QTest::newRow("loaded at start") << 1 << 4;
    }
    void otherDeviceAtAddress()
    {
        QFETCH(int, handed);
        QFETCH(int, source);
        const Command stored = storeRow("127.0.0.2", handed, "1.6.0");
        const int id = stored.deviceId();
        m_db.run("UPDATE Device SET SerialNumber = 'ROW-SERIAL' WHERE DeviceID = ?", {id});
        QVERIFY(m_camera.set({{"mac", "02:4F:56:00:00:09"}, {"name", "Lab device 9"}}));
        const auto restore = qScopeGuard([this] { m_camera.set({{"name", "Orvane Camera"}}); });
        m_camera.mark();
        WorkerSignals seen;
        const Command done = runWorker(refreshOf(stored, source), &seen);

        QCOMPARE(column("MACAddress", id).toString(),
                 stored.deviceRecord().deviceInfo().macAddress());
        QCOMPARE(column("DeviceName", id).toString(), QString("Stored name"));
        QCOMPARE(column("SerialNumber", id).toString(), QString("ROW-SERIAL"));
        QCOMPARE(column("DeviceFirmwareVersion", id).toString(), QString("1.6.0"));
        QCOMPARE(column("DeviceStatusID", id).toInt(), 4);
        QCOMPARE(column("IsOtherSettingsFailed", id).toInt(), 1);
        QCOMPARE(errorRows(id), 1);
        const QString text =
            m_db.value("SELECT Description FROM ErrorEventLog WHERE DeviceID = ?", {id}).toString();
        for (const char *part : {"127.0.0.2", "Lab device 9", "02:4F:56:00:00:09", "SN000001"})
            QVERIFY2(text.contains(QLatin1String(part)), qPrintable(text));
        QCOMPARE(
            m_db.value("SELECT MACAddress FROM ErrorEventLog WHERE DeviceID = ?", {id}).toString(),
            stored.deviceRecord().deviceInfo().macAddress());
        const QStringList requests = m_camera.requests();
        QVERIFY(requests.contains("description@49152"));
        QVERIFY2(!requests.contains("GetModules@49152") &&
                     !requests.contains("GetNetworkInterfaces@49152") &&
                     !requests.contains("jpeg@49152"),
                 qPrintable(requests.join(' ')));
        // The processor's result shows the row as stored, not as online.
        QCOMPARE(done.deviceId(), id);
        QCOMPARE(done.deviceRecord().status(), 4);
        QCOMPARE(done.deviceRecord().deviceInfo().deviceName(), QString("Stored name"));
        QCOMPARE(seen.count("notifyDeviceUpdates"), 0);
    }

    // The row is its device's whatever form its MAC address was stored in,
    // and a device that stops reporting its MAC address still refreshes and
    // keeps the stored one.
    void ownDeviceInAnotherForm_data()
    {
        QTest::addColumn<QString>("storedText");
        QTest::addColumn<QString>("macTag"); // the description's MAC element
        QTest::addColumn<QString>("kept");
        QTest::newRow("dashes, lower case") << "02-4f-56-00-00-2a"
                                            << "macAddress"
                                            << "02:4F:56:00:00:2A";
        QTest::newRow("no separators") << "024F5600002A"
                                       << "macAddress"
                                       << "02:4F:56:00:00:2A";
        QTest::newRow("no MAC reported") << "02:4F:56:00:00:2A"
                                         << "hwAddress"
                                         << "02:4F:56:00:00:2A";
    }
    void ownDeviceInAnotherForm()
    {
        QFETCH(QString, storedText);
        QFETCH(QString, macTag);
        QFETCH(QString, kept);
        const Command stored = storeRow("127.0.0.2", 1);
        const int id = stored.deviceId();
        m_db.run("UPDATE Device SET MACAddress = ? WHERE DeviceID = ?", {storedText, id});
        QVERIFY(m_camera.set({{"mac", "02:4F:56:00:00:2A"}, {"mac_tag", macTag}}));
        const auto restore = qScopeGuard([this] { m_camera.set({{"mac_tag", "macAddress"}}); });
        const Command done = runWorker(refreshOf(stored, 0));
        QCOMPARE(done.deviceId(), id);
        QCOMPARE(column("DeviceStatusID", id).toInt(), 2);
        QCOMPARE(column("DeviceName", id).toString(), QString("Orvane Camera"));
        QCOMPARE(column("MACAddress", id).toString(), kept);
        QCOMPARE(errorRows(id), 0);
    }

    // Whose device answers is known only from its description: when that
    // cannot be read (another maker's camera in the row's place answers its
    // own services only), the firmware version and network settings read
    // after it may be another device's, and none of them is stored.
    void unreadDescriptionStoresNothingLater_data()
    {
        QTest::addColumn<QString>("mac"); // the answering device's
        QTest::newRow("another device") << "02:4F:56:00:00:0B";
        QTest::newRow("its own device") << "";
    }
    void unreadDescriptionStoresNothingLater()
    {
        QFETCH(QString, mac);
        const Command stored = storeRow("127.0.0.2", 1, "1.7.0");
        const int id = stored.deviceId();
        if (!mac.isEmpty())
            QVERIFY(m_camera.set({{"mac", mac}}));
        QVERIFY(m_camera.set({{"gateway", "127.0.0.254"}, {"firmware_version", "1.7.5"}}));
        QVERIFY(m_camera.fault("GetLocation", "fault", {{"count", 100}}));
        const auto restore = qScopeGuard([this] {
            m_camera.clearFaults();
            m_camera.set({{"gateway", ""}, {"firmware_version", "1.7.0"}});
        });
        m_camera.mark();
        WorkerSignals seen;
        const Command done = runWorker(refreshOf(stored, 0), &seen);

        QVERIFY(m_camera.requests().contains("GetNetworkInterfaces@49152"));
        QCOMPARE(done.deviceId(), id);
        QCOMPARE(column("DeviceStatusID", id).toInt(), 4);
        QCOMPARE(errorRows(id), 1);
        QCOMPARE(column("DeviceFirmwareVersion", id).toString(), QString("1.7.0"));
        QCOMPARE(column("SubnetMask", id).toString(), QString("255.0.0.0"));
        QCOMPARE(column("Gateway", id).toString(), QString("127.0.0.1"));
        QCOMPARE(column("MACAddress", id).toString(),
                 stored.deviceRecord().deviceInfo().macAddress());
        for (const auto &[name, sent] : std::as_const(seen.sent))
            QVERIFY2(sent.deviceRecord().deviceInfo().firmwareVersion() == "1.7.0",
                     qPrintable(name));
    }

    // What the refresh did not read is kept: an empty version, the login and
    // the group chosen meanwhile.
    void refreshKeepsWhatItDidNotRead()
    {
        m_camera.set({{"firmware_version", "unknown"}});
        const Command stored = storeRow("127.0.0.2", 1, "1.7.3");
        const int id = stored.deviceId();
        Command login = stored;
        login.setArguments("installer|pw");
        QCOMPARE(DatabaseController().updateDeviceCredentials(login), 0);
        const Command done = runWorker(refreshOf(stored, 0));
        m_camera.set({{"firmware_version", "1.7.0"}});
        QCOMPARE(done.deviceId(), id);
        QCOMPARE(column("DeviceFirmwareVersion", id).toString(), QString("1.7.3"));
        QVERIFY(!column("XMLURL", id).toString().isEmpty());
        QCOMPARE(m_db.value("SELECT UserName FROM DeviceCredential c JOIN Device d "
                            "ON d.DeviceCredentialID = c.DeviceCredentialID WHERE d.DeviceID = ?",
                            {id})
                     .toString(),
                 QString("installer"));
    }

    // Another writer stores the device (an update's new version, a new mask)
    // after the refresh was handed its record: the row ends with what the
    // refresh read from the device, else with what was stored meanwhile, and
    // no state the refresh reports on the way shows the handed values.
    void refreshAfterAnotherWriter_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("reported"); // the device's version
        QTest::addColumn<QString>("version");  // in the row at the end
        QTest::addColumn<QString>("mask");
        QTest::newRow("version and network read") << "127.0.0.2"
                                                  << "1.9.0"
                                                  << "1.9.0"
                                                  << "255.255.255.0";
        QTest::newRow("no version read") << "127.0.0.2"
                                         << "unknown"
                                         << "1.8.0"
                                         << "255.255.255.0";
        QTest::newRow("network not read") << "127.0.0.3"
                                          << "1.6.0"
                                          << "1.6.0"
                                          << "255.255.0.0";
    }
    void refreshAfterAnotherWriter()
    {
        QFETCH(QString, address);
        QFETCH(QString, reported);
        QFETCH(QString, version);
        QFETCH(QString, mask);
        SimulatedDevice &device = address == "127.0.0.2" ? m_camera : m_old;
        const QString usual = address == "127.0.0.2" ? "1.7.0" : "1.6.0";
        const auto restore = qScopeGuard([&] { device.set({{"firmware_version", usual}}); });
        QVERIFY(device.set({{"firmware_version", reported}}));
        const Command handed = storeRow(address, 1, "1.7.0");
        const int id = handed.deviceId();
        Command other = handed;
        QCOMPARE(DatabaseController().updateDeviceWith(other,
                                                       [](DeviceRecord &record) {
                                                           DeviceInfo info = record.deviceInfo();
                                                           info.setFirmwareVersion("1.8.0");
                                                           info.setSubnetMask("255.255.0.0");
                                                           record.setDeviceInfo(info);
                                                           record.setStatus(DeviceStatus::Online);
                                                       }),
                 0);

        WorkerSignals seen;
        const Command done = runWorker(refreshOf(handed, 0), &seen);
        QCOMPARE(done.deviceId(), id);
        QCOMPARE(column("DeviceStatusID", id).toInt(), 2);
        QCOMPARE(column("DeviceFirmwareVersion", id).toString(), version);
        QCOMPARE(column("SubnetMask", id).toString(), mask);
        QCOMPARE(done.deviceRecord().deviceInfo().firmwareVersion(), version);
        QVERIFY(seen.count("notifyDeviceUpdates") >= 2);
        for (const auto &[name, sent] : std::as_const(seen.sent)) {
            const DeviceInfo info = sent.deviceRecord().deviceInfo();
            QVERIFY2(info.firmwareVersion() != "1.7.0" && info.subnetMask() != "255.0.0.0",
                     qPrintable(QStringLiteral("%1 showed %2, %3")
                                    .arg(name, info.firmwareVersion(), info.subnetMask())));
        }
    }

    // An update that begins after a refresh was queued owns the device's
    // status: the refresh stores what it read, and the device stays busy with
    // the update's marks, so that nothing watches it while it reboots.
    void refreshLeavesAnUpdateItsStatus()
    {
        const Command handed = storeRow("127.0.0.2", 1, "1.6.0");
        const int id = handed.deviceId();
        QVERIFY(markUpdating(handed));

        WorkerSignals seen;
        const Command done = runWorker(refreshOf(handed, 0), &seen);
        QCOMPARE(done.deviceId(), id);
        QCOMPARE(column("DeviceStatusID", id).toInt(), int(DeviceStatus::OperationRunning));
        QCOMPARE(column("IsFirmwareUpdateFailed", id).toInt(), 1);
        QCOMPARE(column("DeviceFirmwareVersion", id).toString(), QString("1.7.0"));
        QVERIFY(seen.count("notifyDeviceUpdates") >= 1);
        for (const auto &[name, sent] : std::as_const(seen.sent))
            QVERIFY2(sent.deviceRecord().status() == DeviceStatus::OperationRunning,
                     qPrintable(QStringLiteral("%1 showed status %2")
                                    .arg(name)
                                    .arg(sent.deviceRecord().status())));
    }

    // A description location on another host is refused before anything is
    // fetched: the refresh asks nothing of that host and keeps the stored URL.
    void refreshTakesNoLocationElsewhere()
    {
        const auto restore = qScopeGuard([this] { m_camera.set({{"ssdp_location", ""}}); });
        QVERIFY(m_camera.set({{"ssdp_location", "http://127.0.0.4:49152/description.xml"}}));
        m_other.mark();
        const Command stored = storeRow("127.0.0.2", 1);
        const int id = stored.deviceId();
        const QString storedUrl = column("XMLURL", id).toString();
        const Command done = runWorker(refreshOf(stored, 0));
        QCOMPARE(done.deviceId(), id);
        QVERIFY2(m_other.requests().isEmpty(), qPrintable(m_other.requests().join(' ')));
        QCOMPARE(column("XMLURL", id).toString(), storedUrl);
    }

    // A DNS entry or a gateway that is no address leaves the device online,
    // without an error row; only addresses are stored.
    void oddNetworkEntries_data()
    {
        QTest::addColumn<QString>("variant");
        QTest::addColumn<QString>("dns");
        QTest::addColumn<QString>("gateway");
        QTest::newRow("empty DNS entry") << "dns_entry_empty"
                                         << "10.0.0.1,10.0.0.2"
                                         << "10.0.0.254";
        QTest::newRow("| in one of two DNS entries") << "dns_entry_bar"
                                                     << "10.0.0.2"
                                                     << "10.0.0.254";
        QTest::newRow("empty gateway") << "gateway_empty"
                                       << "10.0.0.1,10.0.0.2"
                                       << "";
        QTest::newRow("| in the gateway") << "gateway_bar"
                                          << "10.0.0.1,10.0.0.2"
                                          << "";
    }
    void oddNetworkEntries()
    {
        QFETCH(QString, variant);
        QFETCH(QString, dns);
        QFETCH(QString, gateway);
        const auto restore = qScopeGuard([this] {
            m_camera.clearFaults();
            m_camera.set({{"dns", QJsonArray()}, {"gateway", ""}});
        });
        QVERIFY(
            m_camera.set({{"dns", QJsonArray{"10.0.0.1", "10.0.0.2"}}, {"gateway", "10.0.0.254"}}));
        QVERIFY(m_camera.command({{"cmd", "answer"}, {"variant", variant}, {"count", 100}}));
        const Command stored = storeRow("127.0.0.2", 1);
        const int id = stored.deviceId();
        const Command done = runWorker(refreshOf(stored, 0));
        QCOMPARE(done.deviceId(), id);
        QCOMPARE(column("DeviceStatusID", id).toInt(), 2);
        QCOMPARE(errorRows(id), 0);
        QCOMPARE(column("DNSServer", id).toString(), dns);
        QCOMPARE(column("Gateway", id).toString(), gateway);
    }

    // A store the database refuses keeps the database's code: the device is
    // not reported offline and keeps its status.
    void failedStoreIsNotOffline()
    {
        const Command stored = storeRow("127.0.0.2", 1);
        const int id = stored.deviceId();
        m_db.run(QStringLiteral("CREATE TRIGGER refuse_%1 BEFORE UPDATE ON Device "
                                "WHEN OLD.DeviceID = %1 BEGIN SELECT RAISE(ABORT, 'refused'); END")
                     .arg(id));
        const Command done = runWorker(refreshOf(stored, 0));
        m_db.run(QStringLiteral("DROP TRIGGER refuse_%1").arg(id));
        QCOMPARE(done.deviceId(), id);
        QCOMPARE(done.errorInfo().code(), 502);
        QCOMPARE(column("DeviceStatusID", id).toInt(), 1);
        QCOMPARE(errorRows(id), 0); // the processor writes the one row
    }

    void networkSettingsText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("dhcp");
        QTest::addColumn<QString>("dns");
        QTest::addColumn<QString>("gateway");
        QTest::addColumn<QString>("mask");
        QTest::addColumn<int>("port");
        QTest::newRow("whole") << "0|2|10.0.0.1|10.0.0.2|10.0.0.254|255.255.255.0|80"
                               << "0"
                               << "10.0.0.1,10.0.0.2"
                               << "10.0.0.254"
                               << "255.255.255.0" << 80;
        QTest::newRow("ends after the DNS servers") << "0|2|10.0.0.1|10.0.0.2"
                                                    << "0"
                                                    << "10.0.0.1,10.0.0.2"
                                                    << ""
                                                    << "" << 0;
        QTest::newRow("count beyond the fields") << "1|4|10.0.0.1"
                                                 << "1"
                                                 << "10.0.0.1"
                                                 << ""
                                                 << "" << 0;
        QTest::newRow("empty") << ""
                               << "1"
                               << ""
                               << ""
                               << "" << 0;
    }
    void networkSettingsText()
    {
        QFETCH(QString, text);
        QFETCH(QString, dhcp);
        QFETCH(QString, dns);
        QFETCH(QString, gateway);
        QFETCH(QString, mask);
        QFETCH(int, port);
        const NetworkSettingsText read = NetworkSettingsText::read(text, "1");
        QCOMPARE(read.dhcpFlag, text.isEmpty() ? QString("") : dhcp);
        QCOMPARE(read.dnsServers.join(','), dns);
        QCOMPARE(read.gateway, gateway);
        QCOMPARE(read.subnetMask, mask);
        QCOMPARE(read.port, port);
    }

    // A snapshot of a device stored online: fetched; timed out and silent to
    // echo: offline with 451; refused but answering echo: as the request left it.
    void thumbnail_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("storedStatus");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("errorCode"); // of the row; 0: none
        QTest::addColumn<bool>("shown");    // device id kept
        QTest::newRow("fetched") << "127.0.0.2" << 2 << 2 << 0 << true;
        QTest::newRow("timed out, silent") << "10.77.0.6" << 2 << 3 << 451 << true;
        QTest::newRow("refused, answers echo") << "127.0.0.9" << 2 << 4 << -1 << true;
        QTest::newRow("stored offline") << "10.77.0.6" << 3 << 3 << 0 << false;
    }
    void thumbnail()
    {
        QFETCH(QString, address);
        QFETCH(int, storedStatus);
        QFETCH(int, status);
        QFETCH(int, errorCode);
        QFETCH(bool, shown);
        Command command = storeRow(address, storedStatus);
        const int id = command.deviceId();
        command.setCommandId(CommandId::UpdateJPEGThumbnail);
        const Command done = runWorker(command);
        QCOMPARE(done.deviceId(), shown ? id : 0);
        QCOMPARE(column("DeviceStatusID", id).toInt(), status);
        QCOMPARE(errorRows(id), errorCode ? 1 : 0);
        if (errorCode > 0)
            QCOMPARE(lastErrorCode(id), errorCode);
    }

    // A script that restarts the device: the worker asks for its modules
    // until it answers again, and keeps the upload's outcome.
    void scriptWaitsForTheRestart()
    {
        QFile script(m_db.directory() + "/Scripts/hello.lua");
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("print('hello')\n");
        script.close();
        QVERIFY(m_camera.fault("GetModules", "close", {{"count", 3}}));
        m_camera.mark();
        Command command = storeRow("127.0.0.2", 6);
        command.setCommandId(CommandId::ApplyScript);
        command.setArguments("hello");
        const Command done = runWorker(command);
        m_camera.clearFaults();
        QCOMPARE(done.errorInfo().code(), 0);
        QCOMPARE(done.deviceRecord().status(), int(DeviceStatus::Online));
        const QStringList requests = m_camera.requests();
        QCOMPARE(requests.count("inject@80"), 1);
        QVERIFY2(requests.count("GetModules@49152") >= 4, qPrintable(requests.join(' ')));
    }

    // An SSDP answer (74): a new device, one already stored, moved, busy.
    void addDiscovered_data()
    {
        QTest::addColumn<int>("storedStatus"); // 0: not stored
        QTest::addColumn<QString>("storedAddress");
        QTest::addColumn<bool>("changed");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("address");
        QTest::newRow("new") << 0 << "" << true << 1 << "127.0.0.2";
        QTest::newRow("same address, online") << 2 << "127.0.0.2" << false << 2 << "127.0.0.2";
        QTest::newRow("same address, offline") << 3 << "127.0.0.2" << true << 1 << "127.0.0.2";
        QTest::newRow("moved") << 2 << "10.77.0.8" << true << 1 << "127.0.0.2";
        QTest::newRow("moved while busy") << 6 << "10.77.0.8" << false << 6 << "10.77.0.8";
    }
    void addDiscovered()
    {
        QFETCH(int, storedStatus);
        QFETCH(QString, storedAddress);
        QFETCH(bool, changed);
        QFETCH(int, status);
        QFETCH(QString, address);
        QVERIFY(m_camera.set({{"mac", "02:00:00:00:00:02"}}));
        m_db.run("DELETE FROM Device WHERE MACAddress = '02:00:00:00:00:02'");
        int id = 0;
        if (storedStatus) {
            Command stored = storeDevice(storedAddress, "02:00:00:00:00:02", storedStatus);
            id = stored.deviceId();
        }
        m_db.run("UPDATE AuditingPreferences SET IsSelected = '1'");
        const int activities = m_db.count("SELECT COUNT(*) FROM ActivityEventLog");

        Command command;
        command.setCommandId(CommandId::AddDiscoveredDevice);
        DeviceRecord record;
        DeviceInfo info;
        info.setIpAddress("127.0.0.2");
        info.setXmlUrl("http://127.0.0.2:49152/description.xml");
        record.setDeviceInfo(info);
        DeviceConnection connection;
        connection.setPortNo(49152);
        record.setConnection(connection);
        record.setSource(3);
        command.setDeviceRecord(record);
        const Command done = runWorker(command);

        QCOMPARE(m_db.count("SELECT COUNT(*) FROM Device WHERE MACAddress = '02:00:00:00:00:02'"),
                 1);
        const int storedId =
            m_db.count("SELECT DeviceID FROM Device WHERE MACAddress = '02:00:00:00:00:02'");
        if (id)
            QCOMPARE(storedId, id);
        QVERIFY2(done.deviceId() == (changed ? storedId : 0),
                 qPrintable(done.errorInfo().description()));
        QCOMPARE(column("DeviceStatusID", storedId).toInt(), status);
        QCOMPARE(column("IPAddress", storedId).toString(), address);
        QCOMPARE(m_db.count("SELECT COUNT(*) FROM ActivityEventLog") - activities,
                 storedStatus ? 0 : 1);
    }

    // A batch (75): busy devices are left alone, an unknown id is reported.
    // An SSDP answer from a camera without a usable MAC address (none
    // reported, all zero) finds the row at its address whose serial number
    // it reports, whatever MAC address the row holds; at a row whose serial
    // number differs, or that holds none, it is another camera, added as a
    // row of its own, and the row keeps its keys and name.
    void addDiscoveredWithoutMac_data()
    {
        QTest::addColumn<QStringList>("reported"); // the camera's settings
        QTest::addColumn<QString>("storedSerial");
        QTest::addColumn<bool>("taken");
        const QStringList gone{"mac_tag", "hwAddress"}, zero{"mac", "00:00:00:00:00:00"};
        QTest::newRow("no MAC, same serial") << gone << "SN000001" << true;
        QTest::newRow("all zero, same serial") << zero << "SN000001" << true;
        QTest::newRow("no MAC, other serial") << gone << "ROW-SERIAL" << false;
        QTest::newRow("all zero, other serial") << zero << "ROW-SERIAL" << false;
        QTest::newRow("no MAC, no serial stored") << gone << "" << false;
    }
    void addDiscoveredWithoutMac()
    {
        QFETCH(QStringList, reported);
        QFETCH(QString, storedSerial);
        QFETCH(bool, taken);
        m_db.run("DELETE FROM Device WHERE IPAddress = '127.0.0.2'");
        const Command stored = storeRow("127.0.0.2", DeviceStatus::Offline);
        const int id = stored.deviceId();
        QVERIFY(id > 0);
        const QString mac = stored.deviceRecord().deviceInfo().macAddress();
        m_db.run("UPDATE Device SET SerialNumber = ? WHERE DeviceID = ?", {storedSerial, id});
        QVERIFY(m_camera.set({{reported[0], reported[1]}}));
        const auto restore = qScopeGuard([this] { m_camera.set({{"mac_tag", "macAddress"}}); });

        const Command done = runWorker(ssdpAnswer());

        QCOMPARE(m_db.count("SELECT COUNT(*) FROM Device WHERE IPAddress = '127.0.0.2'"),
                 taken ? 1 : 2);
        if (taken)
            QCOMPARE(done.deviceId(), id);
        else
            QVERIFY(done.deviceId() != id && done.deviceId() != 0);
        QCOMPARE(column("DeviceStatusID", id).toInt(), taken ? 1 : 3);
        QCOMPARE(column("DeviceName", id).toString(),
                 taken ? QString("Orvane Camera") : QString("Stored name"));
        QCOMPARE(column("MACAddress", id).toString(), mac);
        QCOMPARE(column("SerialNumber", id).toString(), storedSerial);
    }

    // One camera, one row: its MAC address going missing or reading all
    // zero, then coming back, the search never adds it again, and a refresh
    // that reads neither MAC address nor serial number keeps both.
    void oneCameraOneRow()
    {
        m_db.run("DELETE FROM Device WHERE IPAddress = '127.0.0.2'");
        const Command stored = storeRow("127.0.0.2", DeviceStatus::Online);
        const int id = stored.deviceId();
        QVERIFY(id > 0);
        const QString mac = stored.deviceRecord().deviceInfo().macAddress();
        const auto restore = qScopeGuard([this, mac] {
            m_camera.set({{"mac_tag", "macAddress"}, {"mac", mac}, {"serial", "SN000001"}});
        });
        const auto rowsHere = [this] {
            return m_db.count("SELECT COUNT(*) FROM Device WHERE IPAddress = '127.0.0.2'");
        };
        QVERIFY(runWorker(refreshOf(stored, 0)).deviceId() == id);
        QCOMPARE(column("SerialNumber", id).toString(), QString("SN000001"));

        // The MAC address gone, then all zero, then back.
        const QList<QJsonObject> steps{{{"mac_tag", "hwAddress"}},
                                       {{"mac_tag", "macAddress"}, {"mac", "00:00:00:00:00:00"}},
                                       {{"mac", mac}}};
        for (const QJsonObject &step : steps) {
            QVERIFY(m_camera.set(step));
            runWorker(ssdpAnswer());
            QCOMPARE(rowsHere(), 1);
        }
        QVERIFY(m_camera.set({{"mac_tag", "hwAddress"}, {"serial", ""}}));
        QCOMPARE(runWorker(refreshOf(stored, 0)).deviceId(), id);
        QCOMPARE(column("MACAddress", id).toString(), mac);
        QCOMPARE(column("SerialNumber", id).toString(), QString("SN000001"));
        QCOMPARE(rowsHere(), 1);
    }

    void markForRefresh()
    {
        QList<int> ids;
        for (int i = 0; i < 5; ++i)
            ids << storeRow("10.77.0.20", i == 2 ? 6 : 2).deviceId();
        ids.insert(3, 999999);
        QStringList texts;
        for (int id : ids)
            texts << QString::number(id);
        Command command;
        command.setCommandId(CommandId::MarkDevicesForRefresh);
        command.setArguments(texts.join('|'));
        WorkerSignals seen;
        runWorker(command, &seen);
        QCOMPARE(seen.count("notifyRefresh"), 4);
        QCOMPARE(seen.count("notifyError"), 1);
        for (const auto &entry : std::as_const(seen.sent))
            if (entry.first == "notifyError")
                QCOMPARE(entry.second.errorInfo().code(), 460);
        QCOMPARE(column("DeviceStatusID", ids.at(0)).toInt(), 1);
        QCOMPARE(column("DeviceStatusID", ids.at(2)).toInt(), 6);
    }
};

QTEST_GUILESS_MAIN(TestDeviceWorkers)
#include "test_device_workers.moc"

/*
 * Tests the two rules in DeviceAdmission against one project database that is built once and
 * shared by every row: isManaged, from a device's manufacturer and model description, and
 * takeOverKnownDevice, which decides what happens to a stored row when an insert names it as
 * holding the same MAC address. Each takeover case first stores a device, then inserts a second
 * record with that MAC. That insert returns 451 and names the stored row. The case then passes the
 * insert's command to takeOverKnownDevice with the manual or the SSDP rule set and checks the
 * stored address, status and error-log rows.
 */
#include "support/DatabaseFixture.h"

#include "database/DeviceAdmission.h"
#include "request/command/Enumerations.h"

#include <QTest>

// The shared rules for a device whose MAC address is stored already, as the
// manual add and the add of an SSDP answer use them, against a project
// database made from the schema.
class TestDeviceAdmission : public QObject
{
    Q_OBJECT

    DatabaseFixture m_db;
    // Incremented by each takeover row so that no MAC address repeats in the shared database; the
    // first knownDevice row gets "02:00:00:00:02:01".
    int m_serial = 0;

private slots:
    void initTestCase()
    {
        QVERIFY(m_db.setUp());
        // A result of zero or less counts as failure; every later row relies on this project
        // existing.
        QVERIFY(DatabaseFixture::makeProject("admission") > 0);
    }
    void cleanupTestCase() { m_db.tearDown(); }

    // Only a manufacturer containing Orvane, in any letter case, together with a description
    // naming a camera, an encoder, domaris or QRZ is expected to count. Either one alone is not
    // enough.
    void managedDevices_data()
    {
        QTest::addColumn<QString>("manufacturer");
        QTest::addColumn<QString>("description");
        QTest::addColumn<bool>("managed");
        QTest::newRow("camera") << "Orvane Security"
                                << "IP Camera" << true;
        QTest::newRow("encoder") << "ORVANE"
                                 << "Video Encoder" << true;
        QTest::newRow("domaris") << "Orvane"
                                 << "domaris box" << true;
        QTest::newRow("qrz") << "Orvane"
                             << "QRZ unit" << true;
        QTest::newRow("other kind") << "Orvane"
                                    << "Recorder" << false;
        QTest::newRow("other maker") << "Acme"
                                     << "IP Camera" << false;
    }
    void managedDevices()
    {
        QFETCH(QString, manufacturer);
        QFETCH(QString, description);
        QFETCH(bool, managed);
        DeviceInfo info;
        info.setManufacturer(manufacturer);
        info.setModelDescription(description);
        QCOMPARE(DeviceAdmission::isManaged(info), managed);
    }

    // A stored device with the same MAC address: its status and address
    // against the new address, for both callers.
    void knownDevice_data()
    {
        // result is what takeOverKnownDevice returns: 0 when it takes the row over, 451 when it
        // refuses.
        QTest::addColumn<bool>("manual");
        QTest::addColumn<int>("storedStatus");
        QTest::addColumn<QString>("storedAddress");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("address"); // stored afterwards
        QTest::addColumn<int>("status");      // stored afterwards
        // Whether exactly one ErrorEventLog row is written.
        QTest::addColumn<bool>("row");
        const QString here = "10.77.0.20", there = "10.77.0.99";
        // Read down the table: a manual add moves a device stored elsewhere even while it is busy
        // (6) and sets status 1. SSDP leaves a busy device untouched. SSDP takes over an offline
        // device (3) at the same address but refuses an online one. Only manual refusals write a
        // log row.
        QTest::newRow("manual, moved") << true << 2 << there << 0 << here << 1 << false;
        QTest::newRow("manual, same address") << true << 2 << here << 451 << here << 2 << true;
        // A stored row without an address is refused and keeps its empty address and its status.
        QTest::newRow("manual, no address") << true << 3 << "" << 451 << "" << 3 << true;
        QTest::newRow("manual, moved while busy") << true << 6 << there << 0 << here << 1 << false;
        QTest::newRow("ssdp, moved") << false << 2 << there << 0 << here << 1 << false;
        QTest::newRow("ssdp, busy") << false << 6 << there << 451 << there << 6 << false;
        QTest::newRow("ssdp, offline here") << false << 3 << here << 0 << here << 1 << false;
        QTest::newRow("ssdp, online here") << false << 2 << here << 451 << here << 2 << false;
    }
    void knownDevice()
    {
        QFETCH(bool, manual);
        QFETCH(int, storedStatus);
        QFETCH(QString, storedAddress);
        QFETCH(int, result);
        QFETCH(QString, address);
        QFETCH(int, status);
        QFETCH(bool, row);
        const QString mac =
            QStringLiteral("02:00:00:00:02:%1").arg(++m_serial, 2, 10, QLatin1Char('0'));
        Command stored;
        DeviceRecord record;
        DeviceInfo info;
        info.setMacAddress(mac);
        info.setIpAddress(storedAddress);
        info.setDeviceName("old name");
        info.setSerialNumber("S-1");
        record.setDeviceInfo(info);
        record.setStatus(storedStatus);
        stored.setDeviceRecord(record);
        // A first insert of this MAC returns 0 and puts the new row's id into the command.
        QCOMPARE(DatabaseController().InsertDevice(stored), 0);
        const int id = stored.deviceId();

        // What the add read from the device, and the insert's answer.
        Command found;
        // The same info object keeps the MAC and gets a new address and name and an empty serial,
        // as a device read again would give.
        info.setIpAddress("10.77.0.20");
        info.setDeviceName("new name");
        info.setSerialNumber(QString());
        record.setDeviceInfo(info);
        found.setDeviceRecord(record);
        // A known MAC makes the insert return 451 and puts the stored row's id into result as
        // text; takeOverKnownDevice works from that.
        QCOMPARE(DatabaseController().InsertDevice(found), 451);
        QCOMPARE(found.result(), QString::number(id));

        // Taken as a difference, because the shared log already holds the rows of earlier cases.
        const int rowsBefore = m_db.count("SELECT COUNT(*) FROM ErrorEventLog");
        const int got = DeviceAdmission::takeOverKnownDevice(
            found, manual ? DeviceAdmission::manualAddRules() : DeviceAdmission::ssdpAnswerRules());
        QCOMPARE(got, result);
        // On takeover the command is given the stored row's id; on a refusal its id stays 0.
        QCOMPARE(found.deviceId(), result == 0 ? id : 0);
        QCOMPARE(m_db.value("SELECT IPAddress FROM Device WHERE DeviceID = ?", {id}).toString(),
                 address);
        // count yields the query's single value, here the status id rather than a number of rows.
        QCOMPARE(m_db.count("SELECT DeviceStatusID FROM Device WHERE DeviceID = ?", {id}), status);
        QCOMPARE(m_db.count("SELECT COUNT(*) FROM ErrorEventLog") - rowsBefore, row ? 1 : 0);
        if (result == 0) {
            QCOMPARE(
                m_db.value("SELECT DeviceName FROM Device WHERE DeviceID = ?", {id}).toString(),
                QString("new name"));
            // Only source, address, name and status change.
            QCOMPARE(
                m_db.value("SELECT SerialNumber FROM Device WHERE DeviceID = ?", {id}).toString(),
                QString("S-1"));
            // The record's source is set by the rule set in use: 1 for a manual add, 3 for an SSDP
            // answer.
            QCOMPARE(found.deviceRecord().source(), manual ? 1 : 3);
        }
    }

    // A device stored twice (in two MAC forms): the row the insert named is
    // not moved onto the address that the device's other row holds.
    void otherRowHoldsTheAddress_data()
    {
        QTest::addColumn<bool>("manual");
        QTest::addColumn<int>("result");
        QTest::addColumn<bool>("row");
        QTest::newRow("manual") << true << 451 << true;
        // Both rule sets refuse with 451; only the manual one logs the refusal.
        QTest::newRow("ssdp") << false << 451 << false;
    }
    void otherRowHoldsTheAddress()
    {
        QFETCH(bool, manual);
        QFETCH(int, result);
        QFETCH(bool, row);
        const QString mac =
            QStringLiteral("02:00:00:00:03:%1").arg(++m_serial, 2, 10, QLatin1Char('0'));
        const QString here = QStringLiteral("10.77.%1.20").arg(m_serial);
        const QString there = QStringLiteral("10.77.%1.99").arg(m_serial);
        int ids[2] = {0, 0};
        for (int i = 0; i < 2; ++i) {
            Command stored;
            DeviceRecord record;
            DeviceInfo info;
            info.setMacAddress(QStringLiteral("02:00:00:00:04:%1").arg(m_serial * 2 + i));
            info.setIpAddress(i == 0 ? here : there);
            record.setDeviceInfo(info);
            record.setStatus(DeviceStatus::Online);
            stored.setDeviceRecord(record);
            QCOMPARE(DatabaseController().InsertDevice(stored), 0);
            ids[i] = stored.deviceId();
        }
        m_db.run("UPDATE Device SET MACAddress = ? WHERE DeviceID = ?", {mac.toUpper(), ids[0]});
        m_db.run("UPDATE Device SET MACAddress = ? WHERE DeviceID = ?",
                 {mac.toLower().replace(':', '-'), ids[1]});

        // The insert named the row elsewhere (it did before the other row
        // took the address).
        Command found;
        DeviceRecord record;
        DeviceInfo info;
        info.setMacAddress(mac);
        info.setIpAddress(here);
        info.setDeviceName("new name");
        record.setDeviceInfo(info);
        found.setDeviceRecord(record);
        // Set by hand to the second row, the one holding the other address, as the insert would
        // have named it.
        found.setResult(QString::number(ids[1]));

        const int rowsBefore = m_db.count("SELECT COUNT(*) FROM ErrorEventLog");
        const int got = DeviceAdmission::takeOverKnownDevice(
            found, manual ? DeviceAdmission::manualAddRules() : DeviceAdmission::ssdpAnswerRules());
        QCOMPARE(got, result);
        QCOMPARE(found.deviceId(), 0);
        QCOMPARE(m_db.value("SELECT IPAddress FROM Device WHERE DeviceID = ?", {ids[1]}).toString(),
                 there);
        // The first row still holds the address alone, so the named row was not moved onto it.
        QCOMPARE(m_db.count("SELECT COUNT(*) FROM Device WHERE IPAddress = ?", {here}), 1);
        QCOMPARE(m_db.count("SELECT COUNT(*) FROM ErrorEventLog") - rowsBefore, row ? 1 : 0);
    }
};

// Runs the test object under a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TestDeviceAdmission)
#include "test_device_admission.moc"

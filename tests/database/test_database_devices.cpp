// Device rows, lists, smart-group flags, credentials and smart-group settings.

#include "support/DatabaseFixture.h"

#include "database/CreateConnection.h"
#include "database/DatabaseController.h"
#include "request/command/Enumerations.h"

#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>

Q_DECLARE_METATYPE(DeviceRecord)

namespace {

// A record with every stored field away from its default.
DeviceRecord fullDevice(const QString &mac, const QString &ip)
{
    DeviceRecord r;
    DeviceInfo info;
    info.setMacAddress(mac);
    info.setIpAddress(ip);
    info.setDeviceName(QStringLiteral("Lobby cam"));
    info.setModelName(QStringLiteral("DX-200"));
    info.setFirmwareVersion(QStringLiteral("7.1.2"));
    info.setSerialNumber(QStringLiteral("SN-0001"));
    info.setDhcpMode(0);
    info.setSubnetMask(QStringLiteral("255.255.0.0"));
    info.setGateway(QStringLiteral("10.1.0.254"));
    info.setDnsServer(QStringLiteral("10.1.0.53"));
    info.setHostName(QStringLiteral("lobby-cam"));
    info.setXmlUrl(QStringLiteral("http://10.1.2.3/description.xml"));
    r.setOffline(true); // sets the snapshot flag too; the stored column decides it
    info.setJpegImage(true);
    r.setDeviceInfo(info);
    DeviceCredential credential;
    credential.setUserName(QStringLiteral("operator"));
    credential.setUserPassword(QStringLiteral("s3cr|t'pw"));
    r.setCredential(credential);
    DeviceConnection connection;
    connection.setPortNo(8443);
    connection.setProtocolTypeId(2);
    r.setConnection(connection);
    r.setStatus(DeviceStatus::CredentialsNeeded);
    r.setDeviceTypeId(DeviceType::Encoder);
    r.setAllDevices(false);
    r.setNewDevices(false);
    r.setRecentDevices(true);
    r.setNoGroup(false);
    r.setIsDeviceConfigureFailed(true);
    r.setIsFirmwareUpdateFailed(true);
    r.setIsOtherSettingsFailed(true);
    r.setGroupName(QStringLiteral("ignored at insert"));
    r.setSource(3);
    r.setIsProblemDevice(true);
    r.setIntIpAddress(12345); // never what is stored
    return r;
}

DeviceRecord plainDevice(const QString &mac, const QString &ip)
{
    DeviceRecord r;
    DeviceInfo info;
    info.setMacAddress(mac);
    info.setIpAddress(ip);
    info.setDeviceName(QStringLiteral("cam ") + ip);
    info.setModelName(QStringLiteral("DX-100"));
    info.setFirmwareVersion(QStringLiteral("1.0"));
    r.setDeviceInfo(info);
    r.setDeviceTypeId(DeviceType::Camera);
    r.setStatus(DeviceStatus::Online);
    return r;
}

Command deviceCommand(const DeviceRecord &record)
{
    Command c;
    c.setDeviceRecord(record);
    return c;
}

Command idCommand(int deviceId, const QString &arguments = QString())
{
    Command c;
    c.setDeviceId(deviceId);
    c.setArguments(arguments);
    return c;
}

} // namespace

class TestDatabaseDevices : public QObject
{
    Q_OBJECT

    DatabaseFixture db;
    int project = 0;
    int other = 0;
    int macCounter = 0;

    QString nextMac()
    {
        ++macCounter;
        return QStringLiteral("02:00:00:00:%1:%2")
            .arg(macCounter / 256, 2, 16, QChar('0'))
            .arg(macCounter % 256, 2, 16, QChar('0'));
    }

    // Inserts into `projectId`; returns the new id, 0 on failure.
    int insert(const DeviceRecord &record, int projectId)
    {
        DatabaseFixture::useProject(projectId);
        Command c = deviceCommand(record);
        const int code = DatabaseController().InsertDevice(c);
        DatabaseFixture::useProject(project);
        return code == 0 ? c.deviceId() : 0;
    }

    DeviceRecord read(int deviceId)
    {
        Command c = idCommand(deviceId);
        const int code = DatabaseController().getDevice(c);
        if (code != 0)
            qWarning() << "getDevice" << deviceId << code << c.errorInfo().description();
        return c.deviceRecord();
    }

    // What a reader gives back for a written record.
    static DeviceRecord expectedRead(DeviceRecord written, int deviceId, const DeviceRecord &read)
    {
        DeviceInfo info = written.deviceInfo();
        const bool jpeg = info.jpegImage();
        written.setDeviceId(deviceId);
        written.setIntIpAddress(int(DatabaseController().ipToInteger(info.ipAddress())));
        written.setSource(0);
        written.setIsProblemDevice(false);
        written.setDiscoveredDate(read.discoveredDate());
        written.setUpdatedDate(read.updatedDate());
        info.setJpegImage(jpeg);
        info.setDeviceName(FieldList::shortToLong(info.deviceName()));
        if (info.modelName().isEmpty())
            info.setModelName(QStringLiteral("NULL"));
        written.setDeviceInfo(info);
        return written;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(db.setUp());
        Command login = DatabaseFixture::command(
            QStringLiteral("admin|%1|1").arg(DatabaseFixture::AdminPassword));
        QCOMPARE(DatabaseController().validateUser(login), 0);
        other = DatabaseFixture::makeProject(QStringLiteral("Other"));
        project = DatabaseFixture::makeProject(QStringLiteral("Devices"));
        QVERIFY(project > 0 && other > 0);
    }
    void cleanupTestCase() { db.tearDown(); }
    void init() { DatabaseFixture::useProject(project); }

    // Insert, read, write back, read again: every column survives, the
    // missing values are the text "NULL", and a name's escape is stable.
    void roundTrip_data()
    {
        QTest::addColumn<DeviceRecord>("record");
        QTest::addColumn<QString>("storedName");

        const DeviceRecord full =
            fullDevice(QStringLiteral("AA:00:00:00:00:01"), QStringLiteral("10.1.2.3"));
        QTest::newRow("every column") << full << QStringLiteral("Lobby cam");

        DeviceRecord missing =
            fullDevice(QStringLiteral("AA:00:00:00:00:02"), QStringLiteral("not an address"));
        DeviceInfo info = missing.deviceInfo();
        info.setModelName(QString());
        missing.setDeviceInfo(info);
        missing.setDeviceTypeId(DeviceType::Other);
        QTest::newRow("missing model and type") << missing << QStringLiteral("Lobby cam");

        DeviceRecord shortName =
            fullDevice(QStringLiteral("AA:00:00:00:00:03"), QStringLiteral("10.1.2.4"));
        info = shortName.deviceInfo();
        info.setDeviceName(QStringLiteral("A\\rB"));
        shortName.setDeviceInfo(info);
        // Stored as given; read and written back it becomes the long form once.
        QTest::newRow("short escape") << shortName << QStringLiteral("A\\\\rB");

        DeviceRecord longName =
            fullDevice(QStringLiteral("AA:00:00:00:00:04"), QStringLiteral("10.1.2.5"));
        info = longName.deviceInfo();
        info.setDeviceName(QStringLiteral("A\\\\rB\\r"));
        longName.setDeviceInfo(info);
        QTest::newRow("long and short escape") << longName << QStringLiteral("A\\\\rB\\\\r");
    }
    void roundTrip()
    {
        QFETCH(DeviceRecord, record);
        QFETCH(QString, storedName);

        Command insert = deviceCommand(record);
        QCOMPARE(DatabaseController().InsertDevice(insert), 0);
        const int id = insert.deviceId();
        QVERIFY(id > 0);
        QCOMPARE(insert.deviceRecord().intIpAddress(),
                 int(DatabaseController().ipToInteger(record.deviceInfo().ipAddress())));

        const DeviceRecord first = read(id);
        DeviceRecord expected = expectedRead(record, id, first);
        expected.setGroupName(QString()); // a new device joins no group
        QCOMPARE(first, expected);
        const QRegularExpression stamp(
            QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d$"));
        QVERIFY(stamp.match(first.discoveredDate()).hasMatch());
        QVERIFY(stamp.match(first.updatedDate()).hasMatch());
        QCOMPARE(first.deviceInfo().manufacturer(), QString());

        // The missing values are stored as the four-letter text.
        QSqlQuery row =
            db.run(QStringLiteral("SELECT DeviceModelName, typeof(DeviceTypeID), "
                                  "DeviceTypeID, GroupID FROM Device WHERE DeviceID = ?"),
                   {id});
        QVERIFY(row.next());
        QCOMPARE(row.value(3).toString(), QStringLiteral("NULL"));
        if (record.deviceTypeId() == 0) {
            QCOMPARE(row.value(0).toString(), QStringLiteral("NULL"));
            QCOMPARE(row.value(2).toString(), QStringLiteral("NULL"));
        } else {
            QCOMPARE(row.value(1).toString(), QStringLiteral("integer"));
        }
        row.finish(); // an open read would keep this connection's view of the file
        // Credential and mapping rows came with it.
        QCOMPARE(db.count(QStringLiteral("SELECT COUNT(*) FROM Mapping_Device_DeviceCredentials_"
                                         "UserAccessLevel m JOIN Device d ON d.DeviceID = "
                                         "m.DeviceID AND d.DeviceCredentialID = m.DeviceUsersID "
                                         "WHERE m.DeviceID = ? AND m.UserAccessLevelID = 1"),
                          {id}),
                 1);

        // Write back what was read: nothing changes, twice over.
        for (int pass = 0; pass < 2; ++pass) {
            Command update = deviceCommand(read(id));
            QCOMPARE(DatabaseController().UpdateDevice(update), 0);
            QCOMPARE(update.result(), QStringLiteral("1"));
            QCOMPARE(read(id), first);
            QCOMPARE(
                db.value(QStringLiteral("SELECT DeviceName FROM Device WHERE DeviceID = ?"), {id})
                    .toString(),
                storedName);
        }
    }

    // Update rewrites every column from the record, with its dates and group.
    void updateEveryColumn()
    {
        db.run(QStringLiteral("INSERT INTO DeviceGroup (DeviceGroupName, ProjectID) VALUES "
                              "('Hall', ?), ('Hall', ?), ('Only there', ?)"),
               {other, project, other});
        const int hall = db.count(QStringLiteral("SELECT DeviceGroupID FROM DeviceGroup WHERE "
                                                 "DeviceGroupName = 'Hall' AND ProjectID = ?"),
                                  {project});
        const int id = insert(plainDevice(nextMac(), QStringLiteral("10.0.0.1")), project);
        QVERIFY(id > 0);

        DeviceRecord changed =
            fullDevice(QStringLiteral("BB:00:00:00:00:01"), QStringLiteral("192.168.7.9"));
        changed.setDeviceId(id);
        changed.setGroupName(QStringLiteral("Hall"));
        changed.setDiscoveredDate(QStringLiteral("2020-02-03 04:05:06"));
        changed.setUpdatedDate(QStringLiteral("2021-12-31 23:59:58"));
        Command update = deviceCommand(changed);
        QCOMPARE(DatabaseController().UpdateDevice(update), 0);
        QCOMPARE(update.result(), QStringLiteral("1"));
        QCOMPARE(update.deviceRecord().intIpAddress(), int(0xC0A80709u));
        QCOMPARE(db.count(QStringLiteral("SELECT GroupID FROM Device WHERE DeviceID = ?"), {id}),
                 hall);
        DeviceRecord back = read(id);
        QCOMPARE(back.discoveredDate(), QStringLiteral("2020-02-03 04:05:06"));
        QCOMPARE(back.updatedDate(), QStringLiteral("2021-12-31 23:59:58"));
        // The login lives in its own row, which an update leaves alone.
        QCOMPARE(back.credential(), DeviceCredential());
        DeviceRecord expected = expectedRead(changed, id, back);
        expected.setCredential(DeviceCredential());
        QCOMPARE(back, expected);

        // A group of another project only, and an empty date.
        changed.setGroupName(QStringLiteral("Only there"));
        changed.setUpdatedDate(QString());
        update = deviceCommand(changed);
        QCOMPARE(DatabaseController().UpdateDevice(update), 0);
        QCOMPARE(db.value(QStringLiteral("SELECT GroupID FROM Device WHERE DeviceID = ?"), {id}),
                 QVariant(0));
        QVERIFY(db.value(QStringLiteral("SELECT DeviceUpdatedDate FROM Device WHERE DeviceID = ?"),
                         {id})
                    .isNull());
        back = read(id);
        QCOMPARE(back.groupName(), QString());
        QCOMPARE(back.updatedDate(), QString());

        // Another project's device is not touched.
        const int foreign = insert(plainDevice(nextMac(), QStringLiteral("10.9.9.9")), other);
        changed.setDeviceId(foreign);
        update = deviceCommand(changed);
        QCOMPARE(DatabaseController().UpdateDevice(update), 0);
        QCOMPARE(update.result(), QStringLiteral("0"));
        QCOMPARE(
            db.value(QStringLiteral("SELECT IPAddress FROM Device WHERE DeviceID = ?"), {foreign})
                .toString(),
            QStringLiteral("10.9.9.9"));
    }

    // A known MAC address in any project gives 451 and that row's id, in
    // whatever letter case and separators it comes; MACs are stored in one
    // form. A device that reports neither a MAC address nor a serial number
    // is known by a row at its address in the same project that holds
    // neither either.
    void knownMac_data()
    {
        QTest::addColumn<bool>("inOtherProject");
        QTest::addColumn<QString>("mac");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("newMac");
        QTest::addColumn<QString>("newAddress");
        QTest::addColumn<bool>("known");
        QTest::addColumn<QString>("storedAs");
        const QString a = QStringLiteral("10.3.3.3"), b = QStringLiteral("10.3.3.4");
        QTest::newRow("same project") << false << "CC:00:00:00:00:01" << a << "CC:00:00:00:00:01"
                                      << b << true << "CC:00:00:00:00:01";
        QTest::newRow("other project") << true << "CC:00:00:00:00:02" << a << "CC:00:00:00:00:02"
                                       << b << true << "CC:00:00:00:00:02";
        QTest::newRow("other letter case")
            << false << "cc:00:00:00:00:0a" << a << "CC:00:00:00:00:0A" << b << true
            << "CC:00:00:00:00:0A";
        QTest::newRow("other separators") << false << "CC-00-00-00-00-0B" << a << "cc00.0000.000b"
                                          << b << true << "CC:00:00:00:00:0B";
        QTest::newRow("no MAC, other address")
            << false << QString() << "10.3.4.1" << QString() << "10.3.4.2" << false << QString();
        QTest::newRow("no MAC, same address")
            << false << QString() << "10.3.4.3" << QString() << "10.3.4.3" << true << QString();
        QTest::newRow("blank MAC, same address") << false << ""
                                                 << "10.3.4.4"
                                                 << " "
                                                 << "10.3.4.4" << true << QString();
        QTest::newRow("no MAC, same address in another project")
            << true << QString() << "10.3.4.5" << QString() << "10.3.4.5" << false << QString();
    }
    void knownMac()
    {
        QFETCH(bool, inOtherProject);
        QFETCH(QString, mac);
        QFETCH(QString, address);
        QFETCH(QString, newMac);
        QFETCH(QString, newAddress);
        QFETCH(bool, known);
        QFETCH(QString, storedAs);
        const int first = insert(plainDevice(mac, address), inOtherProject ? other : project);
        QVERIFY(first > 0);
        QCOMPARE(db.value(QStringLiteral("SELECT IFNULL(MACAddress,'') FROM Device "
                                         "WHERE DeviceID = ?"),
                          {first})
                     .toString(),
                 storedAs.isNull() ? QStringLiteral("") : storedAs);
        const int devices = db.count(QStringLiteral("SELECT COUNT(*) FROM Device"));
        const int credentials = db.count(QStringLiteral("SELECT COUNT(*) FROM DeviceCredential"));

        Command again = deviceCommand(plainDevice(newMac, newAddress));
        const int code = DatabaseController().InsertDevice(again);
        if (!known) {
            QCOMPARE(code, 0);
            QVERIFY(again.deviceId() != first);
            QCOMPARE(db.count(QStringLiteral("SELECT COUNT(*) FROM Device")), devices + 1);
            return;
        }
        QCOMPARE(code, int(ErrorCode::InvalidArgument));
        QCOMPARE(again.result(), QString::number(first));
        QCOMPARE(again.errorInfo(), ErrorInfo());
        QCOMPARE(again.deviceId(), 0);
        QCOMPARE(db.count(QStringLiteral("SELECT COUNT(*) FROM Device")), devices);
        QCOMPARE(db.count(QStringLiteral("SELECT COUNT(*) FROM DeviceCredential")), credentials);
    }

    // One camera, one row: a device without a usable MAC address (none, all
    // zero, broadcast), or one whose MAC address no row holds, is known by
    // the row at its address in this project whose serial number is present
    // on both sides and equal (trimmed), unless a MAC address pair tells the
    // two apart; an all-zero MAC address is never matched as text.
    void knownByIdentity_data()
    {
        QTest::addColumn<QString>("storedMac");
        QTest::addColumn<QString>("storedSerial");
        QTest::addColumn<QString>("foundMac");
        QTest::addColumn<QString>("foundSerial");
        QTest::addColumn<QString>("where"); // the found device's address: "here" is the row's
        QTest::addColumn<bool>("known");
        // MAC texts: "mac" and "other" stand for two of the row's own.
        const QString mac = QStringLiteral("mac");
        const QString zero = QStringLiteral("00:00:00:00:00:00");
        QTest::newRow("MAC gone, same serial") << mac << "SN-A"
                                               << ""
                                               << "SN-A"
                                               << "here" << true;
        QTest::newRow("MAC gone, serial with blanks") << mac << "SN-A"
                                                      << ""
                                                      << " SN-A\t"
                                                      << "here" << true;
        QTest::newRow("MAC gone, other serial") << mac << "SN-A"
                                                << ""
                                                << "SN-B"
                                                << "here" << false;
        QTest::newRow("MAC gone, same serial elsewhere") << mac << "SN-A"
                                                         << ""
                                                         << "SN-A"
                                                         << "there" << false;
        QTest::newRow("MAC gone, row without serial") << mac << ""
                                                      << ""
                                                      << "SN-A"
                                                      << "here" << false;
        QTest::newRow("MAC gone, same serial, other project") << mac << "SN-A"
                                                              << ""
                                                              << "SN-A"
                                                              << "other project" << false;
        QTest::newRow("all zero, same serial") << mac << "SN-A" << zero << "SN-A"
                                               << "here" << true;
        QTest::newRow("broadcast, same serial") << mac << "SN-A"
                                                << "FF:FF:FF:FF:FF:FF"
                                                << "SN-A"
                                                << "here" << true;
        QTest::newRow("all zero stored, all zero elsewhere") << zero << "SN-A" << zero << "SN-B"
                                                             << "there" << false;
        QTest::newRow("all zero stored, same serial elsewhere") << zero << "SN-A" << zero << "SN-A"
                                                                << "there" << false;
        QTest::newRow("MAC back, row stored without one") << ""
                                                          << "SN-A" << mac << "SN-A"
                                                          << "here" << true;
        QTest::newRow("MAC back, row stored all zero") << zero << "SN-A" << mac << "SN-A"
                                                       << "here" << true;
        QTest::newRow("another MAC, same serial") << mac << "SN-A"
                                                  << "other"
                                                  << "SN-A"
                                                  << "here" << false;
        QTest::newRow("neither, row with neither") << ""
                                                   << ""
                                                   << ""
                                                   << ""
                                                   << "here" << true;
        QTest::newRow("neither, row all zero without serial") << zero << ""
                                                              << ""
                                                              << ""
                                                              << "here" << true;
        QTest::newRow("neither, row with a serial") << ""
                                                    << "SN-A"
                                                    << ""
                                                    << ""
                                                    << "here" << false;
        QTest::newRow("neither, row with a MAC") << mac << ""
                                                 << ""
                                                 << ""
                                                 << "here" << false;
    }
    void knownByIdentity()
    {
        QFETCH(QString, storedMac);
        QFETCH(QString, storedSerial);
        QFETCH(QString, foundMac);
        QFETCH(QString, foundSerial);
        QFETCH(QString, where);
        QFETCH(bool, known);
        const QString own = nextMac().toUpper(), another = nextMac().toUpper();
        for (QString *text : {&storedMac, &foundMac})
            *text = *text == QLatin1String("mac")     ? own
                    : *text == QLatin1String("other") ? another
                                                      : *text;
        static int subnet = 0;
        ++subnet;
        const QString here = QStringLiteral("10.8.%1.1").arg(subnet);
        DeviceRecord stored = plainDevice(storedMac, here);
        DeviceInfo info = stored.deviceInfo();
        info.setSerialNumber(storedSerial);
        stored.setDeviceInfo(info);
        const int id = insert(stored, where == QLatin1String("other project") ? other : project);
        QVERIFY(id > 0);

        DeviceRecord found = plainDevice(foundMac, where == QLatin1String("there")
                                                       ? QStringLiteral("10.8.%1.2").arg(subnet)
                                                       : here);
        info = found.deviceInfo();
        info.setSerialNumber(foundSerial);
        info.setDeviceName(QStringLiteral("found"));
        found.setDeviceInfo(info);
        int knownId = -1;
        QCOMPARE(DatabaseController().knownDeviceId(found.deviceInfo(), knownId), 0);
        QCOMPARE(knownId, known ? id : 0);

        const int devices = db.count(QStringLiteral("SELECT COUNT(*) FROM Device"));
        Command again = deviceCommand(found);
        const int code = DatabaseController().InsertDevice(again);
        QCOMPARE(code, known ? int(ErrorCode::InvalidArgument) : 0);
        QCOMPARE(db.count(QStringLiteral("SELECT COUNT(*) FROM Device")),
                 devices + (known ? 0 : 1));
        if (known)
            QCOMPARE(again.result(), QString::number(id));
        // The row found or passed by keeps its own keys.
        if (where != QLatin1String("other project")) {
            const DeviceRecord back = read(id);
            QCOMPARE(back.deviceInfo().macAddress(), storedMac);
            QCOMPARE(back.deviceInfo().serialNumber(), storedSerial);
            QCOMPARE(back.deviceInfo().deviceName(), QStringLiteral("cam ") + here);
        }
    }

    // A row stored before MAC addresses had one form holds the address as its
    // device sent it. It is found in whatever form the device reports now,
    // and keeps its text: only the device's next update rewrites it.
    void macStoredInAnotherForm_data()
    {
        QTest::addColumn<QString>("storedText");
        QTest::addColumn<QString>("reported");
        QTest::addColumn<bool>("known");
        QTest::newRow("lower case") << "cc:00:00:00:02:0a"
                                    << "CC:00:00:00:02:0A" << true;
        QTest::newRow("dashes") << "CC-00-00-00-02-0B"
                                << "cc:00:00:00:02:0b" << true;
        QTest::newRow("no separators") << "cc000000020c"
                                       << "CC-00-00-00-02-0C" << true;
        QTest::newRow("dotted, other project") << "cc00.0000.020d"
                                               << "CC:00:00:00:02:0D" << true;
        QTest::newRow("another device") << "cc:00:00:00:02:0e"
                                        << "CC:00:00:00:02:0F" << false;
        // A text without twelve hex digits counts as no MAC address: it is
        // never matched as text, nor with a row elsewhere.
        QTest::newRow("separators only") << ""
                                         << "::" << false;
        // Only an address of twelve hex digits has other forms.
        QTest::newRow("not a MAC address") << "zz:00:00:00:02:10"
                                           << "ZZ:00:00:00:02:10" << false;
    }
    void macStoredInAnotherForm()
    {
        QFETCH(QString, storedText);
        QFETCH(QString, reported);
        QFETCH(bool, known);
        const bool otherProject = QByteArray(QTest::currentDataTag()).contains("other project");
        const int first = insert(plainDevice(nextMac(), QStringLiteral("10.3.5.1")),
                                 otherProject ? other : project);
        QVERIFY(first > 0);
        db.run(QStringLiteral("UPDATE Device SET MACAddress = ? WHERE DeviceID = ?"),
               {storedText, first});
        const int devices = db.count(QStringLiteral("SELECT COUNT(*) FROM Device"));

        // Each answers at an address of its own: one without a usable MAC
        // address would be known by an earlier one's row there.
        static int answering = 1;
        Command again =
            deviceCommand(plainDevice(reported, QStringLiteral("10.3.5.%1").arg(++answering)));
        const int code = DatabaseController().InsertDevice(again);
        QCOMPARE(
            db.value(QStringLiteral("SELECT MACAddress FROM Device WHERE DeviceID = ?"), {first})
                .toString(),
            storedText);
        if (!known) {
            QCOMPARE(code, 0);
            QCOMPARE(db.count(QStringLiteral("SELECT COUNT(*) FROM Device")), devices + 1);
            return;
        }
        QCOMPARE(code, int(ErrorCode::InvalidArgument));
        QCOMPARE(again.result(), QString::number(first));
        QCOMPARE(db.count(QStringLiteral("SELECT COUNT(*) FROM Device")), devices);
    }

    // A device stored twice, in two MAC forms: of its rows, the one at the
    // address it answers from is the known one (in any project), then one of
    // the current project, then the oldest.
    void severalRowsOfOneDevice_data()
    {
        QTest::addColumn<bool>("firstInOtherProject");
        QTest::addColumn<QString>("answeringAddress");
        QTest::addColumn<int>("expected"); // 0: the first row, 1: the second
        QTest::newRow("second, other form, at the address") << false << "10.6.0.2" << 1;
        QTest::newRow("first, stored form, at the address") << false << "10.6.0.1" << 0;
        QTest::newRow("neither at the address: the oldest") << false << "10.6.0.9" << 0;
        QTest::newRow("another project's row at the address") << true << "10.6.0.1" << 0;
        QTest::newRow("neither at the address: this project's") << true << "10.6.0.9" << 1;
    }
    void severalRowsOfOneDevice()
    {
        QFETCH(bool, firstInOtherProject);
        QFETCH(QString, answeringAddress);
        QFETCH(int, expected);
        const QString mac = nextMac().toUpper();
        const int rows[2] = {insert(plainDevice(nextMac(), QStringLiteral("10.6.0.1")),
                                    firstInOtherProject ? other : project),
                             insert(plainDevice(nextMac(), QStringLiteral("10.6.0.2")), project)};
        QVERIFY(rows[0] > 0 && rows[1] > 0);
        db.run(QStringLiteral("UPDATE Device SET MACAddress = ? WHERE DeviceID = ?"),
               {mac, rows[0]});
        db.run(QStringLiteral("UPDATE Device SET MACAddress = ? WHERE DeviceID = ?"),
               {mac.toLower().replace(QLatin1Char(':'), QLatin1Char('-')), rows[1]});

        DeviceInfo found = plainDevice(mac.toLower(), answeringAddress).deviceInfo();
        int known = -1;
        QCOMPARE(DatabaseController().knownDeviceId(found, known), 0);
        QCOMPARE(known, rows[expected]);
        Command again = deviceCommand(plainDevice(mac.toLower(), answeringAddress));
        QCOMPARE(DatabaseController().InsertDevice(again), int(ErrorCode::InvalidArgument));
        QCOMPARE(again.result(), QString::number(rows[expected]));
        db.run(QStringLiteral("DELETE FROM Device WHERE DeviceID IN (?, ?)"), {rows[0], rows[1]});
    }

    // The rows in another MAC form are known per database file: the program
    // writes none (an update stores the stored form), a row rewritten in
    // place while the file was closed is seen when it is opened again, and
    // a rolled-back update leaves its row known in its old form.
    void otherFormsKnownPerFile_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("rewritten while the file was closed") << "reopen";
        QTest::newRow("update rolled back") << "rollback";
        QTest::newRow("updated into the stored form") << "update";
    }
    void otherFormsKnownPerFile()
    {
        QFETCH(QString, change);
        const QString mac = nextMac().toUpper();
        const int id = insert(plainDevice(mac, QStringLiteral("10.7.0.1")), project);
        QVERIFY(id > 0);
        // The list of rows in other forms is read, this row among them, in the stored form.
        QCOMPARE(insert(plainDevice(nextMac(), QStringLiteral("10.7.0.2")), project) > 0, true);
        const QString otherForm = mac.toLower().remove(QLatin1Char(':'));
        const auto storedText = [&] {
            return db
                .value(QStringLiteral("SELECT MACAddress FROM Device WHERE DeviceID = ?"), {id})
                .toString();
        };

        if (change == QLatin1String("reopen")) {
            CreateConnection::deleteInstance();
            db.run(QStringLiteral("UPDATE Device SET MACAddress = ? WHERE DeviceID = ?"),
                   {otherForm, id});
        } else {
            db.run(QStringLiteral("UPDATE Device SET MACAddress = ? WHERE DeviceID = ?"),
                   {otherForm, id});
            CreateConnection::deleteInstance();
            // Read by a first test of another device.
            QVERIFY(insert(plainDevice(nextMac(), QStringLiteral("10.7.0.3")), project) > 0);
            Command update = deviceCommand(read(id));
            if (change == QLatin1String("rollback")) {
                QCOMPARE(DatabaseController().inOneTransaction([&] {
                    DatabaseController().UpdateDevice(update);
                    return false; // the batch fails after the update
                }),
                         int(ErrorCode::StatementFailed));
                QCOMPARE(storedText(), otherForm);
            } else {
                QCOMPARE(DatabaseController().UpdateDevice(update), 0);
                QCOMPARE(storedText(), mac);
            }
        }

        Command again = deviceCommand(plainDevice(mac, QStringLiteral("10.7.0.1")));
        QCOMPARE(DatabaseController().InsertDevice(again), int(ErrorCode::InvalidArgument));
        QCOMPARE(again.result(), QString::number(id));
    }

    // A failing write is reported with the operation's text, and a failed
    // insert leaves no credential or mapping row behind.
    void writeFailuresAreReported()
    {
        const int id = insert(plainDevice(nextMac(), QStringLiteral("10.4.4.4")), project);
        const int credentials = db.count(QStringLiteral("SELECT COUNT(*) FROM DeviceCredential"));
        const int mappings = db.count(QStringLiteral(
            "SELECT COUNT(*) FROM Mapping_Device_DeviceCredentials_UserAccessLevel"));
        db.run(QStringLiteral("CREATE TRIGGER refuse_insert BEFORE INSERT ON Device "
                              "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        db.run(QStringLiteral("CREATE TRIGGER refuse_update BEFORE UPDATE ON Device "
                              "BEGIN SELECT RAISE(ABORT, 'refused'); END"));

        Command add = deviceCommand(plainDevice(nextMac(), QStringLiteral("10.4.4.5")));
        QCOMPARE(DatabaseController().InsertDevice(add), int(ErrorCode::StatementFailed));
        QCOMPARE(add.errorInfo().description(),
                 QStringLiteral("An internal error occured. Can not add device information"));
        QCOMPARE(add.errorInfo().moduleTypeId(), int(ModuleType::Database));
        QVERIFY(!add.errorInfo().errorDateTime().isEmpty());
        QCOMPARE(db.count(QStringLiteral("SELECT COUNT(*) FROM DeviceCredential")), credentials);
        QCOMPARE(db.count(QStringLiteral(
                     "SELECT COUNT(*) FROM Mapping_Device_DeviceCredentials_UserAccessLevel")),
                 mappings);

        Command update = deviceCommand(read(id));
        QCOMPARE(DatabaseController().UpdateDevice(update), int(ErrorCode::StatementFailed));
        QCOMPARE(update.errorInfo().description(),
                 QStringLiteral("An internal error occured. Can not update device information"));
        QCOMPARE(update.result(), QStringLiteral("0"));

        QCOMPARE(DatabaseController().setDeviceStatus(idCommand(id, QStringLiteral("1|1"))),
                 int(ErrorCode::StatementFailed));
        Command credential = idCommand(id, QStringLiteral("u|p"));
        QCOMPARE(DatabaseController().updateDeviceCredentials(credential),
                 int(ErrorCode::StatementFailed));
        QCOMPARE(credential.errorInfo().description(),
                 QStringLiteral("Error in executing Vexa_setWaitStatus"));
        // The credential change was undone with the status change.
        QCOMPARE(db.value(QStringLiteral("SELECT UserName FROM DeviceCredential c JOIN Device d "
                                         "USING (DeviceCredentialID) WHERE d.DeviceID = ?"),
                          {id})
                     .toString(),
                 QString());

        db.run(QStringLiteral("DROP TRIGGER refuse_insert"));
        db.run(QStringLiteral("DROP TRIGGER refuse_update"));
    }

    // With no database the device operations answer 501 each in its own
    // way: an update also says "0" (no row written), the address lists are
    // empty, and a reader leaves no half-read record.
    void noDatabase()
    {
        const int id = insert(plainDevice(nextMac(), QStringLiteral("10.4.5.5")), project);
        const DeviceRecord stored = read(id);
        {
            QTemporaryDir empty;
            CreateConnection::deleteInstance();
            AppPaths::setDirectory(empty.path());
            // Back to the fixture's file also when a comparison fails.
            const auto restore = qScopeGuard([this] {
                CreateConnection::deleteInstance();
                AppPaths::setDirectory(db.directory());
            });
            Command update = deviceCommand(stored);
            update.setResult(QStringLiteral("unchanged"));
            QCOMPARE(DatabaseController().UpdateDevice(update), int(ErrorCode::DatabaseNotOpen));
            QCOMPARE(update.result(), QStringLiteral("0"));
            QCOMPARE(update.errorInfo().code(), int(ErrorCode::DatabaseNotOpen));
            Command add = deviceCommand(plainDevice(nextMac(), QStringLiteral("10.4.5.6")));
            QCOMPARE(DatabaseController().InsertDevice(add), int(ErrorCode::DatabaseNotOpen));
            QCOMPARE(add.errorInfo().moduleTypeId(), int(ModuleType::Database));
            QVERIFY(!add.errorInfo().errorDateTime().isEmpty());
            QVERIFY(DatabaseController().getIPAddressList().isNull());
            QVERIFY(DatabaseController().getMACAddressList().isNull());
        }
        QCOMPARE(read(id).deviceInfo().ipAddress(), QStringLiteral("10.4.5.5"));
    }

    void readers()
    {
        const int empty = DatabaseFixture::makeProject(QStringLiteral("Empty"));
        DatabaseFixture::useProject(empty);
        QList<int> ids;
        QCOMPARE(DatabaseController().getDeviceIdList(ids), int(ErrorCode::StatementFailed));
        QVERIFY(ids.isEmpty());
        QList<Command *> all;
        QCOMPARE(DatabaseController().getAllDevices(all), 0);
        QVERIFY(all.isEmpty());

        const int a = insert(plainDevice(nextMac(), QStringLiteral("10.5.0.1")), empty);
        const int b = insert(plainDevice(nextMac(), QStringLiteral("10.5.0.2")), empty);
        insert(plainDevice(nextMac(), QStringLiteral("10.5.0.3")), other);
        // A device whose credential row belongs to another project is listed
        // by id but read by no reader.
        const int c = insert(plainDevice(nextMac(), QStringLiteral("10.5.0.4")), empty);
        db.run(QStringLiteral("UPDATE DeviceCredential SET ProjectID = ? WHERE DeviceCredentialID "
                              "= (SELECT DeviceCredentialID FROM Device WHERE DeviceID = ?)"),
               {other, c});
        DatabaseFixture::useProject(empty);
        QCOMPARE(DatabaseController().getDeviceIdList(ids), 0);
        std::sort(ids.begin(), ids.end());
        QCOMPARE(ids, QList<int>({a, b, c}));
        QCOMPARE(DatabaseController().getAllDevices(all), 0);
        QList<int> readIds;
        for (Command *command : all) {
            readIds << command->deviceId();
            QCOMPARE(command->deviceRecord(), read(command->deviceId()));
        }
        qDeleteAll(all);
        std::sort(readIds.begin(), readIds.end());
        QCOMPARE(readIds, QList<int>({a, b}));

        Command missing = idCommand(c);
        QCOMPARE(DatabaseController().getDevice(missing), int(ErrorCode::InvalidArgument));
        QCOMPARE(missing.errorInfo().description(),
                 QStringLiteral("No Device Found With DeviceId: %1").arg(c));
        DeviceRecord record;
        QCOMPARE(DatabaseController().readDevice(unsigned(a), unsigned(empty), record), 0);
        QCOMPARE(record.deviceId(), a);
        QCOMPARE(DatabaseController().readDevice(unsigned(a), unsigned(other), record),
                 int(ErrorCode::InvalidArgument));
    }

    void errorInfo()
    {
        const int quiet = insert(plainDevice(nextMac(), QStringLiteral("10.6.0.1")), project);
        const int busy = insert(plainDevice(nextMac(), QStringLiteral("10.6.0.2")), project);
        const int failing = insert(plainDevice(nextMac(), QStringLiteral("10.6.0.3")), project);
        const auto activity = [&](int device, const char *when, const char *text) {
            db.run(QStringLiteral("INSERT INTO ActivityEventLog (DeviceID, ProjectID, "
                                  "ActivityTypeID, ActivityDateTime, Description) "
                                  "VALUES (?, ?, 3, ?, ?)"),
                   {device, project, QString::fromLatin1(when), QString::fromLatin1(text)});
        };
        const auto error = [&](int device, const char *when, const char *text) {
            db.run(QStringLiteral("INSERT INTO ErrorEventLog (DeviceId, ProjectId, ErrorTypeId, "
                                  "ErrorDateTime, Description, ModuleTypeId) "
                                  "VALUES (?, ?, 1, ?, ?, 3)"),
                   {device, project, QString::fromLatin1(when), QString::fromLatin1(text)});
        };
        activity(busy, "2024-03-01 10:00:00", "renamed");
        error(failing, "2024-03-01 09:00:00", " older error ");
        error(failing, "2024-03-02 08:07:06", " newest error ");

        Command c = DatabaseFixture::command(QString::number(failing));
        QCOMPARE(DatabaseController().getDeviceErrorInfo(c), 0);
        QCOMPARE(c.result(), QStringLiteral("newest error|03/02/2024 08:07:06||"));

        activity(failing, "2024-03-05 01:02:03", "restarted");
        activity(failing, "2024-03-04 01:02:03", "older activity");
        QCOMPARE(DatabaseController().getDeviceErrorInfo(c), 0);
        QCOMPARE(c.result(),
                 QStringLiteral("newest error|03/02/2024 08:07:06|restarted|03/05/2024 01:02:03"));

        for (int id : {quiet, busy}) {
            Command none = DatabaseFixture::command(QString::number(id));
            QCOMPARE(DatabaseController().getDeviceErrorInfo(none),
                     int(ErrorCode::InvalidArgument));
            QCOMPARE(none.errorInfo().description(),
                     QStringLiteral("Error in Retrieving error info for deviceId: <%1>").arg(id));
        }
    }

    void ipToInteger_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<quint32>("value");
        QTest::newRow("10.0.0.1") << QStringLiteral("10.0.0.1") << quint32(10u * 16777216u + 1u);
        QTest::newRow("all ones") << QStringLiteral("255.255.255.255") << quint32(0xFFFFFFFFu);
        QTest::newRow("empty part") << QStringLiteral("1..3.4") << quint32(0x01000304u);
        QTest::newRow("part over 255 carries")
            << QStringLiteral("1.2.3.300") << quint32(0x0102042Cu);
        QTest::newRow("empty") << QString() << quint32(0);
        QTest::newRow("three parts") << QStringLiteral("1.2.3") << quint32(0);
        QTest::newRow("five parts") << QStringLiteral("1.2.3.4.5") << quint32(0);
        QTest::newRow("letters") << QStringLiteral("a.b.c.d") << quint32(0);
    }
    void ipToInteger()
    {
        QFETCH(QString, text);
        QFETCH(quint32, value);
        QCOMPARE(DatabaseController().ipToInteger(text), value);
    }

    // Removal and credential changes act only on a device of the open project.
    void removeDevice()
    {
        const int mine = insert(plainDevice(nextMac(), QStringLiteral("10.7.0.1")), project);
        const int theirs = insert(plainDevice(nextMac(), QStringLiteral("10.7.0.2")), other);
        db.run(QStringLiteral(
                   "INSERT INTO DeviceCredential (UserName, ProjectID) VALUES ('orphan', ?)"),
               {other});
        const int devices = db.count(QStringLiteral("SELECT COUNT(*) FROM Device"));

        QCOMPARE(
            DatabaseController().removeDevice(DatabaseFixture::command(QString::number(theirs))),
            int(ErrorCode::InvalidArgument));
        QCOMPARE(
            DatabaseController().removeDevice(DatabaseFixture::command(QStringLiteral("999999"))),
            int(ErrorCode::InvalidArgument));
        QCOMPARE(db.count(QStringLiteral("SELECT COUNT(*) FROM Device")), devices);
        QCOMPARE(db.count(QStringLiteral("SELECT COUNT(*) FROM DeviceCredential WHERE UserName = "
                                         "'orphan'")),
                 1);

        const QVariant credential = db.value(
            QStringLiteral("SELECT DeviceCredentialID FROM Device WHERE DeviceID = ?"), {mine});
        QCOMPARE(DatabaseController().removeDevice(DatabaseFixture::command(QString::number(mine))),
                 0);
        QCOMPARE(db.count(QStringLiteral("SELECT COUNT(*) FROM Device")), devices - 1);
        QCOMPARE(db.count(QStringLiteral("SELECT COUNT(*) FROM DeviceCredential WHERE "
                                         "DeviceCredentialID = ? OR UserName = 'orphan'"),
                          {credential}),
                 0);
        QCOMPARE(db.count(QStringLiteral("SELECT COUNT(*) FROM "
                                         "Mapping_Device_DeviceCredentials_UserAccessLevel WHERE "
                                         "DeviceID = ?"),
                          {mine}),
                 0);
        QCOMPARE(
            db.count(QStringLiteral("SELECT COUNT(*) FROM Device WHERE DeviceID = ?"), {theirs}),
            1);
    }

    void setDeviceStatus()
    {
        const int mine = insert(plainDevice(nextMac(), QStringLiteral("10.8.0.1")), project);
        const int theirs = insert(plainDevice(nextMac(), QStringLiteral("10.8.0.2")), other);
        const auto flags = [&](int id) {
            return db
                .value(QStringLiteral("SELECT NewDevices || '|' || RecentDevices FROM Device "
                                      "WHERE DeviceID = ?"),
                       {id})
                .toString();
        };
        QCOMPARE(flags(mine), QStringLiteral("1|0"));
        QCOMPARE(DatabaseController().setDeviceStatus(idCommand(mine, QStringLiteral("0|1"))), 0);
        QCOMPARE(flags(mine), QStringLiteral("0|1"));
        QCOMPARE(DatabaseController().setDeviceStatus(idCommand(mine, QStringLiteral("1|0|1"))),
                 int(ErrorCode::InvalidArgument));
        QCOMPARE(flags(mine), QStringLiteral("0|1"));
        QCOMPARE(DatabaseController().setDeviceStatus(idCommand(theirs, QStringLiteral("0|1"))), 0);
        QCOMPARE(flags(theirs), QStringLiteral("1|0"));
    }

    void updateDeviceCredentials()
    {
        const int mine = insert(plainDevice(nextMac(), QStringLiteral("10.9.0.1")), project);
        const int theirs = insert(plainDevice(nextMac(), QStringLiteral("10.9.0.2")), other);
        const auto login = [&](int id) {
            return db
                .value(QStringLiteral("SELECT UserName || '/' || UserPassword || '/' || "
                                      "DeviceStatusID FROM DeviceCredential c JOIN Device d "
                                      "USING (DeviceCredentialID) WHERE d.DeviceID = ?"),
                       {id})
                .toString();
        };
        const QString before = login(mine);
        const QString theirsBefore = login(theirs);

        Command bad = idCommand(mine, QStringLiteral("user|pass|word"));
        QCOMPARE(DatabaseController().updateDeviceCredentials(bad),
                 int(ErrorCode::InvalidArgument));
        QCOMPARE(bad.errorInfo().description(), QStringLiteral("Invalid Arguments"));
        QCOMPARE(login(mine), before);

        Command foreign = idCommand(theirs, QStringLiteral("user|pass"));
        QCOMPARE(DatabaseController().updateDeviceCredentials(foreign),
                 int(ErrorCode::InvalidArgument));
        QCOMPARE(login(theirs), theirsBefore);

        Command good = idCommand(mine, QStringLiteral("new user|p'w;--"));
        QCOMPARE(DatabaseController().updateDeviceCredentials(good), 0);
        QCOMPARE(good.deviceRecord().credential().userName(), QStringLiteral("new user"));
        QCOMPARE(good.deviceRecord().credential().userPassword(), QStringLiteral("p'w;--"));
        QCOMPARE(good.deviceRecord().status(), int(DeviceStatus::OperationRunning));
        QCOMPARE(good.deviceRecord(), read(mine));
    }

    void addressListsSpanProjects()
    {
        // A fresh file, so that the lists are exactly these rows.
        db.run(QStringLiteral("DELETE FROM Device"));
        insert(plainDevice(QString(), QString()), project);
        insert(plainDevice(QStringLiteral("DD:00:00:00:00:01"), QStringLiteral(" 10.10.0.1 ")),
               project);
        insert(plainDevice(QStringLiteral("DD:00:00:00:00:02"), QString()), other);
        insert(plainDevice(QStringLiteral("DD:00:00:00:00:03"), QStringLiteral("10.10.0.3")),
               other);
        // The rows come in the order the database yields them; empty values
        // never lead the list.
        const auto sorted = [](const QString &list) {
            QStringList values = list.split(QLatin1Char('|'), Qt::SkipEmptyParts);
            values.sort();
            return values;
        };
        const QString ips = DatabaseController().getIPAddressList();
        QVERIFY(!ips.startsWith(QLatin1Char('|')));
        QCOMPARE(sorted(ips),
                 QStringList({QStringLiteral("10.10.0.1"), QStringLiteral("10.10.0.3")}));
        const QString macs = DatabaseController().getMACAddressList();
        QVERIFY(!macs.startsWith(QLatin1Char('|')));
        QCOMPARE(sorted(macs), QStringList({QStringLiteral("DD:00:00:00:00:01"),
                                            QStringLiteral("DD:00:00:00:00:02"),
                                            QStringLiteral("DD:00:00:00:00:03")}));
    }

    void firmwareCount()
    {
        DeviceRecord r = plainDevice(nextMac(), QStringLiteral("10.11.0.1"));
        DeviceInfo info = r.deviceInfo();
        info.setModelName(QStringLiteral("Z'9"));
        info.setFirmwareVersion(QStringLiteral("3.3"));
        r.setDeviceInfo(info);
        insert(r, project);
        r.setDeviceInfo(info);
        info.setMacAddress(nextMac());
        r.setDeviceInfo(info);
        insert(r, project);
        info.setMacAddress(nextMac());
        r.setDeviceInfo(info);
        insert(r, other);
        Command c = DatabaseFixture::command(QStringLiteral("Z'9|3.3"));
        QCOMPARE(DatabaseController().getDeviceCountOnFirmware(c), 0);
        QCOMPARE(c.result(), QStringLiteral("2"));
        c.setArguments(QStringLiteral("Z'9|3.4"));
        QCOMPARE(DatabaseController().getDeviceCountOnFirmware(c), 0);
        QCOMPARE(c.result(), QStringLiteral("0"));
        c.setArguments(QStringLiteral("Z'9"));
        QCOMPARE(DatabaseController().getDeviceCountOnFirmware(c), int(ErrorCode::InvalidArgument));
    }

    void groupParameters()
    {
        QCOMPARE(DatabaseController().setGroupParameters(
                     DatabaseFixture::command(QStringLiteral("30|7|1|0|1|0"))),
                 0);
        Command c;
        QCOMPARE(DatabaseController().getGroupParameters(c), 0);
        QCOMPARE(c.result(), QStringLiteral("30|7|1|0|1|0"));
        QCOMPARE(DatabaseController().setGroupParameters(
                     DatabaseFixture::command(QStringLiteral("30|7|1|0|1"))),
                 int(ErrorCode::InvalidArgument));

        // A project without its settings row: six empty fields, and a write
        // that stores nothing is not a success.
        DatabaseFixture::useProject(987654);
        QCOMPARE(DatabaseController().getGroupParameters(c), 0);
        QCOMPARE(c.result(), QStringLiteral("|||||"));
        QCOMPARE(DatabaseController().setGroupParameters(
                     DatabaseFixture::command(QStringLiteral("1|1|1|1|1|1"))),
                 int(ErrorCode::StatementFailed));
    }

    // Writes run in one transaction: all of them stay, or none when the work
    // says so.
    void inOneTransaction()
    {
        const int first = insert(plainDevice(nextMac(), QStringLiteral("10.13.0.1")), project);
        const int second = insert(plainDevice(nextMac(), QStringLiteral("10.13.0.2")), project);
        QVERIFY(first > 0 && second > 0);
        const auto setPorts = [&](int port, bool keep) {
            return DatabaseController().inOneTransaction([&] {
                for (int id : {first, second}) {
                    Command c = idCommand(id);
                    if (DatabaseController().updateDeviceWith(c, [port](DeviceRecord &r) {
                            DeviceConnection connection = r.connection();
                            connection.setPortNo(port);
                            r.setConnection(connection);
                        }) != 0)
                        return false;
                }
                return keep;
            });
        };
        const QString ports =
            QStringLiteral("SELECT SUM(PortNo) FROM Device WHERE DeviceID IN (?, ?)");
        QCOMPARE(setPorts(80, true), 0);
        QCOMPARE(db.count(ports, {first, second}), 160);
        QCOMPARE(setPorts(443, false), int(ErrorCode::StatementFailed));
        QCOMPARE(db.count(ports, {first, second}), 160);
    }

    // Threads insert devices and change one shared device through the
    // read-change-write operation: every insert arrives and no change is lost.
    void concurrentInsertAndUpdate()
    {
        const int shared = insert(plainDevice(nextMac(), QStringLiteral("10.12.0.1")), project);
        QVERIFY(shared > 0);
        constexpr int threads = 6;
        constexpr int perThread = 40;
        const int before = db.count(QStringLiteral("SELECT COUNT(*) FROM Device"));
        std::atomic<int> failures{0};
        QList<QThread *> workers;
        for (int t = 0; t < threads; ++t) {
            workers << QThread::create([t, shared, &failures] {
                for (int i = 0; i < perThread; ++i) {
                    Command add =
                        deviceCommand(plainDevice(QStringLiteral("EE:00:00:00:%1:%2")
                                                      .arg(t, 2, 10, QChar('0'))
                                                      .arg(i, 2, 10, QChar('0')),
                                                  QStringLiteral("10.13.%1.%2").arg(t).arg(i)));
                    if (DatabaseController().InsertDevice(add) != 0)
                        ++failures;
                    Command change = idCommand(shared);
                    if (DatabaseController().updateDeviceWith(change, [](DeviceRecord &r) {
                            DeviceConnection c = r.connection();
                            c.setPortNo(c.portNo() + 1);
                            r.setConnection(c);
                        }) != 0)
                        ++failures;
                }
            });
        }
        // The project id is process-wide; every thread sees the same one.
        for (QThread *w : workers)
            w->start();
        for (QThread *w : workers) {
            QVERIFY(w->wait(120000));
            delete w;
        }
        QCOMPARE(failures.load(), 0);
        QCOMPARE(db.count(QStringLiteral("SELECT COUNT(*) FROM Device")),
                 before + threads * perThread);
        QCOMPARE(db.count(QStringLiteral("SELECT COUNT(*) FROM Device d WHERE NOT EXISTS (SELECT 1 "
                                         "FROM Mapping_Device_DeviceCredentials_UserAccessLevel m "
                                         "WHERE m.DeviceID = d.DeviceID)")),
                 0);
        QCOMPARE(read(shared).connection().portNo(), threads * perThread);
    }
};

QTEST_GUILESS_MAIN(TestDatabaseDevices)
#include "test_database_devices.moc"

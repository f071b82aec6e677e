// The database builder program and the file it makes.

#include "support/DatabaseFixture.h"

#include "database/DatabaseBuilder.h"
#include "database/PasswordHash.h"

#include <QCryptographicHash>
#include <QDir>
#include <QScopeGuard>

class TestDatabaseBuilder : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

    QString path(const char *name) const { return dir.filePath(QString::fromLatin1(name)); }

    static QByteArray fileHash(const QString &file)
    {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        QCOMPARE(DatabaseFixture::runBuilder(path("orvanevexa.db"), QStringLiteral("s3cret pass")),
                 QString());
    }

    // Every table and column that the program's statements use.
    void fileHasEveryTableAndColumn()
    {
        const QMap<QString, QStringList> expected = {
            {"Project", {"ProjectID", "ProjectName"}},
            {"ProjectUsers",
             {"ProjectUserID", "UserName", "UserPassword", "FirstName", "LastName", "Email"}},
            {"Mapping_Project_ProjectUsers_UserAccessLevel",
             {"ProjectID", "ProjectUsersID", "UserAccessLevelID"}},
            {"VexaConfigurations",
             {"ProjectID", "PollingDuration", "TimeOutDuration", "NewDeviceDuration",
              "RecentDeviceDuration", "PurgingDuration", "LastPurgeDateTime",
              "DeviceDefaultUserName", "DeviceDefaultPassword", "LogoutTime", "ShowWarning",
              "OfflineStatus", "FirmwareUpdateStatus", "DeviceConfigurationStatus",
              "OtherSettingsStatus", "RemoveDeviceWarning", "RestoreDeviceWarning",
              "RestartDeviceWarning"}},
            {"AuditingPreferences", {"ProjectID", "Type", "SubType", "IsSelected"}},
            {"Device",
             {"DeviceID",
              "ProjectID",
              "MACAddress",
              "IPAddress",
              "IntIPAddress",
              "DeviceName",
              "HostName",
              "SerialNumber",
              "DeviceModelName",
              "DeviceFirmwareVersion",
              "DeviceTypeID",
              "DHCPMode",
              "SubnetMask",
              "Gateway",
              "DNSServer",
              "XMLURL",
              "JPEGImage",
              "DeviceStatusID",
              "GroupID",
              "AllDevices",
              "NewDevices",
              "RecentDevices",
              "NoGroup",
              "DeviceCredentialID",
              "DeviceDiscoveredDate",
              "DeviceUpdatedDate",
              "IsOffline",
              "IsFirmwareUpdateFailed",
              "IsDeviceConfigureFailed",
              "IsOtherSettingsFailed",
              "PortNo",
              "ProtocolTypeId"}},
            {"DeviceCredential", {"DeviceCredentialID", "UserName", "UserPassword", "ProjectID"}},
            {"Mapping_Device_DeviceCredentials_UserAccessLevel",
             {"DeviceID", "DeviceUsersID", "UserAccessLevelID"}},
            {"DeviceGroup", {"DeviceGroupID", "DeviceGroupName", "ProjectID"}},
            {"Script", {"ScriptName"}},
            {"ActivityEventLog",
             {"DeviceID", "ProjectID", "ActivityTypeID", "ActivityDateTime", "Description",
              "DeviceCredentialID", "ProjectUserName", "ProjectUserAccessLevelID",
              "DeviceUserAccessLevelID"}},
            {"ErrorEventLog",
             {"DeviceId", "DeviceName", "SerialNumber", "IPAddress", "MACAddress", "ProjectId",
              "ErrorTypeId", "ErrorDateTime", "Description", "ModuleTypeId", "IsDebug"}},
            {"ActivityType", {"ActivityTypeID", "ActivityTypeName"}},
            {"ErrorType", {"ErrorTypeID"}},
            {"DeviceType", {"DeviceTypeID", "DeviceTypeName"}},
        };
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "schema");
        db.setDatabaseName(path("orvanevexa.db"));
        QVERIFY(db.open());
        QStringList missing;
        for (auto it = expected.begin(); it != expected.end(); ++it) {
            QSqlQuery q(db);
            QVERIFY(q.exec(QStringLiteral("PRAGMA table_info(%1)").arg(it.key())));
            QStringList columns;
            while (q.next())
                columns << q.value(1).toString();
            for (const QString &column : it.value())
                if (!columns.contains(column))
                    missing << it.key() + "." + column;
        }
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join(", ")));

        // Keys of tables that get rows are AUTOINCREMENT; lookup rows are there.
        QSqlQuery q(db);
        QVERIFY(q.exec("SELECT COUNT(*) FROM sqlite_master WHERE sql LIKE '%AUTOINCREMENT%'"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 5);
        QVERIFY(q.exec("SELECT (SELECT COUNT(*) FROM ActivityType WHERE ActivityTypeID BETWEEN 1 "
                       "AND 6), (SELECT COUNT(*) FROM ErrorType WHERE ErrorTypeID IN (1,2)), "
                       "(SELECT COUNT(*) FROM DeviceType WHERE DeviceTypeID IN (1,2))"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 6);
        QCOMPARE(q.value(1).toInt(), 2);
        QCOMPARE(q.value(2).toInt(), 2);

        // Columns that receive the text "NULL" keep it.
        QVERIFY(q.exec("INSERT INTO ActivityEventLog (DeviceID, DeviceCredentialID) VALUES "
                       "('NULL','NULL')"));
        QVERIFY(q.exec("SELECT DeviceID FROM ActivityEventLog"));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("NULL"));
        q.finish();
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase("schema");
    }

    void administratorPasswordIsHashed()
    {
        QFile file(path("orvanevexa.db"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(!file.readAll().contains("s3cret pass"));
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), "admin");
        db.setDatabaseName(path("orvanevexa.db"));
        QVERIFY(db.open());
        {
            QSqlQuery q(db);
            QVERIFY(q.exec("SELECT ProjectUserID, UserPassword FROM ProjectUsers "
                           "WHERE UserName='admin'"));
            QVERIFY(q.next());
            QCOMPARE(q.value(0).toInt(), 1);
            QVERIFY(PasswordHash::verify(QStringLiteral("s3cret pass"), q.value(1).toString()));
        }
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase("admin");
    }

    // An existing file is never replaced; a refused build leaves no file.
    void refusals()
    {
        const QByteArray before = fileHash(path("orvanevexa.db"));
        QVERIFY(!DatabaseFixture::runBuilder(path("orvanevexa.db"), "other").isEmpty());
        QCOMPARE(fileHash(path("orvanevexa.db")), before);

        QVERIFY(!DatabaseFixture::runBuilder(path("new.db"), QString()).isEmpty());
        QVERIFY(!DatabaseFixture::runBuilder(path("missing/new.db"), "pw").isEmpty());
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{"orvanevexa.db"});
    }

    // SQL files that make no table, or that store the administrator's
    // password nowhere, make no file: the builder says why and exits 1.
    void refusesWhatMakesNoUsableDatabase_data()
    {
        QTest::addColumn<QByteArray>("schema");
        QTest::addColumn<QByteArray>("seed");
        QTest::addColumn<QString>("why");
        const QString noTable = "schema.sql and seed.sql make no table";
        QTest::newRow("both empty") << QByteArray() << QByteArray() << noTable;
        QTest::newRow("comments and blanks only")
            << QByteArray("-- to come\n/* tables; later */\n  ;\n") << QByteArray("\n") << noTable;
        QTest::newRow("statements that make no table")
            << QByteArray("PRAGMA foreign_keys = ON; SELECT 1;") << QByteArray("SELECT 2;")
            << noTable;
        QTest::newRow("a view alone")
            << QByteArray("CREATE VIEW v AS SELECT 1 AS a;") << QByteArray() << noTable;
        QTest::newRow("a table made and dropped")
            << QByteArray("CREATE TABLE t (a);") << QByteArray("DROP TABLE t;") << noTable;
        QFile schema(OVEXA_SOURCE_DIR "/data/schema.sql");
        QVERIFY(schema.open(QIODevice::ReadOnly));
        QTest::newRow("the schema without its seed")
            << schema.readAll() << QByteArray()
            << "no statement stores the administrator's password ({{AdminPasswordHash}})";
    }
    void refusesWhatMakesNoUsableDatabase()
    {
        QFETCH(QByteArray, schema);
        QFETCH(QByteArray, seed);
        QFETCH(QString, why);
        QTemporaryDir sql;
        QVERIFY(sql.isValid());
        const QList<QPair<QString, QByteArray>> files = {{"schema.sql", schema},
                                                         {"seed.sql", seed}};
        for (const auto &[name, content] : files) {
            QFile file(sql.filePath(name));
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(content), content.size());
        }
        // A file made in spite of all would not disturb the next rows.
        const auto removeMade = qScopeGuard([this] { QFile::remove(path("new.db")); });
        const QString output = DatabaseFixture::runBuilder(path("new.db"), "pw", sql.path());
        QVERIFY2(output.startsWith("builder exit 1: ovexa-dbbuild: " + why), qPrintable(output));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{"orvanevexa.db"});
    }

    void splitStatements()
    {
        const QString sql = QStringLiteral("-- a comment; with a semicolon\n"
                                           "INSERT INTO t VALUES ('a;b', 'it''s');\n"
                                           "/* block; comment */ CREATE TABLE \"x;y\" (a);\n"
                                           "  ;  \n"
                                           "SELECT 1");
        QCOMPARE(DatabaseBuilder::splitStatements(sql),
                 QStringList({"INSERT INTO t VALUES ('a;b', 'it''s')", "CREATE TABLE \"x;y\" (a)",
                              "SELECT 1"}));
    }

    void placeholders()
    {
        QString error;
        QCOMPARE(DatabaseBuilder::fillPlaceholders("DEFAULT {{A}}, {{B}}",
                                                   {{"A", "1"}, {"B", "'x'"}}, &error),
                 QStringLiteral("DEFAULT 1, 'x'"));
        QVERIFY(error.isEmpty());
        QVERIFY(DatabaseBuilder::fillPlaceholders("{{C}}", {{"A", "1"}}, &error).isEmpty());
        QVERIFY(error.contains("{{C}}"));
        QCOMPARE(DatabaseBuilder::textLiteral("it's"), QStringLiteral("'it''s'"));
    }
};

QTEST_GUILESS_MAIN(TestDatabaseBuilder)
#include "test_database_builder.moc"

// The activity and error logs and the two reports.

#include "support/DatabaseFixture.h"

#include "database/DatabaseController.h"
#include "request/command/Enumerations.h"

#include <QSqlQueryModel>

// Exercises DatabaseController's two log writers and its activity and error reports against a
// fixture database, then reads the rows back with raw SQL or from a QSqlQueryModel to check what
// was stored or returned. initTestCase logs in and creates two projects with different access
// levels, and init switches back to the "Logs" project before every test. Tests that write under
// the other project therefore switch back themselves, and tests that write log rows delete them at
// the end so the next test starts from empty log tables. BrokenCopy and noDatabaseAnswers501 swap
// the application directory and drop the connection instance to provoke the 502 and 501 answers,
// then point back at the fixture directory.
class TestDatabaseLogs : public QObject
{
    Q_OBJECT

    DatabaseFixture db;
    // Project IDs filled in by initTestCase; they stay 0 until then, so no test may run before it.
    int project = 0;
    int other = 0;

    // Arguments are "|"-separated fields, e.g. "first day|last day|search text" for the reports or
    // "name|password|flag" for the login.
    static Command cmd(const QString &arguments) { return DatabaseFixture::command(arguments); }

    // Type and time are passed as text, so activityRows can feed a non-numeric type or a non-date
    // time. The default user "admin" is the one whose access level initTestCase sets per project.
    static ActivityRecord activity(int deviceId, const QString &type, const QString &time,
                                   const QString &text,
                                   const QString &user = QStringLiteral("admin"))
    {
        ActivityRecord r;
        r.setDeviceId(deviceId);
        r.setActivityType(type);
        r.setActivityDateTime(time);
        r.setDescription(text);
        r.setProjectUserName(user);
        return r;
    }

    // Device 7 and a device name that embeds the IP let report rows be told apart by name as well
    // as by address. errorRows expects Discovery and DeviceCommunication to be stored as 2 and 3,
    // and errorReport expects rows with debug set to stay out of the report.
    static Command failure(const QString &time, const QString &text, const QString &ip,
                           bool debug = false)
    {
        Command c;
        c.setDeviceId(7);
        // Starts from the command's record after the id is set and writes it back with the new
        // device info, rather than building a fresh record.
        DeviceRecord record = c.deviceRecord();
        DeviceInfo info;
        info.setDeviceName(QStringLiteral("cam ") + ip);
        info.setIpAddress(ip);
        info.setMacAddress(QStringLiteral("00:11:22:33:44:55"));
        info.setSerialNumber(QStringLiteral("SN-1"));
        record.setDeviceInfo(info);
        c.setDeviceRecord(record);
        ErrorInfo error;
        error.setCode(460);
        error.setErrorTypeId(ErrorType::Discovery);
        error.setModuleTypeId(ModuleType::DeviceCommunication);
        error.setErrorDateTime(time);
        error.setDescription(text);
        error.setIsDebug(debug);
        c.setErrorInfo(error);
        return c;
    }

    // The rows of a report model, one "|"-joined text per row.
    static QStringList rows(const QSqlQueryModel &model)
    {
        QStringList out;
        // rowCount covers only the rows the model has fetched so far, so callers check
        // canFetchMore before trusting the count.
        for (int r = 0; r < model.rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < model.columnCount(); ++c)
                cells << model.index(r, c).data().toString();
            // A NULL cell becomes an empty field, so "a||b" means the middle cell was empty or
            // NULL.
            out << cells.join('|');
        }
        return out;
    }

    // Makes a database copy whose `tables` are gone and points the program
    // at it for the life of the object.
    struct BrokenCopy
    {
        // The temporary directory and the copied files in it are removed when the BrokenCopy is
        // destroyed.
        QTemporaryDir dir;
        const DatabaseFixture &fixture;
        BrokenCopy(const DatabaseFixture &f, const QStringList &tables) : fixture(f)
        {
            // Copies the configuration XML along with the database file, so only the dropped
            // tables differ from the fixture.
            QFile::copy(f.directory() + "/Ovexa.xml", dir.filePath("Ovexa.xml"));
            QFile::copy(f.directory() + "/orvanevexa.db", dir.filePath("orvanevexa.db"));
            {
                // A separately named connection leaves the program's default connection alone. The
                // inner block ends the QSqlDatabase handle before removeDatabase, which Qt
                // requires to release the connection.
                QSqlDatabase copy = QSqlDatabase::addDatabase("QSQLITE", "broken");
                copy.setDatabaseName(dir.filePath("orvanevexa.db"));
                copy.open();
                for (const QString &table : tables)
                    QSqlQuery(copy).exec("DROP TABLE " + table);
                copy.close();
            }
            QSqlDatabase::removeDatabase("broken");
            // Drops the current connection instance, so that controllers made after the directory
            // change are expected to open the copy.
            CreateConnection::deleteInstance();
            AppPaths::setDirectory(dir.path());
        }
        // Restores the fixture directory and drops the connection to the copy, so later tests
        // reach the real database again.
        ~BrokenCopy()
        {
            CreateConnection::deleteInstance();
            AppPaths::setDirectory(fixture.directory());
        }
    };

private slots:
    void initTestCase()
    {
        // Everything after this depends on the fixture database being created; a failure stops
        // initTestCase.
        QVERIFY(db.setUp());
        // validateUser is expected to return 0 for the administrator with the fixture password.
        Command login = cmd(QStringLiteral("admin|%1|1").arg(DatabaseFixture::AdminPassword));
        QCOMPARE(DatabaseController().validateUser(login), 0);
        other = DatabaseFixture::makeProject(QStringLiteral("Other"));
        project = DatabaseFixture::makeProject(QStringLiteral("Logs"));
        QVERIFY(project > 0 && other > 0);
        // The administrator's access level here (another project's is not read).
        db.run("UPDATE Mapping_Project_ProjectUsers_UserAccessLevel SET UserAccessLevelID = 2"
               " WHERE ProjectID = ?",
               {project});
        // The other project gets level 5, so an access level read from the wrong project would
        // show as 5 instead of the expected 2 in activityRows.
        db.run("UPDATE Mapping_Project_ProjectUsers_UserAccessLevel SET UserAccessLevelID = 5"
               " WHERE ProjectID = ?",
               {other});
    }
    void cleanupTestCase() { db.tearDown(); }
    // Tests that switch to the other project switch back themselves, but this also covers a test
    // that stops early on a failed check.
    void init() { DatabaseFixture::useProject(project); }

    // deviceId 0 means no device and is stored as NULL with NULL credential and device level. -1
    // asks activityRows to create a device first. 99999 names a device that does not exist, giving
    // credential 0 and level 0. A user with no mapping gets project level 0, a non-numeric type is
    // stored as 0, and a time that is not a time is stored empty.
    void activityRows_data()
    {
        QTest::addColumn<int>("deviceId");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("time");
        QTest::addColumn<QString>("user");
        // DeviceID, ActivityTypeID, ActivityDateTime, DeviceCredentialID,
        // ProjectUserAccessLevelID, DeviceUserAccessLevelID as stored.
        QTest::addColumn<QString>("expected");
        QTest::newRow("no device") << 0 << "3"
                                   << "2024-02-03 04:05:06"
                                   << "admin"
                                   << "NULL|3|2024-02-03 04:05:06|NULL|2|NULL";
        QTest::newRow("known device") << -1 << "3"
                                      << "2024-02-03 04:05:06"
                                      << "admin"
                                      << "DEVICE|3|2024-02-03 04:05:06|41|2|3";
        QTest::newRow("missing device") << 99999 << "3"
                                        << "2024-02-03 04:05:06"
                                        << "admin"
                                        << "99999|3|2024-02-03 04:05:06|0|2|0";
        QTest::newRow("unknown user") << 0 << "2"
                                      << "2024-02-03 04:05:06"
                                      << "nobody"
                                      << "NULL|2|2024-02-03 04:05:06|NULL|0|NULL";
        QTest::newRow("type not a number") << 0 << "x"
                                           << "2024-02-03 04:05:06"
                                           << "admin"
                                           << "NULL|0|2024-02-03 04:05:06|NULL|2|NULL";
        QTest::newRow("time not a time") << 0 << "1"
                                         << "yesterday"
                                         << "admin"
                                         << "NULL|1||NULL|2|NULL";
    }
    void activityRows()
    {
        QFETCH(int, deviceId);
        QFETCH(QString, type);
        QFETCH(QString, time);
        QFETCH(QString, user);
        QFETCH(QString, expected);
        // -1 is only a marker: it is replaced by a real device with credential 41 that is mapped
        // to level 3, so the expected row becomes "<id>|3|...|41|2|3".
        if (deviceId == -1) {
            db.run("INSERT INTO Device (ProjectID, DeviceName, DeviceCredentialID) VALUES (?, "
                   "'cam', 41)",
                   {project});
            // count returns the single integer of its query, here the newest DeviceID.
            deviceId = db.count("SELECT MAX(DeviceID) FROM Device");
            db.run("INSERT INTO Mapping_Device_DeviceCredentials_UserAccessLevel VALUES (?, 41, 3)",
                   {deviceId});
            expected.replace("DEVICE", QString::number(deviceId));
        }
        // The data tag makes each description unique, so the SELECT below finds only this row.
        const QString text = QStringLiteral("row %1").arg(QTest::currentDataTag());
        QCOMPARE(DatabaseController().insertActivityLog(activity(deviceId, type, time, text, user)),
                 0);
        QSqlQuery q =
            db.run("SELECT DeviceID, ActivityTypeID, ActivityDateTime, DeviceCredentialID,"
                   " ProjectUserAccessLevelID, DeviceUserAccessLevelID, ProjectID,"
                   " ProjectUserName FROM ActivityEventLog WHERE Description = ?",
                   {text});
        QVERIFY(q.next());
        QStringList stored;
        // Only the first six columns take part in the joined comparison; ProjectID and the user
        // name are compared on their own below.
        for (int i = 0; i < 6; ++i)
            stored << q.value(i).toString();
        QCOMPARE(stored.join('|'), expected);
        QCOMPARE(q.value(6).toInt(), project);
        QCOMPARE(q.value(7).toString(), user);
        // Exactly one row per insert is expected.
        QVERIFY(!q.next());
        // Clears the table so later rows and later tests start empty.
        db.run("DELETE FROM ActivityEventLog");
    }

    void errorRows()
    {
        Command c = failure("2024-02-03 04:05:06", "no answer", "10.0.0.9", true);
        QCOMPARE(DatabaseController().insertErrorLog(c), 0);
        // A command with no device, error type or module is expected to be stored as device 0 with
        // empty device fields, error type 1 and module 0.
        Command none;
        ErrorInfo e;
        e.setDescription("no device");
        e.setErrorDateTime("2024-02-03 04:05:07");
        none.setErrorInfo(e);
        QCOMPARE(DatabaseController().insertErrorLog(none), 0);
        // Ordering by time puts the debug row, written a second earlier, first.
        QSqlQuery q = db.run("SELECT DeviceId, DeviceName, SerialNumber, IPAddress, MACAddress,"
                             " ProjectId, ErrorTypeId, ErrorDateTime, Description, ModuleTypeId,"
                             " IsDebug FROM ErrorEventLog ORDER BY ErrorDateTime");
        QStringList stored;
        while (q.next()) {
            QStringList cells;
            for (int i = 0; i < 11; ++i)
                cells << q.value(i).toString();
            stored << cells.join('|');
        }
        const QString p = QString::number(project);
        QCOMPARE(stored, QStringList({"7|cam 10.0.0.9|SN-1|10.0.0.9|00:11:22:33:44:55|" + p +
                                          "|2|2024-02-03 04:05:06|no answer|3|1",
                                      "0|||||" + p + "|1|2024-02-03 04:05:07|no device|0|0"}));
        db.run("DELETE FROM ErrorEventLog");
    }

    // Search text is matched against description, user name and type name regardless of case:
    // "ADMIN" matches every row and "project set" matches only the type-2 row. "%" is matched
    // literally, so "0%" finds "100% done" but not "1000 done", while "_" matches any one
    // character, so "100_ done" finds both. Quotes and backslashes are matched literally, and both
    // days are included.
    void activityReport_data()
    {
        QTest::addColumn<QString>("arguments");
        QTest::addColumn<QStringList>("expected"); // descriptions, newest first

        const QStringList all = {"tail",      "under_score", "o'clock", "back\\slash",
                                 "100% done", "1000 done",   "second",  "first"};
        QTest::newRow("all in range") << "2024-03-01|2024-03-31|" << all;
        QTest::newRow("one day") << "2024-03-02|2024-03-02|" << QStringList{"second", "first"};
        QTest::newRow("first after last") << "2024-03-31|2024-03-01|" << QStringList();
        QTest::newRow("percent literal") << "2024-03-01|2024-03-31|0%" << QStringList{"100% done"};
        QTest::newRow("percent alone") << "2024-03-01|2024-03-31|%" << QStringList{"100% done"};
        QTest::newRow("underscore any")
            << "2024-03-01|2024-03-31|r_s" << QStringList{"under_score"};
        QTest::newRow("underscore matches")
            << "2024-03-01|2024-03-31|100_ done" << QStringList{"100% done", "1000 done"};
        QTest::newRow("apostrophe") << "2024-03-01|2024-03-31|o'c" << QStringList{"o'clock"};
        QTest::newRow("backslash") << "2024-03-01|2024-03-31|k\\s" << QStringList{"back\\slash"};
        QTest::newRow("user name") << "2024-03-01|2024-03-31|ADMIN" << all;
        QTest::newRow("type name") << "2024-03-01|2024-03-31|project set" << QStringList{"second"};
        QTest::newRow("no match") << "2024-03-01|2024-03-31|zzz" << QStringList();
        QTest::newRow("quote in text") << "2024-03-01|2024-03-31|' OR '1'='1" << QStringList();
    }
    void activityReport()
    {
        QFETCH(QString, arguments);
        QFETCH(QStringList, expected);
        // The repeated "second" row must collapse to one report row. "april" and "february" lie
        // just outside March, and type 9 is expected to have no matching type, so none of those
        // three appear in any expected list.
        const struct
        {
            const char *type, *time, *text;
        } log[] = {
            {"1", "2024-03-02 08:00:00", "first"},        {"2", "2024-03-02 09:00:00", "second"},
            {"2", "2024-03-02 09:00:00", "second"}, // same time and text: one row
            {"3", "2024-03-05 10:00:00", "1000 done"},    {"3", "2024-03-05 11:00:00", "100% done"},
            {"4", "2024-03-06 10:00:00", "back\\slash"},  {"5", "2024-03-07 10:00:00", "o'clock"},
            {"6", "2024-03-08 10:00:00", "under_score"},  {"6", "2024-03-31 23:59:59", "tail"},
            {"6", "2024-04-01 00:00:00", "april"},        {"6", "2024-02-29 23:59:59", "february"},
            {"9", "2024-03-10 10:00:00", "no such type"},
        };
        for (const auto &row : log)
            QCOMPARE(
                DatabaseController().insertActivityLog(activity(0, row.type, row.time, row.text)),
                0);
        // A row under the other project on an in-range day, which must never appear in this
        // project's report.
        DatabaseFixture::useProject(other);
        QCOMPARE(DatabaseController().insertActivityLog(
                     activity(0, "1", "2024-03-03 10:00:00", "other project")),
                 0);
        DatabaseFixture::useProject(project);

        QSqlQueryModel model;
        Command c = cmd(arguments);
        QCOMPARE(DatabaseController().getActivityReport(&model, c), 0);
        // The report is expected to have fetched every row before it returns, not just the model's
        // first batch.
        QVERIFY(!model.canFetchMore());
        QCOMPARE(model.columnCount(), 4);
        QStringList texts;
        for (int r = 0; r < model.rowCount(); ++r)
            texts << model.index(r, 3).data().toString();
        QCOMPARE(texts, expected);
        // Checks the full row layout once: user, date shown as MM/dd/yyyy, type name and
        // description, with type 1 named "Utility".
        if (!expected.isEmpty() && expected.last() == "first")
            QCOMPARE(rows(model).last(), QStringLiteral("admin|03/02/2024 08:00:00|Utility|first"));
        db.run("DELETE FROM ActivityEventLog");
    }

    void errorReport_data()
    {
        QTest::addColumn<QString>("arguments");
        QTest::addColumn<QStringList>("expected"); // descriptions, newest first
        const QStringList all = {"50% loss", "timeout", "timeout", "refused", "refused"};
        QTest::newRow("all") << "2024-03-01|2024-03-31|" << all;
        QTest::newRow("one day") << "2024-03-02|2024-03-02|" << QStringList{"refused", "refused"};
        QTest::newRow("address") << "2024-03-01|2024-03-31|10.0.0.2" << QStringList{"refused"};
        QTest::newRow("percent") << "2024-03-01|2024-03-31|50%" << QStringList{"50% loss"};
        QTest::newRow("underscore")
            << "2024-03-01|2024-03-31|time_ut" << QStringList{"timeout", "timeout"};
        QTest::newRow("apostrophe") << "2024-03-01|2024-03-31|'" << QStringList();
        QTest::newRow("serial") << "2024-03-01|2024-03-31|sn-1" << all;
    }
    void errorReport()
    {
        const struct
        {
            const char *time, *text, *ip;
            bool debug;
        } log[] = {
            {"2024-03-02 08:00:00", "refused", "10.0.0.1", false},
            {"2024-03-02 08:00:00", "refused", "10.0.0.1", false}, // duplicate: one row
            {"2024-03-02 08:00:00", "refused", "10.0.0.2", false},
            {"2024-03-03 08:00:00", "timeout", "10.0.0.1", false},
            {"2024-03-03 08:00:01", "timeout", "10.0.0.1", false},
            {"2024-03-04 08:00:00", "50% loss", "10.0.0.3", false},
            {"2024-03-04 09:00:00", "debug only", "10.0.0.3", true},
            {"2024-04-01 08:00:00", "april", "10.0.0.3", false},
        };
        for (const auto &row : log)
            QCOMPARE(
                DatabaseController().insertErrorLog(failure(row.time, row.text, row.ip, row.debug)),
                0);
        // Error written under the other project in range; it must be absent from every expected
        // list.
        DatabaseFixture::useProject(other);
        QCOMPARE(DatabaseController().insertErrorLog(
                     failure("2024-03-02 10:00:00", "other", "10.0.0.1")),
                 0);
        DatabaseFixture::useProject(project);

        QFETCH(QString, arguments);
        QFETCH(QStringList, expected);
        QSqlQueryModel model;
        Command c = cmd(arguments);
        QCOMPARE(DatabaseController().getErrorReport(&model, c), 0);
        // Six columns: time, device name, IP address, serial number, MAC address and description,
        // in the order the "address" case spells out.
        QCOMPARE(model.columnCount(), 6);
        QStringList texts;
        for (int r = 0; r < model.rowCount(); ++r)
            texts << model.index(r, 5).data().toString();
        QCOMPARE(texts, expected);
        // Only the "address" case has a single row, so it is the one used to check every column.
        if (QByteArray(QTest::currentDataTag()) == "address")
            QCOMPARE(
                rows(model),
                QStringList{
                    "03/02/2024 08:00:00|cam 10.0.0.2|10.0.0.2|SN-1|00:11:22:33:44:55|refused"});
        db.run("DELETE FROM ErrorEventLog");
    }

    // Actions of one second are listed newest first, as they were written.
    void reportsOfOneSecondNewestFirst()
    {
        // All three entries share one second, so only the order of writing can rank them; both
        // reports are expected to list the last one written first.
        const QString time = QStringLiteral("2024-06-01 12:00:00");
        for (const char *text : {"started", "created", "device added"}) {
            QCOMPARE(DatabaseController().insertActivityLog(activity(0, "1", time, text)), 0);
            QCOMPARE(DatabaseController().insertErrorLog(failure(time, text, "10.0.0.9")), 0);
        }
        const QStringList expected{"device added", "created", "started"};
        QSqlQueryModel activities;
        Command a = cmd("2024-06-01|2024-06-01|");
        QCOMPARE(DatabaseController().getActivityReport(&activities, a), 0);
        QSqlQueryModel errors;
        Command e = cmd("2024-06-01|2024-06-01|");
        QCOMPARE(DatabaseController().getErrorReport(&errors, e), 0);
        QStringList activityTexts, errorTexts;
        for (int r = 0; r < activities.rowCount(); ++r)
            activityTexts << activities.index(r, 3).data().toString();
        for (int r = 0; r < errors.rowCount(); ++r)
            errorTexts << errors.index(r, 5).data().toString();
        QCOMPARE(activityTexts, expected);
        QCOMPARE(errorTexts, expected);
        db.run("DELETE FROM ActivityEventLog");
        db.run("DELETE FROM ErrorEventLog");
    }

    // A report holds every row when it returns, beyond the model's first batch.
    void reportFetchesEveryRow()
    {
        // One transaction keeps 700 separate inserts quick.
        db.run("BEGIN");
        // 700 rows exceed the 256 rows QSqlQueryModel fetches in one batch. Times run from
        // 10:00:00 for i = 0 to 10:11:39 for i = 699, all on one day.
        for (int i = 0; i < 700; ++i)
            db.run("INSERT INTO ActivityEventLog (ProjectID, ActivityTypeID, ActivityDateTime,"
                   " Description, ProjectUserName) VALUES (?, 1, ?, ?, 'admin')",
                   {project,
                    QStringLiteral("2024-05-01 10:%1:%2")
                        .arg(i / 60, 2, 10, QChar('0'))
                        .arg(i % 60, 2, 10, QChar('0')),
                    QStringLiteral("bulk %1").arg(i)});
        db.run("COMMIT");
        QSqlQueryModel model;
        // "bulk" matches every inserted description, so all 700 rows fall in the report.
        Command c = cmd("2024-05-01|2024-05-01|bulk");
        QCOMPARE(DatabaseController().getActivityReport(&model, c), 0);
        QVERIFY(!model.canFetchMore());
        QCOMPARE(model.rowCount(), 700);
        db.run("DELETE FROM ActivityEventLog");
    }

    // Arguments the report refuses: 451, error type 2, and the model as it was.
    void reportArguments_data()
    {
        // Each case is refused with 451: a fourth field, a missing field, quotes in a date, an
        // impossible date, a date without leading zeros, or no text at all.
        QTest::addColumn<QString>("arguments");
        QTest::newRow("bar in search text") << "2024-03-01|2024-03-31|a|b";
        QTest::newRow("two fields") << "2024-03-01|2024-03-31";
        QTest::newRow("injected first day") << "2020-01-01' OR '1'='1|2024-03-31|";
        QTest::newRow("injected last day") << "2024-03-01|2024-03-31' OR '1'='1|";
        QTest::newRow("not a date") << "2024-02-30|2024-03-31|";
        QTest::newRow("short date") << "2024-3-1|2024-03-31|";
        QTest::newRow("empty") << "";
    }
    void reportArguments()
    {
        QFETCH(QString, arguments);
        QCOMPARE(
            DatabaseController().insertActivityLog(activity(0, "1", "2024-03-02 08:00:00", "kept")),
            0);
        QCOMPARE(
            DatabaseController().insertErrorLog(failure("2024-03-02 08:00:00", "kept", "10.0.0.1")),
            0);
        // Loop pass 0 checks the activity report and pass 1 the error report, with the same
        // arguments.
        for (int report = 0; report < 2; ++report) {
            QSqlQueryModel model;
            // A valid call first fills the model with one row, so the refused call can be shown to
            // leave that row in place.
            Command ok = cmd("2024-03-01|2024-03-31|");
            QCOMPARE(report ? DatabaseController().getErrorReport(&model, ok)
                            : DatabaseController().getActivityReport(&model, ok),
                     0);
            QCOMPARE(model.rowCount(), 1);
            Command c = cmd(arguments);
            QCOMPARE(report ? DatabaseController().getErrorReport(&model, c)
                            : DatabaseController().getActivityReport(&model, c),
                     451);
            QCOMPARE(c.errorInfo().code(), 451);
            QCOMPARE(c.errorInfo().description(), QStringLiteral("Invalid Arguments"));
            QCOMPARE(c.errorInfo().errorTypeId(), int(ErrorType::Discovery));
            QCOMPARE(c.errorInfo().moduleTypeId(), int(ModuleType::Database));
            // A refused report sets an error time, unlike the 501 answer checked in
            // noDatabaseAnswers501.
            QVERIFY(!c.errorInfo().errorDateTime().isEmpty());
            QCOMPARE(rows(model).size(), 1);
        }
        // The refused calls must not have written anything, so each table still holds only its
        // "kept" row.
        QCOMPARE(db.count("SELECT COUNT(*) FROM ActivityEventLog"), 1);
        QCOMPARE(db.count("SELECT COUNT(*) FROM ErrorEventLog"), 1);
        db.run("DELETE FROM ActivityEventLog");
        db.run("DELETE FROM ErrorEventLog");
    }

    // With no database every operation answers 501; a report's error part
    // carries no time and its model is left as it was.
    void noDatabaseAnswers501()
    {
        QSqlQueryModel model;
        QTemporaryDir empty;
        CreateConnection::deleteInstance();
        AppPaths::setDirectory(empty.path());
        DatabaseController controller;
        Command report = cmd("2024-03-01|2024-03-31|");
        QCOMPARE(controller.getActivityReport(&model, report), 501);
        QCOMPARE(report.errorInfo().code(), 501);
        QCOMPARE(report.errorInfo().description(),
                 QStringLiteral("Connection To Zeziziderova database Failed.."));
        QCOMPARE(report.errorInfo().moduleTypeId(), int(ModuleType::Database));
        // The report's error part is expected to carry no time here, while the list and preference
        // calls below set one.
        QCOMPARE(report.errorInfo().errorDateTime(), QString());
        QCOMPARE(controller.getErrorReport(&model, report), 501);
        // The model was never filled, and the failed reports leave it at zero rows.
        QCOMPARE(model.rowCount(), 0);
        // Only flags is built from arguments; groups and scripts are default-constructed commands.
        Command groups, scripts, flags = cmd("1");
        QCOMPARE(controller.getGroupList(groups), 501);
        QCOMPARE(controller.getScriptList(scripts), 501);
        QCOMPARE(controller.getAuditingPreferences(flags), 501);
        for (const Command &c : {groups, scripts, flags}) {
            QCOMPARE(c.errorInfo().code(), 501);
            QVERIFY(!c.errorInfo().errorDateTime().isEmpty());
        }
        QCOMPARE(controller.setAuditingPreferences(cmd("6|1|1|1")), 501);
        QCOMPARE(controller.addScript(cmd("a")), 501);
        QCOMPARE(controller.deleteScript(cmd("a")), 501);
        QCOMPARE(controller.editScript(cmd("a|b")), 501);
        QCOMPARE(controller.addGroup(cmd("a")), 501);
        QCOMPARE(controller.deleteGroup(cmd("a")), 501);
        QCOMPARE(controller.renameGroup(cmd("a|b")), 501);
        QCOMPARE(controller.insertActivityLog(activity(0, "1", "2024-03-02 08:00:00", "x")), 501);
        QCOMPARE(controller.insertErrorLog(failure("2024-03-02 08:00:00", "x", "10.0.0.1")), 501);
        // Points the program back at the fixture database for the tests that follow.
        CreateConnection::deleteInstance();
        AppPaths::setDirectory(db.directory());
    }

    // A statement that fails is reported with 502 and the operation's text.
    void failingStatements()
    {
        // The model is filled first with the working database, so the 502 report below can be
        // shown to leave its one row in place.
        QSqlQueryModel model;
        {
            Command c = cmd("2024-03-01|2024-03-31|");
            QCOMPARE(DatabaseController().insertActivityLog(
                         activity(0, "1", "2024-03-02 08:00:00", "x")),
                     0);
            QCOMPARE(DatabaseController().getActivityReport(&model, c), 0);
            QCOMPARE(model.rowCount(), 1);
            db.run("DELETE FROM ActivityEventLog");
        }
        // The copy lives until the end of this test, so every call below runs against the copy
        // with these tables dropped.
        BrokenCopy broken(db, {"ActivityType", "ErrorType", "Script", "DeviceGroup",
                               "AuditingPreferences", "ActivityEventLog", "ErrorEventLog"});
        Command activityReport = cmd("2024-03-01|2024-03-31|");
        QCOMPARE(DatabaseController().getActivityReport(&model, activityReport), 502);
        QCOMPARE(activityReport.errorInfo().description(),
                 QStringLiteral("Error in executing Vexa_getActivityReport"));
        QCOMPARE(model.rowCount(), 1);
        Command errorReport = cmd("2024-03-01|2024-03-31|");
        QCOMPARE(DatabaseController().getErrorReport(&model, errorReport), 502);
        QCOMPARE(errorReport.errorInfo().code(), 502);

        Command list;
        QCOMPARE(DatabaseController().getScriptList(list), 502);
        QCOMPARE(list.errorInfo().description(),
                 QStringLiteral("Error in executing getScriptList"));
        Command groupList;
        QCOMPARE(DatabaseController().getGroupList(groupList), 502);
        QCOMPARE(groupList.errorInfo().description(),
                 QStringLiteral("Error in getting devicegroup list"));
        Command flags = cmd("1");
        // For the list and preference calls the tests check each operation's own description text
        // and the Database module.
        QCOMPARE(DatabaseController().getAuditingPreferences(flags), 502);
        QCOMPARE(flags.errorInfo().description(),
                 QStringLiteral("Error in getAuditingPreferences"));
        QCOMPARE(flags.errorInfo().moduleTypeId(), int(ModuleType::Database));

        // The write operations are expected to answer 502 as well, without their description text
        // being checked.
        QCOMPARE(DatabaseController().setAuditingPreferences(cmd("6|1|1|1")), 502);
        QCOMPARE(DatabaseController().addScript(cmd("a")), 502);
        QCOMPARE(DatabaseController().deleteScript(cmd("a")), 502);
        QCOMPARE(DatabaseController().editScript(cmd("a|b")), 502);
        QCOMPARE(DatabaseController().addGroup(cmd("a")), 502);
        QCOMPARE(DatabaseController().deleteGroup(cmd("a")), 502);
        QCOMPARE(DatabaseController().renameGroup(cmd("a|b")), 502);
        QCOMPARE(
            DatabaseController().insertActivityLog(activity(0, "1", "2024-03-02 08:00:00", "x")),
            502);
        QCOMPARE(
            DatabaseController().insertErrorLog(failure("2024-03-02 08:00:00", "x", "10.0.0.1")),
            502);
    }
};

QTEST_GUILESS_MAIN(TestDatabaseLogs)
#include "test_database_logs.moc"

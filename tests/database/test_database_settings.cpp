// Project settings, warning flags and the activity purge.

#include "support/DatabaseFixture.h"

#include "database/DatabaseController.h"

class TestDatabaseSettings : public QObject
{
    Q_OBJECT

    DatabaseFixture db;
    int project = 0;
    int other = 0;

    static Command cmd(const QString &arguments) { return DatabaseFixture::command(arguments); }

    ProjectParameters readSettings()
    {
        Command c;
        [&] { QCOMPARE(DatabaseController().getProjectParameters(c), 0); }();
        return GeneralUtilities::projectParameters();
    }

    // Local wall-clock time `seconds` from now, in the stored form. The
    // arithmetic is on the wall clock, as the purge measures it.
    static QString wallClock(qint64 seconds)
    {
        const QDateTime now = QDateTime::currentDateTime();
        const QDateTime naive(now.date(), now.time(), Qt::UTC);
        return naive.addSecs(seconds).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(db.setUp());
        Command login = cmd(QStringLiteral("admin|%1|1").arg(DatabaseFixture::AdminPassword));
        QCOMPARE(DatabaseController().validateUser(login), 0);
        other = DatabaseFixture::makeProject(QStringLiteral("Other"));
        project = DatabaseFixture::makeProject(QStringLiteral("Settings"));
        QVERIFY(project > 0 && other > 0);
    }
    void cleanupTestCase() { db.tearDown(); }
    void init() { DatabaseFixture::useProject(project); }

    // A new project's settings are the defaults the program assumes.
    void newProjectHasProgramDefaults()
    {
        const ProjectParameters read = readSettings();
        ProjectParameters expected;
        expected.setProjectId(project);
        expected.setProjectName(QStringLiteral("Settings"));
        expected.setLastPurgeDateTime(read.lastPurgeDateTime());
        QVERIFY(!read.lastPurgeDateTime().isEmpty());
        QCOMPARE(read, expected);
        QCOMPARE(read.deviceDefaultUserName(), ProjectParameters::defaultDeviceUserName());
    }

    void settingsRoundTrip()
    {
        QCOMPARE(DatabaseController().setProjectParameters(
                     cmd(QStringLiteral("Renamed|45|0|7|9000|cam\\ruser|p'w;--"))),
                 0);
        const ProjectParameters read = readSettings();
        QCOMPARE(read.projectName(), QStringLiteral("Renamed"));
        QCOMPARE(read.logoutTime(), 45);
        QCOMPARE(read.showWarning(), false);
        QCOMPARE(read.pollingDuration(), 7);
        QCOMPARE(read.timeOutDuration(), 9000);
        QCOMPARE(read.deviceDefaultUserName(), QStringLiteral("cam\\ruser"));
        QCOMPARE(read.deviceDefaultPassword(), QStringLiteral("p'w;--"));

        // Stored flags other than 0 read as true; a NULL purge time as empty.
        db.run("UPDATE VexaConfigurations SET OfflineStatus=2, LastPurgeDateTime=NULL "
               "WHERE ProjectID=?",
               {project});
        QCOMPARE(readSettings().offlineStatus(), true);
        QVERIFY(readSettings().lastPurgeDateTime().isEmpty());
        QCOMPARE(DatabaseController().setProjectParameters(
                     cmd(QStringLiteral("Settings|30|1|1|12000|a|b"))),
                 0);
    }

    void settingsRefusals_data()
    {
        QTest::addColumn<QString>("arguments");
        QTest::addColumn<int>("code");
        QTest::newRow("six fields") << "X|1|1|1|1|a" << 451;
        QTest::newRow("eight fields") << "X|1|1|1|1|a|b|c" << 451;
        QTest::newRow("empty name") << "|1|1|1|1|a|b" << 451;
        QTest::newRow("another project's name") << "Other|99|0|99|99|a|b" << 502;
    }

    // A refused save changes nothing, the name included.
    void settingsRefusals()
    {
        QFETCH(QString, arguments);
        QFETCH(int, code);
        const ProjectParameters before = readSettings();
        QCOMPARE(DatabaseController().setProjectParameters(cmd(arguments)), code);
        QCOMPARE(readSettings(), before);
    }

    // When the settings row cannot be written the rename is undone as well.
    void settingsRenameRolledBack()
    {
        db.run("CREATE TRIGGER refuse BEFORE UPDATE ON VexaConfigurations BEGIN "
               "SELECT RAISE(ABORT, 'refused'); END");
        const int code =
            DatabaseController().setProjectParameters(cmd(QStringLiteral("NewName|1|1|1|1|a|b")));
        db.run("DROP TRIGGER refuse");
        QCOMPARE(code, 502);
        QCOMPARE(readSettings().projectName(), QStringLiteral("Settings"));
    }

    void warningStatus_data()
    {
        QTest::addColumn<QString>("arguments");
        QTest::addColumn<int>("code");
        QTest::addColumn<QList<int>>("flags"); // remove, restore, restart after 1|1|1
        QTest::newRow("all empty") << "||" << 0 << QList<int>{1, 1, 1};
        QTest::newRow("0, empty, 1") << "0||1" << 0 << QList<int>{0, 1, 1};
        QTest::newRow("-1 is empty") << "-1|0|-1" << 0 << QList<int>{1, 0, 1};
        QTest::newRow("not a number stores 0") << "x|0|0" << 0 << QList<int>{0, 0, 0};
        QTest::newRow("two fields") << "0|0" << 451 << QList<int>{1, 1, 1};
        QTest::newRow("four fields") << "0|0|0|0" << 451 << QList<int>{1, 1, 1};
    }

    void warningStatus()
    {
        QFETCH(QString, arguments);
        QFETCH(int, code);
        QFETCH(QList<int>, flags);
        QCOMPARE(DatabaseController().setWarningStatus(cmd(QStringLiteral("1|1|1"))), 0);
        QCOMPARE(DatabaseController().setWarningStatus(cmd(arguments)), code);
        QSqlQuery q = db.run("SELECT RemoveDeviceWarning, RestoreDeviceWarning, "
                             "RestartDeviceWarning FROM VexaConfigurations WHERE ProjectID=?",
                             {project});
        QVERIFY(q.next());
        QCOMPARE((QList<int>{q.value(0).toInt(), q.value(1).toInt(), q.value(2).toInt()}), flags);
    }

    void purgingDuration()
    {
        DatabaseController controller;
        QCOMPARE(controller.setPurgingDuration(cmd(QStringLiteral("45"))), 0);
        Command read;
        QCOMPARE(controller.getPurgingDuration(read), 0);
        QCOMPARE(read.result(), QStringLiteral("45"));
        QCOMPARE(controller.setPurgingDuration(cmd(QStringLiteral("0"))), 451);
        QCOMPARE(controller.setPurgingDuration(cmd(QStringLiteral("many"))), 451);
        QCOMPARE(controller.getPurgingDuration(read), 0);
        QCOMPARE(read.result(), QStringLiteral("45"));
        QCOMPARE(controller.setPurgingDuration(cmd(QStringLiteral("30"))), 0);

        DatabaseFixture::useProject(987654);
        Command none;
        QCOMPARE(controller.getPurgingDuration(none), 0);
        QVERIFY(none.result().isEmpty());
        QCOMPARE(controller.setPurgingDuration(cmd(QStringLiteral("5"))), 502);
    }

    // With 30 days' retention a row 29 days 23 hours old stays and one of 30
    // days goes; future rows, rows with no valid time and other projects'
    // rows stay. The purge time is stamped.
    void purgeBoundary()
    {
        db.run("DELETE FROM ActivityEventLog");
        db.run("UPDATE VexaConfigurations SET PurgingDuration=30, LastPurgeDateTime=NULL "
               "WHERE ProjectID=?",
               {project});
        const qint64 day = 86400;
        const QList<std::tuple<const char *, int, QString, bool>> rows = {
            {"29d23h", project, wallClock(-30 * day + 3600), true},
            {"30d", project, wallClock(-30 * day), false},
            {"31d", project, wallClock(-31 * day), false},
            {"future", project, wallClock(day), true},
            {"no time", project, QStringLiteral("NULL"), true},
            {"not a date", project, QStringLiteral("yesterday"), true},
            {"other project", other, wallClock(-90 * day), true},
        };
        for (const auto &[name, owner, time, stays] : rows)
            db.run("INSERT INTO ActivityEventLog (ProjectID, ActivityTypeID, ActivityDateTime, "
                   "Description) VALUES (?, 1, ?, ?)",
                   {owner, time, QString::fromLatin1(name)});

        QCOMPARE(DatabaseController().purgeActivityLog(Command()), 0);
        for (const auto &[name, owner, time, stays] : rows)
            QVERIFY2(db.count("SELECT COUNT(*) FROM ActivityEventLog WHERE Description=?",
                              {QString::fromLatin1(name)}) == (stays ? 1 : 0),
                     name);
        const QString stamp =
            db.value("SELECT LastPurgeDateTime FROM VexaConfigurations WHERE ProjectID=?",
                     {project})
                .toString();
        QVERIFY(stamp >= wallClock(-60) && stamp <= wallClock(60));
    }

    void purgeRefusals_data()
    {
        QTest::addColumn<QString>("arrange");
        QTest::newRow("retention 0 days")
            << "UPDATE VexaConfigurations SET PurgingDuration=0 WHERE ProjectID=?";
        QTest::newRow("retention negative")
            << "UPDATE VexaConfigurations SET PurgingDuration=-5 WHERE ProjectID=?";
        QTest::newRow("no settings row") << "DELETE FROM VexaConfigurations WHERE ProjectID=?";
    }

    // The purge deletes nothing, and says so, when it has no valid retention.
    void purgeRefusals()
    {
        QFETCH(QString, arrange);
        const int scratch = DatabaseFixture::makeProject(QStringLiteral("Scratch"));
        QVERIFY(scratch > 0);
        db.run("INSERT INTO ActivityEventLog (ProjectID, ActivityDateTime, Description) "
               "VALUES (?, '2000-01-01 00:00:00', 'ancient')",
               {scratch});
        db.run(arrange, {scratch});
        QCOMPARE(DatabaseController().purgeActivityLog(Command()), 451);
        QCOMPARE(db.count("SELECT COUNT(*) FROM ActivityEventLog WHERE ProjectID=?", {scratch}), 1);
        QCOMPARE(DatabaseController().deleteProject(), 0);
    }
};

QTEST_GUILESS_MAIN(TestDatabaseSettings)
#include "test_database_settings.moc"

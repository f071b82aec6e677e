// Every database command end to end through Controller on a fixture database,
// each with the activity rows it must (and must not) write.

#include "support/DatabaseFixture.h"

#include "database/DatabaseController.h"
#include "database/DatabaseRequestProcessor.h"
#include "request/Controller.h"
#include "request/command/CommandId.h"
#include "request/command/DeviceRequestThread.h"
#include "request/command/Enumerations.h"
#include "request/command/ProcessorInterfaces.h"

#include <QMutex>
#include <QSignalSpy>
#include <QSqlQueryModel>

#include <functional>

namespace {
// Workers of the database processor record their Command instead of running
// an executor.
QMutex recordedMutex;
// recorded holds the commands that RecordingWorker captures. Both the workers and the test's
// polling read and write it under recordedMutex.
QList<Command> recorded;

// execute appends the worker's inherited command to recorded instead of running anything.
class RecordingWorker : public DeviceRequestThread
{
protected:
    void execute() override
    {
        QMutexLocker lock(&recordedMutex);
        recorded << command;
    }
};

// The worker factory is replaced, so every request this processor hands to a worker is recorded.
class WatchedDatabaseProcessor : public DatabaseRequestProcessor
{
protected:
    DeviceRequestThread *createWorker() override { return new RecordingWorker; }
};

// QTest::qWaitFor keeps processing events for up to 10000 ms until at least count commands are
// recorded. The result is false on timeout.
bool waitForRecorded(int count)
{
    return QTest::qWaitFor(
        [count] {
            QMutexLocker lock(&recordedMutex);
            return recorded.size() >= count;
        },
        10000);
}

// Discovery also sees SetProjectParameters; its processor comes with a later
// part of the program, and the stand-in would refuse the request.
class QuietDiscovery : public RefreshSource
{
public:
    // Every request is accepted with 0 and nothing is done.
    int processRequest(Command &) override { return 0; }
};

// Everything written to the debug output while the test runs.
QStringList debugOutput;
// While installed, the handler only collects each message text, so the password scan at the end
// can search everything logged during the steps.
void keepMessage(QtMsgType, const QMessageLogContext &, const QString &text)
{
    debugOutput << text;
}

// These passwords are searched for in the log tables and the debug output after the steps run.
const QString kOperatorPassword = QStringLiteral("Op-secret-1");
const QString kNewOperatorPassword = QStringLiteral("Op-secret-2");
const QString kDevicePassword = QStringLiteral("dev-secret-9");

using Row = QPair<int, QString>; // activity type, description
} // namespace

class TestDatabaseRequests : public QObject
{
    Q_OBJECT

    DatabaseFixture db;
    // The controller is built in initTestCase with replaced processors and destroyed before the
    // fixture is torn down.
    std::unique_ptr<Controller> controller;
    // A 0 among the ids means that insert failed.
    QList<int> devices; // ids of the four fixture devices

    // IFNULL turns an empty log into 0. Each step reads only rows with a higher rowid.
    int lastActivity() const
    {
        return db.count(QStringLiteral("SELECT IFNULL(MAX(rowid),0) FROM ActivityEventLog"));
    }

    // The rows are returned as (type, description) pairs in the order they were written.
    QList<Row> activitiesAfter(int rowid) const
    {
        QList<Row> rows;
        QSqlQuery query = db.run(QStringLiteral("SELECT ActivityTypeID, Description "
                                                "FROM ActivityEventLog WHERE rowid > ? "
                                                "ORDER BY rowid"),
                                 {rowid});
        while (query.next())
            rows << Row(query.value(0).toInt(), query.value(1).toString());
        return rows;
    }

    // The device gets firmware 1.7.2, the serial "SN-" plus the last two MAC characters
    // ("00:00:00:00:00:03" gives "SN-03"), a service credential, Online status and Camera type.
    // The id comes from the Command on success; 0 means failure.
    int addDevice(const QString &mac, const QString &ip, const QString &model)
    {
        Command c;
        DeviceRecord record;
        DeviceInfo info;
        info.setMacAddress(mac);
        info.setIpAddress(ip);
        info.setModelName(model);
        info.setFirmwareVersion(QStringLiteral("1.7.2"));
        info.setSerialNumber(QStringLiteral("SN-") + mac.right(2));
        info.setDeviceName(QStringLiteral("cam ") + model);
        record.setDeviceInfo(info);
        DeviceCredential credential;
        credential.setUserName(QStringLiteral("service"));
        credential.setUserPassword(kDevicePassword);
        record.setCredential(credential);
        record.setStatus(DeviceStatus::Online);
        record.setDeviceTypeId(DeviceType::Camera);
        c.setDeviceRecord(record);
        if (DatabaseController().InsertDevice(c) != 0)
            return 0;
        return c.deviceId();
    }

    // A LEFT JOIN with IFNULL answers "" for a device that has no group.
    QString groupOf(int deviceId) const
    {
        return db
            .value(QStringLiteral("SELECT IFNULL(DeviceGroupName,'') FROM Device "
                                  "LEFT JOIN DeviceGroup ON Device.GroupID = "
                                  "DeviceGroup.DeviceGroupID WHERE DeviceID = ?"),
                   {deviceId})
            .toString();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(db.setUp());
        // The defaults are kept except for the database processor, whose workers record, and
        // discovery, which accepts every request.
        ProcessorFactory factory = ProcessorFactory::defaults();
        factory.database = [] { return new WatchedDatabaseProcessor; };
        factory.discovery = [] { return new QuietDiscovery; };
        controller = std::make_unique<Controller>(factory);
        // The login dialog's check makes the administrator the current user.
        QCOMPARE(
            controller->validateUser("admin", DatabaseFixture::AdminPassword, 1).errorInfo().code(),
            0);
    }

    void cleanupTestCase()
    {
        controller.reset();
        db.tearDown();
    }

    // The steps run in order and each relies on state from earlier ones. Alpha is renamed to Beta,
    // for example, and the device ids are used throughout.
    void everyCommand()
    {
        Controller &c = *controller;
        // The spies cover the database processor's activity, error, event and refresh signals.
        // Each counts every emission since this point.
        auto *processor = qobject_cast<RefreshSource *>(c.getDatabaseRequestProcessor());
        QSignalSpy activitySignals(processor, &EventNotifier::notifyActivityLog);
        QSignalSpy errors(processor, &EventNotifier::notifyError);
        QSignalSpy events(processor, &EventNotifier::notifyEvent);
        QSignalSpy refreshes(processor, &RefreshSource::notifyRefresh);
        const QString adminPw = QLatin1String(DatabaseFixture::AdminPassword);
        QString result; // result string of the last row that reads one

        // A step has a name, a call returning a code, the expected code, the exact activity rows
        // it must write (in order), and a check run after it.
        struct Step
        {
            const char *name;
            std::function<int()> run;
            int code;
            QList<Row> rows;
            std::function<bool()> check = [] { return true; };
        };
        // read records the result of a Controller call that returns a Command, then passes on its
        // error code.
        const auto read = [&result](const Command &command) {
            result = command.result();
            return command.errorInfo().code();
        };
        // has returns a check that reads result only when it runs, after the step has updated it.
        const auto has = [&result](const QString &text) {
            return [&result, text] { return result.contains(text); };
        };

        const std::vector<Step> steps{
            {"CreateProject",
             [&] { return read(c.createProject("Alpha")); },
             0,
             {{1, "Project started"}, {1, "Project Alpha created"}}},
            {"device rows (fixture)",
             [&] {
                 // Four devices are added: indexes 0 and 1 are QN210, 2 and 3 are QN4410.
                 devices = {addDevice("00:00:00:00:00:01", "10.0.0.1", "QN210"),
                            addDevice("00:00:00:00:00:02", "10.0.0.2", "QN210"),
                            addDevice("00:00:00:00:00:03", "10.0.0.3", "QN4410"),
                            addDevice("00:00:00:00:00:04", "10.0.0.4", "QN4410")};
                 // -1 never matches the expected 0, so one failed insert fails this step.
                 return devices.contains(0) ? -1 : 0;
             },
             0,
             {}},
            {"GetProjectNames", [&] { return read(c.getProjectNames()); }, 0, {}, has("Alpha")},
            {"OpenProject wrong password",
             [&] { return read(c.openProject("admin", "wrong", "Alpha", 1)); },
             507,
             {{1, "Login failed for user admin"}}},
            {"OpenProject",
             [&] { return read(c.openProject("admin", adminPw, "Alpha", 1)); },
             0,
             {{1, "Project started"}, {1, "Project Alpha opened"}}},
            {"GetProjectParameters",
             [&] { return read(c.getProjectParameters()); },
             0,
             {},
             [] { return GeneralUtilities::projectParameters().projectName() == "Alpha"; }},
            {"SetProjectParameters logout time only",
             [&] { return c.setProjectParameters("Alpha|45|1|1|12000|vodiz|vodiz"); },
             0,
             {}},
            {"SetProjectParameters name and polling",
             [&] { return c.setProjectParameters("Beta|45|1|5|12000|vodiz|vodiz"); },
             0,
             {{2, "Project name changed from Alpha to Beta"},
              {2, "Polling duration changed from 1 to 5 minutes in project Beta"}}},
            {"SetProjectParameters default device login",
             [&] { return c.setProjectParameters("Beta|45|1|5|9000|service|" + kDevicePassword); },
             0,
             {{2, "Time-out duration changed from 12000 to 9000 ms in project Beta"},
              {2, "Default device login changed in project Beta"}}},
            {"GetAuditingPreferences",
             [&] { return read(c.getAuditingPreferences(5)); },
             0,
             {},
             [&] { return result == "1|1|1|1"; }},
            {"SetAuditingPreferences group creation off",
             [&] { return c.setAuditingPreferences(5, "1|1|0|1"); },
             0,
             {{2, "Auditing preferences changed in project Beta"}}},
            {"AddGroup not audited", [&] { return c.addGroup("Lobby|East"); }, 0, {}},
            {"SetAuditingPreferences unchanged",
             [&] { return c.setAuditingPreferences(5, "1|1|0|1"); },
             0,
             {}},
            {"SetAuditingPreferences group creation on",
             [&] { return c.setAuditingPreferences(5, "1|1|1|1"); },
             0,
             {{2, "Auditing preferences changed in project Beta"}}},
            {"AddGroup", [&] { return c.addGroup("Yard"); }, 0, {{5, "Group Yard created"}}},
            {"RenameGroup",
             [&] { return c.renameGroup("Yard", "Yard|North"); },
             0,
             {{5, "Group Yard renamed to Yard|North"}}},
            {"GetGroupList", [&] { return read(c.getGroupList()); }, 0, {}, has("Lobby")},
            {"AssignGroup one device",
             [&] { return c.assignGroup(QString::number(devices[2]), "Yard|North"); },
             0,
             {{5, "Device QN4410 (00:00:00:00:00:03) moved to group Yard|North"}}},
            {"AssignGroup three, one there already",
             [&] {
                 // devices[2] is already in Yard|North from the step before, so only two "moved"
                 // rows are expected. The stored group name is the escaped form of the
                 // pipe-containing name.
                 return c.assignGroup(
                     QStringLiteral("%1|%2|%3").arg(devices[0]).arg(devices[1]).arg(devices[2]),
                     "Yard|North");
             },
             0,
             {{5, "Device QN210 (00:00:00:00:00:01) moved to group Yard|North"},
              {5, "Device QN210 (00:00:00:00:00:02) moved to group Yard|North"}},
             [&] { return groupOf(devices[1]) == FieldList::escapeLong("Yard|North"); }},
            {"SetNoGroup of a device without group",
             [&] { return c.setNoGroup(QString::number(devices[3])); },
             0,
             {}},
            {"SetNoGroup",
             [&] { return c.setNoGroup(QString::number(devices[0])); },
             0,
             {{5, "Device QN210 (00:00:00:00:00:01) moved to group No Group"}},
             [&] { return groupOf(devices[0]).isEmpty(); }},
            {"DeleteGroup",
             [&] { return c.deleteGroup("Lobby|East"); },
             0,
             {{5, "Group Lobby|East deleted"}}},
            {"Search",
             [&] {
                 // The search result must be only the id of devices[2], whose MAC is given in the
                 // second field.
                 return read(c.search("All Devices|00:00:00:00:00:03||||All|All|:::::|All||All|0"));
             },
             0,
             {},
             [&] { return result == QString::number(devices[2]); }},
            {"GetGroupParameters",
             [&] { return read(c.getGroupParameters()); },
             0,
             {},
             [&] { return FieldList::split(result).size() == 6; }},
            {"SetGroupParameters",
             [&] { return c.setGroupParameters("10|20|1|1|1|1"); },
             0,
             {},
             [&] {
                 // events counts every notifyEvent since the spy was made, so 4 is the running
                 // total. The first field, 10, shows up as NewDeviceDuration of the current
                 // project.
                 return events.size() == 4 &&
                        GeneralUtilities::projectParameters().offlineStatus() &&
                        db.count("SELECT NewDeviceDuration FROM VexaConfigurations "
                                 "WHERE ProjectID = ?",
                                 {GeneralUtilities::projectParameters().projectId()}) == 10;
             }},
            {"SetGroupParameters refused",
             [&] { return c.setGroupParameters("10|20|1"); },
             451,
             {}},
            {"SetDeviceStatus",
             [&] { return c.setDeviceStatus(uint(devices[1]), "0|1"); },
             0,
             {},
             [&] {
                 // With both flags 0 or 1, NewDevices + 2 * RecentDevices is 2 only for NewDevices
                 // 0 and RecentDevices 1, matching "0|1".
                 return db.count("SELECT NewDevices + 2 * RecentDevices FROM Device "
                                 "WHERE DeviceID = ?",
                                 {devices[1]}) == 2;
             }},
            {"GetDeviceCountForFirmware",
             [&] { return read(c.getDeviceCountForFirmware("QN210", "1.7.2")); },
             0,
             {},
             [&] { return result == "2"; }},
            {"GetMACAddressList",
             [&] { return read(c.getMACAddressList()); },
             0,
             {},
             has("00:00:00:00:00:04")},
            {"RemoveDevice with one unknown id",
             [&] { return c.removeDevice(QStringLiteral("%1|999999").arg(devices[3])); },
             0,
             {{3, "Device QN4410 (00:00:00:00:00:04) removed"}},
             [&] {
                 // The unknown id 999999 raises one notifyError with code 460 and writes one
                 // timestamped error row. The known device is still removed and logged.
                 return errors.size() == 1 &&
                        errors[0][0].value<Command>().errorInfo().code() == 460 &&
                        db.count("SELECT COUNT(*) FROM ErrorEventLog WHERE DeviceId = 999999 "
                                 "AND ErrorDateTime IS NOT NULL") == 1 &&
                        db.count("SELECT COUNT(*) FROM Device WHERE DeviceID = ?", {devices[3]}) ==
                            0;
             }},
            {"GetDeviceErrorInfo without error rows",
             [&] { return read(c.getDeviceErrorInfo(QString::number(devices[2]))); },
             451,
             {}},
            {"AddScript", [&] { return c.addScript("cam"); }, 0, {{4, "Script cam created"}}},
            {"EditScript",
             [&] { return c.editScript("cam", "cam2"); },
             0,
             {{4, "Script cam edited"}}},
            {"GetScriptsList",
             [&] { return read(c.getScriptsList()); },
             0,
             {},
             [&] { return result == "cam2"; }},
            {"DeleteScript",
             [&] { return c.deleteScript("cam2"); },
             0,
             {{4, "Script cam2 deleted"}}},
            {"AddUser",
             [&] { return c.addUser("op", kOperatorPassword, "Ann", "Lee", "a@x.org", 2); },
             0,
             {{6, "User op created"}}},
            {"GetUsers", [&] { return read(c.getUsers("op")); }, 0, {}, has("op||Ann|Lee")},
            {"GetUsersList", [&] { return read(c.getUsersList()); }, 0, {}, has("op")},
            {"EditUser e-mail only",
             [&] { return c.editUser("op", "op", "", "Ann", "Lee", "b@x.org", 2); },
             0,
             {{6, "E-mail changed from a@x.org to b@x.org for user op"}}},
            {"EditUser nothing changed",
             [&] { return c.editUser("op", "op", "", "Ann", "Lee", "b@x.org", 2); },
             0,
             {}},
            {"EditUser name, password and last name",
             [&] {
                 // Three changed fields give three rows in order: name, password, then name format
                 // "Last, First".
                 return c.editUser("op", "op2", kNewOperatorPassword, "Ann", "Lee-Ray", "b@x.org",
                                   2);
             },
             0,
             {{6, "User name changed from op to op2"},
              {6, "Password changed for user op2"},
              {6, "Name changed from Lee, Ann to Lee-Ray, Ann for user op2"}}},
            {"EditUser unknown user",
             [&] { return c.editUser("nobody", "x", "", "", "", "", 2); },
             451,
             {}},
            {"ValidateUser",
             [&] { return read(c.validateUser("op2", kNewOperatorPassword, 2)); },
             0,
             {}},
            {"ValidateUser admin again",
             [&] { return read(c.validateUser("admin", adminPw, 1)); },
             0,
             {}},
            {"user auditing rows missing",
             [&] {
                 // The current project's Type 6 auditing rows are removed first. Deleting op2 must
                 // then still succeed and write no activity row.
                 db.run("DELETE FROM AuditingPreferences WHERE ProjectID = ? AND Type = 6",
                        {GeneralUtilities::projectParameters().projectId()});
                 return c.deleteUser("op2");
             },
             0,
             {}},
            {"SetPurgingTimeOut", [&] { return c.setPurgingTimeOut(10); }, 0, {}},
            {"GetPurgingTimeOut",
             [&] { return read(c.getPurgingTimeOut()); },
             0,
             {},
             [&] { return result == "10"; }},
            {"SetWarningStatus", [&] { return c.setWarningStatus("0|1|0"); }, 0, {}},
            {"Refresh queues one MarkDevicesForRefresh",
             [&] { return c.refresh(QStringLiteral("%1|%2").arg(devices[0]).arg(devices[1])); },
             0,
             {},
             [&] {
                 // Refresh hands its command to a worker, so the step waits for the first
                 // recording before inspecting it under the mutex.
                 if (!waitForRecorded(1))
                     return false;
                 QMutexLocker lock(&recordedMutex);
                 return recorded[0].commandId() == CommandId::MarkDevicesForRefresh &&
                        recorded[0].arguments() ==
                            QStringLiteral("%1|%2").arg(devices[0]).arg(devices[1]);
             }},
            {"RefreshDevice",
             [&] { return c.refreshDevice(QString::number(devices[2])); },
             0,
             {},
             [&] {
                 // RefreshDevice produces the second recorded command, again
                 // MarkDevicesForRefresh.
                 if (!waitForRecorded(2))
                     return false;
                 QMutexLocker lock(&recordedMutex);
                 return recorded[1].commandId() == CommandId::MarkDevicesForRefresh;
             }},
            {"InitApp purges", [&] { return c.initApp(); }, 0, {}},
            {"GetData",
             [&] {
                 // getData fills the list, and result holds its size for the check.
                 QList<Command> list;
                 const int code = c.getData(list);
                 result = QString::number(list.size());
                 return code;
             },
             0,
             {},
             [&] {
                 // Three commands and three refresh signals are expected. The first has source 4,
                 // and three devices are now status 1: the four fixture devices minus the one
                 // removed.
                 return result == "3" && refreshes.size() == 3 &&
                        refreshes[0][0].value<Command>().deviceRecord().source() == 4 &&
                        db.count("SELECT COUNT(*) FROM Device WHERE ProjectID = ? AND "
                                 "DeviceStatusID = 1",
                                 {GeneralUtilities::projectParameters().projectId()}) == 3;
             }},
            {"GetActivityReport",
             [&] {
                 // Today's activity report, filtered with "Group", must have at least four rows.
                 QSqlQueryModel model;
                 const QString today = QDate::currentDate().toString("yyyy-MM-dd");
                 const int code = c.getActivityReport(&model, today, today, "Group");
                 result = QString::number(model.rowCount());
                 return code;
             },
             0,
             {},
             [&] { return result.toInt() >= 4; }},
            {"GetErrorReport",
             [&] {
                 // Today's error report, with an empty filter, must have exactly one row.
                 QSqlQueryModel model;
                 const QString today = QDate::currentDate().toString("yyyy-MM-dd");
                 const int code = c.getErrorReport(&model, today, today, "");
                 result = QString::number(model.rowCount());
                 return code;
             },
             0,
             {},
             [&] { return result == "1"; }},
            {"CloseApplication from the login dialog",
             [&] { return c.closeApplication(3); },
             0,
             {}},
            {"CloseApplication",
             [&] { return c.closeApplication(1); },
             0,
             {{1, "Project Beta closed"}, {1, "Program exited"}}},
            {"DeleteCurrentProject",
             [&] { return c.deleteCurrentProject(); },
             0,
             {},
             [&] {
                 // Deleting the current project removes Beta, the name Alpha was renamed to.
                 return db.count("SELECT COUNT(*) FROM Project WHERE ProjectName='Beta'") == 0;
             }},
        };

        // The handler is removed before each step's assertions and reinstalled after them, so an
        // assertion that returns early leaves no handler installed.
        qInstallMessageHandler(keepMessage);
        for (const Step &step : steps) {
            const int before = lastActivity();
            const int signalsBefore = activitySignals.size();
            const int code = step.run();
            // The rows are read right after the call and before the check runs.
            const QList<Row> rows = activitiesAfter(before);
            const bool checked = step.check();
            qInstallMessageHandler(nullptr);
            QVERIFY2(code == step.code,
                     qPrintable(QStringLiteral("%1: code %2").arg(step.name).arg(code)));
            QVERIFY2(rows == step.rows,
                     qPrintable(QStringLiteral("%1: rows %2").arg(step.name).arg([&] {
                         QStringList t;
                         for (const Row &r : rows)
                             t << QString::number(r.first) + ":" + r.second;
                         return t.join("; ");
                     }())));
            // Each activity row written must come with exactly one notifyActivityLog signal.
            QVERIFY2(activitySignals.size() - signalsBefore == rows.size(), step.name);
            QVERIFY2(
                checked,
                qPrintable(
                    QStringLiteral("%1: check failed (result \"%2\")").arg(step.name, result)));
            qInstallMessageHandler(keepMessage);
        }
        qInstallMessageHandler(nullptr);

        // No password went into a log row or the debug output.
        for (const QString &secret :
             {adminPw, kOperatorPassword, kNewOperatorPassword, kDevicePassword}) {
            // instr is non-zero when the secret appears anywhere in the description.
            QCOMPARE(db.count("SELECT COUNT(*) FROM ActivityEventLog WHERE instr(Description, ?)",
                              {secret}),
                     0);
            QCOMPARE(db.count("SELECT COUNT(*) FROM ErrorEventLog WHERE instr(Description, ?)",
                              {secret}),
                     0);
            // Every collected debug line is searched as well.
            for (const QString &line : std::as_const(debugOutput))
                QVERIFY2(!line.contains(secret), qPrintable(line));
        }
    }

    // A refused login changes no current project or user; its row goes to the
    // project that was tried, under the name tried, also at the first login
    // when no project is current yet.
    void refusedLoginIsLoggedInTriedProject_data()
    {
        // projectOpen decides whether a different project is current during the refused attempt.
        QTest::addColumn<bool>("projectOpen");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("code");
        QTest::newRow("first login, wrong password") << false << "admin"
                                                     << "nope" << 507;
        QTest::newRow("first login, unknown user") << false << "mallory"
                                                   << "x" << 506;
        QTest::newRow("another project open") << true << "mallory"
                                              << "x" << 506;
    }

    void refusedLoginIsLoggedInTriedProject()
    {
        QFETCH(bool, projectOpen);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(int, code);
        // The static counter gives each data row its own project name: Tried1, Tried2, and so on.
        static int round = 0;
        const QString tried = QStringLiteral("Tried%1").arg(++round);
        const int triedId = DatabaseFixture::makeProject(tried);
        const int openId = projectOpen ? DatabaseFixture::makeProject(tried + "Open") : 0;
        QVERIFY(triedId > 0);
        // An id of 0 leaves no project current, matching the first-login rows.
        DatabaseFixture::useProject(openId);
        const ProjectUser before = GeneralUtilities::currentUser();

        // The spy is made only now, so it counts only this slot's attempts.
        QSignalSpy activity(
            qobject_cast<EventNotifier *>(controller->getDatabaseRequestProcessor()),
            &EventNotifier::notifyActivityLog);
        QCOMPARE(controller->openProject(user, password, tried, 1).errorInfo().code(), code);
        QCOMPARE(activity.size(), 1);
        // The refusal row must go to the tried project, under the user name tried, as type 1 with
        // this description.
        QCOMPARE(db.count("SELECT COUNT(*) FROM ActivityEventLog WHERE ProjectID = ? AND "
                          "ProjectUserName = ? AND ActivityTypeID = 1 AND Description = ?",
                          {triedId, user, QStringLiteral("Login failed for user ") + user}),
                 1);
        // Nothing goes to the open project; for first-login rows openId is 0.
        QCOMPARE(db.count("SELECT COUNT(*) FROM ActivityEventLog WHERE ProjectID = ?", {openId}),
                 0);
        QCOMPARE(GeneralUtilities::projectParameters().projectId(), openId);
        QCOMPARE(GeneralUtilities::currentUser().userName(), before.userName());

        // Not audited in the tried project: nothing is written.
        db.run("UPDATE AuditingPreferences SET IsSelected = 0 WHERE ProjectID = ? AND Type = 1 "
               "AND SubType = 2",
               {triedId});
        // With that auditing preference off in the tried project, the same refusal answers the
        // same code. No further activity signal is emitted.
        QCOMPARE(controller->openProject(user, password, tried, 1).errorInfo().code(), code);
        QCOMPARE(activity.size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestDatabaseRequests)
#include "test_database_requests.moc"

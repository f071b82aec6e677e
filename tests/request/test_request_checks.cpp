/*
 * Drives the Controller through its requests with processors from recordingFactory, which log into
 * a CallLog, and checks what reaches them. builders runs requests that should go through and
 * compares three things: the outcome as text, the ordered list of processors reached, and the
 * command id and argument string of each Command logged. checks runs requests with one bad or
 * borderline argument. It expects either an exact refusal with nothing logged or, for an empty
 * refusal, at least one logged call. Each row holds a Call lambda, so one fetch-and-compare body
 * serves requests of different signatures and return types.
 */
#include "RecordingProcessors.h"

#include "request/Controller.h"
#include "request/command/Enumerations.h"

#include <QTest>

#include <functional>

// One request made through the Controller, with its outcome as text:
// an int as its number; a Command as "<result>/<command id>/<error code>" or,
// for the refusal table, as "<error code>|<description>|<command id>".
using Call = std::function<QString(Controller &)>;
// QTest columns and QFETCH carry their values in QVariant, so Call must be a declared metatype
// before addColumn<Call> can be used.
Q_DECLARE_METATYPE(Call)

namespace {
// Lets int-returning requests be compared as text, so one QString column holds both kinds of
// outcome.
QString out(int value)
{
    return QString::number(value);
}

QString out(const Command &command)
{
    // A Command answered by App with id 5 and error code 0 gives "App/5/0", as the getTemplates
    // row expects; the first part is whatever result() prints.
    return QStringLiteral("%1/%2/%3")
        .arg(command.result())
        .arg(command.commandId())
        .arg(command.errorInfo().code());
}

// The error code of a request that answers with its Command.
int code(const Command &command)
{
    // Used where a row compares only the code of the returned Command, as for setDHCPMode,
    // assignIPAddress and setNetworkSettings, against an Answer number or 451.
    return command.errorInfo().code();
}

QString refused(const Command &command)
{
    // Code first and id last, matching the refusal column of checks_data, e.g. "451|Empty
    // username|0".
    return QStringLiteral("%1|%2|%3")
        .arg(command.errorInfo().code())
        .arg(command.errorInfo().description())
        .arg(command.commandId());
}

// The long escape of a "|" inside a name: backslash, backslash, r.
const QString E = QStringLiteral("\\\\r");

const QString kStatic = QStringLiteral("Cam|0|10.0.0.7|255.255.255.0|10.0.0.1|");
} // namespace

// Each private slot with a _data partner is run by QtTest once per row that partner adds.
class TestRequestChecks : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls this once before the first test function, so it precedes every data function
    // and row below.
    void initTestCase() { registerCommandMetaType(); }

    // Each request's command id, argument string, route and kind of result.
    void builders_data()
    {
        // These five column names and types must match the QFETCH lines in builders, or the fetch
        // fails at run time.
        QTest::addColumn<Call>("call");
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("arguments");
        // The expected processors in the order they were reached, compared as a whole list, so
        // both order and repeats matter.
        QTest::addColumn<QStringList>("route");
        // The text from out(): a number for int results, or result/id/code for Command results.
        QTest::addColumn<QString>("returned");

        // Routes for requests handled by one processor; longer routes are written inside their
        // rows.
        const QStringList app{"App"}, db{"DB"}, cfg{"Cfg"}, dis{"Dis"};
        // Expected int results of requests answered by DB or Cfg, made through the same out() so
        // each comparison is text to text.
        const QString dbInt = out(Answer::Database), cfgInt = out(Answer::Config);
        // Used by setGroupParameters and setProjectParameters, which expect the number of
        // Answer::DatabaseErrorCode rather than Answer::Database.
        const QString dbErr = out(Answer::DatabaseErrorCode);
        // Appends one named row; QtTest prints that name when the row fails.
        const auto row = [](const char *name, Call call, int id, const QString &arguments,
                            const QStringList &route, const QString &returned) {
            QTest::newRow(name) << call << id << arguments << route << returned;
        };

        // initApp reaches five processors in this order, and every Command they logged must carry
        // id 1 and empty arguments.
        row(
            "initApp", [](Controller &c) { return out(c.initApp()); }, 1, "",
            {"App", "DB", "Ref", "Dis", "Fw"}, "0");
        // The int argument is written as text, -2 giving "-2". This route starts at DB, not App as
        // initApp's does.
        row(
            "closeApplication", [](Controller &c) { return out(c.closeApplication(-2)); }, 2, "-2",
            {"DB", "App", "Ref", "Cfg", "Dis", "Fw"}, "0");
        // A "|" inside an argument that is already a list goes through as it is: "3|4" stays
        // "3|4".
        row(
            "refresh", [](Controller &c) { return out(c.refresh("3|4")); }, 3, "3|4",
            {"DB", "App", "Ref", "Dis"}, "0");
        row(
            "getTemplates", [](Controller &c) { return out(c.getTemplates()); }, 5, "", app,
            "App/5/0");
        row(
            "getTemplateContent", [](Controller &c) { return out(c.getTemplateContent("a|b")); }, 6,
            "a|b", app, "App/6/0");
        row(
            "getFirmwareFileList", [](Controller &c) { return out(c.getFirmwareFileList()); }, 7,
            "", app, "App/7/0");
        row(
            "getFirmwareFileForDevice",
            [](Controller &c) { return out(c.getFirmwareFileForDevice("QN210")); }, 8, "QN210", app,
            "App/8/0");
        // A "|" inside a single name is replaced by E, so "North|Site" reaches DB as North, E,
        // Site and cannot be read as two fields.
        row(
            "createProject", [](Controller &c) { return out(c.createProject("North|Site")); }, 9,
            "North" + E + "Site", db, "DB/9/70");
        row(
            "getDeviceErrorInfo", [](Controller &c) { return out(c.getDeviceErrorInfo("17")); }, 10,
            "17", db, "DB/10/70");
        // archiveFirmware returns an int, the number of Answer::App, though it is routed to App
        // like the requests that return a Command.
        row(
            "archiveFirmware", [](Controller &c) { return out(c.archiveFirmware("QN210|1.2")); },
            11, "QN210|1.2", app, out(Answer::App));
        row(
            "getArchiveFirmware", [](Controller &c) { return out(c.getArchiveFirmware()); }, 12, "",
            app, "App/12/0");
        // refreshDevice reaches two processors, DB first and then Ref.
        row(
            "refreshDevice", [](Controller &c) { return out(c.refreshDevice("5")); }, 13, "5",
            {"DB", "Ref"}, "0");
        row(
            "deleteCurrentProject", [](Controller &c) { return out(c.deleteCurrentProject()); }, 14,
            "", db, dbInt);
        // The three arguments are joined with "|" in call order, with the count 3 last.
        row(
            "getFreeIPList",
            [](Controller &c) { return out(c.getFreeIPList("10.0.0.1", "10.0.0.9", 3)); }, 15,
            "10.0.0.1|10.0.0.9|3", app, "App/15/0");
        row(
            "addGroup", [](Controller &c) { return out(c.addGroup("Lobby")); }, 16, "Lobby", db,
            dbInt);
        row(
            "deleteGroup", [](Controller &c) { return out(c.deleteGroup("A|B")); }, 17,
            "A" + E + "B", db, dbInt);
        // Only the new name holds a "|", so "New|1" becomes New, E, 1 after the plain separator
        // that follows "Old".
        row(
            "renameGroup", [](Controller &c) { return out(c.renameGroup("Old", "New|1")); }, 18,
            "Old|New" + E + "1", db, dbInt);
        row(
            "setNoGroup", [](Controller &c) { return out(c.setNoGroup("1|2")); }, 19, "1|2", db,
            dbInt);
        // An empty second argument still gets its separator, giving "1|2|" with a trailing "|".
        row(
            "assignGroup", [](Controller &c) { return out(c.assignGroup("1|2", "")); }, 20, "1|2|",
            db, dbInt);
        // An empty field inside a search string is kept, so "x||y" passes unchanged.
        row(
            "search", [](Controller &c) { return out(c.search("x||y")); }, 21, "x||y", db,
            "DB/21/70");
        row(
            "getGroupParameters", [](Controller &c) { return out(c.getGroupParameters()); }, 22, "",
            db, "DB/22/70");
        row(
            "setGroupParameters",
            [](Controller &c) { return out(c.setGroupParameters("30|30|1|0|0|0")); }, 23,
            "30|30|1|0|0|0", db, dbErr);
        // true is written as "1". The row compares only the error code of the returned Command,
        // which must equal the number of Answer::Config.
        row(
            "setDHCPMode", [](Controller &c) { return out(code(c.setDHCPMode("1|2", true))); }, 24,
            "1|2|1", cfg, cfgInt);
        row(
            "removeDevice", [](Controller &c) { return out(c.removeDevice("9")); }, 25, "9", db,
            dbInt);
        row(
            "getUsers", [](Controller &c) { return out(c.getUsers("joe")); }, 26, "joe", db,
            "DB/26/70");
        // The two lists are joined with one "|" and neither is escaped, so two devices and two
        // addresses give four fields.
        row(
            "assignIPAddress",
            [](Controller &c) { return out(code(c.assignIPAddress("1|2", "10.0.0.5|10.0.0.6"))); },
            27, "1|2|10.0.0.5|10.0.0.6", cfg, cfgInt);
        row(
            "getAuditingPreferences",
            [](Controller &c) { return out(c.getAuditingPreferences(3)); }, 28, "3", db,
            "DB/28/70");
        // uint(-1) wraps to 4294967295 for a 32-bit unsigned int, and the argument text shows it
        // as that unsigned value, not -1.
        row(
            "getAuditingPreferences unsigned",
            [](Controller &c) { return out(c.getAuditingPreferences(uint(-1))); }, 28, "4294967295",
            db, "DB/28/70");
        row(
            "setAuditingPreferences",
            [](Controller &c) { return out(c.setAuditingPreferences(5, "1|0|1|1")); }, 29,
            "5|1|0|1|1", db, dbInt);
        row(
            "validateUser", [](Controller &c) { return out(c.validateUser("joe", "pw", 1)); }, 32,
            "joe|pw|1", db, "DB/32/70");
        // Only the first name "Jo|e" is escaped; the e-mail and level 2 pass as they are, so E
        // appears once.
        row(
            "addUser",
            [](Controller &c) { return out(c.addUser("joe", "pw", "Jo|e", "Doe", "j@x", 2)); }, 33,
            "joe|pw|Jo" + E + "e|Doe|j@x|2", db, dbInt);
        // Empty arguments stay as empty places between separators: joe, jo, empty, A, B E C,
        // empty, 1 gives seven fields.
        row(
            "editUser",
            [](Controller &c) { return out(c.editUser("joe", "jo", "", "A", "B|C", "", 1)); }, 34,
            "joe|jo||A|B" + E + "C||1", db, dbInt);
        row(
            "deleteUser", [](Controller &c) { return out(c.deleteUser("joe")); }, 35, "joe", db,
            dbInt);
        row(
            "addManualDevice",
            [](Controller &c) { return out(c.addManualDevice("10.0.0.1|10.0.0.5")); }, 36,
            "10.0.0.1|10.0.0.5", dis, "Dis/36/0");
        row(
            "getProjectParameters", [](Controller &c) { return out(c.getProjectParameters()); }, 38,
            "", db, "DB/38/70");
        // The device id and the whole settings string are joined with one "|", and the settings
        // are not escaped.
        row(
            "setNetworkSettings",
            [](Controller &c) { return out(code(c.setNetworkSettings("4", kStatic))); }, 39,
            "4|" + kStatic, cfg, cfgInt);
        // updateFirmware reaches only Fw, writes false as "0", and returns the number of
        // Answer::Firmware.
        row(
            "updateFirmware",
            [](Controller &c) { return out(c.updateFirmware("1|2", "QN210|1.2", false)); }, 40,
            "1|2|QN210|1.2|0", {"Fw"}, QString::number(Answer::Firmware));
        row(
            "restartDevice", [](Controller &c) { return out(c.restartDevice("1")); }, 41, "1", cfg,
            cfgInt);
        row(
            "restoreDevice", [](Controller &c) { return out(c.restoreDevice("1|2", 2)); }, 42,
            "1|2|2", cfg, cfgInt);
        row(
            "getProjectNames", [](Controller &c) { return out(c.getProjectNames()); }, 46, "", db,
            "DB/46/70");
        // Only Ref is reached, and the int result is the number of Answer::Refresh.
        row(
            "updateJPEGThumbnail", [](Controller &c) { return out(c.updateJPEGThumbnail("7|8")); },
            47, "7|8", {"Ref"}, out(Answer::Refresh));
        // Only the project name is escaped; the level 1 ends the argument string.
        row(
            "openProject",
            [](Controller &c) { return out(c.openProject("joe", "pw", "North|Site", 1)); }, 48,
            "joe|pw|North" + E + "Site|1", db, "DB/48/70");
        row(
            "setProjectParameters",
            [](Controller &c) { return out(c.setProjectParameters("North|1|30")); }, 49,
            "North|1|30", db, dbErr);
        row(
            "setDeviceStatus", [](Controller &c) { return out(c.setDeviceStatus(17, "1|0")); }, 50,
            "17|1|0", db, dbInt);
        row(
            "addScript", [](Controller &c) { return out(c.addScript("Night")); }, 51, "Night", db,
            dbInt);
        row(
            "deleteScript", [](Controller &c) { return out(c.deleteScript("Night")); }, 52, "Night",
            db, dbInt);
        row(
            "editScript", [](Controller &c) { return out(c.editScript("Night", "Day")); }, 53,
            "Night|Day", db, dbInt);
        row(
            "getDeviceCountForFirmware",
            [](Controller &c) { return out(c.getDeviceCountForFirmware("QN210", "1.2")); }, 54,
            "QN210|1.2", db, "DB/54/70");
        row(
            "getScriptsList", [](Controller &c) { return out(c.getScriptsList()); }, 55, "", db,
            "DB/55/70");
        row(
            "applyScript", [](Controller &c) { return out(c.applyScript("1|2", "Night")); }, 57,
            "1|2|Night", cfg, cfgInt);
        row(
            "getGroupList", [](Controller &c) { return out(c.getGroupList()); }, 58, "", db,
            "DB/58/70");
        row(
            "getUsersList", [](Controller &c) { return out(c.getUsersList()); }, 59, "", db,
            "DB/59/70");
        row(
            "getPurgingTimeOut", [](Controller &c) { return out(c.getPurgingTimeOut()); }, 60, "",
            db, "DB/60/70");
        row(
            "setPurgingTimeOut", [](Controller &c) { return out(c.setPurgingTimeOut(30)); }, 61,
            "30", db, dbInt);
        row(
            "setWarningStatus", [](Controller &c) { return out(c.setWarningStatus("1|0|1")); }, 63,
            "1|0|1", db, dbInt);
        row(
            "updateDeviceCredentials",
            [](Controller &c) { return out(c.updateDeviceCredentials("1|2", "user", "pass")); }, 64,
            "1|2|user|pass", cfg, cfgInt);
        row(
            "addFirmwareFiles",
            [](Controller &c) { return out(c.addFirmwareFiles("/tmp/a.ppm|/tmp/b.ppm")); }, 70,
            "/tmp/a.ppm|/tmp/b.ppm", app, out(Answer::App));
        row(
            "getMACAddressList", [](Controller &c) { return out(c.getMACAddressList()); }, 71, "",
            db, "DB/71/70");
        // Takes no arguments and returns the number of Answer::Discovery, while addManualDevice,
        // also routed to Dis, returns a Command.
        row(
            "stopAddManualDevice", [](Controller &c) { return out(c.stopAddManualDevice()); }, 72,
            "", dis, out(Answer::Discovery));
        // The user and password are appended after the address list without escaping.
        row(
            "addManualDeviceWithLogin",
            [](Controller &c) {
                return out(c.addManualDeviceWithLogin("10.0.0.1|10.0.0.5", "u", "p"));
            },
            73, "10.0.0.1|10.0.0.5|u|p", dis, "Dis/73/0");
    }

    // Runs one builders_data row against a fresh Controller and CallLog, so no row sees another
    // row's log.
    void builders()
    {
        QFETCH(Call, call);
        QFETCH(int, id);
        QFETCH(QString, arguments);
        QFETCH(QStringList, route);
        QFETCH(QString, returned);

        CallLog log;
        Controller controller(recordingFactory(&log));
        // QCOMPARE returns from the slot on failure, so a wrong result is reported before the
        // route is looked at.
        QCOMPARE(call(controller), returned);
        QCOMPARE(log.processorsCalled(), route);
        // Every logged Command must carry the row's id and arguments, not just the first. A
        // request reaching no processor would pass this loop, but each row's route is non-empty,
        // so the comparison above rules that out.
        for (const Command &seen : log.commands) {
            QCOMPARE(seen.commandId(), id);
            QCOMPARE(seen.arguments(), arguments);
        }
    }

    // Each check's refusal, and the near cases that must pass.
    void checks_data()
    {
        // A row either gives the exact refusal text or leaves it empty to require that the request
        // went through.
        QTest::addColumn<Call>("call");
        QTest::addColumn<QString>("refusal"); // empty: the request must pass

        // Int-returning requests can only give back a number when refused, so their refusal is
        // compared as "451" alone.
        const QString r451 = QStringLiteral("451");
        const QString pass;
        const auto row = [](const char *name, Call call, const QString &refusal) {
            QTest::newRow(name) << call << refusal;
        };
        // Builds the text refused() produces for a refusal, with command id 0, e.g. cmd("451",
        // "Empty username") gives "451|Empty username|0".
        const auto cmd = [](const char *code, const char *text) {
            return QStringLiteral("%1|%2|0").arg(code, text);
        };
        // Every request that takes a user name or password shares these two texts, so a "|" gets
        // the same wording whichever request it comes through.
        const QString badUser = cmd("451", "Invalid username: it must not contain \"|\"");
        const QString badPassword = cmd("451", "Invalid password: it must not contain \"|\"");

        // Requests that return a Command.
        row(
            "openProject first failure wins",
            [](Controller &c) { return refused(c.openProject("", "", "P", 1)); },
            cmd("451", "Empty username"));
        // With username and password both empty, only the username refusal comes back. Each later
        // row fills the earlier fields, so one check fails and each check shows its own code.
        row(
            "openProject password",
            [](Controller &c) { return refused(c.openProject("u", "", "P", 1)); },
            cmd("102", "Empty password"));
        row(
            "openProject project",
            [](Controller &c) { return refused(c.openProject("u", "p", "", 1)); },
            cmd("103", "Empty project"));
        // Access level 0 is refused, while level 1 in the other rows passes this check.
        row(
            "openProject access level",
            [](Controller &c) { return refused(c.openProject("u", "p", "P", 0)); },
            cmd("104", "Invalid Access Level"));
        // A "|" in a user name or password is refused. The project name is not refused for one:
        // the openProject row in builders escapes it with E instead.
        row(
            "openProject | in user name",
            [](Controller &c) { return refused(c.openProject("u|x", "p", "P", 1)); }, badUser);
        row(
            "openProject | in password",
            [](Controller &c) { return refused(c.openProject("u", "p|x", "P", 1)); }, badPassword);
        row(
            "search empty", [](Controller &c) { return refused(c.search("")); },
            cmd("451", "Empty Search Parameters"));
        // Only an empty string is refused; two blanks are not trimmed away, so the request reaches
        // a processor.
        row(
            "search blanks pass", [](Controller &c) { return refused(c.search("  ")); }, pass);
        row(
            "getFirmwareFileForDevice",
            [](Controller &c) { return refused(c.getFirmwareFileForDevice("")); },
            cmd("451", "No Device Selected"));
        // Type 0 is refused, while 3 and 7 pass; these rows set no upper bound.
        row(
            "getAuditingPreferences 0",
            [](Controller &c) { return refused(c.getAuditingPreferences(0)); },
            cmd("451", "Invalid Type"));
        row(
            "getAuditingPreferences 7 passes",
            [](Controller &c) { return refused(c.getAuditingPreferences(7)); }, pass);
        // An empty model or an empty version gives code 451 with an empty description.
        row(
            "getDeviceCountForFirmware model",
            [](Controller &c) { return refused(c.getDeviceCountForFirmware("", "1.2")); },
            cmd("451", ""));
        row(
            "getDeviceCountForFirmware version",
            [](Controller &c) { return refused(c.getDeviceCountForFirmware("QN210", "")); },
            cmd("451", ""));
        // A "|" in the model is refused with its own text rather than escaped.
        row(
            "getDeviceCountForFirmware |",
            [](Controller &c) { return refused(c.getDeviceCountForFirmware("QN|210", "1.2")); },
            cmd("451", "Invalid model name or firmware version: it must not contain \"|\""));
        row(
            "addManualDevice", [](Controller &c) { return refused(c.addManualDevice("")); },
            cmd("451", "Empty IP address"));
        row(
            "addManualDeviceWithLogin text",
            [](Controller &c) { return refused(c.addManualDeviceWithLogin("", "u", "p")); },
            cmd("451", "Empty IP address"));
        row(
            "addManualDeviceWithLogin user",
            [](Controller &c) { return refused(c.addManualDeviceWithLogin("a|b", "", "p")); },
            cmd("451", "Empty IP address"));
        row(
            "addManualDeviceWithLogin password",
            [](Controller &c) { return refused(c.addManualDeviceWithLogin("a|b", "u", "")); },
            cmd("451", "Empty IP address"));
        // A "|" in the user or password gets the shared badUser and badPassword texts, as with
        // openProject.
        row(
            "addManualDeviceWithLogin | in user",
            [](Controller &c) { return refused(c.addManualDeviceWithLogin("a|b", "u|v", "p")); },
            badUser);
        row(
            "addManualDeviceWithLogin | in password",
            [](Controller &c) { return refused(c.addManualDeviceWithLogin("a|b", "u", "p|q")); },
            badPassword);
        row(
            "getTemplateContent", [](Controller &c) { return refused(c.getTemplateContent("")); },
            cmd("451", "Empty filelist"));
        row(
            "getUsers empty", [](Controller &c) { return refused(c.getUsers("")); },
            cmd("451", "Username is empty"));
        row(
            "getUsers |", [](Controller &c) { return refused(c.getUsers("a|b")); }, badUser);
        row(
            "validateUser | in user name",
            [](Controller &c) { return refused(c.validateUser("a|b", "p", 1)); }, badUser);
        row(
            "validateUser | in password",
            [](Controller &c) { return refused(c.validateUser("a", "p|q", 1)); }, badPassword);
        // validateUser does not refuse an empty user name or password, unlike openProject; only a
        // "|" is refused.
        row(
            "validateUser empty passes",
            [](Controller &c) { return refused(c.validateUser("", "", 1)); }, pass);
        // One text covers every bad range here: an empty end, a wrong count of dot-separated
        // parts, or a "|".
        const QString badRange = cmd("451", "Invalid IP Range");
        row(
            "getFreeIPList empty first",
            [](Controller &c) { return refused(c.getFreeIPList("", "10.0.0.9", 2)); }, badRange);
        row(
            "getFreeIPList empty last",
            [](Controller &c) { return refused(c.getFreeIPList("10.0.0.1", "", 2)); }, badRange);
        // "10.0.0" has three parts and "10.0.0.9.1" has five; both are refused.
        row(
            "getFreeIPList three parts",
            [](Controller &c) { return refused(c.getFreeIPList("10.0.0", "10.0.0.9", 2)); },
            badRange);
        row(
            "getFreeIPList last has five parts",
            [](Controller &c) { return refused(c.getFreeIPList("10.0.0.1", "10.0.0.9.1", 2)); },
            badRange);
        row(
            "getFreeIPList |",
            [](Controller &c) { return refused(c.getFreeIPList("10.0.0.1|2", "10.0.0.9", 2)); },
            badRange);
        // "10.0.0." splits into four parts, the last one empty, and passes. The rows here refuse
        // on the part count, not on each part being a number.
        row(
            "getFreeIPList trailing dot passes",
            [](Controller &c) { return refused(c.getFreeIPList("10.0.0.", "10.0.0.9", 2)); }, pass);

        // Requests that return an int.
        row(
            "setProjectParameters", [](Controller &c) { return out(c.setProjectParameters("")); },
            r451);
        row(
            "addGroup", [](Controller &c) { return out(c.addGroup("")); }, r451);
        row(
            "deleteGroup", [](Controller &c) { return out(c.deleteGroup("")); }, r451);
        row(
            "renameGroup current", [](Controller &c) { return out(c.renameGroup("", "b")); }, r451);
        row(
            "renameGroup new", [](Controller &c) { return out(c.renameGroup("a", "")); }, r451);
        // addUser refuses an empty user name, password, first name or last name, and level 0. Each
        // row keeps the other fields valid so only one check fails.
        row(
            "addUser user name",
            [](Controller &c) { return out(c.addUser("", "p", "F", "L", "e", 1)); }, r451);
        row(
            "addUser password",
            [](Controller &c) { return out(c.addUser("u", "", "F", "L", "e", 1)); }, r451);
        row(
            "addUser first name",
            [](Controller &c) { return out(c.addUser("u", "p", "", "L", "e", 1)); }, r451);
        row(
            "addUser last name",
            [](Controller &c) { return out(c.addUser("u", "p", "F", "", "e", 1)); }, r451);
        row(
            "addUser access level",
            [](Controller &c) { return out(c.addUser("u", "p", "F", "L", "e", 0)); }, r451);
        row(
            "addUser | in user name",
            [](Controller &c) { return out(c.addUser("u|v", "p", "F", "L", "e", 1)); }, r451);
        row(
            "addUser | in password",
            [](Controller &c) { return out(c.addUser("u", "p|q", "F", "L", "e", 1)); }, r451);
        // The e-mail is the one addUser field shown to pass when empty.
        row(
            "addUser empty e-mail passes",
            [](Controller &c) { return out(c.addUser("u", "p", "F", "L", "", 1)); }, pass);
        row(
            "editUser current name",
            [](Controller &c) { return out(c.editUser("", "n", "p", "F", "L", "e", 1)); }, r451);
        row(
            "editUser new name",
            [](Controller &c) { return out(c.editUser("u", "", "p", "F", "L", "e", 1)); }, r451);
        row(
            "editUser first name",
            [](Controller &c) { return out(c.editUser("u", "n", "p", "", "L", "e", 1)); }, r451);
        row(
            "editUser last name",
            [](Controller &c) { return out(c.editUser("u", "n", "p", "F", "", "e", 1)); }, r451);
        row(
            "editUser access level",
            [](Controller &c) { return out(c.editUser("u", "n", "p", "F", "L", "e", 0)); }, r451);
        row(
            "editUser | in new name",
            [](Controller &c) { return out(c.editUser("u", "n|m", "p", "F", "L", "e", 1)); }, r451);
        row(
            "editUser | in password",
            [](Controller &c) { return out(c.editUser("u", "n", "p|q", "F", "L", "e", 1)); }, r451);
        // An empty password and e-mail pass editUser, while an empty first or last name is
        // refused.
        row(
            "editUser empty password passes",
            [](Controller &c) { return out(c.editUser("u", "n", "", "F", "L", "", 1)); }, pass);
        row(
            "deleteUser empty", [](Controller &c) { return out(c.deleteUser("")); }, r451);
        // admin is refused in any letter case shown (admin, ADMIN, aDmIn), while admins passes, so
        // the whole name is compared.
        row(
            "deleteUser administrator", [](Controller &c) { return out(c.deleteUser("admin")); },
            r451);
        row(
            "deleteUser ADMIN", [](Controller &c) { return out(c.deleteUser("ADMIN")); }, r451);
        row(
            "deleteUser aDmIn", [](Controller &c) { return out(c.deleteUser("aDmIn")); }, r451);
        row(
            "deleteUser |", [](Controller &c) { return out(c.deleteUser("a|b")); }, r451);
        row(
            "deleteUser longer name passes",
            [](Controller &c) { return out(c.deleteUser("admins")); }, pass);
        row(
            "setDeviceStatus", [](Controller &c) { return out(c.setDeviceStatus(0, "1|0")); },
            r451);
        row(
            "assignGroup", [](Controller &c) { return out(c.assignGroup("", "G")); }, r451);
        // An empty group passes, as the builders row assignGroup("1|2", "") also shows, but an
        // empty device list does not.
        row(
            "assignGroup empty group passes",
            [](Controller &c) { return out(c.assignGroup("1", "")); }, pass);
        row(
            "archiveFirmware", [](Controller &c) { return out(c.archiveFirmware("")); }, r451);
        row(
            "updateFirmware devices",
            [](Controller &c) { return out(c.updateFirmware("", "QN210|1.2", true)); }, r451);
        row(
            "updateFirmware packages",
            [](Controller &c) { return out(c.updateFirmware("1", "", true)); }, r451);
        row(
            "addScript", [](Controller &c) { return out(c.addScript("")); }, r451);
        row(
            "addScript |", [](Controller &c) { return out(c.addScript("a|b")); }, r451);
        row(
            "deleteScript", [](Controller &c) { return out(c.deleteScript("")); }, r451);
        row(
            "editScript current", [](Controller &c) { return out(c.editScript("", "b")); }, r451);
        row(
            "editScript new", [](Controller &c) { return out(c.editScript("a", "")); }, r451);
        row(
            "editScript |", [](Controller &c) { return out(c.editScript("a", "b|c")); }, r451);
        row(
            "applyScript devices", [](Controller &c) { return out(c.applyScript("", "s")); }, r451);
        row(
            "applyScript script", [](Controller &c) { return out(c.applyScript("1", "")); }, r451);
        row(
            "applyScript |", [](Controller &c) { return out(c.applyScript("1", "s|t")); }, r451);
        row(
            "removeDevice", [](Controller &c) { return out(c.removeDevice("")); }, r451);
        row(
            "restartDevice", [](Controller &c) { return out(c.restartDevice("")); }, r451);
        row(
            "setNoGroup", [](Controller &c) { return out(c.setNoGroup("")); }, r451);
        row(
            "setDHCPMode", [](Controller &c) { return out(code(c.setDHCPMode("", true))); }, r451);
        row(
            "restoreDevice devices", [](Controller &c) { return out(c.restoreDevice("", 1)); },
            r451);
        // 0 and -1 are both refused, while the builders row passes 2.
        row(
            "restoreDevice 0", [](Controller &c) { return out(c.restoreDevice("1", 0)); }, r451);
        row(
            "restoreDevice -1", [](Controller &c) { return out(c.restoreDevice("1", -1)); }, r451);
        row(
            "setGroupParameters", [](Controller &c) { return out(c.setGroupParameters("")); },
            r451);
        row(
            "setWarningStatus", [](Controller &c) { return out(c.setWarningStatus("")); }, r451);
        // 0 and -3 are refused, and 1 is the smallest value shown to pass.
        row(
            "setPurgingTimeOut 0", [](Controller &c) { return out(c.setPurgingTimeOut(0)); }, r451);
        row(
            "setPurgingTimeOut -3", [](Controller &c) { return out(c.setPurgingTimeOut(-3)); },
            r451);
        row(
            "setPurgingTimeOut 1 passes", [](Controller &c) { return out(c.setPurgingTimeOut(1)); },
            pass);
        row(
            "assignIPAddress devices",
            [](Controller &c) { return out(code(c.assignIPAddress("", "10.0.0.5"))); }, r451);
        row(
            "assignIPAddress addresses",
            [](Controller &c) { return out(code(c.assignIPAddress("1", ""))); }, r451);
        // Device and address counts must match, so three devices with two addresses are refused.
        row(
            "assignIPAddress three devices two addresses",
            [](Controller &c) {
                return out(code(c.assignIPAddress("1|2|3", "10.0.0.5|10.0.0.6")));
            },
            r451);
        // The trailing "|" makes three address fields, the last one empty, against two devices.
        row(
            "assignIPAddress trailing |",
            [](Controller &c) { return out(code(c.assignIPAddress("1|2", "10.0.0.5|10.0.0.6|"))); },
            r451);
        row(
            "assignIPAddress two and two pass",
            [](Controller &c) { return out(code(c.assignIPAddress("1|2", "10.0.0.5|10.0.0.6"))); },
            pass);
        row(
            "updateDeviceCredentials devices",
            [](Controller &c) { return out(c.updateDeviceCredentials("", "u", "p")); }, r451);
        row(
            "updateDeviceCredentials user",
            [](Controller &c) { return out(c.updateDeviceCredentials("1", "", "p")); }, r451);
        row(
            "updateDeviceCredentials password",
            [](Controller &c) { return out(c.updateDeviceCredentials("1", "u", "")); }, r451);
        row(
            "updateDeviceCredentials | in user",
            [](Controller &c) { return out(c.updateDeviceCredentials("1", "u|v", "p")); }, r451);
        row(
            "updateDeviceCredentials | in password",
            [](Controller &c) { return out(c.updateDeviceCredentials("1", "u", "p|q")); }, r451);
        row(
            "exportActivityReport",
            [](Controller &c) { return out(c.exportActivityReport("", {})); }, r451);
        row(
            "exportErrorReport", [](Controller &c) { return out(c.exportErrorReport("", {})); },
            r451);
        // Only the last argument holds a "|", and the row expects 451.
        row(
            "getActivityReport |",
            [](Controller &c) {
                return out(c.getActivityReport(nullptr, "2024-01-01", "2024-01-31", "a|b"));
            },
            r451);
        row(
            "getErrorReport |",
            [](Controller &c) {
                return out(c.getErrorReport(nullptr, "2024-01-01", "2024-01-31", "a|b"));
            },
            r451);

        // The network settings of one device: name, DHCP flag, address, mask,
        // gateway, DNS servers.
        const auto net = [](const QString &settings) -> Call {
            // Wraps one settings string in a Call for device 4, so each row below differs only in
            // its settings. The string is captured by value, so it outlives checks_data.
            return [settings](Controller &c) {
                return out(code(c.setNetworkSettings("4", settings)));
            };
        };
        // An empty device id is refused even though the DHCP flag is 1.
        row(
            "setNetworkSettings device",
            [](Controller &c) { return out(code(c.setNetworkSettings("", "Cam|1|||||"))); }, r451);
        row(
            "setNetworkSettings text",
            [](Controller &c) { return out(code(c.setNetworkSettings("4", ""))); }, r451);
        // With the DHCP flag 1, the other fields pass unchecked, even x, y, z and a;b.
        row("setNetworkSettings DHCP passes anything", net("Cam|1|x|y|z|a;b"), pass);
        row("setNetworkSettings static passes", net("Cam|0|10.0.0.7|255.255.255.0|10.0.0.1|"),
            pass);
        // With flag 0, an address ending in 0, 1 or 255 is refused, while 7 in the row above
        // passes with the same mask and gateway.
        row("setNetworkSettings host 0", net("Cam|0|10.0.0.0|255.255.255.0|10.0.0.1|"), r451);
        row("setNetworkSettings host 1", net("Cam|0|10.0.0.1|255.255.255.0|10.0.0.1|"), r451);
        row("setNetworkSettings host 255", net("Cam|0|10.0.0.255|255.255.255.0|10.0.0.1|"), r451);
        // A letter as the last address part is refused even with gateway and DNS empty.
        row("setNetworkSettings host not a number", net("Cam|0|10.0.0.x|255.255.255.0||"), r451);
        // "..." is an address with all four parts empty; it is refused when a real mask is given.
        row("setNetworkSettings empty address field", net("Cam|0|...|255.255.255.0||"), r451);
        row("setNetworkSettings empty mask field", net("Cam|0|10.0.0.7|...||"), r451);
        // Neither field: no static address asked for, a rename.
        row("setNetworkSettings without address and mask passes", net("Cam|0|...|...|...|"), pass);
        // With no address and mask given, the DNS field is still checked.
        row("setNetworkSettings without address and mask, DNS letter",
            net("Cam|0|...|...|...|10.0.0.a"), r451);
        row("setNetworkSettings address of three parts", net("Cam|0|10.0.7|255.255.255.0||"), r451);
        row("setNetworkSettings mask of three parts", net("Cam|0|10.0.0.7|255.255.0||"), r451);
        // DNS servers are separated by commas, and blanks around them pass; a semicolon is
        // refused.
        row("setNetworkSettings DNS with blanks passes",
            net("Cam|0|10.0.0.7|255.255.255.0|10.0.0.1|10.0.0.1, 10.0.0.2"), pass);
        row("setNetworkSettings DNS letter", net("Cam|0|10.0.0.7|255.255.255.0||10.0.0.a"), r451);
        row("setNetworkSettings DNS semicolon",
            net("Cam|0|10.0.0.7|255.255.255.0||10.0.0.1;10.0.0.2"), r451);
        // Four fields are refused: the settings need all six, with DNS present even when empty, as
        // in kStatic.
        row("setNetworkSettings fewer than six fields", net("Cam|0|10.0.0.7|255.255.255.0"), r451);
    }

    // Runs one checks_data row. An empty refusal requires that the request was logged; otherwise
    // the outcome must match the refusal text and the log must be empty.
    void checks()
    {
        QFETCH(Call, call);
        QFETCH(QString, refusal);

        CallLog log;
        Controller controller(recordingFactory(&log));
        const QString outcome = call(controller);
        // On a pass row, the outcome text is the failure message, so an unexpected refusal shows
        // which one came back.
        if (refusal.isEmpty()) {
            QVERIFY2(!log.calls.isEmpty(), qPrintable(outcome));
        } else {
            QCOMPARE(outcome, refusal);
            QCOMPARE(log.calls, QStringList()); // a refused request goes no further
        }
    }
};

// Builds a main that creates no GUI application object, which these tests do not need.
QTEST_GUILESS_MAIN(TestRequestChecks)
#include "test_request_checks.moc"

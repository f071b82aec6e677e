// The device search over the twelve filter fields.

#include "support/DatabaseFixture.h"

#include "database/CreateConnection.h"
#include "database/DatabaseController.h"
#include "request/command/Enumerations.h"

#include <QMap>
#include <QMutexLocker>
#include <QScopeGuard>
#include <QSet>

#include <algorithm>

namespace {

// Tests the device search in DatabaseController::getSearchResult. The search takes twelve filter
// fields joined by '|' and answers with device ids joined by '|'. initTestCase builds a fixture
// database with two projects and their devices. It rewrites two MAC addresses into other stored
// forms and drops the connection instance so the program reloads its state. Each case starts from
// defaults(), overrides fields by Field index, and compares the sorted names that search() maps
// from the returned ids. Tests that add or rewrite rows undo their changes afterwards, because
// every later case expects exactly three findable devices.
enum Field
{
    // The enumerators are positions in the field list, from Group at 0 to Problem at 11, so their
    // order must match the list that defaults() builds.
    Group,
    Quick,
    Name,
    FirstIp,
    LastIp,
    Type,
    Model,
    Mac,
    Firmware,
    Serial,
    Status,
    Problem
};

// Every field at the value the view sends when nothing is chosen.
QStringList defaults()
{
    // Mac's default is six empty parts and Problem's is "0". The Problem cases show that only "1"
    // narrows the search; "2" finds the same as the default.
    return {QStringLiteral("All Devices"),
            QString(),
            QString(),
            QString(),
            QString(),
            QStringLiteral("All"),
            QStringLiteral("All"),
            QStringLiteral(":::::"),
            QStringLiteral("All"),
            QString(),
            QStringLiteral("All"),
            QStringLiteral("0")};
}

// One device to insert through add(). The text members go into DeviceInfo and the rest into
// DeviceRecord. group names a DeviceGroup of the same project, and is set after the insert by a
// separate UPDATE.
struct Device
{
    const char *name;
    const char *ip;
    const char *mac;
    const char *model;
    const char *firmware;
    const char *serial;
    int type;
    int status;
    bool isNew;
    bool recent;
    bool noGroup;
    bool offline;
    bool firmwareFailed;
    const char *group; // of the project, or empty
};

// The open project's devices, by the names the cases below use.
const Device projectDevices[] = {
    {"Cam One", "192.168.1.10", "00:1A:2B:3C:4D:5E", "M1", "1.0", "S100", 1, 2, true, false, true,
     false, false, ""},
    {"Enc Two", "192.168.1.20", "0F:00:00:00:00:01", "M2", "2.0", "S200", 2, 3, false, true, true,
     true, false, ""},
    {"O'Hara 50%", "10.0.0.5", "A0:00:00:00:00:02", "M1", "2.0", "X'1", 1, 5, true, false, false,
     false, true, "Lobby"},
    {"Typeless", "192.168.1.30", "00:00:00:00:00:03", "M1", "1.0", "S300", 0, 2, true, false, true,
     false, false, ""},
    {"Updating", "192.168.1.40", "00:00:00:00:00:04", "M1", "1.0", "S400", 1, 7, true, false, true,
     false, false, ""},
};

// Another project's devices: they must never be found.
const Device otherDevices[] = {
    {"Cam One", "192.168.1.11", "00:1A:2B:3C:4D:5F", "M1", "1.0", "S100", 1, 2, true, true, true,
     true, true, ""},
    {"Elsewhere", "192.168.1.12", "00:1A:2B:3C:4D:60", "M1", "1.0", "S900", 1, 2, true, true, true,
     true, true, "Away"},
};

using Changes = QMap<int, QString>;

} // namespace

class TestDatabaseSearch : public QObject
{
    Q_OBJECT

    DatabaseFixture db;
    // Ids from DatabaseFixture::makeProject; both stay 0 until initTestCase succeeds.
    int project = 0;
    int other = 0;
    QMap<int, QString> names; // device id → name, open project only
    // Ids of the other project's devices. search() reports any of these as "OTHER PROJECT", so a
    // leak shows up in the compared text.
    QSet<int> otherIds;

    // Sets the global project parameters that the search reads. The two flags decide which devices
    // count as problems: problemFlagsOff shows offline devices counting through the first and
    // failed-update devices through the second.
    void useProject(int id, bool offlineCounts = true, bool firmwareCounts = true)
    {
        ProjectParameters p;
        p.setProjectId(id);
        p.setOfflineStatus(offlineCounts);
        p.setFirmwareUpdateStatus(firmwareCounts);
        p.setDeviceConfigurationStatus(false);
        p.setOtherSettingsStatus(false);
        GeneralUtilities::setProjectParameters(p);
    }

    // Makes projectId the current project, because the insert goes into whichever project is
    // current, then returns the new id or 0 if InsertDevice fails. It leaves that project current,
    // which is why init() switches back before each test.
    int add(const Device &d, int projectId)
    {
        useProject(projectId);
        DeviceRecord r;
        DeviceInfo info;
        info.setDeviceName(QString::fromUtf8(d.name));
        info.setIpAddress(QString::fromLatin1(d.ip));
        info.setMacAddress(QString::fromLatin1(d.mac));
        info.setModelName(QString::fromLatin1(d.model));
        info.setFirmwareVersion(QString::fromLatin1(d.firmware));
        info.setSerialNumber(QString::fromLatin1(d.serial));
        r.setDeviceInfo(info);
        r.setDeviceTypeId(d.type);
        r.setStatus(d.status);
        r.setNewDevices(d.isNew);
        r.setRecentDevices(d.recent);
        r.setNoGroup(d.noGroup);
        r.setOffline(d.offline);
        r.setIsFirmwareUpdateFailed(d.firmwareFailed);
        Command c;
        c.setDeviceRecord(r);
        if (DatabaseController().InsertDevice(c) != 0)
            return 0;
        // An empty group string means no group. Otherwise the subquery looks the name up within
        // projectId only, so a name unknown to that project leaves GroupID NULL.
        if (*d.group) {
            db.run(QStringLiteral("UPDATE Device SET GroupID = (SELECT DeviceGroupID FROM "
                                  "DeviceGroup WHERE DeviceGroupName = ? AND ProjectID = ?) "
                                  "WHERE DeviceID = ?"),
                   {QString::fromLatin1(d.group), projectId, c.deviceId()});
        }
        return c.deviceId();
    }

    // Runs a search; the names found (sorted), or the code as text.
    QString search(const QStringList &fields, Command *out = nullptr)
    {
        // The fields become a single '|'-joined text, so a '|' inside a field would add an extra
        // field.
        Command c = DatabaseFixture::command(fields.join(QLatin1Char('|')));
        const int code = DatabaseController().getSearchResult(c);
        if (out)
            *out = c;
        // Non-zero codes come back as text, so an expected "451" can sit in the same column as
        // lists of names.
        if (code != 0)
            return QString::number(code);
        QStringList found;
        // SkipEmptyParts makes an empty result compare as "" rather than as a list with one
        // "unknown " entry.
        for (const QString &id : c.result().split(QLatin1Char('|'), Qt::SkipEmptyParts)) {
            if (otherIds.contains(id.toInt()))
                found << QStringLiteral("OTHER PROJECT");
            else
                found << names.value(id.toInt(), QStringLiteral("unknown ") + id);
        }
        // Sorting makes the comparison independent of result order, e.g. "Cam One,Enc Two,O'Hara
        // 50%".
        found.sort();
        return found.join(QLatin1Char(','));
    }

private slots:
    // Logging in as admin comes before any project is made. The other project is created first, so
    // neither project's ids can be mistaken for the other's.
    void initTestCase()
    {
        QVERIFY(db.setUp());
        Command login = DatabaseFixture::command(
            QStringLiteral("admin|%1|1").arg(DatabaseFixture::AdminPassword));
        QCOMPARE(DatabaseController().validateUser(login), 0);
        other = DatabaseFixture::makeProject(QStringLiteral("Other"));
        project = DatabaseFixture::makeProject(QStringLiteral("Search"));
        QVERIFY(project > 0 && other > 0);
        // Lobby belongs to the searched project and Away to the other one, so the "group of
        // another project" case can check that group lookup is scoped by project.
        db.run(QStringLiteral("INSERT INTO DeviceGroup (DeviceGroupName, ProjectID) VALUES "
                              "('Lobby', ?), ('Away', ?)"),
               {project, other});
        for (const Device &d : projectDevices) {
            const int id = add(d, project);
            QVERIFY(id > 0);
            names.insert(id, QString::fromUtf8(d.name));
        }
        for (const Device &d : otherDevices) {
            const int id = add(d, other);
            QVERIFY(id > 0);
            otherIds.insert(id);
        }
        // Rows stored before MAC addresses had one form, as their devices sent them.
        db.run(QStringLiteral("UPDATE Device SET MACAddress = '0f-00-00-00-00-01' "
                              "WHERE DeviceName = 'Enc Two' AND ProjectID = ?"),
               {project});
        // The doubled quote is SQL's escape for the apostrophe in "O'Hara 50%". After these two
        // updates, three MAC forms are stored: colons in upper case, dashes in lower case, and
        // bare hex.
        db.run(QStringLiteral("UPDATE Device SET MACAddress = 'a00000000002' "
                              "WHERE DeviceName = 'O''Hara 50%' AND ProjectID = ?"),
               {project});
        // The program finds them when it opens the file.
        CreateConnection::deleteInstance();
    }
    void cleanupTestCase() { db.tearDown(); }
    // add() and problemFlagsOff leave other parameters or another project current, so each test
    // starts from the searched project with both problem flags on.
    void init() { useProject(project); }

    void cases_data()
    {
        QTest::addColumn<Changes>("changes");
        QTest::addColumn<QString>("expected");
        // Each Changes map holds field index → text; cases() writes these over defaults(), and
        // every other field stays open.
        const auto row = [](const char *name, Changes changes, const char *expected) {
            QTest::newRow(name) << changes << QString::fromUtf8(expected);
        };
        // Type 0 and status 7 are never found, even with every filter open.
        row("everything open", {}, "Cam One,Enc Two,O'Hara 50%");
        row("no match", {{Name, "nothing like this"}}, "");
        // " two " only finds "Enc Two" if the text is trimmed and compared without regard to case,
        // since the name ends in "Two" with no trailing space.
        row("quick text in name", {{Quick, " two "}}, "Enc Two");
        row("quick text in model", {{Quick, "M2"}}, "Enc Two");
        // "Encoder" is the type name of type 2 (see the "encoder" row), so quick text also
        // searches type names.
        row("quick text in type name", {{Quick, "Encoder"}}, "Enc Two");
        row("quick text in MAC", {{Quick, "4D:5E"}}, "Cam One");
        row("quick percent is literal", {{Quick, "50%"}}, "O'Hara 50%");
        // "%" alone finds only the name that contains a percent sign, not every device, so the
        // percent sign is not a wildcard here.
        row("quick percent alone", {{Quick, "%"}}, "O'Hara 50%");
        row("name percent is literal", {{Name, "0%"}}, "O'Hara 50%");
        row("quick quote", {{Quick, "O'Hara"}}, "O'Hara 50%");
        row("name quote", {{Name, "o'hara"}}, "O'Hara 50%");
        row("serial quote", {{Serial, "X'1"}}, "O'Hara 50%");
        // "S" matches S100 and S200 but not X'1. S300 and S400 belong to Typeless and Updating,
        // which are never found.
        row("serial part", {{Serial, "S"}}, "Cam One,Enc Two");
        // Here % does act as a wildcard in an address: 192.168.%.% takes .10 and .20 but not
        // 10.0.0.5.
        row("one address with wildcards", {{FirstIp, "192.168.%.%"}}, "Cam One,Enc Two");
        row("one exact address", {{FirstIp, "10.0.0.5"}}, "O'Hara 50%");
        row("range up to", {{LastIp, "192.168.1.15"}}, "Cam One,O'Hara 50%");
        // From .15 to .30 covers .20 and .30, but .30 is Typeless, whose type 0 is never found.
        row("range", {{FirstIp, "192.168.1.15"}, {LastIp, "192.168.1.30"}}, "Enc Two");
        row("camera", {{Type, "Camera"}}, "Cam One,O'Hara 50%");
        row("encoder", {{Type, "Encoder"}}, "Enc Two");
        row("model", {{Model, "M1"}}, "Cam One,O'Hara 50%");
        row("model trimmed", {{Model, " M2 "}}, "Enc Two");
        // An empty model matches nothing; only "All" leaves the field open.
        row("empty model", {{Model, ""}}, "");
        row("firmware", {{Firmware, "2.0"}}, "Enc Two,O'Hara 50%");
        // First part "0" pads to "0_", matching Cam One's 00 and Enc Two's stored 0f, but not
        // O'Hara's a0.
        row("MAC first octet 0 pads to 0_", {{Mac, "0:::::"}}, "Cam One,Enc Two");
        row("MAC prefix", {{Mac, "00:1A:2B:::"}}, "Cam One");
        row("MAC of a row stored with dashes", {{Mac, "0F:00:00:00:00:01"}}, "Enc Two");
        // Rows in the stored form and in other forms answer alike: as if both
        // sides were compared without separators, letter case ignored.
        row("MAC whole, stored-form row", {{Mac, "00:1A:2B:3C:4D:5E"}}, "Cam One");
        row("MAC in lower case", {{Mac, "00:1a:2b:3c:4d:5e"}}, "Cam One");
        row("MAC of a row stored without separators", {{Mac, "a0:00:00:00:00:02"}}, "O'Hara 50%");
        // Only the fifth part is set: Cam One's 4D fails, while 00 matches both Enc Two (dashes)
        // and O'Hara (bare hex).
        row("MAC part in rows of every form", {{Mac, "::::00:"}}, "Enc Two,O'Hara 50%");
        // Last part "0" pads to "0_", matching 01 and 02 but not 5E.
        row("MAC last part in rows of every form", {{Mac, ":::::0"}}, "Enc Two,O'Hara 50%");
        row("MAC entered with dashes", {{Mac, "00-1A-2B-3C-4D-5E"}}, "Cam One");
        row("MAC entered with dots, other-form row", {{Mac, "0f00.0000.0001"}}, "Enc Two");
        row("MAC percent spans separators", {{Mac, "%2B3C%"}}, "Cam One");
        row("MAC percent, other-form row", {{Mac, "%0002"}}, "O'Hara 50%");
        // MAC texts that do not form six hex parts find nothing instead of being refused with a
        // code.
        row("MAC of five parts", {{Mac, "00:1A:2B:3C:4D"}}, "");
        row("MAC of seven parts", {{Mac, "00:1A:2B:3C:4D:5E:"}}, "");
        row("MAC with a non-hex part", {{Mac, "G0:::::"}}, "");
        // Online is status 2, Offline is status 3 and Credentials Needed is status 5 among the
        // stored devices. Typeless also has status 2 but is excluded by its type.
        row("online", {{Status, "Online"}}, "Cam One");
        row("offline", {{Status, "Offline"}}, "Enc Two");
        row("credentials", {{Status, "Credentials Needed"}}, "O'Hara 50%");
        row("error", {{Status, "Error"}}, "");
        // isNew is true for Cam One, O'Hara, Typeless and Updating; the last two drop out by type
        // and status.
        row("new devices", {{Group, "New Devices"}}, "Cam One,O'Hara 50%");
        row("recently changed", {{Group, "Recently Changed"}}, "Enc Two");
        // noGroup is set on Cam One and Enc Two. O'Hara's flag is false even though it has the
        // group Lobby.
        row("no group", {{Group, "No Group"}}, "Cam One,Enc Two");
        row("device group", {{Group, "Lobby"}}, "O'Hara 50%");
        row("group of another project", {{Group, "Away"}}, "");
        row("group that does not exist", {{Group, "Nowhere"}}, "");
        // The project counts offline and failed-update devices as problems.
        row("problem devices", {{Problem, "1"}}, "Enc Two,O'Hara 50%");
        row("problem switch other value", {{Problem, "2"}}, "Cam One,Enc Two,O'Hara 50%");
        // Type and status texts must match exactly, case included; any other text refuses the
        // whole search with 451.
        row("type text in other case", {{Type, "camera"}}, "451");
        row("status text in other case", {{Status, "online"}}, "451");
    }
    void cases()
    {
        QFETCH(Changes, changes);
        QFETCH(QString, expected);
        QStringList fields = defaults();
        for (auto it = changes.cbegin(); it != changes.cend(); ++it)
            fields[it.key()] = it.value();
        Command c;
        QCOMPARE(search(fields, &c), expected);
        // A 451 from an unknown type or status text leaves errorInfo empty, unlike the wrong field
        // count in fieldCount.
        if (expected == QLatin1String("451")) {
            // Refused without an error part or a result.
            QCOMPARE(c.errorInfo(), ErrorInfo());
            QCOMPARE(c.result(), QString());
        }
    }

    // A device stored without a serial number or a name is found like any
    // other when that field is left open, and not when it asks for one.
    void deviceWithoutSerialNumberOrName_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<int>("field");
        QTest::newRow("serial number") << "SerialNumber" << int(Serial);
        QTest::newRow("name") << "DeviceName" << int(Name);
    }
    // Model M9 isolates the new device from the three standing ones. Type 1 and status 2 make it
    // findable once the other fields are open.
    void deviceWithoutSerialNumberOrName()
    {
        QFETCH(QString, column);
        QFETCH(int, field);
        Device d{"No Serial",
                 "172.16.0.9",
                 "B0:00:00:00:00:09",
                 "M9",
                 "9.0",
                 "",
                 1,
                 2,
                 false,
                 false,
                 false,
                 false,
                 false,
                 ""};
        const int id = add(d, project);
        QVERIFY(id > 0);
        // Sets the column to NULL directly, since add() can only store text. The "S" search then
        // shows that NULL fails a non-empty filter instead of raising an error.
        db.run(QStringLiteral("UPDATE Device SET %1 = NULL WHERE DeviceID = ?").arg(column), {id});
        names.insert(id, QStringLiteral("No Serial"));
        QStringList fields = defaults();
        fields[Model] = QStringLiteral("M9");
        QCOMPARE(search(fields), QStringLiteral("No Serial"));
        fields[field] = QStringLiteral("S");
        QCOMPARE(search(fields), QString());
        // Removes the device and its name so later cases see only the standing devices again.
        db.run(QStringLiteral("DELETE FROM Device WHERE DeviceID = ?"), {id});
        names.remove(id);
    }

    // A row in another form that the program rewrites answers the MAC field
    // by its new text at once, in another form or in the stored form; a row
    // the program adds without a MAC address never answers it.
    void rewrittenRowAnswersByItsNewText_data()
    {
        QTest::addColumn<QString>("newMac");
        QTest::addColumn<QString>("foundByOld");
        QTest::addColumn<QString>("foundByNew");
        QTest::newRow("to another address") << "0E:00:00:00:00:09"
                                            << ""
                                            << "Enc Two";
        QTest::newRow("to the stored form") << "0F:00:00:00:00:01"
                                            << "Enc Two"
                                            << "Enc Two";
        // The empty text is what "--" (no digits) compares as.
        QTest::newRow("to no address") << ""
                                       << ""
                                       << "Enc Two";
    }
    // Enc Two begins in dash form. Checks before the update show both the exact address and the
    // open field find it, then UpdateDevice stores newMac through the program.
    void rewrittenRowAnswersByItsNewText()
    {
        QFETCH(QString, newMac);
        QFETCH(QString, foundByOld);
        QFETCH(QString, foundByNew);
        const int id = names.key(QStringLiteral("Enc Two"));
        // Puts the dash form back and drops the instance, so whatever the program cached about
        // rewritten rows is rebuilt for later tests, even when a comparison fails midway.
        const auto restore = qScopeGuard([&] {
            db.run(QStringLiteral("UPDATE Device SET MACAddress = '0f-00-00-00-00-01' "
                                  "WHERE DeviceID = ?"),
                   {id});
            CreateConnection::deleteInstance();
        });
        QStringList fields = defaults();
        fields[Mac] = QStringLiteral("0F:00:00:00:00:01");
        QCOMPARE(search(fields), QStringLiteral("Enc Two"));
        fields[Mac] = QStringLiteral(":::::");
        QCOMPARE(search(fields), QStringLiteral("Cam One,Enc Two,O'Hara 50%"));

        Command update;
        update.setDeviceId(id);
        // getDevice fills the full record, so UpdateDevice changes only the MAC address.
        QCOMPARE(DatabaseController().getDevice(update), 0);
        DeviceRecord record = update.deviceRecord();
        DeviceInfo info = record.deviceInfo();
        info.setMacAddress(newMac);
        record.setDeviceInfo(info);
        update.setDeviceRecord(record);
        QCOMPARE(DatabaseController().UpdateDevice(update), 0);

        fields[Mac] = QStringLiteral("0F:00:00:00:00:01");
        QCOMPARE(search(fields), foundByOld);
        // An empty newMac cannot be typed as a filter, so "--" stands in for it as the data row's
        // comment states.
        fields[Mac] = newMac.isEmpty() ? QStringLiteral("--") : newMac;
        QCOMPARE(search(fields), foundByNew);
        fields[Mac] = QStringLiteral(":::::");
        // Once the MAC is empty, the open field ":::::" no longer finds Enc Two, matching how
        // Empty MAC is left out in rowsWithoutMacAreNotListed.
        QCOMPARE(search(fields), newMac.isEmpty() ? QStringLiteral("Cam One,O'Hara 50%")
                                                  : QStringLiteral("Cam One,Enc Two,O'Hara 50%"));
    }

    // Rows without a MAC address (the empty text, NULL) are in no list of
    // rows in another form, and answer the MAC field as the compared form
    // has it: the empty text matches a field of separators alone, NULL
    // matches nothing.
    void rowsWithoutMacAreNotListed()
    {
        QList<int> added;
        // Deletes every added row and drops the instance even when a check fails, leaving the list
        // of other-form rows as it was.
        const auto restore = qScopeGuard([&] {
            for (const int id : std::as_const(added)) {
                db.run(QStringLiteral("DELETE FROM Device WHERE DeviceID = ?"), {id});
                names.remove(id);
            }
            CreateConnection::deleteInstance();
        });
        const char *const rows[][3] = {{"Empty MAC", "172.16.0.20", "B0:00:00:00:00:20"},
                                       {"NULL MAC", "172.16.0.21", "B0:00:00:00:00:21"}};
        for (const auto &row : rows) {
            // Both rows get type 1 and status 2, so only the MAC field can exclude them.
            Device d{row[0], row[1], row[2], "M1",  "1.0", "S1",  1,
                     2,      false,  false,  false, false, false, ""};
            const int id = add(d, project);
            QVERIFY(id > 0);
            added << id;
            names.insert(id, QString::fromUtf8(row[0]));
        }
        // As another program writes them; the program opens the file anew.
        db.run(QStringLiteral("UPDATE Device SET MACAddress = '' WHERE DeviceID = ?"), {added[0]});
        db.run(QStringLiteral("UPDATE Device SET MACAddress = NULL WHERE DeviceID = ?"),
               {added[1]});
        CreateConnection::deleteInstance();

        QStringList fields = defaults();
        fields[Mac] = QStringLiteral(":::::");
        // The open field ":::::" finds neither row without a MAC, and "--" finds only the empty
        // text. "%" needs at least one character while "%%" also takes the empty text; NULL stays
        // unfound in all four searches.
        QCOMPARE(search(fields), QStringLiteral("Cam One,Enc Two,O'Hara 50%"));
        fields[Mac] = QStringLiteral("--");
        QCOMPARE(search(fields), QStringLiteral("Empty MAC"));
        fields[Mac] = QStringLiteral("%");
        QCOMPARE(search(fields), QStringLiteral("Cam One,Enc Two,O'Hara 50%"));
        fields[Mac] = QStringLiteral("%%");
        QCOMPARE(search(fields), QStringLiteral("Cam One,Empty MAC,Enc Two,O'Hara 50%"));
        QList<int> listed;
        {
            // The instance's mutex is held while reading its list of other-form rows.
            QMutexLocker lock(&CreateConnection::instance()->mutex());
            listed = CreateConnection::instance()->otherMacForms().rows();
        }
        QList<int> expected{names.key(QStringLiteral("Enc Two")),
                            names.key(QStringLiteral("O'Hara 50%"))};
        std::sort(expected.begin(), expected.end());
        // Only Enc Two and O'Hara, the rows rewritten in initTestCase, are listed. The expected
        // ids are sorted, so rows() must come back in ascending order.
        QCOMPARE(listed, expected);
    }

    // With both flags off, Problem "1" finds nothing. With only offline counting, it finds Enc Two
    // but not O'Hara, whose problem is a failed update. init() restores both flags for the next
    // test.
    void problemFlagsOff()
    {
        useProject(project, false, false);
        QStringList fields = defaults();
        fields[Problem] = QStringLiteral("1");
        QCOMPARE(search(fields), QString());
        useProject(project, true, false);
        QCOMPARE(search(fields), QStringLiteral("Enc Two"));
    }

    void fieldCount_data()
    {
        QTest::addColumn<int>("count");
        QTest::newRow("eleven") << 11;
        QTest::newRow("thirteen") << 13;
    }
    // One field too few or one too many refuses the search with 451. This time the description is
    // "Invalid Arguments", and there is no result.
    void fieldCount()
    {
        QFETCH(int, count);
        QStringList fields = defaults();
        while (fields.size() < count)
            fields << QString();
        while (fields.size() > count)
            fields.removeLast();
        Command c;
        QCOMPARE(search(fields, &c), QStringLiteral("451"));
        QCOMPARE(c.errorInfo().description(), QStringLiteral("Invalid Arguments"));
        QCOMPARE(c.result(), QString());
    }

    // Texts meant to change the statement are only ever compared as values:
    // no failure, nothing of another project, nothing changed in the file.
    void injectionInEveryField_data()
    {
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("text");
        const QStringList attempts{
            QStringLiteral("' OR '1'='1"), QStringLiteral("%' OR 1=1 OR DeviceName LIKE '%"),
            QStringLiteral("1 OR 1=1) --"), QStringLiteral("'; DELETE FROM Device; --")};
        // Every field from Group to Problem is tried with all four texts, giving 48 data rows.
        for (int field = Group; field <= Problem; ++field)
            for (int a = 0; a < attempts.size(); ++a)
                QTest::newRow(qPrintable(QStringLiteral("field %1 attempt %2").arg(field).arg(a)))
                    << field << attempts[a];
    }
    void injectionInEveryField()
    {
        QFETCH(int, field);
        QFETCH(QString, text);
        // The row count before the search; comparing it afterwards shows that no text deleted or
        // added devices.
        const int devices = db.count(QStringLiteral("SELECT COUNT(*) FROM Device"));
        QStringList fields = defaults();
        fields[field] = text;
        const QString found = search(fields);
        // The type and status fields accept only their own texts.
        if (field == Type || field == Status)
            QCOMPARE(found, QStringLiteral("451"));
        else
            QVERIFY2(!found.contains(QLatin1String("OTHER")) && found != QLatin1String("502") &&
                         !found.contains(QLatin1String("unknown")),
                     qPrintable(found));
        QCOMPARE(db.count(QStringLiteral("SELECT COUNT(*) FROM Device")), devices);
    }
};

// Runs the tests without a GUI application. The .moc include is needed because the Q_OBJECT class
// is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestDatabaseSearch)
#include "test_database_search.moc"

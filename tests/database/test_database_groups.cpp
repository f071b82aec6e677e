// Auditing preferences, script names and device groups.

#include "support/DatabaseFixture.h"

#include "database/DatabaseController.h"
#include "request/command/Enumerations.h"

// Tests the database controller's auditing preferences, script names and device groups against one
// fixture database. initTestCase sets up the fixture, checks the admin login and creates the
// projects "Other" and "Groups"; init makes "Groups" current before each test, and tests switch to
// "Other" to show which data is per project. The static helpers turn a read into its result text,
// or "error N", so a failed comparison shows the code. Rows the controller does not expose are
// seeded and checked with SQL through the fixture. Tests share the file, so
// ambiguousAndPaddedGroups relies on the "Lobby" group that addRenameDeleteGroups leaves in
// "Other".
class TestDatabaseGroups : public QObject
{
    Q_OBJECT

    DatabaseFixture db;
    // Project ids from initTestCase; both stay 0 until it runs.
    int project = 0;
    int other = 0;

    static Command cmd(const QString &arguments) { return DatabaseFixture::command(arguments); }

    static QString auditing(int category)
    {
        Command c = cmd(QString::number(category));
        const int code = DatabaseController().getAuditingPreferences(c);
        // A failing code comes back as text such as "error 502", so it shows in the QCOMPARE
        // output instead of an empty result.
        return code == 0 ? c.result() : QStringLiteral("error %1").arg(code);
    }

    static QString scripts()
    {
        Command c;
        const int code = DatabaseController().getScriptList(c);
        return code == 0 ? c.result() : QStringLiteral("error %1").arg(code);
    }

    static QString groups()
    {
        Command c;
        const int code = DatabaseController().getGroupList(c);
        return code == 0 ? c.result() : QStringLiteral("error %1").arg(code);
    }

    int groupId(const QString &name, int projectId) const
    {
        // db.count gives the query's first value as a number, so it also serves to read an id
        // here.
        return db.count(QStringLiteral("SELECT DeviceGroupID FROM DeviceGroup "
                                       "WHERE ProjectID = ? AND DeviceGroupName = ?"),
                        {projectId, name});
    }

    // A device row of the current project in a group (0 = none).
    int addDevice(const QString &name, int group)
    {
        // Group 0 stores a NULL GroupID with NoGroup 1; any other group stores its id with NoGroup
        // 0.
        db.run(QStringLiteral("INSERT INTO Device (ProjectID, DeviceName, GroupID, NoGroup) "
                              "VALUES (?, ?, ?, ?)"),
               {project, name, group ? QVariant(group) : QVariant(), group ? 0 : 1});
        // The largest DeviceID is read back as the id of the row just inserted.
        return db.count(QStringLiteral("SELECT MAX(DeviceID) FROM Device"));
    }

    // The group name a device reads back with (the device read's left join).
    QString deviceGroupName(int deviceId) const
    {
        // With the left join, a NULL GroupID or an id whose group row is gone yields NULL, which
        // reads back as an empty string.
        return db
            .value(QStringLiteral("SELECT DeviceGroupName FROM Device LEFT JOIN DeviceGroup "
                                  "ON Device.GroupID = DeviceGroup.DeviceGroupID "
                                  "WHERE DeviceID = ?"),
                   {deviceId})
            .toString();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(db.setUp());
        Command login = cmd(QStringLiteral("admin|%1|1").arg(DatabaseFixture::AdminPassword));
        QCOMPARE(DatabaseController().validateUser(login), 0);
        other = DatabaseFixture::makeProject(QStringLiteral("Other"));
        project = DatabaseFixture::makeProject(QStringLiteral("Groups"));
        QVERIFY(project > 0 && other > 0);
    }
    void cleanupTestCase() { db.tearDown(); }
    // Tests that end in "Other" would otherwise leave it current for the next test.
    void init() { DatabaseFixture::useProject(project); }

    // Each category stores its flags in sub-type order and reads them back
    // in that order; other categories and projects keep theirs.
    void auditingFlagsInSubTypeOrder_data()
    {
        QTest::addColumn<int>("category");
        QTest::addColumn<QString>("flags");
        QTest::newRow("utility") << int(Enumerations::Utility) << "0|1|1|0|1|0";
        QTest::newRow("project setting") << int(Enumerations::ProjectSetting) << "1|0|0|1";
        QTest::newRow("device") << int(Enumerations::Device) << "0|0|1|0|1|1";
        QTest::newRow("script") << int(Enumerations::Script) << "1|1|0|0";
        QTest::newRow("group") << int(Enumerations::Group) << "0|1|0|1";
        QTest::newRow("user") << int(Enumerations::User) << "1|0|0";
    }
    void auditingFlagsInSubTypeOrder()
    {
        QFETCH(int, category);
        QFETCH(QString, flags);
        // A project's rows start with every flag set, one per sub-type: a category with 3
        // sub-types reads "1|1|1".
        const QString allSet = QStringList(Enumerations::subTypeCount(category), "1").join('|');
        QCOMPARE(auditing(category), allSet);

        QCOMPARE(DatabaseController().setAuditingPreferences(
                     cmd(QString::number(category) + '|' + flags)),
                 0);
        QCOMPARE(auditing(category), flags);
        const QStringList stored = flags.split('|');
        // Sub-types count from 1, so flag i of the argument is the row with SubType i + 1.
        for (int i = 0; i < stored.size(); ++i)
            QCOMPARE(db.value(QStringLiteral("SELECT IsSelected FROM AuditingPreferences "
                                             "WHERE ProjectID = ? AND Type = ? AND SubType = ?"),
                              {project, category, i + 1})
                         .toString(),
                     stored[i]);

        DatabaseFixture::useProject(other);
        // The other project still has every flag set, so the write touched only the current
        // project.
        QCOMPARE(auditing(category), allSet);
        DatabaseFixture::useProject(project);
        // Put the category back for the next rows.
        QCOMPARE(DatabaseController().setAuditingPreferences(
                     cmd(QString::number(category) + '|' + allSet)),
                 0);
    }

    void auditingArguments()
    {
        // Joins every IsSelected of every project in a fixed order, so a change to any row changes
        // the text.
        const auto before = [&] {
            return db
                .value(QStringLiteral("SELECT group_concat(IsSelected, '') FROM "
                                      "(SELECT IsSelected FROM AuditingPreferences "
                                      "ORDER BY ProjectID, Type, SubType)"))
                .toString();
        };
        const QString unchanged = before();
        // Too few flags, no such category, a category that is not a number.
        for (const char *bad : {"6|0|0", "7|0|0|0|0|0|0", "0|1", "x|0|0|0", "", "3|0|0|0|0|0"})
            QCOMPARE(DatabaseController().setAuditingPreferences(cmd(bad)), 451);
        // Each rejected call answered 451 without writing: "6|0|0" has one flag fewer than the
        // "6|0|0|0" accepted at the end.
        QCOMPARE(before(), unchanged);

        // Extra fields are ignored; a flag other than 0 or 1 is kept as it is.
        QCOMPARE(DatabaseController().setAuditingPreferences(cmd("4|0|x|1|0|0")), 0);
        // Script has four sub-types, so the fifth field is dropped and "x" is stored unchecked.
        QCOMPARE(auditing(Enumerations::Script), QStringLiteral("0|x|1|0"));
        // Texts that only look like numbers stay texts: "01" is not "1".
        QCOMPARE(DatabaseController().setAuditingPreferences(cmd("4|01|1.0| 1|1")), 0);
        // Flags are compared and kept as texts, leading space included.
        QCOMPARE(auditing(Enumerations::Script), QStringLiteral("01|1.0| 1|1"));
        // Puts every Script flag back to 1 for later checks.
        QCOMPARE(DatabaseController().setAuditingPreferences(cmd("4|1|1|1|1")), 0);

        // No such category, or a project without its rows: empty and 0.
        QCOMPARE(auditing(0), QString());
        Command text = cmd(QStringLiteral("abc"));
        QCOMPARE(DatabaseController().getAuditingPreferences(text), 0);
        // A category that is not a number reads as empty with 0, while the same on a write answers
        // 451.
        QCOMPARE(text.result(), QString());
        DatabaseFixture::useProject(9999);
        QCOMPARE(auditing(Enumerations::User), QString());
        // Storing into a project that has no rows stores nothing: an error.
        QCOMPARE(DatabaseController().setAuditingPreferences(cmd("6|0|0|0")), 502);
        QCOMPARE(db.count(QStringLiteral("SELECT COUNT(*) FROM AuditingPreferences "
                                         "WHERE ProjectID = 9999")),
                 0);
    }

    void scriptNames()
    {
        QCOMPARE(scripts(), QString());
        QCOMPARE(DatabaseController().addScript(cmd("Alpha")), 0);
        // Adding a name that exists answers 0 but adds no second row.
        QCOMPARE(DatabaseController().addScript(cmd("Alpha")), 0);
        QCOMPARE(db.count(QStringLiteral("SELECT COUNT(*) FROM Script WHERE ScriptName = 'Alpha'")),
                 1);
        QCOMPARE(DatabaseController().addScript(cmd("O'Neil")), 0);
        // The apostrophe is stored with a backslash before it, yet the list shows the name without
        // it.
        QCOMPARE(db.count(QStringLiteral("SELECT COUNT(*) FROM Script WHERE ScriptName = ?"),
                          {QStringLiteral("O\\'Neil")}),
                 1);
        // Spaces are kept as part of the name; only an empty name is refused.
        QCOMPARE(DatabaseController().addScript(cmd(" spaced ")), 0);
        QCOMPARE(DatabaseController().addScript(cmd("")), 451);
        QCOMPARE(scripts(), QStringLiteral("Alpha|O'Neil| spaced "));

        // Names belong to the file, not to a project.
        DatabaseFixture::useProject(other);
        QCOMPARE(scripts(), QStringLiteral("Alpha|O'Neil| spaced "));
        DatabaseFixture::useProject(project);

        // Renaming and deleting find a name by its listed form.
        QCOMPARE(DatabaseController().editScript(cmd("O'Neil|Beta's")), 0);
        QCOMPARE(scripts(), QStringLiteral("Alpha|Beta's| spaced "));
        QCOMPARE(DatabaseController().deleteScript(cmd("Beta's")), 0);
        QCOMPARE(DatabaseController().deleteScript(cmd(" spaced ")), 0);
        QCOMPARE(scripts(), QStringLiteral("Alpha"));

        QCOMPARE(DatabaseController().deleteScript(cmd("Missing")), 0);
        QCOMPARE(DatabaseController().deleteScript(cmd("")), 451);
        // Each answers 451: an old name that is missing, no new name, too many fields, or nothing,
        // unlike deleteScript, which answers 0 for a missing name.
        for (const char *bad : {"Missing|New", "Alpha", "Alpha|a|b", "Al|pha|New", ""})
            QCOMPARE(DatabaseController().editScript(cmd(bad)), 451);
        QCOMPARE(scripts(), QStringLiteral("Alpha"));

        // A rename may make a duplicate; then the name is ambiguous for a
        // rename, and a delete removes both rows.
        QCOMPARE(DatabaseController().addScript(cmd("Gamma")), 0);
        // A rename may take a name that exists, though addScript would not add it twice.
        QCOMPARE(DatabaseController().editScript(cmd("Gamma|Alpha")), 0);
        QCOMPARE(scripts(), QStringLiteral("Alpha|Alpha"));
        // Two rows match "Alpha", so the rename is refused.
        QCOMPARE(DatabaseController().editScript(cmd("Alpha|Delta")), 451);
        QCOMPARE(DatabaseController().deleteScript(cmd("Alpha")), 0);
        QCOMPARE(scripts(), QString());
    }

    void addRenameDeleteGroups()
    {
        QCOMPARE(groups(), QString());
        QCOMPARE(DatabaseController().addGroup(cmd("Lobby")), 0);
        // Unlike a script name, a group name already in the project is refused with 451.
        QCOMPARE(DatabaseController().addGroup(cmd("Lobby")), 451);
        QCOMPARE(DatabaseController().addGroup(cmd("")), 451);
        QCOMPARE(DatabaseController().addGroup(cmd("Yard")), 0);
        QCOMPARE(groups(), QStringLiteral("Lobby|Yard"));
        // Kept to check that the id survives the rename and stays on the device after the delete.
        const int lobby = groupId(QStringLiteral("Lobby"), project);

        // The same name in another project is another group.
        DatabaseFixture::useProject(other);
        QCOMPARE(groups(), QString());
        QCOMPARE(DatabaseController().addGroup(cmd("Lobby")), 0);
        QCOMPARE(groups(), QStringLiteral("Lobby"));
        DatabaseFixture::useProject(project);

        // Devices are assigned by their GroupID; a device in no group has none.
        const int member = addDevice(QStringLiteral("cam-1"), lobby);
        const int loose = addDevice(QStringLiteral("cam-2"), 0);

        // A rename keeps the id, so the members follow it.
        QCOMPARE(DatabaseController().renameGroup(cmd("Lobby|Entrance")), 0);
        QCOMPARE(groupId(QStringLiteral("Entrance"), project), lobby);
        QCOMPARE(deviceGroupName(member), QStringLiteral("Entrance"));
        QCOMPARE(deviceGroupName(loose), QString());
        // Renaming in this project leaves the other project's "Lobby" in place.
        QCOMPARE(groupId(QStringLiteral("Lobby"), other) > 0, true);
        // "Lobby" no longer exists here after the rename, and "|X" names no old group.
        for (const char *bad : {"Lobby|X", "Entrance", "Entrance|a|b", "Ent|rance|X", "|X", ""})
            QCOMPARE(DatabaseController().renameGroup(cmd(bad)), 451);

        // A delete leaves the members pointing at the removed id.
        QCOMPARE(DatabaseController().deleteGroup(cmd("Entrance")), 0);
        // Deleting a group that is gone answers 451, unlike deleteScript.
        QCOMPARE(DatabaseController().deleteGroup(cmd("Entrance")), 451);
        QCOMPARE(DatabaseController().deleteGroup(cmd("")), 451);
        // The device's GroupID still holds the removed id, so the join at 495 finds no name.
        QCOMPARE(
            db.count(QStringLiteral("SELECT GroupID FROM Device WHERE DeviceID = ?"), {member}),
            lobby);
        QCOMPARE(deviceGroupName(member), QString());
        QCOMPARE(groups(), QStringLiteral("Yard"));
        DatabaseFixture::useProject(other);
        // The other project's group is untouched by the delete.
        QCOMPARE(groups(), QStringLiteral("Lobby"));
    }

    // Names the view would not send: duplicates and padded names.
    void ambiguousAndPaddedGroups()
    {
        DatabaseFixture::useProject(other);
        // "Other" already has one "Lobby" from the earlier test, so this row makes the name
        // ambiguous.
        db.run(QStringLiteral("INSERT INTO DeviceGroup (DeviceGroupName, ProjectID) VALUES (?, ?)"),
               {QStringLiteral("Lobby"), other});
        QCOMPARE(DatabaseController().renameGroup(cmd("Lobby|Hall")), 451);
        QCOMPARE(DatabaseController().deleteGroup(cmd("Lobby")), 451);
        // With the name already ambiguous, the add answers 0 and makes a third row.
        QCOMPARE(DatabaseController().addGroup(cmd("Lobby")), 0);
        QCOMPARE(groups(), QStringLiteral("Lobby|Lobby|Lobby"));

        QCOMPARE(DatabaseController().addGroup(cmd(" Padded ")), 0);
        // The stored name keeps its spaces but is listed trimmed, ahead of the Lobby rows.
        QCOMPARE(groups(), QStringLiteral("Padded|Lobby|Lobby|Lobby"));
        // The trimmed, listed form does not find the row; only the stored form with its spaces
        // does.
        QCOMPARE(DatabaseController().deleteGroup(cmd("Padded")), 451);
        QCOMPARE(DatabaseController().deleteGroup(cmd(" Padded ")), 0);
    }
};

QTEST_GUILESS_MAIN(TestDatabaseGroups)
#include "test_database_groups.moc"

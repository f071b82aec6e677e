// Projects, login and users on a database made by the builder.

#include "EarlierPasswordHashes.h"
#include "support/DatabaseFixture.h"

#include "database/DatabaseController.h"
#include "database/PasswordHash.h"
#include "request/command/Enumerations.h"

#include <QDir>

class TestDatabaseProjects : public QObject
{
    Q_OBJECT

    DatabaseFixture db;

    static Command cmd(const QString &arguments) { return DatabaseFixture::command(arguments); }

    // Logs in as the fixture's administrator with the access-level field set to 1. A result of 0
    // means the login was accepted and admin became the current user. The project calls below
    // depend on that, since a new project is mapped to ProjectUsersID 1.
    int loginAdmin()
    {
        Command c = cmd(QStringLiteral("admin|%1|1").arg(DatabaseFixture::AdminPassword));
        // Anything carried from one call to the next is read back through GeneralUtilities and the
        // database, so a new controller for each call is enough here.
        return DatabaseController().validateUser(c);
    }

    // The command's whole argument string is the project name. The controller's code is returned,
    // and 0 means the project was created.
    int createProject(const QString &name)
    {
        Command c = cmd(name);
        return DatabaseController().createProject(c);
    }

    // db.count reads the single integer the query selects. The slots treat a result of 0 as "no
    // such project yet" and create it only then.
    int projectId(const QString &name)
    {
        return db.count(QStringLiteral("SELECT ProjectID FROM Project WHERE ProjectName = ?"),
                        {name});
    }

private slots:
    // Every slot works on the database this sets up. A failure here stops the run before any slot
    // executes.
    void initTestCase() { QVERIFY(db.setUp()); }
    void cleanupTestCase() { db.tearDown(); }

    // The shipped file holds the administrator with a hash, and a stored
    // password is never handed out.
    void builtFileHoldsHashedAdministrator()
    {
        // The password column is read straight from the file, bypassing the controller, so the
        // test sees exactly what is stored.
        const QString stored =
            db.value(QStringLiteral("SELECT UserPassword FROM ProjectUsers WHERE UserName='admin'"))
                .toString();
        QVERIFY(PasswordHash::isHash(stored));
        // The plain administrator password must not appear anywhere inside the stored text, not
        // merely differ from it.
        QVERIFY(!stored.contains(QLatin1String(DatabaseFixture::AdminPassword)));
        // There must be exactly one admin row. A duplicate would leave name-based lookups with two
        // candidates.
        QCOMPARE(db.count(QStringLiteral("SELECT ProjectUserID FROM ProjectUsers "
                                         "WHERE UserName='admin'")),
                 1);

        // getUser takes a user name and answers 0 with six pipe-separated fields in the result.
        Command c = cmd(QStringLiteral("admin"));
        QCOMPARE(DatabaseController().getUser(c), 0);
        // FieldList::split turns the controller's pipe-separated result back into separate fields.
        const QStringList fields = FieldList::split(c.result());
        QCOMPARE(fields.size(), 6);
        QCOMPARE(fields[0], QStringLiteral("admin"));
        // Field 1 is the password position. It must come back empty even though the row holds a
        // hash.
        QVERIFY(fields[1].isEmpty());
        // The last field is the user's id: "1" for admin here, and carol's ProjectUserID in
        // userFlow.
        QCOMPARE(fields[5], QStringLiteral("1"));
    }

    // open picks openProject (user|password|project|level, four fields) over validateUser
    // (user|password|level, three fields). code is the expected answer and text the expected error
    // description.
    void loginOutcomes_data()
    {
        QTest::addColumn<bool>("open"); // openProject, else validateUser
        QTest::addColumn<QString>("arguments");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        const QString pw = QLatin1String(DatabaseFixture::AdminPassword);
        QTest::newRow("validate ok") << false << "admin|" + pw + "|1" << 0 << QString();
        // 507 means a wrong password for a known user.
        QTest::newRow("validate wrong password")
            << false << "admin|wrong|1" << 507 << "Invalid Password for user: <admin>";
        // Password comparison is case-sensitive, so the upper-cased administrator password is
        // refused with 507.
        QTest::newRow("validate password differs in case")
            << false << "admin|" + pw.toUpper() + "|1" << 507
            << "Invalid Password for user: <admin>";
        // 506 means the user name is unknown, and the description quotes the name exactly as it
        // was sent.
        QTest::newRow("validate unknown user")
            << false << "nobody|" + pw + "|1" << 506 << "Invalid user: <nobody>";
        // Name lookup is case-sensitive as well: "Admin" is an unknown user (506), not a wrong
        // password.
        QTest::newRow("validate name is case-sensitive")
            << false << "Admin|" + pw + "|1" << 506 << "Invalid user: <Admin>";
        // Two fields for validateUser is malformed, so the answer is 451 with "Invalid Arguments".
        QTest::newRow("validate too few fields")
            << false << "admin|" + pw << 451 << "Invalid Arguments";
        // A stray pipe adds a fourth field. validateUser refuses it like too few fields, so the
        // field count must match exactly.
        QTest::newRow("validate | inside a field")
            << false << "admin|" + pw + "|x|1" << 451 << "Invalid Arguments";
        QTest::newRow("open ok") << true << "admin|" + pw + "|Login|1" << 0 << QString();
        QTest::newRow("open wrong password")
            << true << "admin|nope|Login|1" << 507 << "Invalid Password for user: <admin>";
        QTest::newRow("open unknown user")
            << true << "ghost|" + pw + "|Login|1" << 506 << "Invalid user: <ghost>";
        // An unknown project also answers 451, but with its own description naming the project.
        QTest::newRow("open unknown project") << true << "admin|" + pw + "|NoSuchProject|1" << 451
                                              << "Project does not exist: <NoSuchProject>";
        // Five fields for openProject is refused with 451, the same as too few.
        QTest::newRow("open five fields")
            << true << "admin|" + pw + "|Login|1|1" << 451 << "Invalid Arguments";
    }

    // The current project and user change only when the login is accepted.
    void loginOutcomes()
    {
        QFETCH(bool, open);
        QFETCH(QString, arguments);
        QFETCH(int, code);
        QFETCH(QString, text);
        // The administrator logs in first, so the Login project is created by an accepted user.
        QCOMPARE(loginAdmin(), 0);
        // The Login project is made on the first data row only; later rows find its id and skip
        // creation.
        if (projectId(QStringLiteral("Login")) == 0)
            QCOMPARE(createProject(QStringLiteral("Login")), 0);

        // Sentinel values are set: project 4242 "before" and user 77 "before". They let the checks
        // tell whether the call under test overwrote the current project or user.
        ProjectParameters marker;
        marker.setProjectId(4242);
        marker.setProjectName(QStringLiteral("before"));
        GeneralUtilities::setProjectParameters(marker);
        ProjectUser before;
        before.setProjectUserId(77);
        before.setUserName(QStringLiteral("before"));
        GeneralUtilities::setCurrentUser(before);

        // One Command receives both the result and the errorInfo of the call under test.
        Command c = cmd(arguments);
        const int result =
            open ? DatabaseController().openProject(c) : DatabaseController().validateUser(c);
        QCOMPARE(result, code);
        if (code == 0) {
            // After any accepted login the current user is the admin row, with id 1 and level 1.
            // The password kept in memory is blank.
            QCOMPARE(GeneralUtilities::currentUser().projectUserId(), 1);
            QCOMPARE(GeneralUtilities::currentUser().userName(), QStringLiteral("admin"));
            QCOMPARE(GeneralUtilities::currentUser().accessLevel(), 1);
            QVERIFY(GeneralUtilities::currentUser().userPassword().isEmpty());
            QCOMPARE(c.errorInfo().code(), 0);
            // Only openProject switches the current project. validateUser leaves the sentinel
            // project in place.
            if (open) {
                QCOMPARE(GeneralUtilities::projectParameters().projectId(),
                         projectId(QStringLiteral("Login")));
                QCOMPARE(GeneralUtilities::projectParameters().projectName(),
                         QStringLiteral("Login"));
            } else {
                QCOMPARE(GeneralUtilities::projectParameters(), marker);
            }
        } else {
            // Every refusal fills errorInfo with the code and description, module type 4, error
            // type 1 and a non-empty timestamp. Both sentinels stay unchanged.
            QCOMPARE(c.errorInfo().code(), code);
            QCOMPARE(c.errorInfo().description(), text);
            QCOMPARE(c.errorInfo().moduleTypeId(), 4);
            QCOMPARE(c.errorInfo().errorTypeId(), 1);
            QVERIFY(!c.errorInfo().errorDateTime().isEmpty());
            QCOMPARE(GeneralUtilities::projectParameters(), marker);
            QCOMPARE(GeneralUtilities::currentUser().projectUserId(), 77);
        }
    }

    // A row left with its password in clear is accepted once and rewritten
    // as a hash; a wrong password leaves it as it was.
    void clearTextPasswordIsUpgradedAtLogin()
    {
        // The row is inserted directly with a plain-text password, bypassing addUser, which stores
        // hashes (see userFlow).
        db.run(QStringLiteral("INSERT INTO ProjectUsers (UserName,UserPassword,FirstName,LastName,"
                              "Email) VALUES ('legacy','old pass','L','U','')"));
        const QString rowSql =
            QStringLiteral("SELECT UserPassword FROM ProjectUsers WHERE UserName='legacy'");

        // "old pas" is a prefix of the stored text. It must be refused (507), and the refusal must
        // not rewrite the row.
        Command wrong = cmd(QStringLiteral("legacy|old pas|1"));
        QCOMPARE(DatabaseController().validateUser(wrong), 507);
        QCOMPARE(db.value(rowSql).toString(), QStringLiteral("old pass"));

        // The correct clear password is accepted. The row then holds a hash that
        // PasswordHash::verify accepts for that same password.
        Command right = cmd(QStringLiteral("legacy|old pass|1"));
        QCOMPARE(DatabaseController().validateUser(right), 0);
        const QString stored = db.value(rowSql).toString();
        QVERIFY(PasswordHash::isHash(stored));
        QVERIFY(PasswordHash::verify(QStringLiteral("old pass"), stored));

        // A second login against the new hash succeeds and rewrites nothing: the stored text stays
        // identical.
        Command again = cmd(QStringLiteral("legacy|old pass|1"));
        QCOMPARE(DatabaseController().validateUser(again), 0);
        QCOMPARE(db.value(rowSql).toString(), stored);
        // A password full of quotes is matched as plain text, so it is just a wrong password
        // (507).
        Command sqlLike = cmd(QStringLiteral("legacy|' OR '1'='1|1"));
        QCOMPARE(DatabaseController().validateUser(sqlLike), 507);
    }

    // Hashes stored by builds that derived them with Qt's QPasswordDigestor
    // log in as they are and are left as they are.
    void hashesStoredEarlierLogIn_data()
    {
        // Each data row pairs a password with the hash stored for it. Rows whose password could
        // not arrive through a login are filtered out below.
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("hash");
        // A login sends a non-empty password, a "|" in it escaped.
        for (const EarlierPasswordHash &earlier : earlierPasswordHashes())
            if (!earlier.password.isEmpty() && !earlier.password.contains(QLatin1Char('|')))
                QTest::newRow(earlier.tag) << earlier.password << earlier.hash;
    }

    void hashesStoredEarlierLogIn()
    {
        QFETCH(QString, password);
        QFETCH(QString, hash);
        // Each data tag gets its own user name, cut to its first 20 characters.
        const QString user = QStringLiteral("earlier-%1").arg(QTest::currentDataTag()).left(20);
        // The earlier hash goes in directly as the stored password, as if an earlier build had
        // written it.
        db.run(QStringLiteral("INSERT INTO ProjectUsers (UserName,UserPassword,FirstName,LastName,"
                              "Email) VALUES (?,?,'E','U','')"),
               {user, hash});
        // The same password with an "x" appended must fail against the earlier hash.
        Command wrong = cmd(QStringLiteral("%1|%2x|1").arg(user, password));
        QCOMPARE(DatabaseController().validateUser(wrong), 507);
        Command right = cmd(QStringLiteral("%1|%2|1").arg(user, password));
        QCOMPARE(DatabaseController().validateUser(right), 0);
        QCOMPARE(GeneralUtilities::currentUser().userName(), user);
        // Unlike a clear-text row, an accepted earlier hash is not rewritten: the column still
        // holds exactly the inserted text.
        QCOMPARE(db.value(QStringLiteral("SELECT UserPassword FROM ProjectUsers WHERE UserName=?"),
                          {user})
                     .toString(),
                 hash);
    }

    void createProjectWritesItsRows()
    {
        QCOMPARE(loginAdmin(), 0);
        // The timestamp is taken before creation in the same "yyyy-MM-dd hh:mm:ss" form, so a
        // plain string comparison orders the two. 19 is the length of that form.
        const QString before = QDateTime::currentDateTime().toString("yyyy-MM-dd hh:mm:ss");
        QCOMPARE(createProject(QStringLiteral("Alpha")), 0);
        const int id = projectId(QStringLiteral("Alpha"));
        QVERIFY(id > 0);
        // Creating a project also makes it the current project in GeneralUtilities.
        QCOMPARE(GeneralUtilities::projectParameters().projectId(), id);
        QCOMPARE(GeneralUtilities::projectParameters().projectName(), QStringLiteral("Alpha"));

        // The creator (user 1, the administrator) is mapped to the new project with access level
        // 1.
        QCOMPARE(db.count("SELECT COUNT(*) FROM Mapping_Project_ProjectUsers_UserAccessLevel "
                          "WHERE ProjectID=? AND ProjectUsersID=1 AND UserAccessLevelID=1",
                          {id}),
                 1);
        // Exactly one configuration row is written per project, and its purge time is set at
        // creation.
        QCOMPARE(db.count("SELECT COUNT(*) FROM VexaConfigurations WHERE ProjectID=?", {id}), 1);
        const QString purged =
            db.value("SELECT LastPurgeDateTime FROM VexaConfigurations WHERE ProjectID=?", {id})
                .toString();
        QVERIFY2(purged >= before && purged.size() == 19, qPrintable(purged));

        // 27 auditing rows, written in category and sub-type order, all selected.
        QSqlQuery rows = db.run("SELECT Type, SubType, IsSelected FROM AuditingPreferences "
                                "WHERE ProjectID=? ORDER BY rowid",
                                {id});
        // seen collects (Type, SubType) pairs in insertion order, and every row must have
        // IsSelected set to 1.
        QList<QPair<int, int>> seen;
        while (rows.next()) {
            QCOMPARE(rows.value(2).toInt(), 1);
            seen.append({rows.value(0).toInt(), rows.value(1).toInt()});
        }
        QList<QPair<int, int>> expected;
        // The expected list walks types 1 to 6 and, for each, sub-types 1 to subTypeCount(type). A
        // change in Enumerations shows up first in the count of 27.
        for (int type = 1; type <= 6; ++type)
            for (int sub = 1; sub <= Enumerations::subTypeCount(type); ++sub)
                expected.append({type, sub});
        QCOMPARE(expected.size(), 27);
        // Comparing the two lists checks both which rows exist and the order they were written in.
        QCOMPARE(seen, expected);
    }

    void createProjectRefusals()
    {
        // The Alpha project is created here only if an earlier slot has not already made it.
        QCOMPARE(loginAdmin(), 0);
        if (projectId(QStringLiteral("Alpha")) == 0)
            QCOMPARE(createProject(QStringLiteral("Alpha")), 0);
        // Counts taken before the refusals show that neither refused call writes a Project or
        // configuration row.
        const int projects = db.count("SELECT COUNT(*) FROM Project");
        const int settings = db.count("SELECT COUNT(*) FROM VexaConfigurations");

        Command same = cmd(QStringLiteral("Alpha"));
        // Creating a name that already exists answers 505 with a description quoting the name.
        QCOMPARE(DatabaseController().createProject(same), 505);
        QCOMPARE(same.errorInfo().description(),
                 QStringLiteral("Error in creating project ,project already exists: <Alpha>"));
        // An empty argument string is a missing project name and answers 451.
        Command empty = cmd(QString());
        QCOMPARE(DatabaseController().createProject(empty), 451);
        QCOMPARE(empty.errorInfo().description(), QStringLiteral("Invalid Arguments"));

        QCOMPARE(db.count("SELECT COUNT(*) FROM Project"), projects);
        QCOMPARE(db.count("SELECT COUNT(*) FROM VexaConfigurations"), settings);
    }

    void projectListIsSortedAndTrimmed()
    {
        QCOMPARE(loginAdmin(), 0);
        // "  Mid  " has blanks around it. The list must show it trimmed as "Mid".
        for (const char *name : {"zeta", "  Mid  ", "Beta"})
            QCOMPARE(createProject(QString::fromLatin1(name)), 0);
        // getProjectList takes no arguments, so a default Command is enough.
        Command c;
        QCOMPARE(DatabaseController().getProjectList(c), 0);
        const QStringList names = FieldList::split(c.result());
        QVERIFY(names.contains(QStringLiteral("Mid")));
        QStringList sorted;
        // The expected list is the database's own ORDER BY on the untrimmed names, trimmed
        // afterwards. The controller must return its names in that order.
        QSqlQuery q = db.run("SELECT TRIM(ProjectName) FROM Project ORDER BY ProjectName");
        while (q.next())
            sorted << q.value(0).toString();
        QCOMPARE(names, sorted);
    }

    // Deleting a project removes its rows of the ten tables and nothing of
    // another project; users stay. Ids are never reused.
    void deleteProjectRemovesOnlyItsRows()
    {
        QCOMPARE(loginAdmin(), 0);
        QCOMPARE(createProject(QStringLiteral("Keep")), 0);
        const int keep = projectId(QStringLiteral("Keep"));
        // Doomed is created last, so it is the current project. deleteProject takes no argument
        // and deletes the current project.
        QCOMPARE(createProject(QStringLiteral("Doomed")), 0);
        const int doomed = projectId(QStringLiteral("Doomed"));
        // Each of the two projects gets a credential, a device using it, a device-credential
        // mapping, a group and one row in each event log. That way every per-project table has
        // rows on both sides.
        for (int p : {keep, doomed}) {
            db.run("INSERT INTO DeviceCredential (UserName,UserPassword,ProjectID) VALUES "
                   "('u','p',?)",
                   {p});
            // The highest id just after an insert is read back as the new row's id.
            const int credential = db.count("SELECT MAX(DeviceCredentialID) FROM DeviceCredential");
            db.run("INSERT INTO Device (ProjectID, MACAddress, DeviceCredentialID) VALUES (?,?,?)",
                   {p, QStringLiteral("00:11:22:33:44:%1").arg(p), credential});
            const int device = db.count("SELECT MAX(DeviceID) FROM Device");
            // The device mapping row has no ProjectID column. Its removal is checked by the orphan
            // query further down.
            db.run("INSERT INTO Mapping_Device_DeviceCredentials_UserAccessLevel VALUES (?,?,1)",
                   {device, credential});
            db.run("INSERT INTO DeviceGroup (DeviceGroupName, ProjectID) VALUES ('g', ?)", {p});
            db.run("INSERT INTO ActivityEventLog (ProjectID, Description) VALUES (?, 'a')", {p});
            db.run("INSERT INTO ErrorEventLog (ProjectId, Description) VALUES (?, 'e')", {p});
        }
        // The user count is taken now to show that deleting a project leaves ProjectUsers alone.
        const int users = db.count("SELECT COUNT(*) FROM ProjectUsers");

        QCOMPARE(DatabaseController().deleteProject(), 0);
        const QStringList perProject = {
            "SELECT COUNT(*) FROM Project WHERE ProjectID=?",
            "SELECT COUNT(*) FROM Mapping_Project_ProjectUsers_UserAccessLevel WHERE ProjectID=?",
            "SELECT COUNT(*) FROM VexaConfigurations WHERE ProjectID=?",
            "SELECT COUNT(*) FROM AuditingPreferences WHERE ProjectID=?",
            "SELECT COUNT(*) FROM Device WHERE ProjectID=?",
            "SELECT COUNT(*) FROM DeviceCredential WHERE ProjectID=?",
            "SELECT COUNT(*) FROM DeviceGroup WHERE ProjectID=?",
            "SELECT COUNT(*) FROM ActivityEventLog WHERE ProjectID=?",
            "SELECT COUNT(*) FROM ErrorEventLog WHERE ProjectId=?",
        };
        // Every per-project table must hold no rows for Doomed and at least one for Keep.
        for (const QString &sql : perProject) {
            QVERIFY2(db.count(sql, {doomed}) == 0, qPrintable(sql));
            QVERIFY2(db.count(sql, {keep}) > 0, qPrintable(sql));
        }
        // No device mapping may point to a credential that no longer exists. Only Keep's single
        // mapping row remains.
        QCOMPARE(db.count("SELECT COUNT(*) FROM Mapping_Device_DeviceCredentials_UserAccessLevel "
                          "WHERE DeviceUsersID NOT IN (SELECT DeviceCredentialID FROM "
                          "DeviceCredential)"),
                 0);
        QCOMPARE(db.count("SELECT COUNT(*) FROM Mapping_Device_DeviceCredentials_UserAccessLevel"),
                 1);
        QCOMPARE(db.count("SELECT COUNT(*) FROM ProjectUsers"), users);

        // Recreating the same name must get a larger id than the deleted project had.
        QCOMPARE(createProject(QStringLiteral("Doomed")), 0);
        QVERIFY(projectId(QStringLiteral("Doomed")) > doomed);
    }

    void userFlow()
    {
        QCOMPARE(loginAdmin(), 0);
        QCOMPARE(createProject(QStringLiteral("Users")), 0);
        const int users = projectId(QStringLiteral("Users"));
        DatabaseController controller;

        // addUser fields are name|password|first|last|e-mail|level. The new user gets an id above
        // the administrator's 1, a hashed password, and a mapping to the current project, Users.
        QCOMPARE(controller.addUser(cmd("carol|pw1|Carol|Smith|c@example.com|1")), 0);
        const int carol = db.count("SELECT ProjectUserID FROM ProjectUsers WHERE UserName='carol'");
        QVERIFY(carol > 1);
        QVERIFY(PasswordHash::isHash(
            db.value("SELECT UserPassword FROM ProjectUsers WHERE UserName='carol'").toString()));
        QCOMPARE(db.count("SELECT UserAccessLevelID FROM "
                          "Mapping_Project_ProjectUsers_UserAccessLevel WHERE ProjectID=? AND "
                          "ProjectUsersID=?",
                          {users, carol}),
                 1);

        // Refusals of add, edit and delete write nothing.
        QCOMPARE(controller.addUser(cmd("carol|pw|C|S||1")), 451);
        // These two add refusals follow the duplicate carol above. Five fields answers 451, and so
        // does an empty password.
        QCOMPARE(controller.addUser(cmd("dave|pw|D|S|1")), 451);
        QCOMPARE(controller.addUser(cmd("dave||D|S||1")), 451);
        // editUser fields are oldName|newName|password|first|last|e-mail|level. An unknown old
        // name, a new name already taken (admin) or only six fields each answer 451.
        QCOMPARE(controller.editUser(cmd("nobody|x|pw|F|L||1")), 451);
        QCOMPARE(controller.editUser(cmd("carol|admin|pw|F|L||1")), 451);
        QCOMPARE(controller.editUser(cmd("carol|carol2|pw|F|L|1")), 451);
        // Deleting an unknown user, or passing no name at all, answers 451.
        QCOMPARE(controller.deleteUser(cmd("nobody")), 451);
        QCOMPARE(controller.deleteUser(cmd(QString())), 451);
        QCOMPARE(db.count("SELECT COUNT(*) FROM ProjectUsers WHERE UserName IN ('dave','carol2')"),
                 0);

        Command list;
        // The users list starts with the administrator.
        QCOMPARE(controller.getUsersList(list), 0);
        QVERIFY(list.result().startsWith(QStringLiteral("admin|")));
        QVERIFY(FieldList::split(list.result()).contains(QStringLiteral("carol")));

        // Rename with an empty password keeps the id, access levels and password.
        QCOMPARE(controller.editUser(cmd("carol|caro|||Carola|Smith|x@example.com|9")), 451);
        // The seven-field form renames carol to caro with an empty password; the eight-field form
        // just above was refused. The level field says 9, yet the mapping check below still finds
        // level 1 for this id.
        QCOMPARE(controller.editUser(cmd("carol|caro||Carola|Smith|x@example.com|9")), 0);
        Command user = cmd(QStringLiteral("caro"));
        QCOMPARE(controller.getUser(user), 0);
        // getUser answers name, blank password, first name, last name, e-mail and the unchanged
        // id.
        QCOMPARE(
            FieldList::split(user.result()),
            QStringList({"caro", "", "Carola", "Smith", "x@example.com", QString::number(carol)}));
        // The old password pw1 still works after the rename with an empty password field.
        Command login = cmd(QStringLiteral("caro|pw1|1"));
        QCOMPARE(controller.validateUser(login), 0);
        QCOMPARE(db.count("SELECT COUNT(*) FROM Mapping_Project_ProjectUsers_UserAccessLevel WHERE "
                          "ProjectUsersID=? AND UserAccessLevelID=1",
                          {carol}),
                 1);

        // A new password replaces the old one.
        QCOMPARE(controller.editUser(cmd("caro|caro|pw2|Carola|Smith||1")), 0);
        // After editUser sets pw2, the old pw1 is refused with 507 and pw2 is accepted.
        Command oldPw = cmd(QStringLiteral("caro|pw1|1"));
        QCOMPARE(controller.validateUser(oldPw), 507);
        Command newPw = cmd(QStringLiteral("caro|pw2|1"));
        QCOMPARE(controller.validateUser(newPw), 0);

        // The old name carol no longer resolves, so getUser answers 451 with a description quoting
        // the name.
        Command missing = cmd(QStringLiteral("carol"));
        QCOMPARE(controller.getUser(missing), 451);
        QCOMPARE(missing.errorInfo().description(),
                 QStringLiteral("Cannot get user information,  User: <carol> Does not exits"));

        // Deleting a user removes its mapping rows of every project.
        QCOMPARE(loginAdmin(), 0);
        // A second project gets a direct mapping row for the same user. deleteUser must then clear
        // mappings in more than one project.
        QCOMPARE(createProject(QStringLiteral("Users2")), 0);
        db.run("INSERT INTO Mapping_Project_ProjectUsers_UserAccessLevel VALUES (?,?,1)",
               {projectId(QStringLiteral("Users2")), carol});
        // Deleting caro removes the user row and every mapping row that has this id.
        QCOMPARE(controller.deleteUser(cmd("caro")), 0);
        QCOMPARE(db.count("SELECT COUNT(*) FROM ProjectUsers WHERE ProjectUserID=?", {carol}), 0);
        QCOMPARE(db.count("SELECT COUNT(*) FROM Mapping_Project_ProjectUsers_UserAccessLevel WHERE "
                          "ProjectUsersID=?",
                          {carol}),
                 0);
        // A new user never gets a deleted user's id.
        QCOMPARE(controller.addUser(cmd("erin|pw|E|R||1")), 0);
        // erin's id must be greater than carol's deleted id.
        QVERIFY(db.count("SELECT ProjectUserID FROM ProjectUsers WHERE UserName='erin'") > carol);
    }

    void rollback_data()
    {
        // Each row installs a trigger that aborts one statement of a multi-statement operation.
        // The first aborts the auditing insert for Type 6, SubType 3, after the project row and
        // the rows of types 1 to 5 were already written.
        QTest::addColumn<QString>("trigger");
        // operation selects createProject, deleteProject or deleteUser as the call under test.
        QTest::addColumn<int>("operation"); // 0 create, 1 delete project, 2 delete user
        QTest::newRow("create project, last auditing row refused")
            << "CREATE TRIGGER refuse BEFORE INSERT ON AuditingPreferences WHEN NEW.Type = 6 "
               "AND NEW.SubType = 3 BEGIN SELECT RAISE(ABORT, 'refused'); END"
            << 0;
        // This row aborts the delete of the Project row itself. The per-project rows of other
        // tables may already have been removed by then.
        QTest::newRow("delete project, last delete refused")
            << "CREATE TRIGGER refuse BEFORE DELETE ON Project BEGIN "
               "SELECT RAISE(ABORT, 'refused'); END"
            << 1;
        // This row aborts the delete of the ProjectUsers row, after any mapping rows of that user.
        QTest::newRow("delete user, user row refused")
            << "CREATE TRIGGER refuse BEFORE DELETE ON ProjectUsers BEGIN "
               "SELECT RAISE(ABORT, 'refused'); END"
            << 2;
    }

    // An operation of several statements that fails part-way leaves the file
    // as it was and answers 502.
    void rollback()
    {
        QFETCH(QString, trigger);
        QFETCH(int, operation);
        QCOMPARE(loginAdmin(), 0);
        // A fresh project Sturdy, which becomes current, and a user frank give deleteProject and
        // deleteUser something to delete.
        QCOMPARE(createProject(QStringLiteral("Sturdy")), 0);
        DatabaseController controller;
        QCOMPARE(controller.addUser(cmd("frank|pw|F|K||1")), 0);

        // The five tables the three operations write are counted before the trigger goes in.
        const QStringList tables = {"Project", "Mapping_Project_ProjectUsers_UserAccessLevel",
                                    "VexaConfigurations", "AuditingPreferences", "ProjectUsers"};
        QList<int> before;
        for (const QString &t : tables)
            before << db.count("SELECT COUNT(*) FROM " + t);
        // The trigger is installed only after the setup above, so the setup itself is not refused.
        db.run(trigger);

        // The current project is saved to show that a failed create does not switch to the
        // half-made project.
        const ProjectParameters current = GeneralUtilities::projectParameters();
        int code = -1;
        if (operation == 0) {
            Command c = cmd(QStringLiteral("Fragile"));
            code = controller.createProject(c);
            // A failed create reports 502 in errorInfo with this description.
            QCOMPARE(c.errorInfo().code(), 502);
            QCOMPARE(c.errorInfo().description(),
                     QStringLiteral("Error in executing Vexa_createProject"));
            QCOMPARE(GeneralUtilities::projectParameters(), current);
        } else if (operation == 1) {
            code = controller.deleteProject();
        } else {
            code = controller.deleteUser(cmd("frank"));
        }
        // The trigger is dropped before any check. A failing QCOMPARE returns from the slot, and a
        // trigger left behind would refuse later slots.
        db.run(QStringLiteral("DROP TRIGGER refuse"));
        QCOMPARE(code, 502);
        // Every table must hold exactly the rows it had before, so any rows the operation wrote
        // were undone.
        for (int i = 0; i < tables.size(); ++i)
            QCOMPARE(db.count("SELECT COUNT(*) FROM " + tables[i]), before[i]);

        // The connection is usable afterwards, with no transaction left open.
        QCOMPARE(controller.deleteUser(cmd("frank")), 0);
        // The cleanup ends by deleting Sturdy, so each data row starts from the same state.
        QCOMPARE(controller.deleteProject(), 0);
    }

    // With no database file every operation answers 501, and no file is made.
    void missingFileAnswers501()
    {
        // QTemporaryDir provides an empty directory, so there is no database file in it.
        QTemporaryDir empty;
        // The connection instance is dropped first, so the next call connects again, now under the
        // empty directory.
        CreateConnection::deleteInstance();
        AppPaths::setDirectory(empty.path());
        DatabaseController controller;
        Command validate = cmd(QStringLiteral("admin|x|1"));
        // The failed connection answers 501, filling errorInfo with code and description, error
        // type 1, module type 4 and a timestamp.
        QCOMPARE(controller.validateUser(validate), 501);
        QCOMPARE(validate.errorInfo().code(), 501);
        QCOMPARE(validate.errorInfo().description(),
                 QStringLiteral("Connection To Zeziziderova database Failed.."));
        QCOMPARE(validate.errorInfo().errorTypeId(), 1);
        QCOMPARE(validate.errorInfo().moduleTypeId(), 4);
        QVERIFY(!validate.errorInfo().errorDateTime().isEmpty());
        Command list;
        // Reads, deletes and adds all answer 501 as well.
        QCOMPARE(controller.getProjectList(list), 501);
        QCOMPARE(controller.deleteProject(), 501);
        QCOMPARE(controller.addUser(cmd("a|b|c|d|e|1")), 501);
        // No file may appear in the directory: a failed connection creates nothing.
        QVERIFY(QDir(empty.path()).entryList(QDir::Files).isEmpty());

        // The connection is reset again and pointed back at the fixture's directory. An accepted
        // login proves the fixture is usable for the slots that follow.
        CreateConnection::deleteInstance();
        AppPaths::setDirectory(db.directory());
        QCOMPARE(loginAdmin(), 0);
    }

    // Nobody can be locked out: the built-in administrator (whatever it is
    // called now) and the last user are never deleted.
    void administratorAndLastUserStay()
    {
        QCOMPARE(loginAdmin(), 0);
        DatabaseController controller;
        // The administrator is renamed to boss with an empty password. Deleting boss answers 451
        // because the row is still id 1.
        QCOMPARE(controller.editUser(cmd("admin|boss||A|B||1")), 0);
        QCOMPARE(controller.deleteUser(cmd("boss")), 451);
        QCOMPARE(db.count("SELECT COUNT(*) FROM ProjectUsers WHERE ProjectUserID = 1"), 1);
        Command login = cmd(QStringLiteral("boss|%1|1").arg(DatabaseFixture::AdminPassword));
        // The renamed administrator logs in under the new name with the unchanged password.
        QCOMPARE(controller.validateUser(login), 0);
        // The name is set back to admin, so loginAdmin in later slots works.
        QCOMPARE(controller.editUser(cmd("boss|admin||A|B||1")), 0);

        // A file whose administrator row is gone keeps its last user.
        db.run("CREATE TEMP TABLE SavedUsers AS SELECT * FROM ProjectUsers");
        // solo is added. Every other row is then deleted directly, so the only user left is one
        // whose id is not 1.
        QCOMPARE(controller.addUser(cmd("solo|pw|S|O||1")), 0);
        db.run("DELETE FROM ProjectUsers WHERE UserName <> 'solo'");
        // Deleting the last user is refused with 451, and one row remains.
        QCOMPARE(controller.deleteUser(cmd("solo")), 451);
        QCOMPARE(db.count("SELECT COUNT(*) FROM ProjectUsers"), 1);

        // The users are restored from the copy saved before solo was added, so solo is not among
        // them.
        db.run("DELETE FROM ProjectUsers");
        db.run("INSERT INTO ProjectUsers SELECT * FROM SavedUsers");
        db.run("DROP TABLE SavedUsers");
        QCOMPARE(loginAdmin(), 0);
    }
};

QTEST_GUILESS_MAIN(TestDatabaseProjects)
#include "test_database_projects.moc"

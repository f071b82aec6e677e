// Projects, login and users.

#include "database/DatabaseManager.h"

#include "app/services/GeneralUtilities.h"
#include "database/DatabaseOperation.h"
#include "database/PasswordHash.h"
#include "request/command/Enumerations.h"

#include <QSqlQuery>
#include <QVariant>

namespace {

// Names of a one-column SELECT, trimmed and joined with "|".
QString joinNames(QSqlQuery &query)
{
    // Walks the rows forward and keeps only the first column, trimmed; with no rows the result
    // stays empty, so an empty string means no names. For example, rows " alpha" and "beta " give
    // "alpha|beta".
    QString result;
    while (query.next()) {
        const QString name = query.value(0).toString().trimmed();
        if (result.isEmpty())
            result = name;
        else
            result += QLatin1Char('|') + name;
    }
    return result;
}

// A user row's id and stored password (a hash, or clear text in an old row).
struct StoredPassword
{
    // Zero until a row is read; it is the ProjectUserID that checkUser hands back on a match and
    // that the clear-text rewrite uses to find its row.
    int userId = 0;
    QString stored;
};

// Reads every row of `userName`, under the operation's lock.
int readPasswords(DatabaseOperation &op, const QString &userName, QList<StoredPassword> *rows)
{
    // The user name reaches the statement only as a bound value. Rows come in ascending id order,
    // and checkUser keeps the first match, so when several rows share the name and password, the
    // lowest id wins.
    QSqlQuery query = op.query();
    if (!op.exec(query,
                 "SELECT ProjectUserID, UserPassword FROM ProjectUsers "
                 "WHERE UserName = :UserName ORDER BY ProjectUserID",
                 {{":UserName", userName}}))
        return op.failStatement();
    // Rows are appended, not replaced, so callers pass an empty list. No row for the name is not
    // an error here: the list stays empty and checkUser reports the unknown user.
    while (query.next())
        rows->append({query.value(0).toInt(), query.value(1).toString()});
    // Zero tells DatabaseOperation::run that the read succeeded; any other value is the code that
    // failStatement wrote into the command.
    return 0;
}

// Tests a password against the rows read by readPasswords. It runs without
// the database lock: a hash takes long enough to stall every worker. 0 and
// the user's id on success, else 506, 507 or 502 with the error part written.
// Every row is tested, so the time does not tell which one matched. A row that
// still holds its password in clear is rewritten as a hash on its first
// successful test (unless it changed meanwhile).
int checkUser(Command *command, const QString &failureText, const QString &userName,
              const QString &password, const QList<StoredPassword> &rows, int *userId)
{
    // Points into `rows`, so it stays valid only while the caller's list lives; that list outlives
    // this call in both callers.
    const StoredPassword *matched = nullptr;
    bool matchedClearText = false;
    for (const StoredPassword &row : rows) {
        bool clearText = false;
        // Only the first match in list order is recorded, together with whether its stored value
        // was clear text. Later matches are still verified but ignored.
        if (PasswordHash::verify(password, row.stored, &clearText) && !matched) {
            matched = &row;
            matchedClearText = clearText;
        }
    }
    // Tested after the loop, which does nothing for an empty list: a name with no rows is reported
    // as an unknown user, never as a wrong password.
    if (rows.isEmpty())
        return DatabaseOperation::writeError(
            command, ErrorCode::InvalidUser,
            QString::fromLatin1(ErrorText::InvalidUser).arg(userName));
    if (!matched)
        return DatabaseOperation::writeError(
            command, ErrorCode::InvalidPassword,
            QString::fromLatin1(ErrorText::InvalidPassword).arg(userName));
    // The new hash is made here, before DatabaseOperation::run is entered, so the slow hashing is
    // not done while the database lock is held.
    if (matchedClearText) {
        const QString hash = PasswordHash::make(password);
        const int code =
            DatabaseOperation::run(command, failureText, [&](DatabaseOperation &op) -> int {
                QSqlQuery update = op.query();
                // The extra condition on the old stored value turns the update into a no-op when
                // the row was changed after readPasswords read it. A no-op still returns 0, so the
                // login is accepted with the password that was checked.
                if (!op.exec(update,
                             "UPDATE ProjectUsers SET UserPassword = :UserPassword "
                             "WHERE ProjectUserID = :ProjectUserID AND UserPassword = :Stored",
                             {{":UserPassword", hash},
                              {":ProjectUserID", matched->userId},
                              {":Stored", matched->stored}}))
                    return op.failStatement();
                return 0;
            });
        // A failed rewrite fails the whole login even though the password matched; in that case
        // `userId` is left as it was.
        if (code)
            return code;
    }
    *userId = matched->userId;
    // Only this path writes `userId`, so callers read it only after a zero return.
    return 0;
}

// The administrator that the database builder makes.
constexpr int BuiltInAdministratorId = 1;

// Builds the value that openProject and validateUser install as the current user. The access level
// is taken from the request's fields as given, not read from the database.
ProjectUser makeUser(int id, const QString &name, int accessLevel)
{
    // The current user never carries the password: nothing after the login
    // needs it.
    ProjectUser user;
    user.setProjectUserId(id);
    user.setUserName(name);
    user.setAccessLevel(accessLevel);
    return user;
}

// The auditing categories and their sub-types, in the order a new project's
// rows are written.
bool insertAuditingPreferences(DatabaseOperation &op, int projectId)
{
    // Every category from FirstCategory through LastCategory, both inclusive, gets one row per
    // sub-type numbered from 1 through subTypeCount(type). A category whose count is 3 gets
    // sub-types 1, 2 and 3; a count of 0 gives no rows. Each row starts selected.
    for (int type = Enumerations::FirstCategory; type <= Enumerations::LastCategory; ++type) {
        for (int subType = 1; subType <= Enumerations::subTypeCount(type); ++subType) {
            // A fresh query for each row; the first failed insert stops the loop, and
            // createProject then reports the failed statement and does not reach its commit.
            QSqlQuery query = op.query();
            if (!op.exec(query,
                         "INSERT INTO AuditingPreferences (ProjectID,TYPE,SubType,IsSelected) "
                         "VALUES (:ProjectId,:Type,:SubType,1);",
                         {{":ProjectId", projectId}, {":Type", type}, {":SubType", subType}}))
                return false;
        }
    }
    // True only when every row was inserted.
    return true;
}

} // namespace

// The result is every project name, sorted by name and joined with "|"; with no projects it is the
// empty string, and the call still returns 0.
int DatabaseManager::getProjectList(Command &command)
{
    return DatabaseOperation::run(
        &command, QStringLiteral("Error in Getting Project List"),
        [&](DatabaseOperation &op) -> int {
            QSqlQuery query = op.query();
            if (!op.exec(query, "SELECT ProjectName FROM Project ORDER BY ProjectName"))
                return op.failStatement();
            command.setResult(joinNames(query));
            return 0;
        });
}

int DatabaseManager::createProject(Command &command)
{
    return DatabaseOperation::run(
        &command, ErrorText::statementFailed(QStringLiteral("createProject")),
        [&](DatabaseOperation &op) -> int {
            // Read under the lock: the user who creates the project is mapped to it with their
            // current access level.
            const ProjectUser user = GeneralUtilities::currentUser();
            const QString name = command.arguments();
            // An empty argument is refused before any statement runs.
            if (name.isEmpty())
                return op.invalidArguments();

            // op.count returns a negative number when its statement fails, which is reported as a
            // failed statement rather than as a duplicate.
            const qint64 existing =
                op.count("SELECT COUNT(ProjectID) FROM project WHERE ProjectName = :ProjectName",
                         {{":ProjectName", name}});
            if (existing < 0)
                return op.failStatement();
            // The duplicate test comes before the transaction, so a duplicate name starts no
            // transaction.
            if (existing > 0)
                return op.fail(ErrorCode::ProjectExists,
                               QString::fromLatin1(ErrorText::ProjectExists).arg(name));

            // From here the inserts form one transaction, ended by the commit in the chained test
            // below.
            if (!op.begin())
                return op.failStatement();
            int projectId = 0;
            {
                QSqlQuery query = op.query();
                if (!op.exec(query, "INSERT INTO Project (ProjectName) VALUES(:ProjectName)",
                             {{":ProjectName", name}}))
                    return op.failStatement();
                // The new ProjectID as reported by the driver; a value of zero or less is refused
                // below before it can be used as a key.
                projectId = query.lastInsertId().toInt();
            }
            // One query serves every chained statement. The || chain stops at the first failure,
            // so later inserts and the commit do not run after an error.
            QSqlQuery query = op.query();
            if (projectId <= 0 ||
                !op.exec(query,
                         "INSERT INTO mapping_project_projectusers_useraccesslevel "
                         "(ProjectID,ProjectUsersID,UserAccessLevelID) "
                         "VALUES(:ProjectId,:ProjectUserID,:UserAccessLevel)",
                         {{":ProjectId", projectId},
                          {":ProjectUserID", user.projectUserId()},
                          {":UserAccessLevel", user.accessLevel()}}) ||
                !op.exec(query,
                         "INSERT INTO VexaConfigurations (ProjectID,LastPurgeDateTime) "
                         "VALUES (:ProjectId,DATETIME('now','localtime'))",
                         {{":ProjectId", projectId}}) ||
                !insertAuditingPreferences(op, projectId) || !op.commit())
                return op.failStatement();

            // Only after the commit does the new project become the current one; only its id and
            // name are set, and every other parameter keeps its default.
            ProjectParameters parameters;
            parameters.setProjectId(projectId);
            parameters.setProjectName(name);
            GeneralUtilities::setProjectParameters(parameters);
            return 0;
        });
}

// Returns false only when the statement fails. A name with no row still returns true, with the id
// set to 0, so callers test the id to tell a missing project apart. With several rows, the first
// one read is used.
bool DatabaseManager::readProjectId(DatabaseOperation &op, const QString &projectName,
                                    int *projectId)
{
    QSqlQuery query = op.query();
    if (!op.exec(query, "SELECT ProjectID FROM project WHERE ProjectName = :ProjectName",
                 {{":ProjectName", projectName}}))
        return false;
    *projectId = query.next() ? query.value(0).toInt() : 0;
    return true;
}

// The argument holds four fields: user name, password, project name and access level. The project
// id and password rows are read under the lock, and the password check runs after the lock has
// been released.
int DatabaseManager::openProject(Command &command)
{
    const QString failureText = ErrorText::statementFailed(QStringLiteral("openProject"));
    const QStringList fields = FieldList::split(command.arguments());
    int projectId = 0;
    QList<StoredPassword> stored;
    const int read =
        DatabaseOperation::run(&command, failureText, [&](DatabaseOperation &op) -> int {
            // Checked inside run so the error is written into the command; it also guards the
            // indexing of `fields` below.
            if (fields.size() != 4)
                return op.invalidArguments();
            if (!readProjectId(op, fields[2], &projectId))
                return op.failStatement();
            if (projectId == 0)
                return op.fail(ErrorCode::InvalidArgument,
                               QStringLiteral("Project does not exist: <%1>").arg(fields[2]));
            // Reached only when the project exists, so an unknown project is reported before the
            // user name is looked at.
            return readPasswords(op, fields[0], &stored);
        });
    // A nonzero `read` covers a wrong field count, so the fields are indexed below only when there
    // are exactly four.
    if (read)
        return read;
    const QString &userName = fields[0];
    const QString &projectName = fields[2];
    // A level that is not a number becomes 0.
    const int accessLevel = fields[3].toInt();

    int userId = 0;
    // Any refusal returns here, so a failed login leaves the current project and user as they
    // were.
    if (const int code = checkUser(&command, failureText, userName, fields[1], stored, &userId))
        return code;

    // Only an accepted login changes the current project and user.
    ProjectParameters parameters;
    parameters.setProjectId(projectId);
    parameters.setProjectName(projectName);
    GeneralUtilities::setProjectParameters(parameters);
    GeneralUtilities::setCurrentUser(makeUser(userId, userName, accessLevel));
    return 0;
}

// The argument holds three fields: user name, password and access level. It checks the login like
// openProject but leaves the current project unchanged.
int DatabaseManager::validateUser(Command &command)
{
    const QString failureText = ErrorText::statementFailed(QStringLiteral("validateUser"));
    const QStringList fields = FieldList::split(command.arguments());
    QList<StoredPassword> stored;
    const int read =
        DatabaseOperation::run(&command, failureText, [&](DatabaseOperation &op) -> int {
            if (fields.size() != 3)
                return op.invalidArguments();
            // Reached only with three fields, which is what makes the indexing after `read` is
            // checked possible.
            return readPasswords(op, fields[0], &stored);
        });
    if (read)
        return read;
    int userId = 0;
    if (const int code = checkUser(&command, failureText, fields[0], fields[1], stored, &userId))
        return code;
    // Replaces the current user with the checked id, the given name and the access level from the
    // third field.
    GeneralUtilities::setCurrentUser(makeUser(userId, fields[0], fields[2].toInt()));
    return 0;
}

int DatabaseManager::deleteProject()
{
    // The project deleted is the current one, read before the lock is taken.
    const int projectId = GeneralUtilities::projectParameters().projectId();
    // Run without a command, so there is no command for an error to be written into; the caller
    // sees only the returned code.
    return DatabaseOperation::run(nullptr, [&](DatabaseOperation &op) -> int {
        // The rows that refer to the project go first and the Project row goes last. The
        // credential-mapping statement matches no project id: it removes mappings whose credential
        // is gone, so it must come after the DeviceCredential delete.
        static const char *const statements[] = {
            "DELETE FROM Mapping_Project_ProjectUsers_UserAccessLevel WHERE ProjectID = :ProjectID",
            "DELETE FROM VexaConfigurations WHERE ProjectID = :ProjectID",
            "DELETE FROM AuditingPreferences WHERE ProjectID = :ProjectID",
            "DELETE FROM Device WHERE ProjectID = :ProjectID",
            "DELETE FROM DeviceCredential WHERE ProjectID = :ProjectID",
            "DELETE FROM Mapping_Device_DeviceCredentials_UserAccessLevel "
            "WHERE DeviceUsersID NOT IN (SELECT DeviceCredentialID FROM DeviceCredential)",
            "DELETE FROM DeviceGroup WHERE ProjectID = :ProjectID",
            "DELETE FROM ActivityEventLog WHERE ProjectID = :ProjectID",
            "DELETE FROM ErrorEventLog WHERE ProjectID = :ProjectID",
            "DELETE FROM Project WHERE ProjectID = :ProjectID",
        };
        if (!op.begin())
            return op.failStatement();
        // One query is reused for every statement; the first failure stops the loop before the
        // commit.
        QSqlQuery query = op.query();
        for (const char *sql : statements) {
            // Only statements that name the placeholder get the project id bound; the orphan
            // cleanup gets no bindings.
            const bool hasPlaceholder = QByteArray(sql).contains(":ProjectID");
            if (!op.exec(query, sql,
                         hasPlaceholder ? DatabaseOperation::Bindings{{":ProjectID", projectId}}
                                        : DatabaseOperation::Bindings{}))
                return op.failStatement();
        }
        if (!op.commit())
            return op.failStatement();
        return 0;
    });
}

// User names in ascending id order, joined with "|"; empty when there are no users.
int DatabaseManager::getUsersList(Command &command)
{
    return DatabaseOperation::run(
        &command, QStringLiteral("Error in executing getprojectusers list"),
        [&](DatabaseOperation &op) -> int {
            QSqlQuery query = op.query();
            if (!op.exec(query, "SELECT UserName FROM ProjectUsers ORDER BY ProjectUserId"))
                return op.failStatement();
            command.setResult(joinNames(query));
            return 0;
        });
}

// Looks up one user by exact name. The result has six fields in the order name, password, first
// name, last name, email and id.
int DatabaseManager::getUser(Command &command)
{
    return DatabaseOperation::run(
        &command, QStringLiteral("Error in executing Vexa_getUser"),
        [&](DatabaseOperation &op) -> int {
            const QString userName = command.arguments();
            if (userName.isEmpty())
                return op.invalidArguments();
            QSqlQuery query = op.query();
            if (!op.exec(query,
                         "SELECT UserName,FirstName,LastName,Email,ProjectUserID FROM ProjectUsers "
                         "WHERE UserName = :UserName",
                         {{":UserName", userName}}))
                return op.failStatement();
            // An unknown name is reported as an invalid argument, not as an empty result.
            if (!query.next())
                return op.fail(
                    ErrorCode::InvalidArgument,
                    QStringLiteral("Cannot get user information,  User: <%1> Does not exits")
                        .arg(userName));
            // The record keeps its six fields, but the password field stays empty: a
            // stored password never leaves the database.
            command.setResult(FieldList::join(
                {query.value(0).toString(), QString(), query.value(1).toString(),
                 query.value(2).toString(), query.value(3).toString(), query.value(4).toString()}));
            return 0;
        });
}

// The argument holds six fields: user name, password, first name, last name, email and access
// level. Both the name and the password must be non-empty.
int DatabaseManager::addUser(Command command)
{
    const QStringList fields = FieldList::split(command.arguments());
    const bool wellFormed = fields.size() == 6 && !fields[0].isEmpty() && !fields[1].isEmpty();
    // Hashed before the lock is taken: it takes long enough to stall every worker.
    const QString hash = wellFormed ? PasswordHash::make(fields[1]) : QString();
    return DatabaseOperation::run(
        &command, ErrorText::statementFailed(QStringLiteral("addUser")),
        [&](DatabaseOperation &op) -> int {
            // The shape is tested before the lock is taken, but the error is written here so it
            // goes through the operation like every other failure.
            if (!wellFormed)
                return op.invalidArguments();

            // Names must be unique; a negative count means the count itself failed.
            const qint64 existing =
                op.count("SELECT COUNT(UserName) FROM ProjectUsers WHERE UserName = :UserName",
                         {{":UserName", fields[0]}});
            if (existing < 0)
                return op.failStatement();
            if (existing > 0)
                return op.fail(ErrorCode::InvalidArgument,
                               QStringLiteral("User already exists: <%1>").arg(fields[0]));

            if (!op.begin())
                return op.failStatement();
            int userId = 0;
            {
                QSqlQuery query = op.query();
                if (!op.exec(
                        query,
                        "INSERT INTO ProjectUsers (UserName,UserPassword,FirstName,LastName,Email) "
                        "VALUES (:UserName,:UserPassword,:FirstName,:LastName,:Email)",
                        {{":UserName", fields[0]},
                         {":UserPassword", hash},
                         {":FirstName", fields[2]},
                         {":LastName", fields[3]},
                         {":Email", fields[4]}}))
                    return op.failStatement();
                // The new ProjectUserID; a value of zero or less stops the chain below before the
                // mapping insert.
                userId = query.lastInsertId().toInt();
            }
            QSqlQuery query = op.query();
            // The new user is mapped only to the currently open project, with the access level
            // from the sixth field; a non-number gives level 0.
            if (userId <= 0 ||
                !op.exec(query,
                         "INSERT INTO mapping_project_projectusers_useraccesslevel "
                         "(ProjectID,ProjectUsersID,UserAccessLevelID) "
                         "VALUES(:ProjectId, :ProjectUserId,:UserAccessLevelId)",
                         {{":ProjectId", GeneralUtilities::projectParameters().projectId()},
                          {":ProjectUserId", userId},
                          {":UserAccessLevelId", fields[5].toInt()}}) ||
                !op.commit())
                return op.failStatement();
            return 0;
        });
}

// The argument holds seven fields: current name, new name, password, first name, last name and
// email, read from the first six. The new name must not be empty.
int DatabaseManager::editUser(Command command)
{
    const QStringList fields = FieldList::split(command.arguments());
    const bool wellFormed = fields.size() == 7 && !fields[1].isEmpty();
    // Hashed before the lock is taken: it takes long enough to stall every worker.
    const QString password = wellFormed ? fields[2] : QString();
    const QString hash = password.isEmpty() ? QString() : PasswordHash::make(password);
    return DatabaseOperation::run(
        &command, ErrorText::statementFailed(QStringLiteral("editUser")),
        [&](DatabaseOperation &op) -> int {
            if (!wellFormed)
                return op.invalidArguments();
            const QString &userName = fields[0];
            const QString &newUserName = fields[1];

            const qint64 existing =
                op.count("SELECT COUNT(UserName) FROM ProjectUsers WHERE UserName = :UserName",
                         {{":UserName", userName}});
            if (existing < 0)
                return op.failStatement();
            // Zero rows and duplicate rows are both refused, so the update below can touch at most
            // one row.
            if (existing != 1)
                return op.invalidArguments();
            // The new name is tested for a clash only when it differs, so keeping the same name
            // does not count as taking it.
            if (newUserName != userName) {
                const qint64 taken =
                    op.count("SELECT COUNT(UserName) FROM ProjectUsers WHERE UserName = :UserName",
                             {{":UserName", newUserName}});
                if (taken < 0)
                    return op.failStatement();
                if (taken > 0)
                    return op.fail(ErrorCode::InvalidArgument,
                                   QStringLiteral("User already exists: <%1>").arg(newUserName));
            }

            // An empty password keeps the stored one: the user page sends an empty
            // password when the user left it unchanged.
            QSqlQuery query = op.query();
            const bool ok =
                password.isEmpty()
                    ? op.exec(query,
                              "UPDATE ProjectUsers SET UserName = :NewUserName, FirstName = "
                              ":FirstName, "
                              "LastName = :LastName, Email = :Email WHERE UserName = :UserName",
                              {{":NewUserName", newUserName},
                               {":FirstName", fields[3]},
                               {":LastName", fields[4]},
                               {":Email", fields[5]},
                               {":UserName", userName}})
                    : op.exec(query,
                              "UPDATE ProjectUsers SET UserName = :NewUserName, "
                              "UserPassword = :UserPassword, FirstName = :FirstName, "
                              "LastName = :LastName, Email = :Email WHERE UserName = :UserName",
                              {{":NewUserName", newUserName},
                               {":UserPassword", hash},
                               {":FirstName", fields[3]},
                               {":LastName", fields[4]},
                               {":Email", fields[5]},
                               {":UserName", userName}});
            // Success requires exactly one changed row; anything else is reported as a failed
            // statement.
            if (!ok || query.numRowsAffected() != 1)
                return op.failStatement();
            return 0;
        });
}

// Removes one user by exact name, together with their project mappings, inside one transaction.
int DatabaseManager::deleteUser(Command command)
{
    return DatabaseOperation::run(
        &command, ErrorText::statementFailed(QStringLiteral("deleteUser")),
        [&](DatabaseOperation &op) -> int {
            const QString userName = command.arguments();
            if (userName.isEmpty())
                return op.invalidArguments();

            int userId = 0;
            {
                QSqlQuery query = op.query();
                // The aggregate always yields one row; with a count of exactly 1, the id column
                // belongs to that single matching row. Zero or several matches are refused.
                if (!op.exec(query,
                             "SELECT COUNT(UserName),ProjectUserID FROM ProjectUsers "
                             "WHERE UserName = :UserName",
                             {{":UserName", userName}}))
                    return op.failStatement();
                if (!query.next() || query.value(0).toInt() != 1)
                    return op.invalidArguments();
                userId = query.value(1).toInt();
            }
            // Whatever it is called now, the built-in administrator stays, and so
            // does the last user: without them nobody could log in again.
            if (userId == BuiltInAdministratorId)
                return op.fail(ErrorCode::InvalidArgument,
                               QStringLiteral("The built-in administrator cannot be deleted"));
            // Counts users across every project, not only the open one.
            const qint64 users = op.count("SELECT COUNT(ProjectUserID) FROM ProjectUsers");
            if (users < 0)
                return op.failStatement();
            if (users <= 1)
                return op.fail(ErrorCode::InvalidArgument,
                               QStringLiteral("The last user cannot be deleted"));

            // The mappings go before the user row, and both deletes share one transaction.
            if (!op.begin())
                return op.failStatement();
            QSqlQuery query = op.query();
            // The row count is tested after the second statement, since the query is shared, so it
            // checks that exactly one user row was removed.
            if (!op.exec(query,
                         "DELETE FROM Mapping_Project_ProjectUsers_UserAccessLevel "
                         "WHERE ProjectUsersID = :ProjectUserId",
                         {{":ProjectUserId", userId}}) ||
                !op.exec(query, "DELETE FROM ProjectUsers WHERE ProjectUserID = :ProjectUserId",
                         {{":ProjectUserId", userId}}) ||
                query.numRowsAffected() != 1 || !op.commit())
                return op.failStatement();
            return 0;
        });
}

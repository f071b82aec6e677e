// The user's device groups of the current project. A group is found by its
// name within the project; the devices' GroupID is not touched here.

#include "database/DatabaseManager.h"

#include "app/services/GeneralUtilities.h"
#include "database/DatabaseOperation.h"
#include "request/command/Enumerations.h"

#include <QSqlQuery>
#include <QVariant>

namespace {
// Shared by add, delete and rename: it counts the groups of one project that carry exactly the
// given name, so 0 means the name is free there and 1 means one group already has it.
const char *const CountGroup =
    "SELECT COUNT(DeviceGroupID) FROM DeviceGroup "
    "WHERE  ProjectID = :ProjectID AND DeviceGroupName = :DeviceGroupName";
} // namespace

int DatabaseManager::addGroup(Command command)
{
    // The project id is read once, before the operation runs, and the lambda captures it; every
    // statement binds it, so a group with the same name in another project is neither counted nor
    // changed.
    const int projectId = GeneralUtilities::projectParameters().projectId();
    return DatabaseOperation::run(
        &command, ErrorText::statementFailed(QStringLiteral("addGroup")),
        [&](DatabaseOperation &op) -> int {
            // The whole argument is the name, neither split nor trimmed.
            const QString name = command.arguments();
            // An empty argument is refused before any statement runs.
            if (name.isEmpty())
                return op.invalidArguments();
            const qint64 existing =
                op.count(CountGroup, {{":ProjectID", projectId}, {":DeviceGroupName", name}});
            // A negative count from op.count means the statement itself failed, which keeps a
            // failure apart from a count of 0.
            if (existing < 0)
                return op.failStatement();
            // A name already present in the project is reported as invalid arguments, not as a
            // statement failure, and nothing is inserted.
            if (existing == 1)
                return op.invalidArguments();
            QSqlQuery query = op.query();
            if (!op.exec(query,
                         "INSERT INTO DeviceGroup (DeviceGroupName,ProjectID) "
                         "VALUES (:DeviceGroupName,:ProjectID)",
                         {{":DeviceGroupName", name}, {":ProjectID", projectId}}))
                return op.failStatement();
            return 0;
        });
}

int DatabaseManager::deleteGroup(Command command)
{
    const int projectId = GeneralUtilities::projectParameters().projectId();
    return DatabaseOperation::run(
        &command, ErrorText::statementFailed(QStringLiteral("deleteGroup")),
        [&](DatabaseOperation &op) -> int {
            const QString name = command.arguments();
            if (name.isEmpty())
                return op.invalidArguments();
            const qint64 existing =
                op.count(CountGroup, {{":ProjectID", projectId}, {":DeviceGroupName", name}});
            if (existing < 0)
                return op.failStatement();
            // Deleting needs exactly one matching group; an unknown name (count 0) is invalid
            // arguments.
            if (existing != 1)
                return op.invalidArguments();
            QSqlQuery query = op.query();
            // Even when the delete runs without error, it must remove exactly one row; any other
            // number of affected rows is reported as a statement failure.
            if (!op.exec(query,
                         "DELETE FROM DeviceGroup  WHERE ProjectID = :ProjectID "
                         "AND DeviceGroupName = :DeviceGroupName",
                         {{":ProjectID", projectId}, {":DeviceGroupName", name}}) ||
                query.numRowsAffected() != 1)
                return op.failStatement();
            return 0;
        });
}

int DatabaseManager::renameGroup(Command command)
{
    const int projectId = GeneralUtilities::projectParameters().projectId();
    return DatabaseOperation::run(
        &command, ErrorText::statementFailed(QStringLiteral("renameGroup")),
        [&](DatabaseOperation &op) -> int {
            // There must be exactly two fields, the current name first and the new name second; a
            // single name or three fields is refused.
            const QStringList fields = FieldList::split(command.arguments());
            if (fields.size() != 2)
                return op.invalidArguments();
            const qint64 existing =
                op.count(CountGroup, {{":ProjectID", projectId}, {":DeviceGroupName", fields[0]}});
            if (existing < 0)
                return op.failStatement();
            // Only the current name is looked up; the lookup must match exactly one group of the
            // project.
            if (existing != 1)
                return op.invalidArguments();
            // The group keeps its id, so its devices follow it.
            QSqlQuery query = op.query();
            // As with delete, a statement that runs but changes a number of rows other than one is
            // reported as a failure.
            if (!op.exec(query,
                         "UPDATE DeviceGroup SET DeviceGroupName = :NewDeviceGroupName  "
                         "WHERE ProjectID = :ProjectID AND DeviceGroupName = :DeviceGroupName",
                         {{":NewDeviceGroupName", fields[1]},
                          {":ProjectID", projectId},
                          {":DeviceGroupName", fields[0]}}) ||
                query.numRowsAffected() != 1)
                return op.failStatement();
            return 0;
        });
}

int DatabaseManager::getGroupList(Command &command)
{
    const int projectId = GeneralUtilities::projectParameters().projectId();
    return DatabaseOperation::run(
        &command, QStringLiteral("Error in getting devicegroup list"),
        [&](DatabaseOperation &op) -> int {
            QSqlQuery query = op.query();
            // No ORDER BY is used, so the names come in whatever order the database returns them.
            if (!op.exec(query,
                         "SELECT DeviceGroupName FROM  DeviceGroup WHERE ProjectID = :ProjectID",
                         {{":ProjectID", projectId}}))
                return op.failStatement();
            // Names are listed trimmed; a blank name does not start the list.
            QString names;
            while (query.next()) {
                const QString name = query.value(0).toString().trimmed();
                // For the rows "", " A", "x ", names stays empty after the first row and then
                // becomes "A" and "A|x". A blank row in the middle is still appended, so "A", " ",
                // "B" gives "A||B".
                if (names.isEmpty())
                    names = name;
                else
                    names += QLatin1Char('|') + name;
            }
            // The result is set only after every row has been read; a project with no groups gives
            // an empty string.
            command.setResult(names);
            return 0;
        });
}

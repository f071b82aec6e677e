// Project settings, warning flags and the activity purge. The project is
// always the current one.

#include "database/DatabaseManager.h"

#include "app/services/GeneralUtilities.h"
#include "database/DatabaseOperation.h"
#include "request/command/Enumerations.h"

#include <QDebug>
#include <QSqlQuery>
#include <QVariant>

// Reads the current project's name and settings from VexaConfigurations joined with Project, and
// stores them as the process-wide project parameters. Nothing goes into the Command's result. The
// Command takes only an error part, and the return is 0 or the error code.
int DatabaseManager::getProjectParameters(Command &command)
{
    // The id comes from the parameters already held. The object stored at the end keeps this same
    // id even when the join finds no row.
    const int projectId = GeneralUtilities::projectParameters().projectId();
    return DatabaseOperation::run(
        &command, QStringLiteral("Error in executing Vexa_getProjectParameters"),
        [&](DatabaseOperation &op) -> int {
            QSqlQuery query = op.query();
            // The same id is bound under two placeholder names, one for each table's ProjectID
            // condition.
            if (!op.exec(query,
                         "SELECT ProjectName,PollingDuration,TimeOutDuration,NewDeviceDuration,"
                         "RecentDeviceDuration,PurgingDuration,"
                         "STRFTIME('%Y-%m-%d %H:%M:%S',LastPurgeDateTime) AS LastPurgeDateTime,"
                         "DeviceDefaultUserName,DeviceDefaultPassword,LogoutTime,ShowWarning,"
                         "OfflineStatus,FirmwareUpdateStatus,DeviceConfigurationStatus,"
                         "RemoveDeviceWarning,RestoreDeviceWarning,RestartDeviceWarning,"
                         "OtherSettingsStatus "
                         "FROM VexaConfigurations, Project "
                         "WHERE VexaConfigurations.ProjectID = :ProjectID_1 "
                         "AND Project.ProjectID = :ProjectID_2",
                         {{":ProjectID_1", projectId}, {":ProjectID_2", projectId}}))
                return op.failStatement();
            // A project without its settings row reads as empty values, as the
            // columns of a missing row read.
            query.next();
            // The helpers read a column of the current row by its position in the SELECT list.
            // Reordering the selected columns would shift every setter below onto the wrong value.
            const auto text = [&](int column) { return query.value(column).toString(); };
            const auto number = [&](int column) { return query.value(column).toInt(); };
            // Any nonzero integer reads as true, so 2 gives true while 0, a NULL or a non-numeric
            // text gives false.
            const auto flag = [&](int column) { return query.value(column).toInt() != 0; };

            ProjectParameters parameters;
            parameters.setProjectId(projectId);
            parameters.setProjectName(text(0));
            parameters.setPollingDuration(number(1));
            parameters.setTimeOutDuration(number(2));
            parameters.setNewDeviceDuration(number(3));
            parameters.setRecentDeviceDuration(number(4));
            parameters.setPurgingDuration(number(5));
            // The SELECT formats this column as 'YYYY-MM-DD HH:MM:SS'. A NULL stored time arrives
            // here as an empty string.
            parameters.setLastPurgeDateTime(text(6));
            parameters.setDeviceDefaultUserName(text(7));
            parameters.setDeviceDefaultPassword(text(8));
            parameters.setLogoutTime(number(9));
            parameters.setShowWarning(flag(10));
            parameters.setOfflineStatus(flag(11));
            parameters.setFirmwareUpdateStatus(flag(12));
            parameters.setDeviceConfigurationStatus(flag(13));
            parameters.setRemoveDeviceWarning(flag(14));
            parameters.setRestoreDeviceWarning(flag(15));
            parameters.setRestartDeviceWarning(flag(16));
            parameters.setOtherSettingsStatus(flag(17));
            // Replaces the stored parameters as a whole. Later operations that read
            // projectParameters() see these values.
            GeneralUtilities::setProjectParameters(parameters);
            return 0;
        });
}

// The Command is taken by copy, so an error part is written into that copy and the caller sees
// only the returned code.
int DatabaseManager::setProjectParameters(Command command)
{
    const int projectId = GeneralUtilities::projectParameters().projectId();
    return DatabaseOperation::run(
        &command, QStringLiteral("Error in executing Vexa_setProjectParameters"),
        [&](DatabaseOperation &op) -> int {
            // The seven fields are, in order: name, logout time, show-warning flag, polling
            // duration, timeout duration, default user name and default password. A number field
            // that does not parse is stored as 0, and only an empty name is refused.
            const QStringList fields = FieldList::split(command.arguments());
            if (fields.size() != 7 || fields[0].isEmpty())
                return op.invalidArguments();

            // The rename and the settings are stored together or not at all (a name
            // that another project holds is refused by the table).
            if (!op.begin())
                return op.failStatement();
            // One query object serves both updates, and each exec prepares its statement anew.
            QSqlQuery query = op.query();
            // Zero affected rows means the project id has no Project row. Returning here without a
            // commit leaves the open transaction to the destructor's rollback, so neither table
            // changes.
            if (!op.exec(
                    query,
                    "UPDATE Project SET ProjectName = :ProjectName WHERE ProjectID = :ProjectID",
                    {{":ProjectName", fields[0]}, {":ProjectID", projectId}}) ||
                query.numRowsAffected() != 1)
                return op.failStatement();
            // Commit comes only after both row counts check out. A failed commit rolls itself back
            // before failStatement reports it.
            if (!op.exec(
                    query,
                    "UPDATE VexaConfigurations SET DeviceDefaultPassword = :DeviceDefaultPwd, "
                    "DeviceDefaultUserName = :DeviceDefaultUserName, LogoutTime = :LogoutTime, "
                    "ShowWarning = :ShowWarning, PollingDuration = :PollingDuration, "
                    "TimeOutDuration = :TimeOutDuration WHERE ProjectID = :ProjectID",
                    {{":DeviceDefaultUserName", fields[5]},
                     {":DeviceDefaultPwd", fields[6]},
                     {":LogoutTime", fields[1].toInt()},
                     {":ShowWarning", fields[2].toInt()},
                     {":PollingDuration", fields[3].toInt()},
                     {":TimeOutDuration", fields[4].toInt()},
                     {":ProjectID", projectId}}) ||
                query.numRowsAffected() != 1 || !op.commit())
                return op.failStatement();
            return 0;
        });
}

// Sets the remove, restore and restart warning flags from three fields in that order. Each field
// can be skipped on its own.
int DatabaseManager::setWarningStatus(Command command)
{
    const int projectId = GeneralUtilities::projectParameters().projectId();
    return DatabaseOperation::run(
        &command, ErrorText::statementFailed(QStringLiteral("setWarningStatus")),
        [&](DatabaseOperation &op) -> int {
            // Exactly three fields are needed, even when some of them are left empty.
            const QStringList fields = FieldList::split(command.arguments());
            if (fields.size() != 3)
                return op.invalidArguments();

            // Each statement's index matches the position of the field that feeds it.
            static const char *const statements[] = {
                "UPDATE VexaConfigurations SET RemoveDeviceWarning = :Value WHERE ProjectID = "
                ":ProjectID",
                "UPDATE VexaConfigurations SET RestoreDeviceWarning = :Value WHERE ProjectID = "
                ":ProjectID",
                "UPDATE VexaConfigurations SET RestartDeviceWarning = :Value WHERE ProjectID = "
                ":ProjectID",
            };
            if (!op.begin())
                return op.failStatement();
            QSqlQuery query = op.query();
            // For example, the fields ("1", "", "0") write 1 to RemoveDeviceWarning, leave
            // RestoreDeviceWarning alone and write 0 to RestartDeviceWarning. A non-numeric field
            // parses as 0 and is written. When all three are skipped, the empty transaction still
            // commits and 0 is returned.
            for (int i = 0; i < 3; ++i) {
                // An empty field (or -1) leaves its column as it is.
                const int value = fields[i].isEmpty() ? -1 : fields[i].toInt();
                if (value == -1)
                    continue;
                // If the settings row is missing, the first written column fails. The rollback
                // then undoes any earlier column.
                if (!op.exec(query, statements[i],
                             {{":Value", value}, {":ProjectID", projectId}}) ||
                    query.numRowsAffected() != 1)
                    return op.failStatement();
            }
            if (!op.commit())
                return op.failStatement();
            return 0;
        });
}

// The Command is taken by reference because the result goes into it. That result is the stored
// PurgingDuration as trimmed text. A project without a settings row gives an empty result and
// still returns 0.
int DatabaseManager::getPurgingDuration(Command &command)
{
    const int projectId = GeneralUtilities::projectParameters().projectId();
    return DatabaseOperation::run(
        &command, QStringLiteral("Error in executing Vexa_getPurgingDuration"),
        [&](DatabaseOperation &op) -> int {
            QSqlQuery query = op.query();
            if (!op.exec(
                    query,
                    "SELECT PurgingDuration FROM VexaConfigurations WHERE ProjectID = :ProjectId",
                    {{":ProjectId", projectId}}))
                return op.failStatement();
            // Only the first row is read.
            command.setResult(query.next() ? query.value(0).toString().trimmed() : QString());
            return 0;
        });
}

// The whole argument text is parsed as one integer. For example, "30" stores 30, while "abc"
// parses to 0 and is refused with 451.
int DatabaseManager::setPurgingDuration(Command command)
{
    const int projectId = GeneralUtilities::projectParameters().projectId();
    return DatabaseOperation::run(
        &command, QStringLiteral("Error in executing Vexa_setPurgingDuration"),
        [&](DatabaseOperation &op) -> int {
            // Below one day every activity row would go at the next purge.
            const int days = command.arguments().toInt();
            if (days < 1)
                return op.invalidArguments();
            QSqlQuery query = op.query();
            // Zero affected rows means the project has no settings row, which is reported as 502.
            if (!op.exec(query,
                         "UPDATE VexaConfigurations SET PurgingDuration = :PurgingDuration "
                         "WHERE ProjectID = :ProjectID",
                         {{":PurgingDuration", days}, {":ProjectID", projectId}}) ||
                query.numRowsAffected() != 1)
                return op.failStatement();
            return 0;
        });
}

// Deletes the current project's activity rows that are older than the stored retention, then
// records the purge time. The deletion and the time stamp go into one transaction.
int DatabaseManager::purgeActivityLog(Command command)
{
    const int projectId = GeneralUtilities::projectParameters().projectId();
    return DatabaseOperation::run(
        &command, ErrorText::statementFailed(QStringLiteral("purgeActivityLog")),
        [&](DatabaseOperation &op) -> int {
            // The retention is read in its own block so that the read finishes and its query is
            // destroyed before begin() opens the IMMEDIATE transaction.
            int days = 0;
            {
                QSqlQuery query = op.query();
                if (!op.exec(query,
                             "SELECT PurgingDuration FROM VexaConfigurations WHERE ProjectID = "
                             ":ProjectID",
                             {{":ProjectID", projectId}}))
                    return op.failStatement();
                // A missing settings row is reported as an invalid argument, not as a statement
                // failure.
                if (!query.next()) {
                    qDebug() << "Activity log not purged: the project has no settings row";
                    return op.fail(
                        ErrorCode::InvalidArgument,
                        QStringLiteral("Activity log not purged: the project has no settings"));
                }
                days = query.value(0).toInt();
            }
            // A stored value of 0, a negative value or a non-numeric text read as 0 all refuse the
            // purge, and nothing is deleted.
            if (days < 1) {
                qDebug() << "Activity log not purged: the retention is below one day";
                return op.fail(
                    ErrorCode::InvalidArgument,
                    QStringLiteral("Activity log not purged: the retention is below one day"));
            }

            // A row goes when it is at least `days` days old, measured in hours with
            // fractions kept. Rows dated in the future or with no valid time stay.
            if (!op.begin())
                return op.failStatement();
            QSqlQuery query = op.query();
            // The threshold is in hours, widened to 64 bits before multiplying. For example, 30
            // days gives 720, so a row 719.5 hours old stays. The deleted row count is not
            // checked, so a purge that removes nothing still succeeds. Only the UPDATE's count
            // must be 1.
            if (!op.exec(query,
                         "DELETE FROM ActivityEventLog WHERE ProjectID = :ProjectId "
                         "AND (JULIANDAY(DATETIME('now','localtime')) - "
                         "JULIANDAY(STRFTIME(ActivityDateTime)))*24 >= :PurgingDuration",
                         {{":ProjectId", projectId}, {":PurgingDuration", qint64(days) * 24}}) ||
                !op.exec(
                    query,
                    "UPDATE VexaConfigurations SET LastPurgeDateTime = DATETIME('now','localtime') "
                    "WHERE ProjectId = :ProjectID",
                    {{":ProjectID", projectId}}) ||
                query.numRowsAffected() != 1 || !op.commit())
                return op.failStatement();
            return 0;
        });
}

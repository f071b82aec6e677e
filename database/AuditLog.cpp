/*
 * Builds activity and error log rows from a command and the current session, and reads the
 * auditing flags of a category that callers check with isAudited. Each write goes through its own
 * short-lived DatabaseController. activityRow fixes the user when the row is made, so
 * writeActivityRow can record that user later instead of whoever is logged in at write time.
 */
#include "database/AuditLog.h"

#include "app/base/TableText.h"
#include "app/services/Session.h"
#include "database/DatabaseController.h"
#include "request/command/Command.h"
#include "request/command/Enumerations.h"

namespace AuditLog {

void logActivity(const Command &command, int category, const QString &text)
{
    ActivityRecord record;
    record.setDeviceId(command.deviceId());
    record.setActivityType(QString::number(category));
    record.setActivityDateTime(currentTimeStamp());
    record.setDescription(text);
    record.setProjectUserName(Session::currentUser().userName());
    DatabaseController database;
    // The insert's return value is dropped.
    database.insertActivityLog(record);
}

ActivityRow activityRow(int category, const QString &text)
{
    ActivityRow row;
    row.setCategory(category);
    row.setText(text);
    row.setUserName(Session::currentUser().userName());
    return row;
}

void writeActivityRow(const Command &command, const ActivityRow &row)
{
    ActivityRecord record;
    record.setDeviceId(command.deviceId());
    record.setActivityType(QString::number(row.category()));
    record.setActivityDateTime(currentTimeStamp());
    record.setDescription(row.text());
    // The user name comes from the row, not the session, so a row made before a change of user
    // still names the one who asked.
    record.setProjectUserName(row.userName());
    DatabaseController().insertActivityLog(record);
}

void logDeviceDetailsInaccessible(Command &command)
{
    DatabaseController database;
    // getDevice refreshes the command's device data before the error row is built from the same
    // command.
    database.getDevice(command);
    // Fields other than the code, the description and a missing time stay as the command's
    // errorInfo already had them.
    ErrorInfo error = command.errorInfo();
    error.setCode(ErrorCode::DeviceDetailsInaccessible);
    error.setDescription(tableText(TextSection::ControllerModule, "DeviceDetailsInaccessible"));
    // A row without a time would never show in the dated error report.
    if (error.errorDateTime().isEmpty())
        error.setErrorDateTime(currentTimeStamp());
    command.setErrorInfo(error);
    database.insertErrorLog(command);
}

// Taken by value, so the arguments and result set here never reach the caller's command.
QStringList auditingPreferences(Command command, int category)
{
    command.setArguments(QString::number(category));
    // The copy may carry the result of an earlier operation; only what the
    // query puts there counts.
    command.setResult(QString());
    DatabaseController database;
    QString flags;
    // Any non-zero return counts as failure and leaves flags empty, which falls through to the
    // all-zero default.
    if (database.getAuditingPreferences(command) == 0)
        flags = command.result();
    if (flags.isEmpty())
        flags = QStringLiteral("0|0|0|0|0|0");
    return FieldList::split(flags);
}

bool isAudited(const QStringList &flags, int category, int subType)
{
    // A category with no sub-types, or a list of another length, audits nothing. With three
    // sub-types, flags {"0","1","0"} and subType 2 read flags[1] and give true; the six-entry
    // default never matches a three-sub-type category.
    const int expected = Enumerations::subTypeCount(category);
    return expected > 0 && flags.size() == expected && subType >= 1 && subType <= expected &&
           flags[subType - 1] == QLatin1String("1");
}

} // namespace AuditLog

#pragma once

#include <QString>
#include <QStringList>

class ActivityRow;
class Command;

// The activity and error log rows that every layer writes, and the auditing
// flags that decide which activities are written.
namespace AuditLog {

// Writes one activity row: the command's device (0 for none), `category` as
// the activity type, the time now, `text` and the current user's name. The
// outcome is not reported.
void logActivity(const Command &command, int category, const QString &text);
// The row logActivity would write now, kept for a change to write once it
// goes out (writeActivityRow), with the user who asked for it.
ActivityRow activityRow(int category, const QString &text);
// Writes `row` as the device activity of `command`'s device, dated now.
void writeActivityRow(const Command &command, const ActivityRow &row);
// Reloads the command's device from the database, sets its error part to 460
// with the string table's text and writes one error row.
void logDeviceDetailsInaccessible(Command &command);
// The auditing flags of `category` ("0"/"1" in sub-type order) as the
// database holds them for the open project; six "0" when the query fails or
// finds nothing. Reads the database at every call.
QStringList auditingPreferences(Command command, int category);
// Whether sub-type `subType` (from 1) of `category` is audited according to
// `flags`: the list must have the category's sub-type count and the entry must
// be exactly "1".
bool isAudited(const QStringList &flags, int category, int subType);

} // namespace AuditLog

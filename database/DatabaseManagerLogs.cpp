// The activity and error logs of the current project and the two reports read
// from them.

#include "database/DatabaseManager.h"

#include "app/base/LocalNetwork.h"
#include "app/services/GeneralUtilities.h"
#include "database/AuditLog.h"
#include "database/DatabaseOperation.h"
#include "request/command/Enumerations.h"
#include "request/command/ReportRows.h"

#include <QDate>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlQueryModel>
#include <QSqlRecord>
#include <QVariant>

namespace {
// A report day as the Reports view sends it: a real date written "yyyy-MM-dd".
bool isReportDay(const QString &day)
{
    // The day is later compared as text against STRFTIME('%Y-%m-%d', ...) in BETWEEN. That
    // comparison orders correctly only for this zero-padded ten-character form, so both the length
    // and a real calendar date are required.
    return day.size() == 10 && QDate::fromString(day, QStringLiteral("yyyy-MM-dd")).isValid();
}

// The LIKE pattern of a report's search text: any text containing it, with
// "%" (and the escape character itself) taken literally and "_" matching any
// one character. Used with ESCAPE '\'.
QString reportPattern(QString text)
{
    // Backslashes are doubled before '%' is escaped; in the other order, the backslashes just
    // added before '%' would be doubled too. For example, the text 5%\x becomes 5%\\x, then
    // 5\%\\x, then %5\%\\x%. An empty search text gives %%, which matches any non-null value.
    text.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    text.replace(QLatin1Char('%'), QStringLiteral("\\%"));
    return QLatin1Char('%') + text + QLatin1Char('%');
}

// The values bound into a report statement; pattern is already the LIKE pattern built by
// reportPattern, not the raw search text.
struct ReportValues
{
    int projectId;
    QString firstDay;
    QString lastDay;
    QString pattern;
};

// The frame of both reports: checks the "first day|last day|search text"
// argument, runs the report's statement with its values bound and, when it
// succeeds, hands the result to the model and fetches every row while the
// connection is locked (a model that takes rows gets them all in one move). On
// any failure the model is left as it was.
template <typename Run>
int runReport(QSqlQueryModel *model, Command &command, const QString &operation, Run run)
{
    const int projectId = GeneralUtilities::projectParameters().projectId();
    return DatabaseOperation::run(
        &command, ErrorText::statementFailed(operation),
        [&](DatabaseOperation &op) -> int {
            const QStringList fields = FieldList::split(command.arguments());
            // A null model, a wrong field count or a malformed day is refused before any statement
            // runs. The order of the two days is not checked, and a first day after the last makes
            // BETWEEN match no rows.
            if (!model || fields.size() != 3 || !isReportDay(fields[0]) ||
                !isReportDay(fields[1])) {
                // The invalid-arguments code is kept as the return value, while the command's
                // error info is read, given the Discovery error type and written back.
                const int code = op.invalidArguments();
                ErrorInfo error = command.errorInfo();
                error.setErrorTypeId(ErrorType::Discovery);
                command.setErrorInfo(error);
                return code;
            }
            const ReportValues values{projectId, fields[0], fields[1], reportPattern(fields[2])};

            QSqlQuery query = op.query();
            // A model that also implements ReportRowsReceiver gets the rows as a flat list. The
            // query is made forward-only before it runs because those rows are read in a single
            // pass.
            auto *receiver = dynamic_cast<ReportRowsReceiver *>(model);
            if (receiver)
                query.setForwardOnly(true);
            if (!run(op, query, values))
                return op.failStatement();
            if (receiver) {
                ReportRows rows;
                // The cells are stored row by row. With 2 columns and 3 rows, rows.cells holds 6
                // strings, and the cell at row r, column c sits at index r*2+c.
                rows.columns = query.record().count();
                while (query.next()) {
                    for (int c = 0; c < rows.columns; ++c)
                        rows.cells.append(query.value(c).toString());
                }
                // next() returns false both at the end of the rows and on an error, so lastError
                // decides whether the rows are complete.
                if (query.lastError().isValid())
                    return op.failStatement();
                receiver->setReportRows(std::move(rows));
                return 0;
            }
            // The query is moved into the model, and fetchMore is repeated until canFetchMore is
            // false. This way the model holds every row before the operation ends.
            model->setQuery(std::move(query));
            while (model->canFetchMore())
                model->fetchMore();
            if (model->lastError().isValid())
                return op.failStatement();
            return 0;
        },
        [&](int code) {
            // The report's connection failure carries no time.
            ErrorInfo error = command.errorInfo();
            // The second lambda handles a connection failure and clears the error's date and time
            // before the code is returned.
            error.setErrorDateTime(QString());
            command.setErrorInfo(error);
            return code;
        });
}
} // namespace

int DatabaseManager::insertActivityLog(ActivityRecord record)
{
    // Logs in the project that is current when the call is made.
    return insertActivityLogInProject(record, GeneralUtilities::projectParameters().projectId());
}

int DatabaseManager::insertActivityLogInProject(ActivityRecord record, int projectId)
{
    // With no command, a failure can only be reported through the returned code.
    return DatabaseOperation::run(
        nullptr, ErrorText::statementFailed(QStringLiteral("insertActivityLog")),
        [&](DatabaseOperation &op) -> int {
            // Values that cannot be found are 0; a failing statement is an error.
            const qint64 userId =
                op.count("SELECT ProjectUserId FROM ProjectUsers WHERE UserName = :ProjectUserName",
                         {{":ProjectUserName", record.projectUserName()}});
            // An unknown user name gives 0. The access-level lookup then runs with user id 0 and
            // gives 0 too, unless it fails.
            if (userId < 0)
                return op.failStatement();
            const qint64 projectAccessLevel = op.count(
                " SELECT UserAccessLevelID FROM Mapping_Project_ProjectUsers_UserAccessLevel "
                " WHERE ProjectID = :ProjectID AND ProjectUsersId = :ProjectUserId",
                {{":ProjectID", projectId}, {":ProjectUserId", userId}});
            if (projectAccessLevel < 0)
                return op.failStatement();

            // An activity that concerns no device stores the text "NULL" for the
            // device's values.
            const int deviceId = record.deviceId();
            QVariant device = QStringLiteral("NULL");
            QVariant credentialId = QStringLiteral("NULL");
            QVariant deviceAccessLevel = QStringLiteral("NULL");
            // A deviceId of 0 means the activity concerns no device, so both device lookups are
            // skipped.
            if (deviceId != 0) {
                const qint64 credential =
                    op.count("SELECT DeviceCredentialID FROM Device WHERE DeviceId = :DeviceId",
                             {{":DeviceId", deviceId}});
                const qint64 level = op.count("SELECT UserAccessLevelID FROM  "
                                              "Mapping_Device_DeviceCredentials_UserAccessLevel "
                                              "WHERE DeviceID = :DeviceId",
                                              {{":DeviceId", deviceId}});
                // The two results are checked only after both lookups have run, and either failure
                // stops the insert.
                if (credential < 0 || level < 0)
                    return op.failStatement();
                device = deviceId;
                credentialId = credential;
                deviceAccessLevel = level;
            }

            QSqlQuery query = op.query();
            // STRFTIME stores the activity time as YYYY-MM-DD HH:MM:SS, the form the report's date
            // filter reads back. A value SQLite cannot parse as a time is stored as NULL.
            if (!op.exec(
                    query,
                    "INSERT INTO ActivityEventLog ( DeviceID, ProjectID, ActivityTypeID, "
                    "ActivityDateTime, "
                    "Description, DeviceCredentialID,  ProjectUserName, ProjectUserAccessLevelID, "
                    "DeviceUserAccessLevelID)  VALUES  (:DeviceId,:ProjectID,:ActivityTypeId,"
                    "STRFTIME('%Y-%m-%d %H:%M:%S',:ActivityDateTime),:Description,:CredentialId,  "
                    ":ProjectUserName,:ProjectUserAccessLevel,:DeviceUserAccessLevel)",
                    {{":DeviceId", device},
                     {":ProjectID", projectId},
                     {":ActivityTypeId", record.activityType().toInt()},
                     {":ActivityDateTime", record.activityDateTime()},
                     {":Description", record.description()},
                     {":CredentialId", credentialId},
                     {":ProjectUserName", record.projectUserName()},
                     {":ProjectUserAccessLevel", projectAccessLevel},
                     {":DeviceUserAccessLevel", deviceAccessLevel}}))
                return op.failStatement();
            return 0;
        });
}

int DatabaseManager::insertErrorLog(Command command)
{
    const int projectId = GeneralUtilities::projectParameters().projectId();
    return DatabaseOperation::run(
        &command, QStringLiteral("Error in executing Vexa_insertErrorLog.."),
        [&](DatabaseOperation &op) -> int {
            // Everything stored comes from the command: the device fields from its device record
            // and the error fields from its error info.
            const DeviceInfo &info = command.deviceRecord().deviceInfo();
            const ErrorInfo &error = command.errorInfo();
            QSqlQuery query = op.query();
            // The MAC is stored in the form LocalNetwork::storedMac returns. IsDebug is written as
            // 1 or 0, and the error report selects only rows where it is 0.
            if (!op.exec(
                    query,
                    "INSERT INTO ErrorEventLog "
                    "(DeviceId,DeviceName,SerialNumber,IPAddress,MACAddress,"
                    "ProjectId,ErrorTypeId,ErrorDateTime,Description, ModuleTypeId,IsDebug)"
                    "VALUES (:DeviceId,:DeviceName,:SerialNumber,:IPAddress,:MACAddress,:ProjectId,"
                    ":ErrorTypeId,STRFTIME('%Y-%m-%d %H:%M:%S',:ErrorDateTime),:Description,"
                    ":ModuleTypeId,:IsDebug)",
                    {{":DeviceId", command.deviceId()},
                     {":DeviceName", info.deviceName()},
                     {":SerialNumber", info.serialNumber()},
                     {":IPAddress", info.ipAddress()},
                     {":MACAddress", LocalNetwork::storedMac(info.macAddress())},
                     {":ProjectId", projectId},
                     {":ErrorTypeId", error.errorTypeId()},
                     {":ErrorDateTime", error.errorDateTime()},
                     {":Description", error.description()},
                     {":ModuleTypeId", error.moduleTypeId()},
                     {":IsDebug", error.isDebug() ? 1 : 0}}))
                return op.failStatement();
            return 0;
        });
}

int DatabaseManager::getActivityReport(QSqlQueryModel *model, Command &command)
{
    // The date filter's unqualified ActivityDateTime is the stored column.
    const auto run = [](DatabaseOperation &op, QSqlQuery &query, const ReportValues &v) {
        // The columns are the user name, the time written MM/DD/YYYY HH:MM:SS, the activity type
        // name and the description. Rows with the same stored time and description collapse into
        // one row, and the search pattern is tested on each group through HAVING.
        return op.exec(
            query,
            "SELECT ProjectUserName, STRFTIME('%m/%d/%Y "
            "%H:%M:%S',ActivityEventLog.ActivityDateTime) "
            "AS ActivityDateTime,  ActivityType.ActivityTypeName, ActivityEventLog.Description  "
            "FROM  ActivityEventLog,ActivityType  "
            "WHERE ActivityEventLog.ProjectID = :ProjectID "
            " AND ActivityEventLog.ActivityTypeID = ActivityType.ActivityTypeID "
            " AND STRFTIME('%Y-%m-%d',ActivityDateTime) BETWEEN :FirstDay AND :LastDay "
            " GROUP BY ActivityEventLog.ActivityDateTime,ActivityEventLog.Description "
            // "X LIKE p" selects exactly the rows of "X IN (SELECT X ... WHERE X LIKE p)"
            // without scanning the whole log once per term.
            " HAVING ProjectUserName LIKE :Pattern1 ESCAPE '\\' "
            "OR Description LIKE :Pattern2 ESCAPE '\\' "
            "OR ActivityType.ActivityTypeName LIKE :Pattern3 ESCAPE '\\' "
            // Rows of one second come in the order they were written, newest first.
            "ORDER BY ActivityEventLog.ActivityDateTime DESC, MAX(ActivityEventLog.rowid) DESC",
            {{":ProjectID", v.projectId},
             {":FirstDay", v.firstDay},
             {":LastDay", v.lastDay},
             {":Pattern1", v.pattern},
             {":Pattern2", v.pattern},
             {":Pattern3", v.pattern}});
    };
    // Argument checks, the LIKE pattern and the row transfer are done by runReport; this method
    // only supplies the statement.
    return runReport(model, command, QStringLiteral("getActivityReport"), run);
}

int DatabaseManager::getErrorReport(QSqlQueryModel *model, Command &command)
{
    const auto run = [](DatabaseOperation &op, QSqlQuery &query, const ReportValues &v) {
        // Debug rows are left out. Rows with the same time, description, IP address and MAC
        // address form one row, which the pattern keeps if it matches the device name, IP address,
        // MAC address, description or serial number.
        return op.exec(
            query,
            "SELECT STRFTIME('%m/%d/%Y %H:%M:%S',ErrorEventLog.ErrorDateTime) As ErrorDateTime, "
            "DeviceName, IPAddress, SerialNumber, MacAddress, Description "
            "FROM ErrorEventLog,ErrorType WHERE ErrorEventLog.ProjectID = :ProjectID "
            "AND ErrorEventLog.ErrorTypeID = ErrorType.ErrorTypeID "
            "AND STRFTIME('%Y-%m-%d',ErrorDateTime) BETWEEN :FirstDay AND :LastDay "
            "AND IsDebug = 0 "
            "GROUP BY ErrorDateTime,Description,IPAddress,MacAddress "
            "HAVING DeviceName LIKE :Pattern1 ESCAPE '\\' OR IPAddress LIKE :Pattern2 ESCAPE '\\' "
            "OR MACAddress  LIKE :Pattern3 ESCAPE '\\' OR Description LIKE :Pattern4 ESCAPE '\\' "
            "OR SerialNumber LIKE :Pattern5 ESCAPE '\\' "
            "ORDER BY ErrorEventLog.ErrorDateTime DESC, MAX(ErrorEventLog.rowid) DESC",
            {{":ProjectID", v.projectId},
             {":FirstDay", v.firstDay},
             {":LastDay", v.lastDay},
             {":Pattern1", v.pattern},
             {":Pattern2", v.pattern},
             {":Pattern3", v.pattern},
             {":Pattern4", v.pattern},
             {":Pattern5", v.pattern}});
    };
    // Uses the same frame as the activity report, so the same "first day|last day|search text"
    // argument is required.
    return runReport(model, command, QStringLiteral("getErrorReport"), run);
}

int DatabaseManager::logRefusedLogin(Command &command, QString description)
{
    return DatabaseOperation::run(
        &command, ErrorText::statementFailed(QStringLiteral("logRefusedLogin")),
        [&](DatabaseOperation &op) -> int {
            // The result is cleared first, so every early return leaves it empty; it becomes "1"
            // only when a record was actually written.
            command.setResult(QString());
            const QStringList fields = FieldList::split(command.arguments());
            // Exactly four fields are required: field 0 is the user name written into the record,
            // and field 2 identifies the project.
            if (fields.size() != 4)
                return op.invalidArguments();

            int projectId = 0;
            // A false return from readProjectId is a statement failure, while a project id of 0 is
            // a normal outcome.
            if (!readProjectId(op, fields[2], &projectId))
                return op.failStatement();
            if (projectId == 0)
                return 0; // no such project: nowhere to log the attempt

            // A separate command asks for the Utility auditing preferences of that project. Its
            // result is split into fields and checked for LoginFailure.
            Command flags;
            flags.setArguments(QString::number(Enumerations::Utility));
            // Any nonzero code from the preference lookup is reported as a failure of this
            // operation.
            if (getAuditingPreferencesOf(flags, projectId) != 0)
                return op.failStatement();
            if (!AuditLog::isAudited(FieldList::split(flags.result()), Enumerations::Utility,
                                     UtilityActivity::LoginFailure))
                return 0;

            ActivityRecord record;
            record.setActivityType(QString::number(Enumerations::Utility));
            record.setActivityDateTime(currentTimeStamp());
            record.setDescription(description);
            record.setProjectUserName(fields[0]);
            // The record goes into the project named by the arguments, not the current one, and
            // any nonzero code from the insert is returned unchanged.
            if (const int code = insertActivityLogInProject(record, projectId))
                return code;
            command.setResult(QStringLiteral("1"));
            return 0;
        });
}

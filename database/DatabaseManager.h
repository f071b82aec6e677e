#pragma once

#include "app/ProjectRecords.h"
#include "request/Command.h"

class QSqlQueryModel;

class ErrorInfo;

// Every SQL statement of the program, one operation per method. The class is
// stateless: DatabaseInterface makes one on the stack for each call. Each
// operation runs in the frame of DatabaseOperation (lock, open check with 501,
// prepared statements with named placeholders, 502 with the operation's text)
// and returns 0 or an ErrorCode.
//
// A Command by reference is the caller's: a failure's error part and a
// success's result string are written into it. A Command by copy is the
// operation's own: its caller learns the outcome from the returned code alone.
class DatabaseManager
{
public:
    // Projects, login and users.
    int getProjectList(Command &command);
    int openProject(Command &command);
    int createProject(Command &command);
    int deleteProject();
    int validateUser(Command &command);
    int getUser(Command &command);
    int getUsersList(Command &command);
    int addUser(Command command);
    int editUser(Command command);
    int deleteUser(Command command);

    // Project settings, warning flags and the activity purge.
    int getProjectParameters(Command &command);
    int setProjectParameters(Command command);
    int getPurgingDuration(Command &command);
    int setPurgingDuration(Command command);
    int setWarningStatus(Command command);
    int purgeActivityLog(Command command);

    // Error time, type 1 and module 4 (database) on an error part.
    static void stampError(ErrorInfo &error);

    // Auditing, scripts, groups, logs and reports.
    int setAuditingPreferences(Command command);
    int getAuditingPreferences(Command &command);
    int addScript(Command command);
    int deleteScript(Command command);
    int editScript(Command command);
    int getScriptList(Command &command);
    int addGroup(Command command);
    int deleteGroup(Command command);
    int renameGroup(Command command);
    int getGroupList(Command &command);
    int insertActivityLog(ActivityRecord record);
    int insertErrorLog(Command command);
    int getActivityReport(QSqlQueryModel *model, Command &command);
    int getErrorReport(QSqlQueryModel *model, Command &command);
};

#pragma once

#include "app/ProjectRecords.h"
#include "request/Command.h"

class QSqlQueryModel;

// Forwards each database operation to a DatabaseManager made on the stack for
// that one call. Same names, parameters and results as DatabaseManager.
class DatabaseInterface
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

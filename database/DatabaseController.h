#pragma once

#include "app/ProjectRecords.h"
#include "request/Command.h"

#include <memory>

class DatabaseInterface;
class QSqlQueryModel;

// The one entry to the project database for all code outside it. Make one on
// the stack for the work at hand; every method forwards through
// DatabaseInterface to the same-named DatabaseManager operation and returns
// 0 or an ErrorCode. Safe to use from any thread: every operation takes the
// connection's lock.
class DatabaseController
{
public:
    DatabaseController();
    ~DatabaseController();
    DatabaseController(const DatabaseController &) = delete;
    DatabaseController &operator=(const DatabaseController &) = delete;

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

private:
    std::unique_ptr<DatabaseInterface> m_interface;
};

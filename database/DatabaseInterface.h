#pragma once

#include "request/Command.h"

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
};

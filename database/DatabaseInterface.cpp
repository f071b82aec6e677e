/*
 * Forwards each project, login, user, settings and purge operation to a DatabaseManager made on
 * the stack for just that call, and returns its int unchanged. The manager is a temporary, so it
 * is built before and destroyed after each operation, and the interface keeps no state between
 * calls. Operations that take a Command reference let the manager's changes reach the caller;
 * those that take it by value work on a copy.
 */
#include "database/DatabaseInterface.h"

#include "database/DatabaseManager.h"

int DatabaseInterface::getProjectList(Command &command)
{
    return DatabaseManager().getProjectList(command);
}

int DatabaseInterface::openProject(Command &command)
{
    return DatabaseManager().openProject(command);
}

int DatabaseInterface::createProject(Command &command)
{
    return DatabaseManager().createProject(command);
}

// deleteProject receives no arguments at all; whatever project it acts on is decided inside the
// manager.
int DatabaseInterface::deleteProject()
{
    return DatabaseManager().deleteProject();
}

int DatabaseInterface::validateUser(Command &command)
{
    return DatabaseManager().validateUser(command);
}

int DatabaseInterface::getUser(Command &command)
{
    return DatabaseManager().getUser(command);
}

int DatabaseInterface::getUsersList(Command &command)
{
    return DatabaseManager().getUsersList(command);
}

int DatabaseInterface::addUser(Command command)
{
    return DatabaseManager().addUser(command);
}

int DatabaseInterface::editUser(Command command)
{
    return DatabaseManager().editUser(command);
}

int DatabaseInterface::deleteUser(Command command)
{
    return DatabaseManager().deleteUser(command);
}

int DatabaseInterface::getProjectParameters(Command &command)
{
    return DatabaseManager().getProjectParameters(command);
}

int DatabaseInterface::setProjectParameters(Command command)
{
    return DatabaseManager().setProjectParameters(command);
}

int DatabaseInterface::getPurgingDuration(Command &command)
{
    return DatabaseManager().getPurgingDuration(command);
}

int DatabaseInterface::setPurgingDuration(Command command)
{
    return DatabaseManager().setPurgingDuration(command);
}

int DatabaseInterface::setWarningStatus(Command command)
{
    return DatabaseManager().setWarningStatus(command);
}

int DatabaseInterface::purgeActivityLog(Command command)
{
    return DatabaseManager().purgeActivityLog(command);
}

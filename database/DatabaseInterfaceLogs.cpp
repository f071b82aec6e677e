// Forwarders of the auditing, script, group, log and report operations.

#include "database/DatabaseInterface.h"

#include "database/DatabaseManager.h"

// Same pattern as the other forwarders: one temporary DatabaseManager per call, destroyed after
// the call returns, with its int result passed back unchanged.
int DatabaseInterface::setAuditingPreferences(Command command)
{
    return DatabaseManager().setAuditingPreferences(command);
}

// The reference lets what the lower layer reads reach the controller's Command.
int DatabaseInterface::getAuditingPreferences(Command &command)
{
    return DatabaseManager().getAuditingPreferences(command);
}

int DatabaseInterface::addScript(Command command)
{
    return DatabaseManager().addScript(command);
}

int DatabaseInterface::deleteScript(Command command)
{
    return DatabaseManager().deleteScript(command);
}

int DatabaseInterface::editScript(Command command)
{
    return DatabaseManager().editScript(command);
}

int DatabaseInterface::getScriptList(Command &command)
{
    return DatabaseManager().getScriptList(command);
}

int DatabaseInterface::addGroup(Command command)
{
    return DatabaseManager().addGroup(command);
}

int DatabaseInterface::deleteGroup(Command command)
{
    return DatabaseManager().deleteGroup(command);
}

int DatabaseInterface::renameGroup(Command command)
{
    return DatabaseManager().renameGroup(command);
}

int DatabaseInterface::getGroupList(Command &command)
{
    return DatabaseManager().getGroupList(command);
}

// The record is received as a copy, so the controller's own copy is untouched by anything done
// below.
int DatabaseInterface::insertActivityLog(ActivityRecord record)
{
    return DatabaseManager().insertActivityLog(record);
}

int DatabaseInterface::insertErrorLog(Command command)
{
    return DatabaseManager().insertErrorLog(command);
}

// `model` passes through as given; this layer neither checks it for null nor keeps it after the
// call.
int DatabaseInterface::getActivityReport(QSqlQueryModel *model, Command &command)
{
    return DatabaseManager().getActivityReport(model, command);
}

// Handles the pointer the same way as getActivityReport; only the manager operation differs.
int DatabaseInterface::getErrorReport(QSqlQueryModel *model, Command &command)
{
    return DatabaseManager().getErrorReport(model, command);
}

// `description` is a copy and `command` a reference, matching the controller's signature.
int DatabaseInterface::logRefusedLogin(Command &command, QString description)
{
    return DatabaseManager().logRefusedLogin(command, description);
}

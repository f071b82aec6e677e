// Forwarders of the auditing, script, group, log and report operations.

#include "database/DatabaseController.h"

#include "database/DatabaseInterface.h"

// By-value setters such as this take their own copy of the Command, which is copied again into the
// interface call, so the caller's object is left as it was.
int DatabaseController::setAuditingPreferences(Command command)
{
    return m_interface->setAuditingPreferences(command);
}

// Getters take the Command by reference so that what the lower layer reads back lands in the
// caller's object.
int DatabaseController::getAuditingPreferences(Command &command)
{
    return m_interface->getAuditingPreferences(command);
}

int DatabaseController::addScript(Command command)
{
    return m_interface->addScript(command);
}

int DatabaseController::deleteScript(Command command)
{
    return m_interface->deleteScript(command);
}

int DatabaseController::editScript(Command command)
{
    return m_interface->editScript(command);
}

int DatabaseController::getScriptList(Command &command)
{
    return m_interface->getScriptList(command);
}

int DatabaseController::addGroup(Command command)
{
    return m_interface->addGroup(command);
}

int DatabaseController::deleteGroup(Command command)
{
    return m_interface->deleteGroup(command);
}

int DatabaseController::renameGroup(Command command)
{
    return m_interface->renameGroup(command);
}

int DatabaseController::getGroupList(Command &command)
{
    return m_interface->getGroupList(command);
}

// The ActivityRecord is copied at each layer; the caller's record is not changed.
int DatabaseController::insertActivityLog(ActivityRecord record)
{
    return m_interface->insertActivityLog(record);
}

int DatabaseController::insertErrorLog(Command command)
{
    return m_interface->insertErrorLog(command);
}

// `model` is forwarded as given, with no null check at this layer; the lower layer decides what
// goes into it.
int DatabaseController::getActivityReport(QSqlQueryModel *model, Command &command)
{
    return m_interface->getActivityReport(model, command);
}

int DatabaseController::getErrorReport(QSqlQueryModel *model, Command &command)
{
    return m_interface->getErrorReport(model, command);
}

// `description` is copied, while the Command goes by reference, so changes made to it below reach
// the caller.
int DatabaseController::logRefusedLogin(Command &command, QString description)
{
    return m_interface->logRefusedLogin(command, description);
}

#include "database/DatabaseController.h"

#include "database/DatabaseInterface.h"

DatabaseController::DatabaseController() : m_interface(std::make_unique<DatabaseInterface>()) {}

DatabaseController::~DatabaseController() = default;

int DatabaseController::getProjectList(Command &command)
{
    return m_interface->getProjectList(command);
}

int DatabaseController::openProject(Command &command)
{
    return m_interface->openProject(command);
}

int DatabaseController::createProject(Command &command)
{
    return m_interface->createProject(command);
}

int DatabaseController::deleteProject()
{
    return m_interface->deleteProject();
}

int DatabaseController::validateUser(Command &command)
{
    return m_interface->validateUser(command);
}

int DatabaseController::getUser(Command &command)
{
    return m_interface->getUser(command);
}

int DatabaseController::getUsersList(Command &command)
{
    return m_interface->getUsersList(command);
}

int DatabaseController::addUser(Command command)
{
    return m_interface->addUser(command);
}

int DatabaseController::editUser(Command command)
{
    return m_interface->editUser(command);
}

int DatabaseController::deleteUser(Command command)
{
    return m_interface->deleteUser(command);
}

int DatabaseController::getProjectParameters(Command &command)
{
    return m_interface->getProjectParameters(command);
}

int DatabaseController::setProjectParameters(Command command)
{
    return m_interface->setProjectParameters(command);
}

int DatabaseController::getPurgingDuration(Command &command)
{
    return m_interface->getPurgingDuration(command);
}

int DatabaseController::setPurgingDuration(Command command)
{
    return m_interface->setPurgingDuration(command);
}

int DatabaseController::setWarningStatus(Command command)
{
    return m_interface->setWarningStatus(command);
}

int DatabaseController::purgeActivityLog(Command command)
{
    return m_interface->purgeActivityLog(command);
}

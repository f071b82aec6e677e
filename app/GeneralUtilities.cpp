#include "app/GeneralUtilities.h"

#include <QMutexLocker>

QString lastFirmwareFileDirectory;
QRecursiveMutex sessionMutex;

namespace {
// Built on first use rather than before main: the default device login comes
// from the string table, which needs the program's directory.
ProjectParameters &sessionProjectParameters()
{
    static ProjectParameters parameters;
    return parameters;
}

ProjectUser &sessionUser()
{
    static ProjectUser user;
    return user;
}
} // namespace

void GeneralUtilities::setProjectParameters(ProjectParameters parameters)
{
    ProjectParameters &current = sessionProjectParameters();
    QMutexLocker locker(&sessionMutex);
    current = std::move(parameters);
}

ProjectParameters GeneralUtilities::projectParameters()
{
    const ProjectParameters &current = sessionProjectParameters();
    QMutexLocker locker(&sessionMutex);
    return current;
}

void GeneralUtilities::setCurrentUser(ProjectUser user)
{
    QMutexLocker locker(&sessionMutex);
    sessionUser() = std::move(user);
}

ProjectUser GeneralUtilities::currentUser()
{
    QMutexLocker locker(&sessionMutex);
    return sessionUser();
}

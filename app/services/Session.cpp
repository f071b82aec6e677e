#include "app/services/Session.h"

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

namespace Session {

void setProjectParameters(ProjectParameters parameters)
{
    ProjectParameters &current = sessionProjectParameters();
    QMutexLocker locker(&sessionMutex);
    current = std::move(parameters);
}

ProjectParameters projectParameters()
{
    const ProjectParameters &current = sessionProjectParameters();
    QMutexLocker locker(&sessionMutex);
    return current;
}

void setCurrentUser(ProjectUser user)
{
    QMutexLocker locker(&sessionMutex);
    sessionUser() = std::move(user);
}

ProjectUser currentUser()
{
    QMutexLocker locker(&sessionMutex);
    return sessionUser();
}

} // namespace Session

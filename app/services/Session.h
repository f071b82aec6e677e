#pragma once

#include "request/command/ProjectRecords.h"

#include <QRecursiveMutex>
#include <QString>

// Process-wide state of the open project and the logged-in user.
// `sessionMutex` guards the two values; it is taken after the database lock,
// never before it.
extern QString lastFirmwareFileDirectory; // GUI thread only
extern QRecursiveMutex sessionMutex;

// The getters hand out copies taken under sessionMutex, so a worker thread
// never reads a value while the GUI thread replaces it.
namespace Session {
void setProjectParameters(ProjectParameters parameters);
ProjectParameters projectParameters();
void setCurrentUser(ProjectUser user);
ProjectUser currentUser();
} // namespace Session

#pragma once

#include "app/ProjectRecords.h"

#include <QRecursiveMutex>
#include <QString>

// Process-wide state of the open project and the logged-in user.
// `sessionMutex` guards the two values; it is taken after the database lock,
// never before it.
extern QString lastFirmwareFileDirectory; // GUI thread only
extern QRecursiveMutex sessionMutex;

// Process-wide services used from every layer of the program.
class GeneralUtilities
{
public:
    virtual ~GeneralUtilities() = default;

    // The open project's settings and the current user. The getters hand out
    // copies taken under sessionMutex, so a worker thread never reads a value
    // while the GUI thread replaces it.
    static void setProjectParameters(ProjectParameters parameters);
    static ProjectParameters projectParameters();
    static void setCurrentUser(ProjectUser user);
    static ProjectUser currentUser();
};

#pragma once

#include "app/base/AppPaths.h"
#include "firmware/FirmwareUpgradeServer.h"

#include <QString>

#include <cstdio>

// The program's firmware server in a bench's child process: started on a
// port of the kernel's choice over the program directory `directory`, which
// is said to the parent as "port N"; it serves until the parent closes the
// child's input, and is stopped then. The caller says what it measured after.
inline void serveUntilInputEnds(const QString &directory)
{
    AppPaths::setDirectory(directory);
    FirmwareUpgradeServer *server = FirmwareUpgradeServer::instance();
    server->setPort(0);
    server->startServer();
    std::printf("port %d\n", server->port());
    std::fflush(stdout);
    std::getchar(); // until the parent closes our input
    FirmwareUpgradeServer::deleteInstance();
}

#include "firmware/FirmwareUpgradeServer.h"

#include "firmware/HttpServer.h"
#include "firmware/UpdatedAddresses.h"

#include <QDebug>
#include <QMutexLocker>

#include <csignal>

#include <pthread.h>

namespace {
QMutex instanceLock;
FirmwareUpgradeServer *theInstance = nullptr;
} // namespace

FirmwareUpgradeServer *FirmwareUpgradeServer::instance()
{
    QMutexLocker guard(&instanceLock);
    if (!theInstance)
        theInstance = new FirmwareUpgradeServer;
    return theInstance;
}

bool FirmwareUpgradeServer::deleteInstance()
{
    QMutexLocker guard(&instanceLock);
    if (!theInstance)
        return false;
    delete theInstance;
    theInstance = nullptr;
    return true;
}

quint16 FirmwareUpgradeServer::listeningPort()
{
    QMutexLocker guard(&instanceLock);
    return theInstance ? theInstance->port() : 0;
}

FirmwareUpgradeServer::~FirmwareUpgradeServer()
{
    stopServer();
}

void FirmwareUpgradeServer::startServer()
{
    if (isRunning())
        return;
    start(QThread::InheritPriority);
    ready.acquire();
}

void FirmwareUpgradeServer::run()
{
    // The files go out from the server's sender threads, which block SIGPIPE
    // themselves; blocked here too, so that no send from this thread (and no
    // thread it starts) can end the process on a peer's reset.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);

    auto *created = new HttpServer;
    if (created->startListening(listenPort))
        boundPort.store(created->serverPort());
    {
        QMutexLocker guard(&serverLock);
        server = created;
    }
    ready.release();
    exec();
    {
        QMutexLocker guard(&serverLock);
        server = nullptr;
    }
    boundPort.store(0);
    delete created;
}

int FirmwareUpgradeServer::connectionCount()
{
    QMutexLocker guard(&serverLock);
    return server ? server->activeCount() : 0;
}

AdmissionCounts FirmwareUpgradeServer::admissions()
{
    QMutexLocker guard(&serverLock);
    return server ? server->admissions() : AdmissionCounts();
}

void FirmwareUpgradeServer::stopServer()
{
    {
        QMutexLocker guard(&serverLock);
        if (server)
            server->stopAll();
    }
    // Updates that were running keep no address from now on.
    UpdatedAddresses::clear();
    quit();
    if (!wait(10000))
        qDebug() << "Firmware server thread still running 10 s after it was stopped";
}

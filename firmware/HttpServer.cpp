#include "firmware/HttpServer.h"

#include "app/base/Timing.h"
#include "firmware/HttpServiceProvider.h"

#include <QDeadlineTimer>
#include <QDebug>
#include <QMutexLocker>
#include <QSemaphore>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <csignal>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

// One sender thread: an event loop whose `home` owns the providers created in
// it, so that those still open when the loop ends are deleted in it.
class SenderLoop : public QThread
{
public:
    SenderLoop()
    {
        start();
        started.acquire();
    }
    ~SenderLoop() override
    {
        quit();
        wait();
    }

    QObject *home = nullptr;

protected:
    void run() override
    {
        // A device that resets a connection mid-file makes sendfile(2) raise
        // SIGPIPE in this thread, which would end the process; blocked, it
        // leaves only the failed send.
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
        QObject owner;
        home = &owner;
        started.release();
        // `home` is read no more once the loop has been asked to end.
        exec();
    }

private:
    QSemaphore started;
};

int HttpServer::senderThreads()
{
    return std::clamp(QThread::idealThreadCount(), 2, 4);
}

HttpServer::HttpServer() : QTcpServer(nullptr)
{
    connect(this, &QTcpServer::acceptError, this, &HttpServer::acceptFailed);
    for (int i = senderThreads(); i > 0; --i)
        loops.push_back(std::make_unique<SenderLoop>());
    loopLoad.assign(loops.size(), 0);
}

HttpServer::~HttpServer()
{
    close();
    {
        QMutexLocker guard(&lock);
        accepting = false;
    }
    // Each loop deletes the providers it still holds as it ends.
    loops.clear();
    QMutexLocker guard(&lock);
    workers.clear();
    closing.clear();
}

bool HttpServer::startListening(quint16 port)
{
    if (listen(QHostAddress::AnyIPv4, port))
        return true;
    qDebug().noquote() << "Firmware server: cannot listen on port" << port << ":" << errorString();
    return false;
}

bool HttpServer::admit(quint32 peer, HttpServiceProvider **victim)
{
    QMutexLocker guard(&lock);
    if (!accepting)
        return false;
    const int open = int(workers.size());
    const int held = int(std::count_if(workers.begin(), workers.end(), [peer](auto *worker) {
        return worker->peerAddress() == peer;
    }));
    const bool withinShare = open < BusyConnections || held < PerHostConnections;
    if (!withinShare) {
        guard.unlock();
        reportHostAtShare(peer, held);
        return false;
    }
    if (open < MaxConnections) {
        full = false;
        return true;
    }
    *victim = oldestUnfinishedRequest();
    if (*victim)
        return true;
    if (!full)
        qDebug() << "Firmware server:" << MaxConnections
                 << "requests being served; further connections are closed unanswered";
    full = true;
    return false;
}

HttpServiceProvider *HttpServer::oldestUnfinishedRequest() const
{
    // Silent connections first: a request that is arriving keeps its wait.
    const auto silent =
        std::find_if(workers.begin(), workers.end(), [](auto *worker) { return worker->silent(); });
    if (silent != workers.end())
        return *silent;
    const auto unfinished = std::find_if(workers.begin(), workers.end(),
                                         [](auto *worker) { return !worker->requestComplete(); });
    return unfinished != workers.end() ? *unfinished : nullptr;
}

void HttpServer::reportHostAtShare(quint32 peer, int held)
{
    const int intervalMs = Timing::ms(HostReportIntervalMs);
    // Forget hosts reported long ago, so that the table stays small.
    for (auto it = reportedHosts.begin(); it != reportedHosts.end();)
        it = it.value().hasExpired(intervalMs) ? reportedHosts.erase(it) : std::next(it);
    if (reportedHosts.contains(peer))
        return;
    reportedHosts[peer].start();
    qDebug().noquote() << QStringLiteral("Firmware server: %1 has %2 connections open, at or "
                                         "above its share of %3 while the server is busy; its "
                                         "further connections are closed unanswered")
                              .arg(QHostAddress(peer).toString())
                              .arg(held)
                              .arg(PerHostConnections);
}

void HttpServer::incomingConnection(qintptr socketDescriptor)
{
    if (acceptPaused) {
        acceptPaused = false;
        qDebug() << "Firmware server: accepting connections again";
    }
    sockaddr_in address{};
    socklen_t length = sizeof address;
    quint32 peer = 0;
    if (::getpeername(int(socketDescriptor), reinterpret_cast<sockaddr *>(&address), &length) ==
            0 &&
        address.sin_family == AF_INET)
        peer = ntohl(address.sin_addr.s_addr);
    HttpServiceProvider *victim = nullptr;
    if (!admit(peer, &victim)) {
        ::close(int(socketDescriptor));
        return;
    }
    if (victim) {
        qDebug().noquote()
            << "Firmware server: every slot taken; closing an unfinished request from"
            << QHostAddress(victim->peerAddress()).toString();
        // Its slot is free now; its thread closes it.
        {
            QMutexLocker guard(&lock);
            workers.removeOne(victim);
            closing.append(victim);
        }
        QMetaObject::invokeMethod(victim, &HttpServiceProvider::abort, Qt::QueuedConnection);
    }
    qDebug().noquote() << "Firmware server: connection from"
                       << QHostAddress(peer).toString() + ':' +
                              QString::number(ntohs(address.sin_port));
    const int loop = int(std::min_element(loopLoad.begin(), loopLoad.end()) - loopLoad.begin());
    QObject *home = loops[size_t(loop)]->home;
    HttpServiceProvider *worker = nullptr;
    // Created in its loop and started there before it counts here (connected
    // first: it may finish at once); the loop never waits for this thread, so
    // this short wait cannot deadlock.
    QMetaObject::invokeMethod(
        home,
        [&] {
            auto *provider = new HttpServiceProvider(socketDescriptor, peer, home);
            connect(
                provider, &HttpServiceProvider::finished, this,
                [this, provider] { serviceFinished(provider); }, Qt::QueuedConnection);
            if (provider->start())
                worker = provider;
            else
                delete provider;
            providerMade.release();
        },
        Qt::QueuedConnection);
    providerMade.acquire();
    if (!worker)
        return;
    ++loopLoad[size_t(loop)];
    loopOf.insert(worker, loop);
    QMutexLocker guard(&lock);
    workers.append(worker);
}

void HttpServer::acceptFailed(QAbstractSocket::SocketError error)
{
    // The runtime has stopped accepting; the connection waits in the
    // listening queue until a descriptor is free again.
    pauseAccepting();
    if (!acceptPaused)
        qDebug().noquote() << QStringLiteral("Firmware server: cannot accept a connection (%1, "
                                             "error %2); trying again every %3 ms")
                                  .arg(errorString())
                                  .arg(int(error))
                                  .arg(AcceptPauseMs);
    acceptPaused = true;
    QTimer::singleShot(Timing::ms(AcceptPauseMs), this, [this] {
        QMutexLocker guard(&lock);
        if (accepting && isListening())
            resumeAccepting();
    });
}

void HttpServer::serviceFinished(HttpServiceProvider *worker)
{
    {
        QMutexLocker guard(&lock);
        if (!workers.removeOne(worker) && !closing.removeOne(worker))
            return;
    }
    --loopLoad[size_t(loopOf.take(worker))];
    // Deleted in its own thread, once the slot that emitted finished() has
    // returned.
    worker->deleteLater();
}

void HttpServer::abortAll()
{
    QList<HttpServiceProvider *> open;
    {
        QMutexLocker guard(&lock);
        open.swap(workers);
        closing += open;
    }
    // Each is dropped through serviceFinished() once its thread has closed it.
    for (HttpServiceProvider *worker : std::as_const(open))
        QMetaObject::invokeMethod(worker, &HttpServiceProvider::abort, Qt::QueuedConnection);
}

void HttpServer::stopAll(int waitMs)
{
    {
        QMutexLocker guard(&lock);
        accepting = false;
    }
    if (QThread::currentThread() == thread()) {
        abortAll();
        return;
    }
    QMetaObject::invokeMethod(this, &HttpServer::abortAll, Qt::QueuedConnection);
    QDeadlineTimer deadline(waitMs);
    while (activeCount() > 0 && !deadline.hasExpired())
        QThread::msleep(5);
    if (activeCount() > 0)
        qDebug() << "Firmware server: connections still open after" << waitMs << "ms";
}

int HttpServer::activeCount() const
{
    QMutexLocker guard(&lock);
    return int(workers.size() + closing.size());
}

#include "firmware/HttpServer.h"

#include "app/base/Timing.h"
#include "firmware/HttpServiceProvider.h"
#include "firmware/UpdatedAddresses.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDebug>
#include <QMutexLocker>
#include <QSemaphore>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

// One sender thread: an event loop whose `home` owns the providers handed to
// it, so that those still open when the loop ends are deleted in it.
//
// Providers and what is asked of them reach the loop through an inbox under a
// standard mutex, and a plain event tells the loop to empty it: the order
// between the server's thread (which made the provider) and this one is then
// one any race detector sees, and no queued functor is shared between the
// two threads (its last reference could be dropped in either).
class SenderLoop : public QThread
{
public:
    enum class Ask
    {
        Start, // take it as a child of `home` and start it
        Abort  // end its connection now
    };

    SenderLoop()
    {
        start();
        started.acquire();
    }
    ~SenderLoop() override
    {
        quit();
        wait();
        // The loop's last use of the inbox (at the end of run()) comes before
        // its members go: taken once more, the mutex says so to a race
        // detector, which does not see QThread::wait() as a join.
        std::lock_guard<std::mutex> guard(inboxLock);
    }

    // From the server's thread: `worker` has been moved to this thread. An ask
    // for a provider reaches it before anything posted to it afterwards (its
    // deletion included), since the loop takes its posted events in order.
    void ask(HttpServiceProvider *worker, Ask what)
    {
        {
            std::lock_guard<std::mutex> guard(inboxLock);
            inbox.push_back({worker, what});
        }
        QCoreApplication::postEvent(home, new QEvent(QEvent::User));
    }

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
        Home owner(this);
        home = &owner;
        started.release();
        // `home` is read no more once the loop has been asked to end.
        exec();
        // Providers handed over before the server stopped handing them out
        // are taken in (and deleted with `owner`) rather than left behind.
        takeInbox();
        QCoreApplication::sendPostedEvents();
    }

private:
    class Home : public QObject
    {
    public:
        explicit Home(SenderLoop *loop) : loop(loop) {}
        bool event(QEvent *event) override
        {
            if (event->type() != QEvent::User)
                return QObject::event(event);
            loop->takeInbox();
            return true;
        }

    private:
        SenderLoop *loop;
    };

    void takeInbox()
    {
        std::vector<std::pair<HttpServiceProvider *, Ask>> asked;
        {
            std::lock_guard<std::mutex> guard(inboxLock);
            asked.swap(inbox);
        }
        for (const auto &[worker, what] : asked) {
            if (what == Ask::Start) {
                worker->setParent(home);
                worker->start();
            } else {
                worker->abort();
            }
        }
    }

    QSemaphore started;
    QObject *home = nullptr;
    std::mutex inboxLock;
    std::vector<std::pair<HttpServiceProvider *, Ask>> inbox;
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
    // Connections that arrive faster than this thread takes them wait in the
    // kernel; with the default queue of 50 a burst (50 devices starting at
    // once, or a host opening hundreds) overflows it, and each connection
    // dropped then waits a second before its client tries again.
    setListenBacklogSize(ListenBacklog);
    // The runtime takes no more from the queue while a connection it holds is
    // pending (pauseAcceptBatch()).
    setMaxPendingConnections(1);
    if (listen(QHostAddress::AnyIPv4, port))
        return true;
    qDebug().noquote() << "Firmware server: cannot listen on port" << port << ":" << errorString();
    return false;
}

int HttpServer::shareOf(quint32 address)
{
    return PerUpdateConnections * UpdatedAddresses::updates(address);
}

bool HttpServer::admit(quint32 peer, HttpServiceProvider **victim)
{
    QMutexLocker guard(&lock);
    if (!accepting)
        return false;
    // A connection that has ended holds no slot, though its finished() may
    // not have come yet.
    for (auto it = workers.begin(); it != workers.end();) {
        if ((*it)->ended()) {
            closing.append(*it);
            it = workers.erase(it);
        } else {
            ++it;
        }
    }
    if (workers.size() < MaxConnections)
        return true;
    QList<SlotHolder> holders;
    holders.reserve(workers.size());
    for (const HttpServiceProvider *worker : std::as_const(workers))
        holders.append({worker->peerAddress(), worker->ageMs(), worker->requestComplete(),
                        worker->transferring()});
    const int chosen = chooseEvicted(holders, peer, Timing::ms(HeadGraceMs), &shareOf);
    if (chosen < 0) {
        guard.unlock();
        report.note(peer, AdmissionReport::Outcome::Refused, UpdatedAddresses::contains(peer));
        return false;
    }
    *victim = workers[chosen];
    return true;
}

void HttpServer::incomingConnection(qintptr socketDescriptor)
{
    if (acceptPaused) {
        acceptPaused = false;
        qDebug() << "Firmware server: accepting connections again";
    }
    if (++acceptedInBatch == AcceptBatch)
        pauseAcceptBatch();
    sockaddr_in address{};
    socklen_t length = sizeof address;
    quint32 peer = 0;
    if (::getpeername(int(socketDescriptor), reinterpret_cast<sockaddr *>(&address), &length) ==
            0 &&
        address.sin_family == AF_INET)
        peer = ntohl(address.sin_addr.s_addr);
    ++accepted;
    // A connection its client has already closed or reset (what a flood of
    // connections leaves in the queue) needs no slot and no provider.
    char first;
    const ssize_t peeked = ::recv(int(socketDescriptor), &first, 1, MSG_PEEK | MSG_DONTWAIT);
    if (peeked == 0 || (peeked < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
        ::close(int(socketDescriptor));
        return;
    }
    const quint16 port = ntohs(address.sin_port);
    const bool updated = UpdatedAddresses::contains(peer);
    // Non-blocking before it is handed over, so that nothing of the handover
    // can fail in the sender thread.
    const int flags = ::fcntl(int(socketDescriptor), F_GETFL);
    if (flags < 0 || ::fcntl(int(socketDescriptor), F_SETFL, flags | O_NONBLOCK) != 0) {
        const QString failure = QString::fromLocal8Bit(std::strerror(errno));
        ::close(int(socketDescriptor));
        connections.note(peer, port, updated, failure);
        return;
    }
    HttpServiceProvider *victim = nullptr;
    if (!admit(peer, &victim)) {
        ++refusals;
        ::close(int(socketDescriptor));
        return;
    }
    if (victim) {
        ++evictions;
        report.note(victim->peerAddress(), AdmissionReport::Outcome::Evicted,
                    UpdatedAddresses::contains(victim->peerAddress()));
        // Its slot is free now; its thread closes it.
        {
            QMutexLocker guard(&lock);
            workers.removeOne(victim);
            closing.append(victim);
        }
        loops[size_t(loopOf.value(victim))]->ask(victim, SenderLoop::Ask::Abort);
    }
    // Made here and moved to the least loaded sender thread, which starts it
    // when it comes to it: this thread never waits for a sender thread, which
    // may be busy with other connections' requests. Connected first: it may
    // finish as soon as it starts. A loop that ends first still starts and
    // then deletes what was handed to it (SenderLoop::run()).
    const int loop = int(std::min_element(loopLoad.begin(), loopLoad.end()) - loopLoad.begin());
    SenderLoop *sender = loops[size_t(loop)].get();
    auto *worker = new HttpServiceProvider(socketDescriptor, peer, nullptr);
    connect(
        worker, &HttpServiceProvider::finished, this, [this, worker] { serviceFinished(worker); },
        Qt::QueuedConnection);
    worker->moveToThread(sender);
    sender->ask(worker, SenderLoop::Ask::Start);
    connections.note(peer, port, updated, QString());
    ++loopLoad[size_t(loop)];
    loopOf.insert(worker, loop);
    QMutexLocker guard(&lock);
    workers.append(worker);
}

void HttpServer::pauseAcceptBatch()
{
    // A pending connection the runtime holds stops its accepting once this
    // call returns; taking it (from the event loop, after the finished() and
    // deletions queued meanwhile) lets it accept again. The placeholder is
    // never connected.
    addPendingConnection(new QTcpSocket(this));
    QMetaObject::invokeMethod(this, &HttpServer::endAcceptBatch, Qt::QueuedConnection);
}

void HttpServer::endAcceptBatch()
{
    acceptedInBatch = 0;
    delete nextPendingConnection();
    // Taking it resumes accepting; a pause after a failed accept stays.
    if (acceptPaused && isListening())
        pauseAccepting();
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
    // Set in its thread before finished() was emitted.
    if (!worker->outcome().isEmpty())
        requests.note(worker->peerAddress(), UpdatedAddresses::contains(worker->peerAddress()),
                      worker->failed(), worker->outcome());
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
        loops[size_t(loopOf.value(worker))]->ask(worker, SenderLoop::Ask::Abort);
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

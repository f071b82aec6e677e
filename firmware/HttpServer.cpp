#include "firmware/HttpServer.h"

#include "app/base/Timing.h"
#include "firmware/HttpServiceProvider.h"

#include <QDeadlineTimer>
#include <QDebug>
#include <QMutexLocker>
#include <QThread>
#include <QTimer>

#include <unistd.h>

HttpServer::HttpServer() : QTcpServer(nullptr)
{
    connect(this, &QTcpServer::acceptError, this, &HttpServer::acceptFailed);
}

HttpServer::~HttpServer()
{
    close();
    QList<HttpServiceProvider *> left;
    {
        QMutexLocker guard(&lock);
        accepting = false;
        left.swap(workers);
    }
    qDeleteAll(left);
}

bool HttpServer::startListening(quint16 port)
{
    if (listen(QHostAddress::AnyIPv4, port))
        return true;
    qDebug().noquote() << "Firmware server: cannot listen on port" << port << ":" << errorString();
    return false;
}

bool HttpServer::haveRoom()
{
    QMutexLocker guard(&lock);
    if (!accepting)
        return false;
    if (workers.size() < MaxConnections) {
        full = false;
        return true;
    }
    if (!full)
        qDebug() << "Firmware server:" << MaxConnections
                 << "connections open; further ones are closed unanswered";
    full = true;
    return false;
}

void HttpServer::incomingConnection(qintptr socketDescriptor)
{
    if (acceptPaused) {
        acceptPaused = false;
        qDebug() << "Firmware server: accepting connections again";
    }
    if (!haveRoom()) {
        ::close(int(socketDescriptor));
        return;
    }
    auto *worker = new HttpServiceProvider(socketDescriptor, this);
    if (!worker->start()) {
        delete worker;
        return;
    }
    connect(worker, &HttpServiceProvider::finished, this, &HttpServer::serviceFinished);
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

void HttpServer::serviceFinished()
{
    auto *worker = static_cast<HttpServiceProvider *>(sender());
    {
        QMutexLocker guard(&lock);
        if (!workers.removeOne(worker))
            return;
    }
    // finished() comes from inside the worker's own slots.
    worker->deleteLater();
}

void HttpServer::abortAll()
{
    QList<HttpServiceProvider *> open;
    {
        QMutexLocker guard(&lock);
        open = workers;
    }
    // Each abort removes its worker through serviceFinished().
    for (HttpServiceProvider *worker : std::as_const(open))
        worker->abort();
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
    return int(workers.size());
}

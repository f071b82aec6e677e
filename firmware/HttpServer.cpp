#include "firmware/HttpServer.h"

#include "firmware/HttpServiceProvider.h"

#include <QDeadlineTimer>
#include <QDebug>
#include <QMutexLocker>

#include <unistd.h>

HttpServer::HttpServer() : QTcpServer(nullptr) {}

HttpServer::~HttpServer()
{
    close();
    QList<HttpServiceProvider *> left;
    {
        QMutexLocker guard(&lock);
        accepting = false;
        left.swap(workers);
    }
    for (HttpServiceProvider *worker : std::as_const(left)) {
        worker->abort();
        worker->wait();
        delete worker;
    }
}

bool HttpServer::startListening(quint16 port)
{
    if (listen(QHostAddress::AnyIPv4, port))
        return true;
    qDebug().noquote() << "Firmware server: cannot listen on port" << port << ":" << errorString();
    return false;
}

void HttpServer::incomingConnection(qintptr socketDescriptor)
{
    QMutexLocker guard(&lock);
    if (!accepting) {
        ::close(int(socketDescriptor));
        return;
    }
    auto *worker = new HttpServiceProvider(socketDescriptor, this);
    connect(worker, &QThread::finished, this, &HttpServer::serviceFinished);
    workers.append(worker);
    worker->start(QThread::InheritPriority);
}

void HttpServer::serviceFinished()
{
    auto *worker = static_cast<HttpServiceProvider *>(sender());
    {
        QMutexLocker guard(&lock);
        if (!workers.removeOne(worker))
            return;
    }
    // finished() may come a moment before the thread has wholly ended.
    worker->wait();
    delete worker;
}

void HttpServer::stopAll(int waitMs)
{
    QDeadlineTimer deadline(waitMs);
    {
        QMutexLocker guard(&lock);
        accepting = false;
        for (HttpServiceProvider *worker : std::as_const(workers))
            worker->abort();
    }
    // The server's thread removes each worker as it ends; this thread never
    // touches a worker it does not hold under the lock.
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

#include "request/command/EventNotifier.h"

#include "request/command/DeviceRequestThread.h"
#include "request/command/ThreadStop.h"

#include <QCoreApplication>
#include <QMutexLocker>
#include <QThread>

EventNotifier::EventNotifier() : QObject(nullptr)
{
    registerCommandMetaType();
}

EventNotifier::~EventNotifier()
{
    // Normally CloseApplication has stopped every worker by now. One left
    // running must not report to a destroyed processor nor be deleted while it
    // runs.
    stopAllThreads();
}

void EventNotifier::connectWorker(QThread *) {}

void EventNotifier::disconnectWorker(QThread *) {}

DeviceRequestThread *EventNotifier::createWorker()
{
    return new DeviceRequestThread;
}

void EventNotifier::addToQueue(Command command)
{
    QMutexLocker lock(&queueMutex);
    commandQueue.append(std::move(command));
}

void EventNotifier::processQueue(int limit)
{
    if (limit < 1)
        limit = 1;
    QMutexLocker lock(&queueMutex);
    const int queuedAtEntry = commandQueue.size();
    for (int i = 0; i < queuedAtEntry && !commandQueue.isEmpty(); ++i) {
        if (workerThreads.size() >= limit)
            break;
        DeviceRequestThread *worker = createWorker();
        workerThreads.append(worker);
        worker->setCommand(commandQueue.takeFirst());
        connectWorker(worker);
        worker->start(QThread::InheritPriority);
    }
}

void EventNotifier::removeFinishedThread(QThread *worker)
{
    if (!worker)
        return;
    {
        QMutexLocker lock(&queueMutex);
        if (!workerThreads.contains(worker))
            return;
    }
    disconnectWorker(worker);
    QMutexLocker lock(&queueMutex);
    if (workerThreads.removeOne(worker)) {
        // finished() may arrive a moment before the thread has fully ended.
        worker->wait();
        delete worker;
    }
    emit queueFilled();
}

void EventNotifier::stopAllThreads()
{
    QMutexLocker lock(&queueMutex);
    if (workerThreads.isEmpty())
        return;
    QList<QThread *> workers;
    while (!workerThreads.isEmpty())
        workers << workerThreads.takeLast();
    for (QThread *worker : std::as_const(workers)) {
        disconnectWorker(worker);
        // Whatever else links the worker to this processor goes too, so that
        // no outcome of a stopped worker reaches the main window.
        QObject::disconnect(worker, nullptr, this, nullptr);
    }
    stopThreads(
        workers, stopWait,
        [](QThread *worker) {
            if (auto *deviceWorker = qobject_cast<DeviceRequestThread *>(worker))
                deviceWorker->cancel();
        },
        QStringLiteral("Worker thread"));
    // What the workers sent before they were cut off (while this thread was
    // busy, or waiting for another worker) may still be on its way through the
    // event queue; none of it may reach anyone now. Every worker is
    // disconnected by now, so nothing more can be posted.
    QCoreApplication::removePostedEvents(this, QEvent::MetaCall);
}

DeviceRequestThread *EventNotifier::finishedWorker(QObject *sender) const
{
    QMutexLocker lock(&queueMutex);
    for (QThread *worker : workerThreads) {
        if (worker == sender && worker->isFinished())
            return qobject_cast<DeviceRequestThread *>(worker);
    }
    return nullptr;
}

int EventNotifier::queuedCount() const
{
    QMutexLocker lock(&queueMutex);
    return commandQueue.size();
}

int EventNotifier::runningCount() const
{
    QMutexLocker lock(&queueMutex);
    return workerThreads.size();
}

#include "request/command/ThreadStop.h"

#include "request/command/Command.h"

#include <QThread>

namespace {
void release(QThread *thread, const QString &what)
{
    logWithTimestamp(QStringLiteral("%1 still running after it was asked to stop; it is "
                                    "left to end on its own")
                         .arg(what));
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    // It may have ended between the wait and the connection.
    if (thread->isFinished())
        thread->deleteLater();
}
} // namespace

void stopThreads(const QList<QThread *> &threads, int waitMs,
                 const std::function<void(QThread *)> &cancel, const QString &what)
{
    for (QThread *thread : threads)
        cancel(thread);
    const QDeadlineTimer deadline(qMax(0, waitMs));
    for (QThread *thread : threads) {
        if (thread->wait(deadline))
            delete thread;
        else
            release(thread, what);
    }
}

bool waitOrRelease(QThread *thread, QDeadlineTimer deadline, const QString &what)
{
    if (!thread || thread->wait(deadline))
        return true;
    QObject::disconnect(thread, nullptr, nullptr, nullptr);
    release(thread, what);
    return false;
}

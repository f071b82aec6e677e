#include "request/ThreadStop.h"

#include "request/Command.h"

#include <QDeadlineTimer>
#include <QThread>

void stopThreads(const QList<QThread *> &threads, int waitMs,
                 const std::function<void(QThread *)> &cancel, const QString &what)
{
    for (QThread *thread : threads)
        cancel(thread);
    const QDeadlineTimer deadline(qMax(0, waitMs));
    for (QThread *thread : threads) {
        if (thread->wait(deadline)) {
            delete thread;
            continue;
        }
        logWithTimestamp(QStringLiteral("%1 still running %2 ms after it was asked to stop; it is "
                                        "left to end on its own")
                             .arg(what)
                             .arg(waitMs));
        QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
        // It may have ended between the wait and the connection.
        if (thread->isFinished())
            thread->deleteLater();
    }
}

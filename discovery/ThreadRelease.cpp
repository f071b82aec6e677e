#include "discovery/ThreadRelease.h"

#include "app/Timing.h"
#include "request/Command.h"

#include <QThread>

bool waitOrRelease(QThread *thread, int nominalWaitMs, const QString &what)
{
    if (!thread || thread->wait(Timing::ms(nominalWaitMs)))
        return true;
    logWithTimestamp(QStringLiteral("%1 still running %2 ms after it was told to stop; "
                                    "it is left to end on its own")
                         .arg(what)
                         .arg(Timing::ms(nominalWaitMs)));
    QObject::disconnect(thread, nullptr, nullptr, nullptr);
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    // It may have ended between the wait and the connection.
    if (thread->isFinished())
        thread->deleteLater();
    return false;
}

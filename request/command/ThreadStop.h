#pragma once

#include <QDeadlineTimer>
#include <QList>
#include <QString>

#include <functional>

class QThread;

// Stops threads that their owner no longer wants to hear from. Every thread is
// asked to stop first (`cancel`), then all are waited for together, at most
// `waitMs` in all, so hung threads cost one wait, not one each. A thread that
// ended is deleted; one still running is reported in the debug output as
// `what`, cut loose, and deletes itself when it ends. The caller has cut every
// link from the threads to itself before.
void stopThreads(const QList<QThread *> &threads, int waitMs,
                 const std::function<void(QThread *)> &cancel, const QString &what);

// The same for one thread that its owner keeps when it ends: waits until
// `deadline` for a thread already asked to stop. True when it ended (the owner
// still has it). False when it still runs: it is reported, its links to other
// objects are cut, and it deletes itself when it ends; the owner must drop it.
bool waitOrRelease(QThread *thread, QDeadlineTimer deadline, const QString &what);

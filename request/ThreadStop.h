#pragma once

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

#pragma once

#include <QEventLoop>
#include <QThread>

// Runs `work` on a thread of its own; the calling (GUI) thread goes on
// painting and serving timers meanwhile, while user input waits until the
// work is done.
template <typename Work> void runOffGuiThread(Work work)
{
    QThread *worker = QThread::create(std::move(work));
    QEventLoop loop;
    QObject::connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
    worker->start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    // The program's exit ends every event loop early; the work still uses
    // what it captured.
    worker->wait();
    delete worker;
}

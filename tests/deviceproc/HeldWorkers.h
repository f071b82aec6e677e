#pragma once

// Workers that stand in for the executors in processor tests: each records
// its Command, waits until released, then leaves the outcome the test chose.

#include "request/command/DeviceRequestThread.h"

#include <QMutex>
#include <QThread>

#include <atomic>
#include <functional>

namespace HeldWorkers {

inline QMutex mutex;
inline QList<Command> started;
inline std::atomic<bool> released{false};
// Applied to the worker's Command before it ends (runs in the worker).
inline std::function<void(Command &)> outcome;

inline void reset(bool release = false)
{
    QMutexLocker lock(&mutex);
    started.clear();
    released = release;
    outcome = {};
}

inline QList<Command> startedCommands()
{
    QMutexLocker lock(&mutex);
    return started;
}

// Workers start on their own threads, so the order of `started` is not the
// order of the queue: tests that hold several workers look one up by device.
inline Command startedCommandFor(int deviceId)
{
    QMutexLocker lock(&mutex);
    for (const Command &c : started)
        if (c.deviceId() == deviceId)
            return c;
    return Command();
}

class Worker : public DeviceRequestThread
{
protected:
    void execute() override
    {
        std::function<void(Command &)> change;
        {
            QMutexLocker lock(&mutex);
            HeldWorkers::started << command;
            change = outcome;
        }
        while (!released.load() && !isCancelled())
            QThread::msleep(2);
        if (change) {
            Command result = command;
            change(result);
            command = result;
        }
    }
};

// A processor whose workers are held workers.
template <class Processor> class Held : public Processor
{
protected:
    DeviceRequestThread *createWorker() override { return new Worker; }
};

} // namespace HeldWorkers

#pragma once

#include "request/command/Command.h"

#include <QList>
#include <QObject>
#include <QRecursiveMutex>

class DeviceRequestThread;
class QThread;

// Base of every processor: the signals towards the main window, and a pool of
// worker threads fed from a FIFO queue of Commands. All of it is used in the
// GUI thread; only the workers' run() executes elsewhere.
class EventNotifier : public QObject
{
    Q_OBJECT

public:
    EventNotifier();
    // Stops any worker still running (see stopAllThreads); queued Commands are
    // discarded.
    ~EventNotifier() override;

    // Hooks a new worker's signals to this processor, and undoes it. The base
    // versions do nothing.
    virtual void connectWorker(QThread *worker);
    virtual void disconnectWorker(QThread *worker);

    // Appends a copy to the queue; starts nothing (emit queueFilled() after).
    void addToQueue(Command command);
    // Starts queued Commands, oldest first, while fewer than `limit` workers
    // run. A limit of 0 or less counts as 1. Commands queued while this runs
    // wait for the next call.
    void processQueue(int limit);
    // Removes and deletes a worker that finished, then emits queueFilled() so
    // that the oldest waiting Command starts. A worker that is not listed (one
    // already stopped) is ignored.
    void removeFinishedThread(QThread *worker);
    // Cancels every running worker, then waits for all of them together, at
    // most stopWaitMs in all; a worker still running after that is cut loose
    // from this processor and deletes itself when it ends. Queued Commands stay queued and are not
    // started. Queued signal calls to this processor that are still pending (what the workers sent
    // before they stopped) are discarded.
    void stopAllThreads();

    // The worker behind a finished() notice, or null when the sender is not a
    // listed worker that has finished (one already stopped, or a late notice).
    // Compares pointers only, so a deleted sender is never touched. Each
    // processor's threadFinished() starts with it.
    DeviceRequestThread *finishedWorker(QObject *sender) const;

    int queuedCount() const;
    int runningCount() const;

    // How long stopAllThreads() waits for the workers (5000 ms).
    int stopWaitMs() const { return stopWait; }
    void setStopWaitMs(int ms) { stopWait = ms; }

signals:
    void notifyEvent(Command command);
    void notifyError(Command command);
    void notifyActivityLog();
    void notifyErrorLog();
    void notifyManualDiscovery(QString message);
    void notifySearchUpdates(QString message);
    void notifyEndOfArchiveProcess();
    void notifyEndOfAddFirmwareProcess();
    void notifysingleFileAdded();
    void notifySerialUpdateDeviceIP(QString deviceIP);
    void queueFilled();

protected:
    // Makes the worker for one queued Command; the executors live in
    // DeviceRequestThread. Tests override it.
    virtual DeviceRequestThread *createWorker();

    QList<Command> commandQueue;
    mutable QRecursiveMutex queueMutex;
    QList<QThread *> workerThreads;

private:
    int stopWait = 5000;
};

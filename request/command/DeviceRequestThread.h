#pragma once

#include "request/command/Command.h"

#include <QThread>

#include <atomic>
#include <mutex>

// A worker of a processor's pool: runs one queued Command in its own thread.
// The work itself is the executor of the layer that does it (see execute()).
// The processor reads the outcome with getCommand() once the worker finished.
class DeviceRequestThread : public QThread
{
    Q_OBJECT

public:
    DeviceRequestThread();
    ~DeviceRequestThread() override;

    // Called in the GUI thread before the worker starts.
    void setCommand(Command command);
    // A copy of the worker's Command. The worker holds its Command while it
    // runs, so this waits for the run to end; processors call it after
    // finished().
    Command getCommand() const;
    // Asks the worker to stop: sets its own flag and the Command's cancel flag,
    // which every copy of the request shares and the device layer polls.
    void cancel();
    bool isCancelled() const;

signals:
    void notifyDeviceUpdates(Command command);
    void notifyRefresh(Command command);
    void notifyError(Command command);

protected:
    void run() override;

    // Runs the work of the Command's id in the worker's thread. The plain
    // worker does nothing: each layer's processor makes the worker of its
    // layer (DeviceWorker, DiscoveryWorker, DatabaseWorker), whose execute()
    // runs the executors of that layer's work. Tests override it to stand in
    // for them.
    virtual void execute();

    // The worker's own copy; only the worker's thread touches it while running.
    // An executor may assign a new Command to it: the cancel flag stays.
    HeldCommand command;

private:
    // Hands the Command over between the GUI thread and the worker: held by
    // run() for the whole run and by the accessors.
    mutable std::recursive_mutex commandMutex;
    // A copy made by setCommand, touched only by the GUI thread: it shares the
    // held Command's cancel flag, so cancel() never waits for the run's lock.
    Command cancelHandle;
    std::atomic<bool> cancelled{false};
};

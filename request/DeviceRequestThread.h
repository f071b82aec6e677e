#pragma once

#include "request/Command.h"

#include <QThread>

#include <atomic>
#include <mutex>

// A worker of a processor's pool: runs one queued Command in its own thread.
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

    // Runs the executor of the Command's id in the worker's thread. Executors
    // are members of this class; each one is added to the switch in the .cpp
    // file with the ids it serves. Tests override this to stand in for them.
    virtual void execute();

    // The executors: each runs in the worker's thread on `command`.
    void refreshDevice();
    void updateJPEGThumbnail();
    void setDHCPMode();
    void setNetworkSettings();
    void changeDeviceName();
    // The firmware call alone; processor tests stand in for it and keep what
    // the worker does after it.
    virtual void updateFirmware();
    void restartDevice();
    void restoreDevice();
    void applyScript();
    void checkDeviceCredentials();
    void addDiscoveredDevice();
    void markDevicesForRefresh();

    // How a re-read device was stored.
    enum class SaveOutcome
    {
        Stored,
        // The device answered at an address other than the stored one: it is
        // not this device any more, nothing was written.
        Moved,
        // The database refused; its code and text are in the Command.
        Failed
    };
    // Stores what a refresh read of the device over the stored row, under the
    // database lock: the user's group, smart-group marks and login stay as
    // stored, whatever changed them while the device was read.
    SaveOutcome verifyAndSaveDevice(Command &command);

    // A configuration or firmware request that ended "unreachable": the
    // device is pinged once; one that answers is reachable but did not serve
    // the request (status 4, 460). Done here so that the processor never
    // waits for it.
    void settleUnreachable();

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

#pragma once

#include "request/command/Command.h"

#include <QThread>

#include <atomic>

// The reachability sweep: one ICMP echo to each device of the current project
// that is online, in error, waiting for credentials or offline; devices that
// stopped answering are marked offline, offline devices that answer again are
// marked for a fresh read.
class UpdateDeviceStatus : public QThread
{
    Q_OBJECT

public:
    UpdateDeviceStatus();

    // Clears the stop flag and starts a sweep (a stop asked for before the
    // thread got going is never lost: the flag is not cleared on the thread).
    void startSweep();
    // The echoes in flight finish, no more start and their outcomes are
    // stored; the caller then waits for the thread.
    void stop();

signals:
    // A device was marked offline; the Command holds it as stored.
    void notifyStatusOffline(Command command);
    // An offline device answers again; the Command holds it with status 1.
    void notifyStatusOnline(Command command);

protected:
    void run() override;

private:
    // Whether a device of this status is pinged, and what its echo may change.
    static bool watchesForOffline(int status);
    // Each stores one transition when the device still has the status it was
    // pinged for; true when it is stored (the command then holds the device).
    bool markOffline(Command &command);
    bool markReturning(Command &command);

    std::atomic<bool> m_stop{false};
};

#pragma once

#include "request/command/Command.h"

#include <QMutex>
#include <QString>
#include <QStringList>
#include <QThread>

#include <atomic>

// Adds devices that the user names by address: one address, or every address
// of a range one after another with progress reports. Both run on this
// thread; the caller learns the end from finished().
class DeviceLocator : public QThread
{
    Q_OBJECT

public:
    DeviceLocator();

    // Stores the request, clears the cancel flag and the counters, and expands
    // the range of its argument string, which the next run works through. The
    // total and the first and last address are known from here on, so a stop
    // that comes before the thread has begun still reports them.
    void setCommand(Command command);
    // The next run adds the one address of the command's record instead.
    void setSingleCommand(Command command);
    // Sets the cancel flag and the stored request's cancel flag.
    void cancel();
    bool isCancelled() const { return m_cancelled.load(); }

    // The outcome of a single add: its result and the command it wrote.
    int singleResult() const { return m_singleResult.load(); }
    Command command() const;

    // Checks one address, asks the device for its description, decides
    // whether the program manages it and stores it. 0 when the device was
    // added (or a stored device took the new address).
    int addDeviceByIP(Command *command);

    // "total|found|not found" and "found|first address|last address".
    QString progressText() const;
    QString summaryText() const;

signals:
    void notifyDeviceManuallyDiscovered(Command command);
    void notifyManualDiscoveyUpdates();

protected:
    void run() override;

private:
    void store(Command command, bool single);
    void runRange();
    bool cancelledDuring(const Command *command) const;
    int failDeviceQuery(Command *command);

    mutable QMutex m_mutex; // the command, the addresses and the two address texts
    Command m_command;
    bool m_single = false;
    QStringList m_addresses;
    QString m_firstAddress;
    QString m_lastAddress;
    std::atomic<bool> m_cancelled{false};
    std::atomic<int> m_found{0};
    std::atomic<int> m_total{0};
    std::atomic<int> m_notFound{0};
    std::atomic<int> m_singleResult{0};
};

#pragma once

#include <QElapsedTimer>

#include <optional>

#include "request/command/ProcessorInterfaces.h"

#include <QHash>

// Keeps the device list current: re-reads a device after it was found,
// changed or came back (Refresh, 3), and fetches grid thumbnails
// (UpdateJPEGThumbnail, 47). Each request is a Command run by a worker; at
// most the string table's "MaxDeviceRefreshThreads" run at once. Everything
// here runs in the GUI thread.
class DeviceRefreshProcessor : public RefreshTarget
{
    Q_OBJECT

public:
    DeviceRefreshProcessor();

    int processRequest(Command &command) override;
    void connectWorker(QThread *worker) override;
    void disconnectWorker(QThread *worker) override;

    int workerLimit() const { return m_workerLimit; }

    // A result sent through the event queue shows, when it arrives, the
    // device's status, marks and group as stored then, with the values it
    // carries: the work that stored it may have been overtaken meanwhile (an
    // update made the device busy). Unchanged when the device cannot be read.
    static void takeStoredState(Command &command);

public slots:
    void processQueue() { EventNotifier::processQueue(m_workerLimit); }
    void threadFinished();
    void handleRefresh(Command command) override;
    void handleDeviceUpdates(Command command);

protected:
    // Its workers run the device executors.
    DeviceRequestThread *createWorker() override;

private:
    // 0 when the fetch is queued or already running (its one report, a
    // result, an error or a result naming no device, reaches the window);
    // the database's code when the device cannot be read.
    int queueThumbnailUpdates(Command command);

    int m_workerLimit;
    // What each running worker carries, noted when it starts: asking a
    // running worker for its Command would wait for its run to end.
    struct Started
    {
        int commandId = 0;
        int deviceId = 0;
    };
    QHash<QThread *, Started> m_started;

    // Promise, to the user looking at a row's preview: a picture fetched for
    // it (each fetch its own command 47, some 300 ms apart) is filed only
    // while a check of the device at the row's address (the check before a
    // change, DeviceWorker::confirmBeforeChange) has passed for that device
    // id and address. One verdict is kept: it is made by a fetch's worker,
    // and dropped when a fetch for another row comes, when a fetch fails or
    // names another device, or after VerdictMs; a fetch without it checks
    // first. Another device settles the row as the refresh does (status 4,
    // no picture) and files nothing.
    static constexpr qint64 VerdictMs = 10000;
    struct PictureVerdict
    {
        int deviceId = 0;
        QString address;
        QElapsedTimer age;
    };
    std::optional<PictureVerdict> m_verdict; // under queueMutex
};

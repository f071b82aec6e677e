#pragma once

#include "request/command/ProcessorInterfaces.h"

#include <QMap>
#include <QMultiHash>
#include <QStringList>

// The firmware commands: InitApp (1) makes the store folders, CloseApplication
// (2) stops the workers, UpdateFirmware (40) updates the firmware of chosen
// devices. For each device it reads the device, finds the local address that
// faces it, names the package from the device's model and the chosen version,
// and queues a worker that gives the device the package's and the manifest's
// URL on the file server and the version the package must bring. Updates run
// all at once or one device after another; the outcome of each worker is
// stored and reported in threadFinished().
//
// Argument of command 40, fields joined with "|": the N device ids, the mode
// word ("SEQUENTIAL"/"PARALLEL"), the N versions, an empty field, and the
// serial flag ("1"/"0").
class FirmwareRequestProcessor : public BackendProcessor
{
    Q_OBJECT

public:
    static constexpr int MaxWorkers = 50;

    FirmwareRequestProcessor();
    // Its devices are no longer being updated for the file server.
    ~FirmwareRequestProcessor() override;

    // 1, 2 and 40; every other id does nothing and gives 0.
    int processRequest(Command &command) override;
    // 0, or 450 when the argument has fewer than two fields (besides the flag).
    int processFirmwareUpdate(Command &command);
    // Prepares and queues the worker of target `index` of run `run`. False
    // when the target was not started (unknown device, package missing from
    // the store, failed write); that failure is logged and reported.
    bool updateDeviceFirmware(int run, int index, const Command &command);

    void connectWorker(QThread *worker) override;
    void disconnectWorker(QThread *worker) override;

    // The package URL and the manifest URL for a local address, the file
    // server's port and a package name, percent-encoded.
    static QStringList urlPair(const QString &localAddress, quint16 port,
                               const QString &programDirectory, const QString &packageName);

    // Runs of command 40 still being prepared or walked (tests).
    int runningSequences() const { return int(runs.size()); }

public slots:
    void threadFinished();
    void processQueue() { EventNotifier::processQueue(MaxWorkers); }

protected:
    // Its workers run the device executors (the firmware call).
    DeviceRequestThread *createWorker() override;

private:
    // One command 40: its fields and, when sequential, the next target.
    struct Run
    {
        QStringList fields;
        int pairCount = 0;
        bool serial = false;
        int nextIndex = 1;
        Command command;
    };

    // Starts the first target from `index` on that can be started; the run
    // ends when none is left.
    bool startNextTarget(int run, int index);
    // The end of a target's worker, once its outcome is taken: the worker
    // goes, and a sequential run starts its next target.
    void endTarget(DeviceRequestThread *worker, const Command &command);
    // The file server is told which addresses are being updated, from the
    // start of a device's worker until it has ended (or was stopped).
    void updateStarted(int deviceId, const QString &address);
    void updateEnded(int deviceId);
    void allUpdatesEnded();

    // Each command 40 keeps its own state, by run number (carried in the
    // header of its per-device Commands); a parallel run is dropped once its
    // targets are queued, a sequential one when its last target has started.
    QMap<int, Run> runs;
    int lastRun = 0;
    // The address each running worker's device was marked under, by device
    // id.
    QMultiHash<int, QString> updating;
};

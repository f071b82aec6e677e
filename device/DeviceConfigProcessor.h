#pragma once

#include "request/command/ProcessorInterfaces.h"
#include "request/command/PromisedAddresses.h"

#include <QHash>
#include <QMultiHash>
#include <QStringList>

#include <functional>
#include <memory>

// The request layer's processor for the commands that change a device:
// restart, factory reset, script upload, DHCP switch, new credentials, new
// addresses and the settings panel's network settings and name. Each request
// becomes one Command per device, prepared here in the GUI thread (the device
// is marked busy, an activity row written) and run by a worker; the outcome
// is stored by threadFinished(). At most 50 workers run at once.
class DeviceConfigProcessor : public RefreshSource
{
    Q_OBJECT

public:
    static constexpr int WorkerLimit = 50;

    // `record`: the addresses promised to moves, the program's own unless a
    // test hands another.
    explicit DeviceConfigProcessor(
        std::shared_ptr<PromisedAddresses> record = PromisedAddresses::program());
    // Keeps the addresses of moves whose worker had started (keepStartedMoves).
    ~DeviceConfigProcessor() override;

    int processRequest(Command &command) override;
    void connectWorker(QThread *worker) override;
    void disconnectWorker(QThread *worker) override;

    int restartDevice(Command &command);
    int restoreDevice(Command &command);
    int applyScript(Command &command);
    int setDHCPMode(Command &command);
    int updateDeviceCredential(Command &command);
    int assignIPAddress(Command &command);
    int setNetworkSettings(Command &command);

    // Whether a device of any project has this address.
    static bool isIPAddressInUse(const QString &address);
    // The addresses device `deviceId` at `ownAddress` cannot take, as read
    // now: those of the other devices of every project, and those
    // `promised` (address -> device id, PromisedAddresses::deviceIds) to
    // other devices' moves (Ipv4::StaticMove's heldElsewhere, which no
    // advice names). The processor passes its record, a worker the copy it
    // was made with.
    static std::function<bool(quint32)> heldByOtherDevices(const QString &ownAddress, int deviceId,
                                                           const QHash<quint32, int> &promised);

    // The addresses moves are to give (see PromisedAddresses), this login's
    // still queued or running and those kept from earlier ones: counted by its
    // own in-use checks, the settings panel's and Set IP Range's sweep.
    const PromisedAddresses &promisedAddresses() const { return *promised; }

public slots:
    void processQueue() { EventNotifier::processQueue(WorkerLimit); }
    void threadFinished();

protected:
    // Its workers run the device executors.
    DeviceRequestThread *createWorker() override;

private:
    // The handler of the request's command id.
    int prepareRequest(Command &command);
    // What a handler adds to the common preparation of one device.
    struct Preparation
    {
        // Answers true when the device is to be left as it is.
        std::function<bool(Command &)> leaveAlone;
        // The activity rows of the change: its worker writes them once the
        // change goes out to the row's own device.
        std::function<QList<ActivityRow>(const Command &)> activityRows;
    };
    // The device ids in `ids`, each read, marked busy, logged and queued.
    void prepareDevices(const Command &request, const QStringList &ids,
                        const Preparation &preparation);
    // Marks the device busy and stores it; false after a failure (reported).
    bool markBusy(Command &work);
    void queue(const Command &work);
    // The device cannot be read or stored: a 460 row and notifyError.
    void reportDeviceFailure(Command &work);
    // What the request being made answers for the device of `work` (see
    // Command::deviceAnswers); processRequest hands them to the request.
    void answer(const Command &work, DeviceAnswer::Kind kind);
    QList<DeviceAnswer> answers;
    // Refuses a request with 450 and `text`.
    static int refuseArguments(Command &command, const char *text);
    // Refuses one device's change: other-settings-failed, an error row.
    void refuseDeviceChange(Command &work, int code, const QString &text);
    // An activity row of the Device category, `detail` 0 for none.
    void logDeviceActivity(const Command &work, int subType, int detail, const QStringList &values);
    static QString deviceActivityText(int subType, int detail, const QStringList &values);
    // The same row, kept for the worker to write (ActivityRow), only when the
    // project audits `subType`.
    static QList<ActivityRow> auditedDeviceRow(const Command &work, int subType, int detail,
                                               const QStringList &values);
    // The activity rows of a move to a new address, per device id: the worker
    // probes that address (a single-device move) and checks the move again
    // before it sends anything, so the rows are written only when it did
    // not refuse (threadFinished).
    struct PendingActivity
    {
        int detail = 0;
        QStringList values;
    };
    QHash<int, QList<PendingActivity>> pendingMoveActivity;
    // The one state that outlives a request besides those rows, and the only
    // one that outlives the processor (PromisedAddresses): entered when a move
    // is stored busy and queued (promiseAddress); when threadFinished takes
    // its result, released, or kept for a device that accepted the address
    // and failed afterwards (settleAddress).
    std::shared_ptr<PromisedAddresses> promised;
    // The entries this processor made whose result it has not taken yet
    // (device id -> address).
    QMultiHash<int, quint32> madePromises;
    void promiseAddress(const Command &work, const DeviceInfo &stored);
    void releaseAddress(const Command &job);
    // Takes a move's result into the record: kept at `pendingAddress` when the
    // device accepted that address and the move failed afterwards, else
    // released; a move whose address step the device accepted lets go of the
    // addresses kept for that device's earlier moves.
    void settleAddress(const Command &job, const QString &pendingAddress);
    // The login ends (CloseApplication, or the processor goes): the entries of
    // moves still queued, which sent nothing, are released; those of moves
    // whose worker had started are kept, as no result of theirs is taken.
    void keepStartedMoves();
};

#pragma once

#include "request/command/ProcessorInterfaces.h"

#include <QHash>
#include <QMap>
#include <QSet>
#include <QString>
#include <QTimer>

class DeviceLocator;
class DiscoveryInterface;
class QEventLoop;
class UpdateDeviceStatus;

// The request layer's processor for discovery: the SSDP search and its
// answers (each becomes an add-device command, id 74, run by a worker), the
// polling timer that repeats the search and starts the reachability sweep, and
// the manual add of one address or a range. Everything here runs in the GUI
// thread.
class DiscoveryProcessor : public RefreshSource
{
    Q_OBJECT
    // True while a manual add runs (a range, or a single add whose request
    // waits); the main window holds off idle logout meanwhile.
    Q_PROPERTY(bool manualAddRunning READ manualAddRunning)

public:
    static constexpr int WorkerLimit = 20;
    static constexpr int StopWaitMs = 5000;

    DiscoveryProcessor();
    ~DiscoveryProcessor() override;

    int processRequest(Command &command) override;
    void connectWorker(QThread *worker) override;
    void disconnectWorker(QThread *worker) override;

    int addManualDevice(Command &command);
    int addManualDeviceWithLogin(Command &command);
    // Cancels the manual add and waits for it; the summary of the run it
    // stopped ("found|first address|last address"), also when the thread did
    // not end within the wait and was released.
    QString stopManualDiscovery();
    bool manualAddRunning() const;
    // How long a stop waits for the manual add's thread (nominal, through
    // Timing); a negative length waits until it ends.
    void setManualAddStopWaitMs(int nominalMs) { m_manualAddStopWaitMs = nominalMs; }

    // For tests and diagnostics.
    int pollingIntervalMs() const { return m_pollingTimer.interval(); }
    bool isPolling() const { return m_pollingTimer.isActive(); }
    QStringList seenAddresses() const { return m_seenAddresses.keys(); }
    QSet<QString> addsInFlight() const { return m_addsInFlight; }
    DiscoveryInterface *discoveryInterface() const { return m_discoveryInterface; }
    UpdateDeviceStatus *statusUpdater() const { return m_statusUpdater; }
    DeviceLocator *deviceLocator() const { return m_deviceLocator; }

public slots:
    void processQueue() { EventNotifier::processQueue(WorkerLimit); }
    void threadFinished();
    void pollingTimeout();
    void handleDeviceDiscovered(QString upnpData, QString sender);
    void handleDeviceManuallyDiscovered(Command command);
    void handleManualDiscoveyUpdates();
    void handleManualDiscoveryFinished();
    void handleStatusOffline(Command command);
    void handleStatusOnline(Command command);

protected:
    // Its workers run the discovery executor.
    DeviceRequestThread *createWorker() override;

private:
    void makeDeviceLocator();
    void makeStatusUpdater();
    void connectDeviceLocator();
    void disconnectDeviceLocator();
    int pollingIntervalForProject() const;
    bool refuseWhileAdding(Command &command);
    // Runs one address on the locator's thread and waits for it in a local
    // event loop, so the window keeps painting; no lock is held meanwhile.
    int runSingleAdd(Command &command);
    void stopStatusUpdater();
    void rebuildAddsInFlight();

    // Built in this order, destroyed in the reverse one.
    DeviceLocator *m_deviceLocator = nullptr;
    UpdateDeviceStatus *m_statusUpdater = nullptr;
    QTimer m_pollingTimer;
    DiscoveryInterface *m_discoveryInterface = nullptr;

    QMap<QString, QString> m_seenAddresses;
    // Addresses whose add-device command is queued or running, and the
    // address each running worker carries.
    QSet<QString> m_addsInFlight;
    QHash<QThread *, QString> m_workerAddress;

    bool m_rangeReported = false; // the range's reports reach the window
    QEventLoop *m_singleAddLoop = nullptr;
    bool m_singleAddAbandoned = false;
    bool m_tickHeldBack = false;
    int m_manualAddStopWaitMs = StopWaitMs;
};

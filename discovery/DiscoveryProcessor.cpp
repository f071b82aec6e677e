#include "discovery/DiscoveryProcessor.h"

#include "app/base/DeviceUrl.h"
#include "app/base/TableText.h"
#include "app/base/Timing.h"
#include "app/services/GeneralUtilities.h"
#include "database/AuditLog.h"
#include "database/DeviceAdmission.h"
#include "device/DeviceRefreshProcessor.h"
#include "discovery/DeviceLocator.h"
#include "discovery/DiscoveryInterface.h"
#include "discovery/DiscoveryWorker.h"
#include "discovery/UpdateDeviceStatus.h"
#include "request/command/CommandId.h"
#include "request/command/Enumerations.h"
#include "request/command/ThreadStop.h"

#include <QEventLoop>
#include <QMutexLocker>
#include <QUrl>

namespace {

constexpr int MinuteMs = 60000;

// The trimmed value of the first header of that name (case ignored).
QString headerValue(const QString &answer, const QString &name)
{
    const QStringList lines = answer.split(QLatin1Char('\n'));
    for (int i = 1; i < lines.size(); ++i) {
        const int colon = lines[i].indexOf(QLatin1Char(':'));
        if (colon > 0 && lines[i].left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return lines[i].mid(colon + 1).trimmed();
    }
    return QString();
}

void setManualAddError(Command &command, const QString &text)
{
    command.setError(ErrorCode::InvalidArgument, ModuleType::Processing, text);
}

} // namespace

DiscoveryProcessor::DiscoveryProcessor()
{
    makeDeviceLocator();
    makeStatusUpdater();
    m_discoveryInterface = new DiscoveryInterface;
    connect(this, &EventNotifier::queueFilled, this, &DiscoveryProcessor::processQueue);
    connect(&m_pollingTimer, &QTimer::timeout, this, &DiscoveryProcessor::pollingTimeout);
}

DiscoveryProcessor::~DiscoveryProcessor()
{
    disconnect(m_statusUpdater, nullptr, this, nullptr);
    disconnect(m_deviceLocator, nullptr, this, nullptr);
    m_pollingTimer.stop();
    delete m_discoveryInterface; // stops the search
    stopStatusUpdater();
    delete m_statusUpdater;
    stopManualDiscovery();
    delete m_deviceLocator;
    stopAllThreads();
}

void DiscoveryProcessor::makeDeviceLocator()
{
    m_deviceLocator = new DeviceLocator;
}

void DiscoveryProcessor::makeStatusUpdater()
{
    m_statusUpdater = new UpdateDeviceStatus;
    connect(m_statusUpdater, &UpdateDeviceStatus::notifyStatusOffline, this,
            &DiscoveryProcessor::handleStatusOffline);
    connect(m_statusUpdater, &UpdateDeviceStatus::notifyStatusOnline, this,
            &DiscoveryProcessor::handleStatusOnline);
}

void DiscoveryProcessor::connectDeviceLocator()
{
    m_rangeReported = true;
    connect(m_deviceLocator, &DeviceLocator::notifyDeviceManuallyDiscovered, this,
            &DiscoveryProcessor::handleDeviceManuallyDiscovered, Qt::UniqueConnection);
    connect(m_deviceLocator, &DeviceLocator::notifyManualDiscoveyUpdates, this,
            &DiscoveryProcessor::handleManualDiscoveyUpdates, Qt::UniqueConnection);
    connect(m_deviceLocator, &QThread::finished, this,
            &DiscoveryProcessor::handleManualDiscoveryFinished, Qt::UniqueConnection);
}

void DiscoveryProcessor::disconnectDeviceLocator()
{
    // Reports the locator queued before this are dropped when they arrive.
    m_rangeReported = false;
    disconnect(m_deviceLocator, &DeviceLocator::notifyDeviceManuallyDiscovered, this,
               &DiscoveryProcessor::handleDeviceManuallyDiscovered);
    disconnect(m_deviceLocator, &DeviceLocator::notifyManualDiscoveyUpdates, this,
               &DiscoveryProcessor::handleManualDiscoveyUpdates);
    disconnect(m_deviceLocator, &QThread::finished, this,
               &DiscoveryProcessor::handleManualDiscoveryFinished);
}

int DiscoveryProcessor::pollingIntervalForProject() const
{
    // A zero interval would restart the search without pause.
    const int minutes = qMax(1, GeneralUtilities::projectParameters().pollingDuration());
    return Timing::ms(minutes * MinuteMs);
}

int DiscoveryProcessor::processRequest(Command &command)
{
    switch (command.commandId()) {
    case CommandId::InitApp:
        connect(m_discoveryInterface, &DiscoveryInterface::notifyDeviceDiscovered, this,
                &DiscoveryProcessor::handleDeviceDiscovered, Qt::UniqueConnection);
        m_seenAddresses.clear();
        m_discoveryInterface->startDiscovery();
        m_pollingTimer.start(pollingIntervalForProject());
        return 0;
    case CommandId::CloseApplication:
        disconnect(m_discoveryInterface, &DiscoveryInterface::notifyDeviceDiscovered, this,
                   &DiscoveryProcessor::handleDeviceDiscovered);
        m_discoveryInterface->stopDiscovery();
        m_pollingTimer.stop();
        m_tickHeldBack = false;
        stopStatusUpdater();
        stopManualDiscovery();
        stopAllThreads();
        m_workerAddress.clear();
        rebuildAddsInFlight();
        return 0;
    case CommandId::Refresh:
        m_seenAddresses.clear();
        m_discoveryInterface->restartDiscovery();
        return 0;
    case CommandId::AddManualDevice:
        return addManualDevice(command);
    case CommandId::SetProjectParameters: {
        const int interval = pollingIntervalForProject();
        if (interval != m_pollingTimer.interval()) {
            const bool active = m_pollingTimer.isActive();
            m_pollingTimer.stop();
            m_pollingTimer.setInterval(interval);
            if (active)
                m_pollingTimer.start();
        }
        return 0;
    }
    case CommandId::StopAddManualDevice: {
        const QString summary = stopManualDiscovery();
        emit notifyErrorLog();
        emit notifyManualDiscovery(summary);
        return 0;
    }
    case CommandId::AddManualDeviceWithLogin:
        return addManualDeviceWithLogin(command);
    default:
        return 0;
    }
}

void DiscoveryProcessor::connectWorker(QThread *worker)
{
    connect(worker, &QThread::finished, this, &DiscoveryProcessor::threadFinished);
    if (auto *deviceWorker = qobject_cast<DeviceRequestThread *>(worker))
        m_workerAddress.insert(worker,
                               deviceWorker->getCommand().deviceRecord().deviceInfo().ipAddress());
}

void DiscoveryProcessor::disconnectWorker(QThread *worker)
{
    disconnect(worker, &QThread::finished, this, &DiscoveryProcessor::threadFinished);
    const auto found = m_workerAddress.constFind(worker);
    if (found != m_workerAddress.constEnd()) {
        m_addsInFlight.remove(*found);
        m_workerAddress.erase(found);
    }
}

void DiscoveryProcessor::rebuildAddsInFlight()
{
    QMutexLocker lock(&queueMutex);
    m_addsInFlight.clear();
    for (const Command &queued : std::as_const(commandQueue))
        m_addsInFlight.insert(queued.deviceRecord().deviceInfo().ipAddress());
    for (const QString &address : std::as_const(m_workerAddress))
        m_addsInFlight.insert(address);
}

void DiscoveryProcessor::threadFinished()
{
    DeviceRequestThread *worker = finishedWorker(sender());
    if (!worker)
        return;
    Command command;
    {
        QMutexLocker lock(&queueMutex);
        command = worker->getCommand();
    }
    if (command.deviceId() != 0) {
        emit notifyEvent(command);
        emit notifyRefresh(command);
        emit notifyActivityLog();
    }
    removeFinishedThread(worker);
}

void DiscoveryProcessor::pollingTimeout()
{
    // A single add waits in a local event loop: the tick is run when it ends,
    // so no search answer starts an add of the same device meanwhile.
    if (m_singleAddLoop) {
        m_tickHeldBack = true;
        return;
    }
    m_seenAddresses.clear();
    m_discoveryInterface->restartDiscovery();
    if (!m_statusUpdater->isRunning())
        m_statusUpdater->startSweep();
}

void DiscoveryProcessor::handleDeviceDiscovered(QString upnpData, QString sender)
{
    if (m_seenAddresses.contains(sender))
        return;
    m_seenAddresses.insert(sender, upnpData);

    // The description is fetched, with the project's login, only from the
    // device that answered: LOCATION must name the sender by its address.
    const QString location = headerValue(upnpData, QStringLiteral("LOCATION"));
    if (!DeviceUrl::namesDevice(location, sender))
        return;
    const QUrl url(location, QUrl::StrictMode);

    Command command;
    command.setCommandId(CommandId::AddDiscoveredDevice);
    DeviceAdmission::setTarget(command, sender);
    DeviceRecord record = command.deviceRecord();
    DeviceInfo info = record.deviceInfo();
    info.setXmlUrl(location);
    record.setDeviceInfo(info);
    DeviceConnection connection = record.connection();
    connection.setPortNo(qMax(0, url.port(0)));
    record.setConnection(connection);
    record.setSource(DeviceSource::SsdpSearch);
    DeviceAdmission::markNewlyFound(record);
    command.setDeviceRecord(record);

    if (m_addsInFlight.contains(sender))
        return; // queued or running since an earlier period
    m_addsInFlight.insert(sender);
    addToQueue(command);
    emit queueFilled();
}

void DiscoveryProcessor::handleDeviceManuallyDiscovered(Command command)
{
    if (command.deviceId() == 0)
        return;
    emit notifyEvent(command);
    emit notifyRefresh(command);
    if (command.deviceRecord().source() != DeviceSource::ManualDiscovery)
        return;
    const QStringList flags = AuditLog::auditingPreferences(command, Enumerations::Device);
    if (!AuditLog::isAudited(flags, Enumerations::Device, DeviceActivity::Addition))
        return;
    const DeviceInfo info = command.deviceRecord().deviceInfo();
    const QString text = tableText(TextSection::ActivityLogText, "Activity36")
                             .arg(info.modelName(), info.macAddress());
    AuditLog::logActivity(command, Enumerations::Device, text);
    emit notifyActivityLog();
}

void DiscoveryProcessor::handleManualDiscoveyUpdates()
{
    if (!m_rangeReported)
        return;
    emit notifyErrorLog();
    emit notifySearchUpdates(m_deviceLocator->progressText());
}

void DiscoveryProcessor::handleManualDiscoveryFinished()
{
    if (!m_rangeReported)
        return;
    disconnectDeviceLocator();
    emit notifyErrorLog();
    emit notifyManualDiscovery(m_deviceLocator->summaryText());
}

void DiscoveryProcessor::handleStatusOffline(Command command)
{
    // Marked offline by the sweep's thread; an update may have made the
    // device busy since.
    DeviceRefreshProcessor::takeStoredState(command);
    emit notifyEvent(command);
    emit notifyErrorLog();
}

void DiscoveryProcessor::handleStatusOnline(Command command)
{
    emit notifyRefresh(command);
}

bool DiscoveryProcessor::manualAddRunning() const
{
    return m_singleAddLoop || m_deviceLocator->isRunning();
}

bool DiscoveryProcessor::refuseWhileAdding(Command &command)
{
    if (!manualAddRunning())
        return false;
    setManualAddError(command, tableText(TextSection::ControllerModule, "ManualAddRunning"));
    return true;
}

int DiscoveryProcessor::addManualDevice(Command &command)
{
    const QStringList parts = FieldList::split(command.arguments());
    if (parts.size() < 2 || parts[0].isEmpty() || parts[1].isEmpty()) {
        setManualAddError(command, QStringLiteral("Invalid Arguments"));
        return ErrorCode::InvalidArgument;
    }
    if (refuseWhileAdding(command))
        return ErrorCode::InvalidArgument;
    if (parts[0] != parts[1]) {
        m_deviceLocator->setCommand(command);
        connectDeviceLocator();
        m_deviceLocator->start(QThread::InheritPriority);
        return 0;
    }
    DeviceAdmission::setTarget(command, parts[0]);
    return runSingleAdd(command);
}

int DiscoveryProcessor::addManualDeviceWithLogin(Command &command)
{
    const QStringList parts = FieldList::split(command.arguments());
    if (parts.size() < 4 || parts[0].isEmpty() || parts[1].isEmpty() || parts[2].isEmpty() ||
        parts[3].isEmpty()) {
        setManualAddError(command, QStringLiteral("Invalid Arguments"));
        return ErrorCode::InvalidArgument;
    }
    if (refuseWhileAdding(command))
        return ErrorCode::InvalidArgument;
    // The second field is not used: one address is added.
    DeviceAdmission::setTarget(command, parts[0], parts[2], parts[3]);
    return runSingleAdd(command);
}

int DiscoveryProcessor::runSingleAdd(Command &command)
{
    DeviceLocator *locator = m_deviceLocator;
    locator->setSingleCommand(command);
    QEventLoop loop;
    m_singleAddLoop = &loop;
    m_singleAddAbandoned = false;
    connect(locator, &QThread::finished, &loop, &QEventLoop::quit);
    locator->start(QThread::InheritPriority);
    loop.exec();
    m_singleAddLoop = nullptr;

    int result = ErrorCode::InvalidArgument;
    // A locator that was cut loose deletes itself: it is not asked again.
    bool cancelled = m_singleAddAbandoned;
    if (!m_singleAddAbandoned) {
        disconnect(locator, &QThread::finished, &loop, &QEventLoop::quit);
        const Command outcome = locator->command();
        command.setDeviceRecord(outcome.deviceRecord());
        command.setErrorInfo(outcome.errorInfo());
        command.setResult(outcome.result());
        result = locator->singleResult();
        cancelled = locator->isCancelled();
    }
    // A stopped add leaves no error row and no reason of the device's; the
    // caller still learns that the device was not added, and why.
    if (result != 0 && cancelled)
        setManualAddError(command, tableText(TextSection::ControllerModule, "ManualAddCancelled"));
    if (result == 0)
        handleDeviceManuallyDiscovered(command);
    else
        emit notifyErrorLog();

    if (m_tickHeldBack) {
        m_tickHeldBack = false;
        QTimer::singleShot(0, this, &DiscoveryProcessor::pollingTimeout);
    }
    return result;
}

QString DiscoveryProcessor::stopManualDiscovery()
{
    disconnectDeviceLocator();
    m_deviceLocator->cancel();
    // Read before the wait: a locator that is released deletes itself when it
    // ends, and its successor knows nothing of the run.
    const QString summary = m_deviceLocator->summaryText();
    const QDeadlineTimer deadline = m_manualAddStopWaitMs < 0
                                        ? QDeadlineTimer(QDeadlineTimer::Forever)
                                        : QDeadlineTimer(Timing::ms(m_manualAddStopWaitMs));
    if (waitOrRelease(m_deviceLocator, deadline, QStringLiteral("Manual add thread")))
        return m_deviceLocator->summaryText();
    makeDeviceLocator();
    if (m_singleAddLoop) {
        m_singleAddAbandoned = true;
        m_singleAddLoop->quit();
    }
    return summary;
}

void DiscoveryProcessor::stopStatusUpdater()
{
    m_statusUpdater->stop();
    if (!waitOrRelease(m_statusUpdater, QDeadlineTimer(Timing::ms(StopWaitMs)),
                       QStringLiteral("Reachability sweep")))
        makeStatusUpdater();
}

DeviceRequestThread *DiscoveryProcessor::createWorker()
{
    return new DiscoveryWorker;
}

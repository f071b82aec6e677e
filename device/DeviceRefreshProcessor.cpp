#include "device/DeviceRefreshProcessor.h"

#include "app/base/Timing.h"
#include "app/services/GeneralUtilities.h"
#include "database/AuditLog.h"
#include "database/DatabaseController.h"
#include "device/DeviceWorker.h"
#include "request/command/CommandId.h"
#include "request/command/Enumerations.h"

DeviceRefreshProcessor::DeviceRefreshProcessor()
    : m_workerLimit(GeneralUtilities::getMaxDeviceRefreshThreads())
{
    connect(this, &EventNotifier::queueFilled, this, &DeviceRefreshProcessor::processQueue);
}

int DeviceRefreshProcessor::processRequest(Command &command)
{
    switch (command.commandId()) {
    case CommandId::InitApp:
    case CommandId::Refresh:
    case CommandId::RefreshDevice:
        emit queueFilled();
        break;
    case CommandId::CloseApplication:
        stopAllThreads();
        break;
    case CommandId::UpdateJPEGThumbnail:
        return queueThumbnailUpdates(command);
    default:
        break;
    }
    return 0;
}

void DeviceRefreshProcessor::connectWorker(QThread *worker)
{
    connect(worker, &QThread::finished, this, &DeviceRefreshProcessor::threadFinished);
    if (auto *deviceWorker = qobject_cast<DeviceRequestThread *>(worker)) {
        connect(deviceWorker, &DeviceRequestThread::notifyDeviceUpdates, this,
                &DeviceRefreshProcessor::handleDeviceUpdates);
        // Not started yet: its Command is free to read.
        const Command command = deviceWorker->getCommand();
        m_started.insert(worker, {command.commandId(), command.deviceId()});
        // A preview fetch of the row whose device was checked lately fetches
        // without checking again.
        auto *fetcher = qobject_cast<DeviceWorker *>(worker);
        if (fetcher && command.commandId() == CommandId::UpdateJPEGThumbnail && m_verdict &&
            m_verdict->deviceId == command.deviceId() &&
            m_verdict->address == command.deviceRecord().deviceInfo().ipAddress() &&
            m_verdict->age.isValid() && m_verdict->age.elapsed() < Timing::ms(VerdictMs))
            fetcher->setDeviceConfirmed(true);
    }
}

void DeviceRefreshProcessor::disconnectWorker(QThread *worker)
{
    disconnect(worker, &QThread::finished, this, &DeviceRefreshProcessor::threadFinished);
    if (auto *deviceWorker = qobject_cast<DeviceRequestThread *>(worker))
        disconnect(deviceWorker, &DeviceRequestThread::notifyDeviceUpdates, this,
                   &DeviceRefreshProcessor::handleDeviceUpdates);
    m_started.remove(worker);
}

void DeviceRefreshProcessor::handleRefresh(Command command)
{
    command.setCommandId(CommandId::Refresh);
    addToQueue(command);
    // Devices read at start wait for InitApp, so that their refreshes begin
    // once the whole list is shown.
    if (command.deviceRecord().source() != DeviceSource::LoadedAtStart)
        emit queueFilled();
}

// A refresh's result reaches the window after the worker stored it, through
// the event queue: meanwhile another work may have made the device busy (an
// update began, status 6) or settled it. The window shows the status and
// marks stored now, not those the worker stored then; the values it read
// stay. Also the group the user chose while the device was read is kept.
// Unchanged when the device cannot be read (removed meanwhile).
void DeviceRefreshProcessor::takeStoredState(Command &command)
{
    Command stored = command;
    if (DatabaseController().getDevice(stored) != 0)
        return;
    const DeviceRecord now = stored.deviceRecord();
    DeviceRecord record = command.deviceRecord();
    record.setGroupName(now.groupName());
    record.setNoGroup(now.noGroup());
    record.setStatus(now.status());
    if (record.isOffline() != now.isOffline())
        record.setOffline(now.isOffline());
    record.setIsFirmwareUpdateFailed(now.isFirmwareUpdateFailed());
    record.setIsDeviceConfigureFailed(now.isDeviceConfigureFailed());
    record.setIsOtherSettingsFailed(now.isOtherSettingsFailed());
    record.setIsProblemDevice(now.isProblemDevice());
    command.setDeviceRecord(record);
}

void DeviceRefreshProcessor::handleDeviceUpdates(Command command)
{
    if (command.deviceId() == 0)
        return;
    takeStoredState(command);
    emit notifyEvent(command);
}

int DeviceRefreshProcessor::queueThumbnailUpdates(Command command)
{
    const int deviceId = command.arguments().toInt();
    {
        QMutexLocker lock(&queueMutex);
        for (auto it = m_started.cbegin(); it != m_started.cend(); ++it)
            if (it->commandId == CommandId::UpdateJPEGThumbnail && it->deviceId == deviceId)
                return 0; // being fetched already: that fetch's report answers this one too
    }
    command.setDeviceId(deviceId);
    // Refused, not queued: the caller waits for no report.
    if (const int code = DatabaseController().getDevice(command))
        return code;
    {
        // Another row chosen: the verdict of the one before is gone.
        QMutexLocker lock(&queueMutex);
        if (m_verdict && m_verdict->deviceId != deviceId)
            m_verdict.reset();
    }
    command.setCommandId(CommandId::UpdateJPEGThumbnail);
    addToQueue(command);
    emit queueFilled();
    return 0;
}

void DeviceRefreshProcessor::threadFinished()
{
    DeviceRequestThread *worker = finishedWorker(sender());
    if (!worker)
        return;
    QMutexLocker lock(&queueMutex);
    Command command = worker->getCommand();
    if (command.commandId() == CommandId::UpdateJPEGThumbnail) {
        // The verdict lives on only with a picture filed under it.
        const auto *fetcher = qobject_cast<DeviceWorker *>(worker);
        const bool filed = fetcher && fetcher->deviceConfirmed() && command.deviceId() != 0 &&
                           command.errorInfo().code() == 0;
        // A fresh check starts the verdict anew; a fetch under a handed one
        // keeps its age.
        if (!filed)
            m_verdict.reset();
        else if (fetcher->deviceCheckedHere())
            m_verdict = PictureVerdict{
                command.deviceId(), command.deviceRecord().deviceInfo().ipAddress(), {}};
        if (m_verdict && !m_verdict->age.isValid())
            m_verdict->age.start();
    }
    if (command.deviceId() == 0 && command.commandId() == CommandId::UpdateJPEGThumbnail) {
        // A fetch with nothing to show still ends in a report: the window
        // sends the next one only after the last one was answered.
        emit notifyEvent(command);
    } else if (command.deviceId() == 0) {
        // A refresh whose row was moved or removed meanwhile shows the grid
        // nothing; an error row it wrote is still listed.
        if (command.errorInfo().code() != 0)
            emit notifyErrorLog();
    } else {
        if (command.commandId() != CommandId::UpdateJPEGThumbnail)
            takeStoredState(command);
        const int code = command.errorInfo().code();
        if (code == ErrorCode::StatementFailed || code == ErrorCode::DatabaseNotOpen) {
            AuditLog::logDeviceDetailsInaccessible(command);
            emit notifyError(command);
        } else if (code != 0) {
            emit notifyErrorLog();
            emit notifyEvent(command);
        } else {
            emit notifyEvent(command);
        }
    }
    removeFinishedThread(worker);
}

DeviceRequestThread *DeviceRefreshProcessor::createWorker()
{
    return new DeviceWorker;
}

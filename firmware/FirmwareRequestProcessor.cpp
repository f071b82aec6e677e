#include "firmware/FirmwareRequestProcessor.h"

#include "app/base/AppPaths.h"
#include "app/base/TableText.h"
#include "app/services/GeneralUtilities.h"
#include "database/AuditLog.h"
#include "database/DatabaseController.h"
#include "device/DeviceWorker.h"
#include "firmware/FirmwarePackages.h"
#include "firmware/FirmwareStore.h"
#include "firmware/FirmwareUpgradeServer.h"
#include "firmware/UpdatedAddresses.h"
#include "request/command/CommandId.h"
#include "request/command/DeviceOutcome.h"
#include "request/command/Enumerations.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QMutexLocker>
#include <QUrl>

namespace {
const QString DomeModel = QStringLiteral("Kestrix-NX");

// A row of the error log for a device, with the time it happened.
void logError(Command &command, int code, const QString &description, int module)
{
    ErrorInfo error = command.errorInfo();
    error.setCode(code);
    error.setDescription(description);
    error.setModuleTypeId(module);
    if (error.errorDateTime().isEmpty())
        error.setErrorDateTime(currentTimeStamp());
    command.setErrorInfo(error);
    DatabaseController().insertErrorLog(command);
}
} // namespace

FirmwareRequestProcessor::FirmwareRequestProcessor()
{
    connect(this, &EventNotifier::queueFilled, this, &FirmwareRequestProcessor::processQueue);
}

FirmwareRequestProcessor::~FirmwareRequestProcessor()
{
    stopAllThreads();
    allUpdatesEnded();
}

void FirmwareRequestProcessor::updateStarted(int deviceId, const QString &address)
{
    QMutexLocker lock(&queueMutex);
    UpdatedAddresses::begin(address);
    updating.insert(deviceId, address);
}

void FirmwareRequestProcessor::updateEnded(int deviceId)
{
    QMutexLocker lock(&queueMutex);
    const auto marked = updating.find(deviceId);
    if (marked == updating.end())
        return;
    UpdatedAddresses::end(marked.value());
    updating.erase(marked);
}

void FirmwareRequestProcessor::allUpdatesEnded()
{
    QMutexLocker lock(&queueMutex);
    for (const QString &address : std::as_const(updating))
        UpdatedAddresses::end(address);
    updating.clear();
}

void FirmwareRequestProcessor::connectWorker(QThread *worker)
{
    connect(worker, &QThread::finished, this, &FirmwareRequestProcessor::threadFinished);
    // Called as the worker starts: from now on its device may fetch, so its
    // address gets a share of the file server. A queued update fetches
    // nothing and holds no share, so the shares never outnumber the workers.
    if (const auto *device = qobject_cast<DeviceRequestThread *>(worker)) {
        const Command command = device->getCommand();
        updateStarted(command.deviceId(), command.deviceRecord().deviceInfo().ipAddress());
    }
}

void FirmwareRequestProcessor::disconnectWorker(QThread *worker)
{
    disconnect(worker, &QThread::finished, this, &FirmwareRequestProcessor::threadFinished);
}

int FirmwareRequestProcessor::processRequest(Command &command)
{
    switch (command.commandId()) {
    case CommandId::InitApp:
        // Failures are not reported: the store then simply lists nothing.
        for (const QString &folder : {AppPaths::firmwareFolder(), AppPaths::archiveFolder()})
            if (!QFileInfo::exists(folder))
                QDir().mkdir(folder);
        return 0;
    case CommandId::CloseApplication:
        stopAllThreads();
        runs.clear();
        allUpdatesEnded();
        return 0;
    case CommandId::UpdateFirmware:
        return processFirmwareUpdate(command);
    default:
        return 0;
    }
}

int FirmwareRequestProcessor::processFirmwareUpdate(Command &command)
{
    QStringList fields = command.arguments().split(QLatin1Char('|'));
    const bool serial = fields.takeLast().toInt() != 0;
    if (fields.size() < 2)
        return ErrorCode::ArgumentMismatch;
    QMutexLocker lock(&queueMutex);
    const int run = ++lastRun;
    Run &state = runs[run];
    state.fields = fields;
    // N ids, the mode word, N versions and an empty field: the last pair (mode
    // word, empty field) is no target.
    state.pairCount = int(fields.size()) / 2;
    state.serial = serial;
    state.command = command;
    if (serial) {
        startNextTarget(run, 0);
        return 0;
    }
    for (int index = 0; index < state.pairCount - 1; ++index)
        updateDeviceFirmware(run, index, command);
    runs.remove(run);
    return 0;
}

bool FirmwareRequestProcessor::startNextTarget(int run, int index)
{
    QMutexLocker lock(&queueMutex);
    for (int i = index;; ++i) {
        const auto state = runs.constFind(run);
        if (state == runs.cend())
            return false;
        if (i >= state->pairCount - 1) {
            runs.remove(run);
            return false;
        }
        runs[run].nextIndex = i + 1;
        // A target that cannot start is reported, and the next one starts.
        if (updateDeviceFirmware(run, i, runs[run].command))
            return true;
    }
}

bool FirmwareRequestProcessor::updateDeviceFirmware(int run, int index, const Command &request)
{
    const auto found = runs.constFind(run);
    if (found == runs.cend() || index >= found->pairCount - 1)
        return false;
    const Run state = *found;

    Command command = request;
    command.renewCancelToken();
    CommandHeader header = command.header();
    header.setReserved(run);
    command.setHeader(header);
    command.setDeviceId(state.fields[index].toInt());
    const QString version = state.fields.value(index + state.pairCount);

    DatabaseController database;
    if (database.getDevice(command) != 0) {
        AuditLog::logDeviceDetailsInaccessible(command);
        emit notifyError(command);
        emit notifyErrorLog();
        return false;
    }
    const DeviceInfo info = command.deviceRecord().deviceInfo();
    const QString model = info.modelName();
    const QString package = FirmwareStore::packageName(model, version);
    const QString expected = FirmwarePackages::storedVersion(package, false);
    // The device would fetch nothing, or could not tell whether it installed
    // the package: such a package is never sent.
    if (expected.isEmpty() || !FirmwarePackages::isComplete(AppPaths::firmwareFolder(),
                                                            package + QStringLiteral(".ppm"))) {
        logError(command, ErrorCode::InvalidArgument,
                 tableText(TextSection::ControllerModule, "FirmwarePackageNotInStore")
                     .arg(package + QStringLiteral(".ppm")),
                 ModuleType::Processing);
        emit notifyError(command);
        emit notifyErrorLog();
        return false;
    }

    const int port = command.deviceRecord().connection().portNo();
    const QString localAddress = GeneralUtilities::getLocalIPAddressForDevice(
        info.ipAddress(), quint16(port == 0 ? 80 : port));
    if (database.updateDeviceWith(command, [](DeviceRecord &record) {
            record.setStatus(DeviceStatus::OperationRunning);
        }) != 0) {
        AuditLog::logDeviceDetailsInaccessible(command);
        emit notifyError(command);
        emit notifyErrorLog();
        return false;
    }
    if (state.serial)
        emit notifySerialUpdateDeviceIP(info.ipAddress());

    const quint16 serverPort = FirmwareUpgradeServer::listeningPort();
    const QStringList urls =
        urlPair(localAddress, serverPort ? serverPort : 13007, AppPaths::directory(), package);
    command.setArguments(urls.join(QLatin1Char('|')) + QLatin1Char('|') + expected);
    command.setResult(QString());

    const QStringList flags = AuditLog::auditingPreferences(command, Enumerations::Device);
    if (flags.value(0) == QLatin1String("1")) {
        const QString newVersion =
            model == DomeModel && !version.contains(QLatin1Char('.')) &&
                    !version.contains(QLatin1Char('_'))
                ? FirmwarePackages::storedVersion(QStringLiteral("KSNX_DomeFW_") + version, false)
                : GeneralUtilities::normalizeFirmwareVersion(version);
        const QString text =
            tableText(
                TextSection::ActivityLogText,
                Enumerations::activityKey(Enumerations::Device, DeviceActivity::FirmwareUpdate))
                .arg(GeneralUtilities::normalizeFirmwareVersion(info.firmwareVersion()), newVersion,
                     model, info.macAddress());
        // Written by the worker once the update goes out to the row's own
        // device.
        command.setActivityRows({AuditLog::activityRow(Enumerations::Device, text)});
    }
    addToQueue(command);
    emit queueFilled();
    return true;
}

QStringList FirmwareRequestProcessor::urlPair(const QString &localAddress, quint16 port,
                                              const QString &programDirectory,
                                              const QString &packageName)
{
    // Every part is percent-encoded on its own, so that "#", "?", "%" or a
    // blank in a name or folder stays inside its part.
    const auto encoded = [](const QString &text) {
        return QString::fromLatin1(QUrl::toPercentEncoding(text, "/:"));
    };
    const QString server = QStringLiteral("http://%1:%2/").arg(localAddress).arg(port);
    const QString store = programDirectory + QStringLiteral("/Firmware");
    const QString package = server + encoded(packageName + QStringLiteral(".ppm")) +
                            QStringLiteral("?filePath=") + encoded(store);
    const QString manifest = server + QStringLiteral("Manifest.xml?filePath=") +
                             encoded(store + QLatin1Char('/') + packageName);
    return {QUrl::fromEncoded(package.toLatin1(), QUrl::StrictMode).toString(QUrl::FullyEncoded),
            QUrl::fromEncoded(manifest.toLatin1(), QUrl::StrictMode).toString(QUrl::FullyEncoded)};
}

void FirmwareRequestProcessor::threadFinished()
{
    QMutexLocker lock(&queueMutex);
    DeviceRequestThread *worker = finishedWorker(sender());
    if (!worker)
        return;
    Command command = worker->getCommand();
    updateEnded(command.deviceId());
    // Another device answered before the update was sent (nothing went out)
    // or where it ended: its version confirms nothing of this row, and its address is not this
    // device's. The worker settled the row and wrote its error row; nothing of the outcome is
    // stored here.
    if (!command.activityRows().isEmpty())
        emit notifyActivityLog(); // the worker wrote them as the update went out
    if (workAnsweredByOtherDevice(command)) {
        emit notifyErrorLog();
        emit notifyEvent(command);
        endTarget(worker, command);
        return;
    }
    // A device that ended offline was pinged by its worker already: one
    // that answered came back as status 4 with 460.
    int status = command.deviceRecord().status();
    const QString address = command.deviceRecord().deviceInfo().ipAddress();
    ErrorInfo error = command.errorInfo();
    const QString result = command.result();
    QString firmware, newAddress;
    if (command.commandId() == CommandId::UpdateFirmware && error.code() == 0) {
        const QStringList fields = result.split(QLatin1Char('|'));
        firmware = GeneralUtilities::normalizeFirmwareVersion(fields[0]);
        if (firmware.isEmpty())
            firmware = fields[0].trimmed();
        newAddress = fields.value(1);
        // A call that reports success must name the version it brought.
        if (firmware.isEmpty()) {
            error.setCode(ErrorCode::DeviceDetailsInaccessible);
            error.setDescription(
                tableText(TextSection::ControllerModule, "DeviceDetailsInaccessible"));
        }
    }
    if (error.code() != 0 && status == DeviceStatus::Online)
        status = DeviceStatus::Error;
    if (error.code() != 0 && error.moduleTypeId() == ModuleType::None)
        error.setModuleTypeId(ModuleType::DeviceCommunication);
    command.setErrorInfo(error);

    const ProjectParameters project = GeneralUtilities::projectParameters();
    DatabaseController database;
    const int stored = database.updateDeviceWith(command, [&](DeviceRecord &record) {
        DeviceInfo info = record.deviceInfo();
        if (error.code() == 0 && command.commandId() == CommandId::UpdateFirmware) {
            info.setFirmwareVersion(firmware);
            info.setIpAddress(newAddress.isEmpty() ? address : newAddress);
        }
        record.setDeviceInfo(info);
        DeviceOutcome::settle(record, status, DeviceOutcome::Failure::FirmwareUpdate, project);
    });
    command.setResult(result);
    if (stored != 0) {
        AuditLog::logDeviceDetailsInaccessible(command);
        emit notifyError(command);
        emit notifyErrorLog();
    } else {
        if (error.code() != 0) {
            logError(command, error.code(), error.description(), error.moduleTypeId());
            emit notifyErrorLog();
        }
        command.setErrorInfo(error);
        emit notifyEvent(command);
    }

    endTarget(worker, command);
}

void FirmwareRequestProcessor::endTarget(DeviceRequestThread *worker, const Command &command)
{
    const int run = command.header().reserved();
    removeFinishedThread(worker);
    const auto state = runs.constFind(run);
    if (state != runs.cend() && state->serial)
        startNextTarget(run, state->nextIndex);
}

DeviceRequestThread *FirmwareRequestProcessor::createWorker()
{
    return new DeviceWorker;
}

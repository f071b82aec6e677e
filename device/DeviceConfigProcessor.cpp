#include "device/DeviceConfigProcessor.h"

#include "app/base/Ipv4.h"
#include "app/base/TableText.h"
#include "app/services/GeneralUtilities.h"
#include "database/AuditLog.h"
#include "database/DatabaseController.h"
#include "device/DeviceWorker.h"
#include "request/command/CommandId.h"
#include "request/command/Enumerations.h"
#include "request/command/NetworkSettingsText.h"

#include <QSet>

namespace {

QString modeWord(bool on)
{
    return on ? QStringLiteral("On") : QStringLiteral("Off");
}

} // namespace

DeviceConfigProcessor::DeviceConfigProcessor(std::shared_ptr<PromisedAddresses> record)
    : promised(std::move(record))
{
    connect(this, &EventNotifier::queueFilled, this, &DeviceConfigProcessor::processQueue);
    // A kept address is let go of once its device's row holds it or is gone,
    // in whichever project the row is: a project switch keeps it.
    promised->setRowReader([](int deviceId) {
        PromisedAddresses::Row row;
        const int code = DatabaseController().getDeviceAddress(deviceId, &row.address);
        row.read = code == 0 || code == ErrorCode::InvalidArgument;
        row.found = code == 0;
        return row;
    });
}

DeviceConfigProcessor::~DeviceConfigProcessor()
{
    keepStartedMoves();
}

int DeviceConfigProcessor::processRequest(Command &command)
{
    // Each request answers for its own devices only: a request made while
    // another is prepared (from a slot of a signal sent meanwhile) starts
    // afresh, and the other's answers wait for it.
    QList<DeviceAnswer> outer;
    outer.swap(answers);
    const int code = prepareRequest(command);
    command.setDeviceAnswers(command.deviceAnswers() + answers);
    answers = std::move(outer);
    return code;
}

void DeviceConfigProcessor::answer(const Command &work, DeviceAnswer::Kind kind)
{
    DeviceAnswer device;
    device.setDeviceId(work.deviceId());
    device.setKind(kind);
    device.setErrorInfo(work.errorInfo());
    answers.append(device);
}

int DeviceConfigProcessor::prepareRequest(Command &command)
{
    switch (command.commandId()) {
    case CommandId::CloseApplication:
        stopAllThreads();
        keepStartedMoves();
        return 0;
    case CommandId::SetDHCPMode:
        return setDHCPMode(command);
    case CommandId::AssignIPAddress:
        return assignIPAddress(command);
    case CommandId::SetNetworkSettings: {
        const int code = setNetworkSettings(command);
        // Nothing went out because the device was refused or its row could
        // not be stored: that is the answer, not "nothing differs".
        if (code == 452 && !answers.isEmpty()) {
            command.setErrorInfo(answers.constFirst().errorInfo());
            return command.errorInfo().code();
        }
        return code;
    }
    case CommandId::RestartDevice:
        return restartDevice(command);
    case CommandId::RestoreDevice:
        return restoreDevice(command);
    case CommandId::ApplyScript:
        return applyScript(command);
    case CommandId::UpdateDeviceCredentials:
        return updateDeviceCredential(command);
    default:
        return 0;
    }
}

void DeviceConfigProcessor::connectWorker(QThread *worker)
{
    connect(worker, &QThread::finished, this, &DeviceConfigProcessor::threadFinished);
}

void DeviceConfigProcessor::disconnectWorker(QThread *worker)
{
    disconnect(worker, &QThread::finished, this, &DeviceConfigProcessor::threadFinished);
}

int DeviceConfigProcessor::refuseArguments(Command &command, const char *text)
{
    command.setError(ErrorCode::ArgumentMismatch, ModuleType::Processing,
                     QString::fromLatin1(text));
    return ErrorCode::ArgumentMismatch;
}

void DeviceConfigProcessor::reportDeviceFailure(Command &work)
{
    AuditLog::logDeviceDetailsInaccessible(work);
    answer(work, DeviceAnswer::Failed);
    emit notifyError(work);
}

bool DeviceConfigProcessor::markBusy(Command &work)
{
    const int code = DatabaseController().updateDeviceWith(
        work, [](DeviceRecord &record) { record.setStatus(DeviceStatus::OperationRunning); });
    if (code == 0)
        return true;
    reportDeviceFailure(work);
    return false;
}

void DeviceConfigProcessor::queue(const Command &work)
{
    addToQueue(work);
    emit queueFilled();
}

void DeviceConfigProcessor::refuseDeviceChange(Command &work, int code, const QString &text)
{
    const bool problem = GeneralUtilities::projectParameters().otherSettingsStatus();
    Command update = work;
    DatabaseController database;
    database.updateDeviceWith(update, [problem](DeviceRecord &record) {
        record.setIsOtherSettingsFailed(true);
        if (problem)
            record.setIsProblemDevice(true);
    });
    work.setError(code, ModuleType::Processing, text);
    database.insertErrorLog(work);
    answer(work, DeviceAnswer::Refused);
    emit notifyError(work);
    emit notifyErrorLog();
}

QList<ActivityRow> DeviceConfigProcessor::auditedDeviceRow(const Command &work, int subType,
                                                           int detail, const QStringList &values)
{
    const QStringList flags = AuditLog::auditingPreferences(work, Enumerations::Device);
    if (!AuditLog::isAudited(flags, Enumerations::Device, subType))
        return {};
    return {
        AuditLog::activityRow(Enumerations::Device, deviceActivityText(subType, detail, values))};
}

QString DeviceConfigProcessor::deviceActivityText(int subType, int detail,
                                                  const QStringList &values)
{
    const QString key = detail ? Enumerations::activityKey(Enumerations::Device, subType, detail)
                               : Enumerations::activityKey(Enumerations::Device, subType);
    QString text = tableText(TextSection::ActivityLogText, key);
    // One pass: a value holding "%2" is never filled again.
    switch (values.size()) {
    case 2:
        text = text.arg(values[0], values[1]);
        break;
    case 3:
        text = text.arg(values[0], values[1], values[2]);
        break;
    case 4:
        text = text.arg(values[0], values[1], values[2], values[3]);
        break;
    default:
        break;
    }
    return text;
}

void DeviceConfigProcessor::logDeviceActivity(const Command &work, int subType, int detail,
                                              const QStringList &values)
{
    AuditLog::logActivity(work, Enumerations::Device, deviceActivityText(subType, detail, values));
}

void DeviceConfigProcessor::prepareDevices(const Command &request, const QStringList &ids,
                                           const Preparation &preparation)
{
    for (const QString &id : ids) {
        Command work = request;
        work.setDeviceId(id.toInt());
        if (DatabaseController().getDevice(work) != 0) {
            reportDeviceFailure(work);
            continue;
        }
        if (preparation.leaveAlone && preparation.leaveAlone(work))
            continue;
        if (!markBusy(work))
            continue;
        if (preparation.activityRows)
            work.setActivityRows(preparation.activityRows(work));
        queue(work);
    }
}

int DeviceConfigProcessor::restartDevice(Command &command)
{
    const QStringList ids = FieldList::split(command.arguments());
    Preparation preparation;
    preparation.activityRows = [](const Command &work) {
        const DeviceInfo info = work.deviceRecord().deviceInfo();
        return auditedDeviceRow(work, DeviceActivity::Restart, DeviceActivity::NoDetail,
                                {info.modelName(), info.macAddress()});
    };
    prepareDevices(command, ids, preparation);
    return 0;
}

int DeviceConfigProcessor::restoreDevice(Command &command)
{
    QStringList parts = FieldList::split(command.arguments());
    if (parts.size() < 2)
        return refuseArguments(command, ErrorText::MismatchRestoreDefaults);
    command.setArguments(parts.takeLast());
    Preparation preparation;
    preparation.activityRows = [](const Command &work) {
        const DeviceInfo info = work.deviceRecord().deviceInfo();
        return auditedDeviceRow(work, DeviceActivity::RestoreDefaults, DeviceActivity::NoDetail,
                                {info.modelName(), info.macAddress()});
    };
    prepareDevices(command, parts, preparation);
    return 0;
}

int DeviceConfigProcessor::applyScript(Command &command)
{
    QStringList parts = FieldList::split(command.arguments());
    if (parts.size() < 2)
        return refuseArguments(command, ErrorText::MismatchApplyScript);
    const QString script = parts.takeLast();
    command.setArguments(script);
    Preparation preparation;
    preparation.activityRows = [script](const Command &work) -> QList<ActivityRow> {
        const QStringList flags = AuditLog::auditingPreferences(work, Enumerations::Script);
        if (!AuditLog::isAudited(flags, Enumerations::Script, ScriptActivity::Run))
            return {};
        const DeviceInfo info = work.deviceRecord().deviceInfo();
        const QString text =
            tableText(TextSection::ActivityLogText,
                      Enumerations::activityKey(Enumerations::Script, ScriptActivity::Run))
                .arg(script, info.modelName(), info.macAddress());
        // Written as a device activity, the row of the device it ran on.
        return {AuditLog::activityRow(Enumerations::Device, text)};
    };
    prepareDevices(command, parts, preparation);
    return 0;
}

int DeviceConfigProcessor::setDHCPMode(Command &command)
{
    QStringList parts = FieldList::split(command.arguments());
    const QString flag = parts.takeLast();
    command.setArguments(flag);
    const bool on = flag == QLatin1String("1");
    Preparation preparation;
    preparation.leaveAlone = [this, flag](Command &work) {
        const DeviceInfo info = work.deviceRecord().deviceInfo();
        // A mode never read is not the device's: a switch from it could be
        // anything, or nothing. Refused for that device alone.
        if (!NetworkSettingsText::wereRead(QString::number(info.dhcpMode()), info.subnetMask(),
                                           info.gateway())) {
            refuseDeviceChange(work, ErrorCode::ArgumentMismatch,
                               NetworkSettingsText::missingGatewayText(false));
            return true;
        }
        if (QString::number(info.dhcpMode()) != flag)
            return false;
        answer(work, DeviceAnswer::Unchanged);
        emit notifyEvent(work); // the device has that mode already
        return true;
    };
    preparation.activityRows = [on](const Command &work) {
        const DeviceInfo info = work.deviceRecord().deviceInfo();
        return auditedDeviceRow(work, DeviceActivity::DeviceEdit, DeviceActivity::DhcpMode,
                                {info.modelName(), info.macAddress(), modeWord(!on), modeWord(on)});
    };
    prepareDevices(command, parts, preparation);
    return 0;
}

int DeviceConfigProcessor::updateDeviceCredential(Command &command)
{
    QStringList parts = FieldList::split(command.arguments());
    if (parts.size() < 3)
        return refuseArguments(command, ErrorText::MismatchUpdateDeviceCredential);
    const QString password = parts.takeLast();
    const QString userName = parts.takeLast();
    command.setArguments(FieldList::join({userName, password}));
    for (const QString &id : std::as_const(parts)) {
        Command work = command;
        work.setDeviceId(id.toInt());
        // The login stored before: the worker's identity read goes with it,
        // never with the new one, which only the row's own device may see.
        Command before = work;
        const bool readBefore = DatabaseController().getDevice(before) == 0;
        // Stores the login, marks the device busy and reads it, with the new
        // login, into the Command.
        if (DatabaseController().updateDeviceCredentials(work) != 0) {
            work.setDeviceId(id.toInt());
            reportDeviceFailure(work);
            continue;
        }
        if (readBefore) {
            const DeviceCredential old = before.deviceRecord().credential();
            work.setArguments(
                FieldList::join({userName, password, old.userName(), old.userPassword()}));
        }
        queue(work);
    }
    return 0;
}

bool DeviceConfigProcessor::isIPAddressInUse(const QString &address)
{
    const QString list = DatabaseController().getIPAddressList();
    if (list.isEmpty())
        return false;
    const QStringList addresses = FieldList::split(list);
    for (const QString &known : addresses)
        if (known.compare(address, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

std::function<bool(quint32)>
DeviceConfigProcessor::heldByOtherDevices(const QString &ownAddress, int deviceId,
                                          const QHash<quint32, int> &promised)
{
    quint32 own = 0;
    Ipv4::parseAddress(ownAddress, &own);
    QSet<quint32> held;
    for (const QString &known : FieldList::split(DatabaseController().getIPAddressList())) {
        quint32 address = 0;
        if (Ipv4::parseAddress(known, &address) && address != own)
            held.insert(address);
    }
    for (auto it = promised.cbegin(); it != promised.cend(); ++it)
        if (it.value() != deviceId)
            held.insert(it.key());
    return [held](quint32 address) { return held.contains(address); };
}

void DeviceConfigProcessor::promiseAddress(const Command &work, const DeviceInfo &stored)
{
    // The address the move's own arguments give, the one releaseAddress
    // reads back: a field the panel filled with the present address goes
    // with a gateway alone as no address step, and promises nothing.
    quint32 value = 0;
    if (!Ipv4::parseAddress(FieldList::split(work.arguments()).value(1), &value))
        return;
    // Checked by the caller in this same call: no other device's move can
    // have taken it in between, as every entry is made in the GUI thread. An
    // entry kept for this device's earlier move to it becomes this move's.
    if (promised->promise(value, {work.deviceId(), stored.deviceName(), stored.ipAddress()}))
        madePromises.insert(work.deviceId(), value);
}

namespace {
// The address of a move (27, 39) as the processor wrote it (flag | address |
// ...); false for another command and for a Save without an address step,
// which promised nothing.
bool moveAddress(const Command &job, quint32 *value)
{
    if (job.commandId() != CommandId::AssignIPAddress &&
        job.commandId() != CommandId::SetNetworkSettings)
        return false;
    return Ipv4::parseAddress(FieldList::split(job.arguments()).value(1), value);
}
} // namespace

void DeviceConfigProcessor::releaseAddress(const Command &job)
{
    quint32 value = 0;
    if (!moveAddress(job, &value))
        return;
    promised->release(value, job.deviceId());
    madePromises.remove(job.deviceId(), value);
}

void DeviceConfigProcessor::settleAddress(const Command &job, const QString &pendingAddress)
{
    quint32 value = 0;
    if (!moveAddress(job, &value))
        return;
    madePromises.remove(job.deviceId(), value);
    const bool failed = job.errorInfo().code() != 0;
    if (failed && !pendingAddress.isEmpty())
        promised->keep(value, job.deviceId());
    else
        promised->release(value, job.deviceId());
    // The device took this address, or holds it for its next boot: none it
    // accepted in an earlier move any more.
    if (!failed || !pendingAddress.isEmpty())
        promised->releaseKeptOf(job.deviceId(), value);
}

void DeviceConfigProcessor::keepStartedMoves()
{
    QMutexLocker lock(&queueMutex);
    // Still queued: no worker took it, nothing was sent.
    for (const Command &queued : std::as_const(commandQueue)) {
        quint32 value = 0;
        if (moveAddress(queued, &value) && madePromises.contains(queued.deviceId(), value))
            releaseAddress(queued);
    }
    for (auto it = madePromises.cbegin(); it != madePromises.cend(); ++it)
        promised->keep(it.value(), it.key());
    madePromises.clear();
}

DeviceRequestThread *DeviceConfigProcessor::createWorker()
{
    // A copy: the worker may outlive this processor's members while it is
    // stopped.
    auto *worker = new DeviceWorker;
    worker->setPromisedAddresses(promised->deviceIds());
    return worker;
}

// What a configuration worker reports is stored here (threadFinished).

#include "device/DeviceConfigProcessor.h"

#include "app/base/TableText.h"
#include "app/services/GeneralUtilities.h"
#include "database/AuditLog.h"
#include "database/DatabaseController.h"
#include "device/DeviceOperations.h"
#include "request/command/CommandId.h"
#include "request/command/DeviceOutcome.h"
#include "request/command/DeviceRequestThread.h"
#include "request/command/Enumerations.h"
#include "request/command/NetworkSettingsText.h"

namespace {

// Copies into `record` what the device accepted, by command id. What a
// worker read back is taken only from the row's own device: the settings
// read back after a DHCP switch or a factory reset only when they were read
// at the address this computer's neighbour table gives the row's MAC address
// (the address the result names); read at the stored address, where the MAC
// address was not seen, they may be another device's, and the refresh that
// follows reads them again once its description has named the device. A
// restart's new address is likewise the MAC address's; without one the row
// keeps its stored address.
void takeAcceptedValues(const Command &job, DeviceRecord &record)
{
    DeviceInfo info = record.deviceInfo();
    const QStringList arguments = FieldList::split(job.arguments());
    switch (job.commandId()) {
    case CommandId::SetDHCPMode:
    case CommandId::RestoreDevice: {
        const NetworkSettingsText read = NetworkSettingsText::read(job.result(), QString());
        if (read.newAddress.isEmpty())
            break;
        info.setDhcpMode(read.dhcpFlag.toInt());
        info.setDnsServer(read.dnsServers.join(QLatin1Char(',')));
        info.setGateway(read.gateway);
        info.setSubnetMask(read.subnetMask);
        info.setIpAddress(read.newAddress);
        DeviceConnection connection = record.connection();
        connection.setPortNo(read.port);
        record.setConnection(connection);
        break;
    }
    case CommandId::AssignIPAddress:
        info.setDhcpMode(0);
        info.setIpAddress(arguments.value(1));
        info.setSubnetMask(arguments.value(2));
        break;
    case CommandId::ChangeDeviceName:
        info.setDeviceName(job.arguments().mid(job.arguments().lastIndexOf(QLatin1Char('|')) + 1));
        break;
    case CommandId::SetNetworkSettings: {
        const QStringList steps = FieldList::split(job.result());
        const auto done = [&steps](int step) {
            return steps.value(step, QStringLiteral("1")) == "0";
        };
        if (done(1)) {
            if (!arguments.value(0).isEmpty())
                info.setDhcpMode(arguments.value(0).toInt());
            if (!arguments.value(1).isEmpty())
                info.setIpAddress(arguments.value(1));
            if (!arguments.value(2).isEmpty())
                info.setSubnetMask(arguments.value(2));
        }
        if (done(2) && !arguments.value(3).isEmpty())
            info.setGateway(arguments.value(3));
        if (done(0) && !arguments.value(4).isEmpty())
            info.setDnsServer(arguments.value(4));
        break;
    }
    case CommandId::RestartDevice:
        if (!job.result().isEmpty())
            info.setIpAddress(job.result());
        break;
    default:
        break;
    }
    record.setDeviceInfo(info);
}

bool readAgainAfter(int commandId)
{
    switch (commandId) {
    case CommandId::SetDHCPMode:
    case CommandId::AssignIPAddress:
    case CommandId::ChangeDeviceName:
    case CommandId::SetNetworkSettings:
    case CommandId::RestoreDevice:
    case CommandId::ApplyScript:
    case CommandId::UpdateDeviceCredentials:
        return true;
    default:
        return false;
    }
}

} // namespace

void DeviceConfigProcessor::threadFinished()
{
    DeviceRequestThread *worker = finishedWorker(sender());
    if (!worker)
        return;
    QMutexLocker lock(&queueMutex);
    // The worker settled "unreachable" against a ping before it ended.
    Command job = worker->getCommand();
    // The rows of a change that went out, written by its worker as it did.
    if (!job.activityRows().isEmpty())
        emit notifyActivityLog();
    // Another device answered at the row's address before the change was
    // sent (nothing went out), or where a restart ended: the worker settled
    // the row (status 4, the other-settings mark, its error row) and nothing
    // of the outcome is stored here, neither the address nor online, and no
    // move's rows are written.
    if (workAnsweredByOtherDevice(job)) {
        // A move whose gateway step met another device at the new address:
        // its device accepted that address, which stays promised to it.
        // Its address step went out: the move's rows are written.
        const QString accepted = DeviceOperations::acceptedAddress(job);
        const QList<PendingActivity> pending = pendingMoveActivity.take(job.deviceId());
        if (accepted.isEmpty()) {
            releaseAddress(job);
        } else {
            settleAddress(job, accepted);
            for (const PendingActivity &row : pending)
                logDeviceActivity(job, DeviceActivity::DeviceEdit, row.detail, row.values);
            if (!pending.isEmpty())
                emit notifyActivityLog();
        }
        emit notifyErrorLog();
        emit notifyEvent(job);
        removeFinishedThread(worker);
        return;
    }
    const int status = job.deviceRecord().status();
    const bool failed = job.errorInfo().code() != 0;
    // A move the worker refused before sending anything (the address in
    // use, a silent new gateway, the move rule made again): the device stays
    // online with its error row (below), nothing to read again, no activity
    // rows, and the panel hears of it. A Set IP Range move ends as the
    // processor's refusal of one, with the other-settings mark; a Save's
    // marks nothing, as the processor's refusal of a Save.
    const bool refusedBeforeSend = failed && workRefusedBeforeSend(job);
    // A move whose device accepted its address and that failed afterwards (a
    // refused reboot, a gateway step): the device may take that address at
    // its next restart. Its error says so, and the address stays promised to
    // it (settleAddress).
    const QString pendingAddress =
        failed && !refusedBeforeSend ? DeviceOperations::acceptedAddress(job) : QString();
    if (!pendingAddress.isEmpty()) {
        ErrorInfo error = job.errorInfo();
        QString text = error.description().trimmed();
        if (!text.isEmpty() && !text.endsWith(QLatin1Char('.')))
            text += QLatin1Char('.');
        if (!text.isEmpty())
            text += QLatin1Char(' ');
        error.setDescription(
            text + tableText(TextSection::ControllerModule, "AddressPending").arg(pendingAddress));
        job.setErrorInfo(error);
    }
    if (failed) {
        DatabaseController().insertErrorLog(job);
        emit notifyErrorLog();
    }
    const bool readAgain =
        status == DeviceStatus::Online && readAgainAfter(job.commandId()) && !refusedBeforeSend;

    const ProjectParameters project = GeneralUtilities::projectParameters();
    // Read, changed and written under the database lock: whatever another
    // thread stored meanwhile and this outcome does not concern stays.
    Command update = job;
    const int code = DatabaseController().updateDeviceWith(update, [&](DeviceRecord &record) {
        if (!failed)
            takeAcceptedValues(job, record);
        DeviceOutcome::settle(record, status, DeviceOutcome::Failure::DeviceConfiguration, project);
        if (refusedBeforeSend && job.commandId() == CommandId::AssignIPAddress)
            DeviceOutcome::markFailed(record, DeviceOutcome::Failure::OtherSettings, project);
        if (readAgain) {
            record.setSource(DeviceSource::KnownDevice);
            record.setStatus(DeviceStatus::OperationRunning);
        }
    });
    // The move's result is taken (stored, or its device gone): its address is
    // promised no longer, unless the device holds it for its next boot. On
    // success the row holds it from here on, before any signal lets another
    // request in.
    settleAddress(job, pendingAddress);
    // A move's activity rows: written once the worker's probes (a single
    // device) and its last check of the move rule let the move go out; none
    // when it refused (nothing was sent).
    if (job.commandId() == CommandId::SetNetworkSettings ||
        job.commandId() == CommandId::AssignIPAddress) {
        const QList<PendingActivity> pending = pendingMoveActivity.take(job.deviceId());
        if (!refusedBeforeSend && !pending.isEmpty()) {
            for (const PendingActivity &row : pending)
                logDeviceActivity(job, DeviceActivity::DeviceEdit, row.detail, row.values);
            emit notifyActivityLog();
        }
    }
    if (code == 0) {
        if (readAgain)
            emit notifyRefresh(update);
        emit notifyEvent(update);
        if (refusedBeforeSend)
            emit notifyError(job);
    } else if (code == ErrorCode::InvalidArgument) {
        // Removed from the project while the worker ran.
        AuditLog::logDeviceDetailsInaccessible(job);
        emit notifyError(job);
    } else {
        job.setErrorInfo(update.errorInfo());
        DatabaseController().insertErrorLog(job);
        emit notifyError(job);
        emit notifyErrorLog();
    }
    removeFinishedThread(worker);
}

// The refresh and snapshot executors of DeviceWorker, and the identity
// check after a restart or an update, which settles a row as the refresh does.

#include "app/base/Ipv4.h"
#include "app/base/KernelRoute.h"
#include "app/base/LocalNetwork.h"
#include "app/base/TableText.h"
#include "app/services/GeneralUtilities.h"
#include "database/AuditLog.h"
#include "database/DatabaseController.h"
#include "database/DeviceAdmission.h"
#include "device/DeviceOperations.h"
#include "device/DeviceWorker.h"
#include "device/ErrorTextLookup.h"
#include "discovery/icmp/IcmpPing.h"
#include "request/command/CommandId.h"
#include "request/command/DeviceIdentity.h"
#include "request/command/DeviceOutcome.h"
#include "request/command/Enumerations.h"
#include "request/command/NetworkSettingsText.h"

#include <QElapsedTimer>
#include <QUrl>

#include <algorithm>
#include <functional>

namespace {

QString detailsInaccessibleText()
{
    return tableText(TextSection::ControllerModule, "DeviceDetailsInaccessible");
}

void setDetailsInaccessible(Command &command)
{
    ErrorInfo error = command.errorInfo();
    error.setCode(ErrorCode::DeviceDetailsInaccessible);
    error.setDescription(detailsInaccessibleText());
    if (error.errorDateTime().isEmpty())
        error.setErrorDateTime(currentTimeStamp());
    command.setErrorInfo(error);
}

bool succeeded(bool returned, const Command &command)
{
    return returned && command.errorInfo().code() == 0;
}

// A value a device reported, as an error text shows it: one line, bounded.
QString shownValue(const QString &value)
{
    constexpr int MaxChars = 64;
    QString text;
    for (const QChar c : FieldList::unescapeLong(value))
        text += c.isPrint() ? c : QLatin1Char(' ');
    text = text.simplified();
    if (text.isEmpty())
        return tableText(TextSection::ControllerModule, "NotReported");
    return text.size() <= MaxChars ? text : text.left(MaxChars) + QLatin1String("...");
}

// Whether a description read said anything: one that said nothing leaves
// the record as it was, and tells no device from another.
bool describes(const QString &result)
{
    const QStringList described = FieldList::split(result);
    return std::any_of(described.begin(), described.end(),
                       [](const QString &field) { return !field.isEmpty(); });
}

// A row whose address another device answers at: it keeps its identity and
// values and is settled as a device that answers but cannot be read; not
// offline, so the reachability sweep, which answers there, leaves it alone.
void settleOtherDevice(DeviceRecord &stored, const ProjectParameters &project)
{
    DeviceOutcome::clearMarks(stored);
    stored.setStatus(DeviceStatus::Error);
    DeviceOutcome::markFailed(stored, DeviceOutcome::Failure::OtherSettings, project);
    // Its picture may be the other device's: the grid and the preview go by
    // this flag, and the next snapshot of the row's own device sets it again.
    // (Last: clearing the offline mark sets it.)
    DeviceInfo info = stored.deviceInfo();
    info.setJpegImage(false);
    stored.setDeviceInfo(info);
}

// The one error row of a row at whose address another device answered: the
// Command holds the row as stored (its own identity in the row's columns);
// the text names the address `answered` was read at and the device that
// answers there, the change not sent to it (`change`, its name; none for a
// read), and what brings the row and its camera together again.
void reportOtherDevice(Command &command, const DeviceInfo &answered,
                       const QString &change = QString())
{
    const QString mac = DeviceIdentity::comparedMac(answered.macAddress()).isEmpty()
                            ? answered.macAddress()
                            : LocalNetwork::storedMac(answered.macAddress());
    const QString text =
        change.isEmpty() ? tableText(TextSection::ControllerModule, "OtherDeviceAnswers")
                               .arg(answered.ipAddress(), shownValue(answered.deviceName()),
                                    shownValue(mac), shownValue(answered.serialNumber()))
                         : tableText(TextSection::ControllerModule, "OtherDeviceNotSent")
                               .arg(answered.ipAddress(), shownValue(answered.deviceName()),
                                    shownValue(mac), shownValue(answered.serialNumber()), change);
    command.setError(ErrorCode::DeviceDetailsInaccessible, ModuleType::Processing, text);
    DatabaseController().insertErrorLog(command);
}

// The change of `command` as its error row names it.
TextKey changeName(int commandId)
{
    switch (commandId) {
    case CommandId::SetDHCPMode:
        return {TextSection::ControllerModule, "ChangeDhcpSwitch"};
    case CommandId::AssignIPAddress:
    case CommandId::SetNetworkSettings:
        return {TextSection::ControllerModule, "ChangeNetworkSettings"};
    case CommandId::ChangeDeviceName:
        return {TextSection::ControllerModule, "ChangeName"};
    case CommandId::UpdateFirmware:
        return {TextSection::ControllerModule, "ChangeFirmware"};
    case CommandId::RestartDevice:
        return {TextSection::ControllerModule, "ChangeRestart"};
    case CommandId::RestoreDevice:
        return {TextSection::ControllerModule, "ChangeFactoryDefaults"};
    case CommandId::ApplyScript:
        return {TextSection::ControllerModule, "ChangeScript"};
    case CommandId::UpdateDeviceCredentials:
        return {TextSection::ControllerModule, "ChangeLoginCheck"};
    case CommandId::UpdateJPEGThumbnail:
        return {TextSection::ControllerModule, "ChangePicture"};
    default:
        return {TextSection::ControllerModule, "ChangeOther"};
    }
}

// Copies the parts `read` of `from` over `stored`; the rest of `stored` stays.
void takeReadParts(DeviceRecord &stored, const DeviceRecord &from, unsigned read)
{
    DeviceInfo info = stored.deviceInfo();
    const DeviceInfo &found = from.deviceInfo();
    if (read & DeviceWorker::LocationRead)
        info.setXmlUrl(found.xmlUrl());
    if (read & DeviceWorker::DetailsRead) {
        info.setDeviceName(found.deviceName());
        // A description without a usable MAC address (none, all zero,
        // broadcast, multicast) leaves the stored one: the search finds the
        // row's camera by it.
        if (!DeviceIdentity::comparedMac(found.macAddress()).isEmpty() ||
            info.macAddress().isEmpty())
            info.setMacAddress(found.macAddress());
        info.setModelName(found.modelName());
        // A serial number read empty leaves the stored one: the search knows
        // a camera without a usable MAC address by it.
        if (!found.serialNumber().trimmed().isEmpty())
            info.setSerialNumber(found.serialNumber());
        info.setManufacturer(found.manufacturer());
        info.setModelDescription(found.modelDescription());
        stored.setDeviceTypeId(from.deviceTypeId());
    }
    if (read & DeviceWorker::FirmwareRead)
        info.setFirmwareVersion(found.firmwareVersion());
    if (read & DeviceWorker::NetworkRead) {
        info.setDhcpMode(found.dhcpMode());
        info.setDnsServer(found.dnsServer());
        info.setGateway(found.gateway());
        info.setSubnetMask(found.subnetMask());
        stored.setConnection(from.connection());
    }
    if (read & DeviceWorker::SnapshotProtocolRead) {
        DeviceConnection connection = stored.connection();
        connection.setProtocolTypeId(from.connection().protocolTypeId());
        stored.setConnection(connection);
    }
    stored.setDeviceInfo(info);
}

} // namespace

DeviceWorker::SaveOutcome DeviceWorker::verifyAndSaveDevice(Command &target, unsigned readParts,
                                                            int handedStatus)
{
    const DeviceRecord read = target.deviceRecord();
    const ProjectParameters project = GeneralUtilities::projectParameters();
    Command update = target;
    bool moved = false;
    bool other = false;
    const int code = DatabaseController().updateDeviceWith(update, [&](DeviceRecord &stored) {
        if (stored.deviceInfo().ipAddress().compare(read.deviceInfo().ipAddress(),
                                                    Qt::CaseInsensitive) != 0) {
            moved = true;
            return;
        }
        // Another device answers at the row's address (a move, a lease, a
        // swap).
        if ((readParts & DetailsRead) &&
            DeviceIdentity::isOtherDevice(stored.deviceInfo(), read.deviceInfo())) {
            other = true;
            if (stored.status() == DeviceStatus::OperationRunning &&
                handedStatus != DeviceStatus::OperationRunning)
                return;
            settleOtherDevice(stored, project);
            return;
        }
        // What this refresh read of the device, and its own status and marks;
        // everything else stays stored.
        takeReadParts(stored, read, readParts);
        DeviceInfo info = stored.deviceInfo();
        info.setJpegImage(read.deviceInfo().jpegImage());
        stored.setDeviceInfo(info);
        // An update or a change that began after this refresh was queued
        // owns the status until it ends: a refresh that wrote its own over it
        // would have the status poll watch a device that is rebooting.
        if (stored.status() == DeviceStatus::OperationRunning &&
            handedStatus != DeviceStatus::OperationRunning)
            return;
        stored.setStatus(read.status());
        stored.setOffline(read.isOffline());
        stored.setIsFirmwareUpdateFailed(read.isFirmwareUpdateFailed());
        stored.setIsDeviceConfigureFailed(read.isDeviceConfigureFailed());
        stored.setIsOtherSettingsFailed(read.isOtherSettingsFailed());
        stored.setIsProblemDevice(read.isProblemDevice());
    });
    // A device removed meanwhile has nothing left to show either.
    if (moved || code == ErrorCode::InvalidArgument)
        return SaveOutcome::Moved;
    if (code != 0) {
        target.setErrorInfo(update.errorInfo());
        return SaveOutcome::Failed;
    }
    if (moved)
        return SaveOutcome::Moved;
    DeviceRecord written = update.deviceRecord();
    written.setSource(read.source());
    target.setDeviceRecord(written);
    return other ? SaveOutcome::OtherDevice : SaveOutcome::Stored;
}

void DeviceWorker::refreshDevice()
{
    DeviceOperations operations;
    const ProjectParameters project = GeneralUtilities::projectParameters();
    const ErrorInfo startingError = command.errorInfo();
    ErrorInfo workingError;
    bool errorMark = false;
    bool offlineMark = false;
    bool loginMark = false;
    const auto noteFailure = [&] {
        switch (command.deviceRecord().status()) {
        case DeviceStatus::Error:
            errorMark = true;
            workingError = command.errorInfo();
            break;
        case DeviceStatus::Offline:
            offlineMark = true;
            break;
        case DeviceStatus::CredentialsNeeded:
            loginMark = true;
            break;
        default:
            break;
        }
    };
    // The parts read from the device and not stored yet: a store writes only
    // these over the row, so a record handed to the refresh before another
    // writer stored the device (a new version after an update) never puts
    // its old values back.
    unsigned unstored = NothingRead;
    const int handedStatus = command.deviceRecord().status();
    const DeviceRecord handedRecord = command.deviceRecord();
    const auto store = [&] {
        const SaveOutcome saved = verifyAndSaveDevice(command, unstored, handedStatus);
        if (saved == SaveOutcome::Stored)
            unstored = NothingRead;
        return saved;
    };
    // Stores a part read; false when the executor must end (the database
    // refused: its code stays in the Command for the processor).
    bool movedAway = false;
    const auto storePart = [&] {
        switch (store()) {
        case SaveOutcome::Stored:
            emit notifyDeviceUpdates(command);
            return true;
        case SaveOutcome::Moved:
            movedAway = true;
            return true;
        case SaveOutcome::OtherDevice: // judged at the description's store only
        case SaveOutcome::Failed:
            return false;
        }
        return false;
    };

    // 1. Where the description is, and the description itself.
    const int source = command.deviceRecord().source();
    // Whether what is read at the address may go into the row: a stored row
    // is read only after its description has named its device (a search or
    // a manual add read that description just before). A description that
    // cannot be read names nobody: the later reads still settle the status,
    // but none of their values is stored, since another device (another
    // maker's camera in the row's place, which answers its own services
    // only) may be the one answering them.
    bool confirmed = true;
    if (source == DeviceSource::KnownDevice || source == DeviceSource::LoadedAtStart) {
        confirmed = false;
        do {
            bool locationGiven = false;
            const DescriptionStep step =
                readDescription(operations, command, false, &locationGiven);
            if (step == DescriptionStep::Cancelled)
                return;
            if (locationGiven)
                unstored |= LocationRead;
            if (step != DescriptionStep::Read) {
                noteFailure();
                break;
            }
            if (describes(command.result()))
                unstored |= DetailsRead;
            GeneralUtilities::setDeviceDetails(command);
            command.setDeviceStatus(DeviceStatus::Checking);
            // Whose answer this is is decided here, before anything else of
            // it (or of a later read at this address) is stored: another
            // device's description ends the refresh with the row as stored.
            const DeviceInfo answered = command.deviceRecord().deviceInfo();
            const SaveOutcome saved = store();
            if (saved == SaveOutcome::Failed)
                return;
            if (saved == SaveOutcome::OtherDevice) {
                reportOtherDevice(command, answered);
                return;
            }
            if (saved == SaveOutcome::Moved) {
                // The row was moved meanwhile (a search found its camera
                // elsewhere) or removed: its error row names the row as it
                // was handed, not the device read at its old address, and the
                // window, shown the row by whoever moved it, is shown nothing.
                command.setDeviceRecord(handedRecord);
                setDetailsInaccessible(command);
                DatabaseController().insertErrorLog(command);
                command.setDeviceId(0);
                return;
            }
            confirmed = true;
            if (!DeviceAdmission::isManaged(command.deviceRecord().deviceInfo())) {
                errorMark = true;
                workingError = ErrorInfo();
                workingError.setCode(ErrorCode::DeviceDetailsInaccessible);
                workingError.setModuleTypeId(ModuleType::Processing);
                workingError.setErrorDateTime(currentTimeStamp());
                workingError.setDescription(detailsInaccessibleText());
                break;
            }
            emit notifyDeviceUpdates(command);
        } while (false);
    }

    if (!confirmed)
        unstored = NothingRead; // a location read before the description failed

    // One read of the device: on success `take` copies what it read into the
    // record, which is stored (only once the device is confirmed); false
    // when the executor must end.
    const auto readPart = [&](bool (DeviceOperations::*read)(Command *),
                              const std::function<unsigned(DeviceRecord &)> &take) {
        command.setErrorInfo(startingError);
        command.setResult(QString());
        const bool ok = (operations.*read)(&command);
        if (isCancelled())
            return false;
        if (!succeeded(ok, command)) {
            noteFailure();
            return true;
        }
        DeviceRecord record = command.deviceRecord();
        const unsigned part = take(record);
        if (confirmed)
            unstored |= part;
        record.setStatus(DeviceStatus::Checking);
        command.setDeviceRecord(record);
        return storePart();
    };

    // 2. Firmware version.
    if (!offlineMark && !loginMark &&
        !readPart(&DeviceOperations::getFirmwareVersion, [&](DeviceRecord &record) {
            const QString version = GeneralUtilities::normalizeFirmwareVersion(
                FieldList::split(command.result()).value(0));
            // An unreadable version does not replace the stored one.
            if (version.isEmpty())
                return unsigned(NothingRead);
            DeviceInfo info = record.deviceInfo();
            info.setFirmwareVersion(version);
            record.setDeviceInfo(info);
            return unsigned(FirmwareRead);
        }))
        return;

    // 3. Network settings, which older firmware cannot report.
    if (isCancelled())
        return;
    if (GeneralUtilities::isFirmwareVersionSupported(
            command.deviceRecord().deviceInfo().firmwareVersion()) &&
        !offlineMark && !loginMark &&
        !readPart(&DeviceOperations::getNetworkSettings, [&](DeviceRecord &record) {
            const NetworkSettingsText read =
                NetworkSettingsText::read(command.result(), QStringLiteral("1"));
            DeviceInfo info = record.deviceInfo();
            info.setDhcpMode(read.dhcpFlag.toInt());
            info.setDnsServer(read.dnsServers.join(QLatin1Char(',')));
            info.setGateway(read.gateway);
            info.setSubnetMask(read.subnetMask);
            record.setDeviceInfo(info);
            DeviceConnection connection;
            connection.setProtocolTypeId(1);
            connection.setPortNo(read.port);
            record.setConnection(connection);
            return unsigned(NetworkRead);
        }))
        return;

    // 4. Snapshot, filed only under a description that named the row's own
    // device: a picture fetched at the address otherwise may be another
    // camera's.
    if (isCancelled())
        return;
    if (confirmed && !offlineMark && !loginMark) {
        command.setResult(QString());
        command.setErrorInfo(startingError);
        const bool ok = operations.getJPEGFile(&command);
        if (isCancelled())
            return;
        if (succeeded(ok, command)) {
            DeviceRecord record = command.deviceRecord();
            if (confirmed && !command.result().isEmpty()) {
                DeviceConnection connection = record.connection();
                connection.setProtocolTypeId(command.result().toInt());
                record.setConnection(connection);
                unstored |= SnapshotProtocolRead;
            }
            DeviceInfo info = record.deviceInfo();
            info.setJpegImage(true);
            record.setDeviceInfo(info);
            command.setDeviceRecord(record);
        } else {
            noteFailure();
        }
    }

    // 5. Outcome.
    DeviceRecord record = command.deviceRecord();
    DeviceOutcome::clearMarks(record);
    bool writeRow = true;
    if (offlineMark && record.source() == DeviceSource::SsdpSearch) {
        record.setStatus(DeviceStatus::Error);
        DeviceOutcome::markFailed(record, DeviceOutcome::Failure::OtherSettings, project);
        setDetailsInaccessible(command);
    } else if (offlineMark) {
        if (IcmpPing::ping(record.deviceInfo().ipAddress())) {
            record.setStatus(DeviceStatus::Offline);
            DeviceOutcome::markOffline(record, project);
        } else {
            record.setStatus(DeviceStatus::Error);
            DeviceOutcome::markFailed(record, DeviceOutcome::Failure::OtherSettings, project);
            setDetailsInaccessible(command);
        }
    } else if (loginMark) {
        record.setStatus(DeviceStatus::CredentialsNeeded);
        DeviceOutcome::markFailed(record, DeviceOutcome::Failure::OtherSettings, project);
    } else if (errorMark) {
        record.setStatus(DeviceStatus::Error);
        DeviceOutcome::markFailed(record, DeviceOutcome::Failure::OtherSettings, project);
        command.setErrorInfo(workingError);
    } else {
        writeRow = false;
    }
    command.setDeviceRecord(record);
    if (writeRow)
        DatabaseController().insertErrorLog(command);
    if (movedAway) {
        command.setDeviceId(0);
        return;
    }
    if (store() == SaveOutcome::Moved)
        command.setDeviceId(0);
}

DeviceWorker::DescriptionStep DeviceWorker::readDescription(DeviceOperations &operations,
                                                            Command &read, bool ownAddressOnly,
                                                            bool *locationGiven) const
{
    read.setResult(QString());
    const bool located = operations.getXMLLocation(&read);
    if (isCancelled())
        return DescriptionStep::Cancelled;
    if (!succeeded(located, read))
        return DescriptionStep::LocationFailed;
    // A location the device did not give is no reason to forget the stored
    // one.
    if (!read.result().isEmpty()) {
        DeviceRecord record = read.deviceRecord();
        DeviceInfo info = record.deviceInfo();
        info.setXmlUrl(read.result());
        record.setDeviceInfo(info);
        read.setDeviceRecord(record);
        if (locationGiven)
            *locationGiven = true;
    }
    // The stored location may name the address the device had before it was
    // found elsewhere: a description from there says nothing of who answers
    // here.
    const DeviceInfo asked = read.deviceRecord().deviceInfo();
    if (ownAddressOnly && QUrl(asked.xmlUrl(), QUrl::TolerantMode).host() != asked.ipAddress())
        return DescriptionStep::Elsewhere;
    read.setArguments(GeneralUtilities::getDeviceDetailTags());
    read.setResult(QString());
    const bool described = operations.getXMLFile(&read);
    if (isCancelled())
        return DescriptionStep::Cancelled;
    return succeeded(described, read) ? DescriptionStep::Read : DescriptionStep::DescriptionFailed;
}

bool DeviceWorker::confirmBeforeChange(const QString &at)
{
    if (isCancelled())
        return false;
    // Read on a copy at the address asked, with the login stored before the
    // change: a login check (64) carries its new login in the Command, and
    // the identity read must not hand it to another device.
    Command read = command;
    read.setErrorInfo(ErrorInfo());
    DeviceRecord asked = read.deviceRecord();
    DeviceInfo askedInfo = asked.deviceInfo();
    if (!at.isEmpty())
        askedInfo.setIpAddress(at);
    asked.setDeviceInfo(askedInfo);
    if (command.commandId() == CommandId::UpdateDeviceCredentials) {
        const QStringList logins = FieldList::split(command.arguments());
        DeviceCredential before;
        before.setUserName(logins.value(2));
        before.setUserPassword(logins.value(3));
        asked.setCredential(before);
    }
    read.setDeviceRecord(asked);
    const DeviceInfo row = command.deviceRecord().deviceInfo();

    QElapsedTimer checking;
    checking.start();
    DeviceOperations operations;
    DeviceInfo answered;
    answered.setIpAddress(askedInfo.ipAddress());
    DeviceIdentity::Verdict verdict = DeviceIdentity::Verdict::Unknown;
    // 1. The description, as the refresh reads it.
    const DescriptionStep step = readDescription(operations, read, true);
    if (step == DescriptionStep::Cancelled)
        return false;
    if (step == DescriptionStep::Read && describes(read.result())) {
        GeneralUtilities::setDeviceDetails(read);
        answered = read.deviceRecord().deviceInfo();
        answered.setIpAddress(askedInfo.ipAddress());
        verdict = DeviceIdentity::judge(row, answered);
    }
    // 2. The MAC addresses of its interfaces, from the network read: its own
    // when any is the row's (a camera may have a second interface), another
    // when some can be compared and none is.
    if (verdict == DeviceIdentity::Verdict::Unknown) {
        Command network = read;
        network.setErrorInfo(ErrorInfo());
        network.setResult(QString());
        QStringList interfaceMacs;
        operations.getNetworkSettings(&network, &interfaceMacs);
        if (isCancelled())
            return false;
        for (const QString &mac : std::as_const(interfaceMacs)) {
            const auto judged = DeviceIdentity::judge(row.macAddress(), QString(), mac, QString());
            if (judged == DeviceIdentity::Verdict::Same) {
                verdict = judged;
                break;
            }
            if (judged == DeviceIdentity::Verdict::Other) {
                verdict = judged;
                answered.setMacAddress(mac);
            }
        }
    }
    // 3. On this computer's link, the MAC address the kernel heard answer
    // there since the check began (the reads above asked it), or one it
    // never asks again (pinned): an entry confirmed before may be left by a
    // device that has gone.
    quint32 value = 0;
    if (verdict == DeviceIdentity::Verdict::Unknown &&
        Ipv4::parseAddress(askedInfo.ipAddress(), &value)) {
        const KernelRoute route = KernelRoute::lookUp(value);
        if (route.found && !route.local && !route.throughRouter()) {
            const KernelNeighbour entry = KernelNeighbour::lookUp(value);
            constexpr qint64 AgeSlackMs = 10; // the kernel counts in 10 ms ticks
            const bool heardNow = entry.reachable() && entry.confirmedAgoMs >= 0 &&
                                  entry.confirmedAgoMs <= checking.elapsed() + AgeSlackMs;
            if (heardNow || entry.pinned()) {
                verdict = DeviceIdentity::judge(row.macAddress(), QString(), entry.mac, QString());
                if (verdict == DeviceIdentity::Verdict::Other)
                    answered.setMacAddress(entry.mac);
            }
        }
    }
    if (verdict != DeviceIdentity::Verdict::Other)
        return true;
    if (isCancelled())
        return false;

    // Judged again against the row as stored now, and settled in the same
    // store. A row that a search moved meanwhile (its camera found by MAC
    // address elsewhere) is not settled: the change is not sent to the old
    // address, and its error row says so.
    const ProjectParameters project = GeneralUtilities::projectParameters();
    const QString rowAddress = command.deviceRecord().deviceInfo().ipAddress();
    Command update = command;
    bool other = false;
    bool moved = false;
    const int code = DatabaseController().updateDeviceWith(update, [&](DeviceRecord &stored) {
        other = DeviceIdentity::isOtherDevice(stored.deviceInfo(), answered);
        moved = stored.deviceInfo().ipAddress() != rowAddress;
        if (other && !moved)
            settleOtherDevice(stored, project);
    });
    if (code == 0 && !other)
        return true; // the stored row names the device answering there now
    command.setResult(QString());
    command.setActivityRows({});
    if (code != 0) {
        // Not sent either way: the processor stores the failure as any other.
        command.setErrorInfo(update.errorInfo());
        return false;
    }
    command.setDeviceRecord(update.deviceRecord());
    // A move's gateway step, checked at the new address after its address
    // step went out.
    reportOtherDevice(command, answered,
                      at.isEmpty() ? tableText(changeName(command.commandId()))
                                   : tableText(TextSection::ControllerModule, "ChangeGatewayStep"));
    DeviceAnswer answer;
    answer.setDeviceId(command.deviceId());
    answer.setKind(DeviceAnswer::OtherDevice);
    answer.setErrorInfo(command.errorInfo());
    command.setDeviceAnswers({answer});
    return false;
}

void DeviceWorker::writeActivityRows()
{
    for (const ActivityRow &row : command.activityRows())
        AuditLog::writeActivityRow(command, row);
}

void DeviceWorker::confirmOwnDevice()
{
    if (isCancelled() || command.errorInfo().code() != 0 ||
        command.deviceRecord().status() != DeviceStatus::Online)
        return;
    // Read on a copy: a failed read leaves the work's outcome as it was.
    DeviceOperations operations;
    Command read = command;
    read.setErrorInfo(ErrorInfo());
    if (readDescription(operations, read, true) != DescriptionStep::Read ||
        !describes(read.result()))
        return;
    GeneralUtilities::setDeviceDetails(read);
    const DeviceInfo answered = read.deviceRecord().deviceInfo();

    // Judged against the row as stored now, and settled in the same store.
    const ProjectParameters project = GeneralUtilities::projectParameters();
    Command update = command;
    bool other = false;
    const int code = DatabaseController().updateDeviceWith(update, [&](DeviceRecord &stored) {
        other = DeviceIdentity::isOtherDevice(stored.deviceInfo(), answered);
        if (other)
            settleOtherDevice(stored, project);
    });
    // A store the database refused, or a row removed meanwhile: the
    // processor's own store meets the same and says so.
    if (code != 0 || !other)
        return;
    command.setDeviceRecord(update.deviceRecord());
    command.setResult(QString());
    reportOtherDevice(command, answered);
    DeviceAnswer answer;
    answer.setDeviceId(command.deviceId());
    answer.setKind(DeviceAnswer::OtherDevice);
    answer.setErrorInfo(command.errorInfo());
    command.setDeviceAnswers({answer});
}

void DeviceWorker::updateJPEGThumbnail()
{
    // A picture is filed only under a passing verdict on the device at the
    // row's address (DeviceRefreshProcessor::PictureVerdict).
    if (!deviceConfirmed()) {
        if (!confirmBeforeChange()) {
            if (!workAnsweredByOtherDevice(command))
                command.setDeviceId(0); // cancelled, or the row could not be read
            return;
        }
        setDeviceConfirmed(true);
        checkedHere = true;
    }
    command.setResult(QString());
    DeviceOperations().getJPEGFile(&command);
    if (isCancelled() || command.errorInfo().code() == 0)
        return;

    DatabaseController database;
    Command stored = command;
    if (database.getDevice(stored) != 0 || stored.deviceRecord().status() != DeviceStatus::Online) {
        command.setDeviceId(0);
        return;
    }
    const ProjectParameters project = GeneralUtilities::projectParameters();
    const int reported = command.deviceRecord().status();
    const bool timedOut = command.errorInfo().code() == 4;
    const bool silent = timedOut && IcmpPing::ping(command.deviceRecord().deviceInfo().ipAddress());
    if (silent) {
        const QString text =
            tableText(TextSection::httpErrors, "Offline")
                .replace(QStringLiteral("%s"),
                         ErrorTextLookup().httpRequestName(CommandId::GetJPEGFile));
        command.setError(ErrorCode::InvalidArgument, ModuleType::Processing, text);
        database.insertErrorLog(command);
    }
    // Only the status and the marks change: the rest stays as stored.
    Command update = command;
    const int code = database.updateDeviceWith(update, [&](DeviceRecord &record) {
        DeviceOutcome::clearMarks(record);
        if (silent) {
            record.setStatus(DeviceStatus::Offline);
            DeviceOutcome::markOffline(record, project);
            return;
        }
        record.setStatus(reported);
        if (reported == DeviceStatus::Error)
            DeviceOutcome::markFailed(record, DeviceOutcome::Failure::OtherSettings, project);
        else if (reported == DeviceStatus::Offline)
            DeviceOutcome::markOffline(record, project);
    });
    if (code != 0) {
        command.setErrorInfo(update.errorInfo());
        return;
    }
    command.setDeviceRecord(update.deviceRecord());
    if (!silent)
        database.insertErrorLog(command);
}

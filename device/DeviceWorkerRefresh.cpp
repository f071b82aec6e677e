// The refresh and snapshot executors of DeviceWorker, and the identity
// check after a restart or an update, which settles a row as the refresh does.

#include "app/base/LocalNetwork.h"
#include "app/base/TableText.h"
#include "app/services/GeneralUtilities.h"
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
}

// The one error row of a row at whose address another device answered: the
// Command holds the row as stored (its own identity in the row's columns);
// the text names the address `answered` was read at and the device that
// answers there, and what brings the row and its camera together again.
void reportOtherDevice(Command &command, const DeviceInfo &answered)
{
    const QString mac = DeviceIdentity::comparedMac(answered.macAddress()).isEmpty()
                            ? answered.macAddress()
                            : LocalNetwork::storedMac(answered.macAddress());
    command.setError(ErrorCode::DeviceDetailsInaccessible, ModuleType::Processing,
                     tableText(TextSection::ControllerModule, "OtherDeviceAnswers")
                         .arg(answered.ipAddress(), shownValue(answered.deviceName()),
                              shownValue(mac), shownValue(answered.serialNumber())));
    DatabaseController().insertErrorLog(command);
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
            command.setResult(QString());
            bool ok = operations.getXMLLocation(&command);
            if (isCancelled())
                return;
            if (!succeeded(ok, command)) {
                noteFailure();
                break;
            }
            // A location the device did not give is no reason to forget the
            // stored one.
            if (!command.result().isEmpty()) {
                DeviceRecord record = command.deviceRecord();
                DeviceInfo info = record.deviceInfo();
                info.setXmlUrl(command.result());
                record.setDeviceInfo(info);
                command.setDeviceRecord(record);
                unstored |= LocationRead;
            }
            command.setArguments(GeneralUtilities::getDeviceDetailTags());
            command.setResult(QString());
            ok = operations.getXMLFile(&command);
            if (isCancelled())
                return;
            if (!succeeded(ok, command)) {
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

    // 4. Snapshot.
    if (isCancelled())
        return;
    if (!offlineMark && !loginMark) {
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

void DeviceWorker::confirmOwnDevice()
{
    if (isCancelled() || command.errorInfo().code() != 0 ||
        command.deviceRecord().status() != DeviceStatus::Online)
        return;
    // Read on a copy: a failed read leaves the work's outcome as it was.
    DeviceOperations operations;
    Command read = command;
    read.setErrorInfo(ErrorInfo());
    read.setResult(QString());
    if (!succeeded(operations.getXMLLocation(&read), read) || isCancelled())
        return;
    if (!read.result().isEmpty()) {
        DeviceRecord record = read.deviceRecord();
        DeviceInfo info = record.deviceInfo();
        info.setXmlUrl(read.result());
        record.setDeviceInfo(info);
        read.setDeviceRecord(record);
    }
    // The stored location may name the address the device had before it was
    // found elsewhere: a description from there says nothing of who answers
    // here.
    const DeviceInfo asked = read.deviceRecord().deviceInfo();
    if (QUrl(asked.xmlUrl(), QUrl::TolerantMode).host() != asked.ipAddress())
        return;
    read.setArguments(GeneralUtilities::getDeviceDetailTags());
    read.setResult(QString());
    if (!succeeded(operations.getXMLFile(&read), read) || isCancelled() ||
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

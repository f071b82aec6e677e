#include "database/DeviceAdmission.h"

#include "app/base/LocalNetwork.h"
#include "app/base/TableText.h"
#include "app/services/GeneralUtilities.h"
#include "database/DatabaseController.h"
#include "request/command/Command.h"
#include "request/command/DeviceIdentity.h"
#include "request/command/Enumerations.h"

namespace DeviceAdmission {

void setTarget(Command &command, const QString &address)
{
    const ProjectParameters project = GeneralUtilities::projectParameters();
    setTarget(command, address, project.deviceDefaultUserName(), project.deviceDefaultPassword());
}

void setTarget(Command &command, const QString &address, const QString &userName,
               const QString &password)
{
    DeviceRecord record = command.deviceRecord();
    DeviceCredential login = record.credential();
    login.setUserName(userName);
    login.setUserPassword(password);
    record.setCredential(login);
    DeviceInfo info = record.deviceInfo();
    info.setIpAddress(address);
    record.setDeviceInfo(info);
    command.setDeviceRecord(record);
}

void markNewlyFound(DeviceRecord &record)
{
    record.setAllDevices(true);
    record.setNewDevices(true);
    record.setRecentDevices(false);
    record.setNoGroup(true);
    record.setDiscoveredDate(currentTimeStamp());
    record.setUpdatedDate(currentTimeStamp());
}

bool isManaged(const DeviceInfo &info)
{
    const int type = info.deviceCategory();
    const bool kind = type == DeviceType::Camera || type == DeviceType::Encoder ||
                      info.modelDescriptionContains(QStringLiteral("Domaris")) ||
                      info.modelDescriptionContains(QStringLiteral("QRZ"));
    return kind && info.isOrvaneDevice();
}

KnownDeviceRules manualAddRules()
{
    KnownDeviceRules rules;
    rules.source = DeviceSource::ManualDiscovery;
    rules.refuseUnmoved = true;
    rules.moveFailedText = tableText(TextSection::ControllerModule, "DeviceMoveFailed");
    return rules;
}

KnownDeviceRules ssdpAnswerRules()
{
    KnownDeviceRules rules;
    rules.source = DeviceSource::SsdpSearch;
    rules.leaveBusy = true;
    rules.reviveOffline = true;
    return rules;
}

int refuse(Command &command, int code, const QString &text)
{
    command.setError(code, ModuleType::Processing, text);
    DatabaseController().insertErrorLog(command);
    return code;
}

int takeOverKnownDevice(Command &command, const KnownDeviceRules &rules)
{
    const DeviceInfo found = command.deviceRecord().deviceInfo();
    const QString newAddress = found.ipAddress();
    bool ok = false;
    const int storedId = command.result().toInt(&ok);

    enum class Outcome
    {
        Unchanged,
        Moved,
        Revived
    };
    Outcome outcome = Outcome::Unchanged;
    const auto decide = [&](const DeviceRecord &stored) {
        const QString storedAddress = stored.deviceInfo().ipAddress();
        if (rules.leaveBusy && stored.status() == DeviceStatus::OperationRunning)
            return Outcome::Unchanged;
        // The row was found by the MAC address, or (a device without one) by
        // the address alone: a serial number, or an all-zero MAC address
        // that matched, may still tell another device, whose name and
        // address must not become this row's.
        if (DeviceIdentity::isOtherDevice(stored.deviceInfo(), found))
            return Outcome::Unchanged;
        if (!storedAddress.isEmpty() &&
            storedAddress.compare(newAddress, Qt::CaseInsensitive) != 0) {
            // A device written twice (in two MAC forms) keeps one row at its
            // address: when another of its rows holds the new address, the
            // known-device test takes that one, and this row stays where it is.
            int holder = 0;
            if (DatabaseController().knownDeviceId(found, holder) != 0 || holder != storedId)
                return Outcome::Unchanged;
            return Outcome::Moved;
        }
        if (rules.reviveOffline && stored.status() == DeviceStatus::Offline)
            return Outcome::Revived;
        return Outcome::Unchanged;
    };

    Command stored = command;
    stored.setDeviceId(storedId);
    const bool storedHere = ok && DatabaseController().getDevice(stored) == 0;
    if (storedHere)
        outcome = decide(stored.deviceRecord());

    if (outcome == Outcome::Unchanged) {
        command.setDeviceId(0);
        if (!rules.refuseUnmoved)
            return ErrorCode::InvalidArgument;
        // The refusal names what holds the device: its row of this project
        // at this address, or else its MAC address stored in a row elsewhere
        // (at no address, at another one, or in another project).
        const bool atAddress =
            DeviceIdentity::comparedMac(found.macAddress()).isEmpty() ||
            (storedHere && stored.deviceRecord().deviceInfo().ipAddress().compare(
                               newAddress, Qt::CaseInsensitive) == 0);
        const QString text =
            atAddress ? tableText(TextSection::ControllerModule, "DeviceExist").arg(newAddress)
                      : tableText(TextSection::ControllerModule, "DeviceMacExist")
                            .arg(LocalNetwork::storedMac(found.macAddress()));
        return refuse(command, ErrorCode::InvalidArgument, text);
    }

    // Decided again under the lock: the device may have changed since the read.
    Command update = command;
    update.setDeviceId(storedId);
    bool changed = false;
    const int result = DatabaseController().updateDeviceWith(update, [&](DeviceRecord &record) {
        const Outcome now = decide(record);
        if (now == Outcome::Unchanged)
            return;
        changed = true;
        DeviceInfo info = record.deviceInfo();
        if (now == Outcome::Moved)
            info.setIpAddress(newAddress);
        info.setDeviceName(found.deviceName());
        record.setDeviceInfo(info);
        record.setSource(rules.source);
        record.setStatus(DeviceStatus::Checking);
    });
    if (result == 0 && changed) {
        command = update;
        return 0;
    }
    command.setDeviceId(0);
    if (result == 0 || rules.moveFailedText.isEmpty())
        return ErrorCode::InvalidArgument;
    return refuse(command, ErrorCode::InvalidArgument, rules.moveFailedText.arg(newAddress));
}

} // namespace DeviceAdmission

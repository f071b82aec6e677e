#include "discovery/UpdateDeviceStatus.h"

#include "app/services/GeneralUtilities.h"
#include "database/DatabaseController.h"
#include "discovery/DiscoveryTexts.h"
#include "discovery/icmp/IcmpPing.h"
#include "request/command/Enumerations.h"

#include <QList>
#include <QStringList>

UpdateDeviceStatus::UpdateDeviceStatus() : QThread(nullptr)
{
    registerCommandMetaType();
}

void UpdateDeviceStatus::startSweep()
{
    m_stop.store(false);
    start(QThread::InheritPriority);
}

void UpdateDeviceStatus::stop()
{
    m_stop.store(true);
}

bool UpdateDeviceStatus::watchesForOffline(int status)
{
    return status == DeviceStatus::Online || status == DeviceStatus::Error ||
           status == DeviceStatus::CredentialsNeeded;
}

void UpdateDeviceStatus::run()
{
    QList<int> ids;
    if (DatabaseController().getDeviceIdList(ids) != 0)
        return;

    // The devices to ping, with the status each was pinged for: an echo only
    // decides while the stored status is still that one.
    QList<Command> candidates;
    QStringList addresses;
    for (const int id : std::as_const(ids)) {
        if (m_stop.load())
            break;
        Command command;
        command.setDeviceId(id);
        if (DatabaseController().getDevice(command) != 0)
            continue;
        const int status = command.deviceRecord().status();
        if (!watchesForOffline(status) && status != DeviceStatus::Offline)
            continue; // 0, 1, 6, 7, 8: busy or undecided, never pinged
        candidates.append(command);
        addresses.append(command.deviceRecord().deviceInfo().ipAddress());
    }

    const QVector<IcmpPing::EchoOutcome> outcomes =
        IcmpPing::pingEach(addresses, [this] { return m_stop.load(); });

    // One commit for all the marks; the signals go out once they are stored.
    QList<Command> wentOffline, cameBack;
    DatabaseController().inOneTransaction([&] {
        for (int i = 0; i < candidates.size(); ++i) {
            Command command = candidates[i];
            const bool wasOffline = command.deviceRecord().status() == DeviceStatus::Offline;
            if (outcomes[i] == IcmpPing::EchoOutcome::Silent && !wasOffline && markOffline(command))
                wentOffline << command;
            else if (outcomes[i] == IcmpPing::EchoOutcome::Answered && wasOffline &&
                     markReturning(command))
                cameBack << command;
        }
        return true;
    });
    for (const Command &command : std::as_const(wentOffline))
        emit notifyStatusOffline(command);
    for (const Command &command : std::as_const(cameBack))
        emit notifyStatusOnline(command);
}

bool UpdateDeviceStatus::markOffline(Command &command)
{
    const int pingedFor = command.deviceRecord().status();
    const bool problemWhenOffline = GeneralUtilities::projectParameters().offlineStatus();
    bool marked = false;
    const int result = DatabaseController().updateDeviceWith(command, [&](DeviceRecord &record) {
        if (record.status() != pingedFor)
            return; // another writer changed the device meanwhile: its word counts
        marked = true;
        record.setStatus(DeviceStatus::Offline);
        record.setIsFirmwareUpdateFailed(false);
        record.setIsDeviceConfigureFailed(false);
        record.setIsOtherSettingsFailed(false);
        record.setOffline(true);
        record.setIsProblemDevice(problemWhenOffline);
    });
    if (!marked)
        return false;
    command.setError(ErrorCode::InvalidArgument, ModuleType::Processing, DiscoveryTexts::offline());
    DatabaseController().insertErrorLog(command);
    return result == 0;
}

bool UpdateDeviceStatus::markReturning(Command &command)
{
    bool marked = false;
    const int result = DatabaseController().updateDeviceWith(command, [&](DeviceRecord &record) {
        if (record.status() != DeviceStatus::Offline)
            return;
        marked = true;
        record.setStatus(DeviceStatus::Checking);
    });
    return marked && result == 0;
}

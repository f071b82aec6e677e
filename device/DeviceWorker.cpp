#include "device/DeviceWorker.h"

#include "app/base/Ipv4.h"
#include "app/base/KernelRoute.h"
#include "app/base/LocalNetwork.h"
#include "app/base/TableText.h"
#include "app/base/Timing.h"
#include "device/DeviceOperations.h"
#include "discovery/icmp/IcmpPing.h"
#include "request/command/CommandId.h"
#include "request/command/Enumerations.h"

#include <QElapsedTimer>

void DeviceWorker::execute()
{
    switch (command.commandId()) {
    case CommandId::Refresh:
    case CommandId::RefreshDevice:
        refreshDevice();
        break;
    case CommandId::SetDHCPMode:
        setDHCPMode();
        settleUnreachable();
        break;
    case CommandId::AssignIPAddress:
    case CommandId::SetNetworkSettings:
        setNetworkSettings();
        settleUnreachable();
        break;
    case CommandId::ChangeDeviceName:
        changeDeviceName();
        settleUnreachable();
        break;
    case CommandId::UpdateFirmware:
        updateFirmware();
        settleUnreachable();
        break;
    case CommandId::RestartDevice:
        restartDevice();
        settleUnreachable();
        break;
    case CommandId::RestoreDevice:
        restoreDevice();
        settleUnreachable();
        break;
    case CommandId::UpdateJPEGThumbnail:
        updateJPEGThumbnail();
        break;
    case CommandId::ApplyScript:
        applyScript();
        settleUnreachable();
        break;
    case CommandId::UpdateDeviceCredentials:
        checkDeviceCredentials();
        settleUnreachable();
        break;
    default:
        break;
    }
}

void DeviceWorker::setNetworkSettings()
{
    // Checked here, off the GUI thread: the probe waits for its answer.
    if (command.commandId() == CommandId::SetNetworkSettings) {
        const QString holder = newAddressHolder();
        if (!holder.isEmpty()) {
            // Refused before anything was sent: the device stays as it was,
            // online and not marked failed; the reason goes to the log.
            command.setDeviceStatus(DeviceStatus::Online);
            command.setError(ErrorCode::AddressInUse, ModuleType::Processing, holder);
            return;
        }
    }
    DeviceOperations().setNetworkSettings(&command);
}

namespace {

// How long the probe waits at most for a neighbour entry the kernel is
// checking again: a lingering entry goes STALE, DELAY (5 s), PROBE (three
// 1 s asks) and then REACHABLE or FAILED with the kernel's defaults.
constexpr int kNeighbourSettleMs = 9000;
constexpr int kNeighbourPollMs = 250;
// The kernel gives an entry's age in clock ticks (10 ms).
constexpr qint64 kAgeSlackMs = 10;

} // namespace

QString DeviceWorker::newAddressHolder() const
{
    // flag | address | mask | gateway | DNS servers; an empty address keeps it.
    const QString address = FieldList::split(command.arguments()).value(1);
    const DeviceInfo device = command.deviceRecord().deviceInfo();
    quint32 value = 0;
    if (address.isEmpty() || address == device.ipAddress() || !Ipv4::parseAddress(address, &value))
        return QString();
    QElapsedTimer probing;
    probing.start();
    // Only an echo reply from that address counts (IcmpPing): a router's
    // "unreachable" for it is no answer.
    const bool answered = !IcmpPing::ping(address);
    const KernelRoute route = KernelRoute::lookUp(value);
    if (!route.found || route.local || route.throughRouter()) {
        // Not on this computer's link: no neighbour entry tells who answered.
        return answered ? tableText(TextSection::ControllerModule, "AddressAnswered").arg(address)
                        : QString();
    }
    // On the link, whose address it is decides. The echo went to the MAC
    // address of the entry; an entry the kernel is still checking again
    // (left by a host that may have gone) is waited for until it is settled.
    KernelNeighbour entry = KernelNeighbour::lookUp(value);
    for (int waited = 0; !entry.settled() && waited < kNeighbourSettleMs;
         waited += kNeighbourPollMs) {
        if (!Timing::instance()->sleep(kNeighbourPollMs, [this] { return command.isCancelled(); }))
            break;
        entry = KernelNeighbour::lookUp(value);
    }
    const QString own = LocalNetwork::normalisedMac(device.macAddress());
    // The device itself at a second address of its own is no other host.
    if (entry.complete() && entry.mac == own)
        return QString();
    // Another host holds it when it answered the echo, or when the kernel
    // had its ARP answer since the probe began: an entry older than that
    // may be one of a host that has left.
    const bool confirmedNow = entry.complete() && entry.confirmedAgoMs >= 0 &&
                              entry.confirmedAgoMs <= probing.elapsed() + kAgeSlackMs;
    if (entry.complete() && (answered || confirmedNow))
        return tableText(TextSection::ControllerModule, "AddressHeldByOther")
            .arg(address, LocalNetwork::storedMac(entry.mac),
                 LocalNetwork::storedMac(device.macAddress()));
    return answered ? tableText(TextSection::ControllerModule, "AddressAnswered").arg(address)
                    : QString();
}

void DeviceWorker::settleUnreachable()
{
    if (isCancelled() || command.deviceRecord().status() != DeviceStatus::Offline)
        return;
    if (IcmpPing::ping(command.deviceRecord().deviceInfo().ipAddress()))
        return; // no answer: unreachable it is
    command.setDeviceStatus(DeviceStatus::Error);
    ErrorInfo error = command.errorInfo();
    error.setCode(ErrorCode::DeviceDetailsInaccessible);
    error.setDescription(tableText(TextSection::ControllerModule, "DeviceDetailsInaccessible"));
    command.setErrorInfo(error);
}

void DeviceWorker::changeDeviceName()
{
    // The argument holds the name-setting script the processor made from the
    // template, "|" and the new name.
    DeviceOperations().applyScript(&command);
}

void DeviceWorker::checkDeviceCredentials()
{
    // The processor stored the new login and read the device with it.
    DeviceOperations().getXMLLocation(&command);
}

void DeviceWorker::applyScript()
{
    DeviceOperations operations;
    if (!operations.applyScript(&command) || isCancelled())
        return;
    // A script may restart the device: wait until it answers again. The
    // worker's Command keeps the upload's outcome.
    Command poll = command;
    if (operations.getFirmwareVersion(&poll))
        return;
    for (int attempt = 0; attempt < 6; ++attempt) {
        if (!Timing::instance()->sleep(10000, [this] { return command.isCancelled(); }) ||
            isCancelled())
            return;
        poll.setErrorInfo(ErrorInfo());
        const bool answered = operations.getFirmwareVersion(&poll);
        poll.setResult(QString());
        if (answered || isCancelled())
            return;
    }
}

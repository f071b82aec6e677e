#include "device/DeviceWorker.h"

#include "app/base/Ipv4.h"
#include "app/base/KernelRoute.h"
#include "app/base/LocalNetwork.h"
#include "app/base/TableText.h"
#include "app/base/Timing.h"
#include "device/DeviceConfigProcessor.h"
#include "device/DeviceOperations.h"
#include "discovery/icmp/IcmpPing.h"
#include "request/command/CommandId.h"
#include "request/command/Enumerations.h"
#include "request/command/NetworkSettingsText.h"

#include <QElapsedTimer>

void DeviceWorker::execute()
{
    // A change goes out only to the row's own device (confirmBeforeChange),
    // and its activity rows are written as it goes: not before (a refusal, a
    // logout in the queue) and not when its result is taken (a logout drops
    // results, and a reboot that went out stays in the history).
    const auto mayGoOut = [this] {
        if (!confirmBeforeChange())
            return false;
        writeActivityRows();
        return true;
    };
    switch (command.commandId()) {
    case CommandId::Refresh:
    case CommandId::RefreshDevice:
        refreshDevice();
        break;
    case CommandId::SetDHCPMode:
        // The switch pauses 2 s before its first request; a device swapped
        // in during that pause is not seen.
        if (!mayGoOut())
            break;
        setDHCPMode();
        settleUnreachable();
        break;
    case CommandId::AssignIPAddress:
    case CommandId::SetNetworkSettings:
        setNetworkSettings(); // checked there, after its own probes
        settleUnreachable();
        break;
    case CommandId::ChangeDeviceName:
        if (!mayGoOut())
            break;
        changeDeviceName();
        settleUnreachable();
        break;
    case CommandId::UpdateFirmware:
        if (!mayGoOut())
            break;
        updateFirmware();
        settleUnreachable();
        confirmOwnDevice();
        break;
    case CommandId::RestartDevice:
        if (!mayGoOut())
            break;
        restartDevice();
        settleUnreachable();
        confirmOwnDevice();
        break;
    case CommandId::RestoreDevice:
        if (!mayGoOut())
            break;
        restoreDevice();
        settleUnreachable();
        break;
    case CommandId::UpdateJPEGThumbnail:
        updateJPEGThumbnail();
        break;
    case CommandId::ApplyScript:
        if (!mayGoOut())
            break;
        applyScript();
        settleUnreachable();
        break;
    case CommandId::UpdateDeviceCredentials:
        if (!mayGoOut())
            break;
        checkDeviceCredentials();
        settleUnreachable();
        break;
    default:
        break;
    }
}

void DeviceWorker::setNetworkSettings()
{
    // Checked here, off the GUI thread: the probes wait for their answers.
    // Each refusal sends nothing and has its own code; the work names
    // itself refused (refuseBeforeSend), the one mark the processor and the
    // window go by.
    if (command.commandId() == CommandId::SetNetworkSettings) {
        int code = ErrorCode::AddressInUse;
        QString refusal = newAddressHolder(&code);
        if (!refusal.isEmpty())
            return refuseBeforeSend(code, refusal);
        refusal = gatewayRefusal(&code);
        if (!refusal.isEmpty())
            return refuseBeforeSend(code, refusal);
        // Last, right before the first request.
        refusal = moveRefusalNow();
        if (!refusal.isEmpty())
            return refuseBeforeSend(ErrorCode::MoveRefused, refusal);
    } else if (command.commandId() == CommandId::AssignIPAddress) {
        // A Set IP Range move can wait in the queue behind others after the
        // processor checked it. It keeps the stored gateway: no gateway
        // probe.
        const QString refusal = moveRefusalNow();
        if (!refusal.isEmpty())
            return refuseBeforeSend(ErrorCode::MoveRefused, refusal);
    }
    // The device at the stored address first; a gateway step that follows an
    // address step goes to the new address some 200 s after the reboot, and
    // is checked there again.
    if (!confirmBeforeChange())
        return;
    writeActivityRows(); // those not held for a move's result (DNS servers alone)
    DeviceOperations().setNetworkSettings(
        &command, [this](const QString &newAddress) { return confirmBeforeChange(newAddress); });
}

void DeviceWorker::refuseBeforeSend(int code, const QString &text)
{
    command.setDeviceStatus(DeviceStatus::Online);
    command.setError(code, ModuleType::Processing, text);
    DeviceAnswer refused;
    refused.setDeviceId(command.deviceId());
    refused.setKind(DeviceAnswer::Refused);
    refused.setErrorInfo(command.errorInfo());
    command.setDeviceAnswers({refused});
}

bool DeviceWorker::storedMove(Ipv4::StaticMove *move) const
{
    // flag | address | mask | gateway | DNS servers, as the processor wrote
    // them: an address (and mask) only for an address step, a gateway only
    // when it changes. The record is the one stored when it was checked.
    const QStringList fields = FieldList::split(command.arguments());
    const DeviceInfo stored = command.deviceRecord().deviceInfo();
    const QString address = fields.value(1);
    const QString gateway = fields.value(3);
    const bool addressStep = !address.isEmpty();
    const bool gatewayChanged = !gateway.isEmpty() && gateway != stored.gateway();
    if (!addressStep && !gatewayChanged)
        return false; // DNS servers alone: nothing moves
    move->currentAddress = stored.ipAddress();
    move->currentMask = stored.subnetMask();
    move->currentGateway = stored.gateway();
    move->addressStep = addressStep;
    move->newAddress = addressStep ? address : stored.ipAddress();
    move->newMask = addressStep ? fields.value(2) : stored.subnetMask();
    move->gateway = gatewayChanged ? gateway : stored.gateway();
    move->origin = gatewayChanged ? Ipv4::GatewayOrigin::Typed : Ipv4::GatewayOrigin::Stored;
    move->heldElsewhere = DeviceConfigProcessor::heldByOtherDevices(
        stored.ipAddress(), command.deviceId(), promisedAddresses);
    return true;
}

QString DeviceWorker::moveRefusalNow() const
{
    Ipv4::StaticMove move;
    if (!storedMove(&move))
        return QString();
    return NetworkSettingsText::checkStaticMove(move).text;
}

QString DeviceWorker::gatewayRefusal(int *code) const
{
    Ipv4::StaticMove move;
    quint32 gateway = 0;
    if (!storedMove(&move) || move.origin != Ipv4::GatewayOrigin::Typed ||
        !Ipv4::parseAddress(move.gateway, &gateway))
        return QString();
    const Ipv4::MoveView view = LocalNetwork::moveView(move.currentAddress, move.newAddress);
    if (!Ipv4::answersThroughGateway(move, view))
        return QString(); // answers on its link: the gateway goes unprobed
    // Its echo proves nothing: this computer answers its own, the device
    // answers at the address it is leaving until it leaves it, and a camera
    // of the project, or the one a move is giving the address to, carries
    // no other host's traffic.
    switch (Ipv4::knownGatewayHolder(move, view, gateway)) {
    case Ipv4::GatewayHolder::Unknown:
        break;
    case Ipv4::GatewayHolder::DeviceItself:
        *code = ErrorCode::GatewayHeld;
        return tableText(TextSection::ControllerModule, "GatewayIsPresentAddress")
            .arg(move.gateway);
    case Ipv4::GatewayHolder::ThisComputer:
    case Ipv4::GatewayHolder::OtherHost:
        *code = ErrorCode::GatewayHeld;
        return tableText(TextSection::ControllerModule, "GatewayHeld").arg(move.gateway);
    }
    // Only an echo reply from the gateway itself counts
    // (IcmpPing::echoAnswered): a router's "unreachable" for it, another
    // host's answer, and a probe that cannot be made at all are none. A
    // cancel ends the probe unanswered: nothing is sent.
    if (IcmpPing::echoAnswered(move.gateway, GatewayEchoAttempts, GatewayEchoWaitMs,
                               [this] { return isCancelled(); }))
        return QString();
    *code = ErrorCode::GatewaySilent;
    return tableText(TextSection::ControllerModule, "GatewaySilent").arg(move.gateway);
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

QString DeviceWorker::newAddressHolder(int *code) const
{
    // flag | address | mask | gateway | DNS servers; an empty address keeps it.
    const QString address = FieldList::split(command.arguments()).value(1);
    const DeviceInfo device = command.deviceRecord().deviceInfo();
    quint32 value = 0;
    if (address.isEmpty() || address == device.ipAddress() || !Ipv4::parseAddress(address, &value))
        return QString();
    QElapsedTimer probing;
    probing.start();
    // An entry that names a MAC address before the echo makes the kernel
    // ask that MAC address alone (unicast) when it checks again.
    const bool knownBefore = KernelNeighbour::lookUp(value).complete();
    // Only an echo reply from that address counts (IcmpPing): a router's
    // "unreachable" for it is no answer. An echo this computer cannot send
    // at all tells nothing: the address is refused as unprobed, never as
    // answered.
    const IcmpPing::Probe echo = IcmpPing::probe(address);
    if (echo == IcmpPing::Probe::Unprobed) {
        *code = ErrorCode::ProbeUnavailable;
        return tableText(TextSection::ControllerModule, "AddressNotProbed").arg(address);
    }
    bool answered = echo == IcmpPing::Probe::Answered;
    const KernelRoute route = KernelRoute::lookUp(value);
    if (!route.found || route.local || route.throughRouter()) {
        // Not on this computer's link: no neighbour entry tells who answered.
        return answered ? tableText(TextSection::ControllerModule, "AddressAnswered").arg(address)
                        : QString();
    }
    // On the link, whose address it is decides. The echo went to the MAC
    // address of the entry; an entry the kernel is still checking again
    // (left by a host that may have gone) is waited for until it is settled.
    const auto settledEntry = [this, value] {
        KernelNeighbour entry = KernelNeighbour::lookUp(value);
        for (int waited = 0; !entry.settled() && waited < kNeighbourSettleMs;
             waited += kNeighbourPollMs) {
            if (!Timing::instance()->sleep(kNeighbourPollMs,
                                           [this] { return command.isCancelled(); }))
                break;
            entry = KernelNeighbour::lookUp(value);
        }
        return entry;
    };
    KernelNeighbour entry = settledEntry();
    // The MAC address the kernel knew (a host, or this device, that held the
    // address before) no longer answers: the kernel asked it alone, never
    // the link, so a host that took the address since without announcing it
    // was not heard. Its entry has failed; the next echo asks the link.
    if (knownBefore && !entry.complete() && !isCancelled()) {
        answered = IcmpPing::probe(address) == IcmpPing::Probe::Answered || answered;
        entry = settledEntry();
    }
    const QString own = LocalNetwork::normalisedMac(device.macAddress());
    // The device itself at a second address of its own is no other host.
    if (entry.complete() && entry.mac == own)
        return QString();
    // An entry pinned to another MAC address: this computer sends there,
    // not to the device, whether or not a host answers.
    if (entry.pinned())
        return tableText(TextSection::ControllerModule, "AddressHeldByOther")
            .arg(address, LocalNetwork::storedMac(entry.mac),
                 LocalNetwork::storedMac(device.macAddress()));
    // Another host holds it when it answered the echo, or when the kernel
    // had its ARP answer since the probe began.
    const bool confirmedNow = entry.complete() && entry.confirmedAgoMs >= 0 &&
                              entry.confirmedAgoMs <= probing.elapsed() + kAgeSlackMs;
    if (entry.complete() && (answered || confirmedNow))
        return tableText(TextSection::ControllerModule, "AddressHeldByOther")
            .arg(address, LocalNetwork::storedMac(entry.mac),
                 LocalNetwork::storedMac(device.macAddress()));
    // An entry the kernel holds as confirmed (REACHABLE) sends the echo
    // without a fresh ARP request, so a host that answers ARP but not echo
    // gives no answer since the probe began: it answered within the kernel's
    // reachable time, and counts as holding the address. A host that has
    // left in that time looks the same; the text says to try again once the
    // entry has aged. A fresh ARP request would tell them apart, but it needs
    // CAP_NET_RAW (a packet socket) or CAP_NET_ADMIN (to make the kernel ask
    // again); an unprivileged socket cannot make the kernel ask before the
    // entry has aged.
    if (entry.reachable())
        return tableText(TextSection::ControllerModule, "AddressHeldLately")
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

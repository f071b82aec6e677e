// AssignIPAddress (27) and SetNetworkSettings (39) of DeviceConfigProcessor.

#include "device/DeviceConfigProcessor.h"

#include "app/base/AppPaths.h"
#include "app/base/Ipv4.h"
#include "app/base/LuaText.h"
#include "app/base/TableText.h"
#include "app/services/GeneralUtilities.h"
#include "database/AuditLog.h"
#include "database/DatabaseController.h"
#include "request/command/CommandId.h"
#include "request/command/Enumerations.h"
#include "request/command/NetworkSettingsText.h"

#include <QFile>

namespace {

QString emptyWhenUnset(const QString &text)
{
    return text == QLatin1String("...") ? QString() : text;
}

QString nameScript(const QString &name)
{
    // The name goes into a double-quoted Lua string, as the device reads it
    // (a "|" unescaped).
    const QString literal = LuaText::escapeForDoubleQuotes(FieldList::unescapeLong(name));
    const QString path = AppPaths::directory() +
                         tableText(TextSection::vexaDefaultLocation, "templateFolderPath") +
                         QStringLiteral("/%1.lua").arg(QStringLiteral("setFriendlyName"));
    QFile file(path);
    if (file.open(QIODevice::ReadOnly))
        return QString::fromUtf8(file.readAll()).replace(QStringLiteral("<name>"), literal);
    return tableText(TextSection::ControllerModule, "ChangeDeviceName")
        .replace(QStringLiteral("%s"), literal);
}

// The one rule of the settings panel too: which of the two reasons a device
// without a stored gateway is given.
QString missingGatewayText(const DeviceInfo &stored)
{
    return NetworkSettingsText::missingGatewayText(NetworkSettingsText::wereRead(
        QString::number(uint(stored.dhcpMode())), stored.subnetMask(), stored.gateway()));
}

} // namespace

int DeviceConfigProcessor::assignIPAddress(Command &command)
{
    const QStringList parts = FieldList::split(command.arguments());
    if (parts.size() < 2)
        return refuseArguments(command, ErrorText::MismatchAssignIPAddress);
    const int n = parts.size() / 2;
    for (int i = 0; i < n; ++i) {
        Command work = command;
        work.setDeviceId(parts.at(i).toInt());
        DatabaseController database;
        if (database.getDevice(work) != 0) {
            reportDeviceFailure(work);
            continue;
        }
        const DeviceInfo stored = work.deviceRecord().deviceInfo();
        QString address;
        if (!Ipv4::canonicalText(parts.at(n + i), &address)) {
            refuseDeviceChange(
                work, ErrorCode::InvalidArgument,
                tableText(TextSection::ControllerModule, "InvalidIPAddress").arg(parts.at(n + i)));
            continue;
        }
        QString mask;
        if (!stored.subnetMask().isEmpty() && !Ipv4::canonicalText(stored.subnetMask(), &mask)) {
            refuseDeviceChange(work, ErrorCode::InvalidArgument,
                               tableText(TextSection::ControllerModule, "InvalidSubnetMask")
                                   .arg(stored.subnetMask()));
            continue;
        }
        work.setArguments(QStringLiteral("0|%1|%2||").arg(address, mask));

        int code = 0;
        QString message;
        if (isIPAddressInUse(address)) {
            code = 453;
            message = tableText(TextSection::ControllerModule, "DeviceExist").arg(address);
        } else if (const QString refusal = promised->refusal(address, work.deviceId());
                   !refusal.isEmpty()) {
            // Another move still queued or running is to give it (an earlier
            // device of this request included): the database has it only
            // once that move's result is taken.
            code = ErrorCode::AddressPromised;
            message = refusal;
        }
        // The move rule of the panel too (NetworkSettingsText::checkStaticMove):
        // the device keeps its gateway, and must stay in this computer's reach.
        if (!mask.isEmpty()) {
            Ipv4::StaticMove move;
            move.currentAddress = stored.ipAddress();
            move.currentMask = mask;
            move.currentGateway = stored.gateway();
            move.newAddress = address;
            move.newMask = mask;
            move.gateway = stored.gateway();
            const NetworkSettingsText::MoveVerdict verdict =
                NetworkSettingsText::checkStaticMove(move);
            if (verdict.refused()) {
                code = ErrorCode::InvalidArgument;
                message = verdict.text;
            }
        }
        if (stored.subnetMask().isEmpty()) {
            code = ErrorCode::ArgumentMismatch;
            message = tableText(TextSection::ControllerModule, "SubnetmaskEmpty");
        }
        if (stored.gateway().isEmpty()) {
            code = ErrorCode::ArgumentMismatch;
            message = missingGatewayText(stored);
        }
        if (code != 0) {
            refuseDeviceChange(work, code, message);
            continue;
        }
        if (!markBusy(work))
            continue;
        // The worker checks the move again before it sends anything: the
        // rows wait until it has let the move go (threadFinished).
        const QStringList flags = AuditLog::auditingPreferences(work, Enumerations::Device);
        if (AuditLog::isAudited(flags, Enumerations::Device, DeviceActivity::DeviceEdit)) {
            QList<PendingActivity> pending;
            if (stored.dhcpMode() != 0)
                pending.append({DeviceActivity::DhcpMode,
                                {stored.modelName(), stored.macAddress(), QStringLiteral("On"),
                                 QStringLiteral("Off")}});
            pending.append(
                {DeviceActivity::Address,
                 {stored.modelName(), stored.macAddress(), stored.ipAddress(), address}});
            pendingMoveActivity.insert(work.deviceId(), pending);
        }
        promiseAddress(work, stored);
        queue(work);
    }
    return 0;
}

int DeviceConfigProcessor::setNetworkSettings(Command &a)
{
    const QStringList fields = FieldList::split(a.arguments());
    if (fields.size() < 7)
        return refuseArguments(a, ErrorText::MismatchSetNetworkSettings);
    a.setDeviceId(fields.at(0).toInt());
    if (DatabaseController().getDevice(a) != 0) {
        AuditLog::logDeviceDetailsInaccessible(a);
        emit notifyError(a);
        return a.errorInfo().code();
    }

    const QString name = fields.at(1);
    const int flag = fields.at(2).toInt();
    QString address = emptyWhenUnset(fields.at(3));
    QString mask = emptyWhenUnset(fields.at(4));
    QString gateway = emptyWhenUnset(fields.at(5));
    QStringList dnsEntries = fields.at(6).split(QLatin1Char(','));
    for (QString &entry : dnsEntries)
        entry = entry.trimmed();
    QString dns = dnsEntries.join(QLatin1Char(','));
    if (dns == QLatin1String("..."))
        dns.clear();

    const DeviceInfo stored = a.deviceRecord().deviceInfo();
    const QStringList flags = AuditLog::auditingPreferences(a, Enumerations::Device);
    const bool audited =
        AuditLog::isAudited(flags, Enumerations::Device, DeviceActivity::DeviceEdit);
    bool changed = false;

    // The addresses that would go to the device must be addresses: checked
    // before anything is stored, logged or queued.
    const auto refuseAddress = [&](const TextKey &message, const QString &text) {
        a.setError(ErrorCode::InvalidArgument, ModuleType::Processing,
                   tableText(message).arg(text));
        emit notifyError(a);
        return int(ErrorCode::InvalidArgument);
    };
    const bool staticRequested = flag != 1;
    bool interfaceUnchanged = false;
    if (staticRequested && !stored.gateway().isEmpty()) {
        // Address and mask both empty ("...") with the stored mode change
        // nothing of the interface: a Save that only renames.
        interfaceUnchanged = stored.dhcpMode() == flag &&
                             ((address.isEmpty() && mask.isEmpty()) ||
                              (address == stored.ipAddress() && mask == stored.subnetMask()));
        if (!interfaceUnchanged) {
            if (!Ipv4::canonicalText(address, &address))
                return refuseAddress({TextSection::ControllerModule, "InvalidIPAddress"},
                                     fields.at(3));
            if (!Ipv4::canonicalText(mask, &mask))
                return refuseAddress({TextSection::ControllerModule, "InvalidSubnetMask"},
                                     fields.at(4));
            interfaceUnchanged = stored.dhcpMode() == flag && address == stored.ipAddress() &&
                                 mask == stored.subnetMask();
        }
        if (!gateway.isEmpty() && gateway != stored.gateway() &&
            !Ipv4::canonicalText(gateway, &gateway))
            return refuseAddress({TextSection::ControllerModule, "InvalidGateway"}, fields.at(5));
        // An empty gateway field keeps the stored gateway, which the new
        // address must reach as well.
        const bool gatewayChanged = !gateway.isEmpty() && gateway != stored.gateway();
        if (!interfaceUnchanged || gatewayChanged) {
            // The one move rule of the panel and Set IP Range: an address,
            // mask and gateway a device can have, and this computer still
            // reaches it after the address step.
            Ipv4::StaticMove move;
            move.currentAddress = stored.ipAddress();
            move.currentMask = stored.subnetMask();
            move.currentGateway = stored.gateway();
            move.addressStep = !interfaceUnchanged;
            move.newAddress = interfaceUnchanged ? stored.ipAddress() : address;
            move.newMask = interfaceUnchanged ? stored.subnetMask() : mask;
            move.gateway = gatewayChanged ? gateway : stored.gateway();
            move.origin = gatewayChanged ? Ipv4::GatewayOrigin::Typed : Ipv4::GatewayOrigin::Stored;
            // The other devices' addresses, and those promised to their
            // moves: no advice names one of them.
            move.heldElsewhere =
                heldByOtherDevices(stored.ipAddress(), a.deviceId(), promised->deviceIds());
            const NetworkSettingsText::MoveVerdict verdict =
                NetworkSettingsText::checkStaticMove(move);
            if (verdict.refused()) {
                a.setError(ErrorCode::InvalidArgument, ModuleType::Processing, verdict.text);
                emit notifyError(a);
                return int(ErrorCode::InvalidArgument);
            }
        }
        if (!dns.isEmpty() && dns != stored.dnsServer()) {
            QStringList canonical;
            for (const QString &entry : std::as_const(dnsEntries)) {
                QString server;
                if (!Ipv4::canonicalText(entry, &server))
                    return refuseAddress({TextSection::ControllerModule, "InvalidDNSServer"},
                                         entry);
                canonical << server;
            }
            dns = canonical.join(QLatin1Char(','));
        }
    }

    if (!staticRequested) {
        if (stored.dhcpMode() != 1) {
            Command change = a;
            change.setCommandId(CommandId::SetDHCPMode);
            change.setArguments(QStringLiteral("1"));
            if (markBusy(change)) {
                // Written by the worker once the switch goes out.
                if (audited)
                    change.setActivityRows({AuditLog::activityRow(
                        Enumerations::Device,
                        deviceActivityText(DeviceActivity::DeviceEdit, DeviceActivity::DhcpMode,
                                           {stored.modelName(), stored.macAddress(),
                                            QStringLiteral("Off"), QStringLiteral("On")}))});
                queue(change);
                changed = true;
            }
        }
    } else if (stored.gateway().isEmpty()) {
        // Without a stored gateway the device's static settings cannot be
        // written whole: say so instead of dropping the change unseen.
        const bool requested = stored.dhcpMode() != flag ||
                               (!address.isEmpty() && address != stored.ipAddress()) ||
                               (!mask.isEmpty() && mask != stored.subnetMask()) ||
                               !gateway.isEmpty() || (!dns.isEmpty() && dns != stored.dnsServer());
        if (requested) {
            Command refused = a;
            refuseDeviceChange(refused, ErrorCode::ArgumentMismatch, missingGatewayText(stored));
        }
    } else {
        QString settings;
        // A move (an address step, a new gateway) is checked again, and
        // probed, by the worker before anything is sent: the rows of this
        // change wait until the worker has let it go.
        const bool probed =
            !interfaceUnchanged || (!gateway.isEmpty() && gateway != stored.gateway());
        QList<PendingActivity> pending;
        // A change that is not probed (DNS servers alone) still goes out only
        // to the row's own device: its rows ride with it, for its worker to
        // write once its check lets it go.
        QList<ActivityRow> unprobedRows;
        const auto note = [&](int detail, const QStringList &values) {
            if (probed)
                pending.append({detail, values});
            else
                unprobedRows.append(AuditLog::activityRow(
                    Enumerations::Device,
                    deviceActivityText(DeviceActivity::DeviceEdit, detail, values)));
        };
        if (interfaceUnchanged) {
            settings = QStringLiteral("|||");
        } else {
            if (address != stored.ipAddress() && isIPAddressInUse(address))
                return 453;
            // Promised to a move still queued or running (see
            // PromisedAddresses): refused as an address in use is, nothing
            // stored, logged or queued, the name not changed either.
            if (const QString refusal = address != stored.ipAddress()
                                            ? promised->refusal(address, a.deviceId())
                                            : QString();
                !refusal.isEmpty()) {
                a.setError(ErrorCode::AddressPromised, ModuleType::Processing, refusal);
                return int(ErrorCode::AddressPromised);
            }
            if (audited) {
                if (stored.dhcpMode() != flag)
                    note(DeviceActivity::DhcpMode, {stored.modelName(), stored.macAddress(),
                                                    QStringLiteral("On"), QStringLiteral("Off")});
                if (address != stored.ipAddress())
                    note(DeviceActivity::Address,
                         {stored.modelName(), stored.macAddress(), stored.ipAddress(), address});
                if (mask != stored.subnetMask())
                    note(DeviceActivity::Mask,
                         {stored.modelName(), stored.macAddress(), stored.subnetMask(), mask});
            }
            settings = QStringLiteral("%1|%2|%3|").arg(QString::number(flag), address, mask);
            changed = true;
        }
        if (gateway != stored.gateway() && !gateway.isEmpty()) {
            if (audited) {
                note(DeviceActivity::Gateway,
                     {stored.modelName(), stored.macAddress(), stored.gateway(), gateway});
            }
            settings += gateway + QLatin1Char('|');
            changed = true;
        } else {
            settings += QLatin1Char('|');
        }
        if (dns != stored.dnsServer() && !dns.isEmpty()) {
            if (audited) {
                note(DeviceActivity::DnsServers,
                     {stored.modelName(), stored.macAddress(), stored.dnsServer(), dns});
            }
            settings += dns;
            changed = true;
        }
        if (changed) {
            Command change = a;
            change.setArguments(settings);
            change.setActivityRows(unprobedRows);
            // Sent only once stored as busy.
            changed = markBusy(change);
            if (changed) {
                if (probed) {
                    pendingMoveActivity.insert(change.deviceId(), pending);
                    promiseAddress(change, stored);
                }
                queue(change);
            }
        }
    }

    if (!name.isEmpty() && name != stored.deviceName()) {
        Command rename = a;
        rename.setCommandId(CommandId::ChangeDeviceName);
        rename.setArguments(nameScript(name) + QLatin1Char('|') + name);
        if (markBusy(rename)) {
            // Written by the worker once the rename goes out.
            if (audited)
                rename.setActivityRows({AuditLog::activityRow(
                    Enumerations::Device,
                    deviceActivityText(
                        DeviceActivity::DeviceEdit, DeviceActivity::Name,
                        {stored.modelName(), stored.macAddress(), stored.deviceName(), name}))});
            queue(rename);
            changed = true;
        }
    }
    return changed ? 0 : 452;
}

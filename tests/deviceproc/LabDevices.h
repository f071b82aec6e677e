#pragma once

// The lab's devices (scripts/lab) stored in a fresh project, online, with the
// program's default login, as a project that has seen them before; they no
// longer answer the search.

#include "../device/SimulatedDevice.h"
#include "DeviceWorkFixture.h"

#include "app/XmlInterface.h"

#include <memory>
#include <vector>

namespace LabDevices {

// An address of the lab's subnet: A.B.C.<last>.
inline QString address(int last)
{
    return qEnvironmentVariable("LAB_SUBNET").section('.', 0, 2) + QStringLiteral(".%1").arg(last);
}

// Attaches every lab device and stores it; the device ids in `ids`.
inline bool storeAll(std::vector<std::unique_ptr<SimulatedDevice>> &devices, QList<int> &ids,
                     QString *why)
{
    const QStringList macs = qEnvironmentVariable("LAB_DEVICE_MACS").split(' ', Qt::SkipEmptyParts);
    const QString user = XmlInterface::instance()->getValue(
        QStringLiteral("ControllerModule"), QStringLiteral("DeviceDefaultUserName"));
    const QString password = XmlInterface::instance()->getValue(
        QStringLiteral("ControllerModule"), QStringLiteral("DeviceDefaultPassword"));
    for (int i = 1; i <= macs.size(); ++i) {
        devices.push_back(std::make_unique<SimulatedDevice>());
        if (!devices.back()->attachLab(i, why))
            return false;
        // Known already: the search's adds stay out of what is measured.
        if (!devices.back()->set({{"ssdp_variant", "silent"}})) {
            *why = QStringLiteral("device %1 not reached").arg(i);
            return false;
        }
        Command stored = DeviceWorkFixture::storeDevice(devices.back()->address(), macs.at(i - 1),
                                                        DeviceStatus::Online);
        if (stored.deviceId() == 0) {
            *why = QStringLiteral("device %1 not stored").arg(i);
            return false;
        }
        Command login = stored;
        login.setArguments(user + QLatin1Char('|') + password);
        DatabaseController database;
        if (database.updateDeviceCredentials(login) != 0 ||
            database.updateDeviceWith(
                login, [](DeviceRecord &record) { record.setStatus(DeviceStatus::Online); }) != 0) {
            *why = QStringLiteral("device %1: login not stored").arg(i);
            return false;
        }
        ids << stored.deviceId();
    }
    return true;
}

inline QString joined(const QList<int> &ids)
{
    QStringList texts;
    for (int id : ids)
        texts << QString::number(id);
    return texts.join(QLatin1Char('|'));
}

} // namespace LabDevices

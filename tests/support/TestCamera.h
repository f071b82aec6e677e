#pragma once

// The camera that the device tests talk to: the simulated device's model on
// its HTTP port.

#include "request/command/Command.h"
#include "request/command/Enumerations.h"

namespace TestCamera {

inline constexpr int Port = 49152;

// A camera (model "QN210", port 49152, no credentials) at `address`; the
// rest of the record is left at its defaults.
inline DeviceRecord record(const QString &address)
{
    DeviceRecord record;
    DeviceConnection connection;
    connection.setPortNo(Port);
    record.setConnection(connection);
    DeviceInfo info;
    info.setIpAddress(address);
    info.setModelName(QStringLiteral("QN210"));
    record.setDeviceInfo(info);
    record.setDeviceTypeId(DeviceType::Camera);
    return record;
}

} // namespace TestCamera

#include "request/command/DeviceIdentity.h"

#include "app/base/LocalNetwork.h"
#include "request/command/Command.h"

namespace DeviceIdentity {

QString comparedMac(const QString &text)
{
    const QString hex = LocalNetwork::normalisedMac(text);
    if (hex.isEmpty() || hex == QLatin1String("000000000000") ||
        hex == QLatin1String("ffffffffffff"))
        return QString();
    // The group bit of the first octet: a multicast address names no device.
    bool ok = false;
    const int firstOctet = hex.left(2).toInt(&ok, 16);
    if (!ok || (firstOctet & 1))
        return QString();
    return hex;
}

bool isOtherDevice(const QString &storedMac, const QString &storedSerial, const QString &readMac,
                   const QString &readSerial)
{
    const QString macStored = comparedMac(storedMac);
    const QString macRead = comparedMac(readMac);
    if (!macStored.isEmpty() && !macRead.isEmpty())
        return macStored != macRead;
    const QString serialStored = storedSerial.trimmed();
    const QString serialRead = readSerial.trimmed();
    return !serialStored.isEmpty() && !serialRead.isEmpty() && serialStored != serialRead;
}

bool isOtherDevice(const DeviceInfo &stored, const DeviceInfo &read)
{
    return isOtherDevice(stored.macAddress(), stored.serialNumber(), read.macAddress(),
                         read.serialNumber());
}

} // namespace DeviceIdentity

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

Verdict judge(const QString &storedMac, const QString &storedSerial, const QString &readMac,
              const QString &readSerial)
{
    const QString macStored = comparedMac(storedMac);
    const QString macRead = comparedMac(readMac);
    if (!macStored.isEmpty() && !macRead.isEmpty())
        return macStored == macRead ? Verdict::Same : Verdict::Other;
    const QString serialStored = storedSerial.trimmed();
    const QString serialRead = readSerial.trimmed();
    if (serialStored.isEmpty() || serialRead.isEmpty())
        return Verdict::Unknown;
    return serialStored == serialRead ? Verdict::Same : Verdict::Other;
}

Verdict judge(const DeviceInfo &stored, const DeviceInfo &read)
{
    return judge(stored.macAddress(), stored.serialNumber(), read.macAddress(),
                 read.serialNumber());
}

bool isOtherDevice(const QString &storedMac, const QString &storedSerial, const QString &readMac,
                   const QString &readSerial)
{
    return judge(storedMac, storedSerial, readMac, readSerial) == Verdict::Other;
}

bool isOtherDevice(const DeviceInfo &stored, const DeviceInfo &read)
{
    return isOtherDevice(stored.macAddress(), stored.serialNumber(), read.macAddress(),
                         read.serialNumber());
}

} // namespace DeviceIdentity

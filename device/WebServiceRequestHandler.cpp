#include "device/WebServiceRequestHandler.h"

#include "device/soap/SoapCall.h"
#include "request/command/Enumerations.h"

#include <QStringList>

WebServiceRequestHandler::~WebServiceRequestHandler() = default;

int WebServiceRequestHandler::toDeviceStatus(int resultCode)
{
    switch (resultCode) {
    case 0:
        return DeviceStatus::Online;
    case 28:
    case 500:
    case -1:
        return DeviceStatus::Offline;
    case 401:
        return DeviceStatus::CredentialsNeeded;
    default:
        return DeviceStatus::Error;
    }
}

int WebServiceRequestHandler::timeoutSeconds(int timeoutMs)
{
    if (timeoutMs < 1500)
        return 1;
    return int((qint64(timeoutMs) + 500) / 1000);
}

int WebServiceRequestHandler::prefixLengthFromMask(const QString &mask)
{
    const QStringList parts = mask.split('.', Qt::KeepEmptyParts);
    if (parts.size() != 4)
        return -1;
    quint32 bits = 0;
    for (const QString &part : parts)
        bits = (bits << 8) | (quint32(part.toInt()) & 0xFF); // no number counts as 0
    int ones = 0;
    while (ones < 32 && (bits & (0x80000000u >> ones)))
        ++ones;
    const quint32 rest = ones == 32 ? 0 : (bits << ones);
    return rest == 0 ? ones : -1;
}

QString WebServiceRequestHandler::maskFromPrefixLength(int prefixLength)
{
    if (prefixLength < 0 || prefixLength > 32)
        return QString();
    const quint32 bits = prefixLength == 0 ? 0 : 0xFFFFFFFFu << (32 - prefixLength);
    return QStringLiteral("%1.%2.%3.%4")
        .arg(bits >> 24)
        .arg((bits >> 16) & 0xFF)
        .arg((bits >> 8) & 0xFF)
        .arg(bits & 0xFF);
}

void WebServiceRequestHandler::setCallObserver(CallObserver observer)
{
    SoapCall::setObserver(std::move(observer));
}

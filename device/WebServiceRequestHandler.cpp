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

void WebServiceRequestHandler::setCallObserver(CallObserver observer)
{
    SoapCall::setObserver(std::move(observer));
}

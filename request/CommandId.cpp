#include "request/CommandId.h"

namespace CommandId {

Kind kind(int id)
{
    switch (id) {
    case GetData:
    case GetActivityReport:
    case GetErrorReport:
        return Kind::Direct;
    case ChangeDeviceName:
    case AddDiscoveredDevice:
    case MarkDevicesForRefresh:
        return Kind::Internal;
    case GetXMLFileLocation:
    case GetJPEGFile:
    case GetXMLFile:
    case GetFirmwareVersion:
    case GetNetworkSettings:
    case AuthenticateCookie:
        return Kind::DeviceName;
    case 43:
    case 44:
    case 45:
    case 62:
        return Kind::Unused;
    default:
        return (id >= InitApp && id <= AddManualDeviceWithLogin) ? Kind::Dispatched : Kind::Unused;
    }
}

bool isDispatchable(int id)
{
    return id >= InitApp && id <= AddManualDeviceWithLogin;
}

} // namespace CommandId

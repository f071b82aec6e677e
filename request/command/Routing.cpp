#include "request/command/Routing.h"

#include <map>

namespace Routing {

namespace {

using namespace CommandId;
using K = CommandId::Kind;
using P = Processor;

Route to(P processor)
{
    return {K::Dispatched, {processor}, Answer::OnlyProcessor, RefreshLinks::Keep};
}

Route all(std::vector<P> processors, RefreshLinks links = RefreshLinks::Keep)
{
    return {K::Dispatched, std::move(processors), Answer::Zero, links};
}

Route only(K kind)
{
    return {kind, {}, Answer::Zero, RefreshLinks::Keep};
}

std::map<int, Route> makeTable()
{
    std::map<int, Route> table{
        {InitApp,
         all({P::App, P::Database, P::Refresh, P::Discovery, P::Firmware}, RefreshLinks::Connect)},
        {CloseApplication,
         all({P::Database, P::App, P::Refresh, P::Configuration, P::Discovery, P::Firmware},
             RefreshLinks::Disconnect)},
        {Refresh, all({P::Database, P::App, P::Refresh, P::Discovery})},
        {RefreshDevice, all({P::Database, P::Refresh})},
        {SetProjectParameters,
         {K::Dispatched, {P::Database, P::Discovery}, Answer::FirstDecides, RefreshLinks::Keep}},
        // The firmware processor's answer: 0, or 450 for too few fields.
        {UpdateFirmware, to(P::Firmware)},

        // Reach the database processor through the Controller's direct entries.
        {GetData, only(K::Direct)},
        {GetActivityReport, only(K::Direct)},
        {GetErrorReport, only(K::Direct)},
        // Made and queued inside the back end.
        {ChangeDeviceName, only(K::Internal)},
        {AddDiscoveredDevice, only(K::Internal)},
        {MarkDevicesForRefresh, only(K::Internal)},
        // Only name a device request in the device layer's error texts.
        {GetXMLFileLocation, only(K::DeviceName)},
        {GetJPEGFile, only(K::DeviceName)},
        {GetXMLFile, only(K::DeviceName)},
        {GetFirmwareVersion, only(K::DeviceName)},
        {GetNetworkSettings, only(K::DeviceName)},
        {AuthenticateCookie, only(K::DeviceName)},
    };
    for (int id : {GetTemplates, GetTemplateContent, GetFirmwareFileList, GetFirmwareFileForDevice,
                   ArchiveFirmware, GetArchiveFirmware, GetFreeIPList, AddFirmwareFiles})
        table.emplace(id, to(P::App));
    for (int id : {SetDHCPMode, AssignIPAddress, SetNetworkSettings, RestartDevice, RestoreDevice,
                   ApplyScript, UpdateDeviceCredentials})
        table.emplace(id, to(P::Configuration));
    for (int id : {AddManualDevice, StopAddManualDevice, AddManualDeviceWithLogin})
        table.emplace(id, to(P::Discovery));
    table.emplace(UpdateJPEGThumbnail, to(P::Refresh));
    for (int id : {CreateProject,
                   GetDeviceErrorInfo,
                   DeleteCurrentProject,
                   AddGroup,
                   DeleteGroup,
                   RenameGroup,
                   SetNoGroup,
                   AssignGroup,
                   Search,
                   GetGroupParameters,
                   SetGroupParameters,
                   RemoveDevice,
                   GetUsers,
                   GetAuditingPreferences,
                   SetAuditingPreferences,
                   ValidateUser,
                   AddUser,
                   EditUser,
                   DeleteUser,
                   GetProjectParameters,
                   GetProjectNames,
                   OpenProject,
                   SetDeviceStatus,
                   AddScript,
                   DeleteScript,
                   EditScript,
                   GetDeviceCountForFirmware,
                   GetScriptsList,
                   GetGroupList,
                   GetUsersList,
                   GetPurgingTimeOut,
                   SetPurgingTimeOut,
                   SetWarningStatus,
                   GetMACAddressList})
        table.emplace(id, to(P::Database));
    return table;
}

} // namespace

const Route &route(int id)
{
    static const std::map<int, Route> table = makeTable();
    static const Route unused;
    const auto found = table.find(id);
    return found != table.end() ? found->second : unused;
}

} // namespace Routing

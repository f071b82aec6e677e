#pragma once

// Command ids select a request's builder, the processors it is routed to and
// the action of the worker thread that runs it. They travel as plain ints in
// CommandHeader::commandId.
namespace CommandId {
enum Id : int
{
    None = 0,
    InitApp = 1,
    CloseApplication = 2,
    Refresh = 3,
    GetData = 4,
    GetTemplates = 5,
    GetTemplateContent = 6,
    GetFirmwareFileList = 7,
    GetFirmwareFileForDevice = 8,
    CreateProject = 9,
    GetDeviceErrorInfo = 10,
    ArchiveFirmware = 11,
    GetArchiveFirmware = 12,
    RefreshDevice = 13,
    DeleteCurrentProject = 14,
    GetFreeIPList = 15,
    AddGroup = 16,
    DeleteGroup = 17,
    RenameGroup = 18,
    SetNoGroup = 19,
    AssignGroup = 20,
    Search = 21,
    GetGroupParameters = 22,
    SetGroupParameters = 23,
    SetDHCPMode = 24,
    RemoveDevice = 25,
    GetUsers = 26,
    AssignIPAddress = 27,
    GetAuditingPreferences = 28,
    SetAuditingPreferences = 29,
    GetActivityReport = 30,
    GetErrorReport = 31,
    ValidateUser = 32,
    AddUser = 33,
    EditUser = 34,
    DeleteUser = 35,
    AddManualDevice = 36,
    ChangeDeviceName = 37,
    GetProjectParameters = 38,
    SetNetworkSettings = 39,
    UpdateFirmware = 40,
    RestartDevice = 41,
    RestoreDevice = 42,
    // 43, 44 and 45 are not used.
    GetProjectNames = 46,
    UpdateJPEGThumbnail = 47,
    OpenProject = 48,
    SetProjectParameters = 49,
    SetDeviceStatus = 50,
    AddScript = 51,
    DeleteScript = 52,
    EditScript = 53,
    GetDeviceCountForFirmware = 54,
    GetScriptsList = 55,
    GetXMLFileLocation = 56,
    ApplyScript = 57,
    GetGroupList = 58,
    GetUsersList = 59,
    GetPurgingTimeOut = 60,
    SetPurgingTimeOut = 61,
    // 62 is not used.
    SetWarningStatus = 63,
    UpdateDeviceCredentials = 64,
    GetJPEGFile = 65,
    GetXMLFile = 66,
    GetFirmwareVersion = 67,
    GetNetworkSettings = 68,
    AuthenticateCookie = 69,
    AddFirmwareFiles = 70,
    GetMACAddressList = 71,
    StopAddManualDevice = 72,
    AddManualDeviceWithLogin = 73,
    AddDiscoveredDevice = 74,
    MarkDevicesForRefresh = 75,
};

// How a command id is made and where it goes.
enum class Kind
{
    Unused,     // no Command carries it
    Dispatched, // made by a Controller method, routed by RequestProcessor::processRequest
    Direct,     // made by the Controller, handed straight to the database processor
    Internal,   // made inside the back end only
    DeviceName, // only names a device request in the device layer's error texts
};

// The kind of an id; ids with two kinds (24) report the Controller's kind.
Kind kind(int id);

// True for ids 1 to 73 that RequestProcessor::processRequest may route.
bool isDispatchable(int id);
} // namespace CommandId

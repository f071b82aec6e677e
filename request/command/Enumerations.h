#pragma once

#include <QString>

// A device's status (column DeviceStatusID).
namespace DeviceStatus {
enum Value : int
{
    None = 0,
    Checking = 1,
    Online = 2,
    Offline = 3,
    Error = 4,
    CredentialsNeeded = 5,
    OperationRunning = 6,
    FirmwareUpdateRunning = 7, // shown by the device grid only, never stored
    FirmwareUpdateQueued = 8,  // shown by the device grid only, never stored
};

// Work runs on the device or waits for it: status 1, 6, 7 or 8. The one
// answer for every view and worker.
constexpr bool isBusy(int status)
{
    return status == Checking || status == OperationRunning || status == FirmwareUpdateRunning ||
           status == FirmwareUpdateQueued;
}
} // namespace DeviceStatus

// A device's type (column DeviceTypeID).
namespace DeviceType {
enum Value : int
{
    Other = 0,
    Camera = 1,
    Encoder = 2,
};
} // namespace DeviceType

// The auditing categories. The number is both the auditing-preference Type and
// the ActivityTypeID of the activity rows the category governs.
namespace Enumerations {
enum Category : int
{
    Utility = 1,
    ProjectSetting = 2,
    Device = 3,
    Script = 4,
    Group = 5,
    User = 6,
};

constexpr int FirstCategory = Utility;
constexpr int LastCategory = User;

// Number of sub-types of a category (6, 4, 6, 4, 4, 3; the last of each list
// below); 0 for anything else.
int subTypeCount(int category);

// String-table key of an activity text: "Activity<category><subType>" and, for
// the few activities with a detail number, "Activity<category><subType><detail>".
QString activityKey(int category, int subType);
QString activityKey(int category, int subType, int detail);
} // namespace Enumerations

// The sub-types of each auditing category, counted from 1: the column SubType,
// the place of the sub-type's flag in the category's flags and the second
// number of its activity key.
namespace UtilityActivity {
enum Value : int
{
    ProjectStart = 1,
    LoginFailure = 2,
    ProjectExit = 3,
    ProjectCreation = 4,
    ProjectOpen = 5,
    ProjectClose = 6,
};
} // namespace UtilityActivity

namespace ProjectSettingActivity {
enum Value : int
{
    ProjectName = 1,
    DefaultCredentials = 2, // the default device user name and password
    DiscoverySettings = 3,
    AuditingSettings = 4,
};
// The third number of a DiscoverySettings key: the setting that changed.
enum Detail : int
{
    PollingInterval = 1,
    DiscoveryTimeOut = 2,
};
} // namespace ProjectSettingActivity

namespace DeviceActivity {
enum Value : int
{
    FirmwareUpdate = 1,
    RestoreDefaults = 2,
    DeviceEdit = 3,
    Restart = 4,
    Removal = 5,
    Addition = 6,
};
// The third number of a DeviceEdit key: the setting that changed.
enum Detail : int
{
    NoDetail = 0, // a key of two numbers
    Name = 1,
    DhcpMode = 2,
    Address = 3,
    Mask = 4,
    Gateway = 5,
    DnsServers = 6,
};
} // namespace DeviceActivity

namespace ScriptActivity {
enum Value : int
{
    Run = 1,
    Edit = 2,
    Creation = 3,
    Deletion = 4,
};
} // namespace ScriptActivity

namespace GroupActivity {
enum Value : int
{
    DeviceAssigned = 1, // a device added to a group
    Edit = 2,
    Creation = 3,
    Deletion = 4,
};
} // namespace GroupActivity

namespace UserActivity {
enum Value : int
{
    Edit = 1,
    Creation = 2,
    Deletion = 3,
};
// The third number of an Edit key: what changed.
enum Detail : int
{
    UserName = 1,
    Password = 2,
    FullName = 3,
    Email = 4,
};
} // namespace UserActivity

// Where a device record came from (DeviceRecord::source; not stored).
namespace DeviceSource {
enum Value : int
{
    KnownDevice = 0,     // a known device being re-read
    ManualDiscovery = 1, // added by manual discovery
    SsdpSearch = 3,      // found by the SSDP search
    LoadedAtStart = 4,   // loaded from the database when the grid fills after login
};
} // namespace DeviceSource

// Why the program closes (the argument of CloseApplication).
namespace CloseKind {
enum Value : int
{
    LogOut = 1, // also after the current project was deleted
    ExitMainWindow = 2,
    ExitLoginDialog = 3,
};
} // namespace CloseKind

// The layer that set an error (column ModuleTypeId).
namespace ModuleType {
enum Value : int
{
    None = 0, // no layer has set an error
    Processing = 1,
    Discovery = 2,
    DeviceCommunication = 3,
    Database = 4,
};
} // namespace ModuleType

// The kind of an error (column ErrorTypeId).
namespace ErrorType {
enum Value : int
{
    Default = 1,
    // SSDP failures, web page failures, report argument failures and the device
    // requests that change network settings, update firmware or push a script.
    Discovery = 2,
};
} // namespace ErrorType

// The codes the program itself sets in an ErrorInfo. Every other non-zero code
// comes unchanged from the device layer (SOAP, HTTP and HTTP client numbers).
namespace ErrorCode {
enum Value : int
{
    Success = 0,
    EmptyPassword = 102,
    EmptyProject = 103,
    InvalidAccessLevel = 104,
    DiscoveryFailed = 403,
    DiscoverySocketFailed = 404,
    DiscoveryBindFailed = 405,
    DiscoveryOptionFailed = 406,
    DiscoverySendFailed = 407,
    DiscoveryReceiveFailed = 408,
    ArgumentMismatch = 450,
    InvalidArgument = 451,
    // The new address is in use: a device of the project holds it, or the
    // probe before a move found another host there.
    AddressInUse = 453,
    OpenWebPageFailed = 454,
    // A move is refused before anything is sent to the device, each for its
    // own reason (the texts say which): the address is promised to another
    // device's move still queued or running; the move rule, made again by
    // the worker right before the send, no longer lets it go; the new
    // gateway of a device whose answers pass its gateway does not answer,
    // or is an address this computer knows another host to hold.
    AddressPromised = 455,
    MoveRefused = 456,
    GatewaySilent = 457,
    GatewayHeld = 458,
    // This computer could not send an echo request at all (no raw socket,
    // and the ping program could not run): the move's in-use probe refuses
    // the address unprobed, and the free-address sweep offers nothing.
    ProbeUnavailable = 459,
    DeviceDetailsInaccessible = 460,
    DatabaseNotOpen = 501,
    StatementFailed = 502,
    // 503 and 504 are reserved.
    ProjectExists = 505,
    InvalidUser = 506,
    InvalidPassword = 507,
    RequestCancelled = 600,
};
} // namespace ErrorCode

// Fixed English texts that go with some error codes.
namespace ErrorText {
inline const char *const EmptyPassword = "Empty password";
inline const char *const EmptyProject = "Empty project";
inline const char *const InvalidAccessLevel = "Invalid Access Level";
inline const char *const DatabaseNotOpen = "Connection To Zeziziderova database Failed..";
inline const char *const DatabaseDamaged = "The database file is damaged or is not a database";
inline const char *const DatabaseEmpty = "The database file is empty (0 bytes)";
inline const char *const DatabaseForeign =
    "The database file is not a project database of this program version";
inline const char *const DatabaseReadOnly = "The database file cannot be written (read-only)";
inline const char *const DatabaseBusy =
    "The database is busy: another program is writing to it. Try again.";
inline const char *const StatementFailedPrefix = "Error in executing Vexa_";
inline const char *const ProjectExists = "Error in creating project ,project already exists: <%1>";
inline const char *const InvalidUser = "Invalid user: <%1>";
inline const char *const InvalidPassword = "Invalid Password for user: <%1>";

inline const char *const MismatchRestartDevice = "Argument Mismatch in RestartDevice";
inline const char *const MismatchAssignIPAddress = "Argument Mismatch in Assign IP Address";
inline const char *const MismatchSetNetworkSettings = "Argument Mismatch in Set Network Settings";
inline const char *const MismatchApplyScript = "Argument Mismatch in applyScript";
inline const char *const MismatchRestoreDefaults = "Argument Mismatch in Restore Defaults";
inline const char *const MismatchUpdateDeviceCredential =
    "Argument Mismatch in Update Device Credential";

// "Error in executing Vexa_<operation>"
QString statementFailed(const QString &operation);
} // namespace ErrorText

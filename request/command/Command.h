#pragma once

#include "request/command/Enumerations.h"
#include "request/command/ValueField.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>

// The parts of a Command are plain value types: copying one copies every field.

class CommandHeader
{
    VALUE_FIELD(int, reserved, setReserved) = 0;
    VALUE_FIELD(int, commandId, setCommandId) = 0;

public:
    bool operator==(const CommandHeader &o) const;
    bool operator!=(const CommandHeader &o) const { return !(*this == o); }
};

class DeviceConnection
{
    VALUE_FIELD(int, protocolTypeId, setProtocolTypeId) = 1;
    VALUE_FIELD(int, portNo, setPortNo) = 0;

public:
    bool operator==(const DeviceConnection &o) const;
    bool operator!=(const DeviceConnection &o) const { return !(*this == o); }
};

class DeviceCredential
{
    VALUE_FIELD(QString, userName, setUserName);
    VALUE_FIELD(QString, userPassword, setUserPassword);

public:
    bool operator==(const DeviceCredential &o) const;
    bool operator!=(const DeviceCredential &o) const { return !(*this == o); }
};

class DeviceInfo
{
    VALUE_FIELD(QString, ipAddress, setIpAddress);
    VALUE_FIELD(QString, deviceName, setDeviceName);
    VALUE_FIELD(QString, hostName, setHostName);
    VALUE_FIELD(QString, macAddress, setMacAddress);
    VALUE_FIELD(QString, serialNumber, setSerialNumber);
    VALUE_FIELD(QString, modelName, setModelName);
    VALUE_FIELD(QString, firmwareVersion, setFirmwareVersion);
    VALUE_FIELD(QString, xmlUrl, setXmlUrl);
    VALUE_FIELD(QString, subnetMask, setSubnetMask);
    VALUE_FIELD(QString, gateway, setGateway);
    VALUE_FIELD(QString, dnsServer, setDnsServer);
    VALUE_FIELD(bool, jpegImage, setJpegImage) = false;
    VALUE_FIELD(int, dhcpMode, setDhcpMode) = 1;

public:
    QString manufacturer() const { return m_manufacturer; }
    // Also decides isOrvaneDevice(): the text names the maker.
    void setManufacturer(QString text);
    bool isOrvaneDevice() const { return m_isOrvaneDevice; }

    QString modelDescription() const { return m_modelDescription; }
    // Also decides isCamera(): the description says "Camera".
    void setModelDescription(QString text);
    bool isCamera() const { return m_isCamera; }
    bool modelDescriptionContains(const QString &text) const;

    // DeviceType::Camera, DeviceType::Encoder or DeviceType::Other, from the
    // model description.
    int deviceCategory() const;

    bool operator==(const DeviceInfo &o) const;
    bool operator!=(const DeviceInfo &o) const { return !(*this == o); }

private:
    QString m_manufacturer;
    QString m_modelDescription;
    bool m_isOrvaneDevice = false;
    bool m_isCamera = false;
};

class DeviceRecord
{
    VALUE_FIELD(DeviceConnection, connection, setConnection);
    VALUE_FIELD(DeviceCredential, credential, setCredential);
    VALUE_FIELD(DeviceInfo, deviceInfo, setDeviceInfo);
    // A DeviceSource value.
    VALUE_FIELD(int, source, setSource) = DeviceSource::KnownDevice;
    VALUE_FIELD(int, deviceId, setDeviceId) = 0;
    VALUE_FIELD(int, status, setStatus) = 0;
    VALUE_FIELD(int, deviceTypeId, setDeviceTypeId) = 0;
    VALUE_FIELD(bool, allDevices, setAllDevices) = true;
    VALUE_FIELD(bool, newDevices, setNewDevices) = true;
    VALUE_FIELD(bool, recentDevices, setRecentDevices) = false;
    VALUE_FIELD(bool, noGroup, setNoGroup) = true;
    VALUE_FIELD(int, intIpAddress, setIntIpAddress) = 0;
    VALUE_FIELD(QString, groupName, setGroupName);
    VALUE_FIELD(QString, discoveredDate, setDiscoveredDate);
    VALUE_FIELD(QString, updatedDate, setUpdatedDate);
    VALUE_FIELD(bool, isDeviceConfigureFailed, setIsDeviceConfigureFailed) = false;
    VALUE_FIELD(bool, isFirmwareUpdateFailed, setIsFirmwareUpdateFailed) = false;
    VALUE_FIELD(bool, isOtherSettingsFailed, setIsOtherSettingsFailed) = false;
    VALUE_FIELD(bool, isProblemDevice, setIsProblemDevice) = false;

public:
    bool isOffline() const { return m_isOffline; }
    // An offline device has no current snapshot; marking a device online marks
    // its snapshot current.
    void setOffline(bool offline);

    bool operator==(const DeviceRecord &o) const;
    bool operator!=(const DeviceRecord &o) const { return !(*this == o); }

private:
    bool m_isOffline = false;
};

class ErrorInfo
{
    VALUE_FIELD(int, code, setCode) = 0;
    VALUE_FIELD(int, moduleTypeId, setModuleTypeId) = ModuleType::None;
    VALUE_FIELD(QString, errorDateTime, setErrorDateTime);
    VALUE_FIELD(int, errorTypeId, setErrorTypeId) = ErrorType::Default;
    VALUE_FIELD(QString, description, setDescription);
    VALUE_FIELD(bool, isDebug, setIsDebug) = false;

public:
    bool operator==(const ErrorInfo &o) const;
    bool operator!=(const ErrorInfo &o) const { return !(*this == o); }
};

// One device of a request that the request layer did not send to, as it
// answers the caller: refused (the reason, nothing sent), failed (its row could
// not be read or stored, nothing sent) or left alone (it has what was asked).
// A device's work may also carry OtherDevice: another device answered at the
// row's address, before the change was sent (nothing went out) or where it
// ended (workAnsweredByOtherDevice).
class DeviceAnswer
{
public:
    enum Kind : int
    {
        Refused,
        Failed,
        Unchanged,
        OtherDevice,
    };

    VALUE_FIELD(int, deviceId, setDeviceId) = 0;
    VALUE_FIELD(int, kind, setKind) = Refused;
    VALUE_FIELD(ErrorInfo, errorInfo, setErrorInfo);

public:
    bool operator==(const DeviceAnswer &o) const;
    bool operator!=(const DeviceAnswer &o) const { return !(*this == o); }
};

// The request and result record of every operation. Copies of one request
// share its cancel flag, so the GUI thread can stop a worker that holds a copy.
// An activity row of a change, made with the change's text and user when the
// request is prepared and written only once the change goes out to the row's
// own device (DeviceWorker): the history never names a change that was not
// sent.
class ActivityRow
{
    VALUE_FIELD(int, category, setCategory) = 0;
    VALUE_FIELD(QString, text, setText);
    VALUE_FIELD(QString, userName, setUserName);

public:
    bool operator==(const ActivityRow &o) const;
    bool operator!=(const ActivityRow &o) const { return !(*this == o); }
};

class Command
{
    VALUE_FIELD(CommandHeader, header, setHeader);
    VALUE_FIELD(DeviceRecord, deviceRecord, setDeviceRecord);
    VALUE_FIELD(ErrorInfo, errorInfo, setErrorInfo);
    VALUE_FIELD(QString, arguments, setArguments);
    VALUE_FIELD(QString, result, setResult);
    // A request that acts on several devices answers here, per device, what
    // it did not send (a caller's request; a device's work holds only its own
    // refusal, when its worker refused it before sending anything).
    VALUE_FIELD(QList<DeviceAnswer>, deviceAnswers, setDeviceAnswers);
    // The activity rows the change writes when it goes out; the worker
    // leaves here those it wrote, and none when nothing was sent.
    VALUE_FIELD(QList<ActivityRow>, activityRows, setActivityRows);

public:
    Command();

    int commandId() const { return m_header.commandId(); }
    void setCommandId(int id) { m_header.setCommandId(id); }
    int deviceId() const { return m_deviceRecord.deviceId(); }
    void setDeviceId(int id) { m_deviceRecord.setDeviceId(id); }
    void setDeviceStatus(int status) { m_deviceRecord.setStatus(status); }

    // Safe to call from any thread; every copy of this request sees it.
    void setCancelled(bool cancelled);
    bool isCancelled() const;
    // Gives this Command a cancel flag of its own (unset), for a new request
    // that was made from a copy of another.
    void renewCancelToken();

    // Sets code, module, type, text and the time stamp (now).
    void setError(int code, int moduleTypeId, const QString &description,
                  int errorTypeId = ErrorType::Default);

    bool operator==(const Command &o) const;
    bool operator!=(const Command &o) const { return !(*this == o); }

protected:
    std::shared_ptr<std::atomic<bool>> m_cancelled;
};

// The Command a worker holds while it runs. Assigning another Command to it
// takes the other's values but keeps the held cancel flag (a cancel set on
// either side stays set): a stop sent to the worker must reach the request
// whatever its executor put in the worker's hands meanwhile.
class HeldCommand : public Command
{
public:
    HeldCommand() = default;
    HeldCommand(const HeldCommand &other) = default;
    HeldCommand(const Command &other) : Command(other) {}
    HeldCommand &operator=(const Command &other);
    HeldCommand &operator=(const HeldCommand &other)
    {
        return operator=(static_cast<const Command &>(other));
    }
    // Takes `other` whole, its cancel flag included: a new request to hold.
    void replace(const Command &other) { Command::operator=(other); }
};

// Whether a device's work (39, 27) was refused by its worker before anything
// was sent to the device: the work carries its own DeviceAnswer::Refused,
// whatever the code that names the reason. The one test of the processor's
// results and of the window; a caller's request answers the refusals of
// its devices there, never as a device's work (notifyError carries works).
bool workRefusedBeforeSend(const Command &work);

// Whether another device than the row's answered where a device's work (a
// restart, a firmware update) ended: its worker read the description there,
// found another MAC address or serial number, and settled the row itself
// (status 4, the other-settings mark, its error row). The work carries its
// own DeviceAnswer::OtherDevice and the row as stored; its processor stores
// nothing of the outcome.
bool workAnsweredByOtherDevice(const Command &work);

Q_DECLARE_METATYPE(Command)

// Registers Command with the meta-type system as "Command"; safe to call often.
void registerCommandMetaType();

// The check that the database operations and configuration handlers run on a
// Command before they act on it. Every Command passes.
bool validateCommand(const Command &command);

// One debug line: the text (its control characters escaped, LogText), " - ",
// the local time and a line end.
void logWithTimestamp(const QString &text);

// Current local time as stored and logged: "yyyy-MM-dd hh:mm:ss".
QString currentTimeStamp();

// Lists inside strings: values joined with "|"; splitting keeps empty fields.
namespace FieldList {
QStringList split(const QString &text);
QString join(const QStringList &fields);

// The long escape (backslash, backslash, r) is used for names, user fields,
// group names and device names; the short one (backslash, r) for the project's
// default device login.
QString escapeLong(const QString &value);
QString unescapeLong(const QString &value);
QString escapeShort(const QString &value);
QString unescapeShort(const QString &value);
// Rewrites a short escape that is not already part of a long one as a long
// escape; applying it twice changes nothing more.
QString shortToLong(const QString &value);
} // namespace FieldList

#include "request/command/Command.h"

#include "app/base/LogText.h"
#include "request/command/Enumerations.h"

#include <QDateTime>
#include <QDebug>
#include <QRegularExpression>

#include <mutex>

bool CommandHeader::operator==(const CommandHeader &o) const
{
    return m_reserved == o.m_reserved && m_commandId == o.m_commandId;
}

bool DeviceConnection::operator==(const DeviceConnection &o) const
{
    return m_protocolTypeId == o.m_protocolTypeId && m_portNo == o.m_portNo;
}

bool DeviceCredential::operator==(const DeviceCredential &o) const
{
    return m_userName == o.m_userName && m_userPassword == o.m_userPassword;
}

void DeviceInfo::setManufacturer(QString text)
{
    m_isOrvaneDevice = text.contains(QLatin1String("Orvane"), Qt::CaseInsensitive);
    m_manufacturer = std::move(text);
}

void DeviceInfo::setModelDescription(QString text)
{
    m_isCamera = text.contains(QLatin1String("Camera"), Qt::CaseInsensitive);
    m_modelDescription = std::move(text);
}

bool DeviceInfo::modelDescriptionContains(const QString &text) const
{
    return m_modelDescription.contains(text, Qt::CaseInsensitive);
}

int DeviceInfo::deviceCategory() const
{
    if (m_isCamera || modelDescriptionContains(QStringLiteral("Domaris")))
        return DeviceType::Camera;
    if (modelDescriptionContains(QStringLiteral("Encoder")) ||
        modelDescriptionContains(QStringLiteral("QRZ")))
        return DeviceType::Encoder;
    return DeviceType::Other;
}

bool DeviceInfo::operator==(const DeviceInfo &o) const
{
    return m_ipAddress == o.m_ipAddress && m_deviceName == o.m_deviceName &&
           m_hostName == o.m_hostName && m_macAddress == o.m_macAddress &&
           m_serialNumber == o.m_serialNumber && m_modelName == o.m_modelName &&
           m_firmwareVersion == o.m_firmwareVersion && m_xmlUrl == o.m_xmlUrl &&
           m_subnetMask == o.m_subnetMask && m_gateway == o.m_gateway &&
           m_dnsServer == o.m_dnsServer && m_jpegImage == o.m_jpegImage &&
           m_dhcpMode == o.m_dhcpMode && m_manufacturer == o.m_manufacturer &&
           m_modelDescription == o.m_modelDescription && m_isOrvaneDevice == o.m_isOrvaneDevice &&
           m_isCamera == o.m_isCamera;
}

void DeviceRecord::setOffline(bool offline)
{
    m_isOffline = offline;
    m_deviceInfo.setJpegImage(!offline);
}

bool DeviceRecord::operator==(const DeviceRecord &o) const
{
    return m_connection == o.m_connection && m_credential == o.m_credential &&
           m_deviceInfo == o.m_deviceInfo && m_source == o.m_source && m_deviceId == o.m_deviceId &&
           m_status == o.m_status && m_deviceTypeId == o.m_deviceTypeId &&
           m_allDevices == o.m_allDevices && m_newDevices == o.m_newDevices &&
           m_recentDevices == o.m_recentDevices && m_noGroup == o.m_noGroup &&
           m_intIpAddress == o.m_intIpAddress && m_groupName == o.m_groupName &&
           m_discoveredDate == o.m_discoveredDate && m_updatedDate == o.m_updatedDate &&
           m_isOffline == o.m_isOffline &&
           m_isDeviceConfigureFailed == o.m_isDeviceConfigureFailed &&
           m_isFirmwareUpdateFailed == o.m_isFirmwareUpdateFailed &&
           m_isOtherSettingsFailed == o.m_isOtherSettingsFailed &&
           m_isProblemDevice == o.m_isProblemDevice;
}

bool ErrorInfo::operator==(const ErrorInfo &o) const
{
    return m_code == o.m_code && m_moduleTypeId == o.m_moduleTypeId &&
           m_errorDateTime == o.m_errorDateTime && m_errorTypeId == o.m_errorTypeId &&
           m_description == o.m_description && m_isDebug == o.m_isDebug;
}

Command::Command() : m_cancelled(std::make_shared<std::atomic<bool>>(false)) {}

void Command::setCancelled(bool cancelled)
{
    m_cancelled->store(cancelled, std::memory_order_release);
}

bool Command::isCancelled() const
{
    return m_cancelled->load(std::memory_order_acquire);
}

HeldCommand &HeldCommand::operator=(const Command &other)
{
    if (this == &other)
        return *this;
    std::shared_ptr<std::atomic<bool>> token = m_cancelled;
    const bool cancelled = other.isCancelled();
    Command::operator=(other);
    m_cancelled = std::move(token);
    if (cancelled)
        setCancelled(true);
    return *this;
}

void Command::renewCancelToken()
{
    m_cancelled = std::make_shared<std::atomic<bool>>(false);
}

void Command::setError(int code, int moduleTypeId, const QString &description, int errorTypeId)
{
    m_errorInfo.setCode(code);
    m_errorInfo.setModuleTypeId(moduleTypeId);
    m_errorInfo.setErrorTypeId(errorTypeId);
    m_errorInfo.setDescription(description);
    m_errorInfo.setErrorDateTime(currentTimeStamp());
}

bool DeviceAnswer::operator==(const DeviceAnswer &o) const
{
    return m_deviceId == o.m_deviceId && m_kind == o.m_kind && m_errorInfo == o.m_errorInfo;
}

bool ActivityRow::operator==(const ActivityRow &o) const
{
    return m_category == o.m_category && m_text == o.m_text && m_userName == o.m_userName;
}

bool Command::operator==(const Command &o) const
{
    return m_header == o.m_header && m_deviceRecord == o.m_deviceRecord &&
           m_errorInfo == o.m_errorInfo && m_arguments == o.m_arguments && m_result == o.m_result &&
           m_deviceAnswers == o.m_deviceAnswers && m_activityRows == o.m_activityRows &&
           isCancelled() == o.isCancelled();
}

void registerCommandMetaType()
{
    static std::once_flag once;
    std::call_once(once, [] { qRegisterMetaType<Command>("Command"); });
}

bool validateCommand(const Command &)
{
    return true;
}

QString currentTimeStamp()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

void logWithTimestamp(const QString &text)
{
    // The text often carries outside input (a search answer, a file name):
    // its control characters are escaped so that it stays this one line.
    qDebug().noquote() << LogText::escaped(text) + QStringLiteral(" - ") + currentTimeStamp() +
                              QStringLiteral("\r\n");
}

namespace FieldList {

static const QString kSeparator = QStringLiteral("|");
static const QString kLong = QStringLiteral("\\\\r");
static const QString kShort = QStringLiteral("\\r");

QStringList split(const QString &text)
{
    return text.split(kSeparator, Qt::KeepEmptyParts);
}

QString join(const QStringList &fields)
{
    return fields.join(kSeparator);
}

QString escapeLong(const QString &value)
{
    return QString(value).replace(kSeparator, kLong);
}

QString unescapeLong(const QString &value)
{
    return QString(value).replace(kLong, kSeparator);
}

QString escapeShort(const QString &value)
{
    return QString(value).replace(kSeparator, kShort);
}

QString unescapeShort(const QString &value)
{
    return QString(value).replace(kShort, kSeparator);
}

QString shortToLong(const QString &value)
{
    if (!value.contains(kShort))
        return value;
    static const QRegularExpression lone(QStringLiteral("(?<!\\\\)\\\\r"));
    return QString(value).replace(lone, kLong);
}

} // namespace FieldList

namespace {
bool carriesOwnAnswer(const Command &work, DeviceAnswer::Kind kind)
{
    for (const DeviceAnswer &answer : work.deviceAnswers())
        if (answer.kind() == kind && answer.deviceId() == work.deviceId())
            return true;
    return false;
}
} // namespace

bool workRefusedBeforeSend(const Command &work)
{
    return carriesOwnAnswer(work, DeviceAnswer::Refused);
}

bool workAnsweredByOtherDevice(const Command &work)
{
    return carriesOwnAnswer(work, DeviceAnswer::OtherDevice);
}

#include "device/HttpRequestHandler.h"

#include "app/base/TableText.h"
#include "app/base/XmlInterface.h"
#include "device/ErrorTextLookup.h"
#include "device/HttpGetHandler.h"
#include "device/HttpPostHandler.h"
#include "request/command/Command.h"
#include "request/command/CommandId.h"
#include "request/command/Enumerations.h"

namespace {
constexpr int plainHttpProtocol = 1;

QString deviceUrl(bool https, const QString &ipAddress, const char *path)
{
    return (https ? QStringLiteral("https://") : QStringLiteral("http://")) + ipAddress +
           (https ? QStringLiteral(":443") : QStringLiteral(":80")) + QLatin1String(path);
}

int devicePlatform(const QString &modelName)
{
    XmlInterface *strings = XmlInterface::instance();
    // getDevicePlatform reads only contexts that are loaded already.
    tableText(TextSection::boreaDeviceModelList, QString());
    tableText(TextSection::devicePlatform, QString());
    return strings->getDevicePlatform(modelName);
}

// How a snapshot attempt on one scheme, or the whole request, ended.
enum class Snapshot
{
    Saved,
    Cancelled,
    Failed,
    // Nothing worked, but an encoder still counts it as done.
    FinalCheck,
};

// The snapshot with its login and scheme switch. One descriptor runs every
// request, so its error code is that of the last one.
class SnapshotAttempt
{
public:
    SnapshotAttempt(Command *command, HttpGetHandler &get, int platform)
        : m_command(command), m_get(get), m_platform(platform),
          m_ipAddress(command->deviceRecord().deviceInfo().ipAddress()),
          m_encoder(command->deviceRecord().deviceTypeId() == DeviceType::Encoder)
    {
    }

    Snapshot run(bool storedHttps)
    {
        const int outcome = fetch(storedHttps);
        if (outcome == HttpOutcome::Succeeded)
            return Snapshot::Saved;
        if (outcome == HttpOutcome::Cancelled)
            return cancelled();
        if (outcome == HttpOutcome::Failed && m_platform == HttpGetHandler::SessionPlatform)
            return logInAndFetch(storedHttps);
        return runSwitched(!storedHttps);
    }

private:
    Snapshot runSwitched(bool https)
    {
        const int outcome = fetch(https);
        if (outcome == HttpOutcome::Succeeded) {
            // The refresh worker stores this as the device's protocol from now on.
            m_command->setResult(https ? QStringLiteral("2") : QStringLiteral("1"));
            return Snapshot::Saved;
        }
        if (outcome == HttpOutcome::Cancelled)
            return cancelled();
        if (outcome == HttpOutcome::Failed && m_platform == HttpGetHandler::SessionPlatform)
            return logInAndFetch(https);
        return Snapshot::FinalCheck;
    }

    // A failed login never leads to the other scheme.
    Snapshot logInAndFetch(bool https)
    {
        m_get.setRequestType(CommandId::AuthenticateCookie);
        const int login = m_get.execute(deviceUrl(https, m_ipAddress, "/content/login.php"));
        if (login == HttpOutcome::Cancelled)
            return Snapshot::Cancelled;
        if (login != HttpOutcome::Succeeded)
            return Snapshot::FinalCheck;
        const int outcome = fetch(https);
        if (outcome == HttpOutcome::Succeeded)
            return Snapshot::Saved;
        return outcome == HttpOutcome::Cancelled ? Snapshot::Cancelled : Snapshot::Failed;
    }

public:
    // The code a failed snapshot reports: an answer too large on one scheme
    // says more than the refusal or silence of the other one that came last.
    int failureCode() const
    {
        return m_tooLarge ? int(HttpError::AnswerTooLarge) : m_get.getErrorCode();
    }

private:
    int fetch(bool https)
    {
        m_get.setRequestType(CommandId::GetJPEGFile);
        const int outcome = m_get.execute(deviceUrl(https, m_ipAddress, "/jpeg"));
        m_tooLarge = m_tooLarge || m_get.getErrorCode() == HttpError::AnswerTooLarge;
        return outcome;
    }

    Snapshot cancelled() const { return m_encoder ? Snapshot::Saved : Snapshot::Cancelled; }

    Command *m_command;
    HttpGetHandler &m_get;
    int m_platform;
    QString m_ipAddress;
    bool m_encoder;
    bool m_tooLarge = false;
};
} // namespace

bool HttpRequestHandler::getJPEGFile(Command *command)
{
    const DeviceRecord record = command->deviceRecord();
    const DeviceCredential credential = record.credential();
    const int platform = devicePlatform(record.deviceInfo().modelName());

    HttpGetHandler get;
    get.setIPAddress(record.deviceInfo().ipAddress());
    get.setRequestType(CommandId::GetJPEGFile);
    get.setCredentials(credential.userName(), credential.userPassword());
    get.setDevicePlatform(platform);
    get.setCommand(command);

    SnapshotAttempt attempt(command, get, platform);
    Snapshot outcome = attempt.run(record.connection().protocolTypeId() != plainHttpProtocol);
    if (outcome == Snapshot::FinalCheck)
        outcome = record.deviceTypeId() == DeviceType::Encoder ? Snapshot::Saved : Snapshot::Failed;
    switch (outcome) {
    case Snapshot::Saved:
        command->setDeviceStatus(DeviceStatus::Online);
        return true;
    case Snapshot::Cancelled:
        return false;
    default:
        return recordFailure(command, attempt.failureCode(), CommandId::GetJPEGFile);
    }
}

bool HttpRequestHandler::getXMLFile(Command *command)
{
    const DeviceRecord record = command->deviceRecord();
    const QString url = record.deviceInfo().xmlUrl();

    HttpGetHandler get;
    get.setRequestType(CommandId::GetXMLFile);
    get.setTagList(command->arguments());
    get.setCommand(command);
    // Credentials go only to the address the program found or was given.
    const QString ipAddress = record.deviceInfo().ipAddress();
    if (!ipAddress.isEmpty() && QUrl(url, QUrl::TolerantMode).host() == ipAddress)
        get.setCredentials(record.credential().userName(), record.credential().userPassword());

    const int outcome = get.execute(url);
    if (outcome == HttpOutcome::Succeeded) {
        command->setResult(get.getResult());
        command->setDeviceStatus(DeviceStatus::Online);
        return true;
    }
    if (outcome == HttpOutcome::Cancelled)
        return false;
    return recordFailure(command, get.getErrorCode(), CommandId::GetXMLFile);
}

bool HttpRequestHandler::applyScript(Command *command)
{
    const DeviceRecord record = command->deviceRecord();
    const QString arguments = command->arguments();
    // A device name change carries the script, "|" and the new name; the
    // script itself may hold any "|".
    const QString script = command->commandId() == CommandId::ChangeDeviceName
                               ? arguments.left(arguments.lastIndexOf(QLatin1Char('|')))
                               : FieldList::split(arguments).value(0);

    HttpPostHandler post;
    post.setCommand(command);
    post.setRequestType(command->commandId());
    post.setScriptName(script);
    post.setCredentials(record.credential().userName(), record.credential().userPassword());
    if (post.execute(deviceUrl(false, record.deviceInfo().ipAddress(), "/inject.cgi")) ==
        HttpOutcome::Succeeded) {
        command->setDeviceStatus(DeviceStatus::Online);
        return true;
    }
    return recordFailure(command, post.getErrorCode(), CommandId::ApplyScript, &script);
}

int HttpRequestHandler::toDeviceStatus(int errorCode)
{
    switch (errorCode) {
    case 0:
        return DeviceStatus::Online;
    case 2:
    case 3:
    case 99:
        return DeviceStatus::Offline;
    case 204:
        return DeviceStatus::CredentialsNeeded;
    default:
        return DeviceStatus::Error;
    }
}

bool HttpRequestHandler::recordFailure(Command *command, int errorCode, int requestId,
                                       const QString *scriptName)
{
    QString text = ErrorTextLookup().httpErrorText(errorCode, requestId);
    if (scriptName)
        text.replace(QLatin1String("%f"), *scriptName);
    ErrorInfo error;
    error.setCode(errorCode);
    error.setModuleTypeId(ModuleType::DeviceCommunication);
    error.setErrorDateTime(currentTimeStamp());
    error.setDescription(text);
    command->setErrorInfo(error);
    command->setDeviceStatus(toDeviceStatus(errorCode));
    return false;
}

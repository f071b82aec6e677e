#include "request/RequestValidator.h"

#include "app/base/Ipv4.h"
#include "request/command/Enumerations.h"

#include <QRegularExpression>

namespace {
const char *const kEmptyUserName = "Empty username";
const char *const kEmptySearch = "Empty Search Parameters";
const char *const kNoDeviceSelected = "No Device Selected";
const char *const kInvalidType = "Invalid Type";
const char *const kEmptyIpAddress = "Empty IP address";
const char *const kEmptyFileList = "Empty filelist";
const char *const kUserNameEmpty = "Username is empty";
const char *const kInvalidIpRange = "Invalid IP Range";
// A "|" inside one of these values would shift the fields after it, and no
// escape form exists for them.
const char *const kSeparatorInUserName = "Invalid username: it must not contain \"|\"";
const char *const kSeparatorInPassword = "Invalid password: it must not contain \"|\"";
const char *const kSeparatorInFirmware =
    "Invalid model name or firmware version: it must not contain \"|\"";

const int kRefused = ErrorCode::InvalidArgument;

Command refusal(int code, const char *description = nullptr)
{
    ErrorInfo error;
    error.setCode(code);
    if (description)
        error.setDescription(QString::fromLatin1(description));
    Command command;
    command.setErrorInfo(error);
    return command;
}

bool hasSeparator(const QString &value)
{
    return value.contains(QLatin1Char('|'));
}

// Empty, or holding a "|": user names, passwords and script names.
bool emptyOrSeparated(const QString &value)
{
    return value.isEmpty() || hasSeparator(value);
}

// The static address part of the device settings panel's text: fields 0 name,
// 1 DHCP flag, 2 address, 3 mask, 4 gateway, 5 DNS servers joined with ",".
bool networkSettingsAcceptable(const QString &settings)
{
    const QStringList fields = FieldList::split(settings);
    if (fields.size() < 6)
        return false;
    if (fields.at(1).toInt(nullptr, 10) != 0)
        return true; // DHCP: nothing else to test
    const QString emptyField = QStringLiteral("...");
    const QString address = fields.at(2) == emptyField ? QString() : fields.at(2);
    const QString mask = fields.at(3) == emptyField ? QString() : fields.at(3);
    // Neither an address nor a mask asks for no static address at all: what
    // the panel sends to rename a device whose address settings it does not
    // know. One without the other is an incomplete address.
    if (!address.isEmpty() || !mask.isEmpty()) {
        if (address.isEmpty() || mask.isEmpty())
            return false;
        if (!Ipv4::hasFourParts(address) || !Ipv4::hasFourParts(mask))
            return false;
        if (Ipv4::isReservedHostOctet(address.section(QLatin1Char('.'), 3, 3).toInt(nullptr, 10)))
            return false;
    }
    QStringList dns = fields.at(5).split(QLatin1Char(','), Qt::KeepEmptyParts);
    for (QString &server : dns)
        server = server.trimmed();
    static const QRegularExpression allowed(QStringLiteral("\\A[0-9,.]*\\z"));
    return allowed.match(dns.join(QLatin1Char(','))).hasMatch();
}
} // namespace

QString RequestValidator::administratorUserName()
{
    return QStringLiteral("admin");
}

RequestValidator::RequestValidator(const ProcessorFactory &factory) : requestBuilder(factory) {}

RequestValidator::~RequestValidator() = default;

Command RequestValidator::getTemplateContent(QString fileList)
{
    if (fileList.isEmpty())
        return refusal(kRefused, kEmptyFileList);
    return requestBuilder.getTemplateContent(fileList);
}

Command RequestValidator::getFirmwareFileForDevice(QString modelName)
{
    if (modelName.isEmpty())
        return refusal(kRefused, kNoDeviceSelected);
    return requestBuilder.getFirmwareFileForDevice(modelName);
}

int RequestValidator::archiveFirmware(QString fileList)
{
    if (fileList.isEmpty())
        return kRefused;
    return requestBuilder.archiveFirmware(fileList);
}

Command RequestValidator::getFreeIPList(QString firstAddress, QString lastAddress, uint count)
{
    if (firstAddress.isEmpty() || lastAddress.isEmpty())
        return refusal(kRefused, kInvalidIpRange);
    if (!Ipv4::hasFourParts(firstAddress) || !Ipv4::hasFourParts(lastAddress) ||
        hasSeparator(firstAddress) || hasSeparator(lastAddress))
        return refusal(kRefused, kInvalidIpRange);
    return requestBuilder.getFreeIPList(firstAddress, lastAddress, count);
}

int RequestValidator::addGroup(QString groupName)
{
    if (groupName.isEmpty())
        return kRefused;
    return requestBuilder.addGroup(groupName);
}

int RequestValidator::deleteGroup(QString groupName)
{
    if (groupName.isEmpty())
        return kRefused;
    return requestBuilder.deleteGroup(groupName);
}

int RequestValidator::renameGroup(QString currentName, QString newName)
{
    if (currentName.isEmpty() || newName.isEmpty())
        return kRefused;
    return requestBuilder.renameGroup(currentName, newName);
}

int RequestValidator::setNoGroup(QString deviceIds)
{
    if (deviceIds.isEmpty())
        return kRefused;
    return requestBuilder.setNoGroup(deviceIds);
}

int RequestValidator::assignGroup(QString deviceIds, QString groupName)
{
    if (deviceIds.isEmpty())
        return kRefused;
    return requestBuilder.assignGroup(deviceIds, groupName);
}

Command RequestValidator::search(QString criteria)
{
    if (criteria.isEmpty())
        return refusal(kRefused, kEmptySearch);
    return requestBuilder.search(criteria);
}

int RequestValidator::setGroupParameters(QString settings)
{
    if (settings.isEmpty())
        return kRefused;
    return requestBuilder.setGroupParameters(settings);
}

Command RequestValidator::setDHCPMode(QString deviceIds, bool dhcp)
{
    if (deviceIds.isEmpty())
        return refusal(kRefused, kNoDeviceSelected);
    return requestBuilder.setDHCPMode(deviceIds, dhcp);
}

int RequestValidator::removeDevice(QString deviceIds)
{
    if (deviceIds.isEmpty())
        return kRefused;
    return requestBuilder.removeDevice(deviceIds);
}

Command RequestValidator::getUsers(QString userName)
{
    if (userName.isEmpty())
        return refusal(kRefused, kUserNameEmpty);
    if (hasSeparator(userName))
        return refusal(kRefused, kSeparatorInUserName);
    return requestBuilder.getUsers(userName);
}

Command RequestValidator::assignIPAddress(QString deviceIds, QString addresses)
{
    if (deviceIds.isEmpty() || addresses.isEmpty())
        return refusal(kRefused, kNoDeviceSelected);
    if (FieldList::split(deviceIds).size() != FieldList::split(addresses).size())
        return refusal(kRefused, kInvalidIpRange);
    return requestBuilder.assignIPAddress(deviceIds, addresses);
}

Command RequestValidator::getAuditingPreferences(uint category)
{
    if (category == 0)
        return refusal(kRefused, kInvalidType);
    return requestBuilder.getAuditingPreferences(category);
}

int RequestValidator::getActivityReport(QSqlQueryModel *model, QString startDate, QString endDate,
                                        QString searchText)
{
    if (hasSeparator(startDate) || hasSeparator(endDate) || hasSeparator(searchText))
        return kRefused;
    return requestBuilder.getActivityReport(model, startDate, endDate, searchText);
}

int RequestValidator::getErrorReport(QSqlQueryModel *model, QString startDate, QString endDate,
                                     QString searchText)
{
    if (hasSeparator(startDate) || hasSeparator(endDate) || hasSeparator(searchText))
        return kRefused;
    return requestBuilder.getErrorReport(model, startDate, endDate, searchText);
}

Command RequestValidator::validateUser(QString userName, QString password, uint accessLevel)
{
    if (hasSeparator(userName))
        return refusal(kRefused, kSeparatorInUserName);
    if (hasSeparator(password))
        return refusal(kRefused, kSeparatorInPassword);
    return requestBuilder.validateUser(userName, password, accessLevel);
}

int RequestValidator::addUser(QString userName, QString password, QString firstName,
                              QString lastName, QString email, uint accessLevel)
{
    if (emptyOrSeparated(userName) || emptyOrSeparated(password) || firstName.isEmpty() ||
        lastName.isEmpty() || accessLevel == 0)
        return kRefused;
    return requestBuilder.addUser(userName, password, firstName, lastName, email, accessLevel);
}

int RequestValidator::editUser(QString currentUserName, QString newUserName, QString password,
                               QString firstName, QString lastName, QString email, uint accessLevel)
{
    if (emptyOrSeparated(currentUserName) || emptyOrSeparated(newUserName) ||
        hasSeparator(password) || firstName.isEmpty() || lastName.isEmpty() || accessLevel == 0)
        return kRefused;
    return requestBuilder.editUser(currentUserName, newUserName, password, firstName, lastName,
                                   email, accessLevel);
}

int RequestValidator::deleteUser(QString userName)
{
    if (emptyOrSeparated(userName) ||
        userName.compare(administratorUserName(), Qt::CaseInsensitive) == 0)
        return kRefused;
    return requestBuilder.deleteUser(userName);
}

Command RequestValidator::addManualDevice(QString addDeviceText)
{
    if (addDeviceText.isEmpty())
        return refusal(kRefused, kEmptyIpAddress);
    return requestBuilder.addManualDevice(addDeviceText);
}

Command RequestValidator::setNetworkSettings(QString deviceId, QString settings)
{
    if (deviceId.isEmpty() || settings.isEmpty() || !networkSettingsAcceptable(settings))
        return refusal(kRefused);
    return requestBuilder.setNetworkSettings(deviceId, settings);
}

int RequestValidator::updateFirmware(QString deviceID, QString firmware, bool sequential)
{
    if (deviceID.isEmpty() || firmware.isEmpty())
        return kRefused;
    return requestBuilder.updateFirmware(deviceID, firmware, sequential);
}

int RequestValidator::restartDevice(QString deviceIds)
{
    if (deviceIds.isEmpty())
        return kRefused;
    return requestBuilder.restartDevice(deviceIds);
}

int RequestValidator::restoreDevice(QString deviceIds, int mode)
{
    if (deviceIds.isEmpty() || mode <= 0)
        return kRefused;
    return requestBuilder.restoreDevice(deviceIds, mode);
}

Command RequestValidator::openProject(QString userName, QString password, QString projectName,
                                      uint accessLevel)
{
    if (userName.isEmpty())
        return refusal(kRefused, kEmptyUserName);
    if (password.isEmpty())
        return refusal(ErrorCode::EmptyPassword, ErrorText::EmptyPassword);
    if (projectName.isEmpty())
        return refusal(ErrorCode::EmptyProject, ErrorText::EmptyProject);
    if (accessLevel == 0)
        return refusal(ErrorCode::InvalidAccessLevel, ErrorText::InvalidAccessLevel);
    if (hasSeparator(userName))
        return refusal(kRefused, kSeparatorInUserName);
    if (hasSeparator(password))
        return refusal(kRefused, kSeparatorInPassword);
    return requestBuilder.openProject(userName, password, projectName, accessLevel);
}

int RequestValidator::setProjectParameters(QString settings)
{
    if (settings.isEmpty())
        return kRefused;
    return requestBuilder.setProjectParameters(settings);
}

int RequestValidator::setDeviceStatus(uint deviceId, QString flags)
{
    if (deviceId == 0)
        return kRefused;
    return requestBuilder.setDeviceStatus(deviceId, flags);
}

int RequestValidator::addScript(QString scriptName)
{
    if (emptyOrSeparated(scriptName))
        return kRefused;
    return requestBuilder.addScript(scriptName);
}

int RequestValidator::deleteScript(QString scriptName)
{
    if (emptyOrSeparated(scriptName))
        return kRefused;
    return requestBuilder.deleteScript(scriptName);
}

int RequestValidator::editScript(QString currentName, QString newName)
{
    if (emptyOrSeparated(currentName) || emptyOrSeparated(newName))
        return kRefused;
    return requestBuilder.editScript(currentName, newName);
}

Command RequestValidator::getDeviceCountForFirmware(QString modelName, QString firmwareVersion)
{
    if (modelName.isEmpty() || firmwareVersion.isEmpty())
        return refusal(kRefused);
    if (hasSeparator(modelName) || hasSeparator(firmwareVersion))
        return refusal(kRefused, kSeparatorInFirmware);
    return requestBuilder.getDeviceCountForFirmware(modelName, firmwareVersion);
}

int RequestValidator::applyScript(QString deviceIds, QString scriptName)
{
    if (deviceIds.isEmpty() || emptyOrSeparated(scriptName))
        return kRefused;
    return requestBuilder.applyScript(deviceIds, scriptName);
}

int RequestValidator::setPurgingTimeOut(int days)
{
    if (days <= 0)
        return kRefused;
    return requestBuilder.setPurgingTimeOut(days);
}

int RequestValidator::setWarningStatus(QString status)
{
    if (status.isEmpty())
        return kRefused;
    return requestBuilder.setWarningStatus(status);
}

int RequestValidator::updateDeviceCredentials(QString deviceIds, QString userName, QString password)
{
    if (deviceIds.isEmpty() || emptyOrSeparated(userName) || emptyOrSeparated(password))
        return kRefused;
    return requestBuilder.updateDeviceCredentials(deviceIds, userName, password);
}

Command RequestValidator::addManualDeviceWithLogin(QString addDeviceText, QString userName,
                                                   QString password)
{
    if (addDeviceText.isEmpty() || userName.isEmpty() || password.isEmpty())
        return refusal(kRefused, kEmptyIpAddress);
    if (hasSeparator(userName))
        return refusal(kRefused, kSeparatorInUserName);
    if (hasSeparator(password))
        return refusal(kRefused, kSeparatorInPassword);
    return requestBuilder.addManualDeviceWithLogin(addDeviceText, userName, password);
}

int RequestValidator::exportActivityReport(QString fileName, QList<ActivityRecord> rows)
{
    if (fileName.isEmpty())
        return kRefused;
    return requestBuilder.exportActivityReport(fileName, std::move(rows));
}

int RequestValidator::exportErrorReport(QString fileName, QList<ErrorRecord> rows)
{
    if (fileName.isEmpty())
        return kRefused;
    return requestBuilder.exportErrorReport(fileName, std::move(rows));
}

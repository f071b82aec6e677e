#include "request/RequestBuilder.h"

#include "request/command/CommandId.h"

namespace {
Command makeCommand(int commandId, const QStringList &fields)
{
    CommandHeader header;
    header.setCommandId(commandId);
    Command command;
    command.setHeader(header);
    if (!fields.isEmpty())
        command.setArguments(FieldList::join(fields));
    return command;
}

QString number(int value)
{
    return QString::number(value);
}

QString number(uint value)
{
    return QString::number(value);
}

QString flag(bool value)
{
    return value ? QStringLiteral("1") : QStringLiteral("0");
}

// Names that are stored and listed joined with "|" (projects, groups, the
// personal fields of a user) carry a "|" of their own in the long escape form.
// Escaping is idempotent: a name that arrives already escaped stays as it is.
QString name(const QString &value)
{
    return FieldList::escapeLong(value);
}
} // namespace

RequestBuilder::RequestBuilder(const ProcessorFactory &factory) : requestProcessor(factory) {}

RequestBuilder::~RequestBuilder() = default;

Command RequestBuilder::makeAndRun(int commandId, const QStringList &fields)
{
    Command command = makeCommand(commandId, fields);
    requestProcessor.processRequest(command);
    return command;
}

int RequestBuilder::run(int commandId, const QStringList &fields)
{
    Command command = makeCommand(commandId, fields);
    return requestProcessor.processRequest(command);
}

Command RequestBuilder::runForAnswer(int commandId, const QStringList &fields)
{
    Command command = makeCommand(commandId, fields);
    const int code = requestProcessor.processRequest(command);
    // The router's result is the answer's code; a text processing wrote for
    // it stays with it.
    if (code != command.errorInfo().code()) {
        ErrorInfo error = command.errorInfo();
        error.setCode(code);
        if (code == 0)
            error.setDescription(QString());
        command.setErrorInfo(error);
    }
    return command;
}

int RequestBuilder::runForError(int commandId, const QStringList &fields)
{
    Command command = makeCommand(commandId, fields);
    requestProcessor.processRequest(command);
    return command.errorInfo().code();
}

int RequestBuilder::initApp()
{
    return run(CommandId::InitApp);
}

int RequestBuilder::closeApplication(int closeKind)
{
    return run(CommandId::CloseApplication, {number(closeKind)});
}

int RequestBuilder::refresh(QString deviceIds)
{
    return run(CommandId::Refresh, {deviceIds});
}

int RequestBuilder::getData(QList<Command> &devices)
{
    return requestProcessor.getData(devices, makeCommand(CommandId::GetData, {}));
}

Command RequestBuilder::getTemplates()
{
    return makeAndRun(CommandId::GetTemplates);
}

Command RequestBuilder::getTemplateContent(QString fileList)
{
    return makeAndRun(CommandId::GetTemplateContent, {fileList});
}

Command RequestBuilder::getFirmwareFileList()
{
    return makeAndRun(CommandId::GetFirmwareFileList);
}

Command RequestBuilder::getFirmwareFileForDevice(QString modelName)
{
    return makeAndRun(CommandId::GetFirmwareFileForDevice, {modelName});
}

Command RequestBuilder::createProject(QString projectName)
{
    return makeAndRun(CommandId::CreateProject, {name(projectName)});
}

Command RequestBuilder::getDeviceErrorInfo(QString deviceId)
{
    return makeAndRun(CommandId::GetDeviceErrorInfo, {deviceId});
}

int RequestBuilder::archiveFirmware(QString fileList)
{
    return run(CommandId::ArchiveFirmware, {fileList});
}

Command RequestBuilder::getArchiveFirmware()
{
    return makeAndRun(CommandId::GetArchiveFirmware);
}

int RequestBuilder::refreshDevice(QString deviceIds)
{
    return run(CommandId::RefreshDevice, {deviceIds});
}

int RequestBuilder::deleteCurrentProject()
{
    return run(CommandId::DeleteCurrentProject);
}

Command RequestBuilder::getFreeIPList(QString firstAddress, QString lastAddress, uint count)
{
    return makeAndRun(CommandId::GetFreeIPList, {firstAddress, lastAddress, number(count)});
}

int RequestBuilder::addGroup(QString groupName)
{
    return run(CommandId::AddGroup, {name(groupName)});
}

int RequestBuilder::deleteGroup(QString groupName)
{
    return run(CommandId::DeleteGroup, {name(groupName)});
}

int RequestBuilder::renameGroup(QString currentName, QString newName)
{
    return run(CommandId::RenameGroup, {name(currentName), name(newName)});
}

int RequestBuilder::setNoGroup(QString deviceIds)
{
    return run(CommandId::SetNoGroup, {deviceIds});
}

int RequestBuilder::assignGroup(QString deviceIds, QString groupName)
{
    return run(CommandId::AssignGroup, {deviceIds, name(groupName)});
}

Command RequestBuilder::search(QString criteria)
{
    return makeAndRun(CommandId::Search, {criteria});
}

Command RequestBuilder::getGroupParameters()
{
    return makeAndRun(CommandId::GetGroupParameters);
}

int RequestBuilder::setGroupParameters(QString settings)
{
    return runForError(CommandId::SetGroupParameters, {settings});
}

Command RequestBuilder::setDHCPMode(QString deviceIds, bool dhcp)
{
    return runForAnswer(CommandId::SetDHCPMode, {deviceIds, flag(dhcp)});
}

int RequestBuilder::removeDevice(QString deviceIds)
{
    return run(CommandId::RemoveDevice, {deviceIds});
}

Command RequestBuilder::getUsers(QString userName)
{
    return makeAndRun(CommandId::GetUsers, {userName});
}

Command RequestBuilder::assignIPAddress(QString deviceIds, QString addresses)
{
    return runForAnswer(CommandId::AssignIPAddress, {deviceIds, addresses});
}

Command RequestBuilder::getAuditingPreferences(uint category)
{
    return makeAndRun(CommandId::GetAuditingPreferences, {number(category)});
}

int RequestBuilder::setAuditingPreferences(uint category, QString flags)
{
    return run(CommandId::SetAuditingPreferences, {number(category), flags});
}

int RequestBuilder::getActivityReport(QSqlQueryModel *model, QString startDate, QString endDate,
                                      QString searchText)
{
    return requestProcessor.getActivityReport(
        model, makeCommand(CommandId::GetActivityReport, {startDate, endDate, searchText}));
}

int RequestBuilder::getErrorReport(QSqlQueryModel *model, QString startDate, QString endDate,
                                   QString searchText)
{
    return requestProcessor.getErrorReport(
        model, makeCommand(CommandId::GetErrorReport, {startDate, endDate, searchText}));
}

Command RequestBuilder::validateUser(QString userName, QString password, uint accessLevel)
{
    return makeAndRun(CommandId::ValidateUser, {userName, password, number(accessLevel)});
}

int RequestBuilder::addUser(QString userName, QString password, QString firstName, QString lastName,
                            QString email, uint accessLevel)
{
    return run(CommandId::AddUser, {userName, password, name(firstName), name(lastName),
                                    name(email), number(accessLevel)});
}

int RequestBuilder::editUser(QString currentUserName, QString newUserName, QString password,
                             QString firstName, QString lastName, QString email, uint accessLevel)
{
    return run(CommandId::EditUser, {currentUserName, newUserName, password, name(firstName),
                                     name(lastName), name(email), number(accessLevel)});
}

int RequestBuilder::deleteUser(QString userName)
{
    return run(CommandId::DeleteUser, {userName});
}

Command RequestBuilder::addManualDevice(QString addDeviceText)
{
    return makeAndRun(CommandId::AddManualDevice, {addDeviceText});
}

Command RequestBuilder::getProjectParameters()
{
    return makeAndRun(CommandId::GetProjectParameters);
}

Command RequestBuilder::setNetworkSettings(QString deviceId, QString settings)
{
    return runForAnswer(CommandId::SetNetworkSettings, {deviceId, settings});
}

int RequestBuilder::updateFirmware(QString deviceID, QString firmware, bool sequential)
{
    return run(CommandId::UpdateFirmware, {deviceID, firmware, flag(sequential)});
}

int RequestBuilder::restartDevice(QString deviceIds)
{
    return run(CommandId::RestartDevice, {deviceIds});
}

int RequestBuilder::restoreDevice(QString deviceIds, int mode)
{
    return run(CommandId::RestoreDevice, {deviceIds, number(mode)});
}

Command RequestBuilder::getProjectNames()
{
    return makeAndRun(CommandId::GetProjectNames);
}

int RequestBuilder::updateJPEGThumbnail(QString deviceIds)
{
    return run(CommandId::UpdateJPEGThumbnail, {deviceIds});
}

Command RequestBuilder::openProject(QString userName, QString password, QString projectName,
                                    uint accessLevel)
{
    return makeAndRun(CommandId::OpenProject,
                      {userName, password, name(projectName), number(accessLevel)});
}

int RequestBuilder::setProjectParameters(QString settings)
{
    return runForError(CommandId::SetProjectParameters, {settings});
}

int RequestBuilder::setDeviceStatus(uint deviceId, QString flags)
{
    return run(CommandId::SetDeviceStatus, {number(deviceId), flags});
}

int RequestBuilder::addScript(QString scriptName)
{
    return run(CommandId::AddScript, {scriptName});
}

int RequestBuilder::deleteScript(QString scriptName)
{
    return run(CommandId::DeleteScript, {scriptName});
}

int RequestBuilder::editScript(QString currentName, QString newName)
{
    return run(CommandId::EditScript, {currentName, newName});
}

Command RequestBuilder::getDeviceCountForFirmware(QString modelName, QString firmwareVersion)
{
    return makeAndRun(CommandId::GetDeviceCountForFirmware, {modelName, firmwareVersion});
}

Command RequestBuilder::getScriptsList()
{
    return makeAndRun(CommandId::GetScriptsList);
}

int RequestBuilder::applyScript(QString deviceIds, QString scriptName)
{
    return run(CommandId::ApplyScript, {deviceIds, scriptName});
}

Command RequestBuilder::getGroupList()
{
    return makeAndRun(CommandId::GetGroupList);
}

Command RequestBuilder::getUsersList()
{
    return makeAndRun(CommandId::GetUsersList);
}

Command RequestBuilder::getPurgingTimeOut()
{
    return makeAndRun(CommandId::GetPurgingTimeOut);
}

int RequestBuilder::setPurgingTimeOut(int days)
{
    return run(CommandId::SetPurgingTimeOut, {number(days)});
}

int RequestBuilder::setWarningStatus(QString status)
{
    return run(CommandId::SetWarningStatus, {status});
}

int RequestBuilder::updateDeviceCredentials(QString deviceIds, QString userName, QString password)
{
    return run(CommandId::UpdateDeviceCredentials, {deviceIds, userName, password});
}

int RequestBuilder::addFirmwareFiles(QString filePaths)
{
    return run(CommandId::AddFirmwareFiles, {filePaths});
}

Command RequestBuilder::getMACAddressList()
{
    return makeAndRun(CommandId::GetMACAddressList);
}

int RequestBuilder::stopAddManualDevice()
{
    return run(CommandId::StopAddManualDevice);
}

Command RequestBuilder::addManualDeviceWithLogin(QString addDeviceText, QString userName,
                                                 QString password)
{
    return makeAndRun(CommandId::AddManualDeviceWithLogin, {addDeviceText, userName, password});
}

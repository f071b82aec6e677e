#pragma once

#include "request/RequestProcessor.h"

// Turns each request's arguments into a Command (command id, arguments joined
// with "|") and hands it to the RequestProcessor. Checks nothing.
class RequestBuilder
{
public:
    explicit RequestBuilder(const ProcessorFactory &factory = ProcessorFactory::defaults());
    ~RequestBuilder();
    RequestBuilder(const RequestBuilder &) = delete;
    RequestBuilder &operator=(const RequestBuilder &) = delete;

    QObject *getRequestProcessor() const { return requestProcessor.getRequestProcessor(); }
    QObject *getAppRequestProcessor() const { return requestProcessor.getAppRequestProcessor(); }
    QObject *getDeviceRefreshProcessor() const
    {
        return requestProcessor.getDeviceRefreshProcessor();
    }
    QObject *getDeviceConfigProcessor() const
    {
        return requestProcessor.getDeviceConfigProcessor();
    }
    QObject *getDiscoveryProcessor() const { return requestProcessor.getDiscoveryProcessor(); }
    QObject *getDatabaseRequestProcessor() const
    {
        return requestProcessor.getDatabaseRequestProcessor();
    }
    QObject *getFirmwareRequestProcessor() const
    {
        return requestProcessor.getFirmwareRequestProcessor();
    }

    int initApp();
    int closeApplication(int closeKind);
    int refresh(QString deviceIds);
    int getData(QList<Command> &devices);
    Command getTemplates();
    Command getTemplateContent(QString fileList);
    Command getFirmwareFileList();
    Command getFirmwareFileForDevice(QString modelName);
    Command createProject(QString projectName);
    Command getDeviceErrorInfo(QString deviceId);
    int archiveFirmware(QString fileList);
    Command getArchiveFirmware();
    int refreshDevice(QString deviceIds);
    int deleteCurrentProject();
    Command getFreeIPList(QString firstAddress, QString lastAddress, uint count);
    int addGroup(QString groupName);
    int deleteGroup(QString groupName);
    int renameGroup(QString currentName, QString newName);
    int setNoGroup(QString deviceIds);
    int assignGroup(QString deviceIds, QString groupName);
    Command search(QString criteria);
    Command getGroupParameters();
    int setGroupParameters(QString settings);
    Command setDHCPMode(QString deviceIds, bool dhcp);
    int removeDevice(QString deviceIds);
    Command getUsers(QString userName);
    Command assignIPAddress(QString deviceIds, QString addresses);
    Command getAuditingPreferences(uint category);
    int setAuditingPreferences(uint category, QString flags);
    int getActivityReport(QSqlQueryModel *model, QString startDate, QString endDate,
                          QString searchText);
    int getErrorReport(QSqlQueryModel *model, QString startDate, QString endDate,
                       QString searchText);
    Command validateUser(QString userName, QString password, uint accessLevel);
    int addUser(QString userName, QString password, QString firstName, QString lastName,
                QString email, uint accessLevel);
    int editUser(QString currentUserName, QString newUserName, QString password, QString firstName,
                 QString lastName, QString email, uint accessLevel);
    int deleteUser(QString userName);
    Command addManualDevice(QString addDeviceText);
    Command getProjectParameters();
    Command setNetworkSettings(QString deviceId, QString settings);
    int updateFirmware(QString deviceID, QString firmware, bool sequential);
    int restartDevice(QString deviceIds);
    int restoreDevice(QString deviceIds, int mode);
    Command getProjectNames();
    int updateJPEGThumbnail(QString deviceIds);
    Command openProject(QString userName, QString password, QString projectName, uint accessLevel);
    int setProjectParameters(QString settings);
    int setDeviceStatus(uint deviceId, QString flags);
    int addScript(QString scriptName);
    int deleteScript(QString scriptName);
    int editScript(QString currentName, QString newName);
    Command getDeviceCountForFirmware(QString modelName, QString firmwareVersion);
    Command getScriptsList();
    int applyScript(QString deviceIds, QString scriptName);
    Command getGroupList();
    Command getUsersList();
    Command getPurgingTimeOut();
    int setPurgingTimeOut(int days);
    int setWarningStatus(QString status);
    int updateDeviceCredentials(QString deviceIds, QString userName, QString password);
    int addFirmwareFiles(QString filePaths);
    Command getMACAddressList();
    int stopAddManualDevice();
    Command addManualDeviceWithLogin(QString addDeviceText, QString userName, QString password);
    int exportActivityReport(QString fileName, QList<ActivityRecord> rows)
    {
        return requestProcessor.exportActivityReport(std::move(fileName), std::move(rows));
    }
    int exportErrorReport(QString fileName, QList<ErrorRecord> rows)
    {
        return requestProcessor.exportErrorReport(std::move(fileName), std::move(rows));
    }

private:
    // Kind Cmd: the Command goes back to the caller with what processing wrote.
    Command makeAndRun(int commandId, const QStringList &fields = {});
    // Kind Int: the router's result.
    int run(int commandId, const QStringList &fields = {});
    // Kind Cmd for requests on devices: the Command goes back with what
    // processing wrote (its device answers among it), its error code the
    // router's result.
    Command runForAnswer(int commandId, const QStringList &fields);
    // Kind Err: the error code that processing left in the Command.
    int runForError(int commandId, const QStringList &fields);

    RequestProcessor requestProcessor;
};

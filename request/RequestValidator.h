#pragma once

#include "request/RequestBuilder.h"

// Checks each request's arguments. A refused request goes no further: a
// request that returns a Command gets a fresh Command (id 0) carrying the error
// code and, for most checks, a fixed English text; one that returns an int gets
// 451. Accepted requests go to the RequestBuilder method of the same name.
class RequestValidator
{
public:
    // The built-in administrator account, which can never be deleted.
    static QString administratorUserName();

    explicit RequestValidator(const ProcessorFactory &factory = ProcessorFactory::defaults());
    ~RequestValidator();
    RequestValidator(const RequestValidator &) = delete;
    RequestValidator &operator=(const RequestValidator &) = delete;

    QObject *getRequestProcessor() const { return requestBuilder.getRequestProcessor(); }
    QObject *getAppRequestProcessor() const { return requestBuilder.getAppRequestProcessor(); }
    QObject *getDeviceRefreshProcessor() const
    {
        return requestBuilder.getDeviceRefreshProcessor();
    }
    QObject *getDeviceConfigProcessor() const { return requestBuilder.getDeviceConfigProcessor(); }
    QObject *getDiscoveryProcessor() const { return requestBuilder.getDiscoveryProcessor(); }
    QObject *getDatabaseRequestProcessor() const
    {
        return requestBuilder.getDatabaseRequestProcessor();
    }
    QObject *getFirmwareRequestProcessor() const
    {
        return requestBuilder.getFirmwareRequestProcessor();
    }

    int initApp() { return requestBuilder.initApp(); }
    int closeApplication(int closeKind) { return requestBuilder.closeApplication(closeKind); }
    int refresh(QString deviceIds) { return requestBuilder.refresh(deviceIds); }
    int getData(QList<Command> &devices) { return requestBuilder.getData(devices); }
    Command getTemplates() { return requestBuilder.getTemplates(); }
    Command getTemplateContent(QString fileList);
    Command getFirmwareFileList() { return requestBuilder.getFirmwareFileList(); }
    Command getFirmwareFileForDevice(QString modelName);
    Command createProject(QString projectName) { return requestBuilder.createProject(projectName); }
    Command getDeviceErrorInfo(QString deviceId)
    {
        return requestBuilder.getDeviceErrorInfo(deviceId);
    }
    int archiveFirmware(QString fileList);
    Command getArchiveFirmware() { return requestBuilder.getArchiveFirmware(); }
    int refreshDevice(QString deviceIds) { return requestBuilder.refreshDevice(deviceIds); }
    int deleteCurrentProject() { return requestBuilder.deleteCurrentProject(); }
    Command getFreeIPList(QString firstAddress, QString lastAddress, uint count);
    int addGroup(QString groupName);
    int deleteGroup(QString groupName);
    int renameGroup(QString currentName, QString newName);
    int setNoGroup(QString deviceIds);
    int assignGroup(QString deviceIds, QString groupName);
    Command search(QString criteria);
    Command getGroupParameters() { return requestBuilder.getGroupParameters(); }
    int setGroupParameters(QString settings);
    Command setDHCPMode(QString deviceIds, bool dhcp);
    int removeDevice(QString deviceIds);
    Command getUsers(QString userName);
    Command assignIPAddress(QString deviceIds, QString addresses);
    Command getAuditingPreferences(uint category);
    int setAuditingPreferences(uint category, QString flags)
    {
        return requestBuilder.setAuditingPreferences(category, flags);
    }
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
    Command getProjectParameters() { return requestBuilder.getProjectParameters(); }
    Command setNetworkSettings(QString deviceId, QString settings);
    int updateFirmware(QString deviceID, QString firmware, bool sequential);
    int restartDevice(QString deviceIds);
    int restoreDevice(QString deviceIds, int mode);
    Command getProjectNames() { return requestBuilder.getProjectNames(); }
    int updateJPEGThumbnail(QString deviceIds)
    {
        return requestBuilder.updateJPEGThumbnail(deviceIds);
    }
    Command openProject(QString userName, QString password, QString projectName, uint accessLevel);
    int setProjectParameters(QString settings);
    int setDeviceStatus(uint deviceId, QString flags);
    int addScript(QString scriptName);
    int deleteScript(QString scriptName);
    int editScript(QString currentName, QString newName);
    Command getDeviceCountForFirmware(QString modelName, QString firmwareVersion);
    Command getScriptsList() { return requestBuilder.getScriptsList(); }
    int applyScript(QString deviceIds, QString scriptName);
    Command getGroupList() { return requestBuilder.getGroupList(); }
    Command getUsersList() { return requestBuilder.getUsersList(); }
    Command getPurgingTimeOut() { return requestBuilder.getPurgingTimeOut(); }
    int setPurgingTimeOut(int days);
    int setWarningStatus(QString status);
    int updateDeviceCredentials(QString deviceIds, QString userName, QString password);
    int addFirmwareFiles(QString filePaths) { return requestBuilder.addFirmwareFiles(filePaths); }
    Command getMACAddressList() { return requestBuilder.getMACAddressList(); }
    int stopAddManualDevice() { return requestBuilder.stopAddManualDevice(); }
    Command addManualDeviceWithLogin(QString addDeviceText, QString userName, QString password);
    int exportActivityReport(QString fileName, QList<ActivityRecord> rows);
    int exportErrorReport(QString fileName, QList<ErrorRecord> rows);

private:
    RequestBuilder requestBuilder;
};

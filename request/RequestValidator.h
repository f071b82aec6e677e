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
    int setDHCPMode(QString deviceIds, bool dhcp);
    int removeDevice(QString deviceIds);
    Command getUsers(QString userName);
    int assignIPAddress(QString deviceIds, QString addresses);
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
    int setNetworkSettings(QString deviceId, QString settings);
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
    int exportActivityReport(QString fileName, QList<ActivityRecord> rows);
    int exportErrorReport(QString fileName, QList<ErrorRecord> rows);

private:
    RequestBuilder requestBuilder;
};

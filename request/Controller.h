#pragma once

#include "request/RequestValidator.h"

#include <memory>

class QThread;

// The back end as the windows see it: one method per request. Each goes through
// the argument checks, the builder and the routing, in the calling (GUI) thread.
class Controller
{
public:
    explicit Controller(const ProcessorFactory &factory = ProcessorFactory::defaults());
    ~Controller();
    Controller(const Controller &) = delete;
    Controller &operator=(const Controller &) = delete;

    // The processors, for signal connections.
    QObject *getRequestProcessor() const { return request->getRequestProcessor(); }
    QObject *getAppRequestProcessor() const { return request->getAppRequestProcessor(); }
    QObject *getDeviceConfigProcessor() const { return request->getDeviceConfigProcessor(); }
    QObject *getDeviceRefreshProcessor() const { return request->getDeviceRefreshProcessor(); }
    QObject *getDiscoveryProcessor() const { return request->getDiscoveryProcessor(); }
    QObject *getDatabaseRequestProcessor() const { return request->getDatabaseRequestProcessor(); }
    QObject *getFirmwareRequestProcessor() const { return request->getFirmwareRequestProcessor(); }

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

    // --- What the windows ask of the services directly: no request, no processor ---

    // Writes one error row as the Command's error part holds it (code, type,
    // module, time and text, its device when it has one); 0 or the database's
    // code.
    static int insertErrorLog(Command command);
    // Sends `requests` echo requests to the broadcast address of the /24 of
    // `address`, so that the kernel's neighbour table fills; blocks for up to
    // a second per request, so windows call it off the GUI thread.
    static void pingBroadcast(const QString &address, int requests);
    // The firmware store's folder, the name it gives the package of a model
    // and a version text, and the manifest version of a stored (or archived)
    // package: the empty text when there is none.
    static QString firmwareFolder();
    static QString firmwarePackageName(const QString &model, const QString &version);
    static QString storedFirmwareVersion(const QString &packageName, bool archived);
    // The device model a package file's name names by the store's naming
    // rules; the empty text when it names none.
    static QString firmwareFileModel(const QString &fileName);
    // The unpacking of package files that the update dialog adds (as
    // addFirmwareFiles does): a thread, not yet started, whose parent is
    // `parent`; deleting it stops the work (a running 7z is killed) and waits.
    // Once it has finished, firmwareExtractionRefusals() names the files it
    // did not add, with their reasons.
    static QThread *firmwareExtraction(const QStringList &paths, QObject *parent);
    static QStringList firmwareExtractionRefusals(const QThread *extraction);

private:
    std::unique_ptr<RequestValidator> request;
};

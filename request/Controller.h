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

    int initApp() { return request->initApp(); }
    int closeApplication(int closeKind) { return request->closeApplication(closeKind); }
    int refresh(QString deviceIds) { return request->refresh(deviceIds); }
    int getData(QList<Command> &devices) { return request->getData(devices); }
    Command getTemplates() { return request->getTemplates(); }
    Command getTemplateContent(QString fileList) { return request->getTemplateContent(fileList); }
    Command getFirmwareFileList() { return request->getFirmwareFileList(); }
    Command getFirmwareFileForDevice(QString modelName)
    {
        return request->getFirmwareFileForDevice(modelName);
    }
    Command createProject(QString projectName) { return request->createProject(projectName); }
    Command getDeviceErrorInfo(QString deviceId) { return request->getDeviceErrorInfo(deviceId); }
    int archiveFirmware(QString fileList) { return request->archiveFirmware(fileList); }
    Command getArchiveFirmware() { return request->getArchiveFirmware(); }
    int refreshDevice(QString deviceIds) { return request->refreshDevice(deviceIds); }
    int deleteCurrentProject() { return request->deleteCurrentProject(); }
    Command getFreeIPList(QString firstAddress, QString lastAddress, uint count)
    {
        return request->getFreeIPList(firstAddress, lastAddress, count);
    }
    int addGroup(QString groupName) { return request->addGroup(groupName); }
    int deleteGroup(QString groupName) { return request->deleteGroup(groupName); }
    int renameGroup(QString currentName, QString newName)
    {
        return request->renameGroup(currentName, newName);
    }
    int setNoGroup(QString deviceIds) { return request->setNoGroup(deviceIds); }
    int assignGroup(QString deviceIds, QString groupName)
    {
        return request->assignGroup(deviceIds, groupName);
    }
    Command search(QString criteria) { return request->search(criteria); }
    Command getGroupParameters() { return request->getGroupParameters(); }
    int setGroupParameters(QString settings) { return request->setGroupParameters(settings); }
    Command setDHCPMode(QString deviceIds, bool dhcp)
    {
        return request->setDHCPMode(deviceIds, dhcp);
    }
    int removeDevice(QString deviceIds) { return request->removeDevice(deviceIds); }
    Command getUsers(QString userName) { return request->getUsers(userName); }
    Command assignIPAddress(QString deviceIds, QString addresses)
    {
        return request->assignIPAddress(deviceIds, addresses);
    }
    Command getAuditingPreferences(uint category)
    {
        return request->getAuditingPreferences(category);
    }
    int setAuditingPreferences(uint category, QString flags)
    {
        return request->setAuditingPreferences(category, flags);
    }
    int getActivityReport(QSqlQueryModel *model, QString startDate, QString endDate,
                          QString searchText)
    {
        return request->getActivityReport(model, startDate, endDate, searchText);
    }
    int getErrorReport(QSqlQueryModel *model, QString startDate, QString endDate,
                       QString searchText)
    {
        return request->getErrorReport(model, startDate, endDate, searchText);
    }
    Command validateUser(QString userName, QString password, uint accessLevel)
    {
        return request->validateUser(userName, password, accessLevel);
    }
    int addUser(QString userName, QString password, QString firstName, QString lastName,
                QString email, uint accessLevel)
    {
        return request->addUser(userName, password, firstName, lastName, email, accessLevel);
    }
    int editUser(QString currentUserName, QString newUserName, QString password, QString firstName,
                 QString lastName, QString email, uint accessLevel)
    {
        return request->editUser(currentUserName, newUserName, password, firstName, lastName, email,
                                 accessLevel);
    }
    int deleteUser(QString userName) { return request->deleteUser(userName); }
    Command addManualDevice(QString addDeviceText)
    {
        return request->addManualDevice(addDeviceText);
    }
    Command getProjectParameters() { return request->getProjectParameters(); }
    Command setNetworkSettings(QString deviceId, QString settings)
    {
        return request->setNetworkSettings(deviceId, settings);
    }
    int updateFirmware(QString deviceID, QString firmware, bool sequential)
    {
        return request->updateFirmware(deviceID, firmware, sequential);
    }
    int restartDevice(QString deviceIds) { return request->restartDevice(deviceIds); }
    int restoreDevice(QString deviceIds, int mode)
    {
        return request->restoreDevice(deviceIds, mode);
    }
    Command getProjectNames() { return request->getProjectNames(); }
    int updateJPEGThumbnail(QString deviceIds) { return request->updateJPEGThumbnail(deviceIds); }
    Command openProject(QString userName, QString password, QString projectName, uint accessLevel)
    {
        return request->openProject(userName, password, projectName, accessLevel);
    }
    int setProjectParameters(QString settings) { return request->setProjectParameters(settings); }
    int setDeviceStatus(uint deviceId, QString flags)
    {
        return request->setDeviceStatus(deviceId, flags);
    }
    int addScript(QString scriptName) { return request->addScript(scriptName); }
    int deleteScript(QString scriptName) { return request->deleteScript(scriptName); }
    int editScript(QString currentName, QString newName)
    {
        return request->editScript(currentName, newName);
    }
    Command getDeviceCountForFirmware(QString modelName, QString firmwareVersion)
    {
        return request->getDeviceCountForFirmware(modelName, firmwareVersion);
    }
    Command getScriptsList() { return request->getScriptsList(); }
    int applyScript(QString deviceIds, QString scriptName)
    {
        return request->applyScript(deviceIds, scriptName);
    }
    Command getGroupList() { return request->getGroupList(); }
    Command getUsersList() { return request->getUsersList(); }
    Command getPurgingTimeOut() { return request->getPurgingTimeOut(); }
    int setPurgingTimeOut(int days) { return request->setPurgingTimeOut(days); }
    int setWarningStatus(QString status) { return request->setWarningStatus(status); }
    int updateDeviceCredentials(QString deviceIds, QString userName, QString password)
    {
        return request->updateDeviceCredentials(deviceIds, userName, password);
    }
    int addFirmwareFiles(QString filePaths) { return request->addFirmwareFiles(filePaths); }
    Command getMACAddressList() { return request->getMACAddressList(); }
    int stopAddManualDevice() { return request->stopAddManualDevice(); }
    Command addManualDeviceWithLogin(QString addDeviceText, QString userName, QString password)
    {
        return request->addManualDeviceWithLogin(addDeviceText, userName, password);
    }
    int exportActivityReport(QString fileName, QList<ActivityRecord> rows)
    {
        return request->exportActivityReport(fileName, rows);
    }
    int exportErrorReport(QString fileName, QList<ErrorRecord> rows)
    {
        return request->exportErrorReport(fileName, rows);
    }

    // Why a move of device `deviceId` to `address` may not be made now:
    // another move is to give it (the request layer would refuse it alike):
    // one still queued or running, or one kept from a move whose device
    // accepted the address (PromisedAddresses); the empty text when none is.
    // Reads the configuration processor's record, and the row of each device
    // an address is kept for: no probe.
    QString promisedAddressRefusal(const QString &address, int deviceId = 0) const;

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

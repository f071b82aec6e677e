#include "request/Controller.h"

#include "database/DatabaseController.h"
#include "discovery/icmp/IcmpPing.h"
#include "firmware/ExtractFileThread.h"
#include "firmware/FirmwarePackages.h"
#include "firmware/FirmwareStore.h"

Controller::Controller(const ProcessorFactory &factory)
    : request(std::make_unique<RequestValidator>(factory))
{
}

Controller::~Controller() = default;

int Controller::initApp()
{
    return request->initApp();
}

int Controller::closeApplication(int closeKind)
{
    return request->closeApplication(closeKind);
}

int Controller::refresh(QString deviceIds)
{
    return request->refresh(deviceIds);
}

int Controller::getData(QList<Command> &devices)
{
    return request->getData(devices);
}

Command Controller::getTemplates()
{
    return request->getTemplates();
}

Command Controller::getTemplateContent(QString fileList)
{
    return request->getTemplateContent(fileList);
}

Command Controller::getFirmwareFileList()
{
    return request->getFirmwareFileList();
}

Command Controller::getFirmwareFileForDevice(QString modelName)
{
    return request->getFirmwareFileForDevice(modelName);
}

Command Controller::createProject(QString projectName)
{
    return request->createProject(projectName);
}

Command Controller::getDeviceErrorInfo(QString deviceId)
{
    return request->getDeviceErrorInfo(deviceId);
}

int Controller::archiveFirmware(QString fileList)
{
    return request->archiveFirmware(fileList);
}

Command Controller::getArchiveFirmware()
{
    return request->getArchiveFirmware();
}

int Controller::refreshDevice(QString deviceIds)
{
    return request->refreshDevice(deviceIds);
}

int Controller::deleteCurrentProject()
{
    return request->deleteCurrentProject();
}

Command Controller::getFreeIPList(QString firstAddress, QString lastAddress, uint count)
{
    return request->getFreeIPList(firstAddress, lastAddress, count);
}

int Controller::addGroup(QString groupName)
{
    return request->addGroup(groupName);
}

int Controller::deleteGroup(QString groupName)
{
    return request->deleteGroup(groupName);
}

int Controller::renameGroup(QString currentName, QString newName)
{
    return request->renameGroup(currentName, newName);
}

int Controller::setNoGroup(QString deviceIds)
{
    return request->setNoGroup(deviceIds);
}

int Controller::assignGroup(QString deviceIds, QString groupName)
{
    return request->assignGroup(deviceIds, groupName);
}

Command Controller::search(QString criteria)
{
    return request->search(criteria);
}

Command Controller::getGroupParameters()
{
    return request->getGroupParameters();
}

int Controller::setGroupParameters(QString settings)
{
    return request->setGroupParameters(settings);
}

int Controller::setDHCPMode(QString deviceIds, bool dhcp)
{
    return request->setDHCPMode(deviceIds, dhcp);
}

int Controller::removeDevice(QString deviceIds)
{
    return request->removeDevice(deviceIds);
}

Command Controller::getUsers(QString userName)
{
    return request->getUsers(userName);
}

int Controller::assignIPAddress(QString deviceIds, QString addresses)
{
    return request->assignIPAddress(deviceIds, addresses);
}

Command Controller::getAuditingPreferences(uint category)
{
    return request->getAuditingPreferences(category);
}

int Controller::setAuditingPreferences(uint category, QString flags)
{
    return request->setAuditingPreferences(category, flags);
}

int Controller::getActivityReport(QSqlQueryModel *model, QString startDate, QString endDate,
                                  QString searchText)
{
    return request->getActivityReport(model, startDate, endDate, searchText);
}

int Controller::getErrorReport(QSqlQueryModel *model, QString startDate, QString endDate,
                               QString searchText)
{
    return request->getErrorReport(model, startDate, endDate, searchText);
}

Command Controller::validateUser(QString userName, QString password, uint accessLevel)
{
    return request->validateUser(userName, password, accessLevel);
}

int Controller::addUser(QString userName, QString password, QString firstName, QString lastName,
                        QString email, uint accessLevel)
{
    return request->addUser(userName, password, firstName, lastName, email, accessLevel);
}

int Controller::editUser(QString currentUserName, QString newUserName, QString password,
                         QString firstName, QString lastName, QString email, uint accessLevel)
{
    return request->editUser(currentUserName, newUserName, password, firstName, lastName, email,
                             accessLevel);
}

int Controller::deleteUser(QString userName)
{
    return request->deleteUser(userName);
}

Command Controller::addManualDevice(QString addDeviceText)
{
    return request->addManualDevice(addDeviceText);
}

Command Controller::getProjectParameters()
{
    return request->getProjectParameters();
}

int Controller::setNetworkSettings(QString deviceId, QString settings)
{
    return request->setNetworkSettings(deviceId, settings);
}

int Controller::updateFirmware(QString deviceID, QString firmware, bool sequential)
{
    return request->updateFirmware(deviceID, firmware, sequential);
}

int Controller::restartDevice(QString deviceIds)
{
    return request->restartDevice(deviceIds);
}

int Controller::restoreDevice(QString deviceIds, int mode)
{
    return request->restoreDevice(deviceIds, mode);
}

Command Controller::getProjectNames()
{
    return request->getProjectNames();
}

int Controller::updateJPEGThumbnail(QString deviceIds)
{
    return request->updateJPEGThumbnail(deviceIds);
}

Command Controller::openProject(QString userName, QString password, QString projectName,
                                uint accessLevel)
{
    return request->openProject(userName, password, projectName, accessLevel);
}

int Controller::setProjectParameters(QString settings)
{
    return request->setProjectParameters(settings);
}

int Controller::setDeviceStatus(uint deviceId, QString flags)
{
    return request->setDeviceStatus(deviceId, flags);
}

int Controller::addScript(QString scriptName)
{
    return request->addScript(scriptName);
}

int Controller::deleteScript(QString scriptName)
{
    return request->deleteScript(scriptName);
}

int Controller::editScript(QString currentName, QString newName)
{
    return request->editScript(currentName, newName);
}

Command Controller::getDeviceCountForFirmware(QString modelName, QString firmwareVersion)
{
    return request->getDeviceCountForFirmware(modelName, firmwareVersion);
}

Command Controller::getScriptsList()
{
    return request->getScriptsList();
}

int Controller::applyScript(QString deviceIds, QString scriptName)
{
    return request->applyScript(deviceIds, scriptName);
}

Command Controller::getGroupList()
{
    return request->getGroupList();
}

Command Controller::getUsersList()
{
    return request->getUsersList();
}

Command Controller::getPurgingTimeOut()
{
    return request->getPurgingTimeOut();
}

int Controller::setPurgingTimeOut(int days)
{
    return request->setPurgingTimeOut(days);
}

int Controller::setWarningStatus(QString status)
{
    return request->setWarningStatus(status);
}

int Controller::updateDeviceCredentials(QString deviceIds, QString userName, QString password)
{
    return request->updateDeviceCredentials(deviceIds, userName, password);
}

int Controller::addFirmwareFiles(QString filePaths)
{
    return request->addFirmwareFiles(filePaths);
}

Command Controller::getMACAddressList()
{
    return request->getMACAddressList();
}

int Controller::stopAddManualDevice()
{
    return request->stopAddManualDevice();
}

Command Controller::addManualDeviceWithLogin(QString addDeviceText, QString userName,
                                             QString password)
{
    return request->addManualDeviceWithLogin(addDeviceText, userName, password);
}

int Controller::exportActivityReport(QString fileName, QList<ActivityRecord> rows)
{
    return request->exportActivityReport(fileName, rows);
}

int Controller::exportErrorReport(QString fileName, QList<ErrorRecord> rows)
{
    return request->exportErrorReport(fileName, rows);
}

int Controller::insertErrorLog(Command command)
{
    return DatabaseController().insertErrorLog(std::move(command));
}

void Controller::pingBroadcast(const QString &address, int requests)
{
    IcmpPing::pingBroadcast(address, requests);
}

QString Controller::firmwareFolder()
{
    return FirmwareStore::folder();
}

QString Controller::firmwarePackageName(const QString &model, const QString &version)
{
    return FirmwareStore::packageName(model, version);
}

QString Controller::storedFirmwareVersion(const QString &packageName, bool archived)
{
    return FirmwarePackages::storedVersion(packageName, archived);
}

QString Controller::firmwareFileModel(const QString &fileName)
{
    QString model, version;
    FirmwarePackages::modelAndVersion(fileName, false, &model, &version);
    return model;
}

QThread *Controller::firmwareExtraction(const QStringList &paths, QObject *parent)
{
    auto *extraction = new ExtractFileThread(parent);
    extraction->setFileList(paths);
    return extraction;
}

QStringList Controller::firmwareExtractionRefusals(const QThread *extraction)
{
    const auto *thread = qobject_cast<const ExtractFileThread *>(extraction);
    return thread ? thread->refusals() : QStringList();
}

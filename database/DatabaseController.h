#pragma once

#include "database/DatabaseInterface.h"
#include "request/command/Command.h"
#include "request/command/ProjectRecords.h"

#include <QList>

#include <functional>

#include <memory>

class QSqlQueryModel;

// The one entry to the project database for all code outside it. Make one on
// the stack for the work at hand; every method forwards through
// DatabaseInterface to the same-named DatabaseManager operation and returns
// 0 or an ErrorCode. Safe to use from any thread: every operation takes the
// connection's lock.
class DatabaseController
{
public:
    DatabaseController();
    ~DatabaseController();
    DatabaseController(const DatabaseController &) = delete;
    DatabaseController &operator=(const DatabaseController &) = delete;

    // Projects, login and users.
    int getProjectList(Command &command) { return m_interface->getProjectList(command); }
    int openProject(Command &command) { return m_interface->openProject(command); }
    int createProject(Command &command) { return m_interface->createProject(command); }
    int deleteProject() { return m_interface->deleteProject(); }
    int validateUser(Command &command) { return m_interface->validateUser(command); }
    int getUser(Command &command) { return m_interface->getUser(command); }
    int getUsersList(Command &command) { return m_interface->getUsersList(command); }
    int addUser(Command command) { return m_interface->addUser(command); }
    int editUser(Command command) { return m_interface->editUser(command); }
    int deleteUser(Command command) { return m_interface->deleteUser(command); }

    // Project settings, warning flags and the activity purge.
    int getProjectParameters(Command &command)
    {
        return m_interface->getProjectParameters(command);
    }
    int setProjectParameters(Command command) { return m_interface->setProjectParameters(command); }
    int getPurgingDuration(Command &command) { return m_interface->getPurgingDuration(command); }
    int setPurgingDuration(Command command) { return m_interface->setPurgingDuration(command); }
    int setWarningStatus(Command command) { return m_interface->setWarningStatus(command); }
    int purgeActivityLog(Command command) { return m_interface->purgeActivityLog(command); }

    // Auditing, scripts, groups, logs and reports.
    int setAuditingPreferences(Command command)
    {
        return m_interface->setAuditingPreferences(command);
    }
    int getAuditingPreferences(Command &command)
    {
        return m_interface->getAuditingPreferences(command);
    }
    int addScript(Command command) { return m_interface->addScript(command); }
    int deleteScript(Command command) { return m_interface->deleteScript(command); }
    int editScript(Command command) { return m_interface->editScript(command); }
    int getScriptList(Command &command) { return m_interface->getScriptList(command); }
    int addGroup(Command command) { return m_interface->addGroup(command); }
    int deleteGroup(Command command) { return m_interface->deleteGroup(command); }
    int renameGroup(Command command) { return m_interface->renameGroup(command); }
    int getGroupList(Command &command) { return m_interface->getGroupList(command); }
    int insertActivityLog(ActivityRecord record) { return m_interface->insertActivityLog(record); }
    int logRefusedLogin(Command &command, QString description)
    {
        return m_interface->logRefusedLogin(command, description);
    }
    int insertErrorLog(Command command) { return m_interface->insertErrorLog(command); }
    int getActivityReport(QSqlQueryModel *model, Command &command)
    {
        return m_interface->getActivityReport(model, command);
    }
    int getErrorReport(QSqlQueryModel *model, Command &command)
    {
        return m_interface->getErrorReport(model, command);
    }
    // Devices: rows, lists, flags, credentials, search
    // A device's three rows: Device, its DeviceCredential and the mapping row.
    int InsertDevice(Command &command) { return m_interface->InsertDevice(command); }
    int knownDeviceId(const DeviceInfo &found, int &deviceId)
    {
        return m_interface->knownDeviceId(found, deviceId);
    }
    int UpdateDevice(Command &command) { return m_interface->UpdateDevice(command); }
    // Reads the device named by the Command's device id, lets `change` alter
    // the record and writes it back, all under the one database lock, so no
    // other thread's write can fall in between and be lost. `change` runs with
    // the lock held: it must be quick and must not wait for other threads. On
    // 0 the Command's record is the device as written.
    int updateDeviceWith(Command &command, const std::function<void(DeviceRecord &)> &change)
    {
        return m_interface->updateDeviceWith(command, change);
    }
    // Runs `work` (operations of this class, on this thread) in one transaction
    // under the one lock: many small writes, one commit. `work` answers
    // whether to keep what it wrote; false, or a failed commit, rolls all of
    // it back. 0, or 502 (501 without a connection).
    int inOneTransaction(const std::function<bool()> &work)
    {
        return m_interface->inOneTransaction(work);
    }
    int getDevice(Command &command) { return m_interface->getDevice(command); }
    int readDevice(unsigned int deviceId, unsigned int projectId, DeviceRecord &record)
    {
        return m_interface->readDevice(deviceId, projectId, record);
    }
    int getAllDevices(QList<Command *> &commands) { return m_interface->getAllDevices(commands); }
    // getAllDevices, and `status` stored as every listed device's status, in
    // one transaction (the records read carry it too).
    int markAllDevices(QList<Command *> &commands, int status)
    {
        return m_interface->markAllDevices(commands, status);
    }
    int getDeviceIdList(QList<int> &deviceIds) { return m_interface->getDeviceIdList(deviceIds); }
    int getDeviceErrorInfo(Command &command) { return m_interface->getDeviceErrorInfo(command); }
    // ((a*256+b)*256+c)*256+d of "a.b.c.d", wrapping; 0 unless four parts.
    quint32 ipToInteger(QString address) { return m_interface->ipToInteger(address); }
    int removeDevice(Command command) { return m_interface->removeDevice(command); }
    int setDeviceStatus(Command command) { return m_interface->setDeviceStatus(command); }
    int updateDeviceCredentials(Command &command)
    {
        return m_interface->updateDeviceCredentials(command);
    }
    QString getIPAddressList() { return m_interface->getIPAddressList(); }
    int getDeviceAddress(int deviceId, QString *address)
    {
        return m_interface->getDeviceAddress(deviceId, address);
    }
    QString getMACAddressList() { return m_interface->getMACAddressList(); }
    int getDeviceCountOnFirmware(Command &command)
    {
        return m_interface->getDeviceCountOnFirmware(command);
    }
    int setGroupParameters(Command command) { return m_interface->setGroupParameters(command); }
    int getGroupParameters(Command &command) { return m_interface->getGroupParameters(command); }
    // The device search over the twelve filter fields.
    int getSearchResult(Command &command) { return m_interface->getSearchResult(command); }

private:
    std::unique_ptr<DatabaseInterface> m_interface;
};

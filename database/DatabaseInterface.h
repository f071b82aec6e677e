#pragma once

#include "database/DatabaseManager.h"
#include "request/command/Command.h"
#include "request/command/ProjectRecords.h"

#include <QList>

#include <functional>

class QSqlQueryModel;

// Forwards each database operation to a DatabaseManager made on the stack for
// that one call. Same names, parameters and results as DatabaseManager.
class DatabaseInterface
{
public:
    // Projects, login and users.
    int getProjectList(Command &command) { return DatabaseManager().getProjectList(command); }
    int openProject(Command &command) { return DatabaseManager().openProject(command); }
    int createProject(Command &command) { return DatabaseManager().createProject(command); }
    int deleteProject() { return DatabaseManager().deleteProject(); }
    int validateUser(Command &command) { return DatabaseManager().validateUser(command); }
    int getUser(Command &command) { return DatabaseManager().getUser(command); }
    int getUsersList(Command &command) { return DatabaseManager().getUsersList(command); }
    int addUser(Command command) { return DatabaseManager().addUser(command); }
    int editUser(Command command) { return DatabaseManager().editUser(command); }
    int deleteUser(Command command) { return DatabaseManager().deleteUser(command); }

    // Project settings, warning flags and the activity purge.
    int getProjectParameters(Command &command)
    {
        return DatabaseManager().getProjectParameters(command);
    }
    int setProjectParameters(Command command)
    {
        return DatabaseManager().setProjectParameters(command);
    }
    int getPurgingDuration(Command &command)
    {
        return DatabaseManager().getPurgingDuration(command);
    }
    int setPurgingDuration(Command command)
    {
        return DatabaseManager().setPurgingDuration(command);
    }
    int setWarningStatus(Command command) { return DatabaseManager().setWarningStatus(command); }
    int purgeActivityLog(Command command) { return DatabaseManager().purgeActivityLog(command); }

    // Auditing, scripts, groups, logs and reports.
    int setAuditingPreferences(Command command)
    {
        return DatabaseManager().setAuditingPreferences(command);
    }
    int getAuditingPreferences(Command &command)
    {
        return DatabaseManager().getAuditingPreferences(command);
    }
    int addScript(Command command) { return DatabaseManager().addScript(command); }
    int deleteScript(Command command) { return DatabaseManager().deleteScript(command); }
    int editScript(Command command) { return DatabaseManager().editScript(command); }
    int getScriptList(Command &command) { return DatabaseManager().getScriptList(command); }
    int addGroup(Command command) { return DatabaseManager().addGroup(command); }
    int deleteGroup(Command command) { return DatabaseManager().deleteGroup(command); }
    int renameGroup(Command command) { return DatabaseManager().renameGroup(command); }
    int getGroupList(Command &command) { return DatabaseManager().getGroupList(command); }
    int insertActivityLog(ActivityRecord record)
    {
        return DatabaseManager().insertActivityLog(record);
    }
    int logRefusedLogin(Command &command, QString description)
    {
        return DatabaseManager().logRefusedLogin(command, description);
    }
    int insertErrorLog(Command command) { return DatabaseManager().insertErrorLog(command); }
    int getActivityReport(QSqlQueryModel *model, Command &command)
    {
        return DatabaseManager().getActivityReport(model, command);
    }
    int getErrorReport(QSqlQueryModel *model, Command &command)
    {
        return DatabaseManager().getErrorReport(model, command);
    }
    // Devices: rows, lists, flags, credentials, search
    // A device's three rows: Device, its DeviceCredential and the mapping row.
    int InsertDevice(Command &command) { return DatabaseManager().InsertDevice(command); }
    int knownDeviceId(const DeviceInfo &found, int &deviceId)
    {
        return DatabaseManager().knownDeviceId(found, deviceId);
    }
    int UpdateDevice(Command &command) { return DatabaseManager().UpdateDevice(command); }
    // Reads the device named by the Command's device id, lets `change` alter
    // the record and writes it back, all under the one database lock, so no
    // other thread's write can fall in between and be lost. `change` runs with
    // the lock held: it must be quick and must not wait for other threads. On
    // 0 the Command's record is the device as written.
    int updateDeviceWith(Command &command, const std::function<void(DeviceRecord &)> &change)
    {
        return DatabaseManager().updateDeviceWith(command, change);
    }
    int inOneTransaction(const std::function<bool()> &work)
    {
        return DatabaseManager().inOneTransaction(work);
    }
    int getDevice(Command &command) { return DatabaseManager().getDevice(command); }
    int readDevice(unsigned int deviceId, unsigned int projectId, DeviceRecord &record)
    {
        return DatabaseManager().readDevice(deviceId, projectId, record);
    }
    int getAllDevices(QList<Command *> &commands)
    {
        return DatabaseManager().getAllDevices(commands);
    }
    // getAllDevices, and `status` stored as every listed device's status, in
    // one transaction (the records read carry it too).
    int markAllDevices(QList<Command *> &commands, int status)
    {
        return DatabaseManager().markAllDevices(commands, status);
    }
    int getDeviceIdList(QList<int> &deviceIds)
    {
        return DatabaseManager().getDeviceIdList(deviceIds);
    }
    int getDeviceErrorInfo(Command &command)
    {
        return DatabaseManager().getDeviceErrorInfo(command);
    }
    // ((a*256+b)*256+c)*256+d of "a.b.c.d", wrapping; 0 unless four parts.
    quint32 ipToInteger(QString address) { return DatabaseManager::ipToInteger(address); }
    int removeDevice(Command command) { return DatabaseManager().removeDevice(command); }
    int setDeviceStatus(Command command) { return DatabaseManager().setDeviceStatus(command); }
    int updateDeviceCredentials(Command &command)
    {
        return DatabaseManager().updateDeviceCredentials(command);
    }
    QString getIPAddressList() { return DatabaseManager().getIPAddressList(); }
    int getDeviceAddress(int deviceId, QString *address)
    {
        return DatabaseManager().getDeviceAddress(deviceId, address);
    }
    QString getMACAddressList() { return DatabaseManager().getMACAddressList(); }
    int getDeviceCountOnFirmware(Command &command)
    {
        return DatabaseManager().getDeviceCountOnFirmware(command);
    }
    int setGroupParameters(Command command)
    {
        return DatabaseManager().setGroupParameters(command);
    }
    int getGroupParameters(Command &command)
    {
        return DatabaseManager().getGroupParameters(command);
    }
    // The device search over the twelve filter fields.
    int getSearchResult(Command &command) { return DatabaseManager().getSearchResult(command); }
};

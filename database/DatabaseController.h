#pragma once

#include "request/command/Command.h"
#include "request/command/ProjectRecords.h"

#include <QList>

#include <functional>

#include <memory>

class DatabaseInterface;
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
    int getProjectList(Command &command);
    int openProject(Command &command);
    int createProject(Command &command);
    int deleteProject();
    int validateUser(Command &command);
    int getUser(Command &command);
    int getUsersList(Command &command);
    int addUser(Command command);
    int editUser(Command command);
    int deleteUser(Command command);

    // Project settings, warning flags and the activity purge.
    int getProjectParameters(Command &command);
    int setProjectParameters(Command command);
    int getPurgingDuration(Command &command);
    int setPurgingDuration(Command command);
    int setWarningStatus(Command command);
    int purgeActivityLog(Command command);

    // Auditing, scripts, groups, logs and reports.
    int setAuditingPreferences(Command command);
    int getAuditingPreferences(Command &command);
    int addScript(Command command);
    int deleteScript(Command command);
    int editScript(Command command);
    int getScriptList(Command &command);
    int addGroup(Command command);
    int deleteGroup(Command command);
    int renameGroup(Command command);
    int getGroupList(Command &command);
    int insertActivityLog(ActivityRecord record);
    int logRefusedLogin(Command &command, QString description);
    int insertErrorLog(Command command);
    int getActivityReport(QSqlQueryModel *model, Command &command);
    int getErrorReport(QSqlQueryModel *model, Command &command);
    // Devices: rows, lists, flags, credentials, search
    // A device's three rows: Device, its DeviceCredential and the mapping row.
    int InsertDevice(Command &command);
    int UpdateDevice(Command &command);
    // Reads the device named by the Command's device id, lets `change` alter
    // the record and writes it back, all under the one database lock, so no
    // other thread's write can fall in between and be lost. `change` runs with
    // the lock held: it must be quick and must not wait for other threads. On
    // 0 the Command's record is the device as written.
    int updateDeviceWith(Command &command, const std::function<void(DeviceRecord &)> &change);
    // Runs `work` (operations of this class, on this thread) in one transaction
    // under the one lock: many small writes, one commit. `work` answers
    // whether to keep what it wrote; false, or a failed commit, rolls all of
    // it back. 0, or 502 (501 without a connection).
    int inOneTransaction(const std::function<bool()> &work);
    int getDevice(Command &command);
    int readDevice(unsigned int deviceId, unsigned int projectId, DeviceRecord &record);
    int getAllDevices(QList<Command *> &commands);
    // getAllDevices, and `status` stored as every listed device's status, in
    // one transaction (the records read carry it too).
    int markAllDevices(QList<Command *> &commands, int status);
    int getDeviceIdList(QList<int> &deviceIds);
    int getDeviceErrorInfo(Command &command);
    // ((a*256+b)*256+c)*256+d of "a.b.c.d", wrapping; 0 unless four parts.
    quint32 ipToInteger(QString address);
    int removeDevice(Command command);
    int setDeviceStatus(Command command);
    int updateDeviceCredentials(Command &command);
    QString getIPAddressList();
    QString getMACAddressList();
    int getDeviceCountOnFirmware(Command &command);
    int setGroupParameters(Command command);
    int getGroupParameters(Command &command);
    // The device search over the twelve filter fields.
    int getSearchResult(Command &command);

private:
    std::unique_ptr<DatabaseInterface> m_interface;
};

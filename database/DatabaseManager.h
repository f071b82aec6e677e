#pragma once

#include "app/base/Ipv4.h"
#include "database/DatabaseOperation.h"
#include "request/command/Command.h"
#include "request/command/ProjectRecords.h"

#include <QList>

#include <functional>

class QSqlQueryModel;

class ErrorInfo;

// Every SQL statement of the program, one operation per method. The class is
// stateless: DatabaseInterface makes one on the stack for each call. Each
// operation runs in the frame of DatabaseOperation (lock, open check with 501,
// prepared statements with named placeholders, 502 with the operation's text)
// and returns 0 or an ErrorCode.
//
// A Command by reference is the caller's: a failure's error part and a
// success's result string are written into it. A Command by copy is the
// operation's own: its caller learns the outcome from the returned code alone.
class DatabaseManager
{
public:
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

    // Error time, type 1 and module 4 (database) on an error part.
    static void stampError(ErrorInfo &error) { DatabaseOperation::stampError(error); }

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
    // The same row written into the given project instead of the current one.
    int insertActivityLogInProject(ActivityRecord record, int projectId);
    // A login refused with 506 or 507 changes no current project or user, so
    // its "login failure" row goes to the project that was tried, under the
    // user name that was tried, when that project audits login failures. The
    // arguments are those of OpenProject; result "1" when a row was written.
    int logRefusedLogin(Command &command, QString description);
    // The flags of the category in the Command's arguments, of the given project.
    int getAuditingPreferencesOf(Command &command, int projectId);
    // The id of the project called `projectName` into `projectId`, 0 when
    // there is none; false when the statement fails.
    static bool readProjectId(DatabaseOperation &op, const QString &projectName, int *projectId);
    int insertErrorLog(Command command);
    int getActivityReport(QSqlQueryModel *model, Command &command);
    int getErrorReport(QSqlQueryModel *model, Command &command);
    // Devices: rows, lists, flags, credentials, search
    // A device's three rows: Device, its DeviceCredential and the mapping row.
    int InsertDevice(Command &command);
    // The row InsertDevice takes as the stored device that `found` describes
    // (its MAC address, or its address when it has none) into `deviceId`, 0
    // when there is none. Of several rows of one device, the one at the
    // found address. 0, 501 or 502.
    int knownDeviceId(const DeviceInfo &found, int &deviceId);
    int UpdateDevice(Command &command);
    // Reads the device named by the Command's device id, lets `change` alter
    // the record and writes it back, all under the one database lock, so no
    // other thread's write can fall in between and be lost. `change` runs with
    // the lock held: it must be quick and must not wait for other threads. On
    // 0 the Command's record is the device as written.
    int updateDeviceWith(Command &command, const std::function<void(DeviceRecord &)> &change);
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
    static quint32 ipToInteger(QString address) { return Ipv4::storedNumber(address); }
    int removeDevice(Command command);
    int setDeviceStatus(Command command);
    int updateDeviceCredentials(Command &command);
    QString getIPAddressList();
    // The stored address of device `deviceId` in whichever project holds it:
    // 0, InvalidArgument when no row has that id, StatementFailed.
    int getDeviceAddress(int deviceId, QString *address);
    QString getMACAddressList();
    int getDeviceCountOnFirmware(Command &command);
    int setGroupParameters(Command command);
    int getGroupParameters(Command &command);
    // The device search over the twelve filter fields.
    int getSearchResult(Command &command);
};

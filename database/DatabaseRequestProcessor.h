#pragma once

#include "database/AuditLog.h"
#include "request/command/ProcessorInterfaces.h"

// Runs the database commands of the request layer in the calling (GUI)
// thread, leaves their results in the caller's Command and writes the
// activity rows that the project's auditing preferences select. Refresh
// requests for a list of devices become MarkDevicesForRefresh (75) Commands
// run by the worker pool (at most 50 at once).
class DatabaseRequestProcessor : public DatabaseProcessorInterface
{
    Q_OBJECT

public:
    DatabaseRequestProcessor();
    ~DatabaseRequestProcessor() override;

    int processRequest(Command &command) override;
    int getData(QList<Command> &devices, Command command) override;
    int getActivityReport(QSqlQueryModel *model, Command command) override;
    int getErrorReport(QSqlQueryModel *model, Command command) override;

    void connectWorker(QThread *worker) override;
    void disconnectWorker(QThread *worker) override;

    // The steps of the longer commands.
    int queueBatchUpdate(Command command);
    int applyGroupParameters(Command &command);
    int removeDevices(Command &command);
    int assignGroup(Command &command);

    // Largest number of workers that run at once.
    static constexpr int MaxWorkers = 50;

    // `text` with %1, %2, ... replaced by `values` in one pass, so that a value
    // holding "%2" is never filled in again.
    static QString fillPlaceholders(const QString &text, const QStringList &values);

public slots:
    void threadFinished();
    void processQueue() { EventNotifier::processQueue(MaxWorkers); }

protected:
    // Its workers run the database executor.
    DeviceRequestThread *createWorker() override;

private:
    // The flags of one auditing category for this command.
    static QStringList auditingFlags(const Command &command, int category)
    {
        return AuditLog::auditingPreferences(command, category);
    }
    // Writes one activity row when `flags` select sub-type `subType` of
    // `category`; the text is that of `key` in "ActivityLogText".
    void writeActivity(const Command &rowCommand, const QStringList &flags, int category,
                       int subType, const QString &key, const QStringList &values = {});

    int closeApplication(Command &command);
    int createProject(Command &command);
    int openProject(Command &command);
    int setAuditingPreferences(Command &command);
    int editUser(Command &command);
    int setProjectParameters(Command &command);
    int setGroupParameters(Command &command);
    int setDeviceStatus(Command &command);
};

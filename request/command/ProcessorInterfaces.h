#pragma once

#include "request/command/EventNotifier.h"
#include "request/command/ProjectRecords.h"

#include <QList>
#include <QString>

class QSqlQueryModel;

// What RequestProcessor needs of the six processors it owns. Each processor
// derives from the interface of its role:
//   AppRequestProcessor       -> AppProcessorInterface
//   DeviceRefreshProcessor    -> RefreshTarget
//   DeviceConfigProcessor     -> RefreshSource
//   DiscoveryProcessor        -> RefreshSource
//   DatabaseRequestProcessor  -> DatabaseProcessorInterface
//   FirmwareRequestProcessor  -> BackendProcessor

// A processor that runs the Commands routed to it.
class BackendProcessor : public EventNotifier
{
    Q_OBJECT

public:
    // Runs one Command in the calling (GUI) thread; what the processor writes
    // into the Command reaches the caller. 0 is success.
    virtual int processRequest(Command &command) = 0;
};

// A processor that asks for devices to be re-read.
class RefreshSource : public BackendProcessor
{
    Q_OBJECT

signals:
    void notifyRefresh(Command command);
};

// The processor that re-reads devices.
class RefreshTarget : public BackendProcessor
{
    Q_OBJECT

public slots:
    // Queues a details refresh of the Command's device.
    virtual void handleRefresh(Command command) = 0;
};

class AppProcessorInterface : public BackendProcessor
{
    Q_OBJECT

public:
    // Write the report rows as a CSV file; 0 or the file's error code.
    virtual int exportActivityReport(QString fileName, QList<ActivityRecord> rows) = 0;
    virtual int exportErrorReport(QString fileName, QList<ErrorRecord> rows) = 0;

signals:
    // The reason a package of command 70 was not added, for the page that
    // asked for it.
    void notifyPackageRefused(QString reason);
};

class DatabaseProcessorInterface : public RefreshSource
{
    Q_OBJECT

public:
    // Fills `devices` with every device of the current project (GetData, 4).
    virtual int getData(QList<Command> &devices, Command command) = 0;
    // Set the report statement on the caller's model (30 and 31).
    virtual int getActivityReport(QSqlQueryModel *model, Command command) = 0;
    virtual int getErrorReport(QSqlQueryModel *model, Command command) = 0;
};

#pragma once

#include "request/ProcessorFactory.h"
#include "request/command/EventNotifier.h"
#include "request/command/ProcessorInterfaces.h"
#include "request/command/ProjectRecords.h"
#include "request/command/Routing.h"

#include <memory>

class PromisedAddresses;
class QSqlQueryModel;

// Routes every request by its command id to the processors it owns, in the
// calling (GUI) thread.
class RequestProcessor : public EventNotifier
{
    Q_OBJECT

public:
    explicit RequestProcessor(const ProcessorFactory &factory = ProcessorFactory::defaults());
    ~RequestProcessor() override;

    int processRequest(Command &command);

    // Direct entries that bypass the routing.
    int getData(QList<Command> &devices, Command command)
    {
        return databaseProcessor->getData(devices, std::move(command));
    }
    int getActivityReport(QSqlQueryModel *model, Command command)
    {
        return databaseProcessor->getActivityReport(model, std::move(command));
    }
    int getErrorReport(QSqlQueryModel *model, Command command)
    {
        return databaseProcessor->getErrorReport(model, std::move(command));
    }
    int exportActivityReport(QString fileName, QList<ActivityRecord> rows)
    {
        return appProcessor->exportActivityReport(std::move(fileName), std::move(rows));
    }
    int exportErrorReport(QString fileName, QList<ErrorRecord> rows)
    {
        return appProcessor->exportErrorReport(std::move(fileName), std::move(rows));
    }

    // The refusal of a move of device `deviceId` to `address` while another
    // move is to give it (PromisedAddresses::refusal); the empty text when
    // none is, or when the configuration processor is not the program's own.
    QString promisedAddressRefusal(const QString &address, int deviceId = 0) const;

    QObject *getRequestProcessor() const { return const_cast<RequestProcessor *>(this); }
    QObject *getAppRequestProcessor() const { return appProcessor.get(); }
    QObject *getDeviceRefreshProcessor() const { return refreshProcessor.get(); }
    QObject *getDeviceConfigProcessor() const { return configProcessor.get(); }
    QObject *getDiscoveryProcessor() const { return discoveryProcessor.get(); }
    QObject *getDatabaseRequestProcessor() const { return databaseProcessor.get(); }
    QObject *getFirmwareRequestProcessor() const { return firmwareProcessor.get(); }

private:
    BackendProcessor *processor(Routing::Processor which) const;
    void connectRefreshSources();
    void disconnectRefreshSources();

    // Built in this order, destroyed in the reverse order.
    std::unique_ptr<AppProcessorInterface> appProcessor;
    std::unique_ptr<RefreshTarget> refreshProcessor;
    std::unique_ptr<RefreshSource> configProcessor;
    std::unique_ptr<RefreshSource> discoveryProcessor;
    std::unique_ptr<DatabaseProcessorInterface> databaseProcessor;
    std::unique_ptr<BackendProcessor> firmwareProcessor;
    // The configuration processor's record of promised addresses (the
    // program's, which outlives this login), when the processor is the
    // program's own (tests substitute processors).
    const PromisedAddresses *promised = nullptr;
};

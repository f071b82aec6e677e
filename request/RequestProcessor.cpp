#include "request/RequestProcessor.h"

#include "request/CommandId.h"
#include "request/UnavailableProcessors.h"

namespace {
// A maker that is missing or makes nothing falls back to the stand-in.
template <typename Interface, typename Fallback>
std::unique_ptr<Interface> make(const std::function<Interface *()> &maker, Fallback fallback)
{
    Interface *made = maker ? maker() : nullptr;
    return std::unique_ptr<Interface>(made ? made : fallback());
}
} // namespace

RequestProcessor::RequestProcessor(const ProcessorFactory &factory)
{
    const ProcessorFactory standIns = ProcessorFactory::defaults();
    appProcessor = make(factory.app, standIns.app);
    refreshProcessor = make(factory.refresh, standIns.refresh);
    configProcessor = make(factory.configuration, standIns.configuration);
    discoveryProcessor = make(factory.discovery, standIns.discovery);
    databaseProcessor = make(factory.database, standIns.database);
    firmwareProcessor = make(factory.firmware, standIns.firmware);

    // The database processor's refresh requests reach the refresh processor for
    // the whole life of the processors.
    connect(databaseProcessor.get(), &RefreshSource::notifyRefresh, refreshProcessor.get(),
            &RefreshTarget::handleRefresh);
}

RequestProcessor::~RequestProcessor()
{
    disconnect(databaseProcessor.get(), &RefreshSource::notifyRefresh, refreshProcessor.get(),
               &RefreshTarget::handleRefresh);
    disconnectRefreshSources();
    firmwareProcessor.reset();
    databaseProcessor.reset();
    discoveryProcessor.reset();
    configProcessor.reset();
    refreshProcessor.reset();
    appProcessor.reset();
}

void RequestProcessor::connectRefreshSources()
{
    // Unique: a second InitApp must not make every refresh run twice.
    connect(discoveryProcessor.get(), &RefreshSource::notifyRefresh, refreshProcessor.get(),
            &RefreshTarget::handleRefresh, Qt::UniqueConnection);
    connect(configProcessor.get(), &RefreshSource::notifyRefresh, refreshProcessor.get(),
            &RefreshTarget::handleRefresh, Qt::UniqueConnection);
}

void RequestProcessor::disconnectRefreshSources()
{
    disconnect(discoveryProcessor.get(), &RefreshSource::notifyRefresh, refreshProcessor.get(),
               &RefreshTarget::handleRefresh);
    disconnect(configProcessor.get(), &RefreshSource::notifyRefresh, refreshProcessor.get(),
               &RefreshTarget::handleRefresh);
}

int RequestProcessor::processRequest(Command &command)
{
    BackendProcessor *const app = appProcessor.get();
    BackendProcessor *const ref = refreshProcessor.get();
    BackendProcessor *const cfg = configProcessor.get();
    BackendProcessor *const dis = discoveryProcessor.get();
    BackendProcessor *const db = databaseProcessor.get();
    BackendProcessor *const fw = firmwareProcessor.get();

    const auto fanOut = [&command](std::initializer_list<BackendProcessor *> processors) {
        for (BackendProcessor *processor : processors)
            processor->processRequest(command);
        return 0;
    };

    switch (command.commandId()) {
    case CommandId::InitApp:
        connectRefreshSources();
        return fanOut({app, db, ref, dis, fw});
    case CommandId::CloseApplication:
        disconnectRefreshSources();
        return fanOut({db, app, ref, cfg, dis, fw});
    case CommandId::Refresh:
        return fanOut({db, app, ref, dis});
    case CommandId::RefreshDevice:
        return fanOut({db, ref});

    case CommandId::SetProjectParameters: {
        const int result = db->processRequest(command);
        if (result == 0)
            dis->processRequest(command);
        return result;
    }
    case CommandId::UpdateFirmware:
        return fw->processRequest(command);

    case CommandId::GetTemplates:
    case CommandId::GetTemplateContent:
    case CommandId::GetFirmwareFileList:
    case CommandId::GetFirmwareFileForDevice:
    case CommandId::ArchiveFirmware:
    case CommandId::GetArchiveFirmware:
    case CommandId::GetFreeIPList:
    case CommandId::AddFirmwareFiles:
        return app->processRequest(command);

    case CommandId::SetDHCPMode:
    case CommandId::AssignIPAddress:
    case CommandId::SetNetworkSettings:
    case CommandId::RestartDevice:
    case CommandId::RestoreDevice:
    case CommandId::ApplyScript:
    case CommandId::UpdateDeviceCredentials:
        return cfg->processRequest(command);

    case CommandId::AddManualDevice:
    case CommandId::StopAddManualDevice:
    case CommandId::AddManualDeviceWithLogin:
        return dis->processRequest(command);

    case CommandId::UpdateJPEGThumbnail:
        return ref->processRequest(command);

    case CommandId::CreateProject:
    case CommandId::GetDeviceErrorInfo:
    case CommandId::DeleteCurrentProject:
    case CommandId::AddGroup:
    case CommandId::DeleteGroup:
    case CommandId::RenameGroup:
    case CommandId::SetNoGroup:
    case CommandId::AssignGroup:
    case CommandId::Search:
    case CommandId::GetGroupParameters:
    case CommandId::SetGroupParameters:
    case CommandId::RemoveDevice:
    case CommandId::GetUsers:
    case CommandId::GetAuditingPreferences:
    case CommandId::SetAuditingPreferences:
    case CommandId::ValidateUser:
    case CommandId::AddUser:
    case CommandId::EditUser:
    case CommandId::DeleteUser:
    case CommandId::GetProjectParameters:
    case CommandId::GetProjectNames:
    case CommandId::OpenProject:
    case CommandId::SetDeviceStatus:
    case CommandId::AddScript:
    case CommandId::DeleteScript:
    case CommandId::EditScript:
    case CommandId::GetDeviceCountForFirmware:
    case CommandId::GetScriptsList:
    case CommandId::GetGroupList:
    case CommandId::GetUsersList:
    case CommandId::GetPurgingTimeOut:
    case CommandId::SetPurgingTimeOut:
    case CommandId::SetWarningStatus:
    case CommandId::GetMACAddressList:
        return db->processRequest(command);

    default:
        // 4, 30 and 31 reach the database processor through the direct entries;
        // 37 is made and queued by the configuration processor itself; the
        // others carry no request, or are internal to the back end.
        return 0;
    }
}

int RequestProcessor::getData(QList<Command> &devices, Command command)
{
    return databaseProcessor->getData(devices, std::move(command));
}

int RequestProcessor::getActivityReport(QSqlQueryModel *model, Command command)
{
    return databaseProcessor->getActivityReport(model, std::move(command));
}

int RequestProcessor::getErrorReport(QSqlQueryModel *model, Command command)
{
    return databaseProcessor->getErrorReport(model, std::move(command));
}

int RequestProcessor::exportActivityReport(QString fileName, QList<ActivityRecord> rows)
{
    return appProcessor->exportActivityReport(std::move(fileName), std::move(rows));
}

int RequestProcessor::exportErrorReport(QString fileName, QList<ErrorRecord> rows)
{
    return appProcessor->exportErrorReport(std::move(fileName), std::move(rows));
}

#include "request/RequestProcessor.h"

#include "device/DeviceConfigProcessor.h"
#include "request/AppRequestProcessor.h"
#include "request/UnavailableProcessors.h"
#include "request/command/CommandId.h"
#include "request/command/Routing.h"

namespace {
// A maker that is missing or makes nothing falls back to the program's own
// processor of that kind (ProcessorFactory::defaults()).
template <typename Interface, typename Fallback>
std::unique_ptr<Interface> make(const std::function<Interface *()> &maker, Fallback fallback)
{
    Interface *made = maker ? maker() : nullptr;
    return std::unique_ptr<Interface>(made ? made : fallback());
}
} // namespace

RequestProcessor::RequestProcessor(const ProcessorFactory &factory)
{
    const ProcessorFactory ownProcessors = ProcessorFactory::defaults();
    appProcessor = make(factory.app, ownProcessors.app);
    refreshProcessor = make(factory.refresh, ownProcessors.refresh);
    configProcessor = make(factory.configuration, ownProcessors.configuration);
    discoveryProcessor = make(factory.discovery, ownProcessors.discovery);
    databaseProcessor = make(factory.database, ownProcessors.database);
    firmwareProcessor = make(factory.firmware, ownProcessors.firmware);

    // The addresses the configuration processor's moves are to give reach
    // the free-address sweep (a record of the program's run).
    if (const auto *config = dynamic_cast<const DeviceConfigProcessor *>(configProcessor.get()))
        promised = &config->promisedAddresses();
    if (auto *app = dynamic_cast<AppRequestProcessor *>(appProcessor.get()))
        app->setPromisedAddresses(promised);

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
    if (auto *app = dynamic_cast<AppRequestProcessor *>(appProcessor.get()))
        app->setPromisedAddresses(nullptr);
    promised = nullptr;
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

QString RequestProcessor::promisedAddressRefusal(const QString &address, int deviceId) const
{
    return promised ? promised->refusal(address, deviceId) : QString();
}

BackendProcessor *RequestProcessor::processor(Routing::Processor which) const
{
    switch (which) {
    case Routing::Processor::App:
        return appProcessor.get();
    case Routing::Processor::Refresh:
        return refreshProcessor.get();
    case Routing::Processor::Configuration:
        return configProcessor.get();
    case Routing::Processor::Discovery:
        return discoveryProcessor.get();
    case Routing::Processor::Database:
        return databaseProcessor.get();
    case Routing::Processor::Firmware:
        return firmwareProcessor.get();
    }
    return nullptr;
}

int RequestProcessor::processRequest(Command &command)
{
    // Ids of the other kinds (the direct entries, the back end's own requests)
    // reach no processor from here.
    const Routing::Route &route = Routing::route(command.commandId());
    if (route.kind != CommandId::Kind::Dispatched || route.processors.empty())
        return 0;
    if (route.links == Routing::RefreshLinks::Connect)
        connectRefreshSources();
    else if (route.links == Routing::RefreshLinks::Disconnect)
        disconnectRefreshSources();

    switch (route.answer) {
    case Routing::Answer::OnlyProcessor:
        return processor(route.processors.front())->processRequest(command);
    case Routing::Answer::FirstDecides: {
        const int result = processor(route.processors.front())->processRequest(command);
        if (result == 0)
            for (std::size_t i = 1; i < route.processors.size(); ++i)
                processor(route.processors[i])->processRequest(command);
        return result;
    }
    case Routing::Answer::Zero:
        break;
    }
    for (Routing::Processor which : route.processors)
        processor(which)->processRequest(command);
    return 0;
}

#include "request/Controller.h"

#include "database/DatabaseController.h"
#include "discovery/icmp/IcmpPing.h"
#include "firmware/FirmwarePackages.h"
#include "firmware/FirmwareStore.h"

Controller::Controller(const ProcessorFactory &factory)
    : request(std::make_unique<RequestValidator>(factory))
{
}

Controller::~Controller() = default;

// The windows' direct service calls stay here, so that no window's build sees
// a service's header.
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

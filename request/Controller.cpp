#include "request/Controller.h"

#include "database/DatabaseController.h"
#include "discovery/icmp/IcmpPing.h"
#include "firmware/ExtractFileThread.h"
#include "firmware/FirmwarePackages.h"
#include "firmware/FirmwareStore.h"

Controller::Controller(const ProcessorFactory &factory)
    : request(std::make_unique<RequestValidator>(factory))
{
}

Controller::~Controller() = default;

QString Controller::promisedAddressRefusal(const QString &address, int deviceId) const
{
    const auto *processor = qobject_cast<const RequestProcessor *>(request->getRequestProcessor());
    return processor ? processor->promisedAddressRefusal(address, deviceId) : QString();
}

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

QString Controller::firmwareFileModel(const QString &fileName)
{
    QString model, version;
    FirmwarePackages::modelAndVersion(fileName, false, &model, &version);
    return model;
}

QThread *Controller::firmwareExtraction(const QStringList &paths, QObject *parent)
{
    auto *extraction = new ExtractFileThread(parent);
    extraction->setFileList(paths);
    return extraction;
}

QStringList Controller::firmwareExtractionRefusals(const QThread *extraction)
{
    const auto *thread = qobject_cast<const ExtractFileThread *>(extraction);
    return thread ? thread->refusals() : QStringList();
}

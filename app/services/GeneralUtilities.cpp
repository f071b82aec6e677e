#include "app/services/GeneralUtilities.h"

#include "app/base/FirmwareVersion.h"
#include "app/base/LocalNetwork.h"
#include "app/base/TableText.h"
#include "app/services/DeviceDetails.h"
#include "request/command/Command.h"

#include <mutex>

namespace {
std::mutex instanceMutex;
GeneralUtilities *theInstance = nullptr;
} // namespace

GeneralUtilities *GeneralUtilities::instance()
{
    // A worker thread may be the first to ask.
    std::lock_guard<std::mutex> lock(instanceMutex);
    if (!theInstance)
        theInstance = new GeneralUtilities;
    return theInstance;
}

void GeneralUtilities::deleteInstance()
{
    std::lock_guard<std::mutex> lock(instanceMutex);
    delete theInstance;
    theInstance = nullptr;
}

int GeneralUtilities::getMaxDeviceRefreshThreads()
{
    constexpr int fallback = 10;
    const QString text =
        tableText(TextSection::ControllerModule, "MaxDeviceRefreshThreads").trimmed();
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    if (!ok)
        return fallback;
    // A pool of no workers would never run a refresh.
    return value < 1 ? 1 : value;
}

bool GeneralUtilities::isFirmwareVersionSupported(const QString &version)
{
    return FirmwareVersion::isSupported(version);
}

QString GeneralUtilities::normalizeFirmwareVersion(const QString &text)
{
    return FirmwareVersion::normalize(text);
}

// --- forwards ---

void GeneralUtilities::setProjectParameters(ProjectParameters parameters)
{
    Session::setProjectParameters(std::move(parameters));
}

ProjectParameters GeneralUtilities::projectParameters()
{
    return Session::projectParameters();
}

void GeneralUtilities::setCurrentUser(ProjectUser user)
{
    Session::setCurrentUser(std::move(user));
}

ProjectUser GeneralUtilities::currentUser()
{
    return Session::currentUser();
}

QString GeneralUtilities::getDeviceDetailTags()
{
    return DeviceDetails::tags();
}

void GeneralUtilities::setDeviceDetails(Command &command)
{
    DeviceDetails::store(command);
}

void GeneralUtilities::setDeviceDetails(Command &command, const QStringList &values)
{
    DeviceDetails::store(command, values);
}

QString GeneralUtilities::toMaskedIPText(const QString &text)
{
    return Ipv4::maskedText(text);
}

void GeneralUtilities::expandIPRange(const QString &text, QStringList &list, QString *error)
{
    Ipv4::expandRange(text, list, error);
}

QStringList GeneralUtilities::getIPAddressesFromArpTable(const QString &macAddress)
{
    return LocalNetwork::addressesForMac(macAddress);
}

void GeneralUtilities::setNeighbourTablePath(const QString &path)
{
    LocalNetwork::setNeighbourTablePath(path);
}

QString GeneralUtilities::getLocalIPAddress()
{
    return LocalNetwork::localAddress();
}

QString GeneralUtilities::getLocalIPAddressForDevice(const QString &address, quint16 port)
{
    return LocalNetwork::localAddressFor(address, port);
}

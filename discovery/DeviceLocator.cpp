#include "discovery/DeviceLocator.h"

#include "app/base/Ipv4.h"
#include "app/base/TableText.h"
#include "app/services/GeneralUtilities.h"
#include "database/DatabaseController.h"
#include "database/DeviceAdmission.h"
#include "device/DeviceOperations.h"
#include "discovery/DiscoveryTexts.h"
#include "discovery/icmp/IcmpPing.h"
#include "request/command/Enumerations.h"

#include <QStringList>

namespace {

// The address becomes a URL host and a file name; .0 and .255 of a /24 are
// never a device.
bool isDeviceAddress(const QString &address)
{
    quint32 value = 0;
    return Ipv4::isCanonicalAddress(address, &value) && (value & 0xff) != 0 &&
           (value & 0xff) != 255;
}

} // namespace

DeviceLocator::DeviceLocator() : QThread(nullptr)
{
    registerCommandMetaType();
}

void DeviceLocator::setCommand(Command command)
{
    store(std::move(command), false);
}

void DeviceLocator::setSingleCommand(Command command)
{
    store(std::move(command), true);
}

void DeviceLocator::store(Command command, bool single)
{
    QStringList addresses;
    if (!single)
        GeneralUtilities::expandIPRange(command.arguments(), addresses);
    QMutexLocker locker(&m_mutex);
    m_command = std::move(command);
    m_single = single;
    m_cancelled.store(false);
    m_found.store(0);
    m_notFound.store(0);
    m_singleResult.store(0);
    m_total.store(int(addresses.size()));
    m_firstAddress = addresses.isEmpty() ? QString() : addresses.first();
    m_lastAddress = addresses.isEmpty() ? QString() : addresses.last();
    m_addresses = std::move(addresses);
}

void DeviceLocator::cancel()
{
    m_cancelled.store(true);
    QMutexLocker locker(&m_mutex);
    m_command.setCancelled(true);
}

Command DeviceLocator::command() const
{
    QMutexLocker locker(&m_mutex);
    return m_command;
}

QString DeviceLocator::progressText() const
{
    return QStringLiteral("%1|%2|%3")
        .arg(m_total.load())
        .arg(m_found.load())
        .arg(m_notFound.load());
}

QString DeviceLocator::summaryText() const
{
    QMutexLocker locker(&m_mutex);
    return QStringLiteral("%1|%2|%3").arg(m_found.load()).arg(m_firstAddress, m_lastAddress);
}

void DeviceLocator::run()
{
    bool single = false;
    Command command;
    {
        QMutexLocker locker(&m_mutex);
        single = m_single;
        command = m_command;
    }
    if (!single) {
        runRange();
        return;
    }
    const int result = addDeviceByIP(&command);
    QMutexLocker locker(&m_mutex);
    m_command = command;
    m_singleResult.store(result);
}

void DeviceLocator::runRange()
{
    Command request;
    QStringList addresses;
    {
        QMutexLocker locker(&m_mutex);
        request = m_command;
        addresses = m_addresses;
    }
    for (const QString &address : std::as_const(addresses)) {
        // Checked before each address: a run cancelled before its thread
        // began probes none.
        if (m_cancelled.load())
            break;
        Command one = request; // shares the request's cancel flag
        DeviceAdmission::setTarget(one, address);
        if (addDeviceByIP(&one) == 0) {
            emit notifyDeviceManuallyDiscovered(one);
            ++m_found;
        } else {
            ++m_notFound;
        }
        emit notifyManualDiscoveyUpdates();
    }
}

bool DeviceLocator::cancelledDuring(const Command *command) const
{
    return m_cancelled.load() || command->isCancelled();
}

int DeviceLocator::failDeviceQuery(Command *command)
{
    if (command->deviceRecord().status() == DeviceStatus::Offline) {
        command->setDeviceStatus(DeviceStatus::Error);
        ErrorInfo error = command->errorInfo();
        error.setCode(ErrorCode::DeviceDetailsInaccessible);
        error.setDescription(tableText(TextSection::ControllerModule, "DeviceDetailsInaccessible"));
        if (error.errorDateTime().isEmpty())
            error.setErrorDateTime(currentTimeStamp());
        command->setErrorInfo(error);
    }
    DatabaseController().insertErrorLog(*command);
    return command->errorInfo().code();
}

int DeviceLocator::addDeviceByIP(Command *command)
{
    const QString address = command->deviceRecord().deviceInfo().ipAddress();
    if (!isDeviceAddress(address))
        return DeviceAdmission::refuse(
            *command, ErrorCode::InvalidArgument,
            tableText(TextSection::ControllerModule, "IPAddressInvalid"));

    const QStringList stored =
        DatabaseController().getIPAddressList().split(QLatin1Char('|'), Qt::SkipEmptyParts);
    if (stored.contains(address))
        return DeviceAdmission::refuse(
            *command, ErrorCode::InvalidArgument,
            tableText(TextSection::ControllerModule, "DeviceExist").arg(address));

    if (IcmpPing::ping(address))
        return DeviceAdmission::refuse(*command, ErrorCode::InvalidArgument,
                                       DiscoveryTexts::offline());

    command->setResult(QString());
    const bool located = DeviceOperations().getXMLLocation(command);
    if (cancelledDuring(command))
        return ErrorCode::InvalidArgument;
    if (!located || command->errorInfo().code() != 0)
        return failDeviceQuery(command);

    DeviceRecord record = command->deviceRecord();
    DeviceInfo info = record.deviceInfo();
    info.setXmlUrl(command->result());
    record.setDeviceInfo(info);
    record.setStatus(DeviceStatus::Checking);
    DeviceAdmission::markNewlyFound(record);
    record.setSource(DeviceSource::ManualDiscovery);
    command->setDeviceRecord(record);

    command->setArguments(GeneralUtilities::getDeviceDetailTags());
    const bool described = DeviceOperations().getXMLFile(command);
    if (cancelledDuring(command))
        return ErrorCode::InvalidArgument;
    if (!described || command->errorInfo().code() != 0)
        return failDeviceQuery(command);

    GeneralUtilities::setDeviceDetails(*command);
    if (!DeviceAdmission::isManaged(command->deviceRecord().deviceInfo()))
        return DeviceAdmission::refuse(
            *command, ErrorCode::InvalidArgument,
            tableText(TextSection::ControllerModule, "ModelNotSupported").arg(address));

    // Stored as being determined: the refresh that follows decides.
    command->setDeviceStatus(DeviceStatus::Checking);
    const int inserted = DatabaseController().InsertDevice(*command);
    if (inserted == 0) {
        command->setDeviceStatus(DeviceStatus::Checking);
        return 0;
    }
    if (inserted == ErrorCode::InvalidArgument)
        return DeviceAdmission::takeOverKnownDevice(*command, DeviceAdmission::manualAddRules());
    return inserted;
}

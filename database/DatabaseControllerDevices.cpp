// Forwarders of the device operations: rows, lists, flags, credentials, search.

#include "database/DatabaseController.h"

#include "database/DatabaseInterface.h"

// Takes the Command by reference, so anything the lower layers write into it reaches the caller;
// the returned int is passed on unchanged.
int DatabaseController::InsertDevice(Command &command)
{
    return m_interface->InsertDevice(command);
}

int DatabaseController::UpdateDevice(Command &command)
{
    return m_interface->UpdateDevice(command);
}

// Passes `work` down by reference without calling it here; whether and when it runs is decided
// below this layer.
int DatabaseController::inOneTransaction(const std::function<bool()> &work)
{
    return m_interface->inOneTransaction(work);
}

// `change` is handed down as given and not called at this layer; any record the lower layer writes
// into `command` is visible to the caller once this returns.
int DatabaseController::updateDeviceWith(Command &command,
                                         const std::function<void(DeviceRecord &)> &change)
{
    return m_interface->updateDeviceWith(command, change);
}

int DatabaseController::getDevice(Command &command)
{
    return m_interface->getDevice(command);
}

// Unlike getDevice, this reads by explicit device and project ids into a record the caller owns,
// not through a Command.
int DatabaseController::readDevice(unsigned int deviceId, unsigned int projectId,
                                   DeviceRecord &record)
{
    return m_interface->readDevice(deviceId, projectId, record);
}

int DatabaseController::getAllDevices(QList<Command *> &commands)
{
    return m_interface->getAllDevices(commands);
}

// Forwards the same list reference, so any change the lower layer makes to the list lands in the
// caller's list; `status` is passed as a plain int with no range check here.
int DatabaseController::markAllDevices(QList<Command *> &commands, int status)
{
    return m_interface->markAllDevices(commands, status);
}

int DatabaseController::getDeviceIdList(QList<int> &deviceIds)
{
    return m_interface->getDeviceIdList(deviceIds);
}

int DatabaseController::getDeviceErrorInfo(Command &command)
{
    return m_interface->getDeviceErrorInfo(command);
}

// Takes the address by value and returns the interface's number without checking it.
quint32 DatabaseController::ipToInteger(QString address)
{
    return m_interface->ipToInteger(address);
}

// `command` is a copy here, so nothing the removal writes into it is seen by the caller.
int DatabaseController::removeDevice(Command command)
{
    return m_interface->removeDevice(command);
}

int DatabaseController::setDeviceStatus(Command command)
{
    return m_interface->setDeviceStatus(command);
}

int DatabaseController::updateDeviceCredentials(Command &command)
{
    return m_interface->updateDeviceCredentials(command);
}

// Returns text, not an int code, so this call gives the caller no error code to check.
QString DatabaseController::getIPAddressList()
{
    return m_interface->getIPAddressList();
}

QString DatabaseController::getMACAddressList()
{
    return m_interface->getMACAddressList();
}

int DatabaseController::getDeviceCountOnFirmware(Command &command)
{
    return m_interface->getDeviceCountOnFirmware(command);
}

int DatabaseController::setGroupParameters(Command command)
{
    return m_interface->setGroupParameters(command);
}

int DatabaseController::getGroupParameters(Command &command)
{
    return m_interface->getGroupParameters(command);
}

// Forwards the Command by reference, so any search results the lower layer writes into it reach
// the caller.
int DatabaseController::getSearchResult(Command &command)
{
    return m_interface->getSearchResult(command);
}

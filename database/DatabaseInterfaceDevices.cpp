// Forwarders of the device operations: rows, lists, flags, credentials, search.

#include "database/DatabaseInterface.h"

#include "database/DatabaseManager.h"

// Each forwarder makes a temporary DatabaseManager that lives until the end of the return
// statement, so no per-object manager state carries over from one call to the next.
int DatabaseInterface::InsertDevice(Command &command)
{
    return DatabaseManager().InsertDevice(command);
}

int DatabaseInterface::UpdateDevice(Command &command)
{
    return DatabaseManager().UpdateDevice(command);
}

// `work` and this call's manager are separate: any controller operation that `work` calls goes
// through the interface again and makes its own DatabaseManager.
int DatabaseInterface::inOneTransaction(const std::function<bool()> &work)
{
    return DatabaseManager().inOneTransaction(work);
}

// The reference to `change` is handed to the temporary manager, so the caller's function object
// only has to outlive this one call.
int DatabaseInterface::updateDeviceWith(Command &command,
                                        const std::function<void(DeviceRecord &)> &change)
{
    return DatabaseManager().updateDeviceWith(command, change);
}

int DatabaseInterface::getDevice(Command &command)
{
    return DatabaseManager().getDevice(command);
}

// Ids are unsigned here and taken as they come; the record is the caller's object, so any write to
// it below is seen by the caller.
int DatabaseInterface::readDevice(unsigned int deviceId, unsigned int projectId,
                                  DeviceRecord &record)
{
    return DatabaseManager().readDevice(deviceId, projectId, record);
}

int DatabaseInterface::getAllDevices(QList<Command *> &commands)
{
    return DatabaseManager().getAllDevices(commands);
}

// The list and the status go to a single manager call, so reading and marking are one operation of
// that manager, not two calls from here.
int DatabaseInterface::markAllDevices(QList<Command *> &commands, int status)
{
    return DatabaseManager().markAllDevices(commands, status);
}

int DatabaseInterface::getDeviceIdList(QList<int> &deviceIds)
{
    return DatabaseManager().getDeviceIdList(deviceIds);
}

int DatabaseInterface::getDeviceErrorInfo(Command &command)
{
    return DatabaseManager().getDeviceErrorInfo(command);
}

// Calls the static member, so unlike the other forwarders this makes no DatabaseManager object.
quint32 DatabaseInterface::ipToInteger(QString address)
{
    return DatabaseManager::ipToInteger(address);
}

// The Command arrives as a copy; nothing the manager writes to it returns to the controller.
int DatabaseInterface::removeDevice(Command command)
{
    return DatabaseManager().removeDevice(command);
}

int DatabaseInterface::setDeviceStatus(Command command)
{
    return DatabaseManager().setDeviceStatus(command);
}

int DatabaseInterface::updateDeviceCredentials(Command &command)
{
    return DatabaseManager().updateDeviceCredentials(command);
}

// Returns the manager's text directly; this path carries no int code.
QString DatabaseInterface::getIPAddressList()
{
    return DatabaseManager().getIPAddressList();
}

QString DatabaseInterface::getMACAddressList()
{
    return DatabaseManager().getMACAddressList();
}

int DatabaseInterface::getDeviceCountOnFirmware(Command &command)
{
    return DatabaseManager().getDeviceCountOnFirmware(command);
}

// The group settings come in a by-value Command, so the caller sees the write's outcome only
// through the returned int.
int DatabaseInterface::setGroupParameters(Command command)
{
    return DatabaseManager().setGroupParameters(command);
}

int DatabaseInterface::getGroupParameters(Command &command)
{
    return DatabaseManager().getGroupParameters(command);
}

// Each search builds a fresh manager, so nothing is reused from a previous search's manager
// object.
int DatabaseInterface::getSearchResult(Command &command)
{
    return DatabaseManager().getSearchResult(command);
}

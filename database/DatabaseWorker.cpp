#include "database/DatabaseWorker.h"

#include "app/services/GeneralUtilities.h"
#include "database/AuditLog.h"
#include "database/DatabaseController.h"
#include "request/command/CommandId.h"
#include "request/command/Enumerations.h"

void DatabaseWorker::execute()
{
    if (command.commandId() == CommandId::MarkDevicesForRefresh)
        markDevicesForRefresh();
}

void DatabaseWorker::markDevicesForRefresh()
{
    const QStringList ids = FieldList::split(command.arguments());
    DatabaseController database;
    for (const QString &id : ids) {
        if (isCancelled())
            return;
        Command device = command;
        device.setDeviceId(id.toInt());
        // Decided under the database lock: a device that became busy since
        // is left to the work that runs on it.
        bool busy = false;
        const int code = database.updateDeviceWith(device, [&busy](DeviceRecord &record) {
            busy = record.status() == DeviceStatus::Checking ||
                   record.status() == DeviceStatus::OperationRunning;
            if (!busy)
                record.setStatus(DeviceStatus::Checking);
        });
        if (code != 0) {
            device.setDeviceId(id.toInt());
            AuditLog::logDeviceDetailsInaccessible(device);
            emit notifyError(device);
            continue;
        }
        if (!busy)
            emit notifyRefresh(device);
    }
}

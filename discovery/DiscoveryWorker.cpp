#include "discovery/DiscoveryWorker.h"

#include "app/base/TableText.h"
#include "app/services/GeneralUtilities.h"
#include "database/AuditLog.h"
#include "database/DatabaseController.h"
#include "database/DeviceAdmission.h"
#include "device/DeviceOperations.h"
#include "request/command/CommandId.h"
#include "request/command/Enumerations.h"

void DiscoveryWorker::execute()
{
    if (command.commandId() != CommandId::AddDiscoveredDevice) {
        DeviceWorker::execute();
        return;
    }
    if (command.deviceRecord().source() == DeviceSource::SsdpSearch)
        addDiscoveredDevice();
}

void DiscoveryWorker::addDiscoveredDevice()
{
    command.setArguments(GeneralUtilities::getDeviceDetailTags());
    command.setResult(QString());
    DeviceOperations().getXMLFile(&command);
    if (isCancelled() || command.errorInfo().code() != 0) {
        command.setDeviceId(0);
        return;
    }
    GeneralUtilities::setDeviceDetails(command);
    if (!DeviceAdmission::isManaged(command.deviceRecord().deviceInfo())) {
        command.setDeviceId(0);
        return;
    }
    command.setDeviceStatus(DeviceStatus::Checking);
    DatabaseController database;
    const int code = database.InsertDevice(command);
    if (code == 0) {
        const QStringList flags = AuditLog::auditingPreferences(command, Enumerations::Device);
        if (AuditLog::isAudited(flags, Enumerations::Device, DeviceActivity::Addition)) {
            const DeviceInfo info = command.deviceRecord().deviceInfo();
            const QString text =
                tableText(TextSection::ActivityLogText,
                          Enumerations::activityKey(Enumerations::Device, DeviceActivity::Addition))
                    .arg(info.modelName(), info.macAddress());
            AuditLog::logActivity(command, Enumerations::Device, text);
        }
        return;
    }
    if (code == ErrorCode::InvalidArgument) {
        // Stored already under this MAC address: the device may have moved or
        // come back.
        DeviceAdmission::takeOverKnownDevice(command, DeviceAdmission::ssdpAnswerRules());
        return;
    }
    command.setDeviceId(0);
}

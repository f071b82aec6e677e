#include "app/services/DeviceDetails.h"

#include "app/base/AppPaths.h"
#include "app/base/TableText.h"
#include "app/services/XmlValueReader.h"
#include "request/command/Command.h"

#include <QFile>

#include <algorithm>

namespace DeviceDetails {

QString tags()
{
    const QStringList tags = {
        tableText(TextSection::ControllerModule, "DeviceName"),
        tableText(TextSection::ControllerModule, "MACAddress"),
        tableText(TextSection::ControllerModule, "ModelName"),
        tableText(TextSection::ControllerModule, "SerialNumber"),
        tableText(TextSection::ControllerModule, "Manufacturer"),
        tableText(TextSection::ControllerModule, "ModelDescription"),
    };
    return tags.join(QLatin1Char('|'));
}

void store(Command &command)
{
    QStringList fields = FieldList::split(command.result());
    for (QString &field : fields)
        field = FieldList::unescapeLong(field);
    store(command, fields);
}

void store(Command &command, const QStringList &fields)
{
    // A description that said nothing must not wipe what is known already.
    if (std::all_of(fields.begin(), fields.end(), [](const QString &f) { return f.isEmpty(); }))
        return;

    const auto field = [&fields](int i) { return i < fields.size() ? fields[i] : QString(); };
    DeviceRecord record = command.deviceRecord();
    DeviceInfo info = record.deviceInfo();
    // Names are held escaped, as the database and the request layer keep them.
    info.setDeviceName(FieldList::escapeLong(field(0)));
    info.setMacAddress(field(1));
    info.setModelName(field(2));
    info.setSerialNumber(field(3));
    info.setManufacturer(field(4));
    info.setModelDescription(field(5));
    record.setDeviceTypeId(info.deviceCategory());
    record.setDeviceInfo(info);
    command.setDeviceRecord(record);
}

} // namespace DeviceDetails

/*
 * Builds the "|"-joined list of the six element names read from a device description, and stores
 * the values read for them into a command's device record. The order of names in tags() fixes the
 * field positions that store() reads: 0 name, 1 MAC address, 2 model name, 3 serial number, 4
 * manufacturer, 5 model description. store(Command&) splits and unescapes the command's result,
 * then hands the fields to the list overload. That overload writes them back through copies of the
 * record and its DeviceInfo. firmwarePackageVersion reads the version from a package manifest in
 * the firmware folder or its archive.
 */
#include "app/DeviceDetails.h"

#include "app/AppPaths.h"
#include "app/XmlInterface.h"
#include "app/XmlValueReader.h"
#include "firmware/FirmwarePackages.h"
#include "request/Command.h"

#include <QFile>

#include <algorithm>

namespace DeviceDetails {

QString tags()
{
    XmlInterface *strings = XmlInterface::instance();
    const QStringList tags = {
        strings->getValue(QStringLiteral("ControllerModule"), QStringLiteral("DeviceName")),
        strings->getValue(QStringLiteral("ControllerModule"), QStringLiteral("MACAddress")),
        strings->getValue(QStringLiteral("ControllerModule"), QStringLiteral("ModelName")),
        strings->getValue(QStringLiteral("ControllerModule"), QStringLiteral("SerialNumber")),
        strings->getValue(QStringLiteral("ControllerModule"), QStringLiteral("Manufacturer")),
        strings->getValue(QStringLiteral("ControllerModule"), QStringLiteral("ModelDescription")),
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

    // Missing positions read as empty text, so a result of only two fields clears everything from
    // the model name through the model description.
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
    // record and info are local copies; the change reaches the command only through these two
    // setters.
    record.setDeviceInfo(info);
    command.setDeviceRecord(record);
}

QString firmwarePackageVersion(const QString &packageName, bool archived)
{
    const QString folder = archived ? AppPaths::archiveFolder() : AppPaths::firmwareFolder();
    const QString packageDir = AppPaths::plainFileIn(folder, packageName);
    if (packageDir.isEmpty())
        return QString();
    return FirmwarePackages::manifestVersion(packageDir);
}

} // namespace DeviceDetails

#pragma once

// What the device HTTP tests share: a program directory of their own and the
// Command of a camera on a loopback address.

#include "app/AppPaths.h"
#include "app/XmlInterface.h"
#include "request/Command.h"
#include "request/Enumerations.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace DeviceHttpFixture {

// Points the program at `dir`, with `stringTable` (the project's own table
// when empty) and the folders "videofile" and "Scripts".
inline bool prepareProgramDirectory(const QTemporaryDir &dir, QByteArray stringTable = {})
{
    if (stringTable.isEmpty()) {
        QFile source(OVEXA_SOURCE_DIR "/data/Ovexa.xml");
        if (!source.open(QIODevice::ReadOnly))
            return false;
        stringTable = source.readAll();
    }
    QFile table(dir.filePath("Ovexa.xml"));
    if (!table.open(QIODevice::WriteOnly) || table.write(stringTable) != stringTable.size())
        return false;
    table.close();
    if (!QDir(dir.path()).mkpath("videofile") || !QDir(dir.path()).mkpath("Scripts"))
        return false;
    AppPaths::setDirectory(dir.path());
    XmlInterface::deleteInstance();
    return true;
}

// A camera (model "QN210", plain HTTP, port 49152, no credentials) at
// `address`, its status "being determined".
inline Command deviceCommand(int commandId, const QString &arguments = QString(),
                             const QString &address = QStringLiteral("127.0.0.2"))
{
    Command command;
    command.setCommandId(commandId);
    command.setArguments(arguments);
    DeviceRecord record;
    DeviceConnection connection;
    connection.setPortNo(49152);
    record.setConnection(connection);
    DeviceInfo info;
    info.setIpAddress(address);
    info.setModelName(QStringLiteral("QN210"));
    info.setXmlUrl(QStringLiteral("http://%1:49152/description.xml").arg(address));
    record.setDeviceInfo(info);
    record.setDeviceTypeId(DeviceType::Camera);
    record.setStatus(DeviceStatus::Checking);
    command.setDeviceRecord(record);
    return command;
}

} // namespace DeviceHttpFixture

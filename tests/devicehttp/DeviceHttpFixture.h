#pragma once

// What the device HTTP tests share: a program directory of their own and the
// Command of the test camera on a loopback address.

#include "support/TestCamera.h"

#include "app/base/AppPaths.h"
#include "app/base/XmlInterface.h"
#include "request/command/Command.h"
#include "request/command/Enumerations.h"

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

// The test camera at `address` with its description URL, its status "being
// determined".
inline Command deviceCommand(int commandId, const QString &arguments = QString(),
                             const QString &address = QStringLiteral("127.0.0.2"))
{
    Command command;
    command.setCommandId(commandId);
    command.setArguments(arguments);
    DeviceRecord record = TestCamera::record(address);
    DeviceInfo info = record.deviceInfo();
    info.setXmlUrl(
        QStringLiteral("http://%1:%2/description.xml").arg(address).arg(TestCamera::Port));
    record.setDeviceInfo(info);
    record.setStatus(DeviceStatus::Checking);
    command.setDeviceRecord(record);
    return command;
}

// Undoes prepareProgramDirectory(): the default directory and string table.
inline void releaseProgramDirectory()
{
    XmlInterface::deleteInstance();
    AppPaths::setDirectory(QString());
}

} // namespace DeviceHttpFixture

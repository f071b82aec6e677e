#include "request/AppRequestProcessor.h"

#include "app/base/AppPaths.h"
#include "app/base/TableText.h"
#include "app/base/WholeFile.h"
#include "database/DatabaseController.h"
#include "discovery/icmp/IcmpPing.h"
#include "firmware/AddFirmwareThread.h"
#include "firmware/FirmwarePackages.h"
#include "request/command/CommandId.h"
#include "request/command/Enumerations.h"
#include "request/command/PromisedAddresses.h"
#include "request/command/ThreadStop.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

AppRequestProcessor::AppRequestProcessor() = default;

AppRequestProcessor::~AppRequestProcessor()
{
    stopPackageThreads();
}

int AppRequestProcessor::processRequest(Command &command)
{
    switch (command.commandId()) {
    case CommandId::GetTemplates:
        command.setResult(getTemplates());
        break;
    case CommandId::GetTemplateContent:
        command.setResult(getTemplateContent(command.arguments()));
        break;
    case CommandId::GetFirmwareFileList:
        command.setResult(getFirmwareFileList());
        break;
    case CommandId::GetFirmwareFileForDevice:
        command.setResult(getFirmwareFileForDevice(command.arguments()));
        break;
    case CommandId::ArchiveFirmware:
        archiveFirmware(command.arguments());
        break;
    case CommandId::GetArchiveFirmware:
        command.setResult(getArchiveFirmware());
        break;
    case CommandId::GetFreeIPList: {
        const QStringList fields = FieldList::split(command.arguments());
        // An address promised to a move counts as taken inside the sweep:
        // its device may be rebooting into it and answer nothing yet.
        const PromisedAddresses *record = promised;
        const auto taken = [record](quint32 address) {
            return record && record->isPromised(address);
        };
        if (fields.size() != 3)
            break;
        bool unprobed = false;
        const QString free =
            IcmpPing::getFreeIPList(fields[0], fields[1], fields[2].toInt(), taken, &unprobed);
        // An address this computer could not probe is never offered; the
        // caller is told why rather than that the range is full.
        if (unprobed)
            command.setError(ErrorCode::ProbeUnavailable, ModuleType::Processing,
                             tableText(TextSection::ControllerModule, "FreeAddressesNotProbed"));
        command.setResult(free);
        break;
    }
    case CommandId::AddFirmwareFiles:
        addFirmwareFiles(command.arguments());
        break;
    default:
        break;
    }
    return 0;
}

QString AppRequestProcessor::getTemplates()
{
    const QStringList names =
        QDir(AppPaths::templateFolder())
            .entryList({QStringLiteral("*.lua")}, QDir::Files, QDir::Unsorted);
    return FieldList::join(names);
}

QString AppRequestProcessor::getTemplateContent(const QString &names)
{
    QString pattern = tableText(TextSection::vexaDefaultLocation, "templateFilePath");
    if (pattern.isEmpty())
        pattern = QStringLiteral("/Template/%1.lua");
    const QString folder = AppPaths::templateFolder();

    QString content;
    for (const QString &name : FieldList::split(names)) {
        // Only a plain name whose file lies directly in the template folder.
        const QString path = QDir::cleanPath(AppPaths::directory() +
                                             QString(pattern).replace(QStringLiteral("%1"), name));
        const QString checked = AppPaths::plainFileIn(folder, QFileInfo(path).fileName());
        if (AppPaths::plainFileIn(folder, name).isEmpty() || checked.isEmpty() || checked != path)
            break;
        QFile file(path);
        if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
            break;
        content += QString::fromUtf8(file.readAll()) + QStringLiteral("\n\n");
    }
    return content;
}

QString AppRequestProcessor::getFirmwareFileList()
{
    return FirmwarePackages::join(FirmwarePackages::list(AppPaths::firmwareFolder(), false));
}

QString AppRequestProcessor::getFirmwareFileForDevice(const QString &modelName)
{
    return FirmwarePackages::join(FirmwarePackages::listForModel(modelName));
}

QString AppRequestProcessor::getArchiveFirmware()
{
    return FirmwarePackages::join(FirmwarePackages::list(AppPaths::archiveFolder(), true));
}

void AppRequestProcessor::archiveFirmware(const QString &list)
{
    startPackageThread(FieldList::split(list), CommandId::ArchiveFirmware);
}

void AppRequestProcessor::addFirmwareFiles(const QString &paths)
{
    if (paths.isEmpty())
        return;
    startPackageThread(FieldList::split(paths), CommandId::AddFirmwareFiles);
}

void AppRequestProcessor::startPackageThread(const QStringList &list, int mode)
{
    auto *thread = new AddFirmwareThread;
    thread->setFileList(list);
    thread->setMode(mode);
    connect(thread, &QThread::finished, this, &AppRequestProcessor::threadFinished);
    if (mode == CommandId::AddFirmwareFiles) {
        connect(thread, &AddFirmwareThread::singleFileAdded, this,
                &AppRequestProcessor::singleFileAdded);
        connect(thread, &AddFirmwareThread::packageRefused, this,
                &AppRequestProcessor::packageRefused);
    }
    packageThreads.append(thread);
    thread->start(QThread::currentThread()->priority());
}

void AppRequestProcessor::threadFinished()
{
    auto *thread = qobject_cast<AddFirmwareThread *>(sender());
    if (!thread || !packageThreads.contains(thread))
        return;
    packageThreads.removeAll(thread);
    if (thread->mode() == CommandId::ArchiveFirmware)
        emit notifyEndOfArchiveProcess();
    else if (thread->mode() == CommandId::AddFirmwareFiles)
        emit notifyEndOfAddFirmwareProcess();
    disconnect(thread, nullptr, this, nullptr);
    // finished() may arrive a moment before the thread has fully ended.
    thread->wait();
    delete thread;
}

void AppRequestProcessor::singleFileAdded()
{
    emit notifysingleFileAdded();
}

void AppRequestProcessor::packageRefused(QString fileName, QString reason)
{
    Command command;
    command.setCommandId(CommandId::AddFirmwareFiles);
    ErrorInfo error;
    error.setCode(ErrorCode::InvalidArgument);
    error.setModuleTypeId(ModuleType::Processing);
    error.setErrorDateTime(currentTimeStamp());
    error.setDescription(reason);
    command.setErrorInfo(error);
    logWithTimestamp(QStringLiteral("Firmware package \"%1\" refused").arg(fileName));
    DatabaseController().insertErrorLog(command);
    emit notifyErrorLog();
    emit notifyPackageRefused(reason);
}

void AppRequestProcessor::stopPackageThreads()
{
    QList<QThread *> threads;
    for (const QPointer<AddFirmwareThread> &thread : std::as_const(packageThreads)) {
        if (!thread)
            continue;
        disconnect(thread, nullptr, this, nullptr);
        threads << thread.data();
    }
    packageThreads.clear();
    stopThreads(
        threads, stopWaitMs(), [](QThread *thread) { thread->requestInterruption(); },
        QStringLiteral("Firmware package thread"));
}

QString AppRequestProcessor::csvField(const QString &text)
{
    // Device names and texts come from the network: one that a spreadsheet
    // would run as a formula is written with a leading apostrophe. A plain
    // number ("-5", "+1.5e3") is data and stays as it is.
    static const QRegularExpression plainNumber(
        QStringLiteral("^[+-]?(\\d+\\.?\\d*|\\.\\d+)([eE][+-]?\\d+)?$"));
    static const QString formulaStarts = QStringLiteral("=+-@\t\r");
    const QString value = !text.isEmpty() && formulaStarts.contains(text.front()) &&
                                  !plainNumber.match(text).hasMatch()
                              ? QLatin1Char('\'') + text
                              : text;
    if (!value.contains(QLatin1Char(',')) && !value.contains(QLatin1Char('"')) &&
        !value.contains(QLatin1Char('\n')) && !value.contains(QLatin1Char('\r')))
        return value;
    return QLatin1Char('"') + QString(value).replace(QStringLiteral("\""), QStringLiteral("\"\"")) +
           QLatin1Char('"');
}

int AppRequestProcessor::writeCsv(const QString &fileName, const QList<QStringList> &lines)
{
    // The new text goes to a temporary file beside the target and replaces it
    // only when complete; a file that may not be written stays as it is.
    // A read-only file is not written over, whoever runs the program (the
    // super-user could), and its permissions are never changed.
    const QFileInfo existing(fileName);
    // (The "user" flags follow the process's own access, not the file's bits.)
    constexpr QFileDevice::Permissions anyWrite =
        QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
    if (existing.exists() && !existing.isDir() && !(existing.permissions() & anyWrite))
        return QFileDevice::OpenError;
    WholeFile file(fileName);
    if (file.open()) {
        for (const QStringList &line : lines) {
            QStringList fields;
            fields.reserve(line.size());
            for (const QString &value : line)
                fields << csvField(value);
            if (!file.write(fields.join(QLatin1Char(',')).toUtf8() + '\n'))
                break;
        }
        file.commit();
    }
    if (file.error() != QFileDevice::NoError) {
        logWithTimestamp(QStringLiteral("Report export failed: ") + file.errorString());
        return file.error();
    }
    // The new file takes the place of the old one with the old one's
    // permissions.
    if (existing.exists())
        QFile::setPermissions(fileName, existing.permissions());
    return 0;
}

int AppRequestProcessor::exportActivityReport(QString fileName, QList<ActivityRecord> rows)
{
    QList<QStringList> lines;
    lines.append({QStringLiteral("User"), QStringLiteral("Date/time"), QStringLiteral("Type"),
                  QStringLiteral("Description")});
    for (const ActivityRecord &row : std::as_const(rows))
        lines.append(
            {row.projectUserName(), row.activityDateTime(), row.activityType(), row.description()});
    return writeCsv(fileName, lines);
}

int AppRequestProcessor::exportErrorReport(QString fileName, QList<ErrorRecord> rows)
{
    QList<QStringList> lines;
    lines.append({QStringLiteral("Date/time"), QStringLiteral("Device Name"),
                  QStringLiteral("IP Address"), QStringLiteral("Serial Number"),
                  QStringLiteral("MAC Address"), QStringLiteral("Description")});
    for (const ErrorRecord &row : std::as_const(rows))
        lines.append({row.errorDateTime(), row.deviceName(), row.ipAddress(), row.serialNumber(),
                      row.macAddress(), row.description()});
    return writeCsv(fileName, lines);
}

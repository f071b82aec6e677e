#include "database/DatabaseRequestProcessor.h"

#include "app/base/TableText.h"
#include "app/services/GeneralUtilities.h"
#include "database/AuditLog.h"
#include "database/DatabaseController.h"
#include "database/DatabaseManager.h"
#include "database/DatabaseWorker.h"
#include "request/command/CommandId.h"
#include "request/command/Enumerations.h"

#include <QMutexLocker>

namespace {
using Enumerations::activityKey;

QString unescaped(const QString &value)
{
    return FieldList::unescapeLong(value);
}

QString field(const QStringList &fields, int index)
{
    return index < fields.size() ? fields[index] : QString();
}

QString currentProjectName()
{
    return GeneralUtilities::projectParameters().projectName();
}
} // namespace

DatabaseRequestProcessor::DatabaseRequestProcessor()
{
    connect(this, &EventNotifier::queueFilled, this, &DatabaseRequestProcessor::processQueue);
}

DatabaseRequestProcessor::~DatabaseRequestProcessor() = default;

QString DatabaseRequestProcessor::fillPlaceholders(const QString &text, const QStringList &values)
{
    QString filled;
    filled.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('%') && i + 1 < text.size() && text[i + 1].isDigit()) {
            const int number = text[i + 1].digitValue();
            if (number >= 1 && number <= values.size()) {
                filled += values[number - 1];
                ++i;
                continue;
            }
        }
        filled += c;
    }
    return filled;
}

void DatabaseRequestProcessor::writeActivity(const Command &rowCommand, const QStringList &flags,
                                             int category, int subType, const QString &key,
                                             const QStringList &values)
{
    if (!AuditLog::isAudited(flags, category, subType))
        return;
    const QString text = tableText(TextSection::ActivityLogText, key);
    AuditLog::logActivity(rowCommand, category, fillPlaceholders(text, values));
    emit notifyActivityLog();
}

void DatabaseRequestProcessor::connectWorker(QThread *worker)
{
    connect(worker, &QThread::finished, this, &DatabaseRequestProcessor::threadFinished);
    if (auto *deviceWorker = qobject_cast<DeviceRequestThread *>(worker)) {
        connect(deviceWorker, &DeviceRequestThread::notifyRefresh, this,
                &RefreshSource::notifyRefresh);
        connect(deviceWorker, &DeviceRequestThread::notifyError, this, &EventNotifier::notifyError);
    }
}

void DatabaseRequestProcessor::disconnectWorker(QThread *worker)
{
    disconnect(worker, &QThread::finished, this, &DatabaseRequestProcessor::threadFinished);
    if (auto *deviceWorker = qobject_cast<DeviceRequestThread *>(worker)) {
        disconnect(deviceWorker, &DeviceRequestThread::notifyRefresh, this,
                   &RefreshSource::notifyRefresh);
        disconnect(deviceWorker, &DeviceRequestThread::notifyError, this,
                   &EventNotifier::notifyError);
    }
}

void DatabaseRequestProcessor::threadFinished()
{
    QMutexLocker lock(&queueMutex);
    removeFinishedThread(finishedWorker(sender()));
}

int DatabaseRequestProcessor::processRequest(Command &command)
{
    DatabaseController database;
    switch (command.commandId()) {
    case CommandId::InitApp:
        database.purgeActivityLog(command);
        return 0;
    case CommandId::CloseApplication:
        return closeApplication(command);
    case CommandId::Refresh:
    case CommandId::RefreshDevice:
        return queueBatchUpdate(command);
    case CommandId::CreateProject:
        return createProject(command);
    case CommandId::GetDeviceErrorInfo:
        return database.getDeviceErrorInfo(command);
    case CommandId::DeleteCurrentProject:
        return database.deleteProject();

    case CommandId::AddGroup: {
        const int code = database.addGroup(command);
        if (code == 0)
            writeActivity(command, auditingFlags(command, Enumerations::Group), Enumerations::Group,
                          GroupActivity::Creation,
                          activityKey(Enumerations::Group, GroupActivity::Creation),
                          {unescaped(command.arguments())});
        return code;
    }
    case CommandId::DeleteGroup: {
        const int code = database.deleteGroup(command);
        if (code == 0)
            writeActivity(command, auditingFlags(command, Enumerations::Group), Enumerations::Group,
                          GroupActivity::Deletion,
                          activityKey(Enumerations::Group, GroupActivity::Deletion),
                          {unescaped(command.arguments())});
        return code;
    }
    case CommandId::RenameGroup: {
        const int code = database.renameGroup(command);
        if (code == 0) {
            const QStringList fields = FieldList::split(command.arguments());
            writeActivity(command, auditingFlags(command, Enumerations::Group), Enumerations::Group,
                          GroupActivity::Edit,
                          activityKey(Enumerations::Group, GroupActivity::Edit),
                          {unescaped(field(fields, 0)), unescaped(field(fields, 1))});
        }
        return code;
    }
    case CommandId::SetNoGroup:
    case CommandId::AssignGroup:
        return assignGroup(command);
    case CommandId::Search:
        return database.getSearchResult(command);
    case CommandId::GetGroupParameters:
        return database.getGroupParameters(command);
    case CommandId::SetGroupParameters:
        return setGroupParameters(command);
    case CommandId::RemoveDevice:
        return removeDevices(command);
    case CommandId::GetUsers:
        return database.getUser(command);
    case CommandId::GetAuditingPreferences:
        return database.getAuditingPreferences(command);
    case CommandId::SetAuditingPreferences:
        return setAuditingPreferences(command);
    case CommandId::ValidateUser:
        return database.validateUser(command);
    case CommandId::AddUser: {
        const int code = database.addUser(command);
        if (code == 0)
            writeActivity(command, auditingFlags(command, Enumerations::User), Enumerations::User,
                          UserActivity::Creation,
                          activityKey(Enumerations::User, UserActivity::Creation),
                          {unescaped(field(FieldList::split(command.arguments()), 0))});
        return code;
    }
    case CommandId::EditUser:
        return editUser(command);
    case CommandId::DeleteUser: {
        const int code = database.deleteUser(command);
        if (code == 0)
            writeActivity(command, auditingFlags(command, Enumerations::User), Enumerations::User,
                          UserActivity::Deletion,
                          activityKey(Enumerations::User, UserActivity::Deletion),
                          {unescaped(field(FieldList::split(command.arguments()), 0))});
        return code;
    }
    case CommandId::GetProjectParameters:
        database.getProjectParameters(command);
        return 0;
    case CommandId::GetProjectNames:
        return database.getProjectList(command);
    case CommandId::OpenProject:
        return openProject(command);
    case CommandId::SetProjectParameters:
        return setProjectParameters(command);
    case CommandId::SetDeviceStatus:
        return setDeviceStatus(command);

    case CommandId::AddScript: {
        const int code = database.addScript(command);
        if (code == 0)
            writeActivity(command, auditingFlags(command, Enumerations::Script),
                          Enumerations::Script, ScriptActivity::Creation,
                          activityKey(Enumerations::Script, ScriptActivity::Creation),
                          {command.arguments()});
        return code;
    }
    case CommandId::DeleteScript: {
        const int code = database.deleteScript(command);
        if (code == 0)
            writeActivity(command, auditingFlags(command, Enumerations::Script),
                          Enumerations::Script, ScriptActivity::Deletion,
                          activityKey(Enumerations::Script, ScriptActivity::Deletion),
                          {command.arguments()});
        return code;
    }
    case CommandId::EditScript: {
        const int code = database.editScript(command);
        if (code == 0)
            writeActivity(command, auditingFlags(command, Enumerations::Script),
                          Enumerations::Script, ScriptActivity::Edit,
                          activityKey(Enumerations::Script, ScriptActivity::Edit),
                          {field(FieldList::split(command.arguments()), 0)});
        return code;
    }

    case CommandId::GetDeviceCountForFirmware:
        return database.getDeviceCountOnFirmware(command);
    case CommandId::GetScriptsList:
        return database.getScriptList(command);
    case CommandId::GetGroupList:
        return database.getGroupList(command);
    case CommandId::GetUsersList:
        return database.getUsersList(command);
    case CommandId::GetPurgingTimeOut:
        return database.getPurgingDuration(command);
    case CommandId::SetPurgingTimeOut:
        return database.setPurgingDuration(command);
    case CommandId::SetWarningStatus:
        return database.setWarningStatus(command);
    case CommandId::GetMACAddressList:
        command.setResult(database.getMACAddressList());
        return 0;
    default:
        return 0;
    }
}

int DatabaseRequestProcessor::closeApplication(Command &command)
{
    // The login dialog's exit: no project was open.
    if (command.arguments() != QString::number(CloseKind::ExitLoginDialog)) {
        const QStringList flags = auditingFlags(command, Enumerations::Utility);
        writeActivity(command, flags, Enumerations::Utility, UtilityActivity::ProjectClose,
                      activityKey(Enumerations::Utility, UtilityActivity::ProjectClose),
                      {currentProjectName()});
        writeActivity(command, flags, Enumerations::Utility, UtilityActivity::ProjectExit,
                      activityKey(Enumerations::Utility, UtilityActivity::ProjectExit));
    }
    stopAllThreads();
    return 0;
}

int DatabaseRequestProcessor::createProject(Command &command)
{
    DatabaseController database;
    const int code = database.createProject(command);
    if (code == 0) {
        const QStringList flags = auditingFlags(command, Enumerations::Utility);
        writeActivity(command, flags, Enumerations::Utility, UtilityActivity::ProjectStart,
                      activityKey(Enumerations::Utility, UtilityActivity::ProjectStart));
        writeActivity(command, flags, Enumerations::Utility, UtilityActivity::ProjectCreation,
                      activityKey(Enumerations::Utility, UtilityActivity::ProjectCreation),
                      {command.arguments()});
    }
    return code;
}

int DatabaseRequestProcessor::openProject(Command &command)
{
    DatabaseController database;
    const int code = database.openProject(command);
    const QStringList flags = auditingFlags(command, Enumerations::Utility);
    if (code == 0) {
        writeActivity(command, flags, Enumerations::Utility, UtilityActivity::ProjectStart,
                      activityKey(Enumerations::Utility, UtilityActivity::ProjectStart));
        writeActivity(command, flags, Enumerations::Utility, UtilityActivity::ProjectOpen,
                      activityKey(Enumerations::Utility, UtilityActivity::ProjectOpen),
                      {currentProjectName()});
    } else if (code == ErrorCode::InvalidUser || code == ErrorCode::InvalidPassword) {
        // The refused login left the current project and user as they were:
        // its row goes to the project that was tried, under the name tried.
        const QString text =
            tableText(TextSection::ActivityLogText,
                      activityKey(Enumerations::Utility, UtilityActivity::LoginFailure));
        Command attempt = command;
        if (database.logRefusedLogin(
                attempt,
                fillPlaceholders(text, {field(FieldList::split(command.arguments()), 0)})) == 0 &&
            attempt.result() == QLatin1String("1"))
            emit notifyActivityLog();
    }
    return code;
}

int DatabaseRequestProcessor::setAuditingPreferences(Command &command)
{
    DatabaseController database;
    const int category = field(FieldList::split(command.arguments()), 0).toInt();
    const QString before = auditingFlags(command, category).join(QLatin1Char('|'));
    if (const int code = database.setAuditingPreferences(command))
        return code;
    const QStringList settingFlags = auditingFlags(command, Enumerations::ProjectSetting);
    if (settingFlags.size() == Enumerations::subTypeCount(Enumerations::ProjectSetting)) {
        const QString after = auditingFlags(command, category).join(QLatin1Char('|'));
        if (before != after)
            writeActivity(
                command, settingFlags, Enumerations::ProjectSetting,
                ProjectSettingActivity::AuditingSettings,
                activityKey(Enumerations::ProjectSetting, ProjectSettingActivity::AuditingSettings),
                {currentProjectName()});
    }
    return 0;
}

int DatabaseRequestProcessor::editUser(Command &command)
{
    DatabaseController database;
    const QStringList fields = FieldList::split(command.arguments());

    // The user's values before the change. The database never hands out a
    // stored password: the old one reads as empty, so any new password given
    // counts as a change (an empty one keeps the stored password).
    Command before = command;
    before.setArguments(field(fields, 0));
    before.setResult(QString());
    const QStringList old =
        database.getUser(before) == 0 ? FieldList::split(before.result()) : QStringList();

    if (const int code = database.editUser(command))
        return code;

    const QStringList flags = auditingFlags(command, Enumerations::User);
    if (!AuditLog::isAudited(flags, Enumerations::User, UserActivity::Edit) || old.size() < 5)
        return 0;
    const QString oldUserName = unescaped(old[0]), oldPassword = unescaped(old[1]),
                  oldFirstName = unescaped(old[2]), oldLastName = unescaped(old[3]),
                  oldEmail = unescaped(old[4]);
    const QString newUserName = unescaped(field(fields, 1)),
                  newPassword = unescaped(field(fields, 2)),
                  newFirstName = unescaped(field(fields, 3)),
                  newLastName = unescaped(field(fields, 4)), newEmail = unescaped(field(fields, 5));
    const int user = Enumerations::User;
    if (newUserName != oldUserName)
        writeActivity(command, flags, user, UserActivity::Edit,
                      activityKey(user, UserActivity::Edit, UserActivity::UserName),
                      {oldUserName, newUserName});
    if (newPassword != oldPassword)
        writeActivity(command, flags, user, UserActivity::Edit,
                      activityKey(user, UserActivity::Edit, UserActivity::Password), {newUserName});
    if (newFirstName != oldFirstName || newLastName != oldLastName)
        writeActivity(command, flags, user, UserActivity::Edit,
                      activityKey(user, UserActivity::Edit, UserActivity::FullName),
                      {oldLastName, oldFirstName, newLastName, newFirstName, newUserName});
    if (newEmail != oldEmail)
        writeActivity(command, flags, user, UserActivity::Edit,
                      activityKey(user, UserActivity::Edit, UserActivity::Email),
                      {oldEmail, newEmail, newUserName});
    return 0;
}

int DatabaseRequestProcessor::setProjectParameters(Command &command)
{
    DatabaseController database;
    const ProjectParameters old = GeneralUtilities::projectParameters();
    if (const int code = database.setProjectParameters(command)) {
        ErrorInfo error;
        error.setCode(code);
        command.setErrorInfo(error);
        return code;
    }
    database.getProjectParameters(command);

    const QStringList flags = auditingFlags(command, Enumerations::ProjectSetting);
    if (flags.size() != Enumerations::subTypeCount(Enumerations::ProjectSetting))
        return 0;
    const ProjectParameters now = GeneralUtilities::projectParameters();
    const int setting = Enumerations::ProjectSetting;
    if (now.projectName() != old.projectName())
        writeActivity(command, flags, setting, ProjectSettingActivity::ProjectName,
                      activityKey(setting, ProjectSettingActivity::ProjectName),
                      {old.projectName(), now.projectName()});
    if (now.pollingDuration() != old.pollingDuration())
        writeActivity(command, flags, setting, ProjectSettingActivity::DiscoverySettings,
                      activityKey(setting, ProjectSettingActivity::DiscoverySettings,
                                  ProjectSettingActivity::PollingInterval),
                      {QString::number(old.pollingDuration()),
                       QString::number(now.pollingDuration()), now.projectName()});
    if (now.timeOutDuration() != old.timeOutDuration())
        writeActivity(command, flags, setting, ProjectSettingActivity::DiscoverySettings,
                      activityKey(setting, ProjectSettingActivity::DiscoverySettings,
                                  ProjectSettingActivity::DiscoveryTimeOut),
                      {QString::number(old.timeOutDuration()),
                       QString::number(now.timeOutDuration()), now.projectName()});
    if (now.deviceDefaultUserName() != old.deviceDefaultUserName() ||
        now.deviceDefaultPassword() != old.deviceDefaultPassword())
        writeActivity(command, flags, setting, ProjectSettingActivity::DefaultCredentials,
                      activityKey(setting, ProjectSettingActivity::DefaultCredentials),
                      {now.projectName()});
    return 0;
}

int DatabaseRequestProcessor::setGroupParameters(Command &command)
{
    DatabaseController database;
    if (const int code = database.setGroupParameters(command)) {
        // The settings page reads the outcome from the Command.
        ErrorInfo error;
        error.setCode(code);
        command.setErrorInfo(error);
        return code;
    }
    database.getProjectParameters(command);
    applyGroupParameters(command);
    return 0;
}

int DatabaseRequestProcessor::setDeviceStatus(Command &command)
{
    QStringList fields = FieldList::split(command.arguments());
    if (fields.size() <= 1)
        return 0;
    command.setDeviceId(fields.takeFirst().toInt());
    command.setArguments(FieldList::join(fields));
    DatabaseController database;
    return database.setDeviceStatus(command);
}

int DatabaseRequestProcessor::queueBatchUpdate(Command command)
{
    if (command.arguments().isEmpty())
        return 0;
    command.setCommandId(CommandId::MarkDevicesForRefresh);
    // A request of its own: stopping this batch must not cancel the others.
    command.renewCancelToken();
    addToQueue(command);
    emit queueFilled();
    return 0;
}

int DatabaseRequestProcessor::applyGroupParameters(Command &command)
{
    QList<Command *> devices;
    DatabaseController database;
    const int code = database.getAllDevices(devices);
    if (code == 0) {
        const ProjectParameters parameters = GeneralUtilities::projectParameters();
        for (Command *device : std::as_const(devices)) {
            device->setHeader(command.header());
            DeviceRecord record = device->deviceRecord();
            record.setIsProblemDevice(parameters.isProblemDevice(record));
            device->setDeviceRecord(record);
            emit notifyEvent(*device);
        }
    }
    qDeleteAll(devices);
    return code;
}

int DatabaseRequestProcessor::removeDevices(Command &command)
{
    if (command.arguments().isEmpty()) {
        command.setError(ErrorCode::ArgumentMismatch, ModuleType::Database,
                         QStringLiteral("No device to remove"));
        return ErrorCode::ArgumentMismatch;
    }
    const QStringList ids = FieldList::split(command.arguments());
    const QStringList flags = auditingFlags(command, Enumerations::Device);
    DatabaseController database;
    for (const QString &id : ids) {
        Command working = command;
        working.setDeviceId(id.toInt());
        bool removed = database.getDevice(working) == 0;
        if (removed) {
            Command removal = working;
            removal.setArguments(id);
            removed = database.removeDevice(removal) == 0;
        }
        if (!removed) {
            AuditLog::logDeviceDetailsInaccessible(working);
            emit notifyError(working);
            continue;
        }
        const DeviceInfo &info = working.deviceRecord().deviceInfo();
        writeActivity(working, flags, Enumerations::Device, DeviceActivity::Removal,
                      activityKey(Enumerations::Device, DeviceActivity::Removal),
                      {info.modelName(), info.macAddress()});
    }
    return 0;
}

int DatabaseRequestProcessor::assignGroup(Command &command)
{
    if (command.arguments().isEmpty()) {
        command.setError(ErrorCode::ArgumentMismatch, ModuleType::Database,
                         QStringLiteral("No device to assign"));
        return ErrorCode::ArgumentMismatch;
    }
    QStringList ids = FieldList::split(command.arguments());
    const bool toGroup = command.commandId() == CommandId::AssignGroup;
    const QString group =
        toGroup ? ids.takeLast() : tableText(TextSection::manageDeviceTabPaneWidget, "nogroup");
    if (group.isEmpty()) {
        command.setError(ErrorCode::InvalidArgument, ModuleType::Database,
                         QStringLiteral("Invalid Arguments"));
        return ErrorCode::InvalidArgument;
    }
    const QStringList flags = auditingFlags(command, Enumerations::Group);
    DatabaseController database;
    for (const QString &id : std::as_const(ids)) {
        Command working = command;
        working.setDeviceId(id.toInt());
        if (database.getDevice(working) != 0)
            continue;
        const QString current = working.deviceRecord().groupName();
        if (toGroup ? current == group : current.isEmpty())
            continue;
        // Read, change and write under one lock, so that a worker's write of
        // the same device cannot fall in between and be lost.
        const int code = database.updateDeviceWith(working, [&](DeviceRecord &record) {
            record.setGroupName(toGroup ? group : QString());
            record.setNoGroup(!toGroup);
        });
        if (code != 0)
            continue;
        const DeviceInfo &info = working.deviceRecord().deviceInfo();
        writeActivity(working, flags, Enumerations::Group, GroupActivity::DeviceAssigned,
                      activityKey(Enumerations::Group, GroupActivity::DeviceAssigned),
                      {info.modelName(), info.macAddress(), unescaped(group)});
    }
    return 0;
}

int DatabaseRequestProcessor::getData(QList<Command> &devices, Command command)
{
    Q_UNUSED(command)
    // Loads the three contexts before the list is built.
    tableText(TextSection::boreaDeviceModelList, QString());
    tableText(TextSection::deviceType, QString());
    tableText(TextSection::devicePlatform, QString());

    // One transaction for every device: a commit per device made a login with
    // thousands of devices take seconds.
    QList<Command *> read;
    DatabaseController database;
    const int code = database.markAllDevices(read, DeviceStatus::Checking);
    if (code != 0) {
        qDeleteAll(read);
        return code;
    }
    for (Command *device : std::as_const(read)) {
        DeviceRecord record = device->deviceRecord();
        record.setSource(DeviceSource::LoadedAtStart);
        device->setDeviceRecord(record);
        devices.append(*device);
        emit notifyRefresh(*device);
    }
    qDeleteAll(read);
    return 0;
}

int DatabaseRequestProcessor::getActivityReport(QSqlQueryModel *model, Command command)
{
    DatabaseController database;
    return database.getActivityReport(model, command);
}

int DatabaseRequestProcessor::getErrorReport(QSqlQueryModel *model, Command command)
{
    DatabaseController database;
    return database.getErrorReport(model, command);
}

DeviceRequestThread *DatabaseRequestProcessor::createWorker()
{
    return new DatabaseWorker;
}

#include "request/UnavailableProcessors.h"

#include "request/CommandId.h"
#include "request/Enumerations.h"

namespace Unavailable {
int refuse(const QString &processor, Command &command)
{
    const QString text =
        QStringLiteral("Not available: this build has no %1 processor").arg(processor);
    command.setError(Code, ModuleType::Processing, text);
    logWithTimestamp(QStringLiteral("Command %1 refused: %2").arg(command.commandId()).arg(text));
    return Code;
}

int process(const QString &processor, Command &command)
{
    switch (command.commandId()) {
    case CommandId::InitApp:
    case CommandId::CloseApplication:
    case CommandId::Refresh:
    case CommandId::RefreshDevice:
    case CommandId::SetProjectParameters:
        return 0;
    default:
        return refuse(processor, command);
    }
}
} // namespace Unavailable

namespace {
const QString kRefresh = QStringLiteral("refresh");
const QString kApplication = QStringLiteral("application");
const QString kDatabase = QStringLiteral("database");
} // namespace

int UnavailableRefreshProcessor::processRequest(Command &command)
{
    return Unavailable::process(kRefresh, command);
}

void UnavailableRefreshProcessor::handleRefresh(Command command)
{
    Unavailable::refuse(kRefresh, command);
}

int UnavailableAppProcessor::processRequest(Command &command)
{
    return Unavailable::process(kApplication, command);
}

int UnavailableAppProcessor::exportActivityReport(QString, QList<ActivityRecord>)
{
    Command command;
    return Unavailable::refuse(kApplication, command);
}

int UnavailableAppProcessor::exportErrorReport(QString, QList<ErrorRecord>)
{
    Command command;
    return Unavailable::refuse(kApplication, command);
}

int UnavailableDatabaseProcessor::processRequest(Command &command)
{
    // SetProjectParameters is the database's own request.
    return Unavailable::refuse(kDatabase, command);
}

int UnavailableDatabaseProcessor::getData(QList<Command> &, Command command)
{
    return Unavailable::refuse(kDatabase, command);
}

int UnavailableDatabaseProcessor::getActivityReport(QSqlQueryModel *, Command command)
{
    return Unavailable::refuse(kDatabase, command);
}

int UnavailableDatabaseProcessor::getErrorReport(QSqlQueryModel *, Command command)
{
    return Unavailable::refuse(kDatabase, command);
}

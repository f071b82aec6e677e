#include "request/UnavailableProcessors.h"

#include "request/command/CommandId.h"
#include "request/command/Enumerations.h"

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

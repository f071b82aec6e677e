#pragma once

// A Controller whose discovery and application processors are recording
// stand-ins that answer from a script, and whose database processor is the
// real one (the fixture's SQLite file). The others refuse their work.

#include "database/DatabaseRequestProcessor.h"
#include "request/Controller.h"
#include "request/ProcessorFactory.h"
#include "request/UnavailableProcessors.h"
#include "request/command/ProcessorInterfaces.h"

#include <QList>

#include <functional>
#include <memory>

struct ScriptedAnswer
{
    int code = 0; // left in the Command's error part with `description`
    QString description;
    QString result;
};
Q_DECLARE_METATYPE(ScriptedAnswer)

// Records every Command it is given and answers with the next scripted
// answer (success with an empty result when the script is used up). `during`
// runs inside each request, as the real processor's wait would.
struct Script
{
    QList<Command> seen;
    QList<ScriptedAnswer> answers;
    std::function<void()> during;

    int answer(Command &command)
    {
        seen << command;
        if (during)
            during();
        const ScriptedAnswer next = answers.isEmpty() ? ScriptedAnswer{} : answers.takeFirst();
        if (next.code != 0)
            command.setError(next.code, 1, next.description);
        command.setResult(next.result);
        return next.code;
    }
    QStringList arguments() const
    {
        QStringList list;
        for (const Command &command : seen)
            list << QStringLiteral("%1:%2").arg(command.commandId()).arg(command.arguments());
        return list;
    }
};

class ScriptedDiscovery : public RefreshSource
{
public:
    explicit ScriptedDiscovery(Script *script) : script(script) {}
    int processRequest(Command &command) override
    {
        // InitApp and the like are not the dialogs' business.
        if (command.commandId() < 15)
            return 0;
        return script->answer(command);
    }

private:
    Script *script;
};

class ScriptedApp : public AppProcessorInterface
{
public:
    explicit ScriptedApp(Script *script) : script(script) {}
    int processRequest(Command &command) override
    {
        if (command.commandId() < 15)
            return 0;
        return script->answer(command);
    }
    int exportActivityReport(QString, QList<ActivityRecord>) override { return 0; }
    int exportErrorReport(QString, QList<ErrorRecord>) override { return 0; }

private:
    Script *script;
};

// The Controller; `discovery` and `app` may be the same script.
inline std::unique_ptr<Controller> scriptedController(Script *discovery, Script *app)
{
    ProcessorFactory f;
    f.app = [app]() -> AppProcessorInterface * { return new ScriptedApp(app); };
    // Refresh and configuration: the program's own, which these dialogs never reach.
    f.discovery = [discovery] { return new ScriptedDiscovery(discovery); };
    f.database = [] { return new DatabaseRequestProcessor; };
    f.firmware = [] { return new UnavailableProcessor(QStringLiteral("firmware")); };
    return std::make_unique<Controller>(f);
}

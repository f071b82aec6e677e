#pragma once

#include "request/command/ProcessorInterfaces.h"

// Stand-ins that tests put in a processor's place. Each refuses
// every Command it is given: the Command gets error code -1 with a text that
// names the missing processor, and the same code is returned. A Command that
// other processors serve as well (InitApp, CloseApplication, Refresh,
// RefreshDevice and the follow-up of SetProjectParameters) is left to them:
// the stand-in answers 0 and leaves it as it is.
namespace Unavailable {
constexpr int Code = -1;
int refuse(const QString &processor, Command &command);
// processRequest of a stand-in: refuse() unless the Command is a shared one.
int process(const QString &processor, Command &command);
} // namespace Unavailable

class UnavailableProcessor : public BackendProcessor
{
public:
    explicit UnavailableProcessor(QString name) : name(std::move(name)) {}
    int processRequest(Command &command) override { return Unavailable::process(name, command); }

private:
    QString name;
};

#include "request/command/CommandId.h"

#include "request/command/Routing.h"

namespace CommandId {

Kind kind(int id)
{
    return Routing::route(id).kind;
}

bool isDispatchable(int id)
{
    return id >= InitApp && id <= AddManualDeviceWithLogin;
}

} // namespace CommandId

#pragma once

#include "request/command/CommandId.h"

#include <vector>

// The one table of command ids: each id's kind and, for the ids that
// RequestProcessor::processRequest routes, the processors it reaches and what
// the router answers. CommandId::kind reads it too.
namespace Routing {

enum class Processor
{
    App,
    Refresh,
    Configuration,
    Discovery,
    Database,
    Firmware,
};

enum class Answer
{
    OnlyProcessor, // the result of the one processor
    Zero,          // every processor in turn, their results ignored
    FirstDecides,  // the first processor's result; the rest run only when it is 0
};

// What the request does to the links that carry refresh requests from the
// discovery and configuration processors to the refresh processor.
enum class RefreshLinks
{
    Keep,
    Connect,
    Disconnect,
};

struct Route
{
    CommandId::Kind kind = CommandId::Kind::Unused;
    std::vector<Processor> processors; // in calling order
    Answer answer = Answer::Zero;
    RefreshLinks links = RefreshLinks::Keep;
};

// The route of `id`; an Unused route without processors for an id the table
// does not hold.
const Route &route(int id);

} // namespace Routing

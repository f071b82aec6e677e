#pragma once

#include "discovery/icmp/IcmpWire.h"

#include <QPair>
#include <QString>
#include <QVector>

#include <functional>
#include <memory>

// The probers of the free-address sweep: each runs the attempts of many
// addresses at once and reports an address when its attempts are over. The
// sweep decides which addresses and when (FreeAddressSweep); a prober only
// probes.
namespace IcmpProbers {

class Prober
{
public:
    virtual ~Prober() = default;
    // Starts the attempts of `address` (host byte order), known by `index`.
    virtual void start(int index, quint32 address) = 0;
    // Blocks until at least one started address is over; (index, answered).
    virtual QVector<QPair<int, bool>> waitFinished() = 0;
    // Whether an attempt could not be made at all (the ping program could
    // not run): its address was reported as answering, not as probed.
    virtual bool couldNotProbe() const { return false; }
};

// All probes on the raw socket `fd` (the caller keeps and closes it), driven by
// one poll loop; `attempts` echo requests per address, one after another.
std::unique_ptr<Prober> makeRawProber(int fd, int attempts);
// Without a raw socket: each address on a thread of its own that runs the ping
// program once per attempt.
std::unique_ptr<Prober> makeProgramProber(int attempts);

// One echo through the ping program, waiting `nominalWaitMs` (through
// Timing): whether it answered, stayed silent, or the program could not
// run at all.
enum class ProgramEcho
{
    Answered,
    Silent,
    NotRun,
};
// `stopRequested`, when given, is read every IcmpPing::StopCheckMs while the
// program runs: a stop kills it, and the echo counts as Silent.
ProgramEcho programEchoOutcome(const QString &address, int nominalWaitMs,
                               const std::function<bool()> &stopRequested = {});
// The same, true when it answered. A program that cannot run answers
// "reachable", as the raw path does when it cannot open its socket: for
// callers to whom an unknown host counts as present (the in-use probe, the
// free-address sweep).
bool programEcho(const QString &address, int nominalWaitMs);

// The debug lines of an answer and of a time-out.
void logReply(int attempt, const IcmpWire::EchoReply &reply);
void logTimeOut(const QString &address);

} // namespace IcmpProbers

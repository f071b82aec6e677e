#pragma once

#include "discovery/icmp/IcmpWire.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>

struct sockaddr_in;

// ICMP echo: whether a host answers within one second, and the free-address
// sweep of GetFreeIPList. The wire format is IcmpWire's, the sweep's probers
// are IcmpProbers' and its policy FreeAddressSweep's; this class holds the
// sockets and the names every caller uses. Every call opens its own raw socket. An echo reply
// counts only when it answers the request that was sent (identifier, sequence
// number and sender match); any other ICMP datagram is ignored. Without the
// right to open a raw socket the system's ping program is used instead.
class IcmpPing
{
public:
    static constexpr int RequestSize = IcmpWire::RequestSize;
    static constexpr int ReplyBufferSize = IcmpWire::ReplyBufferSize;
    static constexpr int EchoWaitMs = 1000;       // nominal; goes through Timing
    static constexpr int AttemptsPerAddress = 2;  // in the free-address sweep
    static constexpr int MaxProbesInFlight = 256; // addresses probed at once: a whole /24

    // True when no answer came within the wait (or the host did not resolve),
    // false when the host answered, and also when it could not be probed at
    // all (no raw socket, and the ping program could not run): for callers
    // to whom a host they cannot see counts as present.
    static bool ping(const QString &host);
    // The same with a wait of `waitMs` (nominal, through Timing): for a
    // host behind a router, whose answer takes longer than a neighbour's.
    static bool ping(const QString &host, int waitMs);

    // One echo request to `host`, as ping() sends it, for a caller that must
    // tell "a host answered" from "this computer could not probe":
    // Answered, Silent (no answer within the wait, or a name that does not
    // resolve), or Unprobed (no raw socket, and the ping program could not
    // run; nothing was sent).
    enum class Probe
    {
        Answered,
        Silent,
        Unprobed,
    };
    static Probe probe(const QString &host, int waitMs = EchoWaitMs);

    // Whether `host` answers echo: true only when an echo reply came from
    // its address to one of `attempts` requests, sent `waitMs` apart
    // (nominal, through Timing); a reply to an earlier request counts until
    // the last wait ends. Anything that leaves it unknown is no answer: a
    // name that does not resolve, no raw socket and a ping program that
    // cannot run, a failed wait. `stopRequested` is read before each
    // request and every StopCheckMs of each wait (the step of
    // Timing::sleep): a stop ends the probe at once, unanswered (a ping
    // program still running is killed). For a caller that may act only on a
    // real answer; ping() keeps "answered" for what it cannot tell.
    static bool echoAnswered(const QString &host, int attempts, int waitMs,
                             const std::function<bool()> &stopRequested = {});
    static constexpr int StopCheckMs = 50; // real milliseconds, not scaled

    // The addresses first..last of the first address's /24 (only the fourth
    // octet of `last` is used) that do not answer, in ascending order, at most
    // `count`, joined with "|". .0, .1 and .255 are never probed nor listed.
    // Probing stops as soon as `count` free addresses are known. An address
    // `taken` names (one promised to a move) counts as answering, unprobed.
    // An address this computer could not probe (no raw socket, and the ping
    // program could not run) counts as answering too, and sets `unprobed`
    // when given, so that the caller says why nothing is offered.
    static QString getFreeIPList(const QString &first, const QString &last, int count,
                                 const std::function<bool(quint32)> &taken = {},
                                 bool *unprobed = nullptr);

    // One echo request to each host, up to MaxProbesInFlight at a time on one
    // raw socket, with the same outcome per host as ping() one after another.
    // `stopRequested` is read before each new host: the echoes in flight end,
    // no more start, and the hosts not reached stay NotSent. A host that does
    // not resolve is Silent without a send, as in ping().
    enum class EchoOutcome
    {
        NotSent,
        Answered,
        Silent
    };
    static QVector<EchoOutcome> pingEach(const QStringList &hosts,
                                         const std::function<bool()> &stopRequested = {});

    // Sends `requests` echo requests, a second apart, to a broadcast address
    // (SO_BROADCAST) and discards the answers. False when no raw socket could
    // be opened.
    static bool broadcastEcho(const QString &broadcastAddress, int requests = 4);
    // Sends `requests` echo requests, a second apart, to the broadcast address of
    // the /24 of `address` (a dotted address of four decimal octets; anything else
    // is refused), so that the kernel's neighbour table fills; reports nothing.
    static void pingBroadcast(const QString &address, int requests = 4);

    // --- the steps, public for tests ---

    // The 48-byte echo request with its checksum.
    static QByteArray buildEchoRequest(quint16 identifier, quint16 sequence, quint32 tick)
    {
        return IcmpWire::buildEchoRequest(identifier, sequence, tick);
    }
    // The Internet checksum of `data` (0 over a request whose checksum is set).
    static quint16 internetChecksum(const QByteArray &data)
    {
        return IcmpWire::internetChecksum(data);
    }
    // The process-wide request number (identifier and sequence number), taken
    // atomically; numbering starts at 1.
    static quint32 takeRequestNumber();
    // Sends one request to `destination`; its number goes to `number`. Returns
    // the bytes sent or -1.
    static int sendEchoRequest(int socket, const sockaddr_in &destination, quint16 *number);
    // Waits up to `timeoutMs` for the socket to become readable: positive when
    // readable, 0 on time-out, negative on failure.
    static int waitForReadable(int socket, int timeoutMs);

    using EchoReply = IcmpWire::EchoReply;
    // Reads one datagram. False when the read failed.
    static bool receiveEchoReply(int socket, EchoReply *reply);
    static void reportSocketError(const char *call);

    // The monotonic millisecond tick count carried in requests.
    static quint32 tickCount();

    // Tests: forbid raw sockets (to run the ping-program path) and watch every
    // echo request sent (raw or by the program) with its destination.
    static void setRawSocketsAllowed(bool allowed);
    static void setSendObserver(std::function<void(const QString &address)> observer);
    // Tells the observer of a request sent (the probers call it too).
    static void notifySent(const QString &address);
};

#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QList>

#include <functional>

// How the firmware file server makes room when every slot is taken, and how
// it reports the connections it refuses or closes to make room.

// Connections taken from the listening queue, refused at once, and closed to
// make room for a newcomer.
struct AdmissionCounts
{
    qint64 accepted = 0;
    qint64 refused = 0;
    qint64 evicted = 0;
};

// A connection that holds a slot, as the admission sees it.
struct SlotHolder
{
    quint32 peer = 0;          // IPv4, host order
    qint64 ageMs = 0;          // how long since it was accepted
    bool headComplete = false; // its whole request head has come
    bool transfer = false;     // its file is being sent
};

// Which of `holders` a newcomer from `newcomer` may close to take its slot, or
// -1 when the newcomer is to be closed itself. `share` gives the connections
// an address being updated may hold for its updates (0 for any other
// address); `graceMs` is the age below which what the server has read of a
// connection says nothing of its client.
//
// Each holder stands in one of four places. Of an address being updated,
// with share S and W connections with a whole request head:
// - within its share: its oldest connections with a whole head, at most S;
// - awaited: its youngest connections without a whole head, at most S - W:
//   they may be its devices' fetches whose heads have not come yet (a slow
//   device, or a sender thread not come to them);
// - beyond its share: everything else it holds.
// Every connection of any other address is plain. Connections within a
// share and awaited ones are never closed for any newcomer, whatever their
// age, not even for one of their own address (the 30 s head wait still
// closes an awaited one that never sends its head). Beyond a share counts as
// plain for what an address holds; "outside the shares" is both.
//
// A newcomer from an address being updated with W below its share takes, in
// this order:
// (1) a connection of its own address without a whole head beyond its share,
//     oldest first, whatever its age;
// (2) a plain connection, whatever its age: of the address holding the most
//     outside the shares, one without a whole head first, oldest first;
// (3) a connection beyond another address's share, chosen the same way.
// Any other newcomer (a plain host, or an address being updated at its
// share) closes only connections outside the shares that are at least
// `graceMs` old, and only of an address holding at least two more outside
// the shares than its own (so that clients that reopen what was closed do not
// take each other's slots for ever):
// (a) one without a whole head, of the address holding the most, oldest
//     first;
// (c) else a transfer of the largest holder, oldest first.
//
// Rule (1) ignores age on purpose. Its victim and the newcomer share one
// address: either one of the devices being updated there or a host behind
// their router, which nothing at the server tells apart. The youngest
// unread connections, as many as the share has room for, stay awaited, so
// the victim is surplus beyond what the devices there may need: waiting for
// it to pass the grace would instead close a plain host's connection (2) or
// turn the newcomer away, and a device's fresh fetch is then the one that
// waits. A host that keeps reopening from that address thus only displaces
// its own connections.
int chooseEvicted(const QList<SlotHolder> &holders, quint32 newcomer, qint64 graceMs,
                  const std::function<int(quint32)> &share);

// Debug lines about connections, by address, bounded whatever a host on the
// LAN does: at most one line per address in each interval, and at most
// MaxLinesPerInterval lines in any interval among the addresses not being
// updated. An address being updated has its own lines in each interval
// besides (`updatedLines` of them), so that other addresses' lines never
// crowd it out (the firmware processor updates at most 50 devices at once). Each event is of one of
// two kinds; each line gives its address's counts of both since its last line and the counts still
// waiting to be reported for the other addresses. Server's thread only.
class AddressLines
{
public:
    static constexpr int MaxLinesPerInterval = 20;

    struct Counts
    {
        int first = 0;
        int second = 0;
    };
    struct Line
    {
        Counts own;     // of the line's address since its last line, this event included
        Counts waiting; // of the other addresses, not reported yet
        int waitingAddresses = 0;
    };

    // `intervalMs`: nominal, through Timing.
    explicit AddressLines(int intervalMs, int updatedLines = 1)
        : nominalIntervalMs(intervalMs), updatedLinesPerInterval(updatedLines)
    {
        clock.start();
    }

    // Counts one event of `address` (`second`: of the second kind). True when
    // a line is to be written for it now; `line` then has its counts.
    bool note(quint32 address, bool second, bool updated, Line *line);

private:
    struct Pending
    {
        Counts counts;
        QList<qint64> lineTimesMs; // of its lines within the last interval
        qint64 lastEventMs = 0;
    };

    bool mayWriteLine(Pending &entry, bool updated, qint64 nowMs, qint64 intervalMs);
    void forgetOld(qint64 nowMs, qint64 intervalMs);

    const int nominalIntervalMs;
    const int updatedLinesPerInterval;
    QElapsedTimer clock;
    QHash<quint32, Pending> addresses;
    QList<qint64> lineTimesMs; // of the shared lines within the last interval
    // Counted but not reported yet, over every address.
    Counts waiting;
    int waitingAddresses = 0;
    qint64 lastSweepMs = 0;
};

// Debug lines about refused and evicted connections (AddressLines).
class AdmissionReport
{
public:
    enum class Outcome
    {
        Refused, // closed at once, no slot
        Evicted  // closed to make room for a newcomer
    };

    static constexpr int MaxLinesPerInterval = AddressLines::MaxLinesPerInterval;

    explicit AdmissionReport(int intervalMs) : lines(intervalMs) {}

    // `updated`: the address is being updated.
    void note(quint32 address, Outcome outcome, bool updated);

private:
    AddressLines lines;
};

// Debug lines about admitted connections, naming the peer (AddressLines).
class ConnectionReport
{
public:
    explicit ConnectionReport(int intervalMs) : lines(intervalMs) {}

    // A connection from `address`:`port` was admitted; `failure` is the empty
    // text when it is served, else why it could not be taken.
    void note(quint32 address, quint16 port, bool updated, const QString &failure);

private:
    AddressLines lines;
};

// Debug lines about the requests served (or not), naming the peer and, in
// short escaped excerpts, what it asked for (AddressLines): served and not
// served are counted apart. A device being updated fetches a few files and
// may retry; its lines, with what became of each request, stay visible
// within UpdatedLinesPerInterval.
class RequestReport
{
public:
    static constexpr int UpdatedLinesPerInterval = 10;

    explicit RequestReport(int intervalMs) : lines(intervalMs, UpdatedLinesPerInterval) {}

    // A request from `address` ended; `outcome` says what it asked for and
    // what became of it.
    void note(quint32 address, bool updated, bool failed, const QString &outcome);

private:
    AddressLines lines;
};

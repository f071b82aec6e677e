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
    qint64 openMs = 0;         // since it was accepted
    bool headComplete = false; // its whole request head has come
    bool transfer = false;     // its file is being sent
};

// Which of `holders` a newcomer from `newcomer` may close to take its slot, or
// -1 when the newcomer is to be closed itself. `share` gives the connections
// an address being updated may hold for its updates (0 for any other
// address). Of such an address with share S and W connections with a whole
// request head within it (the oldest S of those it holds), the S - W youngest
// of its connections without a whole request head are awaited: they may be
// its devices' fetches whose heads have not come yet (a slow device, or a
// sender thread not come to them). Both kinds are within its share and are
// never closed for any newcomer, whatever their age (the 30 s head wait
// closes an awaited one that never sends its head), not even for a newcomer
// of the same address (a client behind the device's router, or a device with
// more fetches than its share). Every other connection of such an
// address counts as a connection of an address not being updated, both when
// it is chosen and when it is the newcomer.
//
// A newcomer from an address whose connections with a whole request head are
// fewer than its share takes, in this order:
// (1) a connection of its own address without a whole request head beyond
//     its share, oldest first;
// (2) a connection of an address not being updated, whatever its age: of the
//     address holding the most; one without a whole request head first, then
//     a transfer; oldest first;
// (3) a connection of another address being updated beyond its share: of
//     the address holding the most beyond its share; one without a whole
//     request head first, then a transfer; oldest first.
// Any other newcomer closes no connection open for less than `graceMs`
// (what the server has read of it by then says nothing of its client) and
// none within a share; it counts only connections outside the shares, and
// takes:
// (a) a connection without a whole request head, of the address holding the
//     most connections, oldest first, when the newcomer's address holds at
//     least two connections fewer than that address (so that clients that
//     reopen what was closed do not take each other's slots for ever);
// (c) else, when the newcomer's address holds at least two connections fewer
//     than the largest holder, a transfer of that holder, oldest first.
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

#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QList>

#include <functional>

// How the firmware file server makes room when every slot is taken, and how
// it reports the connections it refuses or closes to make room.

// A connection that holds a slot, as the admission sees it.
struct SlotHolder
{
    quint32 peer = 0;          // IPv4, host order
    qint64 openMs = 0;         // since it was accepted
    bool headComplete = false; // its whole request head has come
    bool transfer = false;     // its file is being sent
};

// Which of `holders` a newcomer from `newcomer` may close to take its slot, or
// -1 when the newcomer is to be closed itself. No connection open for less
// than `graceMs` is chosen: what the server has read of it by then says
// nothing of its client, and a transfer to an address that `updated` names is
// never chosen. In this order:
// (a) a connection without a whole request head, of the address holding the
//     most connections, oldest first, for a newcomer from an updated address
//     or from one holding at least two connections fewer than that address
//     (so that clients that reopen what was closed do not take each other's
//     slots for ever);
// (b) for a newcomer from an updated address: a transfer to an address not
//     updated, of the address holding the most such transfers, oldest first;
// (c) for a newcomer from an address holding at least two connections fewer
//     than the largest holder: a transfer of that holder, when it is not
//     updated, oldest first.
int chooseEvicted(const QList<SlotHolder> &holders, quint32 newcomer, qint64 graceMs,
                  const std::function<bool(quint32)> &updated);

// Debug lines about refused and evicted connections, bounded whatever a host
// on the LAN does: at most one line per address in each interval, and at most
// MaxLinesPerInterval lines in any interval. Each line gives the counts of its
// address since its last line and the counts of the other addresses that are
// waiting for a line of their own. Server's thread only.
class AdmissionReport
{
public:
    enum class Outcome
    {
        Refused, // closed at once, no slot
        Evicted  // closed to make room for a newcomer
    };

    static constexpr int MaxLinesPerInterval = 20;

    // `intervalMs`: nominal, through Timing.
    explicit AdmissionReport(int intervalMs) : nominalIntervalMs(intervalMs) { clock.start(); }

    void note(quint32 address, Outcome outcome);

private:
    struct Pending
    {
        int refused = 0;
        int evicted = 0;
        qint64 lastLineMs = -1; // -1: never reported
        qint64 lastEventMs = 0;
    };

    bool mayWriteLine(const Pending &entry, qint64 nowMs, qint64 intervalMs);
    void forgetOld(qint64 nowMs, qint64 intervalMs);

    const int nominalIntervalMs;
    QElapsedTimer clock;
    QHash<quint32, Pending> addresses;
    QList<qint64> lineTimesMs; // of the lines within the last interval
    // Counted but not reported yet, over every address.
    int waitingRefused = 0;
    int waitingEvicted = 0;
    int waitingAddresses = 0;
    qint64 lastSweepMs = 0;
};

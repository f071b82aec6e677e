#include "firmware/ConnectionAdmission.h"

#include "app/base/Timing.h"

#include <QDebug>
#include <QHostAddress>

#include <algorithm>
#include <vector>

namespace {
// The index among `holders` that passes `eligible` with the largest `rank`, the
// oldest (by `openMs`) among equals; -1 when none passes.
template <typename Eligible, typename Rank>
int best(const QList<SlotHolder> &holders, Eligible eligible, Rank rank)
{
    int chosen = -1;
    for (int i = 0; i < holders.size(); ++i) {
        if (!eligible(i))
            continue;
        if (chosen < 0 || rank(i) > rank(chosen) ||
            (rank(i) == rank(chosen) && holders[i].openMs > holders[chosen].openMs))
            chosen = i;
    }
    return chosen;
}

bool wholeHead(const SlotHolder &holder)
{
    return holder.headComplete || holder.transfer;
}
} // namespace

int chooseEvicted(const QList<SlotHolder> &holders, quint32 newcomer, qint64 graceMs,
                  const std::function<int(quint32)> &share)
{
    QHash<quint32, int> shares;
    const auto shareOf = [&](quint32 address) {
        const auto known = shares.constFind(address);
        return known != shares.cend() ? *known : *shares.insert(address, share(address));
    };
    // Within a share: the oldest connections with a whole head of each
    // address being updated, as many as its share.
    QList<int> byAge;
    for (int i = 0; i < holders.size(); ++i)
        if (wholeHead(holders[i]) && shareOf(holders[i].peer) > 0)
            byAge.append(i);
    std::stable_sort(byAge.begin(), byAge.end(),
                     [&](int a, int b) { return holders[a].openMs > holders[b].openMs; });
    std::vector<bool> withinShare(size_t(holders.size()), false);
    QHash<quint32, int> counted; // connections with a whole head, by address
    for (int i : std::as_const(byAge))
        withinShare[size_t(i)] = counted[holders[i].peer]++ < shareOf(holders[i].peer);
    const auto aged = [&](int i) { return holders[i].openMs >= graceMs; };
    const auto incomplete = [&](int i) { return !wholeHead(holders[i]); };
    // Connections without a whole head of an address being updated may be
    // its devices' fetches whose heads have not come yet (a slow device, or a
    // sender thread not come to them): as many as its share still has room
    // for, the youngest, are awaited within its share, whatever their age
    // (the head wait closes them in the end). The others are beyond its
    // share, for any newcomer, its own address's too: a device with more
    // fetches than its share (or a client behind its router) then closes a
    // plain host's connection rather than the device's unread fetch.
    QList<int> unread;
    for (int i = 0; i < holders.size(); ++i)
        if (incomplete(i) && shareOf(holders[i].peer) > 0)
            unread.append(i);
    std::stable_sort(unread.begin(), unread.end(),
                     [&](int a, int b) { return holders[a].openMs < holders[b].openMs; });
    const bool belowShare = counted.value(newcomer) < shareOf(newcomer);
    std::vector<bool> awaited(size_t(holders.size()), false);
    QHash<quint32, int> awaiting;
    for (int i : std::as_const(unread)) {
        const quint32 peer = holders[i].peer;
        if (awaiting.value(peer) < shareOf(peer) - counted.value(peer)) {
            awaited[size_t(i)] = true;
            ++awaiting[peer];
        }
    }
    // Everything outside the shares, by address.
    QHash<quint32, int> held;
    int largest = 0;
    for (int i = 0; i < holders.size(); ++i)
        if (!withinShare[size_t(i)] && !awaited[size_t(i)])
            largest = std::max(largest, ++held[holders[i].peer]);
    const auto connections = [&](int i) { return held.value(holders[i].peer); };
    const auto any = [](int) { return 0; };

    if (belowShare) {
        const int own = best(
            holders,
            [&](int i) {
                return holders[i].peer == newcomer && incomplete(i) && !awaited[size_t(i)];
            },
            any);
        if (own >= 0)
            return own;
        // Of the address holding the most, one without a whole head first:
        // a plain client's just-accepted fetch goes only when its own address
        // holds the most.
        const auto largestFirst = [&](int i) { return 2 * connections(i) + int(incomplete(i)); };
        const int plain = best(
            holders, [&](int i) { return shareOf(holders[i].peer) == 0; }, largestFirst);
        if (plain >= 0)
            return plain;
        return best(
            holders,
            [&](int i) {
                return holders[i].peer != newcomer && shareOf(holders[i].peer) > 0 &&
                       !withinShare[size_t(i)] && !awaited[size_t(i)];
            },
            largestFirst);
    }

    const int mine = held.value(newcomer);
    const int headless = best(
        holders, [&](int i) { return aged(i) && incomplete(i) && !awaited[size_t(i)]; },
        connections);
    if (headless >= 0 && mine <= connections(headless) - 2)
        return headless;
    if (mine <= largest - 2)
        return best(
            holders,
            [&](int i) {
                return aged(i) && holders[i].transfer && !withinShare[size_t(i)] &&
                       connections(i) == largest;
            },
            any);
    return -1;
}

bool AddressLines::mayWriteLine(Pending &entry, bool updated, qint64 nowMs, qint64 intervalMs)
{
    while (!entry.lineTimesMs.isEmpty() && nowMs - entry.lineTimesMs.front() >= intervalMs)
        entry.lineTimesMs.removeFirst();
    if (entry.lineTimesMs.size() >= (updated ? updatedLinesPerInterval : 1))
        return false;
    if (updated)
        return true;
    while (!lineTimesMs.isEmpty() && nowMs - lineTimesMs.front() >= intervalMs)
        lineTimesMs.removeFirst();
    return lineTimesMs.size() < MaxLinesPerInterval;
}

void AddressLines::forgetOld(qint64 nowMs, qint64 intervalMs)
{
    // Addresses quiet for ten intervals are forgotten with what they still
    // had to report, so that the table stays small.
    if (nowMs - lastSweepMs < intervalMs)
        return;
    lastSweepMs = nowMs;
    for (auto it = addresses.begin(); it != addresses.end();) {
        if (nowMs - it->lastEventMs < 10 * intervalMs) {
            ++it;
            continue;
        }
        waiting.first -= it->counts.first;
        waiting.second -= it->counts.second;
        if (it->counts.first + it->counts.second > 0)
            --waitingAddresses;
        it = addresses.erase(it);
    }
}

bool AddressLines::note(quint32 address, bool second, bool updated, Line *line)
{
    const qint64 nowMs = clock.elapsed();
    const qint64 intervalMs = Timing::ms(nominalIntervalMs);
    forgetOld(nowMs, intervalMs);
    Pending &entry = addresses[address];
    if (entry.counts.first + entry.counts.second == 0)
        ++waitingAddresses;
    entry.lastEventMs = nowMs;
    ++(second ? entry.counts.second : entry.counts.first);
    ++(second ? waiting.second : waiting.first);
    if (!mayWriteLine(entry, updated, nowMs, intervalMs))
        return false;
    waiting.first -= entry.counts.first;
    waiting.second -= entry.counts.second;
    --waitingAddresses;
    *line = {entry.counts, waiting, waitingAddresses};
    entry.counts = {};
    entry.lineTimesMs.append(nowMs);
    if (!updated)
        lineTimesMs.append(nowMs);
    return true;
}

void AdmissionReport::note(quint32 address, Outcome outcome, bool updated)
{
    AddressLines::Line line;
    if (!lines.note(address, outcome == Outcome::Evicted, updated, &line))
        return;
    qDebug().noquote() << QStringLiteral(
                              "Firmware server: every slot taken; %1: %2 connections refused, "
                              "%3 closed to make room, since its last report; not reported yet: "
                              "%4 refused and %5 closed from %6 other addresses")
                              .arg(QHostAddress(address).toString())
                              .arg(line.own.first)
                              .arg(line.own.second)
                              .arg(line.waiting.first)
                              .arg(line.waiting.second)
                              .arg(line.waitingAddresses);
}

void ConnectionReport::note(quint32 address, quint16 port, bool updated, const QString &failure)
{
    AddressLines::Line line;
    if (!lines.note(address, !failure.isEmpty(), updated, &line))
        return;
    const QString peer = QHostAddress(address).toString();
    qDebug().noquote() << QStringLiteral("Firmware server: connection from %1:%2%3; %4 "
                                         "connections from %1 since its last line (%5 not "
                                         "taken); not reported yet: %6 connections (%7 not "
                                         "taken) from %8 other addresses")
                              .arg(peer)
                              .arg(port)
                              .arg(failure.isEmpty()
                                       ? QString()
                                       : QStringLiteral(" not taken (%1)").arg(failure))
                              .arg(line.own.first + line.own.second)
                              .arg(line.own.second)
                              .arg(line.waiting.first + line.waiting.second)
                              .arg(line.waiting.second)
                              .arg(line.waitingAddresses);
}

void RequestReport::note(quint32 address, bool updated, bool failed, const QString &outcome)
{
    AddressLines::Line line;
    if (!lines.note(address, failed, updated, &line))
        return;
    // In one pass: a "%1" in what the host sent stays as it is.
    const auto number = [](int n) { return QString::number(n); };
    qDebug().noquote() << QStringLiteral(
                              "Firmware server: request from %1, %2; %3 requests from %1 "
                              "since its last line (%4 not served); not reported yet: "
                              "%5 requests (%6 not served) from %7 other addresses")
                              .arg(QHostAddress(address).toString(), outcome,
                                   number(line.own.first + line.own.second),
                                   number(line.own.second),
                                   number(line.waiting.first + line.waiting.second),
                                   number(line.waiting.second), number(line.waitingAddresses));
}

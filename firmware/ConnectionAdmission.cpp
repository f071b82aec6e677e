#include "firmware/ConnectionAdmission.h"

#include "app/base/Timing.h"

#include <QDebug>
#include <QHostAddress>

#include <algorithm>

namespace {
// The index among `holders` that passes `eligible` with the largest `rank`,
// the oldest among equals; -1 when none passes.
template <typename Eligible, typename Rank>
int best(const QList<SlotHolder> &holders, Eligible eligible, Rank rank)
{
    int chosen = -1;
    for (int i = 0; i < holders.size(); ++i) {
        if (!eligible(holders[i]))
            continue;
        if (chosen < 0 || rank(holders[i]) > rank(holders[chosen]) ||
            (rank(holders[i]) == rank(holders[chosen]) &&
             holders[i].openMs > holders[chosen].openMs))
            chosen = i;
    }
    return chosen;
}
} // namespace

int chooseEvicted(const QList<SlotHolder> &holders, quint32 newcomer, qint64 graceMs,
                  const std::function<bool(quint32)> &updated)
{
    QHash<quint32, bool> isUpdated;
    const auto updatedAddress = [&](quint32 address) {
        const auto known = isUpdated.constFind(address);
        return known != isUpdated.cend() ? *known : *isUpdated.insert(address, updated(address));
    };
    QHash<quint32, int> held, plainTransfers;
    int largest = 0;
    for (const SlotHolder &holder : holders) {
        largest = std::max(largest, ++held[holder.peer]);
        if (holder.transfer && !updatedAddress(holder.peer))
            ++plainTransfers[holder.peer];
    }
    const bool fromUpdated = updatedAddress(newcomer);
    const int mine = held.value(newcomer);
    const auto aged = [graceMs](const SlotHolder &holder) { return holder.openMs >= graceMs; };
    const auto connections = [&](const SlotHolder &holder) { return held.value(holder.peer); };
    const auto plainTransfer = [&](const SlotHolder &holder) {
        return aged(holder) && holder.transfer && !updatedAddress(holder.peer);
    };

    const int incomplete = best(
        holders, [&](const SlotHolder &h) { return aged(h) && !h.headComplete && !h.transfer; },
        connections);
    if (incomplete >= 0 && (fromUpdated || mine <= connections(holders[incomplete]) - 2))
        return incomplete;
    if (fromUpdated) {
        const int transfer = best(holders, plainTransfer, [&](const SlotHolder &holder) {
            return plainTransfers.value(holder.peer);
        });
        if (transfer >= 0)
            return transfer;
    }
    if (mine <= largest - 2)
        return best(
            holders,
            [&](const SlotHolder &holder) {
                return plainTransfer(holder) && connections(holder) == largest;
            },
            [](const SlotHolder &) { return 0; });
    return -1;
}

bool AdmissionReport::mayWriteLine(const Pending &entry, qint64 nowMs, qint64 intervalMs)
{
    if (entry.lastLineMs >= 0 && nowMs - entry.lastLineMs < intervalMs)
        return false;
    while (!lineTimesMs.isEmpty() && nowMs - lineTimesMs.front() >= intervalMs)
        lineTimesMs.removeFirst();
    return lineTimesMs.size() < MaxLinesPerInterval;
}

void AdmissionReport::forgetOld(qint64 nowMs, qint64 intervalMs)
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
        waitingRefused -= it->refused;
        waitingEvicted -= it->evicted;
        if (it->refused + it->evicted > 0)
            --waitingAddresses;
        it = addresses.erase(it);
    }
}

void AdmissionReport::note(quint32 address, Outcome outcome)
{
    const qint64 nowMs = clock.elapsed();
    const qint64 intervalMs = Timing::ms(nominalIntervalMs);
    forgetOld(nowMs, intervalMs);
    Pending &entry = addresses[address];
    if (entry.refused + entry.evicted == 0)
        ++waitingAddresses;
    entry.lastEventMs = nowMs;
    if (outcome == Outcome::Refused) {
        ++entry.refused;
        ++waitingRefused;
    } else {
        ++entry.evicted;
        ++waitingEvicted;
    }
    if (!mayWriteLine(entry, nowMs, intervalMs))
        return;
    waitingRefused -= entry.refused;
    waitingEvicted -= entry.evicted;
    --waitingAddresses;
    qDebug().noquote() << QStringLiteral(
                              "Firmware server: every slot taken; %1: %2 connections refused, "
                              "%3 closed to make room, since its last report; not reported yet: "
                              "%4 refused and %5 closed from %6 other addresses")
                              .arg(QHostAddress(address).toString())
                              .arg(entry.refused)
                              .arg(entry.evicted)
                              .arg(waitingRefused)
                              .arg(waitingEvicted)
                              .arg(waitingAddresses);
    entry.refused = 0;
    entry.evicted = 0;
    entry.lastLineMs = nowMs;
    lineTimesMs.append(nowMs);
}

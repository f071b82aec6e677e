#include "firmware/ConnectionAdmission.h"

#include "app/base/Timing.h"

#include <QDebug>
#include <QHostAddress>

#include <algorithm>
#include <initializer_list>
#include <vector>

namespace {
// Where a connection stands when a newcomer needs its slot.
enum class Standing
{
    WithinShare, // a whole head among the oldest of its share
    Awaited,     // no whole head yet, among the youngest its share has room for
    Beyond,      // anything else of an address being updated
    Plain        // of an address not being updated
};

bool wholeHead(const SlotHolder &holder)
{
    return holder.headComplete || holder.transfer;
}

// Each holder's standing, with `share` asked once per address. `wholeHeads`
// gets the connections with a whole head of each address being updated.
std::vector<Standing> standings(const QList<SlotHolder> &holders,
                                const std::function<int(quint32)> &shareOf,
                                QHash<quint32, int> *wholeHeads)
{
    std::vector<Standing> result(size_t(holders.size()), Standing::Plain);
    QList<int> oldestFirst, youngestFirst;
    for (int i = 0; i < holders.size(); ++i)
        if (shareOf(holders[i].peer) > 0)
            (wholeHead(holders[i]) ? oldestFirst : youngestFirst).append(i);
    std::stable_sort(oldestFirst.begin(), oldestFirst.end(),
                     [&](int a, int b) { return holders[a].ageMs > holders[b].ageMs; });
    std::stable_sort(youngestFirst.begin(), youngestFirst.end(),
                     [&](int a, int b) { return holders[a].ageMs < holders[b].ageMs; });
    for (int i : std::as_const(oldestFirst)) {
        const quint32 peer = holders[i].peer;
        result[size_t(i)] =
            (*wholeHeads)[peer]++ < shareOf(peer) ? Standing::WithinShare : Standing::Beyond;
    }
    QHash<quint32, int> awaiting;
    for (int i : std::as_const(youngestFirst)) {
        const quint32 peer = holders[i].peer;
        result[size_t(i)] = awaiting[peer]++ < shareOf(peer) - wholeHeads->value(peer)
                                ? Standing::Awaited
                                : Standing::Beyond;
    }
    return result;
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
    QHash<quint32, int> wholeHeads;
    const std::vector<Standing> standing = standings(holders, shareOf, &wholeHeads);
    const auto is = [&](int i, Standing s) { return standing[size_t(i)] == s; };
    const auto outside = [&](int i) { return is(i, Standing::Beyond) || is(i, Standing::Plain); };
    // What each address holds outside the shares.
    QHash<quint32, int> held;
    int largest = 0;
    for (int i = 0; i < holders.size(); ++i)
        if (outside(i))
            largest = std::max(largest, ++held[holders[i].peer]);
    const auto heldBy = [&](int i) { return held.value(holders[i].peer); };
    const auto own = [&](int i) { return holders[i].peer == newcomer; };
    const auto aged = [&](int i) { return holders[i].ageMs >= graceMs; };
    const auto headless = [&](int i) { return !wholeHead(holders[i]); };
    const auto transfer = [&](int i) { return holders[i].transfer; };

    // The index that passes `eligible` with the largest `rank`, the oldest
    // among equals; -1 when none passes.
    const auto pick = [&](auto eligible, auto rank) {
        int chosen = -1;
        for (int i = 0; i < holders.size(); ++i)
            if (eligible(i) &&
                (chosen < 0 || rank(i) > rank(chosen) ||
                 (rank(i) == rank(chosen) && holders[i].ageMs > holders[chosen].ageMs)))
                chosen = i;
        return chosen;
    };
    const auto oldest = [](int) { return 0; };
    // Of the address holding the most outside the shares, one without a
    // whole head first.
    const auto largestHeadlessFirst = [&](int i) { return 2 * heldBy(i) + int(headless(i)); };
    const int mine = held.value(newcomer);
    // Of an address holding at least two more outside the shares.
    const auto twoMore = [&](int i) { return i >= 0 && mine <= heldBy(i) - 2 ? i : -1; };
    const auto firstChosen = [](std::initializer_list<int> choices) {
        const auto chosen =
            std::find_if(choices.begin(), choices.end(), [](int i) { return i >= 0; });
        return chosen != choices.end() ? *chosen : -1;
    };

    using S = Standing;
    if (wholeHeads.value(newcomer) < shareOf(newcomer))
        return firstChosen({
            pick([&](int i) { return own(i) && is(i, S::Beyond) && headless(i); }, oldest), // (1)
            pick([&](int i) { return is(i, S::Plain); }, largestHeadlessFirst),             // (2)
            pick([&](int i) { return !own(i) && is(i, S::Beyond); }, largestHeadlessFirst), // (3)
        });
    return firstChosen({
        twoMore(pick([&](int i) { return outside(i) && aged(i) && headless(i); }, heldBy)), // (a)
        twoMore(pick(
            [&](int i) { return outside(i) && aged(i) && transfer(i) && heldBy(i) == largest; },
            oldest)), // (c)
    });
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

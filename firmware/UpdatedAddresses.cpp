/*
 * Keeps a process-wide count of running updates per IPv4 address in one hash guarded by one mutex.
 * begin() and end() parse the text, then raise or lower the count, and an address is dropped when
 * it reaches zero. Every reader takes the same lock, so any thread may call any of these.
 */
#include "firmware/UpdatedAddresses.h"

#include "app/base/Ipv4.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>

namespace {
QMutex tableLock;
// How many updates hold each address.
QHash<quint32, int> holders;
} // namespace

void UpdatedAddresses::begin(const QString &text)
{
    quint32 address = 0;
    if (!Ipv4::parseAddress(text, &address))
        return;
    QMutexLocker guard(&tableLock);
    ++holders[address];
}

void UpdatedAddresses::end(const QString &text)
{
    quint32 address = 0;
    if (!Ipv4::parseAddress(text, &address))
        return;
    QMutexLocker guard(&tableLock);
    const auto held = holders.find(address);
    // Already forgotten when the server stopped first.
    if (held != holders.end() && --held.value() <= 0)
        holders.erase(held);
}

bool UpdatedAddresses::contains(quint32 address)
{
    QMutexLocker guard(&tableLock);
    return holders.contains(address);
}

int UpdatedAddresses::updates(quint32 address)
{
    QMutexLocker guard(&tableLock);
    // value() gives 0 for an address that is not held.
    return holders.value(address);
}

void UpdatedAddresses::clear()
{
    QMutexLocker guard(&tableLock);
    holders.clear();
}

int UpdatedAddresses::count()
{
    QMutexLocker guard(&tableLock);
    return int(holders.size());
}

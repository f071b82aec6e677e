#include "request/command/PromisedAddresses.h"

#include "app/base/Ipv4.h"
#include "app/base/TableText.h"

#include <QList>
#include <QMutexLocker>

std::shared_ptr<PromisedAddresses> PromisedAddresses::program()
{
    static const std::shared_ptr<PromisedAddresses> record = std::make_shared<PromisedAddresses>();
    return record;
}

bool PromisedAddresses::promise(quint32 address, const Holder &holder)
{
    QMutexLocker lock(&mutex);
    const auto it = holders.constFind(address);
    if (it != holders.cend() && !(it->kept && it->deviceId == holder.deviceId))
        return false;
    holders.insert(address, holder);
    return true;
}

void PromisedAddresses::release(quint32 address, int deviceId)
{
    QMutexLocker lock(&mutex);
    const auto it = holders.constFind(address);
    if (it != holders.cend() && it->deviceId == deviceId)
        holders.erase(it);
}

void PromisedAddresses::keep(quint32 address, int deviceId)
{
    QMutexLocker lock(&mutex);
    const auto it = holders.find(address);
    if (it != holders.end() && it->deviceId == deviceId)
        it->kept = true;
}

void PromisedAddresses::releaseKeptOf(int deviceId, quint32 address)
{
    QMutexLocker lock(&mutex);
    for (auto it = holders.begin(); it != holders.end();) {
        if (it->kept && it->deviceId == deviceId && it.key() != address)
            it = holders.erase(it);
        else
            ++it;
    }
}

void PromisedAddresses::clear()
{
    QMutexLocker lock(&mutex);
    holders.clear();
}

void PromisedAddresses::setRowReader(RowReader reader)
{
    QMutexLocker lock(&mutex);
    rowReader = std::move(reader);
}

void PromisedAddresses::settleKept() const
{
    QList<QPair<quint32, int>> kept;
    RowReader reader;
    {
        QMutexLocker lock(&mutex);
        for (auto it = holders.cbegin(); it != holders.cend(); ++it)
            if (it->kept)
                kept.append({it.key(), it->deviceId});
        if (kept.isEmpty() || !rowReader)
            return;
        reader = rowReader;
    }
    // Read without the lock: the database has its own.
    QList<QPair<quint32, int>> settled;
    for (const auto &[address, deviceId] : std::as_const(kept)) {
        const Row row = reader(deviceId);
        quint32 at = 0;
        if (row.read && (!row.found || (Ipv4::parseAddress(row.address, &at) && at == address)))
            settled.append({address, deviceId});
    }
    QMutexLocker lock(&mutex);
    for (const auto &[address, deviceId] : std::as_const(settled)) {
        const auto it = holders.constFind(address);
        // Only the entry read: a move may have taken it over meanwhile.
        if (it != holders.cend() && it->kept && it->deviceId == deviceId)
            holders.erase(it);
    }
}

std::optional<PromisedAddresses::Holder> PromisedAddresses::holder(quint32 address) const
{
    settleKept();
    QMutexLocker lock(&mutex);
    const auto it = holders.constFind(address);
    if (it == holders.cend())
        return std::nullopt;
    return *it;
}

QHash<quint32, int> PromisedAddresses::deviceIds() const
{
    settleKept();
    QMutexLocker lock(&mutex);
    QHash<quint32, int> ids;
    for (auto it = holders.cbegin(); it != holders.cend(); ++it)
        ids.insert(it.key(), it->deviceId);
    return ids;
}

QString PromisedAddresses::refusal(quint32 address, int movingDeviceId) const
{
    const std::optional<Holder> held = holder(address);
    if (!held || (held->kept && held->deviceId == movingDeviceId))
        return QString();
    // One pass: a name holding "%2" is never filled again.
    return tableText(TextSection::ControllerModule, "AddressPromised")
        .arg(Ipv4::text(address), held->name, held->presentAddress);
}

QString PromisedAddresses::refusal(const QString &address, int movingDeviceId) const
{
    quint32 value = 0;
    if (!Ipv4::parseAddress(address, &value))
        return QString();
    return refusal(value, movingDeviceId);
}

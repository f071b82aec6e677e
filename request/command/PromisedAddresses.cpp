#include "request/command/PromisedAddresses.h"

#include "app/base/Ipv4.h"
#include "app/base/TableText.h"

#include <QMutexLocker>

bool PromisedAddresses::promise(quint32 address, const Holder &holder)
{
    QMutexLocker lock(&mutex);
    if (holders.contains(address))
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

void PromisedAddresses::clear()
{
    QMutexLocker lock(&mutex);
    holders.clear();
}

std::optional<PromisedAddresses::Holder> PromisedAddresses::holder(quint32 address) const
{
    QMutexLocker lock(&mutex);
    const auto it = holders.constFind(address);
    if (it == holders.cend())
        return std::nullopt;
    return *it;
}

QHash<quint32, int> PromisedAddresses::deviceIds() const
{
    QMutexLocker lock(&mutex);
    QHash<quint32, int> ids;
    for (auto it = holders.cbegin(); it != holders.cend(); ++it)
        ids.insert(it.key(), it->deviceId);
    return ids;
}

QString PromisedAddresses::refusal(quint32 address) const
{
    const std::optional<Holder> held = holder(address);
    if (!held)
        return QString();
    // One pass: a name holding "%2" is never filled again.
    return tableText(TextSection::ControllerModule, "AddressPromised")
        .arg(Ipv4::text(address), held->name, held->presentAddress);
}

QString PromisedAddresses::refusal(const QString &address) const
{
    quint32 value = 0;
    if (!Ipv4::parseAddress(address, &value))
        return QString();
    return refusal(value);
}

#include "discovery/icmp/FreeAddressSweep.h"

#include "app/base/Ipv4.h"

#include <QVector>

namespace FreeAddressSweep {

QStringList run(quint32 prefix, quint32 startOctet, quint32 endOctet, int count, int maxInFlight,
                IcmpProbers::Prober &prober, const std::function<bool(quint32)> &taken)
{
    enum State : char
    {
        Pending,
        Probing,
        Taken,
        Free
    };
    QVector<State> state(startOctet <= endOctet ? int(endOctet - startOctet + 1) : 0, Pending);
    int freeFound = 0;
    int probing = 0;
    quint32 n = startOctet;
    for (;;) {
        while (n <= endOctet && probing < maxInFlight && freeFound + probing < count) {
            const int index = int(n - startOctet);
            if (n == 0 || n == 1 || n == 255 || (taken && taken(prefix | n))) {
                state[index] = Taken;
            } else {
                state[index] = Probing;
                ++probing;
                prober.start(index, prefix | n);
            }
            ++n;
        }
        if (probing == 0)
            break;
        for (const auto &[index, answered] : prober.waitFinished()) {
            --probing;
            state[index] = answered ? Taken : Free;
            if (!answered)
                ++freeFound;
        }
    }
    QStringList freeAddresses;
    for (int i = 0; i < state.size() && freeAddresses.size() < count; ++i)
        if (state[i] == Free)
            freeAddresses << Ipv4::text(prefix | (startOctet + quint32(i)));
    return freeAddresses;
}

} // namespace FreeAddressSweep

#pragma once

#include <QString>
#include <QtGlobal>

// This computer's route to one IPv4 address, as the kernel's own look-up
// gives it (what "ip route get" shows): asked afresh at every call over a
// netlink socket, so an address or route added a moment ago counts at once.
//
// The look-up is made as an unbound socket of this program is routed: once
// without a source to choose one, then again from that source, so that
// policy rules that select on the destination or the source decide as they
// do for its packets; rules that select on a firewall mark, a user or an
// incoming interface stay out of view.
struct KernelRoute
{
    bool found = false;    // false: no route, or one that refuses (unreachable, prohibit)
    QString interfaceName; // the interface packets leave by
    quint32 nextHop = 0;   // the router packets go to; 0 when the address is on the link
    quint32 source = 0;    // the kernel's choice of this computer's address, host order
    // The routing table entry that matched: its destination (host order) and
    // prefix length; -1 when the kernel did not say.
    quint32 destination = 0;
    int prefixLength = -1;
    // The route that matched is the default route (prefix length 0): it says
    // nothing of whether a router there serves the address.
    bool defaultRoute = false;
    bool local = false; // an address of this computer itself

    // The route to `address` (host byte order). `error` takes the reason when
    // none is found (the kernel's errno text, or a netlink fault).
    static KernelRoute lookUp(quint32 address, QString *error = nullptr);
};

// This computer's neighbour entry for one IPv4 address, as the kernel's
// table holds it now (what "ip neigh" shows), read over netlink: its state,
// the MAC address it gives, and how long ago the kernel last had it
// confirmed (an ARP answer), which tells an entry of a host that answered
// just now from one that lingers after the host left.
struct KernelNeighbour
{
    bool found = false;
    quint16 state = 0;          // the kernel's NUD_* bits
    QString mac;                // 12 lower-case hex digits; empty when it has none
    qint64 confirmedAgoMs = -1; // -1 when the kernel did not say

    // Whether the entry holds a MAC address the kernel believes in now or
    // believed in lately (REACHABLE, STALE, DELAY, PROBE, PERMANENT, NOARP).
    bool complete() const;
    // Whether it is settled: complete and not waiting for a check
    // (REACHABLE, PERMANENT, NOARP), or failed, or gone.
    bool settled() const;
    // Whether the kernel holds it as confirmed now (REACHABLE): it had an
    // answer from that MAC address within its reachable time (15 to 45 s
    // with the defaults), and sends to it without asking again until then.
    bool reachable() const;

    static KernelNeighbour lookUp(quint32 address);
};

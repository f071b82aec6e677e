#pragma once

#include <QList>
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
    quint32 nextHop = 0;   // the router packets go to; 0 when none or not an IPv4 address
    // A router known by its IPv6 address only (an IPv4 route "via inet6
    // fe80::1", Linux 5.2 and later): its text ("fe80::1"); empty for none.
    // Its IPv4 address is unknown, so `nextHop` stays 0: ask throughRouter()
    // whether the address is behind a router, never nextHop alone.
    QString nextHopIpv6;
    quint32 source = 0; // the kernel's choice of this computer's address, host order
    // The routing table entry that matched: its destination (host order) and
    // prefix length; -1 when the kernel did not say.
    quint32 destination = 0;
    int prefixLength = -1;
    // The route that matched is the default route (prefix length 0): it says
    // nothing of whether a router there serves the address.
    bool defaultRoute = false;
    bool local = false; // an address of this computer itself

    // The routing table entry that matched, as "ip route get fibmatch" shows
    // it (Linux 4.13 and later): what tells two addresses reached by one
    // entry with several next hops (multipath) from two entries, whichever
    // next hop the kernel's hash chose for each. `entryKnown` is false when
    // the kernel did not say; the fields then mean nothing.
    struct NextHop
    {
        quint32 gateway = 0; // host order; 0 for a next hop on the link or an IPv6 router
        int interfaceIndex = 0;
        QString interfaceName;
        QString gatewayIpv6; // a router known by its IPv6 address only; empty for none

        bool router() const { return gateway != 0 || !gatewayIpv6.isEmpty(); }
        // "10.77.0.254" or "fe80::1"; empty for a next hop on the link.
        QString routerText() const;
    };
    bool entryKnown = false;
    quint32 table = 0;
    quint32 metric = 0;
    quint8 tos = 0;
    quint32 nextHopGroup = 0;     // the nexthop object's id ("nhid"), 0 for none
    quint32 entrySource = 0;      // the entry's own source ("src"), 0 when it names none
    QList<NextHop> entryNextHops; // every next hop of the entry, one for a plain route

    // Whether packets to the address go to a router (an IPv4 or an IPv6
    // one) rather than to the address itself on the link.
    bool throughRouter() const { return nextHop != 0 || !nextHopIpv6.isEmpty(); }
    // The router the look-up chose, "10.77.0.254" or "fe80::1"; empty for none.
    QString routerText() const;
    // Whether the entry has more than one next hop: the kernel's hash then
    // picks one per flow, so a flow of this program may take any of them.
    // A nexthop object whose next hops the kernel does not list
    // (nexthop_compat_mode off) counts: it may be such a group.
    bool multipath() const
    {
        return entryKnown &&
               (entryNextHops.size() > 1 || (nextHopGroup != 0 && entryNextHops.isEmpty()));
    }
    // Whether every next hop of the entry is on the link of `interfaceName`
    // (no router, that interface): only then does every flow to an address
    // under it go there, whichever next hop one look-up showed. True when
    // the kernel did not name the entry (before 4.13): the look-up then
    // stands for it. False for a nexthop object whose next hops the kernel
    // does not list (nexthop_compat_mode off): it may be a group with a
    // router in it.
    bool onLinkOnly(const QString &interfaceName) const;
    // Whether `other` matched the same entry: the same table, destination,
    // prefix length, type of service, metric, nexthop object and set of
    // next hops (gateway, IPv4 or IPv6, and interface each).
    bool sameEntry(const KernelRoute &other) const;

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
    // Whether the kernel sends to its MAC address without ever asking
    // (PERMANENT, set by hand, or NOARP): whoever answers ARP for the
    // address, this computer's packets go there.
    bool pinned() const;

    static KernelNeighbour lookUp(quint32 address);
};

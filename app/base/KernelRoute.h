#pragma once

#include <QString>
#include <QtGlobal>

// This computer's route to one IPv4 address, as the kernel's own look-up
// gives it (what "ip route get" shows): asked afresh at every call over a
// netlink socket, so an address or route added a moment ago counts at once.
//
// The look-up is made as an unbound socket of this program would be routed:
// no source address, firewall mark or user is given, so policy rules that
// select on those stay out of view (the main table and any rule that selects
// on the destination alone decide).
struct KernelRoute
{
    bool found = false;    // false: no route, or one that refuses (unreachable, prohibit)
    QString interfaceName; // the interface packets leave by
    quint32 nextHop = 0;   // the router packets go to; 0 when the address is on the link
    quint32 source = 0;    // the kernel's choice of this computer's address, host order
    // The route that matched is the default route (prefix length 0): it says
    // nothing of whether a router there serves the address.
    bool defaultRoute = false;
    bool local = false; // an address of this computer itself

    // The route to `address` (host byte order). `error` takes the reason when
    // none is found (the kernel's errno text, or a netlink fault).
    static KernelRoute lookUp(quint32 address, QString *error = nullptr);
};

/*
 * Asks the Linux kernel over rtnetlink sockets how it routes one IPv4 address and what its
 * neighbour cache holds for one. KernelRoute::lookUp sends up to three RTM_GETROUTE requests
 * through ask: the route as used, the same route again from the source the kernel chose, and the
 * routing table entry that matched. It fills a KernelRoute from those answers, which sameEntry and
 * onLinkOnly then compare and judge. KernelNeighbour::lookUp dumps the IPv4 neighbour table and
 * keeps the entry of one address, whose NUD state bits the four predicates read. Each request
 * opens its own socket with a bounded receive wait and closes it before returning.
 */
#include "app/base/KernelRoute.h"

#include "app/base/Ipv4.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstddef>
#include <cstring>

#include <linux/neighbour.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <QByteArray>

namespace {

// Split into seconds and microseconds for SO_RCVTIMEO in both look-ups: 1000 gives {1, 0}, so a
// silent kernel ends a recv after one second instead of blocking.
constexpr int kReplyWaitMs = 1000; // the kernel answers at once; a bound all the same

// One decoded RTM_NEWROUTE reply, addresses in host byte order. ok is set only when a reply
// carrying the request's sequence number was a route; otherwise error holds a positive errno, or 0
// when no such route message came.
struct RouteAnswer
{
    bool ok = false;
    int error = 0;
    unsigned char type = 0;
    unsigned char prefixLength = 0;
    int outputInterface = 0;
    quint32 gateway = 0;
    QString gatewayIpv6; // RTA_VIA's IPv6 router
    quint32 source = 0;
    quint32 destination = 0;
    quint32 table = 0;
    quint32 metric = 0;
    unsigned char tos = 0;
    quint32 nextHopGroup = 0;
    // Without RTA_MULTIPATH this holds one hop built from the gateway, IPv6 router and interface,
    // and stays empty when the reply named none of them.
    QList<KernelRoute::NextHop> nextHops; // RTA_MULTIPATH's, or the one of RTA_GATEWAY/RTA_OIF
};

// The router of an RTA_VIA attribute (a family, then the address): the
// kernel names an IPv4 route's router by it when it has an IPv6 address
// only (an IPv4 one comes as RTA_GATEWAY; taken here all the same).
void readVia(const rtattr *attribute, quint32 *gateway, QString *gatewayIpv6)
{
    // The address length is the payload minus the offset of the address inside rtvia; a negative
    // length means the attribute cannot even hold the family, and the outputs stay as they were.
    const int length = int(RTA_PAYLOAD(attribute));
    const int addressLength = length - int(offsetof(rtvia, rtvia_addr));
    if (addressLength < 0)
        return;
    const auto *via = static_cast<const rtvia *>(RTA_DATA(attribute));
    // Each family branch first checks that the full address fits, so a short address is ignored
    // rather than read past the attribute.
    if (via->rtvia_family == AF_INET6 && addressLength >= int(sizeof(in6_addr))) {
        char text[INET6_ADDRSTRLEN] = {};
        if (::inet_ntop(AF_INET6, via->rtvia_addr, text, sizeof text))
            *gatewayIpv6 = QString::fromLatin1(text);
    } else if (via->rtvia_family == AF_INET && addressLength >= int(sizeof(quint32))) {
        // Copied instead of cast because attribute data need not be aligned for quint32; ntohl
        // turns network order into host order.
        quint32 value = 0;
        std::memcpy(&value, via->rtvia_addr, sizeof value);
        *gateway = ntohl(value);
    }
}

// The next hops of an RTA_MULTIPATH attribute: one rtnexthop each, with its
// interface and, when it has one, its gateway.
QList<KernelRoute::NextHop> multipathNextHops(const rtattr *attribute)
{
    QList<KernelRoute::NextHop> hops;
    // length counts the payload bytes left. The loop stops once less than a header remains, or a
    // hop claims a length shorter than its header or longer than what remains, so a malformed hop
    // ends the list instead of being read beyond the payload.
    int length = int(RTA_PAYLOAD(attribute));
    for (auto *hop = static_cast<const rtnexthop *>(RTA_DATA(attribute));
         length >= int(sizeof(rtnexthop)) && hop->rtnh_len >= sizeof(rtnexthop) &&
         int(hop->rtnh_len) <= length;) {
        KernelRoute::NextHop next;
        next.interfaceIndex = hop->rtnh_ifindex;
        // The hop's own attributes follow its aligned header: for an rtnh_len of 16 and an 8-byte
        // header, 8 bytes remain, exactly one RTA_GATEWAY with a 4-byte address.
        int attributeLength = int(hop->rtnh_len) - int(RTNH_ALIGN(sizeof(rtnexthop)));
        for (auto *inner = reinterpret_cast<const rtattr *>(RTNH_DATA(hop));
             RTA_OK(inner, attributeLength); inner = RTA_NEXT(inner, attributeLength)) {
            if (inner->rta_type == RTA_GATEWAY && RTA_PAYLOAD(inner) >= sizeof(quint32)) {
                quint32 value = 0;
                std::memcpy(&value, RTA_DATA(inner), sizeof value);
                next.gateway = ntohl(value);
            } else if (inner->rta_type == RTA_VIA) {
                readVia(inner, &next.gateway, &next.gatewayIpv6);
            }
        }
        // A hop without RTA_GATEWAY or RTA_VIA is appended with gateway 0 and an empty IPv6 text:
        // it sends straight onto its interface.
        hops.append(next);
        // The next rtnexthop starts at the aligned length of this one, and the bytes left shrink
        // by the same step.
        const int step = int(RTNH_ALIGN(hop->rtnh_len));
        length -= step;
        hop = reinterpret_cast<const rtnexthop *>(reinterpret_cast<const char *>(hop) + step);
    }
    return hops;
}

// One RTM_GETROUTE request for `address`; `fibMatch` asks for the routing
// table entry that matched (its prefix length) instead of the route as used;
// `source` (host order, 0 for none) is the address the packets leave from.
RouteAnswer ask(quint32 address, bool fibMatch, quint32 source = 0)
{
    RouteAnswer answer;
    // A fresh socket per request; when it cannot be opened, errno is returned with ok false.
    const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0) {
        answer.error = errno;
        return answer;
    }
    timeval wait{kReplyWaitMs / 1000, (kReplyWaitMs % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);

    struct
    {
        nlmsghdr header;
        rtmsg message;
        char attributes[64];
    } request{};
    // The counter is shared by every call and raised atomically, so concurrent callers get
    // distinct numbers; replies carrying another number are skipped below.
    static quint32 sequence = 0;
    const quint32 number = __atomic_add_fetch(&sequence, 1, __ATOMIC_RELAXED);
    request.header.nlmsg_len = NLMSG_LENGTH(sizeof(rtmsg));
    request.header.nlmsg_type = RTM_GETROUTE;
    request.header.nlmsg_flags = NLM_F_REQUEST;
    request.header.nlmsg_seq = number;
    request.message.rtm_family = AF_INET;
    // A destination length of 32 asks for exactly this host address.
    request.message.rtm_dst_len = 32;
    // RTM_F_LOOKUP_TABLE: the table the entry was found in, not "main".
    request.message.rtm_flags = RTM_F_LOOKUP_TABLE | (fibMatch ? RTM_F_FIB_MATCH : 0);
    // RTA_DST goes right after the aligned header and rtmsg, and nlmsg_len grows by its aligned
    // length; the 64 spare bytes hold both 8-byte attributes.
    auto *destination = reinterpret_cast<rtattr *>(reinterpret_cast<char *>(&request) +
                                                   NLMSG_ALIGN(request.header.nlmsg_len));
    destination->rta_type = RTA_DST;
    destination->rta_len = RTA_LENGTH(sizeof(quint32));
    const quint32 wire = htonl(address);
    std::memcpy(RTA_DATA(destination), &wire, sizeof wire);
    request.header.nlmsg_len =
        NLMSG_ALIGN(request.header.nlmsg_len) + RTA_ALIGN(destination->rta_len);
    // A source of 0 adds no RTA_SRC. With one, rtm_src_len 32 makes the kernel look the route up
    // as it would for packets from that exact address.
    if (source != 0) {
        auto *from = reinterpret_cast<rtattr *>(reinterpret_cast<char *>(&request) +
                                                NLMSG_ALIGN(request.header.nlmsg_len));
        from->rta_type = RTA_SRC;
        from->rta_len = RTA_LENGTH(sizeof(quint32));
        const quint32 sourceWire = htonl(source);
        std::memcpy(RTA_DATA(from), &sourceWire, sizeof sourceWire);
        request.message.rtm_src_len = 32;
        request.header.nlmsg_len = NLMSG_ALIGN(request.header.nlmsg_len) + RTA_ALIGN(from->rta_len);
    }

    // A zeroed sockaddr_nl has port 0, which addresses the kernel itself.
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(fd, &request, request.header.nlmsg_len, 0, reinterpret_cast<sockaddr *>(&kernel),
                 sizeof kernel) < 0) {
        answer.error = errno;
        ::close(fd);
        return answer;
    }
    // Aligned so the nlmsghdr and rtmsg casts below are valid on the received bytes.
    alignas(nlmsghdr) char buffer[8192];
    for (;;) {
        const ssize_t received = ::recv(fd, buffer, sizeof buffer, 0);
        if (received < 0) {
            // The receive timeout surfaces as EAGAIN and is reported as ETIMEDOUT; ok stays false.
            answer.error = errno == EAGAIN ? ETIMEDOUT : errno;
            break;
        }
        int length = int(received);
        bool done = false;
        for (auto *header = reinterpret_cast<nlmsghdr *>(buffer); NLMSG_OK(header, length);
             header = NLMSG_NEXT(header, length)) {
            // Messages of another sequence are skipped, and recv repeats until one of this request
            // arrives.
            if (header->nlmsg_seq != number)
                continue;
            done = true;
            // The kernel reports errors as negative errno values; a non-negative code, the
            // acknowledgement 0 included, becomes EINVAL so the caller still sees a failure.
            if (header->nlmsg_type == NLMSG_ERROR) {
                const auto *fault = static_cast<const nlmsgerr *>(NLMSG_DATA(header));
                answer.error = fault->error < 0 ? -fault->error : EINVAL;
                break;
            }
            // done is already set, so a message of this sequence that is neither an error nor a
            // route ends the wait with ok false once the buffer is walked.
            if (header->nlmsg_type != RTM_NEWROUTE)
                continue;
            const auto *route = static_cast<const rtmsg *>(NLMSG_DATA(header));
            answer.ok = true;
            answer.type = route->rtm_type;
            answer.prefixLength = route->rtm_dst_len;
            // rtm_table has only eight bits; an RTA_TABLE attribute below overwrites it with the
            // full table number.
            answer.table = route->rtm_table;
            answer.tos = route->rtm_tos;
            bool multipath = false;
            int attributeLength = int(RTM_PAYLOAD(header));
            for (auto *attribute = RTM_RTA(route); RTA_OK(attribute, attributeLength);
                 attribute = RTA_NEXT(attribute, attributeLength)) {
                // The first four bytes are read only when the payload holds them; otherwise value
                // stays 0 for every case of the switch.
                quint32 value = 0;
                if (RTA_PAYLOAD(attribute) >= sizeof value)
                    std::memcpy(&value, RTA_DATA(attribute), sizeof value);
                switch (attribute->rta_type) {
                case RTA_OIF:
                    answer.outputInterface = int(value);
                    break;
                case RTA_GATEWAY:
                    answer.gateway = ntohl(value);
                    break;
                case RTA_VIA:
                    readVia(attribute, &answer.gateway, &answer.gatewayIpv6);
                    break;
                case RTA_PREFSRC:
                    answer.source = ntohl(value);
                    break;
                case RTA_DST:
                    answer.destination = ntohl(value);
                    break;
                case RTA_TABLE:
                    answer.table = value;
                    break;
                case RTA_PRIORITY:
                    answer.metric = value;
                    break;
                case RTA_NH_ID:
                    answer.nextHopGroup = value;
                    break;
                case RTA_MULTIPATH:
                    answer.nextHops = multipathNextHops(attribute);
                    multipath = true;
                    break;
                default:
                    break;
                }
            }
            // A hop is synthesized only when the reply named a gateway, an IPv6 router or an
            // interface; its interface name stays empty until lookUp resolves it.
            if (!multipath && (answer.gateway != 0 || !answer.gatewayIpv6.isEmpty() ||
                               answer.outputInterface > 0))
                answer.nextHops = {
                    {answer.gateway, answer.outputInterface, QString(), answer.gatewayIpv6}};
            // Only the first route message of this sequence is decoded.
            break;
        }
        if (done)
            break;
    }
    ::close(fd);
    return answer;
}

} // namespace

KernelRoute KernelRoute::lookUp(quint32 address, QString *error)
{
    KernelRoute route;
    RouteAnswer used = ask(address, false);
    // A socket of this program that connects without a bound address is
    // routed twice: once to choose its source, then again from that source,
    // so that policy rules selecting on the source ("from a.b.c.d") decide
    // as they do for its packets.
    quint32 chosenSource = 0;
    // The second look-up runs only for a unicast route with a preferred source. If it fails, the
    // first answer stands and chosenSource stays 0, so the entry look-up below is asked without a
    // source.
    if (used.ok && used.type == RTN_UNICAST && used.source != 0) {
        const RouteAnswer again = ask(address, false, used.source);
        if (again.ok) {
            chosenSource = used.source;
            used = again;
            // A second reply without RTA_PREFSRC keeps the source chosen by the first.
            if (used.source == 0)
                used.source = chosenSource;
        }
    }
    // Any route type other than unicast or local counts as no route; the error text comes from the
    // kernel's errno, or ENETUNREACH when the kernel gave none.
    if (!used.ok || (used.type != RTN_UNICAST && used.type != RTN_LOCAL)) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(used.error ? used.error : ENETUNREACH));
        return route;
    }
    route.found = true;
    route.local = used.type == RTN_LOCAL;
    route.nextHop = used.gateway;
    route.nextHopIpv6 = used.gatewayIpv6;
    route.source = used.source;
    // The same name buffer is reused for each next hop's interface below.
    char name[IF_NAMESIZE] = {};
    if (used.outputInterface > 0 && ::if_indextoname(unsigned(used.outputInterface), name))
        route.interfaceName = QString::fromLocal8Bit(name);
    // Asked with the same chosen source, so a policy rule selecting on the source matches the
    // entry as it does for the packets.
    const RouteAnswer matched = ask(address, true, chosenSource);
    if (matched.ok) {
        route.prefixLength = matched.prefixLength;
        // A default route gets destination 0, whatever address the kernel reports with it.
        route.destination = matched.prefixLength == 0 ? 0 : matched.destination;
    }
    route.defaultRoute = matched.ok && matched.prefixLength == 0;
    // Only an entry the kernel named as such: a kernel before 4.13 ignores
    // the flag and answers with the route as used (a /32 of the address,
    // no RTA_TABLE of its entry), which then matches no other address.
    if (matched.ok && (matched.type == RTN_UNICAST || matched.type == RTN_LOCAL)) {
        route.entryKnown = true;
        route.table = matched.table;
        route.metric = matched.metric;
        route.tos = matched.tos;
        route.nextHopGroup = matched.nextHopGroup;
        route.entrySource = matched.source;
        route.entryNextHops = matched.nextHops;
        // Names are resolved here; a hop whose index does not resolve keeps an empty interface
        // name.
        for (NextHop &hop : route.entryNextHops)
            if (hop.interfaceIndex > 0 && ::if_indextoname(unsigned(hop.interfaceIndex), name))
                hop.interfaceName = QString::fromLocal8Bit(name);
    }
    return route;
}

// Two routes share an entry only when both were found with a known entry, and table, destination,
// prefix length, TOS, metric, next-hop group and hop count all agree; the hops are then compared.
bool KernelRoute::sameEntry(const KernelRoute &other) const
{
    if (!found || !other.found || !entryKnown || !other.entryKnown || table != other.table ||
        destination != other.destination || prefixLength != other.prefixLength ||
        tos != other.tos || metric != other.metric || nextHopGroup != other.nextHopGroup ||
        entryNextHops.size() != other.entryNextHops.size())
        return false;
    // The kernel lists one entry's next hops in one order; compared as sets
    // all the same, each side's next hops among the other's.
    const auto within = [](const QList<NextHop> &some, const QList<NextHop> &all) {
        // Each hop of some must appear in all with the same gateway, IPv6 router and interface
        // index; checked in both directions with equal counts, as order is not compared.
        for (const NextHop &hop : some) {
            bool listed = false;
            for (const NextHop &other : all)
                listed = listed ||
                         (other.gateway == hop.gateway && other.gatewayIpv6 == hop.gatewayIpv6 &&
                          other.interfaceIndex == hop.interfaceIndex);
            if (!listed)
                return false;
        }
        return true;
    };
    return within(entryNextHops, other.entryNextHops) && within(other.entryNextHops, entryNextHops);
}

// An IPv6 router takes precedence over the IPv4 gateway; the null text means no router at all.
QString KernelRoute::NextHop::routerText() const
{
    if (!gatewayIpv6.isEmpty())
        return gatewayIpv6;
    return gateway != 0 ? Ipv4::text(gateway) : QString();
}

QString KernelRoute::routerText() const
{
    // A temporary NextHop carries the route's used next hop so that both classes print a router
    // the same way; its interface fields are not read.
    return NextHop{nextHop, 0, QString(), nextHopIpv6}.routerText();
}

// An entry the kernel did not name is judged by the look-ups alone and passes. Otherwise every
// listed hop must be no router and leave by interfaceName, so one hop on another interface makes
// the result false.
bool KernelRoute::onLinkOnly(const QString &interfaceName) const
{
    if (!entryKnown)
        return true;
    // A nexthop object whose next hops the kernel does not list
    // (nexthop_compat_mode off) may be a group with a router in it.
    if (nextHopGroup != 0 && entryNextHops.isEmpty())
        return false;
    for (const NextHop &hop : entryNextHops)
        if (hop.router() || hop.interfaceName != interfaceName)
            return false;
    return true;
}

// The NUD states are bit flags; complete needs a found entry with a link address in one of the
// states that hold a resolved address, which excludes INCOMPLETE and FAILED.
bool KernelNeighbour::complete() const
{
    return found && !mac.isEmpty() &&
           (state &
            (NUD_REACHABLE | NUD_STALE | NUD_DELAY | NUD_PROBE | NUD_PERMANENT | NUD_NOARP));
}

// Settled means no further resolution is under way: no entry, a final state, or NUD_NONE.
// INCOMPLETE, STALE, DELAY and PROBE are not settled.
bool KernelNeighbour::settled() const
{
    return !found || (state & (NUD_FAILED | NUD_REACHABLE | NUD_PERMANENT | NUD_NOARP)) ||
           state == NUD_NONE;
}

// Stricter than complete: only NUD_REACHABLE, confirmed within the kernel's reachable time,
// counts.
bool KernelNeighbour::reachable() const
{
    return found && !mac.isEmpty() && (state & NUD_REACHABLE);
}

// Pinned entries are complete ones marked PERMANENT or NOARP, which the kernel does not resolve
// again.
bool KernelNeighbour::pinned() const
{
    return complete() && (state & (NUD_PERMANENT | NUD_NOARP));
}

KernelNeighbour KernelNeighbour::lookUp(quint32 address)
{
    KernelNeighbour result;
    // Every failure returns the entry with found false; no error text is kept here.
    const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0)
        return result;
    timeval wait{kReplyWaitMs / 1000, (kReplyWaitMs % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    struct
    {
        nlmsghdr header;
        ndmsg message;
    } request{};
    static quint32 sequence = 0;
    const quint32 number = __atomic_add_fetch(&sequence, 1, __ATOMIC_RELAXED) | 0x40000000u;
    request.header.nlmsg_len = NLMSG_LENGTH(sizeof(ndmsg));
    request.header.nlmsg_type = RTM_GETNEIGH;
    // NLM_F_DUMP returns the whole IPv4 neighbour table, possibly over several datagrams ending
    // with NLMSG_DONE; the one address is picked out below.
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.header.nlmsg_seq = number;
    request.message.ndm_family = AF_INET;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(fd, &request, request.header.nlmsg_len, 0, reinterpret_cast<sockaddr *>(&kernel),
                 sizeof kernel) < 0) {
        ::close(fd);
        return result;
    }
    // Clock ticks of the cache's ages (USER_HZ).
    const long ticks = ::sysconf(_SC_CLK_TCK) > 0 ? ::sysconf(_SC_CLK_TCK) : 100;
    alignas(nlmsghdr) char buffer[32768];
    bool done = false;
    while (!done) {
        const ssize_t received = ::recv(fd, buffer, sizeof buffer, 0);
        // An error or the receive timeout ends the dump with whatever was matched so far.
        if (received <= 0)
            break;
        int length = int(received);
        for (auto *header = reinterpret_cast<nlmsghdr *>(buffer); NLMSG_OK(header, length);
             header = NLMSG_NEXT(header, length)) {
            if (header->nlmsg_seq != number)
                continue;
            if (header->nlmsg_type == NLMSG_DONE || header->nlmsg_type == NLMSG_ERROR) {
                done = true;
                break;
            }
            if (header->nlmsg_type != RTM_NEWNEIGH)
                continue;
            const auto *entry = static_cast<const ndmsg *>(NLMSG_DATA(header));
            if (entry->ndm_family != AF_INET)
                continue;
            int attributeLength = int(NLMSG_PAYLOAD(header, sizeof(ndmsg)));
            quint32 destination = 0;
            bool hasDestination = false;
            QByteArray mac;
            qint64 confirmedAgoMs = -1;
            for (auto *attribute = reinterpret_cast<rtattr *>(
                     reinterpret_cast<char *>(const_cast<ndmsg *>(entry)) +
                     NLMSG_ALIGN(sizeof(ndmsg)));
                 RTA_OK(attribute, attributeLength);
                 attribute = RTA_NEXT(attribute, attributeLength)) {
                const auto *data = static_cast<const char *>(RTA_DATA(attribute));
                const int size = int(RTA_PAYLOAD(attribute));
                if (attribute->rta_type == NDA_DST && size == 4) {
                    quint32 wire = 0;
                    std::memcpy(&wire, data, sizeof wire);
                    destination = ntohl(wire);
                    hasDestination = true;
                } else if (attribute->rta_type == NDA_LLADDR && size > 0) {
                    mac = QByteArray(data, size);
                } else if (attribute->rta_type == NDA_CACHEINFO &&
                           size >= int(sizeof(nda_cacheinfo))) {
                    nda_cacheinfo info{};
                    std::memcpy(&info, data, sizeof info);
                    // The cache's age comes in clock ticks: 250 ticks at 100 per second gives 2500
                    // ms since the last confirmation.
                    confirmedAgoMs = qint64(info.ndm_confirmed) * 1000 / ticks;
                }
            }
            // Entries of every interface arrive; when the address appears on several, the last one
            // in the dump is kept.
            if (!hasDestination || destination != address)
                continue;
            result.found = true;
            result.state = entry->ndm_state;
            // Only a six-byte address is kept, as twelve lowercase hex digits without separators;
            // any other length leaves the MAC empty, so complete() and reachable() are false.
            result.mac = mac.size() == 6 ? QString::fromLatin1(mac.toHex()) : QString();
            result.confirmedAgoMs = confirmedAgoMs;
        }
    }
    ::close(fd);
    return result;
}

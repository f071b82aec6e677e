#include "app/base/KernelRoute.h"

#include <cerrno>
#include <cstring>

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace {

constexpr int kReplyWaitMs = 1000; // the kernel answers at once; a bound all the same

struct RouteAnswer
{
    bool ok = false;
    int error = 0;
    unsigned char type = 0;
    unsigned char prefixLength = 0;
    int outputInterface = 0;
    quint32 gateway = 0;
    quint32 source = 0;
};

// One RTM_GETROUTE request for `address`; `fibMatch` asks for the routing
// table entry that matched (its prefix length) instead of the route as used.
RouteAnswer ask(quint32 address, bool fibMatch)
{
    RouteAnswer answer;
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
        char attributes[32];
    } request{};
    static quint32 sequence = 0;
    const quint32 number = __atomic_add_fetch(&sequence, 1, __ATOMIC_RELAXED);
    request.header.nlmsg_len = NLMSG_LENGTH(sizeof(rtmsg));
    request.header.nlmsg_type = RTM_GETROUTE;
    request.header.nlmsg_flags = NLM_F_REQUEST;
    request.header.nlmsg_seq = number;
    request.message.rtm_family = AF_INET;
    request.message.rtm_dst_len = 32;
    request.message.rtm_flags = fibMatch ? RTM_F_FIB_MATCH : 0;
    auto *destination = reinterpret_cast<rtattr *>(reinterpret_cast<char *>(&request) +
                                                   NLMSG_ALIGN(request.header.nlmsg_len));
    destination->rta_type = RTA_DST;
    destination->rta_len = RTA_LENGTH(sizeof(quint32));
    const quint32 wire = htonl(address);
    std::memcpy(RTA_DATA(destination), &wire, sizeof wire);
    request.header.nlmsg_len =
        NLMSG_ALIGN(request.header.nlmsg_len) + RTA_ALIGN(destination->rta_len);

    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(fd, &request, request.header.nlmsg_len, 0, reinterpret_cast<sockaddr *>(&kernel),
                 sizeof kernel) < 0) {
        answer.error = errno;
        ::close(fd);
        return answer;
    }
    alignas(nlmsghdr) char buffer[8192];
    for (;;) {
        const ssize_t received = ::recv(fd, buffer, sizeof buffer, 0);
        if (received < 0) {
            answer.error = errno == EAGAIN ? ETIMEDOUT : errno;
            break;
        }
        int length = int(received);
        bool done = false;
        for (auto *header = reinterpret_cast<nlmsghdr *>(buffer); NLMSG_OK(header, length);
             header = NLMSG_NEXT(header, length)) {
            if (header->nlmsg_seq != number)
                continue;
            done = true;
            if (header->nlmsg_type == NLMSG_ERROR) {
                const auto *fault = static_cast<const nlmsgerr *>(NLMSG_DATA(header));
                answer.error = fault->error < 0 ? -fault->error : EINVAL;
                break;
            }
            if (header->nlmsg_type != RTM_NEWROUTE)
                continue;
            const auto *route = static_cast<const rtmsg *>(NLMSG_DATA(header));
            answer.ok = true;
            answer.type = route->rtm_type;
            answer.prefixLength = route->rtm_dst_len;
            int attributeLength = int(RTM_PAYLOAD(header));
            for (auto *attribute = RTM_RTA(route); RTA_OK(attribute, attributeLength);
                 attribute = RTA_NEXT(attribute, attributeLength)) {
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
                case RTA_PREFSRC:
                    answer.source = ntohl(value);
                    break;
                default:
                    break;
                }
            }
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
    const RouteAnswer used = ask(address, false);
    if (!used.ok || (used.type != RTN_UNICAST && used.type != RTN_LOCAL)) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(used.error ? used.error : ENETUNREACH));
        return route;
    }
    route.found = true;
    route.local = used.type == RTN_LOCAL;
    route.nextHop = used.gateway;
    route.source = used.source;
    char name[IF_NAMESIZE] = {};
    if (used.outputInterface > 0 && ::if_indextoname(unsigned(used.outputInterface), name))
        route.interfaceName = QString::fromLocal8Bit(name);
    const RouteAnswer matched = ask(address, true);
    route.defaultRoute = matched.ok && matched.prefixLength == 0;
    return route;
}

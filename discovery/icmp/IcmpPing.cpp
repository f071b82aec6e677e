#include "discovery/icmp/IcmpPing.h"

#include "app/base/Ipv4.h"
#include "app/base/Timing.h"
#include "discovery/icmp/FreeAddressSweep.h"
#include "discovery/icmp/IcmpProbers.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QList>
#include <QMutex>
#include <QProcess>
#include <QStringList>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

std::atomic<quint32> requestCounter{1};
std::atomic<bool> rawSocketsAllowed{true};

QMutex observerMutex;
std::function<void(const QString &)> &sendObserver()
{
    static std::function<void(const QString &)> observer;
    return observer;
}

int openRawSocket()
{
    if (!rawSocketsAllowed.load()) {
        errno = EPERM;
        return -1;
    }
    return ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
}

void closeSocket(int fd)
{
    if (::close(fd) != 0)
        IcmpPing::reportSocketError("closesocket()");
}

// The first IPv4 address of a host name or dotted address.
bool resolve(const QString &host, sockaddr_in *address)
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_RAW;
    addrinfo *found = nullptr;
    const QByteArray name = host.trimmed().toUtf8();
    if (name.isEmpty() || ::getaddrinfo(name.constData(), nullptr, &hints, &found) != 0 || !found) {
        qDebug().noquote() << QStringLiteral("Host not found: %1").arg(host);
        return false;
    }
    *address = *reinterpret_cast<const sockaddr_in *>(found->ai_addr);
    address->sin_port = 0;
    ::freeaddrinfo(found);
    return true;
}

// Waits on `fd` until `deadline` for a reply from `target` to one of the
// requests `numbers` names; other datagrams are read and ignored. 1
// answered, 0 timed out or stopped, -1 the wait failed. `stopped`, when
// given, is read every StopCheckMs of the wait.
int awaitReply(int fd, quint32 target, const QList<quint16> &numbers, const QElapsedTimer &clock,
               qint64 deadline, int attempt, const std::function<bool()> &stopped = {})
{
    for (;;) {
        if (stopped && stopped())
            return 0;
        const qint64 left = deadline - clock.elapsed();
        if (left <= 0)
            return 0;
        const qint64 slice = stopped ? std::min<qint64>(left, IcmpPing::StopCheckMs) : left;
        const int ready = IcmpPing::waitForReadable(fd, int(slice));
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            IcmpPing::reportSocketError("select()");
            return -1;
        }
        if (ready == 0)
            continue; // the deadline or a stop is judged above
        IcmpPing::EchoReply reply;
        if (!IcmpPing::receiveEchoReply(fd, &reply))
            continue;
        if (reply.isEchoReply && reply.sender == target && reply.identifier == reply.sequence &&
            numbers.contains(reply.identifier)) {
            IcmpProbers::logReply(attempt, reply);
            return 1;
        }
    }
}

} // namespace

quint32 IcmpPing::tickCount()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return quint32(quint64(now.tv_sec) * 1000u + quint64(now.tv_nsec) / 1000000u);
}

quint32 IcmpPing::takeRequestNumber()
{
    return requestCounter.fetch_add(1);
}

int IcmpPing::sendEchoRequest(int socket, const sockaddr_in &destination, quint16 *number)
{
    const quint16 n = quint16(takeRequestNumber());
    if (number)
        *number = n;
    const QByteArray packet = buildEchoRequest(n, n, tickCount());
    notifySent(Ipv4::text(ntohl(destination.sin_addr.s_addr)));
    const ssize_t sent =
        ::sendto(socket, packet.constData(), size_t(packet.size()), 0,
                 reinterpret_cast<const sockaddr *>(&destination), sizeof destination);
    if (sent < 0) {
        reportSocketError("sendto()");
        return -1;
    }
    return int(sent);
}

int IcmpPing::waitForReadable(int socket, int timeoutMs)
{
    pollfd fd{socket, POLLIN, 0};
    return ::poll(&fd, 1, timeoutMs);
}

bool IcmpPing::receiveEchoReply(int socket, EchoReply *reply)
{
    uchar buffer[ReplyBufferSize];
    sockaddr_in from{};
    socklen_t length = sizeof from;
    const ssize_t got =
        ::recvfrom(socket, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr *>(&from), &length);
    if (got < 0) {
        reportSocketError("recvfrom()");
        return false;
    }
    *reply = IcmpWire::parseDatagram(buffer, got, ntohl(from.sin_addr.s_addr));
    return true;
}

void IcmpPing::reportSocketError(const char *call)
{
    qDebug().noquote() << QStringLiteral("%1 - WSAError: %2").arg(QLatin1String(call)).arg(errno);
}

void IcmpPing::setRawSocketsAllowed(bool allowed)
{
    rawSocketsAllowed.store(allowed);
}

void IcmpPing::notifySent(const QString &address)
{
    QMutexLocker locker(&observerMutex);
    if (sendObserver())
        sendObserver()(address);
}

void IcmpPing::setSendObserver(std::function<void(const QString &)> observer)
{
    QMutexLocker locker(&observerMutex);
    sendObserver() = std::move(observer);
}

bool IcmpPing::ping(const QString &host)
{
    return ping(host, EchoWaitMs);
}

bool IcmpPing::ping(const QString &host, int waitMs)
{
    return probe(host, waitMs) == Probe::Silent;
}

IcmpPing::Probe IcmpPing::probe(const QString &host, int waitMs)
{
    const int fd = openRawSocket();
    if (fd < 0) {
        reportSocketError("socket()");
        sockaddr_in target{};
        if (!resolve(host, &target))
            return Probe::Silent;
        const QString address = Ipv4::text(ntohl(target.sin_addr.s_addr));
        switch (IcmpProbers::programEchoOutcome(address, waitMs)) {
        case IcmpProbers::ProgramEcho::Answered:
            return Probe::Answered;
        case IcmpProbers::ProgramEcho::NotRun:
            return Probe::Unprobed;
        case IcmpProbers::ProgramEcho::Silent:
            break;
        }
        IcmpProbers::logTimeOut(host);
        return Probe::Silent;
    }

    bool silent = true;
    sockaddr_in target{};
    if (resolve(host, &target)) {
        quint16 number = 0;
        sendEchoRequest(fd, target, &number);
        QElapsedTimer clock;
        clock.start();
        const int outcome =
            awaitReply(fd, ntohl(target.sin_addr.s_addr), {number}, clock, Timing::ms(waitMs), 1);
        if (outcome == 0)
            IcmpProbers::logTimeOut(host);
        silent = outcome != 1;
    }
    closeSocket(fd);
    return silent ? Probe::Silent : Probe::Answered;
}

bool IcmpPing::echoAnswered(const QString &host, int attempts, int waitMs,
                            const std::function<bool()> &stopRequested)
{
    sockaddr_in target{};
    if (!resolve(host, &target))
        return false;
    const quint32 address = ntohl(target.sin_addr.s_addr);
    const auto stopped = [&stopRequested] { return stopRequested && stopRequested(); };
    const int fd = openRawSocket();
    if (fd < 0) {
        reportSocketError("socket()");
        // A program that cannot run heard nothing.
        for (int attempt = 0; attempt < attempts && !stopped(); ++attempt)
            if (IcmpProbers::programEchoOutcome(Ipv4::text(address), waitMs, stopped) ==
                IcmpProbers::ProgramEcho::Answered)
                return true;
        return false;
    }
    // One socket for every attempt: a late reply to an earlier request
    // still counts while a later one is awaited.
    QList<quint16> numbers;
    QElapsedTimer clock;
    clock.start();
    const qint64 each = Timing::ms(waitMs);
    int outcome = 0;
    for (int attempt = 1; attempt <= attempts && outcome == 0 && !stopped(); ++attempt) {
        quint16 number = 0;
        if (sendEchoRequest(fd, target, &number) > 0)
            numbers.append(number);
        outcome = awaitReply(fd, address, numbers, clock, attempt * each, attempt, stopped);
    }
    if (outcome == 0)
        IcmpProbers::logTimeOut(host);
    closeSocket(fd);
    return outcome == 1;
}

QString IcmpPing::getFreeIPList(const QString &first, const QString &last, int count,
                                const std::function<bool(quint32)> &taken, bool *unprobed)
{
    if (unprobed)
        *unprobed = false;
    quint32 from = 0;
    quint32 endOctet = 0;
    if (!Ipv4::parseAddress(first, &from) || !Ipv4::parseLastOctet(last, &endOctet)) {
        qDebug().noquote()
            << QStringLiteral("getFreeIPList: not an address range: %1 to %2").arg(first, last);
        return QString();
    }
    const quint32 prefix = from & 0xffffff00u;
    const quint32 startOctet = from & 0xffu;

    const int fd = openRawSocket();
    if (fd < 0)
        reportSocketError("socket()");
    std::unique_ptr<IcmpProbers::Prober> prober =
        fd >= 0 ? IcmpProbers::makeRawProber(fd, AttemptsPerAddress)
                : IcmpProbers::makeProgramProber(AttemptsPerAddress);
    const QStringList freeAddresses = FreeAddressSweep::run(prefix, startOctet, endOctet, count,
                                                            MaxProbesInFlight, *prober, taken);
    if (unprobed)
        *unprobed = prober->couldNotProbe();
    prober.reset();
    if (fd >= 0)
        closeSocket(fd);
    return freeAddresses.join(QLatin1Char('|'));
}

QVector<IcmpPing::EchoOutcome> IcmpPing::pingEach(const QStringList &hosts,
                                                  const std::function<bool()> &stopRequested)
{
    QVector<EchoOutcome> outcomes(hosts.size(), EchoOutcome::NotSent);
    const int fd = openRawSocket();
    if (fd < 0)
        reportSocketError("socket()");
    std::unique_ptr<IcmpProbers::Prober> prober =
        fd >= 0 ? IcmpProbers::makeRawProber(fd, 1) : IcmpProbers::makeProgramProber(1);
    int next = 0;
    int probing = 0;
    for (;;) {
        while (next < hosts.size() && probing < MaxProbesInFlight &&
               !(stopRequested && stopRequested())) {
            sockaddr_in target{};
            if (resolve(hosts[next], &target)) {
                prober->start(next, ntohl(target.sin_addr.s_addr));
                ++probing;
            } else {
                outcomes[next] = EchoOutcome::Silent; // as ping() answers a name that fails
            }
            ++next;
        }
        if (probing == 0)
            break;
        for (const auto &[index, answered] : prober->waitFinished()) {
            --probing;
            outcomes[index] = answered ? EchoOutcome::Answered : EchoOutcome::Silent;
        }
    }
    prober.reset();
    if (fd >= 0)
        closeSocket(fd);
    return outcomes;
}

bool IcmpPing::broadcastEcho(const QString &broadcastAddress, int requests)
{
    sockaddr_in target{};
    target.sin_family = AF_INET;
    quint32 address = 0;
    if (!Ipv4::parseAddress(broadcastAddress, &address))
        return true; // nothing to send to; not a socket problem
    target.sin_addr.s_addr = htonl(address);
    const int fd = openRawSocket();
    if (fd < 0) {
        reportSocketError("socket()");
        return false;
    }
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on);
    // The answers are only read away; their senders land in the neighbour
    // table.
    for (int i = 0; i < requests; ++i) {
        sendEchoRequest(fd, target, nullptr);
        QElapsedTimer clock;
        clock.start();
        const qint64 deadline = Timing::ms(EchoWaitMs);
        for (;;) {
            const qint64 left = deadline - clock.elapsed();
            if (left <= 0 || waitForReadable(fd, int(left)) <= 0)
                break;
            EchoReply ignored;
            receiveEchoReply(fd, &ignored);
        }
    }
    closeSocket(fd);
    return true;
}

void IcmpPing::pingBroadcast(const QString &address, int requests)
{
    // Only four decimal octets: "1.2.3" or "0x0a.0.0.1" would otherwise be
    // read in another way and the broadcast go to another network.
    quint32 host = 0;
    if (!Ipv4::parseAddress(address, &host)) {
        qDebug() << "pingBroadcast: not a dotted IPv4 address:" << address;
        return;
    }
    const QString target = Ipv4::text((host & 0xffffff00u) | 0xffu);
    if (broadcastEcho(target, requests))
        return;

    // No raw socket: the ping program, with a time limit.
    const int limitMs = Timing::ms(20000);
    // ping takes the deadline -w in whole seconds only ("0.04" is refused).
    const int waitSeconds = std::max(1, (Timing::ms(1000 * requests) + 999) / 1000);
    QProcess ping;
    ping.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    ping.setStandardOutputFile(QProcess::nullDevice());
    ping.start(QStringLiteral("ping"),
               {QStringLiteral("-b"), QStringLiteral("-n"), QStringLiteral("-c"),
                QString::number(requests), QStringLiteral("-w"), QString::number(waitSeconds),
                target});
    if (!ping.waitForStarted(limitMs)) {
        qDebug() << "pingBroadcast: ping did not start:" << ping.errorString();
        return;
    }
    if (!ping.waitForFinished(limitMs)) {
        ping.kill();
        ping.waitForFinished(1000);
    }
}

#include "discovery/IcmpPing.h"

#include "app/Ipv4.h"
#include "app/Timing.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QHash>
#include <QMutex>
#include <QProcess>
#include <QStringList>
#include <QVector>

#include <arpa/inet.h>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <ctime>
#include <limits>
#include <memory>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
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

void notifySend(const QString &address)
{
    QMutexLocker locker(&observerMutex);
    if (sendObserver())
        sendObserver()(address);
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

void writeReplyLine(int attempt, const IcmpPing::EchoReply &reply)
{
    qDebug().noquote() << QStringLiteral("Reply[%1] from: %2: bytes=%3 time=%4dms TTL=%5\n")
                              .arg(attempt)
                              .arg(Ipv4::text(reply.sender))
                              .arg(32)
                              .arg(IcmpPing::tickCount() - reply.tick)
                              .arg(reply.ttl);
}

void writeTimeOutLine(const QString &address)
{
    qDebug().noquote() << QStringLiteral("Request Timed Out for %1\n").arg(address);
}

// Without a raw socket: one echo through the ping program. True when it answered.
// A program that cannot run answers "reachable", as the raw path does when it
// cannot open its socket.
bool programEcho(const QString &address)
{
    notifySend(address);
    const int waitMs = Timing::ms(IcmpPing::EchoWaitMs);
    QProcess ping;
    ping.setStandardOutputFile(QProcess::nullDevice());
    ping.setStandardErrorFile(QProcess::nullDevice());
    ping.start(QStringLiteral("ping"),
               {QStringLiteral("-n"), QStringLiteral("-q"), QStringLiteral("-c"),
                QStringLiteral("1"), QStringLiteral("-W"), QString::number(waitMs / 1000.0),
                address});
    // The limit guards against a hung program; the wait itself is the -W above.
    const int limitMs = waitMs + 5000;
    if (!ping.waitForStarted(limitMs)) {
        qDebug() << "ping program did not start:" << ping.errorString();
        return true;
    }
    if (!ping.waitForFinished(limitMs)) {
        ping.kill();
        ping.waitForFinished(1000);
        return false;
    }
    return ping.exitStatus() == QProcess::NormalExit && ping.exitCode() == 0;
}

// Waits on `fd` until `deadline` for the reply numbered `number` from
// `target`; other datagrams are read and ignored. 1 answered, 0 timed out,
// -1 the wait failed.
int awaitReply(int fd, quint32 target, quint16 number, const QElapsedTimer &clock, qint64 deadline,
               int attempt)
{
    for (;;) {
        const qint64 left = deadline - clock.elapsed();
        if (left <= 0)
            return 0;
        const int ready = IcmpPing::waitForReadable(fd, int(left));
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            IcmpPing::reportSocketError("select()");
            return -1;
        }
        if (ready == 0)
            return 0;
        IcmpPing::EchoReply reply;
        if (!IcmpPing::receiveEchoReply(fd, &reply))
            continue;
        if (reply.isEchoReply && reply.sender == target && reply.identifier == number &&
            reply.sequence == number) {
            writeReplyLine(attempt, reply);
            return 1;
        }
    }
}

// --- the free-address sweep ---

// Runs the two attempts of many addresses at once and reports each address
// when both attempts are over.
class Prober
{
public:
    virtual ~Prober() = default;
    virtual void start(int index, quint32 address) = 0;
    // Blocks until at least one started address is over; (index, answered).
    virtual QVector<QPair<int, bool>> waitFinished() = 0;
};

// All probes on one raw socket, driven by one poll loop.
class RawProber : public Prober
{
public:
    explicit RawProber(int fd) : m_fd(fd)
    {
        // A whole /24 answers at once, and a raw socket also reads every other
        // ICMP datagram of the host: the default buffer can overflow and drop
        // answers while this thread is busy.
        const int bytes = 2 * 1024 * 1024;
        if (::setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &bytes, sizeof bytes) != 0)
            ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
        m_clock.start();
    }

    void start(int index, quint32 address) override
    {
        Probe probe;
        probe.index = index;
        probe.address = address;
        m_probes.insert(index, probe);
        send(m_probes[index]);
    }

    QVector<QPair<int, bool>> waitFinished() override
    {
        QVector<QPair<int, bool>> finished;
        while (finished.isEmpty() && !m_probes.isEmpty()) {
            qint64 nearest = std::numeric_limits<qint64>::max();
            for (const Probe &p : std::as_const(m_probes))
                nearest = std::min(nearest, p.deadline);
            const qint64 left = std::max<qint64>(0, nearest - m_clock.elapsed());
            const int ready = left > 0 ? IcmpPing::waitForReadable(m_fd, int(left)) : 0;
            if (ready < 0 && errno != EINTR) {
                // The wait failed: the attempts of every address end here.
                IcmpPing::reportSocketError("select()");
                for (const Probe &p : std::as_const(m_probes))
                    finished.append({p.index, p.answered});
                m_probes.clear();
                break;
            }
            // Every datagram that arrived is read before any deadline is
            // judged: a busy thread must not count an answer that is waiting
            // in the socket as a time-out.
            for (bool more = ready > 0; more; more = IcmpPing::waitForReadable(m_fd, 0) > 0) {
                IcmpPing::EchoReply reply;
                if (IcmpPing::receiveEchoReply(m_fd, &reply) && reply.isEchoReply &&
                    reply.identifier == reply.sequence) {
                    const auto owner = m_byNumber.constFind(reply.identifier);
                    if (owner != m_byNumber.constEnd() && m_probes.contains(*owner)) {
                        Probe &p = m_probes[*owner];
                        if (p.address == reply.sender && p.number == reply.identifier) {
                            writeReplyLine(p.attempt, reply);
                            p.answered = true;
                            endAttempt(p, &finished);
                        }
                    }
                }
            }
            const qint64 now = m_clock.elapsed();
            const QList<int> keys = m_probes.keys();
            for (int key : keys) {
                auto it = m_probes.find(key);
                if (it != m_probes.end() && it->deadline <= now) {
                    writeTimeOutLine(Ipv4::text(it->address));
                    endAttempt(*it, &finished);
                }
            }
        }
        return finished;
    }

private:
    struct Probe
    {
        int index = 0;
        quint32 address = 0;
        int attempt = 0;
        quint16 number = 0;
        qint64 deadline = 0;
        bool answered = false;
    };

    void send(Probe &p)
    {
        // Before the first attempt the probe owns no number; 0 may be another
        // probe's (the numbers wrap).
        if (p.attempt > 0)
            m_byNumber.remove(p.number);
        ++p.attempt;
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(p.address);
        IcmpPing::sendEchoRequest(m_fd, to, &p.number);
        m_byNumber.insert(p.number, p.index);
        p.deadline = m_clock.elapsed() + Timing::ms(IcmpPing::EchoWaitMs);
    }

    void endAttempt(Probe &p, QVector<QPair<int, bool>> *finished)
    {
        if (p.attempt < IcmpPing::AttemptsPerAddress) {
            send(p);
            return;
        }
        const int index = p.index;
        m_byNumber.remove(p.number);
        finished->append({index, p.answered});
        m_probes.remove(index);
    }

    int m_fd;
    QElapsedTimer m_clock;
    QHash<int, Probe> m_probes;
    QHash<quint16, int> m_byNumber;
};

// Without a raw socket: each address on a thread of its own that runs the
// ping program once per attempt.
class ProgramProber : public Prober
{
public:
    ~ProgramProber() override
    {
        for (std::thread &t : m_threads)
            t.join();
    }

    void start(int index, quint32 address) override
    {
        m_threads.emplace_back([this, index, address] {
            bool answered = false;
            for (int attempt = 1; attempt <= IcmpPing::AttemptsPerAddress; ++attempt) {
                if (programEcho(Ipv4::text(address)))
                    answered = true;
                else
                    writeTimeOutLine(Ipv4::text(address));
            }
            std::lock_guard<std::mutex> lock(m_mutex);
            m_finished.append({index, answered});
            m_changed.notify_all();
        });
    }

    QVector<QPair<int, bool>> waitFinished() override
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this] { return !m_finished.isEmpty(); });
        QVector<QPair<int, bool>> finished;
        finished.swap(m_finished);
        return finished;
    }

private:
    std::vector<std::thread> m_threads;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    QVector<QPair<int, bool>> m_finished;
};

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

quint16 IcmpPing::internetChecksum(const QByteArray &data)
{
    quint32 sum = 0;
    const auto *bytes = reinterpret_cast<const uchar *>(data.constData());
    int i = 0;
    // Words in memory order, as they go on the wire.
    for (; i + 1 < data.size(); i += 2) {
        quint16 word;
        std::memcpy(&word, bytes + i, 2);
        sum += word;
    }
    if (i < data.size())
        sum += bytes[i];
    sum = (sum >> 16) + (sum & 0xffff);
    sum += sum >> 16;
    return quint16(~sum);
}

QByteArray IcmpPing::buildEchoRequest(quint16 identifier, quint16 sequence, quint32 tick)
{
    QByteArray packet(RequestSize, '\0');
    auto *b = reinterpret_cast<uchar *>(packet.data());
    b[0] = 8; // echo request
    b[1] = 0;
    b[4] = uchar(identifier & 0xff);
    b[5] = uchar(identifier >> 8);
    b[6] = uchar(sequence & 0xff);
    b[7] = uchar(sequence >> 8);
    for (int i = 0; i < 4; ++i)
        b[12 + i] = uchar(tick >> (8 * i));
    for (int i = 0; i < 32; ++i)
        b[16 + i] = uchar(0x20 + i);
    const quint16 sum = internetChecksum(packet);
    std::memcpy(b + 2, &sum, 2);
    return packet;
}

int IcmpPing::sendEchoRequest(int socket, const sockaddr_in &destination, quint16 *number)
{
    const quint16 n = quint16(takeRequestNumber());
    if (number)
        *number = n;
    const QByteArray packet = buildEchoRequest(n, n, tickCount());
    notifySend(Ipv4::text(ntohl(destination.sin_addr.s_addr)));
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
    *reply = EchoReply();
    reply->sender = ntohl(from.sin_addr.s_addr);
    if (got < 20)
        return true;
    const int headerLength = (buffer[0] & 0x0f) * 4;
    reply->ttl = buffer[8];
    if (headerLength < 20 || got < headerLength + 16)
        return true;
    const uchar *icmp = buffer + headerLength;
    reply->isEchoReply = icmp[0] == 0 && icmp[1] == 0;
    reply->identifier = quint16(icmp[4] | (icmp[5] << 8));
    reply->sequence = quint16(icmp[6] | (icmp[7] << 8));
    reply->tick = quint32(icmp[12]) | (quint32(icmp[13]) << 8) | (quint32(icmp[14]) << 16) |
                  (quint32(icmp[15]) << 24);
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

void IcmpPing::setSendObserver(std::function<void(const QString &)> observer)
{
    QMutexLocker locker(&observerMutex);
    sendObserver() = std::move(observer);
}

bool IcmpPing::ping(const QString &host)
{
    const int fd = openRawSocket();
    if (fd < 0) {
        reportSocketError("socket()");
        sockaddr_in target{};
        if (!resolve(host, &target))
            return true;
        const QString address = Ipv4::text(ntohl(target.sin_addr.s_addr));
        if (programEcho(address))
            return false;
        writeTimeOutLine(host);
        return true;
    }

    bool silent = true;
    sockaddr_in target{};
    if (resolve(host, &target)) {
        quint16 number = 0;
        sendEchoRequest(fd, target, &number);
        QElapsedTimer clock;
        clock.start();
        const int outcome =
            awaitReply(fd, ntohl(target.sin_addr.s_addr), number, clock, Timing::ms(EchoWaitMs), 1);
        if (outcome == 0)
            writeTimeOutLine(host);
        silent = outcome != 1;
    }
    closeSocket(fd);
    return silent;
}

QString IcmpPing::getFreeIPList(const QString &first, const QString &last, int count)
{
    const QStringList from = first.split(QLatin1Char('.'));
    const QStringList to = last.split(QLatin1Char('.'));
    quint32 p0, p1, p2, startOctet, endOctet;
    if (from.size() != 4 || to.size() != 4 || !Ipv4::parseOctet(from[0], &p0) ||
        !Ipv4::parseOctet(from[1], &p1) || !Ipv4::parseOctet(from[2], &p2) ||
        !Ipv4::parseOctet(from[3], &startOctet) || !Ipv4::parseOctet(to[3], &endOctet)) {
        qDebug().noquote()
            << QStringLiteral("getFreeIPList: not an address range: %1 to %2").arg(first, last);
        return QString();
    }
    const quint32 prefix = (p0 << 24) | (p1 << 16) | (p2 << 8);

    std::unique_ptr<Prober> prober;
    const int fd = openRawSocket();
    if (fd >= 0) {
        prober = std::make_unique<RawProber>(fd);
    } else {
        reportSocketError("socket()");
        prober = std::make_unique<ProgramProber>();
    }

    // The same answer as probing one address after another: an address is
    // probed only while the free addresses found so far, together with the
    // addresses still being probed, are fewer than the count.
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
        while (n <= endOctet && probing < MaxProbesInFlight && freeFound + probing < count) {
            const int index = int(n - startOctet);
            if (n == 0 || n == 1 || n == 255) {
                state[index] = Taken;
            } else {
                state[index] = Probing;
                ++probing;
                prober->start(index, prefix | n);
            }
            ++n;
        }
        if (probing == 0)
            break;
        for (const auto &[index, answered] : prober->waitFinished()) {
            --probing;
            state[index] = answered ? Taken : Free;
            if (!answered)
                ++freeFound;
        }
    }
    prober.reset();
    if (fd >= 0)
        closeSocket(fd);

    QStringList freeAddresses;
    for (int i = 0; i < state.size() && freeAddresses.size() < count; ++i)
        if (state[i] == Free)
            freeAddresses << Ipv4::text(prefix | (startOctet + quint32(i)));
    return freeAddresses.join(QLatin1Char('|'));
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

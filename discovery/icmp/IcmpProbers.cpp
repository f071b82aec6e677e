#include "discovery/icmp/IcmpProbers.h"

#include "app/base/Ipv4.h"
#include "app/base/Timing.h"
#include "discovery/icmp/IcmpPing.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QHash>
#include <QProcess>

#include <algorithm>
#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <vector>

namespace IcmpProbers {

void logReply(int attempt, const IcmpWire::EchoReply &reply)
{
    qDebug().noquote() << QStringLiteral("Reply[%1] from: %2: bytes=%3 time=%4dms TTL=%5\n")
                              .arg(attempt)
                              .arg(Ipv4::text(reply.sender))
                              .arg(32)
                              .arg(IcmpPing::tickCount() - reply.tick)
                              .arg(reply.ttl);
}

void logTimeOut(const QString &address)
{
    qDebug().noquote() << QStringLiteral("Request Timed Out for %1\n").arg(address);
}

bool programEcho(const QString &address, int nominalWaitMs)
{
    return programEchoOutcome(address, nominalWaitMs) != ProgramEcho::Silent;
}

ProgramEcho programEchoOutcome(const QString &address, int nominalWaitMs,
                               const std::function<bool()> &stopRequested)
{
    IcmpPing::notifySent(address);
    const int waitMs = Timing::ms(nominalWaitMs);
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
        return ProgramEcho::NotRun;
    }
    // Waited for in steps when a stop may end it: a logout must not wait
    // out the program's whole -W.
    QElapsedTimer running;
    running.start();
    bool finished = false;
    while (!finished && running.elapsed() < limitMs) {
        if (stopRequested && stopRequested())
            break;
        const qint64 left = limitMs - running.elapsed();
        finished = ping.waitForFinished(
            int(stopRequested ? std::min<qint64>(left, IcmpPing::StopCheckMs) : left));
        if (!finished && ping.state() == QProcess::NotRunning)
            break; // it crashed or failed to read: no answer
    }
    if (!finished) {
        ping.kill();
        ping.waitForFinished(1000);
        return ProgramEcho::Silent;
    }
    return ping.exitStatus() == QProcess::NormalExit && ping.exitCode() == 0 ? ProgramEcho::Answered
                                                                             : ProgramEcho::Silent;
}

namespace {

class RawProber : public Prober
{
public:
    RawProber(int fd, int attempts) : m_fd(fd), m_attempts(attempts)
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
                IcmpWire::EchoReply reply;
                if (IcmpPing::receiveEchoReply(m_fd, &reply) && reply.isEchoReply &&
                    reply.identifier == reply.sequence) {
                    const auto owner = m_byNumber.constFind(reply.identifier);
                    if (owner != m_byNumber.constEnd() && m_probes.contains(*owner)) {
                        Probe &p = m_probes[*owner];
                        if (p.address == reply.sender && p.number == reply.identifier) {
                            logReply(p.attempt, reply);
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
                    logTimeOut(Ipv4::text(it->address));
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
        if (p.attempt < m_attempts) {
            send(p);
            return;
        }
        const int index = p.index;
        m_byNumber.remove(p.number);
        finished->append({index, p.answered});
        m_probes.remove(index);
    }

    int m_fd;
    int m_attempts;
    QElapsedTimer m_clock;
    QHash<int, Probe> m_probes;
    QHash<quint16, int> m_byNumber;
};

class ProgramProber : public Prober
{
public:
    explicit ProgramProber(int attempts) : m_attempts(attempts) {}
    ~ProgramProber() override
    {
        for (std::thread &t : m_threads)
            t.join();
    }

    void start(int index, quint32 address) override
    {
        m_threads.emplace_back([this, index, address] {
            bool answered = false;
            for (int attempt = 1; attempt <= m_attempts; ++attempt) {
                // A program that cannot run counts as an answer: the address
                // is not offered, and the sweep says it could not probe.
                const ProgramEcho echo =
                    programEchoOutcome(Ipv4::text(address), IcmpPing::EchoWaitMs);
                if (echo == ProgramEcho::NotRun)
                    m_notRun.store(true);
                if (echo != ProgramEcho::Silent)
                    answered = true;
                else
                    logTimeOut(Ipv4::text(address));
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

    bool couldNotProbe() const override { return m_notRun.load(); }

private:
    int m_attempts;
    std::atomic<bool> m_notRun{false};
    std::vector<std::thread> m_threads;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    QVector<QPair<int, bool>> m_finished;
};

} // namespace

std::unique_ptr<Prober> makeRawProber(int fd, int attempts)
{
    return std::make_unique<RawProber>(fd, attempts);
}

std::unique_ptr<Prober> makeProgramProber(int attempts)
{
    return std::make_unique<ProgramProber>(attempts);
}

} // namespace IcmpProbers

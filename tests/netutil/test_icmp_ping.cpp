#include "support/PrivateNetwork.h"

#include "app/base/Timing.h"
#include "app/services/GeneralUtilities.h"
#include "discovery/icmp/IcmpPing.h"

#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QScopeGuard>
#include <QTest>

#include <arpa/inet.h>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

// In the test's own network namespace: 127.0.0.x, 10.77.0.2 and 10.77.0.5
// answer (local addresses); every other 10.77.0.x is routed into the loopback
// device and dropped there, so it stays silent.
class TestIcmpPing : public QObject
{
    Q_OBJECT

    const std::shared_ptr<const Timing> m_fast =
        std::make_shared<ScaledTiming>(0.05); // one second of waiting takes 50 ms
    QMutex m_sentMutex;
    QStringList m_sent;

    QStringList sent()
    {
        QMutexLocker locker(&m_sentMutex);
        return m_sent;
    }
    void clearSent()
    {
        QMutexLocker locker(&m_sentMutex);
        m_sent.clear();
    }

private slots:
    void initTestCase()
    {
        ENTER_PRIVATE_NETWORK_OR_SKIP();
        QString why;
        QVERIFY2(PrivateNetwork::ip({"route", "add", "10.77.0.0/24", "dev", "lo"}, &why),
                 qPrintable(why));
        for (const char *address : {"10.77.0.2/32", "10.77.0.5/32"})
            QVERIFY2(PrivateNetwork::ip({"addr", "add", address, "dev", "lo"}, &why),
                     qPrintable(why));
        Timing::setInstance(m_fast);
        IcmpPing::setSendObserver([this](const QString &address) {
            QMutexLocker locker(&m_sentMutex);
            m_sent << address;
        });
    }
    void cleanupTestCase()
    {
        IcmpPing::setSendObserver({});
        Timing::setInstance(nullptr);
    }
    void init() { clearSent(); }
    void cleanup() { IcmpPing::setRawSocketsAllowed(true); }

    void requestLayout()
    {
        const QByteArray r = IcmpPing::buildEchoRequest(0x1234, 0x1235, 0xA1B2C3D4);
        QCOMPARE(r.size(), 48);
        QCOMPARE(quint8(r[0]), quint8(8));
        QCOMPARE(quint8(r[1]), quint8(0));
        QCOMPARE(r.mid(4, 4), QByteArray("\x34\x12\x35\x12", 4));
        QCOMPARE(r.mid(8, 4), QByteArray(4, '\0'));
        QCOMPARE(r.mid(12, 4), QByteArray("\xD4\xC3\xB2\xA1", 4));
        for (int i = 0; i < 32; ++i)
            QCOMPARE(quint8(r[16 + i]), quint8(0x20 + i));
        QCOMPARE(IcmpPing::internetChecksum(r), quint16(0));
        QByteArray broken = r;
        broken[20] = broken[20] + 1;
        QVERIFY(IcmpPing::internetChecksum(broken) != 0);
    }

    // Request numbers are taken atomically: threads never share one, none is
    // skipped.
    void requestNumbersAcrossThreads()
    {
        const quint32 before = IcmpPing::takeRequestNumber();
        std::vector<std::thread> threads;
        std::vector<std::vector<quint32>> taken(4);
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&taken, t] {
                for (int i = 0; i < 5000; ++i)
                    taken[t].push_back(IcmpPing::takeRequestNumber());
            });
        for (auto &t : threads)
            t.join();
        std::vector<quint32> all;
        for (const auto &v : taken)
            all.insert(all.end(), v.begin(), v.end());
        std::sort(all.begin(), all.end());
        for (size_t i = 0; i < all.size(); ++i)
            QCOMPARE(all[i], before + 1 + quint32(i));
    }

    void ping_data()
    {
        QTest::addColumn<bool>("raw");
        QTest::newRow("raw socket") << true;
        QTest::newRow("ping program") << false;
    }
    void ping()
    {
        QFETCH(bool, raw);
        IcmpPing::setRawSocketsAllowed(raw);
        QCOMPARE(IcmpPing::ping("127.0.0.2"), false);
        QCOMPARE(IcmpPing::ping("10.77.0.5"), false);
        QCOMPARE(IcmpPing::ping("localhost"), false);
        QCOMPARE(sent(), QStringList({"127.0.0.2", "10.77.0.5", "127.0.0.1"}));
        clearSent();
        QCOMPARE(IcmpPing::ping("10.77.0.9"), true);
        QCOMPARE(sent(), QStringList{"10.77.0.9"});
        clearSent();
        QCOMPARE(IcmpPing::ping("no-such-host.invalid"), true);
        QVERIFY(sent().isEmpty());
    }

    // While other pings get answers all the time, a silent host stays silent:
    // only the reply to this request counts.
    void othersRepliesDoNotCount()
    {
        std::atomic<bool> stop{false};
        std::thread noise([&stop] {
            while (!stop)
                IcmpPing::ping("127.0.0.3");
        });
        bool allSilent = true;
        for (int i = 0; i < 5; ++i)
            allSilent = IcmpPing::ping("10.77.0.9") && allSilent;
        stop = true;
        noise.join();
        QVERIFY(allSilent);
    }

    void freeList_data()
    {
        QTest::addColumn<bool>("raw");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("probed"); // fourth octets, each probed twice
        for (const bool raw : {true, false}) {
            const QByteArray tag = raw ? "raw: " : "program: ";
            QTest::newRow(tag + "stops at the count")
                << raw << "10.77.0.1"
                << "10.77.0.10" << 3 << "10.77.0.3|10.77.0.4|10.77.0.6"
                << "2 3 4 5 6";
            QTest::newRow(tag + "start after end") << raw << "10.77.0.9"
                                                   << "10.77.0.3" << 5 << ""
                                                   << "";
            QTest::newRow(tag + ".255 never probed")
                << raw << "10.77.0.250"
                << "10.77.0.255" << 10
                << "10.77.0.250|10.77.0.251|10.77.0.252|10.77.0.253|10.77.0.254"
                << "250 251 252 253 254";
            QTest::newRow(tag + "last address in another /24")
                << raw << "10.77.0.3"
                << "10.88.9.6" << 10 << "10.77.0.3|10.77.0.4|10.77.0.6"
                << "3 4 5 6";
            QTest::newRow(tag + "count 0") << raw << "10.77.0.2"
                                           << "10.77.0.9" << 0 << ""
                                           << "";
            QTest::newRow(tag + "all answer") << raw << "127.0.0.0"
                                              << "127.0.0.4" << 4 << ""
                                              << "2 3 4";
        }
        QTest::newRow("not an address") << true << "10.77.0"
                                        << "10.77.0.9" << 3 << ""
                                        << "";
    }
    void freeList()
    {
        QFETCH(bool, raw);
        QFETCH(QString, first);
        QFETCH(QString, last);
        QFETCH(int, count);
        QFETCH(QString, expected);
        QFETCH(QString, probed);
        IcmpPing::setRawSocketsAllowed(raw);
        QCOMPARE(IcmpPing::getFreeIPList(first, last, count), expected);

        const QString prefix = first.section('.', 0, 2) + '.';
        QStringList expectedSent;
        for (const QString &octet : probed.split(' ', Qt::SkipEmptyParts))
            expectedSent << prefix + octet << prefix + octet;
        QStringList got = sent();
        got.sort();
        expectedSent.sort();
        QCOMPARE(got, expectedSent);
    }

    // Only a dotted address of four decimal octets is pinged; its /24's
    // broadcast address gets the requests.
    void broadcastAddressForms_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("broadcast"); // empty: nothing sent
        QTest::newRow("dotted") << "10.77.0.5"
                                << "10.77.0.255";
        QTest::newRow("leading zeros are decimal") << "010.077.000.005"
                                                   << "10.77.0.255";
        QTest::newRow("blanks around") << " 10.77.0.5 "
                                       << "10.77.0.255";
        QTest::newRow("three parts") << "1.2.3"
                                     << "";
        QTest::newRow("one number") << "167772165"
                                    << "";
        QTest::newRow("hex octet") << "0x0a.77.0.5"
                                   << "";
        QTest::newRow("signed octet") << "+10.77.0.5"
                                      << "";
        QTest::newRow("octet above 255") << "10.77.0.256"
                                         << "";
        QTest::newRow("host name") << "localhost"
                                   << "";
    }
    void broadcastAddressForms()
    {
        QFETCH(QString, address);
        QFETCH(QString, broadcast);
        IcmpPing::pingBroadcast(address);
        const QStringList got = sent();
        if (broadcast.isEmpty())
            QVERIFY2(got.isEmpty(), qPrintable(got.join(' ')));
        else
            QCOMPARE(got, QStringList(4, broadcast));
    }

    // The process's request numbers wrap to 0: the reply to request 0 still
    // counts as the answer to its own request.
    void requestNumberZeroIsMatched()
    {
        while ((IcmpPing::takeRequestNumber() & 0xffff) != 0xffff) {
        }
        static QStringList lines;
        lines.clear();
        const QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext &, const QString &text) { lines << text; });
        const QString got = IcmpPing::getFreeIPList("10.77.0.2", "10.77.0.4", 3);
        qInstallMessageHandler(previous);
        QCOMPARE(got, QString("10.77.0.3|10.77.0.4"));
        QVERIFY2(lines.filter("Reply[1] from: 10.77.0.2:").size() == 1,
                 qPrintable(lines.join('|')));
    }

    // More addresses than are probed at once, with free ones spread among
    // answering ones: the answer is the first free addresses in order, and only
    // the addresses that probing one at a time would reach are probed.
    void largeSweepKeepsOrderAndProbeCount()
    {
        QString why;
        QStringList answering;
        for (int n = 10; n <= 200; n += 7) {
            answering << QString("10.77.0.%1").arg(n);
            QVERIFY2(
                PrivateNetwork::ip({"addr", "add", answering.last() + "/32", "dev", "lo"}, &why),
                qPrintable(why));
        }
        const QString got = IcmpPing::getFreeIPList("10.77.0.6", "10.77.0.254", 170);
        QStringList expected;
        int lastProbed = 0;
        for (int n = 6; n <= 254 && expected.size() < 170; ++n) {
            lastProbed = n;
            const QString a = QString("10.77.0.%1").arg(n);
            if (n != 2 && n != 5 && !answering.contains(a))
                expected << a;
        }
        QCOMPARE(got, expected.join('|'));
        QCOMPARE(sent().size(), 2 * (lastProbed - 6 + 1));
        for (const QString &a : answering)
            PrivateNetwork::ip({"addr", "del", a + "/32", "dev", "lo"});
    }

    // The probe a change may wait on: only a real echo reply counts, each
    // request is sent once, and what cannot be probed at all is no answer.
    void echoAnswered_data()
    {
        QTest::addColumn<bool>("raw");
        QTest::newRow("raw socket") << true;
        QTest::newRow("ping program") << false;
    }
    void echoAnswered()
    {
        QFETCH(bool, raw);
        IcmpPing::setRawSocketsAllowed(raw);
        QVERIFY(IcmpPing::echoAnswered("10.77.0.5", 3, 1000));
        QCOMPARE(sent(), QStringList{"10.77.0.5"});
        clearSent();
        QVERIFY(!IcmpPing::echoAnswered("10.77.0.9", 3, 1000));
        QCOMPARE(sent(), QStringList({"10.77.0.9", "10.77.0.9", "10.77.0.9"}));
        clearSent();
        QVERIFY(!IcmpPing::echoAnswered("no-such-host.invalid", 3, 1000));
        QVERIFY(!IcmpPing::echoAnswered("10.77.0.5", 3, 1000, [] { return true; }));
        QVERIFY(sent().isEmpty());
    }

    // Neither a raw socket nor a ping program: the host that would answer is
    // no answer to the probe, while ping() keeps "answered" for its callers
    // (an address that cannot be probed stays taken); probe() and the sweep
    // say that nothing could be probed, and the sweep offers nothing. With
    // either way of probing they tell an answer from silence.
    void echoUnknownWithoutAnyProbe_data()
    {
        QTest::addColumn<QString>("way");
        QTest::addColumn<int>("answering"); // probe() of 10.77.0.5
        QTest::addColumn<int>("silent");    // probe() of 10.77.0.9
        QTest::addColumn<QString>("free");  // the sweep of .6 to .9 for two
        using P = IcmpPing::Probe;
        QTest::newRow("raw socket")
            << "raw" << int(P::Answered) << int(P::Silent) << "10.77.0.6|10.77.0.7";
        QTest::newRow("ping program")
            << "program" << int(P::Answered) << int(P::Silent) << "10.77.0.6|10.77.0.7";
        QTest::newRow("neither") << "none" << int(P::Unprobed) << int(P::Unprobed) << "";
    }
    void echoUnknownWithoutAnyProbe()
    {
        QFETCH(QString, way);
        QFETCH(int, answering);
        QFETCH(int, silent);
        QFETCH(QString, free);
        IcmpPing::setRawSocketsAllowed(way == "raw");
        const QByteArray path = qgetenv("PATH");
        const auto restore = qScopeGuard([&path] { qputenv("PATH", path); });
        if (way == "none")
            qputenv("PATH", "/nonexistent");
        QCOMPARE(int(IcmpPing::probe("10.77.0.5")), answering);
        QCOMPARE(int(IcmpPing::probe("10.77.0.9")), silent);
        bool unprobed = way != "none";
        QCOMPARE(IcmpPing::getFreeIPList("10.77.0.6", "10.77.0.9", 2, {}, &unprobed), free);
        QCOMPARE(unprobed, way == "none");
        if (way != "none")
            return;
        QVERIFY(!IcmpPing::echoAnswered("10.77.0.5", 2, 1000));
        QVERIFY(!IcmpPing::echoAnswered("10.77.0.9", 2, 1000));
        QCOMPARE(IcmpPing::ping("10.77.0.9"), false);
    }

    // A stop (a logout) during an echo wait ends it: a wait of 300 s per
    // request, stopped once the first request is out, ends unanswered with
    // that one request, by the raw socket or by killing the ping program.
    // The guard is far below the wait, so the old wait fails it.
    void stopEndsTheEchoWait_data()
    {
        QTest::addColumn<bool>("raw");
        QTest::newRow("raw socket") << true;
        QTest::newRow("ping program") << false;
    }
    void stopEndsTheEchoWait()
    {
        QFETCH(bool, raw);
        IcmpPing::setRawSocketsAllowed(raw);
        Timing::setInstance(std::make_shared<ScaledTiming>(100.0));
        const auto fast = qScopeGuard([this] { Timing::setInstance(m_fast); });
        std::atomic<bool> stop{false};
        std::atomic<bool> done{false};
        std::atomic<bool> answered{true};
        std::thread prober([&] {
            answered =
                IcmpPing::echoAnswered("10.77.0.9", 3, 3000, [&stop] { return stop.load(); });
            done = true;
        });
        const auto joined = qScopeGuard([&] {
            stop = true;
            prober.join();
        });
        QTRY_VERIFY_WITH_TIMEOUT(!sent().isEmpty(), 30000);
        stop = true;
        QTRY_VERIFY_WITH_TIMEOUT(done.load(), 30000);
        QVERIFY(!answered.load());
        QCOMPARE(sent(), QStringList{"10.77.0.9"});
    }

    // A host that answers 1.5 s late, probed three times 1 s apart: the
    // reply to the first request comes while the second is awaited, and
    // counts. The kernel's own echo answers are off in this namespace for
    // the test; a raw socket answers in its place.
    void lateReplyToAnEarlierRequestCounts()
    {
        QFile ignore("/proc/sys/net/ipv4/icmp_echo_ignore_all");
        QVERIFY(ignore.open(QIODevice::WriteOnly));
        ignore.write("1");
        ignore.close();
        const auto answerAgain = qScopeGuard([] {
            QFile file("/proc/sys/net/ipv4/icmp_echo_ignore_all");
            if (file.open(QIODevice::WriteOnly))
                file.write("0");
        });
        Timing::setInstance(std::make_shared<ScaledTiming>(1.0));
        const auto fast = qScopeGuard([this] { Timing::setInstance(m_fast); });
        const int fd = ::socket(AF_INET, SOCK_RAW | SOCK_CLOEXEC, IPPROTO_ICMP);
        QVERIFY(fd >= 0);
        sockaddr_in self{};
        self.sin_family = AF_INET;
        self.sin_addr.s_addr = htonl(0x0A4D0005); // 10.77.0.5
        QVERIFY(::bind(fd, reinterpret_cast<const sockaddr *>(&self), sizeof self) == 0);
        std::atomic<bool> stop{false};
        std::thread responder([fd, &stop] {
            QElapsedTimer clock;
            clock.start();
            QList<QPair<qint64, QByteArray>> due; // when, the reply
            sockaddr_in to{};
            while (!stop) {
                pollfd p{fd, POLLIN, 0};
                if (::poll(&p, 1, 20) > 0) {
                    uchar buffer[1500];
                    sockaddr_in from{};
                    socklen_t length = sizeof from;
                    const ssize_t got = ::recvfrom(fd, buffer, sizeof buffer, 0,
                                                   reinterpret_cast<sockaddr *>(&from), &length);
                    const int header = got > 0 ? (buffer[0] & 0x0f) * 4 : 0;
                    if (got > header + 8 && buffer[header] == 8) {
                        QByteArray reply(reinterpret_cast<const char *>(buffer + header),
                                         int(got - header));
                        reply[0] = 0;
                        reply[2] = reply[3] = 0;
                        const quint16 sum = IcmpPing::internetChecksum(reply);
                        std::memcpy(reply.data() + 2, &sum, 2);
                        due.append({clock.elapsed() + 1500, reply});
                        to = from;
                    }
                }
                while (!due.isEmpty() && due.first().first <= clock.elapsed()) {
                    const QByteArray reply = due.takeFirst().second;
                    ::sendto(fd, reply.constData(), size_t(reply.size()), 0,
                             reinterpret_cast<const sockaddr *>(&to), sizeof to);
                }
            }
        });
        const bool answered = IcmpPing::echoAnswered("10.77.0.5", 3, 1000);
        stop = true;
        responder.join();
        ::close(fd);
        QVERIFY(answered);
        QCOMPARE(sent().size(), 2);
    }
};

QTEST_GUILESS_MAIN(TestIcmpPing)
#include "test_icmp_ping.moc"

#pragma once

// Request heads a host on the LAN may send the firmware file server, each a
// whole head within the server's one read of 102,400 bytes: the program's own
// GETs and shapes that cost a careless check dearly (long runs of short
// pieces, escapes, dots, a long key or file name, long header lines). For the
// test that the odd ones are refused and the bench that times them all.

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QThread>

#include <algorithm>
#include <atomic>

#include <netinet/in.h>
#include <pthread.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

namespace RequestHeads {

// The most a head may take (HttpServiceProvider::MaxRequestSize).
constexpr int MaxHeadBytes = 102400;

struct Shape
{
    QByteArray name;
    QByteArray head;
    bool served = false; // the program's own request, served whatever surrounds it
};

// `prefix`, then `piece` as often as fits in `bytes` together with `suffix`.
inline QByteArray filled(const QByteArray &prefix, const QByteArray &piece,
                         const QByteArray &suffix, int bytes = MaxHeadBytes)
{
    QByteArray head = prefix;
    const int room = bytes - int(prefix.size() + suffix.size());
    head += piece.repeated(std::max(0, room) / int(piece.size()));
    return head + suffix;
}

// A GET of `target` followed by header lines up to the whole read.
inline QByteArray headerLines(const QByteArray &target)
{
    return filled("GET " + target + " HTTP/1.1\r\n", "X: y\r\n", "\r\n");
}

// `store`: the store folder percent-encoded as the program's URLs carry it;
// `package`: a package file in it, `manifestFolder` a package folder of it
// holding a Manifest.xml (also encoded).
inline QList<Shape> shapes(const QByteArray &store, const QByteArray &package,
                           const QByteArray &manifestFolder)
{
    const QByteArray get = "GET /" + package + "?filePath=";
    const QByteArray path = "/" + package + "?filePath=";
    const QByteArray end = " HTTP/1.1\r\nHost: device\r\n\r\n";
    const QByteArray normal = get + store + end;
    return {
        {"a normal GET of a package", normal, true},
        {"a normal GET of a manifest", "GET /Manifest.xml?filePath=" + manifestFolder + end, true},
        {"100 KB of /a in the folder", filled(get, "/a", end)},
        {"50 KB of /a in the folder", filled(get, "/a", end, MaxHeadBytes / 2)},
        {"100 KB of /ab in the folder", filled(get, "/ab", end)},
        {"100 KB of the store's /a after it", filled(get + store, "/a", end)},
        {"100 KB of ?a in the query", filled("GET /" + package + "?", "a?", end)},
        {"100 KB of ?a after the folder", filled(get + store, "?a", end), true},
        {"100 KB of %2F in the folder", filled(get, "%2F", end)},
        {"100 KB of %2Fa in the folder", filled(get, "%2Fa", end)},
        {"100 KB of %C3%A9 in the folder", filled(get + "/", "%C3%A9", end)},
        {"100 KB of /.. in the folder", filled(get + store, "/..", end)},
        {"100 KB of /. in the folder", filled(get + store, "/.", end)},
        {"100 KB of /proc/self/root in the folder", filled(get, "/proc/self/root", end)},
        {"100 KB of the store's /./ and a name", filled(get + store, "/.", "/QN" + end)},
        {"100 KB file name", filled("GET /", "a", "?filePath=" + store + end)},
        {"100 KB of %61 in the file name", filled("GET /", "%61", "?filePath=" + store + end)},
        {"100 KB query key", filled("GET /" + package + "?", "k", "=" + store + end), true},
        {"100 KB target without a query", filled("GET /", "a/", end)},
        {"100 KB of blanks before the target",
         filled("GET", " ", " /" + package + "?filePath=" + store + end), true},
        {"100 KB of header lines", headerLines(path + store), true},
        {"100 KB of header lines after a missing file", headerLines("/x.ppm?filePath=/x")},
        {"100 KB of one header line", filled(get + store + " HTTP/1.1\r\nX: ", "y", "\r\n\r\n"),
         true},
    };
}

// A blocking connection from 127.0.0.`host` to 127.0.0.1:`port`, sends and
// receives given up after `waitSeconds`; -1 when it cannot be made.
inline int connectFrom(quint32 host, quint16 port, int waitSeconds)
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    timeval wait{waitSeconds, 0};
    ::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    ::setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
    sockaddr_in from{};
    from.sin_family = AF_INET;
    from.sin_addr.s_addr = htonl(0x7f000000u | host);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(s, reinterpret_cast<sockaddr *>(&from), sizeof from) != 0 ||
        ::connect(s, reinterpret_cast<sockaddr *>(&to), sizeof to) != 0) {
        ::close(s);
        return -1;
    }
    return s;
}

// A host flooding the server with `head`: thread `index` of `threads` sends
// its share of `rate` heads a second, each on a fresh connection from one of
// `addresses` loopback addresses from 127.0.0.100 on, until `stop`; `sent`
// counts the heads sent whole. The thread runs on every CPU of the machine,
// so that a server limited to a few of them (taskset) keeps them to itself.
inline void flood(quint16 port, const QByteArray &head, int rate, int index, int threads,
                  int addresses, const std::atomic<bool> *stop, std::atomic<int> *sent)
{
    cpu_set_t every;
    CPU_ZERO(&every);
    for (int cpu = 0; cpu < QThread::idealThreadCount(); ++cpu)
        CPU_SET(cpu, &every);
    ::pthread_setaffinity_np(::pthread_self(), sizeof every, &every);
    QElapsedTimer clock;
    clock.start();
    for (qint64 k = index; !*stop; k += threads) {
        const qint64 dueMs = k * 1000 / rate;
        if (dueMs > clock.elapsed())
            QThread::msleep(quint64(dueMs - clock.elapsed()));
        const int s = connectFrom(100 + quint32(k % addresses), port, 2);
        if (s < 0)
            continue;
        if (::send(s, head.constData(), size_t(head.size()), MSG_NOSIGNAL) == head.size())
            ++*sent;
        ::close(s);
    }
}

} // namespace RequestHeads

#pragma once

// A client of the firmware file server on loopback that fetches one file
// once a second, for the benchmarks that measure who gets the server.

#include <QByteArray>
#include <QElapsedTimer>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>

namespace PlainFetch {

// One GET of `request` from the address `from` to 127.0.0.1:`port`; whether
// the whole file of `size` bytes came after the head.
inline bool fetchOnce(const char *from, quint16 port, const QByteArray &request, qint64 size)
{
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, from, &local.sin_addr);
    timeval wait{30, 0};
    ::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    ::setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(port);
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    QByteArray answer;
    if (::bind(s, reinterpret_cast<sockaddr *>(&local), sizeof local) == 0 &&
        ::connect(s, reinterpret_cast<sockaddr *>(&server), sizeof server) == 0 &&
        ::send(s, request.constData(), size_t(request.size()), MSG_NOSIGNAL) == request.size()) {
        char buffer[65536];
        ssize_t got;
        while ((got = ::recv(s, buffer, sizeof buffer, 0)) > 0)
            answer.append(buffer, int(got));
    }
    ::close(s);
    const int head = answer.indexOf("\r\n\r\n");
    return head >= 0 && answer.size() - head - 4 == size;
}

struct Tally
{
    std::atomic<int> served{0};
    std::atomic<int> attempted{0};
    // Missed from the fourth second on, when every connection of an attack
    // started with the fetches is past the server's grace of 2 s.
    std::atomic<int> lateMisses{0};
};

// Fetches once a second from `from` for `seconds`, or until `stop` is set.
inline void fetchEverySecond(const char *from, quint16 port, const QByteArray &request, qint64 size,
                             int seconds, Tally *tally, const std::atomic<bool> *stop = nullptr)
{
    QElapsedTimer clock;
    clock.start();
    for (int k = 0; k < seconds && !(stop && *stop); ++k) {
        const qint64 due = k * 1000LL;
        while (clock.elapsed() < due && !(stop && *stop))
            QThread::msleep(quint64(std::min<qint64>(due - clock.elapsed(), 50)));
        if (stop && *stop)
            break;
        ++tally->attempted;
        if (fetchOnce(from, port, request, size))
            ++tally->served;
        else if (k >= 3)
            ++tally->lateMisses;
    }
}

} // namespace PlainFetch

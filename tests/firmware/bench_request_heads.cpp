// What request heads cost the firmware file server (not a test; run as root,
// it makes a private network namespace of its own):
//   build/tests/firmware/bench_request_heads [heads-per-second] [cpus] [shape]
// 1. Each head of tests/support/RequestHeads.h checked as the server checks
//    a request (HttpServiceProvider::resolveRequest), in rounds that take
//    every shape in turn: the median time of one check and its multiple of a
//    normal GET's, all in one run.
// 2. The server in a child process limited to two CPUs (`cpus`, taskset's
//    list; the machine's last two by default) while a device (127.0.0.60)
//    fetches a manifest and then a 1 MB package, a pair every 0.5 s for 10 s,
//    each fetch given 10 s as a device gives it: first with no flood, then
//    while 50 addresses send heads of `shape` (by its name; by default 100 KB
//    of header lines after a missing file, the costliest to check before the
//    check was bounded), `heads-per-second` of them (300 by default). Each
//    fetch's time (median, slowest), the failed fetches, the heads sent and
//    the server's CPU time.

#include "support/BenchServer.h"
#include "support/CpuTime.h"
#include "support/PrivateNetwork.h"
#include "support/RequestHeads.h"

#include "app/base/AppPaths.h"
#include "firmware/HttpServiceProvider.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

namespace {
constexpr int Rounds = 5;
constexpr int Pairs = 20;
constexpr int PairIntervalMs = 500;
constexpr int FloodThreads = 8;
constexpr int FloodAddresses = 50;

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values[values.size() / 2];
}

// Microseconds of one check of `head`, the median of Rounds rounds of about
// 20 ms each (at least one check a round).
QList<double> timeChecks(const QList<RequestHeads::Shape> &shapes, const QString &store)
{
    QList<int> calls;
    for (const RequestHeads::Shape &shape : shapes) {
        QElapsedTimer clock;
        clock.start();
        QString requested, asked;
        HttpServiceProvider::resolveRequest(shape.head, store, &requested, &asked);
        calls << int(
            std::clamp<qint64>(20'000'000 / std::max<qint64>(1, clock.nsecsElapsed()), 1, 20000));
    }
    QList<QList<double>> rounds(shapes.size());
    for (int round = 0; round < Rounds; ++round)
        for (int i = 0; i < shapes.size(); ++i) {
            QElapsedTimer clock;
            clock.start();
            for (int n = 0; n < calls[i]; ++n) {
                QString requested, asked;
                HttpServiceProvider::resolveRequest(shapes[i].head, store, &requested, &asked);
            }
            rounds[i] << clock.nsecsElapsed() / 1000.0 / calls[i];
        }
    QList<double> medians;
    for (const QList<double> &r : rounds)
        medians << median(r);
    return medians;
}

int serve(const QString &directory)
{
    serveUntilInputEnds(directory);
    std::printf("cpu %.2f\n", cpuSeconds());
    std::fflush(stdout);
    return 0;
}

// One fetch of a device: the whole file within 10 s. Its time in ms, or -1.
double fetch(quint16 port, const QByteArray &request, qint64 size)
{
    QElapsedTimer clock;
    clock.start();
    const int s = RequestHeads::connectFrom(60, port, 10);
    if (s < 0)
        return -1;
    qint64 received = 0;
    if (::send(s, request.constData(), size_t(request.size()), MSG_NOSIGNAL) == request.size()) {
        char buffer[65536];
        ssize_t got;
        while (clock.elapsed() < 10000 && (got = ::recv(s, buffer, sizeof buffer, 0)) > 0)
            received += got;
    }
    ::close(s);
    const double ms = clock.nsecsElapsed() / 1e6;
    return ms <= 10000 && received > size ? ms : -1;
}

struct Fetches
{
    QList<double> ms;
    int failed = 0;
};

// One pair every PairIntervalMs.
Fetches fetchPairs(quint16 port, const QList<QByteArray> &requests, const QList<qint64> &sizes)
{
    Fetches result;
    QElapsedTimer clock;
    clock.start();
    for (int pair = 0; pair < Pairs; ++pair)
        for (int i = 0; i < requests.size(); ++i) {
            if (i == 0 && clock.elapsed() < pair * PairIntervalMs)
                QThread::msleep(quint64(pair * PairIntervalMs - clock.elapsed()));
            const double ms = fetch(port, requests[i], sizes[i]);
            if (ms < 0)
                ++result.failed;
            else
                result.ms << ms;
        }
    return result;
}

void printFetches(const char *what, const Fetches &fetches)
{
    const double slowest =
        fetches.ms.isEmpty() ? 0 : *std::max_element(fetches.ms.begin(), fetches.ms.end());
    std::printf("  %-40s %d of %d fetched, median %.1f ms, slowest %.1f ms\n", what,
                int(fetches.ms.size()), 2 * Pairs, median(fetches.ms), slowest);
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 3 && args[1] == "--serve")
        return serve(args[2]);
    QString why;
    if (!PrivateNetwork::enter(&why)) {
        std::fprintf(stderr, "%s\n", qPrintable(why));
        return 1;
    }
    qputenv("QT_LOGGING_RULES", "*.debug=false");
    const int rate = args.size() > 1 ? std::max(1, args[1].toInt()) : 300;
    const int cores = QThread::idealThreadCount();
    const QString cpus =
        args.size() > 2
            ? args[2]
            : QStringLiteral("%1,%2").arg(std::max(0, cores - 2)).arg(std::max(0, cores - 1));

    QTemporaryDir dir;
    AppPaths::setDirectory(dir.path());
    const QString store = AppPaths::firmwareFolder();
    QDir().mkpath(store + "/QN210-1.7.0");
    QFile::copy(OVEXA_SOURCE_DIR "/data/Ovexa.xml", dir.filePath("Ovexa.xml"));
    QFile package(store + "/QN210-1.7.0.ppm");
    QFile manifest(store + "/QN210-1.7.0/Manifest.xml");
    if (!package.open(QIODevice::WriteOnly) || !package.resize(1 << 20) ||
        !manifest.open(QIODevice::WriteOnly) ||
        manifest.write("<manifest><packageVersion>1.7.0</packageVersion></manifest>") <= 0)
        return 1;
    package.close();
    manifest.close();
    const QByteArray encoded = QUrl::toPercentEncoding(store, "/");
    const QList<RequestHeads::Shape> shapes =
        RequestHeads::shapes(encoded, "QN210-1.7.0.ppm", encoded + "/QN210-1.7.0");

    std::printf("1. One check of each request head (median of %d rounds, in turns), against a "
                "normal GET\n",
                Rounds);
    const QList<double> costs = timeChecks(shapes, store);
    const QByteArray floodShape =
        args.size() > 3 ? args[3].toUtf8() : "100 KB of header lines after a missing file";
    int floodIndex = 0;
    for (int i = 0; i < shapes.size(); ++i) {
        std::printf("  %-44s %6d bytes %10.1f us %8.1fx%s\n", shapes[i].name.constData(),
                    int(shapes[i].head.size()), costs[i], costs[i] / costs[0],
                    shapes[i].served ? "  (served)" : "");
        if (shapes[i].name == floodShape)
            floodIndex = i;
    }
    std::fflush(stdout);

    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start("taskset",
                {"-c", cpus, QCoreApplication::applicationFilePath(), "--serve", dir.path()});
    if (!child.waitForReadyRead(10000))
        return 1;
    const quint16 port = quint16(child.readLine().split(' ').value(1).trimmed().toInt());
    const QList<QByteArray> requests = {
        "GET /Manifest.xml?filePath=" + encoded + "/QN210-1.7.0 HTTP/1.1\r\n\r\n",
        "GET /QN210-1.7.0.ppm?filePath=" + encoded + " HTTP/1.1\r\n\r\n"};
    const QList<qint64> sizes = {QFileInfo(manifest).size(), 1 << 20};

    std::printf("2. A device fetching a manifest and a 1 MB package %d times, the server on CPUs "
                "%s\n",
                Pairs, qPrintable(cpus));
    printFetches("no flood", fetchPairs(port, requests, sizes));
    std::fflush(stdout);
    std::atomic<bool> stop{false};
    std::atomic<int> sent{0};
    std::vector<std::thread> flooders;
    for (int t = 0; t < FloodThreads; ++t)
        flooders.emplace_back(RequestHeads::flood, port, shapes[floodIndex].head, rate, t,
                              FloodThreads, FloodAddresses, &stop, &sent);
    QThread::msleep(1000);
    QElapsedTimer clock;
    clock.start();
    const int sentBefore = sent;
    const Fetches flooded = fetchPairs(port, requests, sizes);
    const double seconds = clock.elapsed() / 1000.0;
    const int heads = sent - sentBefore;
    stop = true;
    for (std::thread &thread : flooders)
        thread.join();
    printFetches(qPrintable(QStringLiteral("under %1 a second").arg(rate)), flooded);
    std::printf("  heads sent meanwhile: %d (\"%s\") in %.1f s, %.0f a second\n", heads,
                shapes[floodIndex].name.constData(), seconds, heads / seconds);
    child.closeWriteChannel();
    child.waitForFinished(30000);
    std::printf("  server CPU time: %s\n", child.readAll().trimmed().constData());
    return 0;
}

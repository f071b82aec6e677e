// Throughput and memory of the firmware file server (not a test; run as root,
// it makes a private network namespace of its own):
//   build/tests/firmware/bench_file_server [rounds]
// 50 concurrent curl fetches of a 64 MB package from the program's server and
// from a plain loopback sender of the same bytes (one thread per connection,
// blocking writes of 100 KB), in turns, `rounds` times (3 by default); then the
// server's peak memory serving 8 MB and 256 MB packages. Each server runs in a
// child process of its own, so its peak memory is its own.

#include "support/BenchServer.h"
#include "support/CpuTime.h"
#include "support/PrivateNetwork.h"

#include "firmware/HttpServiceProvider.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QUrl>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <thread>

namespace {
constexpr int Fetches = 50;

QByteArray peakMemory()
{
    QFile status("/proc/self/status");
    status.open(QIODevice::ReadOnly);
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).simplified();
    return "?";
}

// The plain sender: one blocking thread per connection, the same head, the
// file in 100 KB reads and writes.
int servePlain(const QString &folder)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    int on = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        ::listen(listener, 128) != 0)
        return 1;
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length);
    std::printf("port %d\n", ntohs(address.sin_port));
    std::fflush(stdout);
    std::thread([listener, folder] {
        for (;;) {
            const int connection = ::accept(listener, nullptr, nullptr);
            if (connection < 0)
                return;
            std::thread([connection, folder] {
                QByteArray request;
                char buffer[4096];
                while (!request.contains("\r\n\r\n")) {
                    const ssize_t n = ::read(connection, buffer, sizeof buffer);
                    if (n <= 0)
                        break;
                    request.append(buffer, int(n));
                }
                const QString target = QString::fromLatin1(request.split(' ').value(1));
                QFile file(folder + "/" + target.section('?', 0, 0).mid(1));
                if (file.open(QIODevice::ReadOnly)) {
                    const QByteArray head = HttpServiceProvider::responseHead(
                        file.fileName().section('/', -1), file.size());
                    ::write(connection, head.constData(), size_t(head.size()));
                    QByteArray chunk(HttpServiceProvider::ChunkSize, Qt::Uninitialized);
                    qint64 read;
                    while ((read = file.read(chunk.data(), chunk.size())) > 0) {
                        for (qint64 done = 0; done < read;) {
                            const ssize_t n =
                                ::write(connection, chunk.constData() + done, size_t(read - done));
                            if (n <= 0)
                                break;
                            done += n;
                        }
                    }
                }
                ::close(connection);
            }).detach();
        }
    }).detach();
    std::getchar(); // until the parent closes our input
    std::printf("peak %s\ncpu %.2f\n", peakMemory().constData(), cpuSeconds());
    return 0;
}

int serveOvexa(const QString &directory)
{
    serveUntilInputEnds(directory);
    std::printf("peak %s\ncpu %.2f\n", peakMemory().constData(), cpuSeconds());
    return 0;
}

struct Run
{
    double seconds = 0;
    int failed = 0;
    QByteArray peak;
    double cpu = 0; // the server's user and system seconds
};

// Starts a server child, runs the fetches at once, stops the child.
// `rate`: curl's --limit-rate, so that every fetch overlaps every other one
// (empty: as fast as it goes).
Run measure(const QString &mode, const QString &directory, const QString &fileName, qint64 size,
            const QString &rate = QString())
{
    Run run;
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {"--serve", mode, directory});
    if (!child.waitForReadyRead(10000)) {
        run.failed = Fetches;
        return run;
    }
    const int port = child.readLine().split(' ').value(1).trimmed().toInt();
    const QString folder = directory + "/Firmware";
    const QString url =
        QStringLiteral("http://127.0.0.1:%1/%2?filePath=%3")
            .arg(port)
            .arg(fileName, QString::fromLatin1(QUrl::toPercentEncoding(folder, "/")));
    QList<QProcess *> fetches;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < Fetches; ++i) {
        auto *curl = new QProcess;
        QStringList arguments = {"-s", "-o", "/dev/null", "-w", "%{size_download}", url};
        if (!rate.isEmpty())
            arguments << "--limit-rate" << rate;
        curl->start("curl", arguments);
        fetches << curl;
    }
    for (QProcess *curl : fetches) {
        curl->waitForFinished(600000);
        if (curl->exitCode() != 0 || curl->readAll().toLongLong() != size)
            ++run.failed;
        delete curl;
    }
    run.seconds = clock.elapsed() / 1000.0;
    child.closeWriteChannel();
    child.waitForFinished(30000);
    const QList<QByteArray> lines = child.readAll().split('\n');
    for (const QByteArray &line : lines)
        if (line.startsWith("peak "))
            run.peak = line.mid(5);
        else if (line.startsWith("cpu "))
            run.cpu = line.mid(4).toDouble();
    return run;
}

bool makePackage(const QString &file, qint64 size)
{
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    QByteArray block(1 << 20, Qt::Uninitialized);
    QRandomGenerator random(size);
    for (qint64 written = 0; written < size; written += block.size()) {
        random.fillRange(reinterpret_cast<quint32 *>(block.data()), block.size() / 4);
        f.write(block);
    }
    return true;
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 4 && args[1] == "--serve")
        return args[2] == "plain" ? servePlain(args[3] + "/Firmware") : serveOvexa(args[3]);

    QString why;
    if (!PrivateNetwork::enter(&why)) {
        std::fprintf(stderr, "%s\n", qPrintable(why));
        return 1;
    }
    qputenv("QT_LOGGING_RULES", "*.debug=false");
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath("Firmware"));
    QFile::copy(OVEXA_SOURCE_DIR "/data/Ovexa.xml", dir.filePath("Ovexa.xml"));
    const qint64 MB = 1 << 20;
    for (qint64 size : {64 * MB, 8 * MB, 256 * MB})
        if (!makePackage(dir.filePath(QStringLiteral("Firmware/QN210-%1.0.ppm").arg(size / MB)),
                         size))
            return 1;

    const int rounds = args.size() > 1 ? std::max(1, args[1].toInt()) : 3;
    std::printf("%d concurrent curl fetches of a 64 MB package over loopback, %d rounds\n", Fetches,
                rounds);
    const double total = Fetches * 64.0;
    QList<double> ratios;
    for (int round = 1; round <= rounds; ++round) {
        const Run plain = measure("plain", dir.path(), "QN210-64.0.ppm", 64 * MB);
        const Run server = measure("ovexa", dir.path(), "QN210-64.0.ppm", 64 * MB);
        ratios << server.seconds / plain.seconds;
        std::printf("  round %d: plain sender %5.2f s (%4.0f MB/s, cpu %5.2f s, failed %d), "
                    "firmware server %5.2f s (%4.0f MB/s, cpu %5.2f s, failed %d) = %.2fx the "
                    "plain sender's time\n",
                    round, plain.seconds, total / plain.seconds, plain.cpu, plain.failed,
                    server.seconds, total / server.seconds, server.cpu, server.failed,
                    ratios.last());
    }
    std::sort(ratios.begin(), ratios.end());
    std::printf("  median: %.2fx the plain sender's time\n", ratios[ratios.size() / 2]);
    // Each fetch is slowed to take about 4 s, so that the 50 overlap whatever
    // the package's size.
    std::printf("Peak memory of the firmware server (50 fetches at once, about 4 s each)\n");
    for (qint64 size : {8, 256}) {
        const Run run = measure("ovexa", dir.path(), QStringLiteral("QN210-%1.0.ppm").arg(size),
                                size * MB, QStringLiteral("%1K").arg(size * 1024 / 4));
        std::printf("  %3lld MB package: %s  (%.2f s, failed %d)\n", size, run.peak.constData(),
                    run.seconds, run.failed);
    }
    return 0;
}

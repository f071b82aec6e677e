// Who gets the firmware file server when hosts on the LAN hold its slots (not
// a test; run as root, it makes a private network namespace of its own):
//   build/tests/firmware/bench_file_server_admission [seconds] [case ...]
// Each case runs for `seconds` (60 by default) of real time with the real
// waits, in a child process of its own with a desktop's descriptor limit
// (1,024): hosts on loopback addresses hold or keep reopening connections
// (tests/firmware/idle_clients.py) while a device being updated (127.0.0.200)
// and a plain client (127.0.0.201) each fetch a 1 MB package once a second.
// Prints what each got (served/attempted, and the misses from the fourth
// second on, when the attack's connections are past the server's grace),
// connections the server's thread took from the listening queue and refused
// per second, connections closed to make room per minute, and the debug lines
// about refusals and evictions and about connections since the server
// started.
// Cases are given by number (1-16); all of them by default.

#include "support/IdleClients.h"
#include "support/PlainFetch.h"
#include "support/PrivateNetwork.h"

#include "app/base/AppPaths.h"
#include "firmware/FirmwareUpgradeServer.h"

#include "firmware/UpdatedAddresses.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <sys/resource.h>

#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

namespace {
struct Case
{
    const char *name;
    QStringList attack;  // idle_clients.py commands, the big package's target appended
    QString device;      // the address of the devices being updated
    int devices;         // fetching side by side from it
    QString marked = {}; // an address being updated whose device fetches nothing
};

const auto hosts = idleClientCommands;

QList<Case> cases()
{
    return {
        {"64 and 8x8 slow readers, reopened",
         hosts(1, 2, 64, "keep reader") + hosts(8, 3, 8, "keep reader"), "127.0.0.200", 1},
        {"16x8 slow readers, reopened", hosts(16, 2, 8, "keep reader"), "127.0.0.200", 1},
        {"40x8 half-sent requests, reopened", hosts(40, 2, 8, "keep half"), "127.0.0.200", 1},
        {"50 devices behind one router, 64 held elsewhere", hosts(1, 2, 64, "keep reader"),
         "127.0.0.10", 50},
        {"129 addresses, a slow reader each, reopened", hosts(129, 2, 1, "keep reader"),
         "127.0.0.200", 1},
        {"1000 silent of one address, reopened", hosts(1, 2, 1000, "keep silent"), "127.0.0.200",
         1},
        {"200 silent of the devices' router, held", hosts(1, 10, 200, "connect silent"),
         "127.0.0.10", 1},
        {"200 silent of the devices' router, reopened", hosts(1, 10, 200, "keep silent"),
         "127.0.0.10", 1},
        // Closed by the host before the grace and reopened at once; a refused
        // one again 20 ms later.
        {"200 half-sent of one address, closed at 1.5 s", hosts(1, 2, 200, "churn half 1500 20"),
         "127.0.0.200", 1},
        {"200 silent of one address, closed at 1.9 s", hosts(1, 2, 200, "churn silent 1900 20"),
         "127.0.0.200", 1},
        {"40x5 half-sent, closed at 1.5 s", hosts(40, 2, 5, "churn half 1500 20"), "127.0.0.200",
         1},
        {"150x1 half-sent, closed at 1.5 s", hosts(150, 2, 1, "churn half 1500 20"), "127.0.0.200",
         1},
        {"a device being updated keeps 140 slow readers", hosts(1, 202, 140, "keep reader"),
         "127.0.0.200", 1, "127.0.0.202"},
        {"a dead device's address holds 130 slow readers", hosts(1, 202, 130, "connect reader"),
         "127.0.0.200", 1, "127.0.0.202"},
        {"a device being updated: 200 half-sent closed at 1.5 s",
         hosts(1, 202, 200, "churn half 1500 20"), "127.0.0.200", 1, "127.0.0.202"},
        {"the devices' router: 200 half-sent closed at 1.5 s",
         hosts(1, 10, 200, "churn half 1500 20"), "127.0.0.10", 1},
    };
}

std::atomic<int> admissionLines{0};
std::atomic<int> connectionLines{0};
QtMessageHandler previousHandler = nullptr;

void countLines(QtMsgType, const QMessageLogContext &, const QString &text)
{
    if (text.startsWith(QLatin1String("Firmware server: every slot taken")))
        ++admissionLines;
    else if (text.startsWith(QLatin1String("Firmware server: connection from")))
        ++connectionLines;
}

using PlainFetch::fetchEverySecond;
using PlainFetch::Tally;

QString target(const QString &directory, const QString &file)
{
    return "/" + file + "?filePath=" +
           QString::fromLatin1(QUrl::toPercentEncoding(directory + "/Firmware", "/"));
}

int runCase(int index, const QString &directory, int seconds)
{
    const Case c = cases().at(index);
    rlimit desktop{1024, 1024};
    ::setrlimit(RLIMIT_NOFILE, &desktop);
    previousHandler = qInstallMessageHandler(countLines);
    AppPaths::setDirectory(directory);
    FirmwareUpgradeServer *server = FirmwareUpgradeServer::instance();
    server->setPort(0);
    server->startServer();
    const quint16 port = server->port();
    QElapsedTimer sinceStart;
    sinceStart.start();

    IdleClients attacker;
    attacker.start(port);
    const QString big = target(directory, "Big-1.0.ppm");
    for (const QString &command : c.attack)
        attacker.ask(command + ' ' + big);

    for (int i = 0; i < c.devices; ++i)
        UpdatedAddresses::begin(c.device);
    if (!c.marked.isEmpty())
        UpdatedAddresses::begin(c.marked);
    const AdmissionCounts before = server->admissions();
    const QByteArray request =
        "GET " + target(directory, "QN210-1.7.0.ppm").toLatin1() + " HTTP/1.1\r\nHost: d\r\n\r\n";
    const qint64 size = QFileInfo(directory + "/Firmware/QN210-1.7.0.ppm").size();
    Tally devices, plain;
    QElapsedTimer clock;
    clock.start();
    const QByteArray device = c.device.toLatin1();
    std::vector<std::thread> fetchers;
    for (int i = 0; i < c.devices; ++i)
        fetchers.emplace_back(
            [&] { fetchEverySecond(device.constData(), port, request, size, seconds, &devices); });
    fetchers.emplace_back(
        [&] { fetchEverySecond("127.0.0.201", port, request, size, seconds, &plain); });
    for (std::thread &fetcher : fetchers)
        fetcher.join();
    const double minutes = clock.elapsed() / 60000.0;
    const AdmissionCounts after = server->admissions();
    const qint64 evicted = after.evicted - before.evicted;
    const double perSecond = 1.0 / (minutes * 60);
    // From the server's start: the attack's first burst included.
    const int lines = admissionLines;
    const int connected = connectionLines;
    attacker.ask("stop");
    std::printf("  %-50s devices %4d/%-4d (late misses %2d) plain client %2d/%-2d (%2d)  "
                "taken %6.0f/s refused %6.0f/s evicted %7.0f/min  "
                "admission lines %4d, connection lines %4d in %.0f s  (%.1f s of fetches)\n",
                c.name, devices.served.load(), devices.attempted.load(), devices.lateMisses.load(),
                plain.served.load(), plain.attempted.load(), plain.lateMisses.load(),
                (after.accepted - before.accepted) * perSecond,
                (after.refused - before.refused) * perSecond, evicted / minutes, lines, connected,
                sinceStart.elapsed() / 1000.0, minutes * 60);
    std::fflush(stdout);
    qInstallMessageHandler(previousHandler);
    FirmwareUpgradeServer::deleteInstance();
    return 0;
}

// --serve PORT DIR SECONDS [MARKED ...]: the server alone on PORT, for attacks
// run from outside; every 5 s the admissions and the debug lines by kind.
std::atomic<qint64> lineCount{0}, lineBytes{0};
QHash<QString, int> *kinds = nullptr;
QMutex kindsLock;
void countAll(QtMsgType, const QMessageLogContext &, const QString &text)
{
    ++lineCount;
    lineBytes += text.size() + 1;
    QMutexLocker guard(&kindsLock);
    (*kinds)[text.left(36)]++;
}

int serve(quint16 port, const QString &directory, int seconds, const QStringList &marked)
{
    rlimit desktop{1024, 1024};
    ::setrlimit(RLIMIT_NOFILE, &desktop);
    kinds = new QHash<QString, int>;
    qInstallMessageHandler(countAll);
    AppPaths::setDirectory(directory);
    FirmwareUpgradeServer *server = FirmwareUpgradeServer::instance();
    server->setPort(port);
    server->startServer();
    for (const QString &address : marked)
        UpdatedAddresses::begin(address);
    std::printf("serving on %u\n", server->port());
    std::fflush(stdout);
    AdmissionCounts last = server->admissions();
    qint64 lastLines = 0, lastBytes = 0;
    for (int t = 5; t <= seconds; t += 5) {
        QThread::sleep(5);
        const AdmissionCounts now = server->admissions();
        std::printf("t=%3d s: taken %6.0f/s refused %6.0f/s evicted %6.0f/s open %3d; lines %lld "
                    "(%lld bytes) in 5 s\n",
                    t, (now.accepted - last.accepted) / 5.0, (now.refused - last.refused) / 5.0,
                    (now.evicted - last.evicted) / 5.0, server->connectionCount(),
                    lineCount.load() - lastLines, lineBytes.load() - lastBytes);
        std::fflush(stdout);
        last = now;
        lastLines = lineCount.load();
        lastBytes = lineBytes.load();
    }
    QMutexLocker guard(&kindsLock);
    for (auto it = kinds->cbegin(); it != kinds->cend(); ++it)
        std::printf("  %7d x %s\n", it.value(), qPrintable(it.key()));
    std::fflush(stdout);
    qInstallMessageHandler(nullptr);
    FirmwareUpgradeServer::deleteInstance();
    return 0;
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 5 && args[1] == "--serve")
        return serve(quint16(args[2].toInt()), args[3], args[4].toInt(), args.mid(5));
    if (args.size() == 5 && args[1] == "--case")
        return runCase(args[2].toInt(), args[3], args[4].toInt());

    QString why;
    if (!PrivateNetwork::enter(&why)) {
        std::fprintf(stderr, "%s\n", qPrintable(why));
        return 1;
    }
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath("Firmware"));
    QFile::copy(OVEXA_SOURCE_DIR "/data/Ovexa.xml", dir.filePath("Ovexa.xml"));
    QFile package(dir.filePath("Firmware/QN210-1.7.0.ppm"));
    QByteArray bytes(1 << 20, Qt::Uninitialized);
    QRandomGenerator(7).fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
    if (!package.open(QIODevice::WriteOnly) || package.write(bytes) != bytes.size())
        return 1;
    package.close();
    QFile big(dir.filePath("Firmware/Big-1.0.ppm"));
    if (!big.open(QIODevice::WriteOnly) || !big.resize(64 << 20))
        return 1;
    big.close();

    const int seconds = args.size() > 1 ? std::max(5, args[1].toInt()) : 60;
    QList<int> chosen;
    for (int i = 2; i < args.size(); ++i)
        chosen << args[i].toInt() - 1;
    if (chosen.isEmpty())
        for (int i = 0; i < cases().size(); ++i)
            chosen << i;
    std::printf("Admission under attack, %d s per case, fetches once a second of a 1 MB package"
                " (devices marked as being updated)\n",
                seconds);
    std::fflush(stdout);
    for (int index : chosen) {
        if (index < 0 || index >= cases().size())
            continue;
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {"--case", QString::number(index), dir.path(), QString::number(seconds)});
        child.waitForFinished(-1);
    }
    return 0;
}

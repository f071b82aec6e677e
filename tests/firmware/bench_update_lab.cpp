// A firmware update of one lab device at its real pace through the program's
// processor, while hosts in the program's namespace attack the file server
// (not a test; run through scripts/lab at the real time scale):
//   scripts/lab --devices 1 --timeout 1800 -- build/tests/firmware/bench_update_lab [run ...]
// Runs (by number; all by default): 1 no attack; 2 one address (127.0.0.2)
// keeping 200 half-sent connections, each closed at 1.5 s and opened again at
// once, a refused one 20 ms later; 3 a device being updated (127.0.0.202,
// marked as such) keeping 140 slow readers of a 64 MB package; 4 a host
// making connections as fast as it can, each reset at once; 5 hosts on 50
// addresses (127.0.0.100 on) sending 300 request heads a second, each a GET
// of a missing file and 100 KB of header lines (the costliest shape to check
// before the check was bounded), for the whole update. Run the program on two
// CPUs, as on a two-core desktop (`... -- taskset -c 6,7
// build/tests/firmware/bench_update_lab 5`); the flooding threads run on
// every CPU. Meanwhile a plain client (127.0.0.201) fetches the 1 MB package
// once a second. Prints the update's duration and outcome, the device's
// fetches (each with its end, in seconds after the update call) and the
// plain client's served/attempted.

#include "support/IdleClients.h"
#include "support/LabDevices.h"
#include "support/PackageMaker.h"
#include "support/PlainFetch.h"
#include "support/RequestHeads.h"
#include "support/ResetConnection.h"

#include "app/base/AppPaths.h"
#include "firmware/FirmwareStore.h"
#include "firmware/FirmwareUpgradeServer.h"
#include "firmware/UpdatedAddresses.h"
#include "request/Controller.h"
#include "request/command/EventNotifier.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <cstdio>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
struct Run
{
    const char *name;
    QStringList attack;     // idle_clients.py commands, the big package's target appended
    QString marked;         // an address being updated whose device fetches nothing
    bool flood = false;     // a host makes connections as fast as it can, each reset at once
    int headsPerSecond = 0; // request heads of the costliest shape sent a second
};

constexpr int HeadFloodThreads = 8;
constexpr int HeadFloodAddresses = 50;

// Nonblocking connections from 40 loopback addresses, each closed (reset) as
// soon as it is asked for, until `stop` or for 45 s (the device fetches in
// its first seconds; the server's process grows while the flood lasts): the
// listening queue stays full.
void floodConnections(quint16 port, std::atomic<bool> *stop)
{
    QElapsedTimer clock;
    clock.start();
    for (quint32 k = 0; !*stop && clock.elapsed() < 45000; ++k) {
        const int s = openResetConnection(2 + k % 40, port);
        if (s >= 0)
            ::close(s);
    }
}

QString target(const QString &file)
{
    return "/" + file + "?filePath=" +
           QString::fromLatin1(QUrl::toPercentEncoding(AppPaths::firmwareFolder(), "/"));
}

void fail(const QString &why)
{
    std::fprintf(stderr, "bench_update_lab: %s\n", qPrintable(why));
    std::exit(1);
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (!SimulatedDevice::inLab())
        fail("runs inside scripts/lab");
    LabDevices::Lab lab;
    QString why;
    if (!lab.setUp(&why))
        fail(why);
    auto controller = std::make_unique<Controller>();
    if (controller->initApp() != 0)
        fail("initApp failed");

    const QList<Run> runs{
        {"no attack", {}, {}},
        {"one address, 200 half-sent closed at 1.5 s",
         idleClientCommands(1, 2, 200, "churn half 1500 20"),
         {}},
        {"a device being updated keeps 140 slow readers",
         idleClientCommands(1, 202, 140, "keep reader"), "127.0.0.202"},
        {"a host floods connections, each reset at once", {}, {}, true},
        {"50 addresses send 300 heads of 100 KB of lines a second", {}, {}, false, 300},
    };
    QList<int> chosen;
    for (const QString &arg : app.arguments().mid(1))
        chosen << arg.toInt() - 1;
    if (chosen.isEmpty())
        for (int i = 0; i < runs.size(); ++i)
            chosen << i;

    QTemporaryDir source;
    QStringList versions;
    for (int i = 0; i < runs.size(); ++i) {
        const QString version = QStringLiteral("1.%1.0").arg(8 + i);
        QByteArray image(1024 * 1024 + 333, Qt::Uninitialized);
        QRandomGenerator(quint32(i + 1))
            .fillRange(reinterpret_cast<quint32 *>(image.data()), image.size() / 4);
        const QString name = "QN210-" + version;
        if (!PackageMaker::make(source.path(), name, version, image) ||
            !FirmwareStore::addPackage(source.filePath(name + ".ppm"), {}).isEmpty())
            fail("package " + name + " not added");
        versions << version;
    }
    QFile big(AppPaths::firmwareFolder() + "/Big-1.0.ppm");
    if (!big.open(QIODevice::WriteOnly) || !big.resize(64 << 20))
        fail("no big package");
    big.close();
    FirmwareUpgradeServer::instance()->startServer();
    const quint16 port = FirmwareUpgradeServer::listeningPort();
    auto *processor = qobject_cast<EventNotifier *>(controller->getFirmwareRequestProcessor());
    const int id = lab.ids.value(0);
    SimulatedDevice &device = *lab.devices.at(0);

    std::printf("One lab device (%s) updated at its real pace, a plain client fetching 1 MB once "
                "a second\n",
                qPrintable(device.address()));
    std::fflush(stdout);
    for (int index : chosen) {
        if (index < 0 || index >= runs.size())
            continue;
        const Run &run = runs[index];
        const QString version = versions[index];
        IdleClients attacker;
        if (!attacker.start(port))
            fail("no idle clients");
        if (!run.marked.isEmpty())
            UpdatedAddresses::begin(run.marked);
        for (const QString &command : run.attack)
            attacker.ask(command + ' ' + target("Big-1.0.ppm"));
        // Every held connection of the attack past the server's grace.
        QTest::qWait(3000);

        const QString package = "QN210-" + version + ".ppm";
        const QByteArray request =
            "GET " + target(package).toLatin1() + " HTTP/1.1\r\nHost: plain\r\n\r\n";
        const qint64 size = QFileInfo(AppPaths::firmwareFolder() + '/' + package).size();
        PlainFetch::Tally plain;
        std::atomic<bool> stop{false};
        std::thread client(PlainFetch::fetchEverySecond, "127.0.0.201", port, request, size,
                           1 << 20, &plain, &stop);

        std::vector<std::thread> flood;
        for (int i = 0; run.flood && i < 2; ++i)
            flood.emplace_back(floodConnections, port, &stop);
        std::atomic<int> heads{0};
        const QByteArray lines = RequestHeads::headerLines("/x.ppm?filePath=/x");
        for (int i = 0; run.headsPerSecond > 0 && i < HeadFloodThreads; ++i)
            flood.emplace_back(RequestHeads::flood, port, lines, run.headsPerSecond, i,
                               HeadFloodThreads, HeadFloodAddresses, &stop, &heads);
        device.mark();
        bool reported = false;
        Command outcome;
        const auto report = [&](const Command &command) {
            if (command.deviceId() == id) {
                reported = true;
                outcome = command;
            }
        };
        const QList<QMetaObject::Connection> links{
            QObject::connect(processor, &EventNotifier::notifyEvent, report),
            QObject::connect(processor, &EventNotifier::notifyError, report)};
        QElapsedTimer clock;
        clock.start();
        const double startedS = QDateTime::currentMSecsSinceEpoch() / 1000.0;
        if (controller->updateFirmware(QString::number(id) + "|PARALLEL", version + '|', false) !=
            0)
            fail("the update did not start");
        if (!QTest::qWaitFor([&] { return reported; }, 20 * 60 * 1000))
            std::printf("  (no outcome after 20 minutes)\n");
        const qint64 tookMs = clock.elapsed();
        for (const QMetaObject::Connection &link : links)
            QObject::disconnect(link);
        stop = true;
        client.join();
        for (std::thread &thread : flood)
            thread.join();
        attacker.ask("stop");
        if (!run.marked.isEmpty())
            UpdatedAddresses::end(run.marked);

        QStringList fetches;
        for (const QJsonObject &fetch : device.log("fetch"))
            fetches << fetch.value("what").toString() + ' ' +
                           (fetch.value("ok").toBool() ? "ok" : fetch.value("error").toString()) +
                           QStringLiteral(" at %1 s")
                               .arg(fetch.value("t").toDouble() - startedS, 0, 'f', 1);
        const QString stored = lab.column("DeviceFirmwareVersion", id).toString() + ", status " +
                               lab.column("DeviceStatusID", id).toString();
        std::printf("  %-48s %s after %.1f s (error %d; stored %s); fetches: %s; plain client "
                    "%d/%d%s\n",
                    run.name, reported ? "reported" : "not reported", tookMs / 1000.0,
                    outcome.errorInfo().code(), qPrintable(stored), qPrintable(fetches.join(", ")),
                    plain.served.load(), plain.attempted.load(),
                    run.headsPerSecond > 0
                        ? qPrintable(QStringLiteral("; %1 heads sent").arg(heads.load()))
                        : "");
        std::fflush(stdout);
    }
    controller->closeApplication(0);
    controller.reset();
    FirmwareUpgradeServer::deleteInstance();
    lab.tearDown();
    return 0;
}

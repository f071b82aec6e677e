// Not a test: snapshots of every device of the lab, fetched by ten threads at
// once (the refresh processor's default worker count) with the real waits.
//
//   scripts/lab --devices 50 -- build/tests/devicehttp/bench_device_snapshots [threads] [https]
//
// Prints the wall time, the longest wait for the device HTTP lock and how many
// snapshots failed or timed out.

#include "DeviceHttpFixture.h"

#include "app/base/XmlInterface.h"
#include "device/HttpGetHandler.h"
#include "request/command/CommandId.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList addresses =
        qEnvironmentVariable("LAB_DEVICE_ADDRS").split(' ', Qt::SkipEmptyParts);
    if (addresses.isEmpty()) {
        std::fprintf(stderr, "run inside scripts/lab (no LAB_DEVICE_ADDRS)\n");
        return 2;
    }
    const int threads = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    const bool https = argc > 2 && QByteArray(argv[2]) == "https";
    QTemporaryDir dir;
    if (!DeviceHttpFixture::prepareProgramDirectory(dir)) {
        std::fprintf(stderr, "cannot prepare %s\n", qPrintable(dir.path()));
        return 2;
    }
    // The lab's devices ask for the program's default login.
    const QString userName = XmlInterface::instance()->getValue(
        QStringLiteral("ControllerModule"), QStringLiteral("DeviceDefaultUserName"));
    const QString password = XmlInterface::instance()->getValue(
        QStringLiteral("ControllerModule"), QStringLiteral("DeviceDefaultPassword"));

    std::atomic<int> next{0};
    std::mutex resultsMutex;
    qint64 longestLockWait = 0;
    int timedOut = 0;
    QStringList failures;

    QElapsedTimer wall;
    wall.start();
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            for (int i = next++; i < addresses.size(); i = next++) {
                const QString &address = addresses.at(i);
                HttpGetHandler get;
                get.setIPAddress(address);
                get.setCredentials(userName, password);
                get.setRequestType(CommandId::GetJPEGFile);
                const int outcome = get.execute(https ? "https://" + address + ":443/jpeg"
                                                      : "http://" + address + ":80/jpeg");
                std::lock_guard<std::mutex> lock(resultsMutex);
                longestLockWait = std::max(longestLockWait, get.lockWaitMs());
                if (get.getErrorCode() == 4)
                    ++timedOut;
                if (outcome != 1)
                    failures << QStringLiteral("%1: outcome %2, code %3")
                                    .arg(address)
                                    .arg(outcome)
                                    .arg(get.getErrorCode());
            }
        });
    }
    for (std::thread &worker : workers)
        worker.join();
    const qint64 wallMs = wall.elapsed();

    std::printf("snapshots: %lld by %d threads over %s\n", static_cast<long long>(addresses.size()),
                threads, https ? "HTTPS" : "HTTP");
    std::printf("wall time: %lld ms\n", static_cast<long long>(wallMs));
    std::printf("longest wait for the device HTTP lock: %lld ms\n",
                static_cast<long long>(longestLockWait));
    std::printf("timed out: %d, failed: %lld\n", timedOut, static_cast<long long>(failures.size()));
    for (const QString &failure : failures)
        std::printf("  %s\n", qPrintable(failure));
    return failures.isEmpty() ? 0 : 1;
}

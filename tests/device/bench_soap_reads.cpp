// Not a test: 50 threads, each reading getNetworkSettings from its own
// simulated device on loopback, against one device read alone (and the 50
// one after another). The two first should be close: nothing in the SOAP
// path is serialised; the 50 device processes share the machine's cores.
// Run as root; it makes its own network namespace.

#include "app/base/AppPaths.h"
#include "device/WebServiceRequestHandler.h"
#include "request/command/ProjectRecords.h"

#include "support/PrivateNetwork.h"
#include "support/SimulatedDevice.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {
Command commandFor(const QString &address)
{
    Command command;
    DeviceRecord record;
    DeviceInfo info;
    info.setIpAddress(address);
    record.setDeviceInfo(info);
    DeviceConnection connection;
    connection.setPortNo(49152);
    record.setConnection(connection);
    DeviceCredential credential; // the device asks for the default login
    credential.setUserName(ProjectParameters::defaultDeviceUserName());
    credential.setUserPassword(ProjectParameters::defaultDevicePassword());
    record.setCredential(credential);
    command.setDeviceRecord(record);
    return command;
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QString why;
    if (!PrivateNetwork::enter(&why)) {
        out << why << Qt::endl;
        return 1;
    }
    AppPaths::setDirectory(OVEXA_SOURCE_DIR "/data");
    constexpr int Devices = 50;
    constexpr int Rounds = 5;
    std::vector<std::unique_ptr<SimulatedDevice>> devices;
    for (int i = 0; i < Devices; ++i) {
        devices.push_back(std::make_unique<SimulatedDevice>());
        if (!devices.back()->start(QStringLiteral("127.0.1.%1").arg(i + 1), {}, &why)) {
            out << why << Qt::endl;
            return 1;
        }
    }

    auto readOnce = [](const QString &address) {
        Command command = commandFor(address);
        return WebServiceRequestHandler().getNetworkSettings(&command);
    };
    readOnce("127.0.1.1"); // warm up

    QElapsedTimer clock;
    clock.start();
    for (int r = 0; r < Rounds; ++r)
        readOnce("127.0.1.1");
    const double aloneMs = double(clock.elapsed()) / Rounds;

    clock.restart();
    for (int r = 0; r < Rounds; ++r)
        for (int i = 0; i < Devices; ++i)
            readOnce(QStringLiteral("127.0.1.%1").arg(i + 1));
    const double sequentialMs = double(clock.elapsed()) / Rounds;

    std::atomic<int> failures{0};
    clock.restart();
    for (int r = 0; r < Rounds; ++r) {
        std::vector<std::thread> threads;
        for (int i = 0; i < Devices; ++i)
            threads.emplace_back([&, i] {
                if (!readOnce(QStringLiteral("127.0.1.%1").arg(i + 1)))
                    ++failures;
            });
        for (auto &thread : threads)
            thread.join();
    }
    const double parallelMs = double(clock.elapsed()) / Rounds;

    out << "getNetworkSettings (three SOAP requests), mean of " << Rounds << " rounds:\n"
        << "  one device alone:            " << aloneMs << " ms\n"
        << "  50 devices one after another: " << sequentialMs << " ms\n"
        << "  50 devices on 50 threads:    " << parallelMs << " ms (failures: " << failures << ")"
        << Qt::endl;
    return failures == 0 ? 0 : 1;
}

// Times one reachability sweep over 254 devices stored online, half of them
// silent, with the real one-second echo wait. Run as root: it makes a network
// namespace of its own; 10.77.0.1-127 are local addresses (they answer), the
// rest of 10.77.0.0/24 is routed into loopback and dropped (silent).

#include "support/DatabaseFixture.h"
#include "support/PrivateNetwork.h"

#include "discovery/UpdateDeviceStatus.h"
#include "request/command/Enumerations.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QTextStream>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    QTextStream out(stdout);
    QString why;
    // Exit code 2 means the setup failed; 1 means the sweep ran but the counts came out wrong.
    if (!PrivateNetwork::enterWithSilentSubnet("10.77.0.0/24", &why)) {
        out << "bench_reachability_sweep: " << why << Qt::endl;
        return 2;
    }
    for (int i = 1; i <= 127; ++i)
        if (!PrivateNetwork::ip(
                {"addr", "add", QStringLiteral("10.77.0.%1/32").arg(i), "dev", "lo"}, &why)) {
            out << "bench_reachability_sweep: " << why << Qt::endl;
            return 2;
        }
    DatabaseFixture db;
    if (!db.setUp() || DatabaseFixture::makeProject("bench") == 0) {
        out << "bench_reachability_sweep: no database" << Qt::endl;
        return 2;
    }
    for (int i = 1; i <= 254; ++i) {
        Command c;
        DeviceRecord record;
        DeviceInfo info;
        info.setIpAddress(QStringLiteral("10.77.0.%1").arg(i));
        // The last MAC byte is i in two hex digits, so i = 10 gives "0a" and i = 254 gives "fe";
        // each device gets a distinct MAC.
        info.setMacAddress(QStringLiteral("02:00:00:00:00:%1").arg(i, 2, 16, QLatin1Char('0')));
        record.setDeviceInfo(info);
        record.setStatus(DeviceStatus::Online);
        c.setDeviceRecord(record);
        if (DatabaseController().InsertDevice(c) != 0) {
            out << "bench_reachability_sweep: insert failed" << Qt::endl;
            return 2;
        }
    }

    UpdateDeviceStatus sweep;
    QElapsedTimer clock;
    clock.start();
    // wait blocks until the sweep's thread ends, so the elapsed time covers the whole sweep,
    // including the echo waits of the silent addresses.
    sweep.startSweep();
    sweep.wait();
    const qint64 elapsed = clock.elapsed();
    const int offline = db.count("SELECT COUNT(*) FROM Device WHERE DeviceStatusID = 3");
    const int online = db.count("SELECT COUNT(*) FROM Device WHERE DeviceStatusID = 2");
    out << "reachability sweep over 254 devices (127 silent), 1 s echo wait: " << elapsed << " ms; "
        << offline << " marked offline, " << online << " still online" << Qt::endl;
    db.tearDown();
    // Succeeds only if exactly the 127 silent devices changed to status 3 and all 127 answering
    // ones kept status 2.
    return offline == 127 && online == 127 ? 0 : 1;
}

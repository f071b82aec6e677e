// Times one SSDP search among the lab's devices with their answers spread over
// the search's MX (run it through scripts/lab, for example:
//   scripts/lab --devices 50 --set ssdp_max_delay_ms=3000 -- build/tests/discovery/bench_ssdp_lab
// ). Prints when the last answer was queued as an add and when the last device
// was stored in the project database, counted from the search.

#include "support/DatabaseFixture.h"

#include "discovery/DiscoveryInterface.h"
#include "discovery/DiscoveryProcessor.h"
#include "request/command/CommandId.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QSet>
#include <QTextStream>
#include <QThread>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("default.debug=false"));
    QTextStream out(stdout);
    const int devices = qEnvironmentVariableIntValue("LAB_DEVICES");
    if (devices == 0) {
        out << "bench_ssdp_lab: run it through scripts/lab" << Qt::endl;
        return 2;
    }
    DatabaseFixture db;
    if (!db.setUp() || DatabaseFixture::makeProject("bench") == 0) {
        out << "bench_ssdp_lab: no database" << Qt::endl;
        return 2;
    }
    DiscoveryProcessor processor;
    QElapsedTimer clock;
    qint64 lastQueued = -1;
    qint64 lastStored = -1;
    clock.start();
    Command init;
    init.setCommandId(CommandId::InitApp);
    processor.processRequest(init);
    QSet<QString> queued;
    // Connected after the processor's own slot: the answer has been handled.
    QObject::connect(processor.discoveryInterface(), &DiscoveryInterface::notifyDeviceDiscovered,
                     [&](const QString &, const QString &sender) {
                         if (!queued.contains(sender) &&
                             processor.addsInFlight().contains(sender)) {
                             queued.insert(sender);
                             lastQueued = clock.elapsed();
                         }
                     });
    int stored = 0;
    while (clock.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        const int now = db.count("SELECT COUNT(*) FROM Device");
        if (now != stored) {
            stored = now;
            lastStored = clock.elapsed();
        }
        if (stored == devices)
            break;
        QThread::msleep(5);
    }
    Command close;
    close.setCommandId(CommandId::CloseApplication);
    processor.processRequest(close);
    out << "SSDP search among " << devices << " lab devices: " << processor.seenAddresses().size()
        << " answered, " << queued.size() << " adds queued, the last at " << lastQueued << " ms; "
        << stored << " stored, the last at " << lastStored << " ms" << Qt::endl;
    db.tearDown();
    return stored == devices ? 0 : 1;
}

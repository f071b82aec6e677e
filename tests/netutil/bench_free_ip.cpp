// Times the free-address sweep over a /24 where nothing answers, the worst
// case. Run as root: it makes a network namespace of its own with a veth pair
// whose far end has no address, so every echo request goes unanswered and
// nothing leaves the machine.

#include "support/PrivateNetwork.h"

#include "discovery/icmp/IcmpPing.h"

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
    if (!PrivateNetwork::enter(&why)) {
        out << "bench_free_ip: " << why << Qt::endl;
        return 2;
    }
    for (const QStringList &step :
         QList<QStringList>{{"link", "add", "ovbench0", "type", "veth", "peer", "name", "ovbench1"},
                            {"addr", "add", "10.77.0.1/24", "dev", "ovbench0"},
                            {"link", "set", "ovbench0", "up"},
                            {"link", "set", "ovbench1", "up"}}) {
        if (!PrivateNetwork::ip(step, &why)) {
            out << "bench_free_ip: " << why << Qt::endl;
            return 2;
        }
    }

    QElapsedTimer clock;
    clock.start();
    const QString free = IcmpPing::getFreeIPList("10.77.0.0", "10.77.0.255", 256);
    const qint64 elapsed = clock.elapsed();
    const int found = free.isEmpty() ? 0 : int(free.count('|')) + 1;
    out << "free-address sweep over a silent /24 (10.77.0.0-255, count 256): " << found
        << " free addresses in " << elapsed << " ms (" << IcmpPing::MaxProbesInFlight
        << " addresses probed at once, 2 attempts of 1 s each)" << Qt::endl;
    return found == 253 ? 0 : 1;
}

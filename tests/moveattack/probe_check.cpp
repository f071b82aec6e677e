// The in-use probe a single-device move (39) makes before it sends anything,
// run as the device worker runs it: for move-attacks' probe rows, which put
// hosts that answer echo, ARP, both or neither in network namespaces.
//
//   probe_check DEVICE_ADDRESS DEVICE_MAC NEW_ADDRESS [MASK]
//
// Prints "free" or "in use | <text>" and exits 0 or 1.
#include "app/base/AppPaths.h"
#include "device/DeviceWorker.h"
#include "request/command/CommandId.h"

#include <QCoreApplication>
#include <QTextStream>

namespace {

class ProbingWorker : public DeviceWorker
{
public:
    explicit ProbingWorker(const Command &move) { setCommand(move); }
    QString holder() const
    {
        int code = 0;
        return newAddressHolder(&code);
    }
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    QTextStream out(stdout);
    if (args.size() < 3) {
        out << "usage: probe_check DEVICE_ADDRESS DEVICE_MAC NEW_ADDRESS [MASK]\n";
        return 2;
    }
    AppPaths::setDirectory(QStringLiteral(OVEXA_SOURCE_DIR "/data"));
    DeviceInfo info;
    info.setIpAddress(args.at(0));
    info.setMacAddress(args.at(1));
    DeviceRecord record;
    record.setDeviceInfo(info);
    Command move;
    move.setCommandId(CommandId::SetNetworkSettings);
    move.setDeviceRecord(record);
    move.setArguments(QStringLiteral("0|%1|%2||")
                          .arg(args.at(2), args.value(3, QStringLiteral("255.255.255.0"))));
    const QString holder = ProbingWorker(move).holder();
    out << (holder.isEmpty() ? QStringLiteral("free") : QStringLiteral("in use | ") + holder)
        << "\n";
    return holder.isEmpty() ? 0 : 1;
}

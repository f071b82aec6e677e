// One static move through the rule the panel and both processors call, with
// what the kernel showed it: for move-attacks, which builds each topology in
// a network namespace of its own and runs this program there.
//
//   move_check CURRENT MASK GATEWAY_NOW NEW NEW_MASK GATEWAY [typed|stored] [address|gateway-only]
//              [again]
//
// Prints one line "fault=<name> | <text>" and the routes seen, to stdout.
// With "again" it checks once more, in the same process, after a line on
// stdin (a script changes this computer's addresses in between).
#include "app/base/AppPaths.h"
#include "app/base/Ipv4.h"
#include "app/base/KernelRoute.h"
#include "app/base/LocalNetwork.h"
#include "request/command/NetworkSettingsText.h"

#include <QCoreApplication>
#include <QTextStream>

namespace {

// Turns a MoveFault into the enumerator name printed after "fault=", so a script can match the
// verdict without parsing the user-facing text.
QString faultName(Ipv4::MoveFault fault)
{
    using F = Ipv4::MoveFault;
    switch (fault) {
    case F::None:
        return QStringLiteral("None");
    case F::AddressUnreadable:
        return QStringLiteral("AddressUnreadable");
    case F::MaskUnreadable:
        return QStringLiteral("MaskUnreadable");
    case F::MaskZero:
        return QStringLiteral("MaskZero");
    case F::MaskHole:
        return QStringLiteral("MaskHole");
    case F::AddressBlocked:
        return QStringLiteral("AddressBlocked");
    case F::AddressEdge:
        return QStringLiteral("AddressEdge");
    case F::AddressOwn:
        return QStringLiteral("AddressOwn");
    case F::SourceEdge:
        return QStringLiteral("SourceEdge");
    case F::GatewayUnreadable:
        return QStringLiteral("GatewayUnreadable");
    case F::GatewayZeroTyped:
        return QStringLiteral("GatewayZeroTyped");
    case F::GatewayBlocked:
        return QStringLiteral("GatewayBlocked");
    case F::GatewayOutsideSubnet:
        return QStringLiteral("GatewayOutsideSubnet");
    case F::GatewayIsAddress:
        return QStringLiteral("GatewayIsAddress");
    case F::GatewayEdge:
        return QStringLiteral("GatewayEdge");
    case F::NoRoute:
        return QStringLiteral("NoRoute");
    case F::OffLink:
        return QStringLiteral("OffLink");
    case F::BehindRouter:
        return QStringLiteral("BehindRouter");
    }
    // Reached only by a value the switch does not list.
    return QStringLiteral("?");
}

// Renders what the kernel reported for one destination as a single line, so the rule's verdict can
// be compared with the routing the kernel actually chose.
QString routeText(const KernelRoute &route)
{
    // "none" is printed when the kernel gave no route at all.
    if (!route.found)
        return QStringLiteral("none");
    QString entry;
    if (route.entryKnown) {
        QStringList hops;
        for (const KernelRoute::NextHop &hop : route.entryNextHops)
            hops << (hop.router() ? hop.routerText() : QStringLiteral("-")) + QLatin1Char('@') +
                        hop.interfaceName;
        entry = QStringLiteral(" | entry %1/%2 table %3 hops %4%5")
                    .arg(Ipv4::text(route.destination))
                    .arg(route.prefixLength)
                    .arg(route.table)
                    .arg(hops.join(QLatin1Char(',')),
                         route.entrySource ? QStringLiteral(" src ") + Ipv4::text(route.entrySource)
                                           : QString());
    }
    // The resolved route comes first: the interface, the router or "-" when the route does not
    // pass through one, and the source address. Then come " default" and " local" flags, and the
    // entry text last.
    return QStringLiteral("dev %1 via %2 src %3%4%5%6")
        .arg(route.interfaceName, route.throughRouter() ? route.routerText() : QStringLiteral("-"),
             Ipv4::text(route.source), route.defaultRoute ? QStringLiteral(" default") : QString(),
             route.local ? QStringLiteral(" local") : QString(), entry);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Dropping the program name puts CURRENT at index 0.
    const QStringList args = app.arguments().mid(1);
    QTextStream out(stdout);
    // Six positional arguments are required. Exit 2 keeps a usage error apart from a refusal (1)
    // and a move the rule lets go (0).
    if (args.size() < 6) {
        out << "usage: move_check CURRENT MASK GATEWAY_NOW NEW NEW_MASK GATEWAY "
               "[typed|stored] [address|gateway-only]\n";
        return 2;
    }
    AppPaths::setDirectory(QStringLiteral(OVEXA_SOURCE_DIR "/data"));
    Ipv4::StaticMove move;
    move.currentAddress = args.at(0);
    move.currentMask = args.at(1);
    move.currentGateway = args.at(2);
    move.newAddress = args.at(3);
    move.newMask = args.at(4);
    move.gateway = args.at(5);
    // Any seventh argument other than "typed", including none, counts as a stored gateway.
    move.origin = args.value(6) == QLatin1String("typed") ? Ipv4::GatewayOrigin::Typed
                                                          : Ipv4::GatewayOrigin::Stored;
    // The address step stays on unless the eighth argument is exactly "gateway-only"; a missing
    // argument means address.
    move.addressStep = args.value(7) != QLatin1String("gateway-only");
    // Each call runs the rule and asks the kernel for both routes anew, so a second call sees
    // address changes made in between.
    const auto check = [&]() {
        const NetworkSettingsText::MoveVerdict verdict = NetworkSettingsText::checkStaticMove(move);
        const Ipv4::MoveView view = LocalNetwork::moveView(move.currentAddress, move.newAddress);
        out << "fault=" << faultName(verdict.fault) << " | " << verdict.text << "\n"
            << "  route now: " << routeText(view.toCurrent) << "\n"
            << "  route new: " << routeText(view.toNew) << "\n";
        // Flushing before the program blocks on stdin lets the script read the first result before
        // it changes the addresses.
        out.flush();
        return verdict.refused();
    };
    bool refused = check();
    if (args.value(8) == QLatin1String("again")) {
        // Waits for one line; its content is ignored.
        QTextStream(stdin).readLine();
        // After "again", the exit status reflects only this second check.
        refused = check();
    }
    return refused ? 1 : 0;
}

/*
 * Answers questions about this computer's view of the local network from three sources: the
 * neighbour table file (default "/proc/net/arp"), the interface list that QNetworkInterface
 * reports, and the kernel's routing through KernelRoute and a connected UDP socket. The table path
 * and the interface list are each held in a function-local static behind their own mutex, so tests
 * can swap them through the setters while readers run. localAddressFor asks the kernel for a route
 * source first and falls back to localAddress. moveView builds its view from fresh route look-ups
 * plus interfaceAddresses(), so it follows any interface list a test has set.
 */
#include "app/base/LocalNetwork.h"

#include "app/base/Ipv4.h"
#include "app/base/KernelRoute.h"
#include "app/base/Timing.h"

#include <QDebug>
#include <QFile>
#include <QHostAddress>
#include <QMutex>
#include <QNetworkInterface>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The neighbour table reader takes its own lock: the table is read, never
// written, but the path can be replaced by tests.
QMutex neighbourTableMutex;
// Read and written only under neighbourTableMutex, by setNeighbourTablePath and addressesForMac.
QString &neighbourTablePathRef()
{
    static QString path = QStringLiteral("/proc/net/arp");
    return path;
}

// The Flags column is hex text, so this bit is tested after a base-16 parse; entries without it
// are still waiting for an ARP answer.
constexpr int kAtfComplete = 0x02; // ATF_COM: the entry has a hardware address

QMutex interfaceListMutex;
// std::nullopt means read the system's interfaces; a set list, even an empty one, replaces them.
std::optional<QList<LocalNetwork::InterfaceAddress>> &interfaceListRef()
{
    static std::optional<QList<LocalNetwork::InterfaceAddress>> list;
    return list;
}

// The local address of the kernel's route to `address`:`port`; the empty
// text with the reason in `failure` when there is none. Connecting a UDP
// socket sends nothing: the kernel only chooses the route and with it the
// local address.
QString routeSource(const QString &address, quint16 port, QString *failure)
{
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(port);
    quint32 remoteAddress = 0;
    if (!Ipv4::parseAddress(address, &remoteAddress)) {
        *failure = QStringLiteral("not an IPv4 address");
        return QString();
    }
    remote.sin_addr.s_addr = htonl(remoteAddress);
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        *failure = QString::fromLocal8Bit(std::strerror(errno));
        return QString();
    }
    QString result;
    sockaddr_in local{};
    socklen_t length = sizeof local;
    // getsockname gives the source the kernel picked for the connected route; a result of
    // INADDR_ANY counts as no route.
    if (::connect(fd, reinterpret_cast<sockaddr *>(&remote), sizeof remote) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&local), &length) == 0 &&
        local.sin_addr.s_addr != htonl(INADDR_ANY)) {
        result = Ipv4::text(ntohl(local.sin_addr.s_addr));
    } else {
        *failure = QString::fromLocal8Bit(std::strerror(errno));
    }
    ::close(fd);
    return result;
}

} // namespace

namespace LocalNetwork {

// Hex digits are kept and lower-cased, separators and white space are dropped, and any other
// character empties the result: "00-1A-2b-3c-4d-5e" gives "001a2b3c4d5e", and "00:1A:2B:3C:4D"
// (ten digits) gives the empty text.
QString normalisedMac(const QString &text)
{
    QString hex;
    for (const QChar c : text) {
        if (c.isDigit() || (c.toLower() >= QLatin1Char('a') && c.toLower() <= QLatin1Char('f')))
            hex += c.toLower();
        else if (c != QLatin1Char(':') && c != QLatin1Char('-') && c != QLatin1Char('.') &&
                 !c.isSpace())
            return QString();
    }
    return hex.size() == 12 ? hex : QString();
}

// "001a.2b3c.4d5e" becomes "00:1A:2B:3C:4D:5E", cut into pairs from the normalised form.
QString storedMac(const QString &text)
{
    const QString hex = normalisedMac(text);
    if (hex.isEmpty())
        return text.trimmed();
    QStringList pairs;
    for (int i = 0; i < hex.size(); i += 2)
        pairs << hex.mid(i, 2).toUpper();
    return pairs.join(QLatin1Char(':'));
}

void setNeighbourTablePath(const QString &path)
{
    QMutexLocker locker(&neighbourTableMutex);
    neighbourTablePathRef() = path.isEmpty() ? QStringLiteral("/proc/net/arp") : path;
}

QStringList addressesForMac(const QString &macAddress)
{
    QStringList addresses;
    // A text that is no MAC address returns an empty list without opening the table.
    const QString wanted = normalisedMac(macAddress);
    if (wanted.isEmpty())
        return addresses;

    QMutexLocker locker(&neighbourTableMutex);
    QFile table(neighbourTablePathRef());
    if (!table.open(QIODevice::ReadOnly | QIODevice::Text))
        return addresses;
    // Columns: IP address, HW type, Flags, HW address, Mask, Device; the first
    // line is the heading.
    table.readLine();
    while (!table.atEnd()) {
        const QStringList columns =
            QString::fromLatin1(table.readLine()).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // Lines too short to have a hardware address column are skipped rather than treated as an
        // error.
        if (columns.size() < 4)
            continue;
        bool ok = false;
        const int flags = columns[2].toInt(&ok, 16);
        if (!ok || !(flags & kAtfComplete))
            continue;
        quint32 address = 0;
        // The address is parsed and written again, so the list holds Ipv4::text's form rather than
        // the raw column.
        if (normalisedMac(columns[3]) == wanted && Ipv4::parseAddress(columns[0], &address))
            addresses << Ipv4::text(address);
    }
    return addresses;
}

QString localAddress()
{
    QString result;
    const auto interfaces = QNetworkInterface::allInterfaces();
    // The break leaves only the inner loop, so each later eligible interface overwrites the
    // result: the first usable address of the last such interface wins.
    for (const QNetworkInterface &iface : interfaces) {
        const auto flags = iface.flags();
        if (!(flags & QNetworkInterface::IsUp) || (flags & QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry &entry : iface.addressEntries()) {
            const QHostAddress ip = entry.ip();
            if (ip.protocol() != QAbstractSocket::IPv4Protocol)
                continue;
            const QString text = ip.toString();
            // Link-local addresses (169.254.x.x) are skipped by a text prefix check.
            if (text.startsWith(QLatin1String("169.254")))
                continue;
            result = text;
            break;
        }
    }
    return result;
}

QString localAddressFor(const QString &address, quint16 port)
{
    // The port only fills the socket address for the routing question; 0 is replaced by 80.
    if (port == 0)
        port = 80;
    QString failure;
    QString result = routeSource(address, port, &failure);

    if (!result.isEmpty()) {
        qDebug().noquote() << QStringLiteral(
                                  "Host IP Address used for communication with camera: ") +
                                  result + QStringLiteral(" For REMOTE IP ") + address +
                                  QLatin1Char(':') + QString::number(port);
        return result;
    }
    // The fallback ignores the remote address and may itself be the empty text.
    result = localAddress();
    qWarning().noquote() << QStringLiteral("Error: Could not determine local IP Address for this "
                                           "device through socket connection (Network Tables): ") +
                                failure + QStringLiteral(" For  ") + address + QLatin1Char(':') +
                                QString::number(port);
    qWarning().noquote() << QStringLiteral("Using ") + result +
                                QStringLiteral("For local address.  ");
    return result;
}

QList<InterfaceAddress> interfaceAddresses()
{
    {
        // The lock covers only the override check; the system query below runs without it.
        QMutexLocker locker(&interfaceListMutex);
        if (interfaceListRef())
            return *interfaceListRef();
    }
    QList<InterfaceAddress> result;
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &iface : interfaces) {
        if (!(iface.flags() & QNetworkInterface::IsUp))
            continue;
        for (const QNetworkAddressEntry &entry : iface.addressEntries()) {
            bool ok = false;
            const quint32 address = entry.ip().toIPv4Address(&ok);
            // Entries whose prefix length is unknown (negative) are dropped; loopback and
            // secondary addresses stay.
            if (ok && entry.prefixLength() >= 0 && entry.prefixLength() <= 32)
                result.append({iface.name(), {address, entry.prefixLength()}});
        }
    }
    return result;
}

void setInterfaceAddresses(const std::optional<QList<InterfaceAddress>> &addresses)
{
    QMutexLocker locker(&interfaceListMutex);
    interfaceListRef() = addresses;
}

Ipv4::MoveView moveView(const QString &currentAddress, const QString &newAddress)
{
    Ipv4::MoveView view;
    quint32 value = 0;
    // A text that does not parse leaves the default KernelRoute, whose found is false.
    if (Ipv4::parseAddress(currentAddress, &value))
        view.toCurrent = KernelRoute::lookUp(value);
    if (Ipv4::parseAddress(newAddress, &value))
        view.toNew = KernelRoute::lookUp(value);
    // own takes every address; facing takes only those on the interface the route to the current
    // address leaves by, and stays empty when that route was not found.
    for (const InterfaceAddress &entry : interfaceAddresses()) {
        view.own << entry.host;
        if (view.toCurrent.found && entry.interfaceName == view.toCurrent.interfaceName)
            view.facing << entry.host;
    }
    return view;
}

} // namespace LocalNetwork

#include "app/base/LocalNetwork.h"

#include "app/base/Ipv4.h"
#include "app/base/Timing.h"

#include <QDebug>
#include <QFile>
#include <QHostAddress>
#include <QMutex>
#include <QNetworkInterface>
#include <QRegularExpression>
#include <QtEndian>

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
QString &neighbourTablePathRef()
{
    static QString path = QStringLiteral("/proc/net/arp");
    return path;
}

constexpr int kAtfComplete = 0x02; // ATF_COM: the entry has a hardware address

QMutex interfaceListMutex;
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

namespace {
QMutex routeTableMutex;
QString &routeTablePathRef()
{
    static QString path = QStringLiteral("/proc/net/route");
    return path;
}
} // namespace

void setRouteTablePath(const QString &path)
{
    QMutexLocker locker(&routeTableMutex);
    routeTablePathRef() = path.isEmpty() ? QStringLiteral("/proc/net/route") : path;
}

bool routedOnLink(const QString &address)
{
    quint32 target = 0;
    if (!Ipv4::parseAddress(address, &target))
        return false;
    QString path;
    {
        QMutexLocker locker(&routeTableMutex);
        path = routeTablePathRef();
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return false;
    // Iface Destination Gateway Flags RefCnt Use Metric Mask ...: addresses
    // as the hex of their bytes in network order, read as a host number.
    constexpr uint routeUp = 0x1;
    constexpr uint routeGateway = 0x2;
    const auto hexAddress = [](const QString &text, bool *ok) {
        return qFromBigEndian<quint32>(text.toUInt(ok, 16));
    };
    int bestPrefix = -1;
    uint bestMetric = 0;
    bool bestOnLink = false;
    file.readLine(); // the header
    while (!file.atEnd()) {
        const QStringList fields =
            QString::fromLatin1(file.readLine())
                .split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        if (fields.size() < 8)
            continue;
        bool ok[4] = {false, false, false, false};
        const quint32 destination = hexAddress(fields.at(1), &ok[0]);
        const uint flags = fields.at(3).toUInt(&ok[1], 16);
        const uint metric = fields.at(6).toUInt(&ok[2]);
        const quint32 mask = hexAddress(fields.at(7), &ok[3]);
        if (!ok[0] || !ok[1] || !ok[2] || !ok[3] || !(flags & routeUp))
            continue;
        const int prefix = Ipv4::prefixLength(Ipv4::text(mask));
        if (prefix < 0 || (target & mask) != (destination & mask))
            continue;
        if (prefix > bestPrefix || (prefix == bestPrefix && metric < bestMetric)) {
            bestPrefix = prefix;
            bestMetric = metric;
            bestOnLink = !(flags & routeGateway);
        }
    }
    return bestPrefix >= 0 && bestOnLink;
}

void setNeighbourTablePath(const QString &path)
{
    QMutexLocker locker(&neighbourTableMutex);
    neighbourTablePathRef() = path.isEmpty() ? QStringLiteral("/proc/net/arp") : path;
}

QStringList addressesForMac(const QString &macAddress)
{
    QStringList addresses;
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
        if (columns.size() < 4)
            continue;
        bool ok = false;
        const int flags = columns[2].toInt(&ok, 16);
        if (!ok || !(flags & kAtfComplete))
            continue;
        quint32 address = 0;
        if (normalisedMac(columns[3]) == wanted && Ipv4::parseAddress(columns[0], &address))
            addresses << Ipv4::text(address);
    }
    return addresses;
}

QString localAddress()
{
    QString result;
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &iface : interfaces) {
        const auto flags = iface.flags();
        if (!(flags & QNetworkInterface::IsUp) || (flags & QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry &entry : iface.addressEntries()) {
            const QHostAddress ip = entry.ip();
            if (ip.protocol() != QAbstractSocket::IPv4Protocol)
                continue;
            const QString text = ip.toString();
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

QList<Ipv4::HostAddress> addressesFacing(const QString &address)
{
    QString failure;
    const QString source = routeSource(address, 80, &failure);
    quint32 local = 0;
    if (!Ipv4::parseAddress(source, &local))
        return {};
    const QList<InterfaceAddress> all = interfaceAddresses();
    QString facing;
    for (const InterfaceAddress &entry : all)
        if (entry.host.address == local) {
            facing = entry.interfaceName;
            break;
        }
    QList<Ipv4::HostAddress> result;
    if (facing.isNull())
        return result;
    for (const InterfaceAddress &entry : all)
        if (entry.interfaceName == facing)
            result << entry.host;
    return result;
}

namespace {
QList<Ipv4::HostAddress> ownAddresses()
{
    QList<Ipv4::HostAddress> own;
    for (const InterfaceAddress &entry : interfaceAddresses())
        own << entry.host;
    return own;
}
} // namespace

Ipv4::HostPlace hostPlace(const QString &address, const QString &mask)
{
    return Ipv4::hostPlace(address, mask, ownAddresses());
}

Ipv4::Reach reachAfterMove(const QString &currentAddress, const QString &currentMask,
                           const QString &newAddress, const QString &newMask)
{
    // The facing interface is looked up only when the move leaves the
    // current subnet: the route costs a socket.
    const QList<Ipv4::HostAddress> own = ownAddresses();
    const Ipv4::Reach asNow =
        Ipv4::reachAfterMove(currentAddress, currentMask, newAddress, newMask, {}, own);
    if (asNow != Ipv4::Reach::OutOfReach)
        return asNow;
    return Ipv4::reachAfterMove(currentAddress, currentMask, newAddress, newMask,
                                addressesFacing(currentAddress), own, routedOnLink(currentAddress));
}

} // namespace LocalNetwork

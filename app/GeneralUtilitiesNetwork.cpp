// IPv4 texts, the masked address fields and the local network.

#include "app/GeneralUtilities.h"
#include "app/Ipv4.h"
#include "app/Timing.h"
#include "discovery/IcmpPing.h"

#include <QClipboard>
#include <QDebug>
#include <QFile>
#include <QGuiApplication>
#include <QHostAddress>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QMutex>
#include <QNetworkInterface>
#include <QProcess>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Characters of the masked text. A position at or beyond the end holds no
// character, which is neither blank nor ".".
bool isBlankAt(const QString &m, int i)
{
    // Bounds are checked first, so the cursor scans below stop at either end of the 15-character
    // masked text instead of reading past it.
    return i >= 0 && i < m.size() && m.at(i).isSpace();
}

bool isDotAt(const QString &m, int i)
{
    return i >= 0 && i < m.size() && m.at(i) == QLatin1Char('.');
}

// Four octets into a 32-bit address; `wildValue` stands for "*" in the third
// and fourth octet when it is not negative.
bool parseAddress(const QStringList &octets, int wildValue, quint32 *address, QString *error)
{
    if (octets.size() != 4) {
        *error = QStringLiteral("An IPv4 address needs four octets: \"%1\"")
                     .arg(octets.join(QLatin1Char('.')));
        return false;
    }
    quint32 result = 0;
    for (int i = 0; i < 4; ++i) {
        quint32 octet = 0;
        // A "*" is accepted only in the third and fourth octet, and only when wildValue is not
        // negative; in the first two octets it reaches parseOctet and fails.
        if (i >= 2 && wildValue >= 0 && octets[i].trimmed() == QLatin1String("*")) {
            octet = static_cast<quint32>(wildValue);
        } else if (!Ipv4::parseOctet(octets[i], &octet)) {
            *error = QStringLiteral("Octet %1 of \"%2\" is not a number from 0 to 255")
                         .arg(i + 1)
                         .arg(octets.join(QLatin1Char('.')));
            return false;
        }
        result = (result << 8) | octet;
    }
    *address = result;
    return true;
}

// The neighbour table reader takes its own lock: the table is read, never
// written, but the path can be replaced by tests.
QMutex neighbourTableMutex;
QString &neighbourTablePathRef()
{
    static QString path = QStringLiteral("/proc/net/arp");
    return path;
}

constexpr int kAtfComplete = 0x02; // ATF_COM: the entry has a hardware address

} // namespace

QString GeneralUtilities::toMaskedIPText(const QString &text)
{
    QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return QString();
    for (QString &part : parts)
        while (part.size() < 3)
            part += QLatin1Char(' ');
    return parts.join(QLatin1Char('.'));
}

bool GeneralUtilities::handleIPEditKeyPress(QLineEdit *field, QKeyEvent *event)
{
    const QString m = toMaskedIPText(field->text());
    const int p = field->cursorPosition();

    switch (event->key()) {
    // Left steps over a dot and the blanks before it: in "192.168.1  .10 " a cursor at 12 goes to
    // 8, before the "1".
    case Qt::Key_Left: {
        int c = std::max(0, p - 1);
        if (isDotAt(m, c))
            --c;
        while (c > 0 && isBlankAt(m, c))
            --c;
        c = std::max(0, c);
        if (isDotAt(m, c))
            ++c;
        field->setCursorPosition(c);
        return true;
    }
    // Right from a blank jumps to the next non-blank character, then past a dot at 3, 7 or 11: in
    // "192.168.1  .10 " a cursor at 9 moves to 12. From a character it moves one.
    case Qt::Key_Right: {
        int i = p;
        if (isBlankAt(m, p)) {
            for (;;) {
                if (isDotAt(m, i))
                    break;
                ++i;
                if (!isBlankAt(m, i))
                    break;
            }
        } else {
            i = p + 1;
        }
        if (i % 4 == 3)
            ++i;
        field->cursorForward(false, i - p);
        // Stepping past the last octet (i goes from 15 to 16) puts the cursor after the last
        // non-blank character instead, 14 in the example above.
        if (i == 16) {
            int n = 14;
            while (n > 0 && isBlankAt(m, n))
                --n;
            field->setCursorPosition(n + 1);
        }
        return true;
    }
    default:
        break;
    }

    // A paste replaces the whole text with the masked form of the trimmed clipboard text, so a
    // clipboard without four parts clears the field.
    if (event->key() == Qt::Key_V && (event->modifiers() & Qt::ControlModifier)) {
        const QClipboard *clipboard = QGuiApplication::clipboard();
        const QString pasted = clipboard ? clipboard->text().trimmed() : QString();
        field->setText(toMaskedIPText(pasted));
        return true;
    }
    if (event->key() == Qt::Key_Space)
        return true;
    // End goes past the digits of the fourth octet: 14 in "192.168.1  .10 ", 15 when that octet
    // has three digits, 0 when the text has no dot.
    if (event->key() == Qt::Key_End) {
        int i = m.lastIndexOf(QLatin1Char('.'));
        if (i >= 0 && !isBlankAt(m, i)) {
            for (;;) {
                if (i >= m.size())
                    break;
                ++i;
                if (isBlankAt(m, i))
                    break;
            }
        }
        field->setCursorPosition(std::max(0, i));
        return true;
    }
    return false;
}

bool GeneralUtilities::handleIPEditMouseClick(QLineEdit *field, QMouseEvent *event)
{
    // Other buttons are swallowed, so they never move the cursor.
    if (event->button() != Qt::LeftButton)
        return true;
    const QString m = toMaskedIPText(field->text());
    // A click on a blank goes back to just after the last non-blank character (10 in "192.168.1
    // .10 " gives 9). A click on a character goes one past it, and position 0 stays 0.
    int p = std::min(14, field->cursorPositionAt(event->position().toPoint()));
    if (isBlankAt(m, p)) {
        while (p > 0) {
            --p;
            if (!isBlankAt(m, p))
                break;
        }
        if (p > 0)
            ++p;
    } else if (p > 0) {
        ++p;
    }
    field->setCursorPosition(p);
    return true;
}

void GeneralUtilities::expandIPRange(const QString &text, QStringList &list, QString *error)
{
    // Every fault path leaves list empty; fail clears it again and sets error only when one was
    // given.
    list.clear();
    QString fault;
    const auto fail = [&](const QString &why) {
        list.clear();
        if (error)
            *error = why;
    };
    if (error)
        error->clear();

    const QStringList parts = text.split(QLatin1Char('|'));
    if (parts.size() == 1) {
        const QStringList octets = parts.first().split(QLatin1Char('.'));
        if (octets.size() == 4) {
            const bool wild3 = octets[2].trimmed() == QLatin1String("*");
            const bool wild4 = octets[3].trimmed() == QLatin1String("*");
            quint32 base = 0;
            // Wildcard octets parse as 0, so base holds the fixed octets and the loops below OR in
            // the varying ones.
            if (!parseAddress(octets, 0, &base, &fault))
                return fail(fault);
            if (!wild3 && !wild4) {
                list << Ipv4::text(base);
                return;
            }
            // "*" runs over every value of its octet; the others stay fixed.
            for (quint32 x = 0; x <= 255; ++x) {
                if (!wild3 && x > 0)
                    break;
                for (quint32 y = 0; y <= 255; ++y) {
                    if (!wild4 && y > 0)
                        break;
                    list << Ipv4::text(base | (wild3 ? x << 8 : 0) | (wild4 ? y : 0));
                }
            }
            return;
        }
        return fail(QStringLiteral("An IPv4 address needs four octets: \"%1\"").arg(text));
    }

    quint32 start = 0;
    quint32 end = 0;
    if (!parseAddress(parts[0].split(QLatin1Char('.')), 0, &start, &fault) ||
        !parseAddress(parts[1].split(QLatin1Char('.')), 255, &end, &fault))
        return fail(fault);
    if (start > end)
        return; // an empty range, not a fault
    const quint64 count = quint64(end) - start + 1;
    if (count > quint64(MaxRangeAddresses))
        return fail(QStringLiteral("The range %1 to %2 holds %3 addresses; at most %4 are allowed")
                        .arg(Ipv4::text(start), Ipv4::text(end))
                        .arg(count)
                        .arg(MaxRangeAddresses));
    list.reserve(int(count));
    for (quint64 a = start; a <= end; ++a)
        list << Ipv4::text(quint32(a));
}

void GeneralUtilities::pingBroadcast(const QString &address, int requests)
{
    // Only four decimal octets: "1.2.3" or "0x0a.0.0.1" would otherwise be
    // read in another way and the broadcast go to another network.
    quint32 host = 0;
    if (!Ipv4::parseAddress(address, &host)) {
        qDebug() << "pingBroadcast: not a dotted IPv4 address:" << address;
        return;
    }
    const QString target = Ipv4::text((host & 0xffffff00u) | 0xffu);
    if (IcmpPing::broadcastEcho(target, requests))
        return;

    // No raw socket: the ping program, with a time limit.
    const int limitMs = Timing::ms(20000);
    // ping takes the deadline -w in whole seconds only ("0.04" is refused).
    const int waitSeconds = std::max(1, (Timing::ms(1000 * requests) + 999) / 1000);
    // The time for the requests becomes the -w deadline, rounded up to whole seconds and at least
    // 1: 2,500 ms gives 3. -b permits the broadcast target and -c sets the count; standard output
    // is discarded, errors stay visible.
    QProcess ping;
    ping.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    ping.setStandardOutputFile(QProcess::nullDevice());
    ping.start(QStringLiteral("ping"),
               {QStringLiteral("-b"), QStringLiteral("-n"), QStringLiteral("-c"),
                QString::number(requests), QStringLiteral("-w"), QString::number(waitSeconds),
                target});
    if (!ping.waitForStarted(limitMs)) {
        qDebug() << "pingBroadcast: ping did not start:" << ping.errorString();
        return;
    }
    // A ping that outlives the limit is killed and given one second to exit, so the call returns
    // within the two limits plus a second.
    if (!ping.waitForFinished(limitMs)) {
        ping.kill();
        ping.waitForFinished(1000);
    }
}

// Keeps the hex digits in lower case and accepts ":", "-", "." and blanks as separators. Any other
// character, or a count other than twelve digits, gives the empty text: "AA-BB-CC-DD-EE-FF" gives
// "aabbccddeeff".
QString GeneralUtilities::normalisedMac(const QString &text)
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

void GeneralUtilities::setNeighbourTablePath(const QString &path)
{
    QMutexLocker locker(&neighbourTableMutex);
    neighbourTablePathRef() = path.isEmpty() ? QStringLiteral("/proc/net/arp") : path;
}

QStringList GeneralUtilities::getIPAddressesFromArpTable(const QString &macAddress)
{
    QStringList addresses;
    const QString wanted = normalisedMac(macAddress);
    if (wanted.isEmpty())
        return addresses;

    // The lock is held for the whole read, so setNeighbourTablePath cannot switch files in the
    // middle of it.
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
        // The flags column is read as hex; rows without the complete bit are skipped.
        const int flags = columns[2].toInt(&ok, 16);
        if (!ok || !(flags & kAtfComplete))
            continue;
        quint32 address = 0;
        // The table's address is parsed and rewritten, so only four-octet entries appear, and in
        // canonical form.
        if (normalisedMac(columns[3]) == wanted && Ipv4::parseAddress(columns[0], &address))
            addresses << Ipv4::text(address);
    }
    return addresses;
}

QString GeneralUtilities::getLocalIPAddress()
{
    QString result;
    const auto interfaces = QNetworkInterface::allInterfaces();
    // Each up, non-loopback interface overwrites result with its first IPv4 address outside
    // 169.254. The break leaves only the inner loop, so the last such interface wins.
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

QString GeneralUtilities::getLocalIPAddressForDevice(const QString &address, quint16 port)
{
    if (port == 0)
        port = 80;
    // Connecting a UDP socket sends nothing: the kernel only chooses the route
    // and with it the local address.
    QString result;
    QString failure;
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(port);
    quint32 remoteAddress = 0;
    // Only a dotted four-octet text is looked up; anything else goes straight to the fallback.
    if (!Ipv4::parseAddress(address, &remoteAddress)) {
        failure = QStringLiteral("not an IPv4 address");
    } else {
        remote.sin_addr.s_addr = htonl(remoteAddress);
        const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            failure = QString::fromLocal8Bit(std::strerror(errno));
        } else {
            sockaddr_in local{};
            socklen_t length = sizeof local;
            if (::connect(fd, reinterpret_cast<sockaddr *>(&remote), sizeof remote) == 0 &&
                ::getsockname(fd, reinterpret_cast<sockaddr *>(&local), &length) == 0 &&
                local.sin_addr.s_addr != htonl(INADDR_ANY)) {
                result = Ipv4::text(ntohl(local.sin_addr.s_addr));
            } else {
                failure = QString::fromLocal8Bit(std::strerror(errno));
            }
            ::close(fd);
        }
    }

    if (!result.isEmpty()) {
        qDebug().noquote() << QStringLiteral(
                                  "Host IP Address used for communication with camera: ") +
                                  result + QStringLiteral(" For REMOTE IP ") + address +
                                  QLatin1Char(':') + QString::number(port);
        return result;
    }
    // Without a route-based answer getLocalIPAddress decides, and it may give the empty text; the
    // reason is logged with the device address.
    result = getLocalIPAddress();
    qWarning().noquote() << QStringLiteral("Error: Could not determine local IP Address for this "
                                           "device through socket connection (Network Tables): ") +
                                failure + QStringLiteral(" For  ") + address + QLatin1Char(':') +
                                QString::number(port);
    qWarning().noquote() << QStringLiteral("Using ") + result +
                                QStringLiteral("For local address.  ");
    return result;
}

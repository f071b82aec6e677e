/*
 * Reads and writes dotted IPv4 texts as 32-bit numbers in host byte order. parseAddress needs
 * exactly four parts, checks each with parseOctet and shifts them in from the left. text splits a
 * number back into its four octets.
 */
#include "app/Ipv4.h"

namespace Ipv4 {

bool parseOctet(const QString &text, quint32 *value)
{
    const QString t = text.trimmed();
    if (t.isEmpty() || t.size() > 3)
        return false;
    quint32 v = 0;
    for (const QChar c : t) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
        v = v * 10 + quint32(c.unicode() - '0');
    }
    // At most three digits keep v at 999 or less, so "256" is refused here without overflow.
    if (v > 255)
        return false;
    *value = v;
    return true;
}

bool parseAddress(const QString &text, quint32 *address)
{
    const QStringList octets = text.split(QLatin1Char('.'));
    if (octets.size() != 4)
        return false;
    quint32 result = 0;
    for (const QString &octet : octets) {
        quint32 value = 0;
        if (!parseOctet(octet, &value))
            return false;
        result = (result << 8) | value;
    }
    *address = result;
    return true;
}

QString text(quint32 address)
{
    return QStringLiteral("%1.%2.%3.%4")
        .arg(address >> 24)
        .arg((address >> 16) & 0xff)
        .arg((address >> 8) & 0xff)
        .arg(address & 0xff);
}

} // namespace Ipv4

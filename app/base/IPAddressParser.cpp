#include "app/base/IPAddressParser.h"

#include <QStringList>

namespace {
bool isWild(const QString &octet)
{
    return octet.isEmpty() || octet == QLatin1String("*");
}
} // namespace

QString IPAddressParser::normalize(const QString &text) const
{
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return QString();
    QStringList out;
    for (const QString &part : parts) {
        bool ok = false;
        const qlonglong value = part.trimmed().toLongLong(&ok, 10);
        out << QString::number(ok ? value : 0);
    }
    return out.join(QLatin1Char('.'));
}

QString IPAddressParser::toRange(const QString &text) const
{
    const QStringList parts = text.split(QLatin1Char('|'), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return invalidRange();

    if (parts.size() == 1) {
        const QStringList octets = parts.first().split(QLatin1Char('.'));
        if (octets.size() != 4 || octets[0].isEmpty() || octets[1].isEmpty())
            return invalidRange();
        QStringList start = octets;
        QStringList end = octets;
        for (int i = 2; i < 4; ++i) {
            if (isWild(octets[i])) {
                start[i] = QStringLiteral("0");
                end[i] = QStringLiteral("255");
            }
        }
        return start.join(QLatin1Char('.')) + QLatin1Char('|') + end.join(QLatin1Char('.'));
    }

    QStringList start = parts[0].split(QLatin1Char('.'));
    QStringList end = parts[1].split(QLatin1Char('.'));
    if (start.size() < 4 || end.size() < 4 || start[0].isEmpty() || start[1].isEmpty() ||
        end[0].isEmpty() || end[1].isEmpty())
        return invalidRange();
    for (int i = 2; i < 4; ++i) {
        if (isWild(start[i]))
            start[i] = QStringLiteral("0");
        if (isWild(end[i]))
            end[i] = QStringLiteral("255");
    }
    for (int i = 0; i < 4; ++i) {
        const qlonglong a = start[i].trimmed().toLongLong(nullptr, 10);
        const qlonglong b = end[i].trimmed().toLongLong(nullptr, 10);
        if (a != b) {
            if (a > b)
                return invalidRange();
            break;
        }
    }
    return start.join(QLatin1Char('.')) + QLatin1Char('|') + end.join(QLatin1Char('.'));
}

#include "app/base/FirmwareVersion.h"

#include <QRegularExpression>
#include <QStringList>

namespace FirmwareVersion {

bool isSupported(const QString &version)
{
    const QStringList parts = version.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    if (parts.size() < 2)
        return true;
    const int major = parts[0].toInt(nullptr, 10);
    if (major == 1)
        return parts[1].toInt(nullptr, 10) >= 7;
    return parts[0].toLongLong(nullptr, 10) > 1;
}

QString normalize(const QString &text)
{
    if (text.contains(QLatin1Char('.'))) {
        static const QRegularExpression separators(QStringLiteral("[.*_]"));
        const QString head = text.section(QLatin1Char('-'), 0, 0);
        return head.split(separators, Qt::KeepEmptyParts).join(QLatin1Char('.'));
    }
    if (text.contains(QLatin1Char('_')))
        return text.split(QLatin1Char('_'), Qt::KeepEmptyParts).join(QLatin1Char('.'));
    return QString();
}

} // namespace FirmwareVersion

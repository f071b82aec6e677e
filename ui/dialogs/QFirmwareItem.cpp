#include "ui/dialogs/QFirmwareItem.h"

#include <QStringList>

QFirmwareItem::QFirmwareItem(QString text) : QTableWidgetItem(text, QTableWidgetItem::Type) {}

bool QFirmwareItem::operator<(const QTableWidgetItem &other) const
{
    return versionLess(text(), other.text());
}

static bool textLess(const QString &left, const QString &right)
{
    const int byLocale = QString::localeAwareCompare(left, right);
    if (byLocale != 0)
        return byLocale < 0;
    return QString::compare(left, right) < 0;
}

bool QFirmwareItem::versionLess(const QString &left, const QString &right)
{
    if (left.isEmpty() || right.isEmpty())
        return textLess(left, right);

    const QStringList leftParts = left.split(QLatin1Char('.'));
    const QStringList rightParts = right.split(QLatin1Char('.'));
    const int common = std::min(leftParts.size(), rightParts.size());
    for (int i = 0; i < common; ++i) {
        // A part that is not a number counts as 0 (toLongLong gives 0).
        const qint64 l = leftParts[i].toLongLong(nullptr, 10);
        const qint64 r = rightParts[i].toLongLong(nullptr, 10);
        if (l != r)
            return l < r;
    }
    if (leftParts.size() != rightParts.size())
        return leftParts.size() < rightParts.size();
    return textLess(left, right);
}

#include "ui/dialogs/IPSortFilterProxyModel.h"

IPSortFilterProxyModel::IPSortFilterProxyModel(QObject *parent) : QSortFilterProxyModel(parent) {}

qint64 IPSortFilterProxyModel::addressSortKey(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char('.'));
    if (text.isEmpty() || parts.size() < 4)
        return 0;
    qint64 key = 0;
    for (int i = 0; i < 4; ++i)
        key = key * 256 + qint64(parts[i].toInt(nullptr, 10));
    return key;
}

bool IPSortFilterProxyModel::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    const QString leftText = sourceModel()->data(left, Qt::DisplayRole).toString();
    const QString rightText = sourceModel()->data(right, Qt::DisplayRole).toString();
    if (left.column() == AddressColumn)
        return addressSortKey(leftText) < addressSortKey(rightText);
    return QString::localeAwareCompare(leftText, rightText) < 0;
}

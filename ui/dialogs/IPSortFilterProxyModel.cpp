#include "ui/dialogs/IPSortFilterProxyModel.h"

IPSortFilterProxyModel::IPSortFilterProxyModel(QObject *parent) : QSortFilterProxyModel(parent) {}

bool IPSortFilterProxyModel::lessThan(const QModelIndex &left, const QModelIndex &right) const
{
    const QString leftText = sourceModel()->data(left, Qt::DisplayRole).toString();
    const QString rightText = sourceModel()->data(right, Qt::DisplayRole).toString();
    if (left.column() == AddressColumn)
        return addressSortKey(leftText) < addressSortKey(rightText);
    return QString::localeAwareCompare(leftText, rightText) < 0;
}

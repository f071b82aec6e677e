#pragma once

#include "app/base/Ipv4.h"

#include <QSortFilterProxyModel>

// Sorts column 2 (the error report's address column) numerically as IPv4
// addresses, every other column by locale-aware text comparison.
class IPSortFilterProxyModel : public QSortFilterProxyModel
{
    Q_OBJECT

public:
    static constexpr int AddressColumn = 2;

    explicit IPSortFilterProxyModel(QObject *parent = nullptr);

    // The number an address text sorts by: 0 for an empty text or one with
    // fewer than four "."-separated parts; parts beyond the fourth are ignored.
    static qint64 addressSortKey(const QString &text) { return Ipv4::sortKey(text); }

protected:
    bool lessThan(const QModelIndex &left, const QModelIndex &right) const override;
};

#pragma once

#include <QItemDelegate>

// Paints a cell as if it were never selected (the device grid's snapshot
// column looks the same on selected and unselected rows).
class ItemDelegate : public QItemDelegate
{
    Q_OBJECT

public:
    explicit ItemDelegate(QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
};

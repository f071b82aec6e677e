#include "ui/dialogs/ItemDelegate.h"

#include <QPainter>

ItemDelegate::ItemDelegate(QObject *parent) : QItemDelegate(parent) {}

void ItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                         const QModelIndex &index) const
{
    QStyleOptionViewItem unselected(option);
    unselected.state &= ~QStyle::State_Selected;
    // Styles that mark the whole selected row have already filled the cell
    // with the selection colour before the delegate runs: paint it over.
    const QVariant background = index.data(Qt::BackgroundRole);
    painter->fillRect(option.rect, background.canConvert<QBrush>()
                                       ? qvariant_cast<QBrush>(background)
                                       : option.palette.brush(QPalette::Base));
    QItemDelegate::paint(painter, unselected, index);
}

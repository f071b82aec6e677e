#include "ui/dialogs/CustomTable.h"

#include <QKeyEvent>

CustomTable::CustomTable(QWidget *parent) : QTableWidget(parent) {}

void CustomTable::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Space)
        emit space_key_pressed();
    QTableWidget::keyPressEvent(event);
}

void CustomTable::focusInEvent(QFocusEvent *)
{
    // Deliberately empty: the standard view makes the first cell current when
    // none is, which would let Space tick a row the user never chose.
}

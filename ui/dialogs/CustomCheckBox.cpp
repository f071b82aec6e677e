#include "ui/dialogs/CustomCheckBox.h"

CustomCheckBox::CustomCheckBox(int row, QWidget *parent) : QCheckBox(parent), row(row)
{
    connect(this, &QCheckBox::toggled, this, &CustomCheckBox::emitRowSignal);
}

void CustomCheckBox::setRow(int newRow)
{
    row = newRow;
}

void CustomCheckBox::emitRowSignal(bool checked)
{
    emit setSelectedRow(checked, row);
}

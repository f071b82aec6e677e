#include "ui/dialogs/CustomRadioButton.h"

CustomRadioButton::CustomRadioButton(int row, QWidget *parent) : QRadioButton(parent), row(row)
{
    connect(this, &QRadioButton::toggled, this, &CustomRadioButton::emitRowSignal);
}

void CustomRadioButton::setRow(int newRow)
{
    row = newRow;
}

void CustomRadioButton::emitRowSignal(bool checked)
{
    emit setSelectedRow(checked, row);
}

// Quick and advanced search and the group and model filters.
#include "ui/shell/MainWindow.h"

void MainWindow::fillIpConditionCombo() {}

void MainWindow::fillStatusCombo() {}

void MainWindow::setAdvanceSearchFrameVisible(bool show)
{
    Q_UNUSED(show);
}

void MainWindow::advanceSearchSlot() {}

void MainWindow::on_groupSelectionComboIndexChanged(QString text)
{
    Q_UNUSED(text);
}

void MainWindow::on_modelSelectionComboIndexChanged(QString text)
{
    Q_UNUSED(text);
}

void MainWindow::copyStartIpAddress(QString text)
{
    Q_UNUSED(text);
}

void MainWindow::copyEndIpAddress(QString text)
{
    Q_UNUSED(text);
}

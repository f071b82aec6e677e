// The firmware files page.
#include "ui/shell/MainWindow.h"

void MainWindow::fillFirmwareUpdatesSlot(int page)
{
    Q_UNUSED(page);
}

void MainWindow::handleEndOfArchiveProcess() {}

void MainWindow::handleEndOfAddFirmwareProcess() {}

void MainWindow::FirmwareUpdateTable_space_pressed() {}

void MainWindow::firmwareUpdateTableClicked(int column)
{
    Q_UNUSED(column);
}

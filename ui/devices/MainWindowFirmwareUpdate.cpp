// Firmware update from the grid, with progress.
#include "ui/shell/MainWindow.h"

void MainWindow::handleIPNotificationForSerialUpdate(QString address)
{
    Q_UNUSED(address);
}

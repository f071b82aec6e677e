// The device grid: its rows, the first fill and the processors' results.
#include "ui/shell/MainWindow.h"

void MainWindow::fillData()
{
    // The grid's first fill: until the grid takes rows, the fill is over at
    // once and the processors are started.
    fillTimer.stop();
    startupCommands.clear();
    controller.initApp();
}

void MainWindow::handleNotification(Command command)
{
    Q_UNUSED(command);
}

void MainWindow::handleErrorNotification(Command command)
{
    Q_UNUSED(command);
}

void MainWindow::deviceGridTable_space_pressed() {}

void MainWindow::deviceGridTableClicked(int column)
{
    Q_UNUSED(column);
}

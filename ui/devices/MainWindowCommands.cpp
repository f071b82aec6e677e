// Device commands and the grid's context menu.
#include "ui/shell/MainWindow.h"

void MainWindow::refreshButtonDelay() {}

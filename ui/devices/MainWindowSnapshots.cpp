// Device snapshots in the grid and the preview.
#include "ui/shell/MainWindow.h"

void MainWindow::currentDeviceJPEGUpdate() {}

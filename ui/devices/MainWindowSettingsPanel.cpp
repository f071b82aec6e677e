// The device settings panel.
#include "ui/shell/MainWindow.h"

void MainWindow::dnsServerSettingText_plainTextEdited() {}

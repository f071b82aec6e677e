// Smart-group settings and auditing preferences.
#include "ui/shell/MainWindow.h"

void MainWindow::loadGroupParameters() {}

void MainWindow::loadAuditingPreferences() {}

// The Run Reports tab: texts, date limits, searches and export.
#include "ui/shell/MainWindow.h"

void MainWindow::initRunReportTexts() {}

void MainWindow::initReportDateRanges() {}

// A processor wrote activity rows: search again before the report shows next.
void MainWindow::handleActivityLogNotification()
{
    activityLogChanged = true;
}

void MainWindow::handleErrorLogNotification()
{
    errorLogChanged = true;
}

void MainWindow::activityReportSearch() {}

void MainWindow::errorReportSearch() {}

void MainWindow::openActivitySaveDialog() {}

void MainWindow::openErrorSaveDialog() {}

// A new day: the date limits move on; then once a day, two seconds after
// midnight.
void MainWindow::setDateInRunReportSlot()
{
    initReportDateRanges();
    reportDateTimer.start(86402000);
}

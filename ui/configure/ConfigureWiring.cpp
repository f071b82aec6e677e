// The Configure and Run Reports tabs' share of the window's construction.
#include "ui/dialogs/CustomTable.h"
#include "ui/shell/MainWindow.h"
#include "ui_mainwindow.h"

#include <QHeaderView>

// Connects without Qt::UniqueConnection, so each call adds another set of connections and every
// signal is delivered once per call.
void MainWindow::initConfigureAndReports()
{
    reportHandler.setupActivityReport(ui->activityReportTable);
    reportHandler.setupErrorReport(ui->errorReportTable);
    initRunReportTexts();
    // Column 5 holds the stored version text, which the firmware page reads back for archiving and
    // export but does not show.
    ui->firmwareUpdateTable->setColumnHidden(5, true);

    connect(ui->firmwareUpdateTable, &CustomTable::space_key_pressed, this,
            &MainWindow::FirmwareUpdateTable_space_pressed);
    // Activity and error notices from all seven processors arrive at the same two handlers.
    const QList<QObject *> processors{
        controller.getRequestProcessor(),        controller.getAppRequestProcessor(),
        controller.getDeviceConfigProcessor(),   controller.getDiscoveryProcessor(),
        controller.getDeviceRefreshProcessor(),  controller.getDatabaseRequestProcessor(),
        controller.getFirmwareRequestProcessor()};
    // These string-based connections are resolved at run time: a misspelled signal or slot fails
    // with only a warning, not a compile error.
    for (QObject *processor : processors)
        connect(processor, SIGNAL(notifyActivityLog()), this,
                SLOT(handleActivityLogNotification()));
    for (QObject *processor : processors)
        connect(processor, SIGNAL(notifyErrorLog()), this, SLOT(handleErrorLogNotification()));
    // Any change of Configure page calls fillFirmwareUpdatesSlot, which refreshes only for the
    // firmware page.
    connect(ui->configureVexaToolBox, &QToolBox::currentChanged, this,
            &MainWindow::fillFirmwareUpdatesSlot);
    connect(ui->exportActivityReportButton, &QAbstractButton::clicked, this,
            &MainWindow::openActivitySaveDialog);
    connect(ui->exportErrorReportButton, &QAbstractButton::clicked, this,
            &MainWindow::openErrorSaveDialog);
    connect(&activitySearchTimer, &QTimer::timeout, this, &MainWindow::activityReportSearch);
    connect(&errorSearchTimer, &QTimer::timeout, this, &MainWindow::errorReportSearch);
    connect(&reportDateTimer, &QTimer::timeout, this, &MainWindow::setDateInRunReportSlot);
    QObject *app = controller.getAppRequestProcessor();
    connect(app, SIGNAL(notifyEndOfArchiveProcess()), this, SLOT(handleEndOfArchiveProcess()));
    connect(app, SIGNAL(notifyEndOfAddFirmwareProcess()), this,
            SLOT(handleEndOfAddFirmwareProcess()));
    // One added file ends the same way as a finished batch: the firmware list is refreshed.
    connect(app, SIGNAL(notifysingleFileAdded()), this, SLOT(handleEndOfAddFirmwareProcess()));
    // Header clicks drive the firmware table's sort through firmwareUpdateTableClicked; the
    // table's own sorting is otherwise kept off.
    connect(ui->firmwareUpdateTable->horizontalHeader(), &QHeaderView::sectionClicked, this,
            &MainWindow::firmwareUpdateTableClicked);
}

// Adding devices by hand: the add dialog, the range search's progress and
// its result.
#include "request/command/EventNotifier.h"
#include "ui/dialogs/AddDeviceDialog.h"
#include "ui/dialogs/ManualAddResultDialogs.h"
#include "ui/shell/MainWindow.h"
#include "ui_mainwindow.h"

#include <QDebug>

// Runs a manual add. The add dialog collects the range, the controller starts the search, and a
// continue dialog shows progress until the finish signal or the user stops it. Snapshot refresh is
// off for the whole run.
void MainWindow::on_addNewDeviceButton_clicked()
{
    snapshotRefreshEnabled = false;
    auto *discovery = qobject_cast<EventNotifier *>(controller.getDiscoveryProcessor());
    AddDeviceDialog dialog(&controller, this);
    const int result = dialog.exec();
    if (result == QDialog::Accepted) {
        // Connected before the start call, so a finish emitted while addManualDevice runs still
        // reaches the slot. UniqueConnection stops a second run from connecting the slot twice.
        connect(discovery, &EventNotifier::notifyManualDiscovery, this,
                &MainWindow::manualDiscoveyFinished, Qt::UniqueConnection);
        manualAddRunning = true;
        setAddDeviceSpinnerRunning();
        const Command started = controller.addManualDevice(dialog.addressRange());
        // If the start is refused, everything set up above is undone: the running flag, the
        // spinner, the finish connection and snapshot refresh.
        if (started.errorInfo().code() != 0) {
            qDebug() << "Error while adding new device errorCode : "
                     << started.errorInfo().description();
            manualAddRunning = false;
            setAddDeviceSpinnerRunning();
            disconnect(discovery, &EventNotifier::notifyManualDiscovery, this,
                       &MainWindow::manualDiscoveyFinished);
            snapshotRefreshEnabled = true;
            return;
        }
        connect(discovery, &EventNotifier::notifySearchUpdates, this,
                &MainWindow::deviceSearchUpdates, Qt::UniqueConnection);
        // Passing the dialog's own window flags keeps them, since setParent with a parent alone
        // resets them.
        addDeviceContinueDialog.setParent(this, addDeviceContinueDialog.windowFlags());
        addDeviceContinueDialog.updateProgress(dialog.initialProgress());
        // The continue dialog is skipped if the finish slot has already cleared manualAddRunning.
        // The finish slot closes it with done(0), which is not Accepted, so only the user's stop
        // reaches the stop branch.
        if (manualAddRunning && addDeviceContinueDialog.exec() == QDialog::Accepted) {
            disconnect(discovery, &EventNotifier::notifySearchUpdates, this,
                       &MainWindow::deviceSearchUpdates);
            manualAddRunning = false;
            controller.stopAddManualDevice();
            setAddDeviceSpinnerRunning();
        }
    } else if (dialog.isAddRequested()) {
        ui->showDeviceGroupComboBox->setCurrentIndex(0);
    }
    // Set after both the accepted and the cancelled dialog, but not when the start call is
    // refused.
    errorLogChanged = true;
    snapshotRefreshEnabled = true;
}

void MainWindow::deviceSearchUpdates(QString progress)
{
    addDeviceContinueDialog.updateProgress(progress);
}

// Called by the finish signal. It ends the progress dialog, shows the result dialog with the add
// button disabled, then drops both signal connections so the next run starts clean.
void MainWindow::manualDiscoveyFinished(QString summary)
{
    addDeviceContinueDialog.done(0);
    ui->addNewDeviceButton->setEnabled(false);
    // An empty summary means the run failed: the no-device result, not
    // "devices added".
    std::unique_ptr<FramelessDialog> result = ManualAddResult::makeDialog(summary, this);
    manualAddRunning = false;
    setAddDeviceSpinnerRunning();
    if (result->exec() == QDialog::Accepted)
        ui->showDeviceGroupComboBox->setCurrentIndex(0);
    ui->addNewDeviceButton->setEnabled(true);
    auto *discovery = qobject_cast<EventNotifier *>(controller.getDiscoveryProcessor());
    disconnect(discovery, &EventNotifier::notifyManualDiscovery, this,
               &MainWindow::manualDiscoveyFinished);
    disconnect(discovery, &EventNotifier::notifySearchUpdates, this,
               &MainWindow::deviceSearchUpdates);
    // From the saved logout time and choice, not from unsaved page edits.
    restartIdleLogoutTimer();
}

void MainWindow::setAddDeviceSpinnerRunning()
{
    // The spinner and the add button follow manualAddRunning, so callers set the flag first and
    // then call this.
    setSpinnerRunning(addDeviceSpinner, ui->addDeviceSpinIconLabel, ui->addNewDeviceButton,
                      manualAddRunning);
}

// Device commands: remove, restart, restore defaults, refresh and web page.
#include "app/Ipv4.h"
#include "app/XmlInterface.h"
#include "database/DatabaseController.h"
#include "request/Enumerations.h"
#include "ui/devices/GridColumns.h"
#include "ui/dialogs/CommandDeviceDialog.h"
#include "ui/shell/MainWindow.h"
#include "ui_mainwindow.h"

#include <QApplication>
#include <QDebug>
#include <QDesktopServices>
#include <QMovie>
#include <QUrl>

namespace {

const char *const Pane = "manageDeviceTabPaneWidget";

QString text(const char *key, const char *context = Pane)
{
    return XmlInterface::instance()->getValue(QLatin1String(context), QLatin1String(key));
}

QString joinedIds(const QMap<int, int> &targets)
{
    QStringList ids;
    for (int id : targets)
        ids << QString::number(id);
    return ids.join(QLatin1Char('|'));
}

struct ActionTexts
{
    int dialogKind;
    const char *title, *single, *count, *message, *action, *cancel, *warningPattern;
};

} // namespace

bool MainWindow::confirmDeviceAction(DeviceAction action, int count)
{
    static const ActionTexts remove = {1,
                                       "RemoveDialogTitleLabel",
                                       "singleRemovedeviceCountLabel",
                                       "RemovedeviceCountLabel",
                                       "RemovedeviceMessageLabel",
                                       "RemovedeviceActionButton",
                                       "RemovecancelButton",
                                       "%1||"};
    static const ActionTexts restart = {3,
                                        "RestartDialogTitleLabel",
                                        "singleRestartdeviceCountLabel",
                                        "RestartdeviceCountLabel",
                                        "RestartdeviceMessageLabel",
                                        "RestartdeviceActionButton",
                                        "RestartcancelButton",
                                        "||%1"};
    static const ActionTexts restore = {2,
                                        "RestoreDefaultDialogTitleLabel",
                                        "singleRestoreDefaultdeviceCountLabel",
                                        "RestoreDefaultdeviceCountLabel",
                                        "RestoreDefaultdeviceMessageLabel",
                                        "RestoredefaultdeviceActionButton",
                                        "RestoreDefaultcancelButton",
                                        "|%1|"};
    const ActionTexts &texts = action == DeviceAction::Remove    ? remove
                               : action == DeviceAction::Restart ? restart
                                                                 : restore;
    bool &confirm = action == DeviceAction::Remove    ? confirmRemove
                    : action == DeviceAction::Restart ? confirmRestart
                                                      : confirmRestore;
    if (!confirm)
        return true;
    CommandDeviceDialog dialog(texts.dialogKind, this);
    QString countText = text(count == 1 ? texts.single : texts.count);
    if (countText.contains(QLatin1String("%1")))
        countText = countText.arg(count);
    dialog.setTexts(text(texts.title), countText, text(texts.message));
    dialog.setButtonTexts(text(texts.action), text(texts.cancel));
    const int result = dialog.exec();
    if (result != QDialog::Accepted)
        return false;
    if (dialog.isDoNotShowChecked()) {
        confirm = false;
        // Not asking again is a convenience: a failed store leaves the flag
        // set for the next login and does not drop the confirmed action.
        const int code =
            controller.setWarningStatus(QString::fromLatin1(texts.warningPattern).arg(0));
        if (code != 0)
            qDebug() << "The \"don't ask again\" choice was not stored, error" << code;
    }
    return true;
}

void MainWindow::runOnRows(const QMap<int, int> &targets,
                           const std::function<int(const QString &)> &send)
{
    QMap<int, int> oldStatus; // device id -> status
    for (auto it = targets.begin(); it != targets.end(); ++it) {
        oldStatus.insert(it.value(), rowStatus(it.key()));
        setRowStatus(it.key(), DeviceStatus::OperationRunning);
    }
    const int code = send(joinedIds(targets));
    if (code == 0)
        return;
    qDebug() << "The device command was refused, error" << code;
    // Found again by id: a result may have moved rows meanwhile.
    for (auto it = oldStatus.begin(); it != oldStatus.end(); ++it) {
        const int row = rowOfDevice(it.key());
        if (row >= 0 && it.value() >= 0)
            setRowStatus(row, it.value());
    }
    ui->dialogMessageLabel->setText(text("commandRefusedMessage").arg(code));
    snapshotRefreshEnabled = true;
}

void MainWindow::on_removeDeviceButton_clicked()
{
    snapshotRefreshEnabled = false;
    removeSelectedDevices(checkedDeviceIds());
}

void MainWindow::on_restartDeviceButton_clicked()
{
    snapshotRefreshEnabled = false;
    restartSelectedDevices(checkedDeviceIdsExceptCredentials());
    snapshotRefreshEnabled = true;
}

void MainWindow::on_restoreDefaultButton_clicked()
{
    snapshotRefreshEnabled = false;
    restoreSelectedDevices(checkedDeviceIdsExceptCredentials());
    snapshotRefreshEnabled = true;
}

void MainWindow::removeSelectedDevices(const QMap<int, int> &chosen)
{
    if (chosen.isEmpty())
        return;
    QList<int> ids = chosen.values();
    // A busy device is left alone: the work running on it would report to a
    // row that no longer exists.
    for (auto it = chosen.begin(); it != chosen.end(); ++it)
        if (DeviceStatus::isBusy(rowStatus(it.key())))
            ids.removeAll(it.value());
    if (ids.isEmpty() || !confirmDeviceAction(DeviceAction::Remove, ids.size()))
        return;
    QStringList idTexts;
    for (int id : ids)
        idTexts << QString::number(id);
    const int code = controller.removeDevice(idTexts.join(QLatin1Char('|')));
    if (code != 0) {
        qDebug() << "Error occured while Remove Dialog Errorcode: " << code;
        ui->dialogMessageLabel->setText(text("commandRefusedMessage").arg(code));
        snapshotRefreshEnabled = true;
        return;
    }
    QList<int> rows;
    for (int id : ids)
        if (rowOfDevice(id) >= 0)
            rows << rowOfDevice(id);
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    QTableWidget *grid = ui->deviceGridTable;
    for (int row : rows) {
        const QString model = cellText(row, GridColumn::Model);
        const QString firmware = cellText(row, GridColumn::Firmware);
        const QString type = cellText(row, GridColumn::Type);
        if (isRowChecked(row))
            setRowChecked(row, false);
        deviceRows.remove(deviceIdOfRow(row));
        grid->removeRow(row);
        if (!firmware.isEmpty())
            removeItemsFromAdvSearchComboBox(QStringLiteral("firmwareSearchComboBox"), firmware);
        if (!model.isEmpty())
            removeItemsFromAdvSearchComboBox(QStringLiteral("modelNameSearchComboBox"), model);
        if (!type.isEmpty())
            removeItemsFromAdvSearchComboBox(QStringLiteral("deviceTypeSearchComboBox"), type);
    }
    const int visible = countVisibleRows();
    ui->selectAllDeviceCheckBox->setChecked(false);
    ui->failureIconButton->setEnabled(updateFailureIcon());
    if (visible > 0) {
        snapshotRefreshEnabled = true;
    } else {
        snapshotRefreshEnabled = false;
        if (grid->rowCount() > 0)
            showNoDevicePage("noDeviceGroupMessage");
        else
            ui->deviceSettingPanelStacked->setCurrentIndex(1);
    }
    setSelectAllText(visible);
    refreshGroupFilterCombo();
}

void MainWindow::restartSelectedDevices(const QMap<int, int> &targets)
{
    if (targets.isEmpty() || !confirmDeviceAction(DeviceAction::Restart, targets.size()))
        return;
    runOnRows(targets, [this](const QString &ids) { return controller.restartDevice(ids); });
}

void MainWindow::restoreSelectedDevices(const QMap<int, int> &targets)
{
    if (targets.isEmpty() || !confirmDeviceAction(DeviceAction::Restore, targets.size()))
        return;
    runOnRows(targets, [this](const QString &ids) { return controller.restoreDevice(ids, 1); });
}

void MainWindow::on_refreshButton_clicked()
{
    snapshotRefreshEnabled = false;
    ui->showDeviceGroupComboBox->setEditable(false);
    spinnerRequested = true;
    setRefreshSpinnerRunning();
    QTableWidget *grid = ui->deviceGridTable;
    QStringList ids;
    for (int row = 0; row < grid->rowCount(); ++row) {
        // A device in an operation or an update is not interrupted by a refresh.
        if (grid->isRowHidden(row) || deviceIdOfRow(row) <= 0 ||
            DeviceStatus::isBusy(rowStatus(row)))
            continue;
        ids << QString::number(deviceIdOfRow(row));
        setRowStatus(row, DeviceStatus::Checking);
    }
    if (!ids.isEmpty())
        controller.refresh(ids.join(QLatin1Char('|')));
    refreshDelayTimer.setSingleShot(true);
    refreshDelayTimer.start(2000);
    const int visible = countVisibleRows();
    setSelectAllText(visible);
    if (visible > 0) {
        setFocusOnDeviceGridTableRow(firstVisibleRow());
    } else {
        ui->deviceSettingPanelStacked->setCurrentIndex(1);
    }
}

void MainWindow::refreshButtonDelay()
{
    spinnerRequested = false;
    setRefreshSpinnerRunning();
}

void MainWindow::setRefreshSpinnerRunning()
{
    if (spinnerRequested) {
        if (!refreshSpinner)
            refreshSpinner = new QMovie(QStringLiteral(":/UI/images/spinner.gif"), {}, this);
        ui->refreshButton->hide();
        ui->refreshSpinIconLabel->show();
        ui->refreshSpinIconLabel->setMovie(refreshSpinner);
        refreshSpinner->start();
    } else if (refreshSpinner && refreshSpinner->state() == QMovie::Running) {
        refreshSpinner->stop();
        ui->refreshSpinIconLabel->clear();
        ui->refreshSpinIconLabel->hide();
        ui->refreshButton->show();
    }
}

void MainWindow::on_openWebPageButton_clicked()
{
    const QMap<int, int> targets = checkedDeviceIdsExceptCredentials();
    if (!targets.isEmpty())
        openDeviceWebPage(cellText(targets.firstKey(), GridColumn::Ip));
}

void MainWindow::on_deviceGridTable_cellDoubleClicked(int row, int column)
{
    if (column == GridColumn::Video && !cellText(row, GridColumn::Ip).isNull())
        openDeviceWebPage(cellText(row, GridColumn::Ip));
}

void MainWindow::openDeviceWebPage(const QString &address)
{
    // The address comes from the device: only a plain dotted quad goes into
    // the URL.
    if (!Ipv4::isCanonicalAddress(address)) {
        qDebug() << "No web page opened for an address that is not a dotted quad";
        return;
    }
    const QUrl url(text("defaultURLPath", "vexaDefaultLocation").arg(address));
    QApplication::setOverrideCursor(Qt::BusyCursor);
    if (!QDesktopServices::openUrl(url)) {
        Command failure;
        ErrorInfo error;
        error.setCode(454);
        error.setErrorTypeId(2);
        error.setModuleTypeId(3);
        error.setErrorDateTime(currentTimeStamp());
        error.setDescription(text("OpenWebPageFailed", "ControllerModule"));
        failure.setErrorInfo(error);
        DatabaseController().insertErrorLog(failure);
    }
    QApplication::restoreOverrideCursor();
}

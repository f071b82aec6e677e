// Firmware update from the grid, with progress.
#include "app/base/TableText.h"
#include "app/base/Timing.h"
#include "firmware/dialog/UpdateFirmwareDialog.h"
#include "request/command/Enumerations.h"
#include "ui/devices/GridColumns.h"
#include "ui/devices/GridDelegates.h"
#include "ui/shell/MainWindow.h"
#include "ui_mainwindow.h"

#include <QDebug>

namespace {
// The bar stops short of the end: only the device's answer completes it.
constexpr int MaxShownProgress = 96;
// One step of one device's bar; a device wait like the others.
constexpr int ProgressStepMs = 7500;
} // namespace

// Devices that update together fetch their packages from the file server at
// the same time, each the slower: every bar steps once per 7.5 s for each
// device whose bar moves (the device clock's seconds, through Timing).
void MainWindow::setProgressPace(int movingBars)
{
    const int interval = Timing::ms(qMax(1, movingBars) * ProgressStepMs);
    // A new interval restarts the timer: set only when it changes.
    if (progressTimer->interval() != interval)
        progressTimer->setInterval(interval);
}

void MainWindow::collectFirmwareUpdateTargets(QMap<QString, QString> &devices,
                                              QMultiMap<QString, QString> &firmware) const
{
    const QTableWidget *grid = ui->deviceGridTable;
    auto add = [&](int row) {
        const QString model = cellText(row, GridColumn::Model);
        devices.insert(QString::number(deviceIdOfRow(row)), model);
        firmware.insert(model, cellText(row, GridColumn::Firmware));
    };
    for (int row = 0; row < grid->rowCount(); ++row)
        if (!grid->isRowHidden(row) && isRowChecked(row) && deviceIdOfRow(row) > 0)
            add(row);
    const int current = grid->currentRow();
    if (devices.isEmpty() && current >= 0 && deviceIdOfRow(current) > 0)
        add(current);
}

void MainWindow::on_updateFirmwareButton_clicked()
{
    snapshotRefreshEnabled = false;
    QMap<QString, QString> devices;
    QMultiMap<QString, QString> firmware;
    collectFirmwareUpdateTargets(devices, firmware);
    if (!devices.isEmpty())
        openUpdateFirmwareDialog(devices, firmware);
    snapshotRefreshEnabled = true;
}

void MainWindow::openUpdateFirmwareDialog(const QMap<QString, QString> &devices,
                                          const QMultiMap<QString, QString> &firmware)
{
    // The dialog joins its modelDeviceUpdate to this window itself: a second
    // connection here would start every update twice.
    UpdateFirmwareDialog dialog(&controller, this);
    dialog.setDeviceMap(firmware);
    dialog.populateFirmwareTable(devices);
    // The dialog puts the number of devices into the count text itself.
    dialog.setLabelTexts(
        tableText(TextSection::manageDeviceTabPaneWidget, "updateFirmwareTitleLabel"),
        tableText(TextSection::manageDeviceTabPaneWidget, "UpdateFWdeviceCountLabel"),
        tableText(TextSection::manageDeviceTabPaneWidget, "UpdatedialogMessageLabel"));
    dialog.exec();
}

void MainWindow::modelDeviceUpdate(QString devices, QString firmware)
{
    QStringList fields = FieldList::split(devices);
    const QString mode = fields.isEmpty() ? QString() : fields.takeLast();
    sequentialUpdate = mode == QLatin1String("SEQUENTIAL");
    // Rows are held by device id: a sort or a removal while the update runs
    // cannot move a bar to another device.
    QMap<int, int> oldStatus;
    for (const QString &field : fields) {
        const int id = field.toInt();
        const int row = rowOfDevice(id);
        if (row < 0)
            continue;
        oldStatus.insert(id, rowStatus(row));
        setRowStatus(row, sequentialUpdate ? DeviceStatus::FirmwareUpdateQueued
                                           : DeviceStatus::FirmwareUpdateRunning);
    }
    serialUpdateAddress.clear();
    const int code = controller.updateFirmware(devices, firmware, sequentialUpdate);
    if (code == 0)
        return;
    qDebug() << "The firmware update was refused, error" << code;
    putRefusedRowsBack(oldStatus, code);
}

void MainWindow::handleIPNotificationForSerialUpdate(QString address)
{
    serialUpdateAddress = address;
    // The device now updating shows its bar at once, not at the next tick.
    QTableWidget *grid = ui->deviceGridTable;
    for (int row = 0; row < grid->rowCount(); ++row)
        if (rowStatus(row) == DeviceStatus::FirmwareUpdateQueued &&
            rowMatchesAddress(row, address)) {
            setRowStatus(row, DeviceStatus::FirmwareUpdateRunning);
            break;
        }
}

// Each tick moves the bar of every row whose update runs; the timer stops when
// no row is updating or queued any more.
void MainWindow::updateProgressBar()
{
    QTableWidget *grid = ui->deviceGridTable;
    bool anyLeft = false;
    int movingBars = 0;
    const QSignalBlocker quiet(grid);
    for (int row = 0; row < grid->rowCount(); ++row) {
        const int status = rowStatus(row);
        if (status == DeviceStatus::FirmwareUpdateQueued) {
            anyLeft = true;
            if (!serialUpdateAddress.isEmpty() && rowMatchesAddress(row, serialUpdateAddress))
                setRowStatus(row, DeviceStatus::FirmwareUpdateRunning);
            continue;
        }
        if (status != DeviceStatus::FirmwareUpdateRunning)
            continue;
        anyLeft = true;
        ++movingBars;
        QTableWidgetItem *cell = grid->item(row, GridColumn::Status);
        const int value = cell->data(GridRole::Progress).toInt();
        if (value < MaxShownProgress) {
            cell->setData(GridRole::Progress, value + 1);
        }
    }
    if (!anyLeft) {
        progressTimer->stop();
        sequentialUpdate = false;
        return;
    }
    setProgressPace(movingBars);
}

void MainWindow::updateFirmwareSlot()
{
    QMap<QString, QString> devices;
    QMultiMap<QString, QString> firmware;
    const QMap<int, int> rows = currentRowsOf(menuTargets);
    for (auto it = rows.begin(); it != rows.end(); ++it) {
        const QString model = cellText(it.key(), GridColumn::Model);
        devices.insert(QString::number(it.value()), model);
        firmware.insert(model, cellText(it.key(), GridColumn::Firmware));
    }
    if (!devices.isEmpty())
        openUpdateFirmwareDialog(devices, firmware);
}

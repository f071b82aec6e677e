// Firmware update from the grid, with progress.
#include "request/Enumerations.h"
#include "ui/devices/GridColumns.h"
#include "ui/devices/GridDelegates.h"
#include "ui/shell/MainWindow.h"
#include "ui_mainwindow.h"

namespace {
// The bar stops short of the end: only the device's answer completes it.
constexpr int MaxShownProgress = 96;
} // namespace

void MainWindow::handleIPNotificationForSerialUpdate(QString address)
{
    serialUpdateAddress = address;
}

// Each tick moves the bar of every row whose update runs; the timer stops when
// no row is updating or queued any more.
void MainWindow::updateProgressBar()
{
    QTableWidget *grid = ui->deviceGridTable;
    bool anyLeft = false;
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
        QTableWidgetItem *cell = grid->item(row, GridColumn::Status);
        const int value = cell->data(GridRole::Progress).toInt();
        if (value < MaxShownProgress) {
            cell->setData(GridRole::Progress, value + 1);
            grid->viewport()->update(grid->visualItemRect(cell));
        }
    }
    if (!anyLeft) {
        progressTimer->stop();
        progressRows.clear();
        sequentialUpdate = false;
    }
}

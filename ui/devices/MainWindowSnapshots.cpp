// Device snapshots in the grid and the preview.
#include "app/base/AppPaths.h"
#include "app/base/TableText.h"
#include "app/base/Timing.h"
#include "request/command/Enumerations.h"
#include "ui/devices/GridColumns.h"
#include "ui/devices/GridDelegates.h"
#include "ui/devices/GridFill.h"
#include "ui/shell/MainWindow.h"
#include "ui_mainwindow.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>

namespace {

// Longer than a fetch waits for its turn at the device and for the answer,
// unless it queues behind an upload.
constexpr int ThumbnailReportBoundMs = 5 * 60000;

QString placeholderPath()
{
    return QDir(AppPaths::directory())
        .filePath(tableText(TextSection::vexaDefaultLocation, "videoFolderPath")
                      .arg(tableText(TextSection::vexaDefaultLocation, "noVideoImagePath")) +
                  tableText(TextSection::vexaDefaultLocation, "noImageExtension"));
}

// The preview's size from the picture's aspect ratio: 5:4, 16:9 or 4:3.
QSize previewSize(const QSize &picture)
{
    // An unreadable picture counts as 4:3.
    const double r = picture.isValid() && picture.height() > 0
                         ? double(picture.width()) / picture.height()
                         : 4.0 / 3.0;
    const double toFourThree = qAbs(r - 4.0 / 3.0);
    if (qAbs(r - 1.25) < toFourThree)
        return QSize(196, 157);
    if (qAbs(r - 16.0 / 9.0) < toFourThree)
        return QSize(209, 118);
    return QSize(209, 157);
}

} // namespace

QString MainWindow::snapshotPath(const QString &imageName) const
{
    return QDir(AppPaths::directory())
        .filePath(tableText(TextSection::vexaDefaultLocation, "videoFolderPath").arg(imageName) +
                  tableText(TextSection::vexaDefaultLocation, "imageExtension"));
}

SnapshotCellTexts MainWindow::snapshotCellTexts() const
{
    if (gridBatch)
        return gridBatch->snapshot;
    return {tableText(TextSection::vexaDefaultLocation, "noVideoImagePath"), placeholderPath(),
            tableText(TextSection::ToolTip, "noVideoToolTip")};
}

void MainWindow::loadRowSnapshot(int row, const QString &imageName, int status)
{
    const SnapshotCellTexts texts = snapshotCellTexts();
    QString path;
    QString tip;
    if (imageName != texts.noVideoImageName && status != DeviceStatus::Offline &&
        status != DeviceStatus::CredentialsNeeded) {
        path = snapshotPath(imageName);
        if (!QFileInfo::exists(path))
            path = texts.placeholderPath;
    } else {
        path = texts.placeholderPath;
        tip = texts.noVideoToolTip;
    }
    QTableWidget *grid = ui->deviceGridTable;
    QTableWidgetItem *cell = grid->item(row, GridColumn::Video);
    const QSignalBlocker quiet(grid);
    if (!cell) {
        cell = new QTableWidgetItem;
        cell->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        grid->setItem(row, GridColumn::Video, cell);
    }
    // A new version makes the delegate read the file again when it next paints;
    // the changed item repaints its cell.
    cell->setData(GridRole::SnapshotVersion, cell->data(GridRole::SnapshotVersion).toInt() + 1);
    cell->setData(GridRole::Snapshot, path);
    cell->setData(GridRole::HasPicture, imageName != texts.noVideoImageName);
    cell->setToolTip(tip);
}

bool MainWindow::rowHasPicture(int row) const
{
    const QTableWidgetItem *cell = ui->deviceGridTable->item(row, GridColumn::Video);
    return cell && cell->data(GridRole::HasPicture).toBool();
}

void MainWindow::showPreviewPicture(const QString &path, bool placeholder)
{
    QImageReader reader(placeholder ? placeholderPath() : path);
    const QSize size = previewSize(reader.size());
    ui->videoPreviewLabel->setGeometry(52, 4, size.width(), size.height());
    QPixmap picture = QPixmap::fromImage(reader.read());
    if (!placeholder && !picture.isNull())
        picture = picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    ui->videoPreviewLabel->setPixmap(picture);
}

void MainWindow::currentDeviceJPEGUpdate()
{
    if (!snapshotRefreshEnabled || checkedRowCount >= 2 || firstVisibleRow() < 0)
        return;
    // One request at a time: a slow device must not pile requests up. Every
    // request taken ends in one report, which clears the mark; the deadline
    // only covers a report lost with a worker that was cut loose.
    if (thumbnailInFlight && !thumbnailDeadline.hasExpired())
        return;
    QTableWidget *grid = ui->deviceGridTable;
    const int row = grid->currentRow();
    if (row < 0 || !grid->item(row, 0) || rowStatus(row) != DeviceStatus::Online ||
        grid->isRowHidden(row) || deviceIdOfRow(row) <= 0)
        return;
    const int code = controller.updateJPEGThumbnail(QString::number(deviceIdOfRow(row)));
    thumbnailInFlight = code == 0;
    if (code != 0)
        qDebug() << "Error While Calling Update JPEG Thumbnail: " << code;
    else
        thumbnailDeadline.setRemainingTime(Timing::ms(ThumbnailReportBoundMs));
}

// Also the report of a fetch that had nothing to show (device id 0).
void MainWindow::applyRefreshResult(const Command &command)
{
    thumbnailInFlight = false;
    const DeviceRecord &record = command.deviceRecord();
    const int row = rowOfDevice(record.deviceId());
    QTableWidget *grid = ui->deviceGridTable;
    if (row < 0 || grid->currentRow() != row) {
        qDebug().noquote() << "Update Jpeg Call Failed: " + record.deviceInfo().ipAddress();
        return;
    }
    const int shown = rowStatus(row);
    // By status and by the row's picture flag: a row whose address another
    // device answers at has none (its file may show that device), whatever
    // its status.
    const bool ownPicture = record.deviceInfo().jpegImage() && rowHasPicture(row);
    const bool online = shown >= 0 && shown != DeviceStatus::Offline && ownPicture;
    QString path = online ? snapshotPath(record.deviceInfo().ipAddress()) : placeholderPath();
    bool placeholder = !online;
    if (online && !QFileInfo::exists(path)) {
        path = placeholderPath();
        placeholder = true;
    }
    showPreviewPicture(path, placeholder);
    if (!placeholder)
        loadRowSnapshot(row, record.deviceInfo().ipAddress(), shown);

    if (record.status() != DeviceStatus::Online && (shown < 0 || shown == DeviceStatus::Online)) {
        setGridCellText(row, GridColumn::Problem,
                        record.isProblemDevice() ? QStringLiteral("1") : QStringLiteral("0"));
        ui->failureIconButton->setEnabled(updateFailureIcon());
        setRowStatus(row, record.status());
        loadRowSnapshot(row,
                        ownPicture ? record.deviceInfo().ipAddress()
                                   : snapshotCellTexts().noVideoImageName,
                        record.status());
    }
}

// The device grid: its rows, the first fill and the processors' results.
#include "app/base/TableText.h"
#include "app/services/GeneralUtilities.h"
#include "request/command/CommandId.h"
#include "request/command/Enumerations.h"
#include "ui/devices/BusyWork.h"
#include "ui/devices/GridColumns.h"
#include "ui/devices/GridDelegates.h"
#include "ui/devices/GridFill.h"
#include "ui/dialogs/QFirmwareItem.h"
#include "ui/shell/MainWindow.h"
#include "ui_mainwindow.h"

#include <QDebug>
#include <QHeaderView>
#include <QScrollBar>

namespace {

const QColor CheckedColour(234, 234, 234);
const QColor UncheckedColour(247, 247, 247);
// A tenth of the start-up list per tick once the first rows are in.
constexpr int SingleRowTicks = 25;
constexpr int FillTickMs = 10;

QString flag(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

// The order a row's cells are written in.
constexpr std::array<int, 20> RowCellOrder = {
    GridColumn::Name,       GridColumn::Ip,         GridColumn::Mac,     GridColumn::Model,
    GridColumn::Firmware,   GridColumn::Serial,     GridColumn::Type,    GridColumn::Group,
    GridColumn::Dhcp,       GridColumn::Mask,       GridColumn::Gateway, GridColumn::Dns,
    GridColumn::AllDevices, GridColumn::NewDevice,  GridColumn::NoGroup, GridColumn::Problem,
    GridColumn::Recent,     GridColumn::Discovered, GridColumn::Updated, GridColumn::IpNumber};

// Hands `add` a value unless `listed` (when there is one) says its list holds it.
template <class Add> void listOnce(std::set<QString> *listed, const QString &value, Add add)
{
    if (listed && listed->count(value))
        return;
    add(value);
    if (listed)
        listed->insert(value);
}

} // namespace

void MainWindow::initDeviceGrid()
{
    QTableWidget *grid = ui->deviceGridTable;
    readShowEntryTexts();
    checkDelegate = new GridCheckDelegate(this);
    statusDelegate = new GridStatusDelegate(this);
    gridSnapshotDelegate = new GridSnapshotDelegate(this);
    grid->setItemDelegateForColumn(GridColumn::Select, checkDelegate);
    grid->setItemDelegateForColumn(GridColumn::Status, statusDelegate);
    grid->setItemDelegateForColumn(GridColumn::Video, gridSnapshotDelegate);
    connect(statusDelegate->spinner(), &QMovie::frameChanged, this,
            &MainWindow::spinnerFrameChanged);
    connect(grid, &QTableWidget::itemChanged, this, &MainWindow::gridItemChanged);
    connect(grid->model(), &QAbstractItemModel::layoutChanged, this,
            &MainWindow::sortCheckBoxIndex);
    // One timer, one connection: each firmware status used to add another.
    progressTimer = new QTimer(this);
    setProgressPace(1);
    connect(progressTimer, &QTimer::timeout, this, &MainWindow::updateProgressBar);
}

void MainWindow::fillData()
{
    fillTimer.stop();
    const int n = startupCommands.size();
    const int next = fillPosition + fillBatchSize;
    if (next >= n) {
        startupCommands.clear();
        controller.initApp();
        return;
    }
    fillPosition = next;
    int end;
    if (next >= SingleRowTicks) {
        fillBatchSize = int(n * 0.1);
        end = fillPosition + fillBatchSize;
    } else {
        end = next + fillBatchSize;
    }
    end = qMin(end, n);
    GridFillBatch batch;
    batch.snapshot = snapshotCellTexts();
    gridBatch = &batch;
    ++gridBatchDepth;
    switchGridSortingOff();
    for (int i = fillPosition; i < end; ++i) {
        handleNotification(startupCommands.at(i));
        startupCommands[i] = Command();
    }
    --gridBatchDepth;
    gridBatch = nullptr;
    if (batch.firstNewRow >= 0)
        announceNewGridRows(batch.firstNewRow, batch.lastNewRow);
    finishGridUpdate();
    fillTimer.start(FillTickMs);
}

void MainWindow::handleNotification(Command command)
{
    if (command.commandId() == CommandId::UpdateJPEGThumbnail) {
        applyRefreshResult(command);
        return;
    }
    DeviceRecord record = command.deviceRecord();
    const int status = record.status();
    if (status != DeviceStatus::Checking && status != DeviceStatus::OperationRunning) {
        const bool isNew = isNewDevice(record.discoveredDate());
        const bool isRecent = isRecentlyChanged(record.updatedDate());
        // The record holds the flags as stored: a write per result would
        // stall the window while many results arrive, for flags that change
        // only as days pass.
        const bool changed = isNew != record.newDevices() || isRecent != record.recentDevices();
        record.setNewDevices(isNew);
        record.setRecentDevices(isRecent);
        command.setDeviceRecord(record);
        // The flags are a convenience of the smart groups: a failed store is
        // reported, and the result still reaches the grid.
        const int stored =
            changed ? controller.setDeviceStatus(uint(record.deviceId()),
                                                 flag(isNew) + QLatin1Char('|') + flag(isRecent))
                    : 0;
        if (stored != 0)
            qDebug() << "The smart-group flags of device" << record.deviceId()
                     << "were not stored, error" << stored;
    }
    addOrUpdateGridRow(command);
}

void MainWindow::addOrUpdateGridRow(const Command &command)
{
    QTableWidget *grid = ui->deviceGridTable;
    switchGridSortingOff();
    const DeviceRecord &record = command.deviceRecord();
    const int id = record.deviceId();
    const QString imageName = record.deviceInfo().jpegImage()
                                  ? record.deviceInfo().ipAddress()
                                  : snapshotCellTexts().noVideoImageName;
    int row = rowOfDevice(id);
    const bool wasHidden = row >= 0 && grid->isRowHidden(row);
    if (row < 0) {
        row = appendGridRow(command, imageName);
    } else {
        fillGridRow(row, command);
        if (!gridBatchDepth)
            refreshGroupFilterCombo();
        loadRowSnapshot(row, imageName, record.status());
        // While an update runs the device is stored busy (6) and its row shows
        // the update's bar (7) or its place in the queue (8): a result that
        // says the device is busy leaves them; the update's own result ends
        // them.
        int status = record.status();
        const int shown = rowStatus(row);
        if (status == DeviceStatus::OperationRunning &&
            (shown == DeviceStatus::FirmwareUpdateRunning ||
             shown == DeviceStatus::FirmwareUpdateQueued))
            status = shown;
        setRowStatus(row, status, command.commandId());
    }
    grid->setRowHidden(row, wasHidden || isRowHiddenByGroupFilter(row));

    const int status = record.status();
    if (isSearchActive() && status != DeviceStatus::Checking &&
        status != DeviceStatus::OperationRunning) {
        suppressSearch = false;
        searchDevices();
    }
    snapshotRefreshEnabled = true;
    const QMap<int, int> panelRows =
        gridBatchDepth || !isPanelRow(row) ? QMap<int, int>() : checkedDeviceIdsExceptCredentials();
    if (panelRows.contains(row) && countVisibleRows() > 0) {
        if (panelRows.size() == 1) {
            snapshotTimer.start(300);
            showSelectedDevicePreview(row);
        } else if (grid->item(grid->currentRow(), GridColumn::Status)) {
            snapshotTimer.stop();
            fillSettingsPanel(panelRows.keys());
            ui->deviceNameSettingText->setEnabled(false);
        }
        ui->saveSettingButton->setDefault(false);
    }
    if (status == DeviceStatus::CredentialsNeeded &&
        command.commandId() == CommandId::UpdateDeviceCredentials) {
        ui->credentialFailureIconLabel->setEnabled(true);
        ui->deviceAuthenticateFailedLabel->setText(
            tableText(TextSection::manageDeviceTabPaneWidget, "deviceAuthenticateFailedLabel"));
    }
    if (!gridBatchDepth)
        finishGridUpdate();
}

void MainWindow::finishGridUpdate()
{
    refreshGroupFilterCombo();
    const int visible = countVisibleRows();
    setSelectAllText(visible);
    if (visible == 1) {
        setFocusOnDeviceGridTableRow(firstVisibleRow());
    } else if (visible == 0) {
        showNoDevicePage({TextSection::manageDeviceTabPaneWidget, "noDeviceSelectedGroupMessage"});
    }
    if (visible > 0)
        ui->selectAllDeviceCheckBox->setChecked(checkedRowCount == visible);
}

void MainWindow::setSelectAllText(int visible)
{
    const QString text =
        visible > 1
            ? tableText(TextSection::manageDeviceTabPaneWidget, "selectAllDeviceCheckBox")
            : tableText(TextSection::manageDeviceTabPaneWidget, "SingleselectAllDeviceCheckBox");
    ui->selectAllDeviceCheckBox->setText(text.arg(visible));
}

void MainWindow::showNoDevicePage(const TextKey &message)
{
    ui->deviceSettingPanelStacked->setCurrentIndex(2);
    ui->noDeviceSelectedGroupMessageLabel->setText(tableText(message));
}

// A device's first row. Nobody has seen it yet: its cells are written
// quietly and announced together (with the tick's other new rows during the
// fill), not one by one; what its values change beyond the row comes once the
// row is whole.
int MainWindow::appendGridRow(const Command &command, const QString &imageName)
{
    QTableWidget *grid = ui->deviceGridTable;
    const DeviceRecord &record = command.deviceRecord();
    const GridRowCells cells = gridRowCells(record);
    const int row = grid->rowCount();
    grid->insertRow(row);
    {
        const QSignalBlocker quiet(grid->model());
        grid->setItem(row, GridColumn::Key,
                      new QTableWidgetItem(QStringLiteral("deviceId_%1").arg(record.deviceId())));
        deviceRows.insert(record.deviceId(),
                          QPersistentModelIndex(grid->model()->index(row, GridColumn::Key)));
        addRowCheckBox(row);
        writeGridRowCells(row, cells);
        loadRowSnapshot(row, imageName, record.status());
        setRowStatus(row, record.status(), command.commandId());
    }
    if (gridBatch) {
        const int first = gridBatch->firstNewRow;
        gridBatch->firstNewRow = first < 0 ? row : qMin(first, row);
        gridBatch->lastNewRow = qMax(gridBatch->lastNewRow, row);
    } else {
        announceNewGridRows(row, row);
    }
    addGridRowSearchEntries(cells, record.status());
    if (!gridBatchDepth)
        refreshGroupFilterCombo();
    return row;
}

void MainWindow::fillGridRow(int row, const Command &command)
{
    const GridRowCells cells = gridRowCells(command.deviceRecord());
    writeGridRowCells(row, cells);
    addGridRowSearchEntries(cells, command.deviceRecord().status());
}

GridRowCells MainWindow::gridRowCells(const DeviceRecord &record)
{
    const DeviceInfo &info = record.deviceInfo();
    GridRowCells cells;
    std::array<QString, 25> &text = cells.text;
    text[GridColumn::Name] = FieldList::unescapeLong(info.deviceName());
    text[GridColumn::Ip] = info.ipAddress();
    text[GridColumn::Mac] = info.macAddress();
    text[GridColumn::Model] = FieldList::unescapeLong(info.modelName());
    cells.hasFirmware = hasFirmwareVersion(info.firmwareVersion());
    if (cells.hasFirmware)
        text[GridColumn::Firmware] = info.firmwareVersion();
    text[GridColumn::Serial] = FieldList::unescapeLong(info.serialNumber());
    if (record.deviceTypeId() == DeviceType::Camera || record.deviceTypeId() == DeviceType::Encoder)
        text[GridColumn::Type] = deviceTypeTexts.value(record.deviceTypeId());
    else if (info.modelDescriptionContains(QStringLiteral("Domaris")))
        text[GridColumn::Type] = deviceTypeTexts.value(DeviceType::Camera);
    else if (info.modelDescriptionContains(QStringLiteral("QRZ")))
        text[GridColumn::Type] = deviceTypeTexts.value(DeviceType::Encoder);
    text[GridColumn::Group] = FieldList::unescapeLong(record.groupName());
    text[GridColumn::Dhcp] = QString::number(uint(info.dhcpMode()));
    text[GridColumn::Mask] = info.subnetMask();
    text[GridColumn::Gateway] = info.gateway();
    text[GridColumn::Dns] = info.dnsServer();
    text[GridColumn::AllDevices] = flag(record.allDevices());
    text[GridColumn::NewDevice] = flag(record.newDevices());
    text[GridColumn::NoGroup] = flag(record.noGroup());
    text[GridColumn::Problem] = flag(record.isProblemDevice());
    text[GridColumn::Recent] = flag(record.recentDevices());
    text[GridColumn::Discovered] = record.discoveredDate();
    text[GridColumn::Updated] = record.updatedDate();
    // Zero-padded so that the text order is the numeric order of addresses.
    text[GridColumn::IpNumber] =
        QStringLiteral("%1").arg(quint32(record.intIpAddress()), 10, 10, QLatin1Char('0'));
    return cells;
}

void MainWindow::writeGridRowCells(int row, const GridRowCells &cells)
{
    for (const int column : RowCellOrder)
        if (column != GridColumn::Firmware || cells.hasFirmware)
            setGridCellText(row, column, cells.text[column]);
}

// The search lists learn the row's model, firmware and type; the failure
// icon follows the problem flags.
void MainWindow::addGridRowSearchEntries(const GridRowCells &cells, int status)
{
    listOnce(gridBatch ? &gridBatch->listedModels : nullptr, cells.text[GridColumn::Model],
             [this](const QString &value) { addModelSearchItem(value); });
    if (cells.hasFirmware)
        listOnce(gridBatch ? &gridBatch->listedFirmware : nullptr, cells.text[GridColumn::Firmware],
                 [this](const QString &value) { addFirmwareSearchItem(value); });
    listOnce(gridBatch ? &gridBatch->listedTypes : nullptr, cells.text[GridColumn::Type],
             [this](const QString &value) { addDeviceTypeSearchItem(value); });
    if (status != DeviceStatus::Checking && status != DeviceStatus::OperationRunning)
        ui->failureIconButton->setEnabled(updateFailureIcon());
}

bool MainWindow::hasFirmwareVersion(const QString &firmware)
{
    if (!gridBatch)
        return !GeneralUtilities::normalizeFirmwareVersion(firmware).isEmpty();
    const auto known = gridBatch->firmwareHasVersion.find(firmware);
    if (known != gridBatch->firmwareHasVersion.end())
        return known->second;
    const bool has = !GeneralUtilities::normalizeFirmwareVersion(firmware).isEmpty();
    gridBatch->firmwareHasVersion.emplace(firmware, has);
    return has;
}

void MainWindow::announceNewGridRows(int first, int last)
{
    QAbstractItemModel *model = ui->deviceGridTable->model();
    emit model->dataChanged(model->index(first, 0), model->index(last, model->columnCount() - 1));
}

// Switching sorting off also hides the header's sort indicator, which a header
// click shows; switching it off again when it is off only costs time.
void MainWindow::switchGridSortingOff()
{
    QTableWidget *grid = ui->deviceGridTable;
    if (grid->isSortingEnabled())
        grid->setSortingEnabled(false);
    else
        grid->horizontalHeader()->setSortIndicatorShown(false);
}

void MainWindow::setGridCellText(int row, int column, const QString &value)
{
    QTableWidget *grid = ui->deviceGridTable;
    QTableWidgetItem *item = grid->item(row, column);
    if (!item) {
        item =
            column == GridColumn::Firmware ? new QFirmwareItem(value) : new QTableWidgetItem(value);
        grid->setItem(row, column, item);
        return;
    }
    if (item->text() != value)
        item->setText(value);
}

void MainWindow::setRowStatus(int row, int status, int work)
{
    QTableWidget *grid = ui->deviceGridTable;
    QTableWidgetItem *cell = grid->item(row, GridColumn::Status);
    if (!cell) {
        cell = new QTableWidgetItem;
        cell->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        grid->setItem(row, GridColumn::Status, cell);
    }
    if (status == DeviceStatus::FirmwareUpdateRunning ||
        status == DeviceStatus::FirmwareUpdateQueued) {
        if (!progressTimer->isActive())
            progressTimer->start();
    }
    TextKey tipKey{TextSection::ToolTip, nullptr};
    switch (status) {
    case DeviceStatus::Online:
        snapshotRefreshEnabled = true;
        tipKey = {TextSection::ToolTip, "onlineDevice"};
        break;
    case DeviceStatus::Offline:
        snapshotRefreshEnabled = false;
        tipKey = {TextSection::ToolTip, "offlineDevice"};
        break;
    case DeviceStatus::Error:
        snapshotRefreshEnabled = false;
        tipKey = {TextSection::ToolTip, "errorDevice"};
        break;
    case DeviceStatus::CredentialsNeeded:
        snapshotRefreshEnabled = false;
        tipKey = {TextSection::ToolTip, "credentialDevice"};
        break;
    case DeviceStatus::FirmwareUpdateRunning:
        break;
    default:
        snapshotRefreshEnabled = false;
        break;
    }
    if (GridStatusDelegate::showsSpinner(status) &&
        statusDelegate->spinner()->state() != QMovie::Running)
        statusDelegate->spinner()->start();
    // A busy row keeps the work it was given until it settles: the results
    // on the way (a re-read after a change) do not say what runs.
    if (!DeviceStatus::isBusy(status))
        work = 0;
    else if (!BusyWork::ofCommand(work))
        work = cell->data(GridRole::Work).toInt();
    QString tip = tipKey.key ? tableText(tipKey) : BusyWork::text(status, work);
    const QString busyTip = tip.isEmpty() || tipKey.key ? QString() : tip;

    if (cellText(row, GridColumn::Problem) == QLatin1String("1")) {
        const Command details = controller.getDeviceErrorInfo(QString::number(deviceIdOfRow(row)));
        if (details.errorInfo().code() == 0) {
            if (details.result().isEmpty()) {
                tip.clear();
            } else {
                const QStringList fields = FieldList::split(details.result());
                QString first = fields.value(0);
                if (first.isEmpty())
                    first = tableText(TextSection::ControllerModule, "DeviceDetailsInaccessible");
                tip = tableText(TextSection::IDS_String, "problematicMessage1")
                          .arg(first, fields.value(1));
                QStringList words = tip.split(QLatin1Char(' '));
                if (!tableText(TextSection::IDS_String, "offlineMessage").isEmpty() &&
                    words.size() >= 2) {
                    words.removeFirst();
                    tip = words.join(QLatin1Char(' '));
                }
            }
        }
        // The work running comes first; the earlier problem stays readable.
        if (!busyTip.isEmpty())
            tip = tip.isEmpty() || tip == busyTip ? busyTip : busyTip + QLatin1Char('\n') + tip;
    }
    const QSignalBlocker quiet(grid);
    cell->setData(GridRole::Status, status);
    cell->setData(GridRole::Work, work ? QVariant(work) : QVariant());
    cell->setToolTip(tip);
    if (status != DeviceStatus::FirmwareUpdateRunning)
        cell->setData(GridRole::Progress, QVariant());
    else if (!cell->data(GridRole::Progress).isValid())
        cell->setData(GridRole::Progress, 0);
    setGridCellText(row, GridColumn::StatusNumber, QString::number(status));
    panelRefreshPending = true;
    // A fill batch loads rows nobody has checked yet.
    if (gridBatchDepth || !isPanelRow(row))
        return;
    // A device of the credentials page whose login is being checked or was
    // accepted leaves the page for what the user works on now: filled, not
    // only enabled, as the fields were last filled for another device. A
    // rebuild that stays on the page keeps the typing.
    if (ui->deviceSettingPanelStacked->currentIndex() == 3)
        rebuildSettingsPanel();
    else
        updateSettingsPanelState(qMax(0, grid->currentRow()));
}

void MainWindow::spinnerFrameChanged()
{
    // Only the status cells on screen repaint, and only busy ones.
    QTableWidget *grid = ui->deviceGridTable;
    const int top = grid->rowAt(0);
    if (top < 0) {
        return;
    }
    int bottom = grid->rowAt(grid->viewport()->height() - 1);
    if (bottom < 0)
        bottom = grid->rowCount() - 1;
    bool anyBusy = false;
    for (int row = top; row <= bottom; ++row) {
        if (grid->isRowHidden(row))
            continue;
        const QTableWidgetItem *cell = grid->item(row, GridColumn::Status);
        if (cell && GridStatusDelegate::showsSpinner(cell->data(GridRole::Status).toInt())) {
            grid->viewport()->update(grid->visualItemRect(cell));
            anyBusy = true;
        }
    }
    Q_UNUSED(anyBusy);
}

void MainWindow::addRowCheckBox(int row)
{
    QTableWidget *grid = ui->deviceGridTable;
    auto *box = new QTableWidgetItem;
    box->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    box->setData(Qt::CheckStateRole, Qt::Unchecked);
    box->setData(GridRole::ReportedCheck, int(Qt::Unchecked));
    const QSignalBlocker quiet(grid);
    grid->setItem(row, GridColumn::Select, box);
}

// The check delegate, the Space key and select-all change the check state;
// every change is reported once, as the check boxes did.
void MainWindow::gridItemChanged(QTableWidgetItem *item)
{
    if (!item || item->column() != GridColumn::Select)
        return;
    const int state = item->data(Qt::CheckStateRole).toInt();
    if (item->data(GridRole::ReportedCheck).toInt() == state)
        return;
    item->setData(GridRole::ReportedCheck, state);
    processSelectedRow(state == Qt::Checked, item->row());
}

void MainWindow::processSelectedRow(bool checked, int row)
{
    panelRefreshPending = true;
    setDeviceSettingPanelStatus(checked);
    QTableWidget *grid = ui->deviceGridTable;
    const QBrush colour(checked ? CheckedColour : UncheckedColour);
    {
        const QSignalBlocker quiet(grid);
        for (int column = GridColumn::Type; column >= GridColumn::Select; --column) {
            if (column == GridColumn::Video)
                continue;
            if (QTableWidgetItem *item = grid->item(row, column))
                item->setBackground(colour);
        }
    }
    // Unblocked: the move to the check box column is what refreshes the
    // panel for the rows now checked.
    setFocusOnDeviceGridTableRow(row);
    // A mouse press on the box has made the cell current before its release
    // checked the row: the cell does not move, and the panel would keep
    // showing the rows checked before.
    if (panelRefreshPending)
        rebuildSettingsPanel();
}

void MainWindow::setDeviceSettingPanelStatus(bool checked)
{
    checkedRowCount = qMax(0, checkedRowCount + (checked ? 1 : -1));
    ui->deviceInformationStacked->setCurrentIndex(checkedRowCount < 2 ? 0 : 1);
    ui->selectAllDeviceCheckBox->setChecked(countVisibleRows() == checkedRowCount);
    const int credentials = countCheckedCredentialRows();
    if (checkedRowCount - credentials < 2)
        ui->deviceInformationStacked->setCurrentIndex(0);
    else
        ui->deviceInformationMessageLabel->setText(
            tableText(TextSection::manageDeviceTabPaneWidget, "deviceCountLabel")
                .arg(checkedRowCount - credentials));
}

// Check state lives in the row's own item and moves with it; nothing to renumber.
void MainWindow::sortCheckBoxIndex() {}

void MainWindow::deviceGridTable_space_pressed()
{
    const int row = ui->deviceGridTable->currentRow();
    if (row < 0)
        return;
    QTableWidgetItem *box = ui->deviceGridTable->item(row, GridColumn::Select);
    if (box && (box->flags() & Qt::ItemIsEnabled))
        setRowChecked(row, !isRowChecked(row));
}

void MainWindow::on_selectAllDeviceCheckBox_clicked(bool checked)
{
    QTableWidget *grid = ui->deviceGridTable;
    for (int row = 0; row < grid->rowCount(); ++row)
        if (!grid->isRowHidden(row))
            setRowChecked(row, checked);
}

void MainWindow::deviceGridTableClicked(int column)
{
    QTableWidget *grid = ui->deviceGridTable;
    QHeaderView *header = grid->horizontalHeader();
    if (column == GridColumn::Select || column == GridColumn::Video)
        return;
    if (column == GridColumn::Status || column == GridColumn::Ip) {
        bool &ascending = column == GridColumn::Status ? statusColumnSortOrder : ipColumnSortOrder;
        const Qt::SortOrder order = ascending ? Qt::AscendingOrder : Qt::DescendingOrder;
        ascending = !ascending;
        grid->sortItems(
            column == GridColumn::Status ? GridColumn::StatusNumber : GridColumn::IpNumber, order);
        header->setSortIndicator(column, order);
    } else {
        grid->sortItems(column, header->sortIndicatorOrder());
    }
    sortCheckBoxIndex();
    grid->setSortingEnabled(false);
    header->setSortIndicatorShown(true);
}

void MainWindow::setFocusOnDeviceGridTableRow(int row)
{
    if (row >= 0)
        ui->deviceGridTable->setCurrentCell(row, GridColumn::Select);
}

QString MainWindow::cellText(int row, int column) const
{
    const QTableWidgetItem *item = ui->deviceGridTable->item(row, column);
    return item ? item->text() : QString();
}

int MainWindow::rowStatus(int row) const
{
    const QTableWidgetItem *item = ui->deviceGridTable->item(row, GridColumn::StatusNumber);
    return item ? item->text().toInt() : -1;
}

int MainWindow::rowOfDevice(int deviceId) const
{
    const QPersistentModelIndex index = deviceRows.value(deviceId);
    return index.isValid() ? index.row() : -1;
}

int MainWindow::deviceIdOfRow(int row) const
{
    return cellText(row, GridColumn::Key).section(QLatin1Char('_'), 1, 1).toInt();
}

bool MainWindow::isRowChecked(int row) const
{
    const QTableWidgetItem *box = ui->deviceGridTable->item(row, GridColumn::Select);
    return box && box->checkState() == Qt::Checked;
}

void MainWindow::setRowChecked(int row, bool checked)
{
    if (QTableWidgetItem *box = ui->deviceGridTable->item(row, GridColumn::Select))
        box->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

bool MainWindow::rowMatchesAddress(int row, const QString &address) const
{
    const QTableWidgetItem *ip = ui->deviceGridTable->item(row, GridColumn::Ip);
    const int status = rowStatus(row);
    return ip && status >= 0 && ip->text() == address && status != DeviceStatus::Offline;
}

int MainWindow::countVisibleRows()
{
    QTableWidget *grid = ui->deviceGridTable;
    int visible = 0;
    for (int row = 0; row < grid->rowCount(); ++row)
        if (!grid->isRowHidden(row))
            ++visible;
    const bool any = visible > 0;
    ui->selectAllDeviceCheckBox->setEnabled(any);
    grid->setEnabled(any);
    ui->addGroupButton->setEnabled(any);
    if (any) {
        ui->advanceSearchToggleBtn->setEnabled(true);
        ui->showDeviceGroupComboBox->setEnabled(true);
    } else {
        ui->advanceSearchToggleBtn->setEnabled(ui->advanceSearchFrame->isVisibleTo(this));
    }
    return visible;
}

int MainWindow::firstVisibleRow() const
{
    const QTableWidget *grid = ui->deviceGridTable;
    for (int row = 0; row < grid->rowCount(); ++row)
        if (!grid->isRowHidden(row))
            return row;
    return -1;
}

bool MainWindow::isFirmwareSupported(int row) const
{
    const QTableWidgetItem *item = ui->deviceGridTable->item(row, GridColumn::Firmware);
    return item && GeneralUtilities::isFirmwareVersionSupported(item->text());
}

QMap<int, int> MainWindow::checkedDeviceIds() const
{
    QMap<int, int> ids;
    const QTableWidget *grid = ui->deviceGridTable;
    for (int row = 0; row < grid->rowCount(); ++row)
        if (!grid->isRowHidden(row) && isRowChecked(row) && deviceIdOfRow(row) > 0)
            ids.insert(row, deviceIdOfRow(row));
    const int current = grid->currentRow();
    if (ids.isEmpty() && current >= 0 && deviceIdOfRow(current) > 0)
        ids.insert(current, deviceIdOfRow(current));
    return ids;
}

// The row is a key of checkedDeviceIdsExceptCredentials(), found without
// building the map: a result for one row must not cost a pass over the grid.
bool MainWindow::isPanelRow(int row) const
{
    // The credentials page works on its own devices: a result for a row
    // checked elsewhere must not take the page, and the typing on it, away.
    if (ui->deviceSettingPanelStacked->currentIndex() == 3)
        return isOnCredentialsPage(deviceIdOfRow(row));
    const bool current = row == ui->deviceGridTable->currentRow();
    if (checkedRowCount == 0)
        return current && deviceIdOfRow(row) > 0;
    // A checked device that now asks for a login was on the panel until this
    // result: the panel goes to the credentials page rather than stay on it.
    return (current || isRowChecked(row)) && (rowStatus(row) == DeviceStatus::CredentialsNeeded ||
                                              checkedDeviceIdsExceptCredentials().contains(row));
}

QMap<int, int> MainWindow::checkedDeviceIdsExceptCredentials() const
{
    QMap<int, int> ids;
    const QTableWidget *grid = ui->deviceGridTable;
    bool anyChecked = false;
    for (int row = 0; row < grid->rowCount(); ++row) {
        if (grid->isRowHidden(row) || !isRowChecked(row) || deviceIdOfRow(row) <= 0)
            continue;
        anyChecked = true;
        if (rowStatus(row) != DeviceStatus::CredentialsNeeded)
            ids.insert(row, deviceIdOfRow(row));
    }
    const int current = grid->currentRow();
    if (!anyChecked && current >= 0 && deviceIdOfRow(current) > 0)
        ids.insert(current, deviceIdOfRow(current));
    return ids;
}

// Statuses 7 and 8 are busy too: a device in a firmware update takes no
// other command.
bool MainWindow::isAnyCheckedBusy(const QList<int> &rows) const
{
    for (int row : rows)
        if (isRowChecked(row) && DeviceStatus::isBusy(rowStatus(row)))
            return true;
    return false;
}

bool MainWindow::isAnyCheckedOffline(const QList<int> &rows) const
{
    for (int row : rows)
        if (isRowChecked(row) && rowStatus(row) == DeviceStatus::Offline)
            return true;
    return false;
}

QList<int> MainWindow::checkedCredentialRows() const
{
    QList<int> rows;
    const QTableWidget *grid = ui->deviceGridTable;
    for (int row = 0; row < grid->rowCount(); ++row)
        if (!grid->isRowHidden(row) && isRowChecked(row) &&
            rowStatus(row) == DeviceStatus::CredentialsNeeded)
            rows << row;
    return rows;
}

int MainWindow::countCheckedCredentialRows() const
{
    return checkedCredentialRows().size();
}

void MainWindow::clearDeviceGrid()
{
    deviceRows.clear();
    const QSignalBlocker quiet(ui->deviceGridTable);
    ui->deviceGridTable->setRowCount(0);
}

// The refusal reaches the window after the row's own update, which filled
// the panel again with what is stored: what the user typed would be lost,
// though nothing of it was sent. It goes back into the fields, to be
// corrected and saved again, while the panel shows that device alone, in
// the mode the Save kept (static), and nothing was edited since. The fields
// of the Save that were not to change stay as filled.
void MainWindow::putRefusedSettingsBack(const Command &refused)
{
    const int row = rowOfDevice(refused.deviceId());
    if (row < 0 || settingsChanged || panelDeviceIds != QList<int>{refused.deviceId()} ||
        cellText(row, GridColumn::Dhcp) != QLatin1String("0"))
        return;
    // flag | address | mask | gateway | DNS servers, as the processor wrote
    // them: an empty field was not to change.
    const QStringList fields = FieldList::split(refused.arguments());
    QLineEdit *const addresses[] = {ui->ipAddressSettingText, ui->subnetmaskSettingText,
                                    ui->gatewaySettingText};
    bool restored = false;
    for (int i = 0; i < 3; ++i) {
        const QString value = fields.value(i + 1);
        if (value.isEmpty())
            continue;
        addresses[i]->setText(GeneralUtilities::toMaskedIPText(value));
        restored = true;
    }
    if (!fields.value(4).isEmpty()) {
        ui->dnsServerSettingText->setPlainText(
            fields.value(4).split(QLatin1Char(',')).join(QStringLiteral(",\n")));
        restored = true;
    }
    if (!restored)
        return;
    settingsChanged = true;
    ui->cancelSettingButton->setEnabled(true);
    ui->saveSettingButton->setDefault(true);
}

void MainWindow::handleErrorNotification(Command command)
{
    if (command.commandId() == CommandId::UpdateJPEGThumbnail)
        thumbnailInFlight = false;
    // The settings panel's Save refused before anything was sent or stored
    // (the request layer's 450 and 451): the row keeps what it shows, and the
    // Save's answer says why. Every other failure, of a Save's store too,
    // marks the row.
    const int code = command.errorInfo().code();
    if (command.commandId() == CommandId::SetNetworkSettings &&
        (code == ErrorCode::ArgumentMismatch || code == ErrorCode::InvalidArgument))
        return;
    // A move its worker refused before sending anything, after the request
    // had answered (whatever the reason: the address in use, a silent new
    // gateway, the move rule made again). A Save's: the row stays as
    // stored, and the panel says why as it says every other refusal. A Set
    // IP Range move's: the count line the request's own refusals get, and
    // the row is marked below as theirs are.
    if (workRefusedBeforeSend(command)) {
        if (command.commandId() == CommandId::SetNetworkSettings) {
            showPanelMessage(command.errorInfo().description());
            putRefusedSettingsBack(command);
            return;
        }
        showPanelMessage(
            tableText(TextSection::manageDeviceTabPaneWidget, "singleIpRangeRefusedMessage")
                .arg(1));
    }
    const bool mark = GeneralUtilities::projectParameters().otherSettingsStatus();
    if (mark) {
        if (ui->failureIconButton->isEnabled())
            ui->failureIconButton->setChecked(false);
        ui->failureIconButton->setEnabled(true);
    }
    const int row = rowOfDevice(command.deviceId());
    if (row < 0)
        return;
    if (mark)
        setGridCellText(row, GridColumn::Problem, QStringLiteral("1"));
    setRowStatus(row, DeviceStatus::Error);
    setSelectAllText(countVisibleRows());
}

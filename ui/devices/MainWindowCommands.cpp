// Device commands: remove, restart, restore defaults, apply script, refresh,
// web page, IP range, and the grid's context menu.
#include "app/base/Ipv4.h"
#include "app/base/TableText.h"
#include "app/services/GeneralUtilities.h"
#include "request/Controller.h"
#include "request/command/CommandId.h"
#include "request/command/Enumerations.h"
#include "request/command/RestartWait.h"
#include "ui/devices/GridColumns.h"
#include "ui/dialogs/CommandDeviceDialog.h"
#include "ui/dialogs/IPRangeDialog.h"
#include "ui/dialogs/MessageDialog.h"
#include "ui/dialogs/applyScriptDialog.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/UrlOpener.h"
#include "ui_mainwindow.h"

#include <QApplication>
#include <QCursor>
#include <QDebug>
#include <QMenu>
#include <QMovie>
#include <QUrl>

namespace {

QString joinedIds(const QMap<int, int> &targets)
{
    QStringList ids;
    for (int id : targets)
        ids << QString::number(id);
    return ids.join(QLatin1Char('|'));
}

const char *const MenuStyle =
    "QMenu{border: 1px solid #D1CFCF;background-color: rgb(234,234,234);color: #555554;"
    "font: 9pt \"Arial\";}QMenu::item:selected{background: #636469;color: "
    "rgb(255,255,255);}QMenu::item:!selected{ color: #555554;}QMenu::separator {height: "
    "1px;background: white;} ";

constexpr TextSection Pane = TextSection::manageDeviceTabPaneWidget;

// Every count text holds its place marker (the string table's test checks it).
QString countText(const TextKey &single, const TextKey &several, int count)
{
    return tableText(count == 1 ? single : several).arg(count);
}

struct ActionTexts
{
    int dialogKind;
    TextKey title, single, count, message, action, cancel;
    const char *warningPattern;
};

} // namespace

bool MainWindow::confirmDeviceAction(DeviceAction action, int count)
{
    static const ActionTexts remove = {
        CommandDeviceDialog::RemoveDevices,     {Pane, "RemoveDialogTitleLabel"},
        {Pane, "singleRemovedeviceCountLabel"}, {Pane, "RemovedeviceCountLabel"},
        {Pane, "RemovedeviceMessageLabel"},     {Pane, "RemovedeviceActionButton"},
        {Pane, "RemovecancelButton"},           "%1||"};
    static const ActionTexts restart = {
        CommandDeviceDialog::RestartDevices,     {Pane, "RestartDialogTitleLabel"},
        {Pane, "singleRestartdeviceCountLabel"}, {Pane, "RestartdeviceCountLabel"},
        {Pane, "RestartdeviceMessageLabel"},     {Pane, "RestartdeviceActionButton"},
        {Pane, "RestartcancelButton"},           "||%1"};
    static const ActionTexts restore = {
        CommandDeviceDialog::RestoreDefaults,           {Pane, "RestoreDefaultDialogTitleLabel"},
        {Pane, "singleRestoreDefaultdeviceCountLabel"}, {Pane, "RestoreDefaultdeviceCountLabel"},
        {Pane, "RestoreDefaultdeviceMessageLabel"},     {Pane, "RestoredefaultdeviceActionButton"},
        {Pane, "RestoreDefaultcancelButton"},           "|%1|"};
    const ActionTexts &texts = action == DeviceAction::Remove    ? remove
                               : action == DeviceAction::Restart ? restart
                                                                 : restore;
    bool &confirm = action == DeviceAction::Remove    ? confirmRemove
                    : action == DeviceAction::Restart ? confirmRestart
                                                      : confirmRestore;
    if (!confirm)
        return true;
    CommandDeviceDialog dialog(texts.dialogKind, this);
    QString message = tableText(texts.message);
    // The span the device layer waits for a restarted device.
    if (action == DeviceAction::Restart)
        message = message.arg(RestartWait::ShortestMinutes).arg(RestartWait::LongestMinutes);
    dialog.setTexts(tableText(texts.title), countText(texts.single, texts.count, count), message);
    dialog.setButtonTexts(tableText(texts.action), tableText(texts.cancel));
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

void MainWindow::runOnRows(const QMap<int, int> &targets, int work,
                           const std::function<int(const QString &)> &send)
{
    QMap<int, int> oldStatus; // device id -> status
    for (auto it = targets.begin(); it != targets.end(); ++it) {
        oldStatus.insert(it.value(), rowStatus(it.key()));
        setRowStatus(it.key(), DeviceStatus::OperationRunning, work);
    }
    const int code = send(joinedIds(targets));
    if (code == 0)
        return;
    qDebug() << "The device command was refused, error" << code;
    putRefusedRowsBack(oldStatus, code);
    snapshotRefreshEnabled = true;
}

void MainWindow::putRefusedRowsBack(const QMap<int, int> &oldStatus, int code)
{
    // Found again by id: a result may have moved rows meanwhile.
    for (auto it = oldStatus.begin(); it != oldStatus.end(); ++it) {
        const int row = rowOfDevice(it.key());
        if (row >= 0 && it.value() >= 0)
            setRowStatus(row, it.value());
    }
    showPanelMessage(
        tableText(TextSection::manageDeviceTabPaneWidget, "commandRefusedMessage").arg(code));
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
        showPanelMessage(
            tableText(TextSection::manageDeviceTabPaneWidget, "commandRefusedMessage").arg(code));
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
            showNoDevicePage({TextSection::manageDeviceTabPaneWidget, "noDeviceGroupMessage"});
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
    runOnRows(targets, CommandId::RestartDevice,
              [this](const QString &ids) { return controller.restartDevice(ids); });
}

void MainWindow::restoreSelectedDevices(const QMap<int, int> &targets)
{
    if (targets.isEmpty() || !confirmDeviceAction(DeviceAction::Restore, targets.size()))
        return;
    runOnRows(targets, CommandId::RestoreDevice,
              [this](const QString &ids) { return controller.restoreDevice(ids, 1); });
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
    setSpinnerRunning(refreshSpinner, ui->refreshSpinIconLabel, ui->refreshButton,
                      spinnerRequested);
}

void MainWindow::setSpinnerRunning(QMovie *&spinner, QLabel *label, QWidget *replaced, bool running)
{
    if (running) {
        if (!spinner)
            spinner = new QMovie(QStringLiteral(":/UI/images/spinner.gif"), {}, this);
        if (replaced) {
            replaced->hide();
            label->show();
        }
        label->setMovie(spinner);
        spinner->start();
    } else if (spinner && spinner->state() == QMovie::Running) {
        spinner->stop();
        label->clear();
        if (replaced) {
            label->hide();
            replaced->show();
        }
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
    const QUrl url(tableText(TextSection::vexaDefaultLocation, "defaultURLPath").arg(address));
    QApplication::setOverrideCursor(Qt::BusyCursor);
    webPageOpener->open(url);
    QApplication::restoreOverrideCursor();
}

void MainWindow::webPageNotOpened(const QUrl &url)
{
    Command failure;
    ErrorInfo error;
    error.setCode(ErrorCode::OpenWebPageFailed);
    error.setErrorTypeId(ErrorType::Discovery);
    error.setModuleTypeId(ModuleType::DeviceCommunication);
    error.setErrorDateTime(currentTimeStamp());
    error.setDescription(tableText(TextSection::ControllerModule, "OpenWebPageFailed"));
    failure.setErrorInfo(error);
    Controller::insertErrorLog(failure);
    // Without a browser the user can still type the address on another
    // computer or once one is installed: the dialog names it.
    showNotOpened(tableText(TextSection::IDS_String, "webPageNotOpenedTitle"),
                  tableText(TextSection::IDS_String, "webPageNotOpened")
                      .arg(error.description(), url.toString()));
}

QMap<int, int> MainWindow::currentRowsOf(const QList<int> &deviceIds) const
{
    QMap<int, int> rows;
    for (int id : deviceIds) {
        const int row = rowOfDevice(id);
        if (row >= 0)
            rows.insert(row, id);
    }
    return rows;
}

void MainWindow::on_applyScriptButton_clicked()
{
    snapshotRefreshEnabled = false;
    applyScript(checkedDeviceIdsExceptCredentials());
    snapshotRefreshEnabled = true;
}

void MainWindow::applyScript(const QMap<int, int> &targets)
{
    if (targets.isEmpty())
        return;
    const Command scripts = controller.getScriptsList();
    if (scripts.errorInfo().code() != 0) {
        qDebug() << "Error in getting script list from database: " << scripts.errorInfo().code();
        snapshotRefreshEnabled = true;
        return;
    }
    QStringList list = FieldList::split(scripts.result());
    list.removeAll(QString());
    if (list.isEmpty()) {
        showPanelMessage(tableText(TextSection::manageDeviceTabPaneWidget, "noScriptsMessage"));
        snapshotRefreshEnabled = true;
        return;
    }
    applyScriptDialog dialog(this);
    dialog.setNotificationText(countText({Pane, "singleapplyScriptNotificaitonLabel"},
                                         {Pane, "applyScriptNotificaitonLabel"},
                                         int(targets.size())));
    dialog.setScriptList(list);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QString script = dialog.currentScript();
    // Found again by id: the dialog ran an event loop, rows may have moved.
    QMap<int, int> rows = currentRowsOf(targets.values());
    for (auto it = rows.begin(); it != rows.end();)
        it = DeviceStatus::isBusy(rowStatus(it.key())) ? rows.erase(it) : std::next(it);
    if (rows.isEmpty())
        return;
    runOnRows(rows, CommandId::ApplyScript,
              [this, script](const QString &ids) { return controller.applyScript(ids, script); });
}

void MainWindow::on_setIPRangeButton_clicked()
{
    const QMap<int, int> targets = checkedDeviceIdsExceptCredentials();
    if (targets.isEmpty())
        return;
    snapshotRefreshEnabled = false;
    QMap<int, QString> devices;
    for (auto it = targets.begin(); it != targets.end(); ++it)
        devices.insert(it.key(), QString::number(it.value()));
    IPRangeDialog dialog(&controller, this);
    dialog.setDevices(devices);
    const int result = dialog.exec();
    // The dialog's rows are those of the time it opened; the ids say where
    // the devices are now.
    auto idsOfRows = [&targets](const QString &rowList) {
        QList<int> ids;
        for (const QString &row : rowList.split(QLatin1Char('|'), Qt::SkipEmptyParts))
            if (targets.contains(row.toInt()))
                ids << targets.value(row.toInt());
        return ids;
    };
    auto assign = [this](const QList<int> &ids, const QMap<QString, QString> &addresses) {
        QStringList idTexts, addressTexts;
        for (auto it = addresses.begin(); it != addresses.end(); ++it) {
            idTexts << it.key();
            addressTexts << it.value();
        }
        if (idTexts.isEmpty())
            return;
        const QMap<int, int> rows = currentRowsOf(ids);
        for (auto it = rows.begin(); it != rows.end(); ++it)
            setRowStatus(it.key(), DeviceStatus::OperationRunning, CommandId::AssignIPAddress);
        // The request layer refuses devices one by one while it prepares
        // them; its answer lists them.
        const Command answer = controller.assignIPAddress(idTexts.join(QLatin1Char('|')),
                                                          addressTexts.join(QLatin1Char('|')));
        const int refused = countAnswers(answer, {DeviceAnswer::Refused, DeviceAnswer::Failed});
        if (refused > 0)
            showPanelMessage(countText({Pane, "singleIpRangeRefusedMessage"},
                                       {Pane, "ipRangeRefusedMessage"}, refused));
    };
    if (result == QDialog::Accepted) {
        const QList<int> ids = idsOfRows(dialog.deviceRowList());
        const QStringList range = dialog.rangeParameters().split(QLatin1Char('|'));
        if (targets.size() == 1 && range.size() >= 4 && !range.first().isEmpty()) {
            // One device: the address goes into the panel, to be saved there.
            settingsChanged = true;
            ui->ipAddressSettingText->setText(GeneralUtilities::toMaskedIPText(range.at(0)));
            ui->freeIprangeLabel1->setText(range.at(2) + QLatin1Char('-'));
            ui->freeipdashLabel->show();
            ui->freeiprangeLabel2->setText(range.at(3));
        } else if (ids.size() > 1) {
            assign(ids, dialog.assignedAddresses());
        }
    } else if (dialog.isCancelledWithAssignments()) {
        assign(idsOfRows(dialog.assignmentList()), dialog.assignedAddresses());
    }
    snapshotRefreshEnabled = true;
}

void MainWindow::on_deviceGridTable_customContextMenuRequested(QPoint point)
{
    const QModelIndex index = ui->deviceGridTable->indexAt(point);
    if (index.isValid())
        right_clicked(index.row());
}

QMenu *MainWindow::buildDeviceContextMenu(int row)
{
    QTableWidget *grid = ui->deviceGridTable;
    menuTargets.clear();
    menuCommandTargets.clear();
    if (row < 0 || row >= grid->rowCount() || rowStatus(row) < 0)
        return nullptr;
    const bool checkedVisible = isRowChecked(row) && !grid->isRowHidden(row);
    if (checkedVisible) {
        menuTargets = checkedDeviceIds().values();
        if (rowStatus(row) != DeviceStatus::CredentialsNeeded)
            menuCommandTargets = checkedDeviceIdsExceptCredentials().values();
    }
    if (menuTargets.isEmpty() && deviceIdOfRow(row) > 0)
        menuTargets << deviceIdOfRow(row);
    if (menuCommandTargets.isEmpty() && deviceIdOfRow(row) > 0)
        menuCommandTargets << deviceIdOfRow(row);

    auto *menu = new QMenu(this);
    menu->setStyleSheet(QLatin1String(MenuStyle));
    auto *groups =
        new QMenu(tableText(TextSection::manageDeviceTabPaneWidget, "assignToGroupEvent"), menu);
    groups->setStyleSheet(QLatin1String(MenuStyle));
    // Each entry carries its group and has one connection of its own.
    for (int i = 0; i < ui->manageGroupList->count(); ++i) {
        QAction *action = groups->addAction(ui->manageGroupList->item(i)->text());
        action->setData(action->text());
        connect(action, &QAction::triggered, this, [this, action] { assignToGroupSlot(action); });
    }
    groups->addSeparator();
    connect(groups->addAction(tableText(TextSection::manageDeviceTabPaneWidget, "noGroupEvent")),
            &QAction::triggered, this, &MainWindow::assignToNoGroupSlot);
    menu->addMenu(groups);

    bool busy = false, offline = false, credentials = false, oldFirmware = false;
    const QMap<int, int> rows = currentRowsOf(menuTargets);
    for (auto it = rows.begin(); it != rows.end(); ++it) {
        const int status = rowStatus(it.key());
        busy = busy || DeviceStatus::isBusy(status);
        offline = offline || status == DeviceStatus::Offline;
        credentials = credentials || status == DeviceStatus::CredentialsNeeded;
        oldFirmware = oldFirmware || !isFirmwareSupported(it.key());
    }
    if (!busy) {
        menu->addSeparator();
        connect(
            menu->addAction(tableText(TextSection::manageDeviceTabPaneWidget, "removeDeviceEvent")),
            &QAction::triggered, this, &MainWindow::removeDeviceSlot);
        connect(menu->addAction(
                    tableText(TextSection::manageDeviceTabPaneWidget, "refreshDeviceEvent")),
                &QAction::triggered, this, &MainWindow::refreshDevices);
    }
    if (!busy && !offline) {
        menu->addSeparator();
        if (rows.size() == 1)
            connect(menu->addAction(
                        tableText(TextSection::manageDeviceTabPaneWidget, "openWebPageEvent")),
                    &QAction::triggered, this, &MainWindow::openWebPageSlot);
        menu->addSeparator();
        connect(menu->addAction(
                    tableText(TextSection::manageDeviceTabPaneWidget, "updateFirmwareEvent")),
                &QAction::triggered, this, &MainWindow::updateFirmwareSlot);
    }
    if (!busy && !offline && !credentials && !oldFirmware) {
        if (ui->manageScriptList->count() > 0)
            connect(menu->addAction(
                        tableText(TextSection::manageDeviceTabPaneWidget, "applyScriptsEvent")),
                    &QAction::triggered, this, &MainWindow::applyScriptSlot);
        connect(menu->addAction(
                    tableText(TextSection::manageDeviceTabPaneWidget, "restartDeviceEvent")),
                &QAction::triggered, this, &MainWindow::restartDeviceSlot);
        connect(menu->addAction(
                    tableText(TextSection::manageDeviceTabPaneWidget, "restoreDefaultEvent")),
                &QAction::triggered, this, &MainWindow::restoreDeviceSlot);
    }
    return menu;
}

void MainWindow::right_clicked(int row)
{
    snapshotRefreshEnabled = false;
    if (row < 0)
        return;
    ui->deviceGridTable->setCurrentCell(row, 0);
    deviceContextMenu = buildDeviceContextMenu(row);
    if (deviceContextMenu) {
        assignGroupMenu = deviceContextMenu->findChild<QMenu *>();
        deviceContextMenu->exec(QCursor::pos());
        delete deviceContextMenu;
    }
    deviceContextMenu = nullptr;
    assignGroupMenu = nullptr;
    snapshotRefreshEnabled = true;
}

void MainWindow::removeDeviceSlot()
{
    removeSelectedDevices(currentRowsOf(menuTargets));
}

void MainWindow::refreshDevices()
{
    const QMap<int, int> rows = currentRowsOf(menuTargets);
    QStringList ids;
    for (auto it = rows.begin(); it != rows.end(); ++it) {
        // Work running on a device is not interrupted by a refresh.
        if (DeviceStatus::isBusy(rowStatus(it.key())))
            continue;
        setRowStatus(it.key(), DeviceStatus::Checking);
        ids << QString::number(it.value());
    }
    if (!ids.isEmpty())
        controller.refreshDevice(ids.join(QLatin1Char('|')));
}

void MainWindow::openWebPageSlot()
{
    openDeviceWebPage(cellText(ui->deviceGridTable->currentRow(), GridColumn::Ip));
}

void MainWindow::applyScriptSlot()
{
    applyScript(currentRowsOf(menuCommandTargets));
}

void MainWindow::restartDeviceSlot()
{
    restartSelectedDevices(currentRowsOf(menuCommandTargets));
}

void MainWindow::restoreDeviceSlot()
{
    restoreSelectedDevices(currentRowsOf(menuCommandTargets));
}

void MainWindow::assignToGroupSlot(QAction *action)
{
    if (action)
        assignToGroup(currentRowsOf(menuTargets), action->data().toString());
}

void MainWindow::assignToNoGroupSlot()
{
    assignToNoGroup(currentRowsOf(menuTargets));
}

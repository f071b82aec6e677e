// Device groups: the group list of the Device Groups page, new groups from
// devices, and the smart-group settings.
#include "app/base/TableText.h"
#include "request/command/Command.h"
#include "ui/devices/GridColumns.h"
#include "ui/dialogs/AddNewGroupDialog.h"
#include "ui/dialogs/MessageDialog.h"
#include "ui/shell/MainWindow.h"
#include "ui_mainwindow.h"

#include <QDebug>

namespace {

} // namespace

// Adds the name to the manage list, the group filter combo and the assign combo, so the three
// lists stay in step. Callers call it only after the controller has accepted the new group.
void MainWindow::appendGroup(const QString &name)
{
    ui->manageGroupList->addItem(name);
    ui->groupSelectionCombo->addItem(name);
    ui->assignGroupComboBox->addItem(name);
}

// Builds a free default name and creates the group on the controller. The page only changes once
// the controller returns 0. On a refusal, the code is logged and the message label stays cleared.
void MainWindow::on_manageGroupAddButton_clicked()
{
    const QString base = tableText(TextSection::vexaDefaultLocation, "defaultGroupName");
    ui->deviceGroupMessageLabel->clear();
    // Only the manage list is checked for taken names. The show combo's entries are not considered
    // here, unlike in addGroup.
    QStringList taken;
    for (int row = 0; row < ui->manageGroupList->count(); ++row)
        taken << ui->manageGroupList->item(row)->text();
    QString name = base;
    // A suffix is appended until the name is free, ignoring case. Example: base "Group" with
    // {"group", "Group 1"} taken: "Group" clashes with "group", n=1 gives "Group 1", which is
    // taken, and n=2 gives "Group 2".
    for (int n = 1; taken.contains(name, Qt::CaseInsensitive); ++n)
        name = base + QLatin1Char(' ') + QString::number(n);
    // The name goes through FieldList::escapeLong, as every free text sent to the controller in
    // these files does.
    const int code = controller.addGroup(FieldList::escapeLong(name));
    if (code != 0) {
        qDebug() << "Error occured while creating a new group: " << code;
        return;
    }
    appendGroup(name);
    // appendGroup adds with addItem, so the new group is the last row.
    ui->manageGroupList->setCurrentRow(ui->manageGroupList->count() - 1);
    ui->manageGroupList->setFocus();
}

void MainWindow::on_manageGroupList_itemDoubleClicked(QListWidgetItem *)
{
    beginGroupRename();
}

// Leaving an item ends any rename on it. Its editor closes, and if a rename was open, the text
// from before the edit comes back, so an unfinished rename is dropped. Add and delete are enabled
// again for the newly current item.
void MainWindow::on_manageGroupList_currentItemChanged(QListWidgetItem *, QListWidgetItem *previous)
{
    if (previous) {
        ui->manageGroupList->closePersistentEditor(previous);
        if (groupRenameOpen)
            previous->setText(nameBeforeEdit);
    }
    ui->manageGroupAddButton->setEnabled(true);
    ui->manageGroupDeleteButton->setEnabled(true);
    groupRenameOpen = false;
}

void MainWindow::on_manageGroupList_currentRowChanged(int)
{
    ui->deviceGroupMessageLabel->clear();
}

// Deletion runs in three steps. The group's devices move to no group, then the group is deleted,
// and if that is refused the devices go back. The grid and combos only change after both
// controller calls succeed.
void MainWindow::on_manageGroupDeleteButton_clicked()
{
    ui->deviceGroupMessageLabel->clear();
    QListWidgetItem *item = ui->manageGroupList->currentItem();
    if (!item)
        return;
    const QString name = item->text();
    QTableWidget *grid = ui->deviceGridTable;
    // Keyed by device id, so a device found twice is sent once and the ids come out in ascending
    // order. Rows whose id is not positive are left out.
    QMap<int, int> members; // device id -> row, for the way back
    for (int row = 0; row < grid->rowCount(); ++row)
        if (cellText(row, GridColumn::Group) == name && deviceIdOfRow(row) > 0)
            members.insert(deviceIdOfRow(row), row);
    QStringList ids;
    for (int id : members.keys())
        ids << QString::number(id);
    if (!ids.isEmpty()) {
        // Ids are joined with "|", e.g. devices 4 and 12 give "4|12". If this is refused, nothing
        // has changed yet, so the method stops with the refused code shown.
        const int code = controller.setNoGroup(ids.join(QLatin1Char('|')));
        if (code != 0) {
            qDebug() << "Error occured while noGroup assignment: " << code;
            ui->deviceGroupMessageLabel->setText(
                tableText(TextSection::manageDeviceTabPaneWidget, "commandRefusedMessage")
                    .arg(code));
            return;
        }
    }
    const int code = controller.deleteGroup(FieldList::escapeLong(name));
    if (code != 0) {
        qDebug() << "Error occured while deleting a group: " << code;
        // The group stays: its devices go back into it.
        if (!ids.isEmpty() &&
            controller.assignGroup(ids.join(QLatin1Char('|')), FieldList::escapeLong(name)) != 0)
            qDebug() << "The devices could not be put back into their group";
        ui->deviceGroupMessageLabel->setText(
            tableText(TextSection::manageDeviceTabPaneWidget, "commandRefusedMessage").arg(code));
        return;
    }
    // The grid is updated locally rather than reloaded. Each member is marked NoGroup "1" with an
    // empty Group cell. Its row is looked up again by id, and a device no longer in the grid is
    // skipped.
    for (int id : members.keys()) {
        const int row = rowOfDevice(id);
        if (row < 0)
            continue;
        setGridCellText(row, GridColumn::NoGroup, QStringLiteral("1"));
        setGridCellText(row, GridColumn::Group, QString());
    }
    // Read before the item is removed from the combo, which would change the combo's current text.
    const bool assignShowedIt = ui->assignGroupComboBox->currentText() == name;
    for (QComboBox *combo : {ui->groupSelectionCombo, ui->assignGroupComboBox}) {
        const int index = combo->findText(name, Qt::MatchExactly);
        if (index >= 0)
            combo->removeItem(index);
    }
    // Both the assign combo and the show filter fall back to their first entry when the assign
    // combo was showing the deleted group.
    if (assignShowedIt) {
        ui->assignGroupComboBox->setCurrentIndex(0);
        ui->showDeviceGroupComboBox->setCurrentIndex(0);
    }
    // takeItem hands the item to the caller, so it is deleted here.
    delete ui->manageGroupList->takeItem(ui->manageGroupList->row(item));
    // Filter entries are re-enabled or greyed for the new grid state, then the search runs again
    // so the visible rows match.
    refreshGroupFilterCombo();
    searchDevices();
}

// Creates a group from the given grid rows through the new-group dialog. Names in both the manage
// list and the show combo are passed to the dialog as taken. Device ids are read before the dialog
// runs, because the rows can change while it is open.
void MainWindow::addGroup(const QList<int> &rows)
{
    QStringList taken;
    for (int row = 0; row < ui->manageGroupList->count(); ++row)
        taken << ui->manageGroupList->item(row)->text();
    for (int index = 0; index < ui->showDeviceGroupComboBox->count(); ++index)
        taken << ui->showDeviceGroupComboBox->itemText(index);
    QList<int> ids;
    for (int row : rows)
        if (deviceIdOfRow(row) > 0)
            ids << deviceIdOfRow(row);
    AddNewGroupDialog dialog(this);
    dialog.setDeviceCount(int(rows.size()));
    dialog.setExistingGroups(taken);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The name is trimmed before being sent, so leading or trailing spaces never reach the
    // controller or the lists.
    const QString name = dialog.groupName().trimmed();
    const int code = controller.addGroup(FieldList::escapeLong(name));
    if (code != 0) {
        qDebug() << "Error occured while creating a new group: " << code;
        showPanelMessage(
            tableText(TextSection::manageDeviceTabPaneWidget, "commandRefusedMessage").arg(code));
        snapshotRefreshEnabled = true;
        return;
    }
    appendGroup(name);
    // Found again by id: the dialog ran an event loop.
    const QMap<int, int> members = currentRowsOf(ids);
    // When none of the devices is still in the grid, the group is created but left empty.
    if (!members.isEmpty())
        assignToGroup(members, name);
}

// Snapshot refresh stays off while the dialog is open and is turned back on whatever path addGroup
// takes.
void MainWindow::on_addGroupSettingButton_clicked()
{
    snapshotRefreshEnabled = false;
    addGroup(checkedDeviceIdsExceptCredentials().keys());
    snapshotRefreshEnabled = true;
}

// Takes only rows that are both visible and checked. With none, a message dialog is shown instead
// of the new-group dialog.
void MainWindow::on_addGroupButton_clicked()
{
    snapshotRefreshEnabled = false;
    QList<int> rows;
    const QTableWidget *grid = ui->deviceGridTable;
    for (int row = 0; row < grid->rowCount(); ++row)
        if (!grid->isRowHidden(row) && isRowChecked(row))
            rows << row;
    if (rows.isEmpty()) {
        MessageDialog message(this);
        message.setTitle(
            tableText(TextSection::manageDeviceTabPaneWidget, "messageDialogTitleLabel"));
        message.setMessage(tableText(TextSection::manageDeviceTabPaneWidget, "dialogMessageLabel"));
        message.exec();
    } else {
        addGroup(rows);
    }
    snapshotRefreshEnabled = true;
}

// Each group-setting widget handler below calls this, so any edit enables Save and Cancel.
void MainWindow::groupSettingsEdited()
{
    ui->saveGroupSettingButton->setEnabled(true);
    ui->cancelGroupSettingButton->setEnabled(true);
}

void MainWindow::on_newDeviceDiscoverySpinBox_valueChanged(int)
{
    groupSettingsEdited();
}

void MainWindow::on_recentlyChangedDeviceSpinBox_valueChanged(int)
{
    groupSettingsEdited();
}

void MainWindow::on_problemDeviceOfflineCheckBox_clicked(bool)
{
    groupSettingsEdited();
}

void MainWindow::on_problemFirmwareFailedCheckBox_clicked(bool)
{
    groupSettingsEdited();
}

void MainWindow::on_problemDeviceFailedCheckBox_clicked(bool)
{
    groupSettingsEdited();
}

void MainWindow::on_problemOtherFailureCheckBox_clicked(bool)
{
    groupSettingsEdited();
}

// Sends six "|"-separated fields: the two day counts, then four flags as "1" or "0". Example:
// spins 7 and 3 with only the offline box checked give "7|3|1|0|0|0".
void MainWindow::on_saveGroupSettingButton_clicked()
{
    auto flag = [](const QAbstractButton *box) {
        return box->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
    };
    const QString settings = QStringList{QString::number(ui->newDeviceDiscoverySpinBox->value()),
                                         QString::number(ui->recentlyChangedDeviceSpinBox->value()),
                                         flag(ui->problemDeviceOfflineCheckBox),
                                         flag(ui->problemFirmwareFailedCheckBox),
                                         flag(ui->problemDeviceFailedCheckBox),
                                         flag(ui->problemOtherFailureCheckBox)}
                                 .join(QLatin1Char('|'));
    const int code = controller.setGroupParameters(settings);
    // On a refusal the grid is untouched and Save and Cancel stay enabled, so the user can retry.
    if (code != 0) {
        qDebug() << "Error Occured while setting the group parameters: " << code;
        return;
    }
    const QTableWidget *grid = ui->deviceGridTable;
    // Every row's NewDevice and Recent flags are recomputed from its date cells, using the day
    // windows just saved.
    for (int row = 0; row < grid->rowCount(); ++row) {
        setGridCellText(row, GridColumn::NewDevice,
                        isNewDevice(cellText(row, GridColumn::Discovered)) ? QStringLiteral("1")
                                                                           : QStringLiteral("0"));
        setGridCellText(row, GridColumn::Recent,
                        isRecentlyChanged(cellText(row, GridColumn::Updated))
                            ? QStringLiteral("1")
                            : QStringLiteral("0"));
    }
    ui->saveGroupSettingButton->setEnabled(false);
    ui->cancelGroupSettingButton->setEnabled(false);
}

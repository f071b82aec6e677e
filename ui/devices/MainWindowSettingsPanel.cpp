// The device settings panel: page, enabling, edits, Save and Cancel.
#include "app/base/Ipv4.h"
#include "app/base/TableText.h"
#include "request/command/CommandId.h"
#include "request/command/Enumerations.h"
#include "request/command/NetworkSettingsText.h"
#include "ui/devices/BusyWork.h"
#include "ui/devices/GridColumns.h"
#include "ui/devices/GridDelegates.h"
#include "ui/shell/MainWindow.h"
#include "ui_mainwindow.h"

#include <QDebug>
#include <QRegularExpression>

namespace {

// The masked field's text without its blanks ("..." when empty).
QString addressText(const QLineEdit *field)
{
    return field->text().remove(QLatin1Char(' '));
}

// The device ids of a row -> id map, in row order, as the group requests take them.
QString groupMoveIds(const QMap<int, int> &rows)
{
    QStringList ids;
    for (int id : rows)
        ids << QString::number(id);
    return ids.join(QLatin1Char('|'));
}

} // namespace

void MainWindow::on_deviceGridTable_currentCellChanged(int row, int, int previousRow, int)
{
    if ((row == previousRow || row < 0) && !panelRefreshPending)
        return;
    // A message about the device left behind would read as one about this one.
    if (row != previousRow)
        showPanelMessage(QString());
    settingsChanged = false;
    snapshotRefreshEnabled = false;
    panelRefreshPending = false;
    ui->assignGroupStatusLabel->clear();
    const QList<int> rows = updateSettingsPanelState(row);
    if (rows.size() > 1) {
        snapshotTimer.stop();
        fillSettingsPanel(rows);
        ui->deviceNameSettingText->setEnabled(false);
        ui->saveSettingButton->setDefault(false);
    } else if (rows.size() == 1) {
        if (snapshotRefreshEnabled)
            snapshotTimer.start(300);
        else
            snapshotTimer.stop();
        if (rows.first() >= 0)
            showSelectedDevicePreview(rows.first());
        ui->saveSettingButton->setDefault(false);
    }
}

void MainWindow::rebuildSettingsPanel()
{
    panelRefreshPending = true;
    const QTableWidget *grid = ui->deviceGridTable;
    on_deviceGridTable_currentCellChanged(grid->currentRow(), grid->currentColumn(),
                                          grid->currentRow(), grid->currentColumn());
}

QList<int> MainWindow::updateSettingsPanelState(int currentRow)
{
    const int status =
        rowStatus(currentRow) < 0 ? DeviceStatus::OperationRunning : rowStatus(currentRow);
    QTableWidget *grid = ui->deviceGridTable;
    QList<int> rows;
    if (status != DeviceStatus::CredentialsNeeded) {
        for (int row = 0; row < grid->rowCount(); ++row)
            if (!grid->isRowHidden(row) && isRowChecked(row) &&
                rowStatus(row) != DeviceStatus::CredentialsNeeded)
                rows << row;
    }
    const bool credentialRows = !checkedCredentialRows().isEmpty();
    enum class State
    {
        Busy,
        Offline,
        Normal
    } state = State::Normal;
    if (status == DeviceStatus::CredentialsNeeded) {
        showBusyLine({});
        fillCredentialsPage(currentRow);
        return rows;
    }
    if (rows.isEmpty()) {
        if (credentialRows) {
            showBusyLine({});
            ui->deviceSettingPanelStacked->setCurrentIndex(3);
            return rows;
        }
        rows << currentRow;
        // Only the firmware statuses 7 and 8 differ from the busy test here:
        // a device in an update is busy too.
        if (DeviceStatus::isBusy(status))
            state = State::Busy;
        else if (status == DeviceStatus::Offline)
            state = State::Offline;
        else
            snapshotRefreshEnabled = true;
    } else if (isAnyCheckedBusy(rows)) {
        state = State::Busy;
    } else if (isAnyCheckedOffline(rows)) {
        state = State::Offline;
    }
    ui->deviceSettingPanelStacked->setCurrentIndex(0);

    bool supported = true;
    for (int row : rows)
        if (!isFirmwareSupported(row)) {
            supported = false;
            break;
        }
    ui->firmwareVersionlessMessage->setText(
        (rows.size() == 1
             ? tableText(TextSection::manageDeviceTabPaneWidget, "firmwareVersionlessMessage")
             : tableText(TextSection::manageDeviceTabPaneWidget,
                         "firmwareVersionlessMultipleMessage")));
    setFirmwareVersionFrameVisible(supported);

    const int n = rows.size();
    auto setRadiosFromRow = [&] {
        if (n == 1)
            showDhcpModeOfRow(rows.first());
    };
    showBusyLine(state == State::Busy ? rows : QList<int>());
    switch (state) {
    case State::Busy:
        disableSettingFields();
        break;
    case State::Offline:
        ui->dhcpSettingRadioBtn->setEnabled(supported);
        ui->staticSettingRadioBtn->setEnabled(supported);
        setRadiosFromRow();
        setStaticAddressFieldsEnabled(ui->staticSettingRadioBtn->isChecked() && n <= 1);
        ui->removeDeviceButton->setEnabled(true);
        for (QWidget *w : {static_cast<QWidget *>(ui->updateFirmwareButton),
                           static_cast<QWidget *>(ui->restartDeviceButton),
                           static_cast<QWidget *>(ui->restoreDefaultButton),
                           static_cast<QWidget *>(ui->applyScriptButton),
                           static_cast<QWidget *>(ui->deviceNameSettingText),
                           static_cast<QWidget *>(ui->openWebPageButton)})
            w->setEnabled(false);
        break;
    case State::Normal:
        setActionButtonsEnabled(true);
        ui->openWebPageButton->setEnabled(n < 2);
        setRadiosFromRow();
        setActionButtonsEnabledForSelection(supported, n);
        break;
    }
    return rows;
}

void MainWindow::showBusyLine(const QList<int> &rows)
{
    QStringList works;
    for (int row : rows) {
        const int status = rowStatus(row);
        if (!DeviceStatus::isBusy(status))
            continue;
        const QTableWidgetItem *cell = ui->deviceGridTable->item(row, GridColumn::Status);
        const QString work = BusyWork::text(status, cell ? cell->data(GridRole::Work).toInt() : 0);
        if (!works.contains(work))
            works << work;
    }
    // One line: devices busy with different work are named in full in the
    // tool tip.
    const QString line = works.join(QStringLiteral(", "));
    QLabel *label = ui->deviceBusyLabel;
    label->setToolTip(line);
    label->setText(
        label->fontMetrics().elidedText(line, Qt::ElideRight, label->contentsRect().width()));
}

void MainWindow::setFirmwareVersionFrameVisible(bool supported)
{
    ui->firmwareVersionFrame->setVisible(!supported);
    QRect pane = ui->settingPaneframe->geometry();
    pane.moveTop(supported ? 29 : 59);
    ui->settingPaneframe->setGeometry(pane);
}

void MainWindow::setStaticAddressFieldsEnabled(bool enabled)
{
    for (QWidget *field : {static_cast<QWidget *>(ui->ipAddressSettingText),
                           static_cast<QWidget *>(ui->subnetmaskSettingText),
                           static_cast<QWidget *>(ui->gatewaySettingText),
                           static_cast<QWidget *>(ui->dnsServerSettingText)})
        field->setEnabled(enabled);
    ui->setIPRangeButton->setEnabled(ui->staticSettingRadioBtn->isEnabled() &&
                                     ui->staticSettingRadioBtn->isChecked());
}

void MainWindow::applyScriptButtonRule()
{
    const bool scripts = ui->manageScriptList->count() > 0;
    ui->applyScriptButton->setEnabled(scripts);
    ui->applyScriptButton->setToolTip((scripts
                                           ? tableText(TextSection::ToolTip, "applyScriptButton")
                                           : tableText(TextSection::ToolTip, "noScriptAvailable")));
}

void MainWindow::setActionButtonsEnabled(bool enabled)
{
    for (QWidget *w : {static_cast<QWidget *>(ui->removeDeviceButton),
                       static_cast<QWidget *>(ui->updateFirmwareButton),
                       static_cast<QWidget *>(ui->restartDeviceButton),
                       static_cast<QWidget *>(ui->restoreDefaultButton)})
        w->setEnabled(enabled);
    if (enabled) {
        applyScriptButtonRule();
    } else {
        ui->applyScriptButton->setEnabled(false);
        ui->applyScriptButton->setToolTip(tableText(TextSection::ToolTip, "applyScriptButton"));
    }
}

void MainWindow::setActionButtonsEnabledForSelection(bool enabled, int rowCount)
{
    for (QWidget *w : {static_cast<QWidget *>(ui->restartDeviceButton),
                       static_cast<QWidget *>(ui->restoreDefaultButton),
                       static_cast<QWidget *>(ui->deviceNameSettingText),
                       static_cast<QWidget *>(ui->dhcpSettingRadioBtn),
                       static_cast<QWidget *>(ui->staticSettingRadioBtn)})
        w->setEnabled(enabled);
    if (enabled) {
        setStaticAddressFieldsEnabled(ui->staticSettingRadioBtn->isChecked() && rowCount <= 1);
        applyScriptButtonRule();
    } else {
        setStaticAddressFieldsEnabled(false);
        ui->applyScriptButton->setEnabled(false);
        ui->applyScriptButton->setToolTip(tableText(TextSection::ToolTip, "applyScriptButton"));
    }
}

void MainWindow::disableSettingFields()
{
    ui->dhcpSettingRadioBtn->setEnabled(false);
    ui->staticSettingRadioBtn->setEnabled(false);
    setStaticAddressFieldsEnabled(false);
    for (QWidget *w : {static_cast<QWidget *>(ui->applyScriptButton),
                       static_cast<QWidget *>(ui->updateFirmwareButton),
                       static_cast<QWidget *>(ui->removeDeviceButton),
                       static_cast<QWidget *>(ui->restoreDefaultButton),
                       static_cast<QWidget *>(ui->restartDeviceButton),
                       static_cast<QWidget *>(ui->deviceNameSettingText),
                       static_cast<QWidget *>(ui->openWebPageButton)})
        w->setEnabled(false);
}

void MainWindow::showPanelMessage(const QString &text)
{
    QLabel *label = ui->dialogMessageLabel;
    if (messageLineGeometry.isNull())
        messageLineGeometry = label->geometry();
    label->setText(text);
    QRect line = messageLineGeometry;
    const bool oneLine = label->fontMetrics().horizontalAdvance(text) <= line.width();
    label->setWordWrap(!oneLine);
    label->setAutoFillBackground(!oneLine);
    if (!oneLine) {
        // As wide as the grid, as high as the wrapped text, its foot where
        // the one line's is.
        const QRect grid = ui->deviceGridFrame->geometry();
        line.setRight(grid.right() - (line.left() - grid.left()));
        line.setTop(line.bottom() - qMax(line.height(), label->heightForWidth(line.width())) + 1);
        label->raise();
    }
    label->setGeometry(line);
}

void MainWindow::markSettingsEdited()
{
    settingsChanged = true;
    ui->cancelSettingButton->setEnabled(true);
    showPanelMessage(QString());
}

void MainWindow::on_dhcpSettingRadioBtn_clicked(bool)
{
    settingsChanged = true;
    ui->dhcpSettingRadioBtn->setChecked(true);
    ui->staticSettingRadioBtn->setChecked(false);
}

void MainWindow::on_staticSettingRadioBtn_clicked(bool)
{
    settingsChanged = true;
    ui->staticSettingRadioBtn->setChecked(true);
    ui->dhcpSettingRadioBtn->setChecked(false);
    on_dhcpSettingRadioBtn_toggled(false);
}

void MainWindow::on_dhcpSettingRadioBtn_toggled(bool on)
{
    if (on) {
        if (ui->dhcpSettingRadioBtn->isEnabled())
            for (QWidget *w : {static_cast<QWidget *>(ui->ipAddressSettingText),
                               static_cast<QWidget *>(ui->setIPRangeButton),
                               static_cast<QWidget *>(ui->subnetmaskSettingText),
                               static_cast<QWidget *>(ui->gatewaySettingText),
                               static_cast<QWidget *>(ui->dnsServerSettingText)})
                w->setEnabled(false);
    } else {
        QList<int> all;
        for (int row = 0; row < ui->deviceGridTable->rowCount(); ++row)
            all << row;
        if (!isAnyCheckedBusy(all) && ui->staticSettingRadioBtn->isEnabled()) {
            ui->setIPRangeButton->setEnabled(true);
            if (checkedRowCount <= 1)
                for (QWidget *w : {static_cast<QWidget *>(ui->ipAddressSettingText),
                                   static_cast<QWidget *>(ui->subnetmaskSettingText),
                                   static_cast<QWidget *>(ui->gatewaySettingText),
                                   static_cast<QWidget *>(ui->dnsServerSettingText)})
                    w->setEnabled(true);
        }
    }
    ui->saveSettingButton->setDefault(true);
}

void MainWindow::on_deviceNameSettingText_textEdited(QString)
{
    markSettingsEdited();
}

void MainWindow::on_ipAddressSettingText_textEdited(QString)
{
    markSettingsEdited();
}

void MainWindow::on_subnetmaskSettingText_textEdited(QString)
{
    markSettingsEdited();
}

void MainWindow::on_gatewaySettingText_textEdited(QString)
{
    markSettingsEdited();
}

void MainWindow::dnsServerSettingText_plainTextEdited()
{
    markSettingsEdited();
    ui->saveSettingButton->setDefault(true);
}

void MainWindow::on_deviceNameSettingText_textChanged(QString)
{
    ui->saveSettingButton->setDefault(true);
}

void MainWindow::on_ipAddressSettingText_textChanged(QString)
{
    ui->saveSettingButton->setDefault(true);
}

void MainWindow::on_subnetmaskSettingText_textChanged(QString)
{
    ui->saveSettingButton->setDefault(true);
}

void MainWindow::on_gatewaySettingText_textChanged(QString)
{
    ui->saveSettingButton->setDefault(true);
}

// Only the user picking an item is a group edit: the panel's own filling
// moves the current item too, and must not reassign the shown devices.
void MainWindow::on_assignGroupComboBox_textActivated(QString)
{
    groupAssignmentChanged = true;
    ui->assignGroupComboBox->setEditable(false);
    ui->saveSettingButton->setDefault(true);
}

void MainWindow::on_assignGroupComboBox_currentIndexChanged(int)
{
    ui->cancelSettingButton->setEnabled(true);
}

void MainWindow::saveFromField(QWidget *field)
{
    if (field->hasFocus())
        on_saveSettingButton_clicked();
}

void MainWindow::on_deviceNameSettingText_editingFinished()
{
    saveFromField(ui->deviceNameSettingText);
}

void MainWindow::on_ipAddressSettingText_editingFinished()
{
    saveFromField(ui->ipAddressSettingText);
}

void MainWindow::on_subnetmaskSettingText_editingFinished()
{
    saveFromField(ui->subnetmaskSettingText);
}

void MainWindow::on_gatewaySettingText_editingFinished()
{
    saveFromField(ui->gatewaySettingText);
}

// The checks the request layer makes, made first here so that the user reads
// the reason and keeps the edits; and one the request layer cannot make
// before the device answers: an address another row already has. `dhcp` is
// the mode that would be sent.
QString MainWindow::networkSettingsRefusal(int row, bool dhcp) const
{
    // A device without a stored gateway takes no static settings whole: such
    // a change is refused here rather than sent and failed out of sight. A
    // Save that changes no network value (a rename) is never refused for it,
    // nor is DHCP. (A mode never read is refused before: Save.)
    if (!dhcp && cellText(row, GridColumn::Gateway).isEmpty()) {
        if (staticChangeNeedsGateway(row))
            return NetworkSettingsText::missingGatewayText(isDhcpModeKnown(row));
        return QString(); // nothing but the name goes: the fields are not sent
    }
    if (dhcp)
        return QString();
    const QString address = addressText(ui->ipAddressSettingText);
    quint32 value = 0;
    if (!Ipv4::parseAddress(address, &value))
        return tableText(TextSection::manageDeviceTabPaneWidget, "invalidAddressMessage");
    if (Ipv4::isReservedHostOctet(value & 0xff))
        return tableText(TextSection::manageDeviceTabPaneWidget, "invalidLastOctetMessage");
    const QString mask = addressText(ui->subnetmaskSettingText);
    quint32 maskValue = 0;
    if (!Ipv4::parseAddress(mask, &maskValue))
        return tableText(TextSection::manageDeviceTabPaneWidget, "invalidMaskMessage");
    const QString typedGateway = addressText(ui->gatewaySettingText);
    const bool gatewayTyped = typedGateway != QLatin1String("...");
    quint32 gatewayValue = 0;
    if (gatewayTyped && !Ipv4::parseAddress(typedGateway, &gatewayValue))
        return tableText(TextSection::manageDeviceTabPaneWidget, "invalidGatewayMessage");
    // Another row's address is named as such before any rule of the move.
    const QString canonical = Ipv4::text(value);
    for (int other = 0; other < ui->deviceGridTable->rowCount(); ++other)
        if (other != row && cellText(other, GridColumn::Ip) == canonical)
            return tableText(TextSection::manageDeviceTabPaneWidget, "addressInUseMessage")
                .arg(canonical);
    // Another device's move is to give it (one still queued or running, or
    // one whose device accepted it and may take it at its next restart):
    // that device may be rebooting into it, so neither the grid nor a probe
    // sees it yet. The request layer refuses it alike.
    if (canonical != cellText(row, GridColumn::Ip))
        if (const QString promised =
                controller.promisedAddressRefusal(canonical, deviceIdOfRow(row));
            !promised.isEmpty())
            return promised;
    // An empty gateway field keeps the device's gateway, which the address
    // must reach as well; checked, as the request layer does, whenever the
    // address, the mask, the mode or the gateway would change, by the one
    // move rule of both (NetworkSettingsText::checkStaticMove). The field as
    // filled is the stored gateway too: a device's 0.0.0.0 there is no
    // gateway.
    const QString stored = cellText(row, GridColumn::Gateway);
    const QString gateway = gatewayTyped ? Ipv4::text(gatewayValue) : stored;
    const bool addressStep = Ipv4::text(value) != cellText(row, GridColumn::Ip) ||
                             Ipv4::text(maskValue) != cellText(row, GridColumn::Mask) ||
                             cellText(row, GridColumn::Dhcp) != QLatin1String("0");
    if (addressStep || gateway != stored) {
        Ipv4::StaticMove move;
        move.currentAddress = cellText(row, GridColumn::Ip);
        move.currentMask = cellText(row, GridColumn::Mask);
        move.currentGateway = stored;
        move.addressStep = addressStep;
        move.newAddress = address;
        move.newMask = mask;
        move.gateway = gateway;
        move.origin = gateway == stored ? Ipv4::GatewayOrigin::Stored : Ipv4::GatewayOrigin::Typed;
        // The project's other devices, as the grid shows them, and the
        // addresses promised to other devices' moves (one kept for this
        // row's own device is its own).
        move.heldElsewhere = [this, row](quint32 held) {
            const QString text = Ipv4::text(held);
            for (int other = 0; other < ui->deviceGridTable->rowCount(); ++other)
                if (other != row && cellText(other, GridColumn::Ip) == text)
                    return true;
            return !controller.promisedAddressRefusal(text, deviceIdOfRow(row)).isEmpty();
        };
        const NetworkSettingsText::MoveVerdict verdict = NetworkSettingsText::checkStaticMove(move);
        switch (verdict.fault) {
        case Ipv4::MoveFault::None:
            break;
        case Ipv4::MoveFault::GatewayOutsideSubnet:
            return tableText(TextSection::manageDeviceTabPaneWidget, "gatewayOutsideSubnetMessage")
                .arg(gateway);
        case Ipv4::MoveFault::GatewayIsAddress:
            return tableText(TextSection::manageDeviceTabPaneWidget, "gatewayIsAddressMessage");
        case Ipv4::MoveFault::GatewayUnreadable:
            return tableText(TextSection::manageDeviceTabPaneWidget, "invalidGatewayMessage");
        default:
            return verdict.text;
        }
    }
    QStringList servers;
    for (const QString &part : ui->dnsServerSettingText->toPlainText().split(QLatin1Char(',')))
        servers << part.trimmed();
    static const QRegularExpression dnsPattern(QStringLiteral("^[0-9,.]*$"));
    const QString dns = servers.join(QLatin1Char(','));
    if (!dnsPattern.match(dns).hasMatch())
        return tableText(TextSection::manageDeviceTabPaneWidget, "invalidDnsMessage");
    // Each server as the request layer reads it, with its own text: digits
    // and dots are not yet an address.
    if (!dns.isEmpty() && dns != QLatin1String("...") && dns != cellText(row, GridColumn::Dns))
        for (const QString &server : std::as_const(servers))
            if (quint32 ignored = 0; !Ipv4::parseAddress(server, &ignored))
                return tableText(TextSection::ControllerModule, "InvalidDNSServer").arg(server);
    return QString();
}

// Whether static settings would change anything the device of `row` must
// take whole with its gateway, which is not known: the request layer would
// refuse them.
bool MainWindow::staticChangeNeedsGateway(int row) const
{
    const QString unset = QStringLiteral("...");
    auto edited = [&](const QString &field, int column) {
        return field != unset && !field.isEmpty() && field != cellText(row, column);
    };
    // The DNS text as the request layer compares it: entries trimmed, joined
    // with ",".
    QStringList servers = ui->dnsServerSettingText->toPlainText().split(QLatin1Char(','));
    for (QString &server : servers)
        server = server.trimmed();
    return cellText(row, GridColumn::Dhcp) != QLatin1String("0") ||
           edited(addressText(ui->ipAddressSettingText), GridColumn::Ip) ||
           edited(addressText(ui->subnetmaskSettingText), GridColumn::Mask) ||
           edited(addressText(ui->gatewaySettingText), GridColumn::Gateway) ||
           edited(servers.join(QLatin1Char(',')), GridColumn::Dns);
}

void MainWindow::on_saveSettingButton_clicked()
{
    const QMap<int, int> targets = checkedDeviceIds();
    QComboBox *groups = ui->assignGroupComboBox;
    if (groups->isEditable()) {
        groups->setEditable(false);
        groups->setCurrentIndex(groups->currentIndex());
    }
    showPanelMessage(QString());
    if (!groupAssignmentChanged && !settingsChanged)
        showPanelMessage(
            tableText(TextSection::manageDeviceTabPaneWidget, "nothingChangedMessage"));
    if (groupAssignmentChanged) {
        const QString name = groups->currentText();
        if (name == tableText(TextSection::manageDeviceTabPaneWidget, "nogroup"))
            assignToNoGroup(targets);
        else
            assignToGroup(targets, name);
        ui->assignGroupStatusLabel->setText(
            tableText(TextSection::manageDeviceTabPaneWidget, "assignGroupStatusLabel")
                .arg(FieldList::unescapeLong(name)));
        groupAssignmentChanged = false;
    }
    if (settingsChanged) {
        if (targets.size() < 2) {
            if (targets.isEmpty())
                return;
            if (panelDeviceIds != QList<int>{targets.first()}) {
                // Filled for several devices or for another one, the fields
                // would give this device what it never had: the mixed name,
                // another device's address.
                rebuildSettingsPanel();
                showPanelMessage(
                    tableText(TextSection::manageDeviceTabPaneWidget, "panelRefilledMessage"));
                return;
            }
            const int row = targets.firstKey();
            // The status of the device that is sent to, not of the current row.
            const int status = rowStatus(row);
            if (status < 0) {
                settingsChanged = false;
            } else if (DeviceStatus::isBusy(status)) {
                // Sent now, the settings would meet the device mid-operation.
                showPanelMessage(
                    tableText(TextSection::manageDeviceTabPaneWidget, "deviceBusySaveMessage"));
                return;
            } else {
                const bool picked =
                    ui->dhcpSettingRadioBtn->isChecked() || ui->staticSettingRadioBtn->isChecked();
                // A device whose mode was never read has no mode to keep: a
                // picked radio is a mode change it cannot be given. The
                // panel goes back to how it was filled, the name kept, so
                // that a Save of the name alone goes out next.
                if (picked && !isDhcpModeKnown(row)) {
                    fillNetworkFields(row);
                    showPanelMessage(NetworkSettingsText::missingGatewayText(false));
                    return;
                }
                const bool dhcp = picked && ui->dhcpSettingRadioBtn->isChecked();
                const QString refusal = picked ? networkSettingsRefusal(row, dhcp) : QString();
                if (!refusal.isEmpty()) {
                    showPanelMessage(refusal);
                    return;
                }
                // With neither radio picked (the mode is not known) the
                // stored flag goes, as the project database reads it (no
                // number is 0), with the address fields unset: only the name
                // can change. So do static settings for a device without a
                // stored gateway, which passed the check only as the values
                // it has.
                const bool nameOnly =
                    !picked || (!dhcp && cellText(row, GridColumn::Gateway).isEmpty());
                const QString flag = picked
                                         ? (dhcp ? QStringLiteral("1") : QStringLiteral("0"))
                                         : QString::number(cellText(row, GridColumn::Dhcp).toInt());
                const QString unset = QStringLiteral("...");
                const QStringList fields = {
                    FieldList::escapeLong(ui->deviceNameSettingText->text()),
                    flag,
                    nameOnly ? unset : addressText(ui->ipAddressSettingText),
                    nameOnly ? unset : addressText(ui->subnetmaskSettingText),
                    nameOnly ? unset : addressText(ui->gatewaySettingText),
                    nameOnly ? QString() : ui->dnsServerSettingText->toPlainText()};
                const Command answer = controller.setNetworkSettings(
                    QString::number(targets.first()), fields.join(QLatin1Char('|')));
                const int code = answer.errorInfo().code();
                if (code == 0) {
                    // Something went out: the row shows it running, and a
                    // part that did not go (its store failed) is said.
                    setRowStatus(row, DeviceStatus::OperationRunning,
                                 CommandId::SetNetworkSettings);
                    showPanelMessage(saveAnswerText(answer));
                } else if (code == 452) {
                    showPanelMessage(
                        tableText(TextSection::manageDeviceTabPaneWidget, "nothingChangedMessage"));
                } else {
                    qDebug() << "Error occured while setting network parameters: " << code;
                    showPanelMessage(saveAnswerText(answer));
                    return;
                }
            }
        } else {
            QStringList ids;
            QMap<int, int> old;
            for (auto it = targets.begin(); it != targets.end(); ++it) {
                old.insert(it.key(), rowStatus(it.key()));
                setRowStatus(it.key(), DeviceStatus::OperationRunning, CommandId::SetDHCPMode);
                ids << QString::number(it.value());
            }
            // The request layer leaves alone a device with that mode, and
            // refuses one whose mode was never read: its answer lists them,
            // to say so when nothing else is sent.
            const Command answer = controller.setDHCPMode(ids.join(QLatin1Char('|')),
                                                          ui->dhcpSettingRadioBtn->isChecked());
            const int code = answer.errorInfo().code();
            const int refused = countAnswers(answer, {DeviceAnswer::Refused, DeviceAnswer::Failed});
            const int leftAlone = countAnswers(answer, {DeviceAnswer::Unchanged});
            if (code == 0 && refused > 0) {
                showPanelMessage((refused == 1 ? tableText(TextSection::manageDeviceTabPaneWidget,
                                                           "singleModeRefusedMessage")
                                               : tableText(TextSection::manageDeviceTabPaneWidget,
                                                           "modeRefusedMessage"))
                                     .arg(refused));
            } else if (code == 0 && leftAlone == int(targets.size())) {
                showPanelMessage(
                    tableText(TextSection::manageDeviceTabPaneWidget, "nothingChangedMessage"));
            } else if (code != 0) {
                qDebug() << "Error occured while setting the dhcp mode: " << code;
                // Nothing runs on the devices: their rows go back to what they showed.
                for (auto it = old.begin(); it != old.end(); ++it)
                    setRowStatus(it.key(), it.value());
                showPanelMessage(
                    tableText(TextSection::manageDeviceTabPaneWidget, "saveRefusedMessage")
                        .arg(code));
            }
        }
        settingsChanged = false;
    }
    ui->cancelSettingButton->setEnabled(false);
    ui->saveSettingButton->setDefault(false);
    ui->freeIprangeLabel1->clear();
    ui->freeiprangeLabel2->clear();
    ui->freeipdashLabel->hide();
}

int MainWindow::countAnswers(const Command &answer, std::initializer_list<int> kinds)
{
    int count = 0;
    for (const DeviceAnswer &device : answer.deviceAnswers())
        if (std::find(kinds.begin(), kinds.end(), device.kind()) != kinds.end())
            ++count;
    return count;
}

QString MainWindow::saveAnswerText(const Command &answer) const
{
    const int code = answer.errorInfo().code();
    // A device's part that could not be stored says why, and so does every
    // other part: the user sees each error, not only the first.
    QStringList failures;
    for (const DeviceAnswer &device : answer.deviceAnswers()) {
        const ErrorInfo error = device.errorInfo();
        const QString text =
            device.kind() == DeviceAnswer::Failed
                // One pass: a description holding "%1" is never filled again.
                ? tableText(TextSection::manageDeviceTabPaneWidget, "saveFailedMessage")
                      .arg(error.description(), QString::number(error.code()))
                : error.description();
        if (!text.isEmpty() && !failures.contains(text))
            failures << text;
    }
    if (code == 0) {
        if (failures.isEmpty())
            return QString();
        return tableText(TextSection::manageDeviceTabPaneWidget, "savePartlySentMessage")
            .arg(failures.join(QLatin1Char(' ')));
    }
    if (countAnswers(answer, {DeviceAnswer::Failed}) > 0)
        return tableText(TextSection::manageDeviceTabPaneWidget, "saveNotSentMessage")
            .arg(failures.join(QLatin1Char(' ')));
    // A refusal made before anything was sent says its own text.
    if (failures.isEmpty() && !answer.errorInfo().description().isEmpty())
        failures << answer.errorInfo().description();
    if (failures.isEmpty())
        return tableText(TextSection::manageDeviceTabPaneWidget, "saveRefusedMessage").arg(code);
    return failures.join(QLatin1Char(' '));
}

void MainWindow::on_cancelSettingButton_clicked()
{
    ui->freeIprangeLabel1->clear();
    ui->freeiprangeLabel2->clear();
    ui->freeipdashLabel->hide();
    showPanelMessage(QString());
    QList<int> rows;
    QTableWidget *grid = ui->deviceGridTable;
    for (int row = 0; row < grid->rowCount(); ++row)
        if (!grid->isRowHidden(row) && isRowChecked(row) &&
            rowStatus(row) != DeviceStatus::CredentialsNeeded)
            rows << row;
    if (rows.size() < 2) {
        const int row = rows.isEmpty() ? grid->currentRow() : rows.first();
        if (row >= 0)
            showSelectedDevicePreview(row);
    } else {
        fillSettingsPanel(rows);
    }
    ui->saveSettingButton->setDefault(false);
    settingsChanged = false;
}

// The moved rows may no longer match the "Show:" filter; they stay listed, and
// the combo says so until it gets the focus or the next search runs.
void MainWindow::markShowFilterMixed()
{
    QComboBox *show = ui->showDeviceGroupComboBox;
    if (show->currentIndex() == 0)
        return;
    show->setEditable(true);
    show->setEditText(tableText(TextSection::IDS_String, "mixedMessage"));
}

void MainWindow::assignToGroup(const QMap<int, int> &rows, const QString &groupName)
{
    const int code = controller.assignGroup(groupMoveIds(rows), FieldList::escapeLong(groupName));
    if (code != 0) {
        qDebug() << "Error occured while assigning devices to another group: " << code;
        showPanelMessage(
            tableText(TextSection::manageDeviceTabPaneWidget, "commandRefusedMessage").arg(code));
        return;
    }
    for (int row : rows.keys()) {
        setGridCellText(row, GridColumn::Group, groupName);
        setGridCellText(row, GridColumn::NoGroup, QStringLiteral("0"));
    }
    refreshGroupFilterCombo();
    markShowFilterMixed();
    ui->assignGroupComboBox->setCurrentIndex(
        ui->assignGroupComboBox->findText(groupName, Qt::MatchExactly | Qt::MatchCaseSensitive));
}

void MainWindow::assignToNoGroup(const QMap<int, int> &rows)
{
    const int code = controller.setNoGroup(groupMoveIds(rows));
    if (code != 0) {
        qDebug() << "Error occured while assigning No group: " << code;
        showPanelMessage(
            tableText(TextSection::manageDeviceTabPaneWidget, "commandRefusedMessage").arg(code));
        return;
    }
    for (int row : rows.keys()) {
        setGridCellText(row, GridColumn::Group, QString());
        setGridCellText(row, GridColumn::NoGroup, QStringLiteral("1"));
    }
    markShowFilterMixed();
    ui->assignGroupComboBox->setCurrentIndex(0);
    refreshGroupFilterCombo();
}

// Filling the device settings panel from the grid, for one device or several.
#include "app/base/TableText.h"
#include "app/services/GeneralUtilities.h"
#include "request/command/Enumerations.h"
#include "request/command/NetworkSettingsText.h"
#include "ui/devices/GridColumns.h"
#include "ui/shell/MainWindow.h"
#include "ui_mainwindow.h"

#include <QFileInfo>

namespace {

// Keeps each value once, in first-seen order, and sets *mixed when more than one is left. It
// returns the first value, or an empty string for an empty list. For example, {"A","B","A"} leaves
// {"A","B"}: mixed is true and the result is "A".
QString distinctValue(const QStringList &values, bool *mixed)
{
    const QStringList distinct = QStringList(values).mid(0);
    QStringList seen;
    for (const QString &value : distinct)
        if (!seen.contains(value))
            seen << value;
    *mixed = seen.size() > 1;
    return seen.value(0);
}

} // namespace

// Fills the panel for one row and records that row's device in panelDeviceIds. A row that needs
// credentials gets page 3 and an empty panelDeviceIds instead.
void MainWindow::showSelectedDevicePreview(int row)
{
    // Page 0 is set first, so the return below only has to switch to the credentials page.
    ui->deviceSettingPanelStacked->setCurrentIndex(0);
    if (rowStatus(row) == DeviceStatus::CredentialsNeeded) {
        ui->deviceSettingPanelStacked->setCurrentIndex(3);
        panelDeviceIds.clear();
        return;
    }
    panelDeviceIds = {deviceIdOfRow(row)};
    // Any nonzero Problem cell shows page 2. There the status cell's tool tip is shown with each
    // line break doubled, so its lines stand apart.
    if (cellText(row, GridColumn::Problem).toInt() != 0) {
        ui->deviceInformationStacked->setCurrentIndex(2);
        if (const QTableWidgetItem *status = ui->deviceGridTable->item(row, GridColumn::Status))
            ui->deviceStatusDetailsMessageLabel1->setText(
                status->toolTip().replace(QLatin1Char('\n'), QStringLiteral("\n\n")));
    } else {
        ui->deviceInformationStacked->setCurrentIndex(0);
        const int status = rowStatus(row);
        const QString ip = cellText(row, GridColumn::Ip);
        QString path;
        // A picture is looked for only when the IP cell exists, the status is not negative and not
        // Offline, and the row has a picture.
        if (!ip.isNull() && status >= 0 && status != DeviceStatus::Offline && rowHasPicture(row))
            path = snapshotPath(ip);
        // A snapshot path whose file is gone also falls back to the placeholder, passed with an
        // empty path.
        const bool placeholder = path.isEmpty() || !QFileInfo::exists(path);
        showPreviewPicture(placeholder ? QString() : path, placeholder);
    }

    // Every field shows this device's value or nothing: a missing or empty
    // cell (a value the device never reported) must not leave the field with
    // the value of the device shown before.
    const QString name = cellText(row, GridColumn::Name);
    ui->deviceNameSettingText->setText(name);
    ui->deviceNameSettingText->setCursorPosition(0);
    ui->deviceNameSettingText->setToolTip(name);
    QComboBox *groups = ui->assignGroupComboBox;
    // Left editable by a mixed summary, the combo would keep its mixed text
    // when the index does not change.
    groups->setEditable(false);
    // A device without a group has a null group text and shows item 0; a
    // missing cell, or a group the combo does not list, shows no item.
    if (const QTableWidgetItem *groupCell = ui->deviceGridTable->item(row, GridColumn::Group)) {
        const QString group = groupCell->text();
        // Item 0 stands for no group. findText with MatchFixedString ignores case and gives -1 for
        // a name the combo does not list, which shows no item.
        groups->setCurrentIndex(group.isEmpty() ? 0
                                                : groups->findText(group, Qt::MatchFixedString));
    } else {
        groups->setCurrentIndex(-1);
    }
    ui->macAddressTextSettingLabel->setText(cellText(row, GridColumn::Mac));
    ui->modelNameTextSettingLabel->setText(cellText(row, GridColumn::Model));
    ui->firmwareVersionTextSettingLabel->setText(cellText(row, GridColumn::Firmware));
    ui->serialNumberTextSettingLabel->setText(cellText(row, GridColumn::Serial));
    fillNetworkFields(row);
}

// Puts the three address stacks back on page 0, the editable fields, because fillSettingsPanel can
// leave them on their mixed page.
void MainWindow::fillNetworkFields(int row)
{
    showDhcpModeOfRow(row);
    ui->ipAddressStackWidget->setCurrentIndex(0);
    ui->subnetStackWidget->setCurrentIndex(0);
    ui->gatewayStackwidget->setCurrentIndex(0);
    const struct
    {
        QLineEdit *field;
        int column;
    } addresses[] = {{ui->ipAddressSettingText, GridColumn::Ip},
                     {ui->subnetmaskSettingText, GridColumn::Mask},
                     {ui->gatewaySettingText, GridColumn::Gateway}};
    for (const auto &address : addresses) {
        const QString value = cellText(row, address.column);
        // An empty cell clears the field instead of being run through the mask formatting.
        address.field->setText(value.isEmpty() ? QString()
                                               : GeneralUtilities::toMaskedIPText(value));
    }
    // Cleared first, because the loop below only appends.
    ui->dnsServerSettingText->clear();
    const QStringList servers = cellText(row, GridColumn::Dns).split(QLatin1Char(','));
    for (int i = 0; i < servers.size(); ++i)
        ui->dnsServerSettingText->appendPlainText(
            servers.at(i) + (i + 1 < servers.size() ? QStringLiteral(",") : QString()));
}

bool MainWindow::isDhcpModeKnown(int row) const
{
    return NetworkSettingsText::wereRead(cellText(row, GridColumn::Dhcp),
                                         cellText(row, GridColumn::Mask),
                                         cellText(row, GridColumn::Gateway));
}

void MainWindow::showDhcpModeOfRow(int row)
{
    // The two radios are not exclusive by themselves, so both can be off,
    // and a click on either still checks it alone.
    const bool known = isDhcpModeKnown(row);
    // Only the exact text "1" means DHCP. Any other text, empty included, shows Static once the
    // mode is known.
    const bool dhcp = cellText(row, GridColumn::Dhcp) == QLatin1String("1");
    ui->dhcpSettingRadioBtn->setChecked(known && dhcp);
    ui->staticSettingRadioBtn->setChecked(known && !dhcp);
    // Unchecking DHCP ran the rule for Static; with neither mode shown the
    // address fields stay off until the user picks one (Cancel after a pick
    // comes back here).
    if (!known)
        setStaticAddressFieldsEnabled(false);
}

// Fills the panel for several checked rows and skips rows that need credentials. A value the
// counted rows share is shown as it is; values that differ are shown with the mixed text.
void MainWindow::fillSettingsPanel(const QList<int> &rows)
{
    const QString mixedText = tableText(TextSection::IDS_String, "mixedMessage");
    ui->deviceSettingPanelStacked->setCurrentIndex(0);
    ui->deviceInformationStacked->setCurrentIndex(1);
    QStringList models, firmware, groups, masks, gateways, dns, dhcp;
    int counted = 0;
    bool problem = false;
    // A mode one of the devices never reported is shown as not common.
    bool unknownMode = false;
    // Every counted device is listed here. A single-target Save compares this list with its one
    // target and only sends when they match.
    panelDeviceIds.clear();
    for (int row : rows) {
        if (rowStatus(row) == DeviceStatus::CredentialsNeeded)
            continue;
        ++counted;
        panelDeviceIds << deviceIdOfRow(row);
        models << cellText(row, GridColumn::Model);
        firmware << cellText(row, GridColumn::Firmware);
        groups << cellText(row, GridColumn::Group);
        masks << cellText(row, GridColumn::Mask);
        gateways << cellText(row, GridColumn::Gateway);
        dns << cellText(row, GridColumn::Dns);
        dhcp << cellText(row, GridColumn::Dhcp);
        // One row whose mode was never read is enough to clear both radios below.
        unknownMode = unknownMode || !isDhcpModeKnown(row);
        if (cellText(row, GridColumn::Problem).toInt() == 1)
            problem = true;
    }
    // Only a Problem cell of exactly 1 selects page 3 here.
    ui->deviceInformationStacked->setCurrentIndex(problem ? 3 : 1);
    // With no counted row, only the pages change. The fields keep whatever they showed before.
    if (counted == 0)
        return;
    bool mixed = false;
    QString value = distinctValue(models, &mixed);
    ui->modelNameTextSettingLabel->setText(mixed ? mixedText : value);
    value = distinctValue(firmware, &mixed);
    ui->firmwareVersionTextSettingLabel->setText(mixed ? mixedText : value);

    value = distinctValue(groups, &mixed);
    QComboBox *groupCombo = ui->assignGroupComboBox;
    if (mixed) {
        // The mixed text is shown by making the combo editable. Picking an item makes it
        // non-editable again.
        groupCombo->setEditable(true);
        groupCombo->setEditText(mixedText);
    } else {
        groupCombo->setEditable(false);
        // This findText uses the default exact, case-sensitive match, unlike the single-row fill.
        groupCombo->setCurrentIndex(value.isEmpty() ? 0 : groupCombo->findText(value));
    }

    const struct
    {
        const QStringList *values;
        QStackedWidget *stack;
        QLineEdit *field;
        QLineEdit *mixedField;
    } addresses[] = {
        {&masks, ui->subnetStackWidget, ui->subnetmaskSettingText, ui->subnetMixedText},
        {&gateways, ui->gatewayStackwidget, ui->gatewaySettingText, ui->gatewayMixedText}};
    for (const auto &address : addresses) {
        value = distinctValue(*address.values, &mixed);
        if (mixed) {
            address.stack->setCurrentIndex(1);
            // The mixed field follows the real field's enabled state, so the mixed page looks as
            // usable as the field it hides.
            address.mixedField->setEnabled(address.field->isEnabled());
            address.mixedField->setText(mixedText);
        } else {
            address.stack->setCurrentIndex(0);
            address.field->setText(GeneralUtilities::toMaskedIPText(value));
        }
    }
    value = distinctValue(dns, &mixed);
    ui->dnsServerSettingText->setPlainText(mixed ? mixedText : value);
    value = distinctValue(dhcp, &mixed);
    // When the modes differ or any is unknown, neither radio is checked and the range button is
    // turned off.
    if (mixed || unknownMode) {
        ui->dhcpSettingRadioBtn->setChecked(false);
        ui->staticSettingRadioBtn->setChecked(false);
        ui->setIPRangeButton->setEnabled(false);
    } else {
        ui->dhcpSettingRadioBtn->setChecked(value == QLatin1String("1"));
        ui->staticSettingRadioBtn->setChecked(value != QLatin1String("1"));
    }
    // Name, address, MAC and serial are per device, so with more than one row they always show the
    // mixed text. With one counted row they are left as they were.
    if (counted > 1) {
        ui->deviceNameSettingText->setText(mixedText);
        ui->deviceNameSettingText->setToolTip(mixedText);
        ui->ipAddressStackWidget->setCurrentIndex(1);
        ui->ipAddressMixedText->setEnabled(ui->ipAddressSettingText->isEnabled());
        ui->ipAddressMixedText->setText(mixedText);
        ui->macAddressTextSettingLabel->setText(mixedText);
        ui->serialNumberTextSettingLabel->setText(mixedText);
    }
}

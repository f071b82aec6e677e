// Quick and advanced search and the group and model filters.
#include "app/base/IPAddressParser.h"
#include "app/base/TableText.h"
#include "app/services/GeneralUtilities.h"
#include "ui/shell/MainWindow.h"
#include "ui_mainwindow.h"

#include <QDebug>
#include <QStandardItemModel>

namespace {

// Indexes in showDeviceGroupComboBox: index 5 shows the group picker and index 6 the model picker.
enum ShowEntry : int
{
    ShowGroup = 5,
    ShowModel = 6,
};

// Typed search text waits this long after the last edit before a search runs.
constexpr int SearchDelayMs = 500;

// Fields 3 and 4 of the search from the IP condition and the two fields.
QStringList ipSearchFields(const QString &condition, const QString &start, const QString &end)
{
    // The "Any" condition, or any malformed input, yields two empty IP fields, which leaves the IP
    // out of the search.
    const QStringList none = {QString(), QString()};
    if (condition == tableText(TextSection::manageDeviceTabPaneWidget, "ipInfoAny"))
        return none;
    // For "Equals", the start text must be a single address of four dot parts whose first two are
    // not blank. Blank or "*" octets become "%", and a wildcard third octet makes the fourth one
    // wild too. Example: "192.168.*.5" gives "192.168.%.%" with an empty second field.
    if (condition == tableText(TextSection::manageDeviceTabPaneWidget, "ipInfoEquals")) {
        const QStringList parts = start.split(QLatin1Char('|'), Qt::SkipEmptyParts);
        if (parts.size() != 1)
            return none;
        QStringList octets = parts.first().split(QLatin1Char('.'));
        if (octets.size() != 4 || octets.at(0).trimmed().isEmpty() ||
            octets.at(1).trimmed().isEmpty())
            return none;
        for (QString &octet : octets) {
            octet = octet.trimmed();
            if (octet.isEmpty() || octet == QLatin1String("*"))
                octet = QStringLiteral("%");
        }
        if (octets.at(2) == QLatin1String("%"))
            octets[3] = QStringLiteral("%");
        return {octets.join(QLatin1Char('.')), QString()};
    }
    // Any other condition is treated as a range. Both ends need four parts, and a blank or "*"
    // third octet makes the third and fourth "*". Example: "10.1. .7" becomes "10.1.*.*". The
    // result of IPAddressParser::toRange is split at "|", and a missing half gives an empty
    // string.
    QStringList first = start.split(QLatin1Char('.'));
    QStringList last = end.split(QLatin1Char('.'));
    if (first.size() != 4 || last.size() != 4)
        return none;
    for (QStringList *octets : {&first, &last}) {
        for (QString &octet : *octets)
            octet = octet.trimmed();
        const QString third = octets->at(2);
        if (third.isEmpty() || third == QLatin1String("*")) {
            (*octets)[2] = QStringLiteral("*");
            (*octets)[3] = QStringLiteral("*");
        }
    }
    IPAddressParser parser;
    const QStringList range =
        parser
            .toRange(first.join(QLatin1Char('.')) + QLatin1Char('|') + last.join(QLatin1Char('.')))
            .split(QLatin1Char('|'));
    return {parser.normalize(range.value(0)), parser.normalize(range.value(1))};
}

} // namespace

// Order matters: Between is index 0, the default that the clear button restores. The texts are
// matched in ipSearchFields and in the IP-condition handler.
void MainWindow::fillIpConditionCombo()
{
    QComboBox *combo = ui->ipAddressSearchComboBox;
    combo->clear();
    for (const TextKey &text : {TextKey{TextSection::manageDeviceTabPaneWidget, "ipInfoBetween"},
                                TextKey{TextSection::manageDeviceTabPaneWidget, "ipInfoEquals"},
                                TextKey{TextSection::manageDeviceTabPaneWidget, "ipInfoAny"}})
        combo->addItem(QIcon(), tableText(text));
    combo->setCurrentIndex(0);
}

// Index 0 is the "all" entry that clearing returns to. The chosen text itself is sent as the
// status field.
void MainWindow::fillStatusCombo()
{
    QComboBox *combo = ui->statusSearchComboBox;
    combo->clear();
    int index = 0;
    for (const TextKey &text :
         {TextKey{TextSection::manageDeviceTabPaneWidget, "statusall"},
          TextKey{TextSection::manageDeviceTabPaneWidget, "statusonline"},
          TextKey{TextSection::manageDeviceTabPaneWidget, "statusoffline"},
          TextKey{TextSection::manageDeviceTabPaneWidget, "statuserror"},
          TextKey{TextSection::manageDeviceTabPaneWidget, "statuscredentials"}})
        combo->insertItem(index++, QIcon(), tableText(text));
}

// Builds the twelve "|"-separated search fields. Field 0 is the group: the group picker's text at
// index 5, the show combo's first item at index 6 (the model then comes from the model picker),
// and otherwise the show combo's own text.
QString MainWindow::searchArgument()
{
    QComboBox *show = ui->showDeviceGroupComboBox;
    if (show->isEditable())
        show->setEditable(false);
    QString group;
    if (show->currentIndex() == ShowGroup)
        group = ui->groupSelectionCombo->currentText();
    else if (show->currentIndex() == ShowModel)
        group = show->itemText(0);
    else
        group = show->currentText();
    const QStringList ip =
        ipSearchFields(ui->ipAddressSearchComboBox->currentText().trimmed(),
                       ui->startIPAddressSearchText->text(), ui->endIPAddressSearchText->text());
    const QString model = show->currentIndex() == ShowModel
                              ? ui->modelSelectionCombo->currentText()
                              : ui->modelNameSearchComboBox->currentText();
    // Every text field is escaped: a "|" in a model or firmware text would
    // otherwise change the field count and fail every search.
    const QStringList fields = {
        group,
        ui->searchDeviceText->text(),
        ui->deviceNameSearchText->text(),
        ip.at(0),
        ip.at(1),
        ui->deviceTypeSearchComboBox->currentText(),
        model,
        ui->macAddressSearchText->text(),
        ui->firmwareSearchComboBox->currentText(),
        ui->serialNumberSearchText->text(),
        ui->statusSearchComboBox->currentText(),
        failureFilterOn ? QStringLiteral("1") : QStringLiteral("0"),
    };
    QStringList escaped;
    for (int i = 0; i < fields.size(); ++i)
        escaped << (i == 3 || i == 4 || i == 11 ? fields.at(i)
                                                : FieldList::escapeLong(fields.at(i)));
    return escaped.join(QLatin1Char('|'));
}

// Sends the search and applies the returned ids to the grid. The spinner is stopped only when a
// caller set spinnerRequested, on both the refused and the successful path.
void MainWindow::searchDevices()
{
    const QString argument = searchArgument();
    // Page 2 of the information stack goes with the failure filter, page 0 otherwise, matching
    // on_failureIconButton_toggled.
    ui->deviceInformationStacked->setCurrentIndex(failureFilterOn ? 2 : 0);
    qDebug().noquote() << "Advance Search Query: " + argument;
    const Command answer = controller.search(argument);
    if (answer.errorInfo().code() != 0) {
        // A refused search leaves the rows as they were and says so.
        qDebug() << "The search was refused, error" << answer.errorInfo().code();
        showPanelMessage(tableText(TextSection::manageDeviceTabPaneWidget, "searchFailedMessage"));
        if (spinnerRequested) {
            spinnerRequested = false;
            setSearchSpinnerRunning();
        }
        return;
    }
    qDebug().noquote() << "device ids: " + answer.result();
    showSearchResult(answer.result());
    if (spinnerRequested) {
        spinnerRequested = false;
        setSearchSpinnerRunning();
    }
    const int visible = countVisibleRows();
    setSelectAllText(visible);
    if (visible == 0)
        showNoDevicePage({TextSection::manageDeviceTabPaneWidget, "noDeviceSelectedGroupMessage"});
}

// Shows a row only when its id is in the result and the group filter keeps it. Ids that fail to
// parse or are not in the grid are ignored. Every hidden row is also unchecked.
void MainWindow::showSearchResult(const QString &ids)
{
    QSet<int> resultRows;
    for (const QString &id : FieldList::split(ids)) {
        bool ok = false;
        const int deviceId = id.toInt(&ok);
        const int row = ok ? rowOfDevice(deviceId) : -1;
        if (row >= 0)
            resultRows.insert(row);
    }
    QTableWidget *grid = ui->deviceGridTable;
    for (int row = 0; row < grid->rowCount(); ++row) {
        if (resultRows.contains(row) && !isRowHiddenByGroupFilter(row)) {
            grid->setRowHidden(row, false);
        } else {
            grid->setRowHidden(row, true);
            setRowChecked(row, false);
        }
    }
    const int first = firstVisibleRow();
    if (resultRows.isEmpty() || first < 0) {
        showNoDevicePage({TextSection::manageDeviceTabPaneWidget, "noDeviceSelectedGroupMessage"});
    } else {
        panelRefreshPending = true;
        const int current = grid->currentRow();
        // Keeps the current row when it is still visible, otherwise moves to the first visible
        // row. The cell-changed handler is then called with the same row as both new and previous,
        // so the panel refreshes.
        const int target = current >= 0 && !grid->isRowHidden(current) ? current : first;
        const int column = grid->currentColumn();
        setFocusOnDeviceGridTableRow(target);
        on_deviceGridTable_currentCellChanged(target, column, target, column);
    }
    const int visible = countVisibleRows();
    setSelectAllText(visible);
    // Select-all is checked only with at least one visible row and at least as many checked rows
    // as visible ones.
    ui->selectAllDeviceCheckBox->setChecked(visible >= 1 && checkedRowCount >= visible);
}

bool MainWindow::isSearchActive() const
{
    // True when the device-name field has text, the advanced frame is shown, or the failure filter
    // is on.
    return !ui->deviceNameSearchText->text().isEmpty() ||
           ui->advanceSearchFrame->isVisibleTo(this) || ui->failureIconButton->isChecked();
}

void MainWindow::readShowEntryTexts()
{
    // The show combo's entries are compared against these texts by isRowHiddenByGroupFilter and
    // groupFilterHasRows.
    showEntries = {tableText(TextSection::manageDeviceTabPaneWidget, "nogroup"),
                   tableText(TextSection::manageDeviceTabPaneWidget, "newdevices"),
                   tableText(TextSection::manageDeviceTabPaneWidget, "recentlychanged"),
                   tableText(TextSection::manageDeviceTabPaneWidget, "alldevices"),
                   tableText(TextSection::manageDeviceTabPaneWidget, "group"),
                   tableText(TextSection::manageDeviceTabPaneWidget, "model")};
}

// For the flag entries (no group: column 18, new: 17, recent: 20), a row is excluded when its cell
// reads as 0; empty or non-numeric text also gives 0. For group and model, a row is excluded when
// column 11 or 6 differs from the picker. A missing cell or an unknown entry excludes nothing.
bool MainWindow::isRowHiddenByGroupFilter(int row) const
{
    const QString show = ui->showDeviceGroupComboBox->currentText();
    auto excludedBy = [&](int column, const QString &expected, bool flag) {
        const QTableWidgetItem *item = ui->deviceGridTable->item(row, column);
        if (!item)
            return false;
        return flag ? item->text().toInt() == 0 : item->text() != expected;
    };
    if (show == showEntries.noGroup)
        return excludedBy(18, QString(), true);
    if (show == showEntries.newDevices)
        return excludedBy(17, QString(), true);
    if (show == showEntries.recentlyChanged)
        return excludedBy(20, QString(), true);
    if (show == showEntries.allDevices)
        return false;
    if (show == showEntries.group)
        return excludedBy(11, ui->groupSelectionCombo->currentText(), false);
    if (show == showEntries.model)
        return excludedBy(6, ui->modelSelectionCombo->currentText(), false);
    return false;
}

// A flag entry has rows only if some row's flag is non-zero. Every other entry counts as having
// rows whenever the grid is not empty.
bool MainWindow::groupFilterHasRows(const QString &entry) const
{
    const QTableWidget *grid = ui->deviceGridTable;
    int column = -1;
    if (entry == showEntries.noGroup)
        column = 18;
    else if (entry == showEntries.newDevices)
        column = 17;
    else if (entry == showEntries.recentlyChanged)
        column = 20;
    else
        return grid->rowCount() > 0;
    for (int row = 0; row < grid->rowCount(); ++row) {
        const QTableWidgetItem *item = grid->item(row, column);
        if (item && item->text().toInt() != 0)
            return true;
    }
    return false;
}

void MainWindow::refreshGroupFilterCombo()
{
    QComboBox *show = ui->showDeviceGroupComboBox;
    for (int index = 0; index < show->count(); ++index) {
        const QString entry = show->itemText(index);
        // Entries with empty text are left as they are.
        if (!entry.isEmpty())
            setGroupFilterEntryEnabled(index, groupFilterHasRows(entry));
    }
}

// A disabled entry gets no flags, so it cannot be picked, and is drawn light grey. It needs the
// combo's model to be a QStandardItemModel, otherwise nothing happens.
void MainWindow::setGroupFilterEntryEnabled(int index, bool enabled)
{
    if (index < 0)
        return;
    auto *model = qobject_cast<QStandardItemModel *>(ui->showDeviceGroupComboBox->model());
    QStandardItem *item = model ? model->item(index) : nullptr;
    if (!item)
        return;
    const Qt::ItemFlags flags =
        enabled ? (Qt::ItemIsSelectable | Qt::ItemIsEnabled) : Qt::NoItemFlags;
    // Returning when the flags already match keeps the colour from being reset on every refresh.
    if (item->flags() == flags)
        return;
    item->setFlags(flags);
    item->setForeground(enabled ? QColor(85, 85, 84) : QColor(Qt::lightGray));
}

namespace {

// The date is parsed with the format from the text table, and an unparsable date counts as
// outside. The date's own day is counted, so the test is age + 1 <= days. With days = 7, six days
// ago passes (7 <= 7) and seven days ago fails. Days = 0 rejects every past date, while a future
// date (negative age) always passes.
bool isWithinDays(const QString &date, const TextKey &format, int days)
{
    const QDateTime when = QDateTime::fromString(date, tableText(format));
    if (!when.isValid())
        return false;
    const qint64 age = when.date().daysTo(QDate::currentDate());
    return age + 1 <= days;
}

} // namespace

bool MainWindow::isNewDevice(const QString &date) const
{
    // The window is the spin box's current value.
    return isWithinDays(date, {TextSection::vexaDefaultLocation, "defaultDiscoveryDateFormat"},
                        ui->newDeviceDiscoverySpinBox->value());
}

bool MainWindow::isRecentlyChanged(const QString &date) const
{
    return isWithinDays(date, {TextSection::vexaDefaultLocation, "defaultUpdateDateFormat"},
                        ui->recentlyChangedDeviceSpinBox->value());
}

// Returns true when any row's column 19 is 1. Otherwise it unchecks an enabled, checked failure
// button, which emits toggled and so runs the failure handler's search.
bool MainWindow::updateFailureIcon()
{
    const QTableWidget *grid = ui->deviceGridTable;
    for (int row = 0; row < grid->rowCount(); ++row)
        if (cellText(row, 19).toInt() == 1)
            return true;
    if (ui->failureIconButton->isEnabled() && ui->failureIconButton->isChecked())
        ui->failureIconButton->setChecked(false);
    return false;
}

namespace {

bool appendMissing(QComboBox *combo, const QString &value)
{
    // Empty values and exact, case-sensitive duplicates are not added. The return value tells the
    // caller whether an item was appended.
    if (value.isEmpty() || combo->findText(value, Qt::MatchExactly | Qt::MatchCaseSensitive) >= 0)
        return false;
    combo->addItem(value);
    return true;
}

} // namespace

void MainWindow::addDeviceTypeSearchItem(const QString &value)
{
    appendMissing(ui->deviceTypeSearchComboBox, value);
}

// The model picker is only filled with models new to the advanced combo. Adding the first item to
// an empty picker changes its current index, so skipModelFilterSearch makes the picker's handler
// skip that one search.
void MainWindow::addModelSearchItem(const QString &value)
{
    if (!appendMissing(ui->modelNameSearchComboBox, value))
        return;
    if (ui->modelSelectionCombo->count() == 0)
        skipModelFilterSearch = true;
    appendMissing(ui->modelSelectionCombo, value);
}

void MainWindow::addFirmwareSearchItem(const QString &value)
{
    appendMissing(ui->firmwareSearchComboBox, value);
}

// The combo name is matched ignoring case, and each combo reads its own grid column: firmware 7,
// model 6, type 9. A value still present in any row, ignoring case, is kept. An unknown combo name
// changes nothing.
void MainWindow::removeItemsFromAdvSearchComboBox(QString comboName, QString value)
{
    struct Target
    {
        const char *name;
        QComboBox *combo;
        int column;
    };
    const Target targets[] = {{"firmwareSearchComboBox", ui->firmwareSearchComboBox, 7},
                              {"modelNameSearchComboBox", ui->modelNameSearchComboBox, 6},
                              {"deviceTypeSearchComboBox", ui->deviceTypeSearchComboBox, 9}};
    for (const Target &target : targets) {
        if (comboName.compare(QLatin1String(target.name), Qt::CaseInsensitive) != 0)
            continue;
        const QTableWidget *grid = ui->deviceGridTable;
        for (int row = 0; row < grid->rowCount(); ++row)
            if (cellText(row, target.column).compare(value, Qt::CaseInsensitive) == 0)
                return;
        const int index = target.combo->findText(value, Qt::MatchExactly | Qt::MatchCaseSensitive);
        if (index >= 0)
            target.combo->removeItem(index);
        // Models also live in the model picker, so they are removed there too.
        if (target.column == 6) {
            const int sub =
                ui->modelSelectionCombo->findText(value, Qt::MatchExactly | Qt::MatchCaseSensitive);
            if (sub >= 0)
                ui->modelSelectionCombo->removeItem(sub);
        }
        return;
    }
}

void MainWindow::setAdvancedSearchFieldsEnabled(bool enabled)
{
    // The advanced fields follow the frame: enabled while it is shown, disabled while it is
    // hidden.
    for (QWidget *field : {static_cast<QWidget *>(ui->startIPAddressSearchText),
                           static_cast<QWidget *>(ui->endIPAddressSearchText),
                           static_cast<QWidget *>(ui->ipAddressSearchComboBox),
                           static_cast<QWidget *>(ui->deviceTypeSearchComboBox),
                           static_cast<QWidget *>(ui->modelNameSearchComboBox),
                           static_cast<QWidget *>(ui->firmwareSearchComboBox),
                           static_cast<QWidget *>(ui->statusSearchComboBox),
                           static_cast<QWidget *>(ui->deviceNameSearchText),
                           static_cast<QWidget *>(ui->macAddressSearchText),
                           static_cast<QWidget *>(ui->serialNumberSearchText),
                           static_cast<QWidget *>(ui->clearAdvanceSearchButton)})
        field->setEnabled(enabled);
}

void MainWindow::setSearchSpinnerRunning()
{
    setSpinnerRunning(searchSpinner, ui->searchSpinIconLabel, nullptr, spinnerRequested);
    // repaint paints now rather than on a later event pass, so the spinner is drawn before the
    // search that follows.
    ui->searchSpinIconLabel->repaint();
}

void MainWindow::restartSearchDelay()
{
    // Each call restarts the wait, so a burst of edits within 500 ms produces one search when the
    // timer fires.
    advancedSearchTimer.setSingleShot(true);
    advancedSearchTimer.start(SearchDelayMs);
}

void MainWindow::runSearchNow()
{
    // While the advanced fields are being cleared, combo changes only disable the clear button
    // instead of searching.
    if (suppressSearch) {
        ui->clearAdvanceSearchButton->setEnabled(false);
        return;
    }
    ui->clearAdvanceSearchButton->setEnabled(true);
    spinnerRequested = true;
    setSearchSpinnerRunning();
    searchDevices();
}

void MainWindow::advanceSearchSlot()
{
    runSearchNow();
}

// textEdited fires only for user edits. The clear button is enabled only for non-blank text.
void MainWindow::on_searchDeviceText_textEdited(QString value)
{
    ui->clearSearchButton->setEnabled(!value.trimmed().isEmpty());
    ui->showDeviceGroupComboBox->setEditable(false);
    restartSearchDelay();
    ui->searchDeviceText->setFocus(Qt::OtherFocusReason);
    snapshotRefreshEnabled = true;
}

// textChanged also fires when the code clears the field, so suppressSearch keeps a clear from
// starting a delayed search.
void MainWindow::on_deviceNameSearchText_textChanged(QString)
{
    if (!suppressSearch)
        restartSearchDelay();
    ui->deviceNameSearchText->setFocus(Qt::OtherFocusReason);
}

void MainWindow::on_serialNumberSearchText_textChanged(QString)
{
    if (!suppressSearch)
        restartSearchDelay();
    ui->serialNumberSearchText->setFocus(Qt::OtherFocusReason);
}

void MainWindow::on_macAddressSearchText_textChanged(QString)
{
    if (!suppressSearch)
        restartSearchDelay();
    ui->macAddressSearchText->setFocus(Qt::OtherFocusReason);
}

void MainWindow::on_startIPAddressSearchText_textChanged(QString)
{
    if (!suppressSearch)
        restartSearchDelay();
}

void MainWindow::on_endIPAddressSearchText_textChanged(QString)
{
    if (!suppressSearch)
        restartSearchDelay();
}

// Combo changes search at once, without the typing delay.
void MainWindow::on_statusSearchComboBox_currentTextChanged(QString)
{
    runSearchNow();
}

void MainWindow::on_modelNameSearchComboBox_currentTextChanged(QString)
{
    runSearchNow();
}

void MainWindow::on_firmwareSearchComboBox_currentTextChanged(QString)
{
    runSearchNow();
}

void MainWindow::on_deviceTypeSearchComboBox_currentTextChanged(QString)
{
    runSearchNow();
}

void MainWindow::on_groupSelectionComboIndexChanged(QString)
{
    runSearchNow();
}

void MainWindow::on_modelSelectionComboIndexChanged(QString)
{
    // Consumes the one skip set by addModelSearchItem.
    if (skipModelFilterSearch) {
        skipModelFilterSearch = false;
        return;
    }
    runSearchNow();
}

// The argument is not used; the current index decides which picker is shown, and the picker is
// reset to its first entry. The search runs before the panel choice, because the panel depends on
// the rows left visible.
void MainWindow::on_showDeviceGroupComboBox_textActivated(QString)
{
    QComboBox *show = ui->showDeviceGroupComboBox;
    ui->groupSelectionCombo->hide();
    ui->modelSelectionCombo->hide();
    if (show->currentIndex() == ShowModel) {
        ui->modelSelectionCombo->setCurrentIndex(0);
        ui->modelSelectionCombo->show();
    } else if (show->currentIndex() == ShowGroup) {
        ui->groupSelectionCombo->setCurrentIndex(0);
        ui->groupSelectionCombo->show();
    }
    show->setEditable(false);
    showPanelMessage(QString());
    runSearchNow();
    showPanelForVisibleRows();
}

void MainWindow::showPanelForVisibleRows()
{
    QTableWidget *grid = ui->deviceGridTable;
    // With no visible rows, a non-empty grid shows the no-device page and disables the add-group
    // button, while an empty grid shows settings page 1.
    if (countVisibleRows() < 1) {
        if (grid->rowCount() > 0) {
            ui->addGroupButton->setEnabled(false);
            showNoDevicePage({TextSection::manageDeviceTabPaneWidget, "noDeviceGroupMessage"});
        } else {
            ui->deviceSettingPanelStacked->setCurrentIndex(1);
        }
        return;
    }
    const int current = grid->currentRow();
    const int row = current >= 0 && !grid->isRowHidden(current) ? current : firstVisibleRow();
    // Settings page 3 is used when the chosen row's status is 5, page 0 otherwise.
    ui->deviceSettingPanelStacked->setCurrentIndex(rowStatus(row) == 5 ? 3 : 0);
}

void MainWindow::on_clearSearchButton_clicked()
{
    ui->clearSearchButton->setEnabled(false);
    ui->showDeviceGroupComboBox->setEditable(false);
    suppressSearch = false;
    ui->clearAdvanceSearchButton->setEnabled(true);
    ui->searchDeviceText->clear();
    spinnerRequested = true;
    setSearchSpinnerRunning();
    searchDevices();
    // An empty result falls back to the no-device page, or to settings page 1 when the grid has no
    // rows at all.
    if (countVisibleRows() == 0) {
        setSelectAllText(0);
        showNoDevicePage({TextSection::manageDeviceTabPaneWidget, "noDeviceGroupMessage"});
        if (ui->deviceGridTable->rowCount() == 0)
            ui->deviceSettingPanelStacked->setCurrentIndex(1);
    }
}

void MainWindow::on_clearAdvanceSearchButton_clicked()
{
    // Suppressing stops every reset below from starting its own search, so only the one search at
    // the end runs.
    suppressSearch = true;
    for (QComboBox *combo :
         {ui->deviceTypeSearchComboBox, ui->firmwareSearchComboBox, ui->ipAddressSearchComboBox,
          ui->modelNameSearchComboBox, ui->statusSearchComboBox})
        combo->setCurrentIndex(0);
    ui->deviceNameSearchText->clear();
    ui->serialNumberSearchText->clear();
    ui->startIPAddressSearchText->setText(QString());
    ui->endIPAddressSearchText->setText(QString());
    ui->macAddressSearchText->setText(QString());
    suppressSearch = false;
    ui->clearAdvanceSearchButton->setEnabled(true);
    spinnerRequested = true;
    setSearchSpinnerRunning();
    searchDevices();
    ui->clearAdvanceSearchButton->setEnabled(false);
}

// The start field is visible for Between and Equals; the end field and the range label only for
// Between. Both fields are cleared, which restarts the search delay unless suppressed.
void MainWindow::on_ipAddressSearchComboBox_currentTextChanged(QString value)
{
    const QString condition = value.trimmed();
    const bool between =
        condition == tableText(TextSection::manageDeviceTabPaneWidget, "ipInfoBetween");
    const bool equals =
        condition == tableText(TextSection::manageDeviceTabPaneWidget, "ipInfoEquals");
    ui->startIPAddressSearchText->setVisible(between || equals);
    ui->endIPAddressSearchText->setVisible(between);
    ui->ipAddressRangeSearchLabel->setVisible(between);
    ui->startIPAddressSearchText->setText(QString());
    ui->endIPAddressSearchText->setText(QString());
}

namespace {

// The first two octets of `typed` written into `other`, so a range stays in
// one /16 network.
void copyNetworkOctets(const QString &typed, QLineEdit *other)
{
    QStringList octets = other->text().split(QLatin1Char('.'));
    const QStringList source = typed.split(QLatin1Char('.'));
    while (octets.size() < 4)
        octets << QString();
    octets[0] = source.value(0);
    octets[1] = source.value(1);
    other->setText(GeneralUtilities::toMaskedIPText(octets.join(QLatin1Char('.'))));
}

} // namespace

void MainWindow::copyStartIpAddress(QString value)
{
    // Copying applies only in Between mode; an empty value is logged and ignored.
    if (ui->ipAddressSearchComboBox->currentText().trimmed() !=
        tableText(TextSection::manageDeviceTabPaneWidget, "ipInfoBetween"))
        return;
    if (value.isEmpty()) {
        qDebug() << "Error because function argument Empty MainWindow::copyStartIpAddress(QString "
                    "newText) ";
        return;
    }
    copyNetworkOctets(value, ui->endIPAddressSearchText);
}

void MainWindow::copyEndIpAddress(QString value)
{
    if (ui->ipAddressSearchComboBox->currentText().trimmed() !=
        tableText(TextSection::manageDeviceTabPaneWidget, "ipInfoBetween"))
        return;
    if (!value.isEmpty())
        copyNetworkOctets(value, ui->startIPAddressSearchText);
}

void MainWindow::on_failureIconButton_toggled(bool on)
{
    // The stored flag feeds field 11 of the search and the page choice in searchDevices.
    ui->deviceInformationStacked->setCurrentIndex(on ? 2 : 0);
    failureFilterOn = on;
    ui->showDeviceGroupComboBox->setEditable(false);
    // When the "all devices" text exists, the search runs through the show-combo handler, which
    // also resets the pickers and the panel. Otherwise it runs directly.
    if (!tableText(TextSection::manageDeviceTabPaneWidget, "alldevices").isEmpty())
        on_showDeviceGroupComboBox_textActivated(
            tableText(TextSection::manageDeviceTabPaneWidget, "alldevices"));
    else
        advanceSearchSlot();
}

void MainWindow::setAdvanceSearchFrameVisible(bool show)
{
    ui->showDeviceGroupComboBox->setEditable(false);
    setAdvancedSearchFieldsEnabled(show);
    // Example: a 120-pixel frame gives a shift of 125. Showing the frame moves the grid frame's
    // top down by 125 and makes the control frame 125 taller.
    const int shift = ui->advanceSearchFrame->height() + 5;
    shiftGridFrameTop(show ? shift : -shift);
    if (show) {
        snapshotRefreshEnabled = false;
        ui->deviceFindingControlFrame->setFixedHeight(ui->deviceFindingControlFrame->height() +
                                                      shift);
        ui->advanceSearchFrame->show();
        ui->clearAdvanceSearchButton->setEnabled(false);
        return;
    }
    // Hiding resets the advanced fields, which also runs one search, and then shows the no-device
    // page if nothing is left visible.
    snapshotRefreshEnabled = true;
    ui->deviceFindingControlFrame->setFixedHeight(ui->deviceControlFrame->height());
    ui->advanceSearchFrame->hide();
    on_clearAdvanceSearchButton_clicked();
    if (countVisibleRows() == 0) {
        showNoDevicePage({TextSection::manageDeviceTabPaneWidget, "noDeviceGroupMessage"});
        if (ui->deviceGridTable->rowCount() == 0)
            ui->deviceSettingPanelStacked->setCurrentIndex(1);
    }
}

void MainWindow::shiftGridFrameTop(int dy)
{
    // The frame's top moves and its bottom stays. The grid is the frame's
    // child: moving it down as well would move it twice and push its last
    // rows and its scroll bar below the frame's edge. It keeps its place
    // under the select-all line and its bottom follows the frame's, as does
    // the line under it.
    QWidget *frame = ui->deviceGridFrame;
    frame->setGeometry(frame->geometry().adjusted(0, dy, 0, 0));
    QWidget *grid = ui->deviceGridTable;
    // Example: with dy = 125 the frame's top drops 125 pixels, the grid gets 125 pixels shorter
    // inside it, and the bottom line moves up 125.
    grid->setGeometry(grid->geometry().adjusted(0, 0, 0, -dy));
    ui->deviceGirdBottomLine->move(ui->deviceGirdBottomLine->pos() - QPoint(0, dy));
}

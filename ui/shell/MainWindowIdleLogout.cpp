// The application-wide event filter, idle logout and the close sequence.
#include "ui/shell/MainWindow.h"

#include "app/base/TableText.h"
#include "app/services/GeneralUtilities.h"
#include "request/command/Enumerations.h"
#include "ui/dialogs/LogoutWarningDialog.h"
#include "ui/dialogs/MaskedAddressField.h"
#include "ui_mainwindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QMovie>
#include <QSet>

namespace {

// The status column of the device grid.
constexpr int StatusColumn = 24;
// Group names longer than this many characters are refused by groupRenameRefusal; QString::size
// counts UTF-16 code units, not visible characters.
constexpr int MaxGroupNameLength = 32;

// Control counts as held when either the event's own modifiers or the application-wide modifier
// state carries it. A press whose own modifiers lack Control still counts if QGuiApplication
// reports Control as down.
bool isControlHeld(const QKeyEvent *key)
{
    return (key->modifiers() | QGuiApplication::keyboardModifiers()) & Qt::ControlModifier;
}

// Only a key press of keyCode with Control held returns true. Releases and all other event types
// return false before the cast, so the static_cast only ever sees a QKeyEvent.
bool isControlKey(const QEvent *event, int keyCode)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto *key = static_cast<const QKeyEvent *>(event);
    return key->key() == keyCode && isControlHeld(key);
}

} // namespace

// Scans every row and returns at the first busy one; an empty grid gives false. A row without a
// status cell is skipped, and the cell text goes through toInt, which turns non-numeric text into
// 0 before DeviceStatus::isBusy sees it.
bool MainWindow::isAnyDeviceBusy() const
{
    const QTableWidget *grid = ui->deviceGridTable;
    for (int row = 0; row < grid->rowCount(); ++row) {
        const QTableWidgetItem *status = grid->item(row, StatusColumn);
        if (status && DeviceStatus::isBusy(status->text().toInt()))
            return true;
    }
    return false;
}

// Both logoutTimer_timeout and closeEvent ask this. A null spinner counts as not running, so only
// the discovery processor's property decides in that case.
bool MainWindow::isIdleLogoutHeldOff() const
{
    // A range search turns the spinner; an add of one address or MAC address
    // waits inside the add dialog, known only to the discovery processor.
    return (addDeviceSpinner && addDeviceSpinner->state() == QMovie::Running) ||
           controller.getDiscoveryProcessor()->property("manualAddRunning").toBool();
}

// logoutTime is in minutes, and zero or less turns idle logout off by stopping the timer. For
// example, 15 starts a single shot of 15 × 60000 = 900000 ms. Each call starts the countdown over
// from the full interval.
void MainWindow::restartIdleLogoutTimer()
{
    const int minutes = GeneralUtilities::projectParameters().logoutTime();
    if (minutes <= 0) {
        idleLogoutTimer.stop();
        return;
    }
    idleLogoutTimer.setSingleShot(true);
    idleLogoutTimer.start(minutes * 60000);
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    // The logout spin box is checked for every event type, before the type test below, so
    // checkLogoutTimeTyped also sees events that the rest of this filter passes straight on.
    if (watched == ui->logoutAutomaticallySpinBox)
        checkLogoutTimeTyped(event);
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease &&
        type != QEvent::MouseButtonPress && type != QEvent::FocusIn)
        return QMainWindow::eventFilter(watched, event);

    // Enter that commits an open rename makes filterGroupRename return true, and the event then
    // skips everything below, including the idle-timer restart. Otherwise the key goes on through
    // the rest of the filter.
    if (watched == ui->manageGroupList &&
        (type == QEvent::KeyPress || type == QEvent::KeyRelease)) {
        if (filterGroupRename(event))
            return QMainWindow::eventFilter(watched, event);
    }

    // Focus-in puts these two combo boxes back to non-editable and then leaves here, so gaining
    // focus never restarts the idle timer.
    if (type == QEvent::FocusIn) {
        if (watched == ui->showDeviceGroupComboBox || watched == ui->assignGroupComboBox)
            static_cast<QComboBox *>(watched)->setEditable(false);
        return QMainWindow::eventFilter(watched, event);
    }

    // Only key presses and mouse presses count as activity, and only while the window is shown and
    // the timer runs. Key releases don't count, and a stopped timer (logout turned off) stays
    // stopped.
    if ((type == QEvent::KeyPress || type == QEvent::MouseButtonPress) && isVisible() &&
        idleLogoutTimer.isActive())
        restartIdleLogoutTimer();

    // When MaskedAddressField reports that it handled the key or click, the event is consumed
    // here, so the line edit never receives it.
    for (QLineEdit *field :
         {ui->startIPAddressSearchText, ui->endIPAddressSearchText, ui->ipAddressSettingText,
          ui->subnetmaskSettingText, ui->gatewaySettingText}) {
        if (watched != field)
            continue;
        if (type == QEvent::KeyPress &&
            MaskedAddressField::handleKeyPress(field, static_cast<QKeyEvent *>(event)))
            return true;
        if (type == QEvent::MouseButtonPress &&
            MaskedAddressField::handleMouseClick(field, static_cast<QMouseEvent *>(event)))
            return true;
    }
    // For the MAC search field only clicks are handled here; its key presses reach the line edit
    // unchanged.
    if (watched == ui->macAddressSearchText && type == QEvent::MouseButtonPress &&
        MaskedAddressField::handleMacMouseClick(ui->macAddressSearchText,
                                                static_cast<QMouseEvent *>(event)))
        return true;

    // Control+C copies the selection of whichever report table has it (true for activity, false
    // for error). The event is then consumed, so the table's own copy does not also run.
    if (watched == ui->activityReportTable && isControlKey(event, Qt::Key_C)) {
        copyReportSelection(true);
        return true;
    }
    if (watched == ui->errorReportTable && isControlKey(event, Qt::Key_C)) {
        copyReportSelection(false);
        return true;
    }
    // Control+V in any of these four password fields is swallowed, so that shortcut never pastes
    // into them.
    if (isControlKey(event, Qt::Key_V) &&
        (watched == ui->defaultPasswordDevicesText || watched == ui->passwordAuthenticateText ||
         watched == ui->newPasswordSettingText || watched == ui->reTypePasswordSettingText))
        return true;

    return QMainWindow::eventFilter(watched, event);
}

// The keyboard side of renaming a group in manageGroupList. True when the key
// ended an open rename: the event then goes to the base filter at once.
bool MainWindow::filterGroupRename(QEvent *event)
{
    // The caller passes only KeyPress or KeyRelease events here, so this cast is valid.
    const auto *key = static_cast<QKeyEvent *>(event);
    QListWidget *list = ui->manageGroupList;
    QListWidgetItem *item = list->currentItem();
    // Always clears the message label. The rest runs only when a rename is open: it closes the
    // editor, puts back the name that beginGroupRename saved and enables Add and Delete again.
    const auto cancelRename = [&] {
        ui->deviceGroupMessageLabel->clear();
        if (!groupRenameOpen)
            return;
        if (item) {
            list->closePersistentEditor(item);
            item->setText(nameBeforeEdit);
        }
        groupRenameOpen = false;
        ui->manageGroupAddButton->setEnabled(true);
        ui->manageGroupDeleteButton->setEnabled(true);
    };

    // On release, Escape cancels, and Tab cancels only on the last row. A release never returns
    // true, so it always continues through the filter.
    if (event->type() == QEvent::KeyRelease) {
        if (key->key() == Qt::Key_Escape ||
            (key->key() == Qt::Key_Tab && list->currentRow() == list->count() - 1))
            cancelRename();
        return false;
    }

    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: {
        ui->deviceGroupMessageLabel->clear();
        // The key reaches the list before the delegate's queued commit, so
        // the typed name is read from the editor itself: closing it first
        // would lose what was typed.
        QString typed = item ? item->text() : QString();
        // When no QLineEdit sits at the item's index, the item's own text stands as the typed
        // name.
        if (item)
            if (auto *editor = qobject_cast<QLineEdit *>(
                    list->indexWidget(list->model()->index(list->row(item), 0))))
                typed = editor->text();
        if (item)
            list->closePersistentEditor(item);
        ui->manageGroupAddButton->setEnabled(true);
        ui->manageGroupDeleteButton->setEnabled(true);
        // Enter with no rename open only closes any editor and enables the buttons again. The
        // false return lets the key continue through the filter.
        if (!groupRenameOpen)
            return false;
        // Trimming means "  Lab " is checked as "Lab", and a name made only of spaces becomes
        // empty and is refused.
        endGroupRename(typed.trimmed());
        return true;
    }
    // F2 opens the editor but returns false, so the key press still goes through the rest of the
    // filter and restarts the idle timer.
    case Qt::Key_F2:
        beginGroupRename();
        return false;
    // A Tab press cancels on any row, unlike the release case above, which only cancels on the
    // last row.
    case Qt::Key_Tab:
        cancelRename();
        return false;
    default:
        return false;
    }
}

void MainWindow::beginGroupRename()
{
    ui->deviceGroupMessageLabel->clear();
    QListWidgetItem *item = ui->manageGroupList->currentItem();
    if (!item)
        return;
    // The name to restore is saved only when the item isn't blank and no rename is open yet.
    // Pressing F2 twice therefore keeps the first name rather than a half-typed one.
    if (!item->text().trimmed().isEmpty() && !groupRenameOpen)
        nameBeforeEdit = item->text();
    ui->manageGroupList->openPersistentEditor(item);
    groupRenameOpen = true;
    ui->manageGroupAddButton->setEnabled(false);
    ui->manageGroupDeleteButton->setEnabled(false);
}

// The message key that refuses `name` as the new name of the current group,
// or nothing when the name may be sent.
TextKey MainWindow::groupRenameRefusal(const QString &name) const
{
    // Checks run in this order: empty, clash with another row of the list, clash with any entry of
    // showDeviceGroupComboBox, then length. Both clash tests ignore case, so "lab" typed while
    // another row holds "Lab" gives groupNameExists. A null key means the name may be sent.
    if (name.isEmpty())
        return {TextSection::IDS_String, "groupNameEmpty"};
    const QListWidget *list = ui->manageGroupList;
    for (int row = 0; row < list->count(); ++row)
        if (row != list->currentRow() &&
            list->item(row)->text().compare(name, Qt::CaseInsensitive) == 0)
            return {TextSection::IDS_String, "groupNameExists"};
    const QComboBox *fixed = ui->showDeviceGroupComboBox;
    for (int index = 0; index < fixed->count(); ++index)
        if (fixed->itemText(index).compare(name, Qt::CaseInsensitive) == 0)
            return {TextSection::IDS_String, "groupNameExists"};
    if (name.size() > MaxGroupNameLength)
        return {TextSection::IDS_String, "invalidGroupName"};
    return {TextSection::IDS_String, nullptr};
}

void MainWindow::endGroupRename(const QString &name)
{
    // The rename counts as ended before validation, so a refused name needs a new F2 to try again.
    groupRenameOpen = false;
    QListWidgetItem *item = ui->manageGroupList->currentItem();
    const TextKey refusal = groupRenameRefusal(name);
    if (refusal.key) {
        ui->deviceGroupMessageLabel->setText(tableText(refusal));
        if (item)
            item->setText(nameBeforeEdit);
        return;
    }
    const QString oldName = nameBeforeEdit;
    // A nonzero result from the controller counts as refusal. The item goes back to the old name
    // without a message, and nothing else is renamed.
    if (controller.renameGroup(FieldList::escapeLong(oldName), FieldList::escapeLong(name)) != 0) {
        if (item)
            item->setText(oldName);
        return;
    }
    QTableWidget *grid = ui->deviceGridTable;
    // Only cells whose text equals oldName exactly, case included, take the new name.
    for (int row = 0; row < grid->rowCount(); ++row)
        if (QTableWidgetItem *group = grid->item(row, 11); group && group->text() == oldName)
            group->setText(name);
    for (QComboBox *combo : {ui->groupSelectionCombo, ui->assignGroupComboBox}) {
        // findText returns the first exact match only, so a combo holding the old name twice
        // renames just one entry.
        const int index = combo->findText(oldName, Qt::MatchExactly);
        if (index >= 0)
            combo->setItemText(index, name);
    }
    if (item)
        item->setText(name);
}

void MainWindow::logoutTimer_timeout()
{
    // While an add is running, logout is put off by a full new interval instead of interrupting
    // it.
    if (isIdleLogoutHeldOff()) {
        restartIdleLogoutTimer();
        return;
    }
    logoutRequested = true;
    // The login dialog that follows says why (a refused close keeps the window).
    idleLoggedOutMinutes = idleLogoutTimer.interval() / 60000;
    if (!close())
        idleLoggedOutMinutes = 0;
}

void MainWindow::on_projectLogoutButton_clicked()
{
    // Goes through the same closeEvent as idle logout. logoutRequested makes the controller
    // receive LogOut instead of ExitMainWindow.
    logoutRequested = true;
    close();
}

void MainWindow::rejectOpenDialogs()
{
    // Innermost first: each reject ends that dialog's own event loop.
    const QList<QDialog *> dialogs = findChildren<QDialog *>();
    // findChildren lists each dialog before its descendants, so walking the list backwards rejects
    // nested dialogs before the dialogs that own them.
    for (auto it = dialogs.crbegin(); it != dialogs.crend(); ++it)
        if ((*it)->isVisible())
            (*it)->reject();
    // Each at most once: a dialog that stays open after its reject must not
    // hold the close up.
    QSet<QDialog *> rejected;
    // This second pass reaches modal dialogs that the child search did not list. A modal widget
    // that isn't a QDialog casts to null and ends the loop.
    while (auto *modal = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
        if (!modal->isVisible() || rejected.contains(modal))
            break;
        rejected.insert(modal);
        modal->reject();
    }
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    // Snapshot refresh and the report-date timer pause while the warning may be open, and each
    // exit path below turns refresh back on.
    snapshotRefreshEnabled = false;
    reportDateTimer.stop();
    const bool busy = isAnyDeviceBusy();
    const bool adding = isIdleLogoutHeldOff();
    // When devices are busy and an add is running at the same time, the busy message is shown.
    if (busy || adding) {
        LogoutWarningDialog warning(this);
        warning.setMessage(
            (busy ? tableText(TextSection::manageDeviceTabPaneWidget, "logoutMessageLabel")
                  : tableText(TextSection::manageDeviceTabPaneWidget,
                              "logoutAddDeviceMessageLabel")));
        if (warning.exec() != QDialog::Accepted) {
            event->ignore();
            snapshotRefreshEnabled = true;
            // Clearing the flag means a later close from the window frame exits rather than logs
            // out.
            logoutRequested = false;
            // The window stays: idle logout and the report dates go on.
            restartIdleLogoutTimer();
            armReportDateTimer();
            return;
        }
    }
    // Open dialogs are rejected before the controller is told, so no nested event loop is still
    // running when the application exits with code 0.
    rejectOpenDialogs();
    snapshotRefreshEnabled = true;
    controller.closeApplication(logoutRequested ? CloseKind::LogOut : CloseKind::ExitMainWindow);
    event->accept();
    QCoreApplication::exit(0);
}

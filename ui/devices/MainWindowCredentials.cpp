// The credentials page of the device settings panel: a new login for the
// devices that refused the project's default one.
#include "app/base/TableText.h"
#include "request/command/CommandId.h"
#include "request/command/Enumerations.h"
#include "ui/devices/GridColumns.h"
#include "ui/shell/MainWindow.h"
#include "ui_mainwindow.h"

#include <QDebug>

namespace {

} // namespace

// Builds the page's device list from the checked rows that ask for a login, or from the current
// row when none is checked. The ids are joined with "|" into credentialsPageIds, which
// isOnCredentialsPage splits again. For example, checked devices 4 and 9 give "4|9".
void MainWindow::fillCredentialsPage(int currentRow)
{
    const QList<int> rows = checkedCredentialRows();
    QStringList ids;
    for (int row : rows.isEmpty() ? QList<int>{currentRow} : rows)
        ids << QString::number(deviceIdOfRow(row));
    // While the page stays with any of the devices the login is being typed
    // for (a result took some of them off it, the user checked one more), a
    // rebuild keeps the typing and the failure mark of their last answer.
    bool keepTyping = false;
    if (ui->deviceSettingPanelStacked->currentIndex() == 3)
        for (const QString &id : ids)
            keepTyping = keepTyping || isOnCredentialsPage(id.toInt());
    credentialsPageIds = ids.join(QLatin1Char('|'));
    QString name;
    // With two or more rows, the label shows the count text. Otherwise it shows the Name cell of
    // the one row; cellText gives a null string for a missing cell, and then the labels keep their
    // old text.
    if (rows.size() > 1)
        name =
            tableText(TextSection::manageDeviceTabPaneWidget, "deviceCountLabel").arg(rows.size());
    else
        name = cellText(rows.isEmpty() ? currentRow : rows.first(), GridColumn::Name);
    if (!name.isNull()) {
        ui->deviceNameAuthenticateLabel->setText(name);
        ui->deviceNameAuthenticateEdit->setPlainText(name);
    }
    ui->deviceSettingPanelStacked->setCurrentIndex(3);
    if (keepTyping)
        return;
    // This is the path for a page that is newly shown. It clears the failure mark, the typed login
    // and the failure text.
    ui->credentialFailureIconLabel->setEnabled(false);
    ui->passwordAuthenticateText->clear();
    ui->deviceAuthenticateFailedLabel->clear();
    ui->usernameAuthenticateText->clear();
    ui->deviceSettingPanelStacked->setCurrentIndex(3);
}

bool MainWindow::isOnCredentialsPage(int deviceId) const
{
    return credentialsPageIds.split(QLatin1Char('|')).contains(QString::number(deviceId));
}

void MainWindow::credentialsEdited()
{
    // Any edit clears the failure mark and text of the last answer. Go is enabled only when both
    // trimmed fields hold text, so a user name of "  " counts as empty.
    ui->goButton->setEnabled(false);
    ui->credentialFailureIconLabel->setEnabled(false);
    ui->deviceAuthenticateFailedLabel->clear();
    ui->goButton->setEnabled(!ui->usernameAuthenticateText->text().trimmed().isEmpty() &&
                             !ui->passwordAuthenticateText->text().trimmed().isEmpty());
}

void MainWindow::on_usernameAuthenticateText_textEdited(QString)
{
    credentialsEdited();
}

void MainWindow::on_passwordAuthenticateText_textEdited(QString)
{
    credentialsEdited();
}

void MainWindow::on_usernameAuthenticateText_editingFinished()
{
    // editingFinished also comes when the field loses focus. Only Return, which leaves the focus
    // in the field, submits the login.
    if (ui->usernameAuthenticateText->hasFocus())
        on_goButton_clicked();
}

void MainWindow::on_passwordAuthenticateText_editingFinished()
{
    if (ui->passwordAuthenticateText->hasFocus())
        on_goButton_clicked();
}

// Gives the first refusal in this order: user name missing, password missing, "|" in the user
// name, "|" in the password. It gives an empty string when the login can be sent.
QString MainWindow::credentialsRefusal(const QString &userName, const QString &password) const
{
    // The request has no escape for "|": such a login would reach the device
    // split in the wrong place.
    if (userName.isEmpty())
        return tableText(TextSection::manageDeviceTabPaneWidget, "credentialUserNameMissing");
    if (password.isEmpty())
        return tableText(TextSection::manageDeviceTabPaneWidget, "credentialPasswordMissing");
    if (userName.contains(QLatin1Char('|')))
        return tableText(TextSection::manageDeviceTabPaneWidget, "credentialUserNameBar");
    if (password.contains(QLatin1Char('|')))
        return tableText(TextSection::manageDeviceTabPaneWidget, "credentialPasswordBar");
    return {};
}

void MainWindow::on_goButton_clicked()
{
    // Go stays disabled until credentialsEdited sees a new edit, so a second click cannot send the
    // login again.
    ui->goButton->setEnabled(false);
    // The values are trimmed, the same way credentialsEdited checks them.
    const QString userName = ui->usernameAuthenticateText->text().trimmed();
    const QString password = ui->passwordAuthenticateText->text().trimmed();
    const QString refusal = credentialsRefusal(userName, password);
    if (!refusal.isEmpty()) {
        // The typed texts stay for the user to correct.
        ui->deviceAuthenticateFailedLabel->setText(refusal);
        ui->deviceSettingPanelStacked->setCurrentIndex(3);
        return;
    }
    // The targets are the checked credential rows, else the current row. Ids that are not positive
    // are left out of the request.
    QList<int> rows = checkedCredentialRows();
    const int current = ui->deviceGridTable->currentRow();
    if (rows.isEmpty() && current >= 0)
        rows << current;
    QStringList ids;
    for (int row : rows)
        if (deviceIdOfRow(row) > 0)
            ids << QString::number(deviceIdOfRow(row));
    const int code =
        controller.updateDeviceCredentials(ids.join(QLatin1Char('|')), userName, password);
    // A nonzero code means the controller refused the request; the typed login stays so the user
    // can try again.
    if (code != 0) {
        qDebug() << "Error occured while Authenticate Device Errorcode: " << code;
        ui->deviceAuthenticateFailedLabel->setText(
            tableText(TextSection::manageDeviceTabPaneWidget, "commandRefusedMessage").arg(code));
        ui->deviceSettingPanelStacked->setCurrentIndex(3);
        return;
    }
    // The rows carry UpdateDeviceCredentials as their work. A later CredentialsNeeded result for
    // that command lights the failure mark in addOrUpdateGridRow.
    for (int row : rows)
        setRowStatus(row, DeviceStatus::OperationRunning, CommandId::UpdateDeviceCredentials);
    // The fields are cleared and the focus goes back to the user name, ready for the next login.
    ui->passwordAuthenticateText->clear();
    ui->usernameAuthenticateText->clear();
    ui->usernameAuthenticateText->setFocus();
    ui->deviceSettingPanelStacked->setCurrentIndex(3);
}

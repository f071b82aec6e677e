// The project settings page: name, idle logout, warnings, discovery timing and
// the default device login; delete the project and log out.
#include "app/base/AppPaths.h"
#include "app/base/TableText.h"
#include "app/services/GeneralUtilities.h"
#include "request/command/Enumerations.h"
#include "ui/dialogs/DeleteProjectDialog.h"
#include "ui/shell/MainWindow.h"
#include "ui_mainwindow.h"

#include <QCoreApplication>
#include <QDebug>
#include <QKeyEvent>
#include <QSettings>

namespace {
// A project with this result code on save is one the database refused to
// rename (or to update); the name is to blame only when another project has it.
constexpr int RefusedStatement = 502;

} // namespace

void MainWindow::loadProjectParameters()
{
    const Command read = controller.getProjectParameters();
    if (read.errorInfo().code() != 0) {
        qDebug() << "Error occured while getting project parameters from database: "
                 << read.errorInfo().code();
        return;
    }
    const ProjectParameters p = GeneralUtilities::projectParameters();
    if (!p.projectName().isEmpty())
        ui->projectNameProjectSettingText->setText(FieldList::unescapeLong(p.projectName()));
    if (p.logoutTime() == 0) {
        ui->neverLogoutRadioButton->setChecked(true);
        ui->logoutAutomaticallySpinBox->setEnabled(false);
    } else {
        ui->afterLogoutRadioButton->setChecked(true);
        ui->logoutAutomaticallySpinBox->setEnabled(true);
        ui->logoutAutomaticallySpinBox->setValue(p.logoutTime());
    }
    // From the stored minutes, also where the spin box clamps them.
    restartIdleLogoutTimer();
    (p.showWarning() ? ui->yesRadioButton : ui->noRadioButton)->setChecked(true);
    confirmRemove = p.removeDeviceWarning();
    confirmRestore = p.restoreDeviceWarning();
    confirmRestart = p.restartDeviceWarning();
    ui->pollNewDeviceSpinBox->setValue(p.pollingDuration());
    ui->discoveryTimeOutSpinBox->setValue(p.timeOutDuration());
    if (!p.deviceDefaultUserName().isEmpty())
        ui->defaultUsernameDevicesText->setText(FieldList::unescapeLong(p.deviceDefaultUserName()));
    if (!p.deviceDefaultPassword().isEmpty())
        ui->defaultPasswordDevicesText->setText(FieldList::unescapeLong(p.deviceDefaultPassword()));
}

void MainWindow::projectSettingsEdited()
{
    ui->projectSettingsmessageLabel->clear();
    ui->saveProjectSettingButton->setEnabled(true);
    ui->cancelProjectSettingButton->setEnabled(true);
}

void MainWindow::on_saveProjectSettingButton_clicked()
{
    ui->projectSettingsmessageLabel->clear();
    const QString name = ui->projectNameProjectSettingText->text().trimmed();
    if (name.isEmpty()) {
        ui->projectSettingsmessageLabel->setText(
            tableText(TextSection::IDS_String, "EmptyProjectName"));
        return;
    }
    const QString showWarning =
        ui->yesRadioButton->isChecked() ? QStringLiteral("1") : QStringLiteral("0");
    QStringList fields{FieldList::escapeLong(name),
                       ui->afterLogoutRadioButton->isChecked()
                           ? QString::number(ui->logoutAutomaticallySpinBox->value())
                           : QStringLiteral("0"),
                       showWarning};
    if (warningChoiceChanged) {
        warningChoiceChanged = false;
        const int rc = controller.setWarningStatus(QStringLiteral("%1|%1|%1").arg(showWarning));
        if (rc != 0) {
            qDebug() << "Error occured while setting warning dialog status: " << rc;
        } else {
            confirmRestart = confirmRestore = confirmRemove = showWarning == QLatin1String("1");
        }
    }
    fields << QString::number(ui->pollNewDeviceSpinBox->value())
           << QString::number(ui->discoveryTimeOutSpinBox->value());
    const QString userName = ui->defaultUsernameDevicesText->text().trimmed();
    if (userName.isEmpty()) {
        ui->projectSettingsmessageLabel->setText(
            tableText(TextSection::IDS_String, "EmptyDefaultUserName"));
        return;
    }
    fields << FieldList::escapeLong(userName);
    const QString password = ui->defaultPasswordDevicesText->text();
    if (password.isEmpty()) {
        ui->projectSettingsmessageLabel->setText(
            tableText(TextSection::IDS_String, "EmptyDefaultPassword"));
        return;
    }
    fields << FieldList::escapeLong(password);

    const int rc = controller.setProjectParameters(fields.join(QLatin1Char('|')));
    if (rc != 0) {
        qDebug() << "Error occured while saving the project parameters: " << rc;
        if (rc == RefusedStatement && isOtherProjectName(name)) {
            on_cancelProjectSettingButton_clicked();
            ui->projectSettingsmessageLabel->setText(
                tableText(TextSection::IDS_String, "duplicateProjectName"));
        } else {
            // The edits stay on the page for another try.
            ui->projectSettingsmessageLabel->setText(
                tableText(TextSection::IDS_String, "projectSaveFailed"));
        }
        return;
    }
    // The open project's record follows the stored name and settings, and the
    // idle timer the stored logout time.
    controller.getProjectParameters();
    restartIdleLogoutTimer();
    showProjectTitle();
    ui->saveProjectSettingButton->setEnabled(false);
    ui->cancelProjectSettingButton->setEnabled(false);
    QSettings settings(AppPaths::settingsFile(), QSettings::IniFormat);
    settings.setValue(QStringLiteral("Project/LastOpened"), name);
}

bool MainWindow::isOtherProjectName(const QString &name)
{
    const Command names = controller.getProjectNames();
    if (names.errorInfo().code() != 0)
        return false;
    const QString current =
        FieldList::unescapeLong(GeneralUtilities::projectParameters().projectName());
    for (const QString &stored : FieldList::split(names.result())) {
        const QString shown = FieldList::unescapeLong(stored);
        if (shown == name && shown != current)
            return true;
    }
    return false;
}

void MainWindow::showProjectTitle()
{
    ui->projectTitleLabel->setText(
        FieldList::unescapeLong(GeneralUtilities::currentUser().userName()) + QStringLiteral(", ") +
        FieldList::unescapeLong(GeneralUtilities::projectParameters().projectName()));
}

void MainWindow::on_cancelProjectSettingButton_clicked()
{
    loadProjectParameters();
    ui->projectSettingsmessageLabel->clear();
    ui->saveProjectSettingButton->setEnabled(false);
    ui->cancelProjectSettingButton->setEnabled(false);
}

void MainWindow::on_deleteCurrentProjectSettingButton_clicked()
{
    const QString name =
        FieldList::unescapeLong(GeneralUtilities::projectParameters().projectName());
    DeleteProjectDialog dialog(name, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    int rc = controller.deleteCurrentProject();
    if (rc != 0) {
        qDebug() << "Error occured while deleting current project: " << rc;
        return;
    }
    // The project is gone: working on in it is not possible, so the logout
    // happens even when the close request fails.
    rc = controller.closeApplication(CloseKind::LogOut);
    if (rc != 0)
        qDebug() << "Error occured while closing from Vexa: " << rc;
    logoutRequested = true;
    QCoreApplication::exit(0);
}

void MainWindow::on_afterLogoutRadioButton_clicked(bool checked)
{
    if (!checked)
        return;
    ui->logoutAutomaticallySpinBox->setEnabled(true);
    ui->saveProjectSettingButton->setEnabled(true);
    ui->cancelProjectSettingButton->setEnabled(true);
}

void MainWindow::on_neverLogoutRadioButton_clicked(bool checked)
{
    if (!checked)
        return;
    ui->logoutAutomaticallySpinBox->setEnabled(false);
    ui->saveProjectSettingButton->setEnabled(true);
    ui->cancelProjectSettingButton->setEnabled(true);
}

void MainWindow::on_yesRadioButton_clicked(bool checked)
{
    warningChoiceChanged = true;
    if (checked)
        projectSettingsEdited();
}

void MainWindow::on_noRadioButton_clicked(bool checked)
{
    on_yesRadioButton_clicked(checked);
}

void MainWindow::on_projectNameProjectSettingText_textEdited(const QString &)
{
    projectSettingsEdited();
}

void MainWindow::on_defaultUsernameDevicesText_textEdited(const QString &)
{
    projectSettingsEdited();
}

void MainWindow::on_defaultPasswordDevicesText_textEdited(const QString &)
{
    projectSettingsEdited();
}

void MainWindow::on_discoveryTimeOutSpinBox_valueChanged(int)
{
    ui->saveProjectSettingButton->setEnabled(true);
    ui->cancelProjectSettingButton->setEnabled(true);
}

void MainWindow::on_pollNewDeviceSpinBox_valueChanged(int value)
{
    on_discoveryTimeOutSpinBox_valueChanged(value);
}

void MainWindow::checkLogoutTimeTyped(QEvent *event)
{
    const bool ends = event->type() == QEvent::FocusOut ||
                      (event->type() == QEvent::KeyPress &&
                       (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Return ||
                        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Enter));
    // Seen before the spin box puts its value back, which it does silently.
    if (ends && !ui->logoutAutomaticallySpinBox->hasAcceptableInput())
        showLogoutTimeRange();
}

void MainWindow::showLogoutTimeRange()
{
    const QSpinBox *minutes = ui->logoutAutomaticallySpinBox;
    ui->projectSettingsmessageLabel->setText(
        tableText(TextSection::IDS_String, "logoutTimeOutOfRange")
            .arg(minutes->minimum())
            .arg(minutes->maximum())
            .arg(minutes->value()));
}

void MainWindow::on_logoutAutomaticallySpinBox_valueChanged(int value)
{
    on_discoveryTimeOutSpinBox_valueChanged(value);
}

// The users page: list, add, edit and delete the users who may log in.
#include "app/base/TableText.h"
#include "app/services/GeneralUtilities.h"
#include "ui/configure/ConfigurePages.h"
#include "ui/dialogs/CommandDeviceDialog.h"
#include "ui/shell/MainWindow.h"
#include "ui_mainwindow.h"

#include <QDebug>
#include <QRegularExpression>

namespace {
constexpr int BuiltInUserId = 1;
constexpr uint AccessLevel = 1;
constexpr int UserFieldCount = 6;

bool isValidEmail(const QString &email)
{
    static const QRegularExpression rule(
        QStringLiteral("^[_A-Za-z0-9-!#$%&'+/=?^`{|}~*]+(\\.[_A-Za-z0-9-!#$%&'+/=?^`{|}~*]+)*@"
                       "[_A-Za-z0-9-!#$%&'+/=?^`{|}~*]+(\\.[A-Za-z0-9]+)*(\\.[A-Za-z]{2,})$"));
    return rule.match(email).hasMatch();
}

// The stored record of a user: six fields, or none when the read failed.
QStringList userRecord(Controller &controller, const QString &name)
{
    const Command read = controller.getUsers(FieldList::escapeLong(name));
    const QStringList fields = FieldList::split(read.result());
    if (read.errorInfo().code() != 0 || fields.size() != UserFieldCount)
        return {};
    return fields;
}
} // namespace

bool MainWindow::isUserFormIncomplete() const
{
    return ui->userNameSettingText->text().trimmed().isEmpty() ||
           ui->firstNameSettingText->text().trimmed().isEmpty() ||
           ui->lastNameSettingText->text().trimmed().isEmpty();
}

// A stored password never reaches the page: both password fields show empty.
void MainWindow::showUserFields(const QStringList &fields)
{
    ui->userNameSettingText->setText(FieldList::unescapeLong(fields[0]));
    ui->firstNameSettingText->setText(FieldList::unescapeLong(fields[2]));
    ui->lastNameSettingText->setText(FieldList::unescapeLong(fields[3]));
    ui->mailSettingText->setText(FieldList::unescapeLong(fields[4]));
    ui->newPasswordSettingText->clear();
    ui->reTypePasswordSettingText->clear();
}

void MainWindow::applyUserProtection(int id)
{
    const bool protectedUser =
        id == GeneralUtilities::currentUser().projectUserId() || id == BuiltInUserId;
    ui->deleteUserButton->setEnabled(!protectedUser);
    ui->userNameSettingText->setEnabled(id != BuiltInUserId);
}

void MainWindow::on_userList_currentItemChanged(QListWidgetItem *current, QListWidgetItem *previous)
{
    ui->vexaUsermessageLabel->clear();
    if (previous && newUserPending) {
        newUserPending = false;
        delete ui->userList->takeItem(ui->userList->row(previous));
    }
    int id = -1;
    if (current) {
        const QStringList fields = userRecord(controller, current->text());
        if (!fields.isEmpty()) {
            showUserFields(fields);
            id = fields[5].toInt();
        }
    }
    newUserPending = false;
    ui->addUserButton->setEnabled(true);
    ui->userNameSettingText->setEnabled(true);
    applyUserProtection(id);
    ui->saveUserSettingButton->setEnabled(false);
    ui->cancelUserSettingButton->setEnabled(false);
}

void MainWindow::on_addUserButton_clicked()
{
    const QString name = proposedName(
        tableText(TextSection::vexaDefaultLocation, "defaultUserName"), entryTexts(ui->userList));
    auto *item = new QListWidgetItem(name);
    ui->userList->addItem(item);
    ui->userList->setCurrentItem(item);
    ui->userNameSettingText->setEnabled(true);
    ui->userNameSettingText->setText(name);
    ui->firstNameSettingText->clear();
    ui->lastNameSettingText->clear();
    ui->newPasswordSettingText->clear();
    ui->reTypePasswordSettingText->clear();
    ui->mailSettingText->clear();
    ui->cancelUserSettingButton->setEnabled(true);
    ui->addUserButton->setEnabled(false);
    ui->deleteUserButton->setEnabled(false);
    newUserPending = true;
    ui->userNameSettingText->setFocus();
}

void MainWindow::on_saveUserSettingButton_clicked()
{
    const QString name = ui->userNameSettingText->text().trimmed();
    const QString firstName = ui->firstNameSettingText->text().trimmed();
    const QString lastName = ui->lastNameSettingText->text().trimmed();
    const QString email = ui->mailSettingText->text().trimmed();
    const QString password = ui->newPasswordSettingText->text();
    const QString repeated = ui->reTypePasswordSettingText->text();
    const auto refuse = [this](const TextKey &text) {
        ui->saveUserSettingButton->setEnabled(false);
        ui->vexaUsermessageLabel->setText(tableText(text));
    };
    if (name.isEmpty() || firstName.isEmpty() || lastName.isEmpty())
        return refuse({TextSection::IDS_String, "userAndAllVerify"});
    if (password != repeated)
        return refuse({TextSection::IDS_String, "samePasswordVerify"});
    if (!email.isEmpty() && !isValidEmail(email))
        return refuse({TextSection::IDS_String, "emailVerify"});
    QListWidgetItem *current = ui->userList->currentItem();
    if (!current)
        return;
    if (otherEntryNamed(ui->userList, current, name))
        return refuse({TextSection::IDS_String, "usernameExists"});

    int id = -1;
    if (newUserPending) {
        if (password.isEmpty())
            return refuse({TextSection::IDS_String, "emptyPassword"});
        const int rc =
            controller.addUser(FieldList::escapeLong(name), FieldList::escapeLong(password),
                               FieldList::escapeLong(firstName), FieldList::escapeLong(lastName),
                               FieldList::escapeLong(email), AccessLevel);
        if (rc != 0) {
            // The entry stays a new one, so that the next save adds it again.
            qDebug() << "While adding the user error occured is: " << rc;
            return refuse(userRecord(controller, name).isEmpty()
                              ? TextKey{TextSection::IDS_String, "userSaveFailed"}
                              : TextKey{TextSection::IDS_String, "usernameExists"});
        }
        newUserPending = false;
        const QStringList stored = userRecord(controller, name);
        if (!stored.isEmpty())
            id = stored[5].toInt();
    } else {
        const QString oldName = current->text();
        const QStringList stored = userRecord(controller, oldName);
        if (!stored.isEmpty())
            id = stored[5].toInt();
        // An empty password keeps the stored one; the database sees to that.
        const int rc = controller.editUser(
            FieldList::escapeLong(oldName), FieldList::escapeLong(name),
            FieldList::escapeLong(password), FieldList::escapeLong(firstName),
            FieldList::escapeLong(lastName), FieldList::escapeLong(email), AccessLevel);
        if (rc != 0) {
            qDebug() << "While editing the user error occured is: " << rc;
            return refuse({TextSection::IDS_String, "userSaveFailed"});
        }
    }
    current->setText(name);
    ui->newPasswordSettingText->clear();
    ui->reTypePasswordSettingText->clear();
    ui->addUserButton->setEnabled(true);
    ui->userNameSettingText->setEnabled(true);
    ProjectUser self = GeneralUtilities::currentUser();
    if (id == self.projectUserId()) {
        // Activity rows name the user by this record.
        self.setUserName(FieldList::escapeLong(name));
        GeneralUtilities::setCurrentUser(self);
        showProjectTitle();
    }
    applyUserProtection(id);
    ui->saveUserSettingButton->setEnabled(false);
    ui->cancelUserSettingButton->setEnabled(false);
}

void MainWindow::on_cancelUserSettingButton_clicked()
{
    ui->addUserButton->setEnabled(true);
    ui->saveUserSettingButton->setEnabled(false);
    ui->cancelUserSettingButton->setEnabled(false);
    ui->vexaUsermessageLabel->clear();
    if (newUserPending && ui->userList->count() > 0) {
        newUserPending = false;
        delete ui->userList->takeItem(ui->userList->currentRow());
        return;
    }
    QListWidgetItem *current = ui->userList->currentItem();
    if (!current)
        return;
    int id = -1;
    const QStringList fields = userRecord(controller, current->text());
    if (!fields.isEmpty()) {
        showUserFields(fields);
        id = fields[5].toInt();
    }
    ui->newPasswordSettingText->clearFocus();
    ui->reTypePasswordSettingText->clearFocus();
    applyUserProtection(id);
}

void MainWindow::on_deleteUserButton_clicked()
{
    QListWidgetItem *current = ui->userList->currentItem();
    if (ui->userList->count() == 0 || !current)
        return;
    CommandDeviceDialog dialog(CommandDeviceDialog::DeleteUser, this);
    dialog.setDoNotShowVisible(false);
    dialog.setMessageText(QLatin1Char('"') + current->text() + QLatin1Char('"'));
    if (dialog.exec() != QDialog::Accepted)
        return;
    const int rc = controller.deleteUser(FieldList::escapeLong(current->text()));
    if (rc != 0) {
        qDebug() << "Error occured while deleting a user: " << rc;
        ui->vexaUsermessageLabel->setText(tableText(TextSection::IDS_String, "userDeleteFailed"));
        return;
    }
    delete ui->userList->takeItem(ui->userList->row(current));
    if (ui->userList->count() == 0)
        ui->deleteUserButton->setEnabled(false);
}

void MainWindow::userFieldEdited()
{
    ui->vexaUsermessageLabel->clear();
    ui->addUserButton->setEnabled(false);
    ui->deleteUserButton->setEnabled(false);
    ui->cancelUserSettingButton->setEnabled(true);
    ui->saveUserSettingButton->setEnabled(!isUserFormIncomplete());
}

void MainWindow::on_userNameSettingText_textEdited(const QString &)
{
    userFieldEdited();
}

void MainWindow::on_newPasswordSettingText_textEdited(const QString &)
{
    userFieldEdited();
}

void MainWindow::on_reTypePasswordSettingText_textEdited(const QString &)
{
    userFieldEdited();
}

void MainWindow::on_firstNameSettingText_textEdited(const QString &)
{
    userFieldEdited();
}

void MainWindow::on_lastNameSettingText_textEdited(const QString &)
{
    userFieldEdited();
}

void MainWindow::on_mailSettingText_textEdited(const QString &)
{
    userFieldEdited();
}

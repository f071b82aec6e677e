/*
 * Collects a user name and password for a device and keeps OK enabled only while both fields hold
 * more than white space. The constructor builds the form, replaces its texts with table texts and
 * puts focus in the user name field. Each edit slot passes its own new text, together with the
 * other field's current text, to one shared check. An event filter on the password field swallows
 * Ctrl+V, and callers read both values, trimmed, after exec() returns.
 */
#include "ui/dialogs/AddDeviceAuthenticateDialog.h"

#include "app/base/TableText.h"
#include "ui_AddDeviceAuthenticateDialog.h"

#include <QApplication>
#include <QKeyEvent>

AddDeviceAuthenticateDialog::AddDeviceAuthenticateDialog(QWidget *parent)
    : FramelessDialog(parent), ui(new Ui_AddDeviceAuthenticateDialog)
{
    ui->setupUi(this);
    makeFrameless();
    bringToFront();
    // Runs after setupUi, so the table texts replace the texts set by the form file.
    initTexts();
    ui->userNameAuthenticateDialogText->setFocus(Qt::OtherFocusReason);
    dragBy(ui->authenticateDialogTitleLabel);
    // Only the password field is watched; the user name field keeps its normal paste.
    ui->passwordAuthenticateDialogText->installEventFilter(this);
}

AddDeviceAuthenticateDialog::~AddDeviceAuthenticateDialog()
{
    delete ui;
}

QString AddDeviceAuthenticateDialog::userName() const
{
    return ui->userNameAuthenticateDialogText->text().trimmed();
}

QString AddDeviceAuthenticateDialog::password() const
{
    return ui->passwordAuthenticateDialogText->text().trimmed();
}

void AddDeviceAuthenticateDialog::updateOkButton(const QString &edited, const QString &other)
{
    // textEdited fires only for user edits, so the button follows typing and not setText calls;
    // for example, "  " in either field keeps OK disabled.
    ui->okAuthenticateButton->setEnabled(!edited.trimmed().isEmpty() && !other.trimmed().isEmpty());
}

void AddDeviceAuthenticateDialog::on_userNameAuthenticateDialogText_textEdited(QString text)
{
    updateOkButton(text, ui->passwordAuthenticateDialogText->text());
}

void AddDeviceAuthenticateDialog::on_passwordAuthenticateDialogText_textEdited(QString text)
{
    updateOkButton(text, ui->userNameAuthenticateDialogText->text());
}

bool AddDeviceAuthenticateDialog::eventFilter(QObject *watched, QEvent *event)
{
    // Returning true consumes the key press, so Ctrl+V never reaches the password field. The
    // Control state is read from the application rather than from the event, and every other event
    // goes on to the base filter.
    if (watched == ui->passwordAuthenticateDialogText && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_V &&
        (QApplication::keyboardModifiers() & Qt::ControlModifier))
        return true;
    return FramelessDialog::eventFilter(watched, event);
}

void AddDeviceAuthenticateDialog::retranslate()
{
    ui->retranslateUi(this);
}

void AddDeviceAuthenticateDialog::initTexts()
{
    ui->authenticateDialogTitleLabel->setText(
        tableText(TextSection::manageDeviceTabPaneWidget, "authenticateDialogTitleLabel"));
    ui->userNameAuthenticateDialogLabel->setText(
        tableText(TextSection::manageDeviceTabPaneWidget, "userNameAuthenticateDialogLabel"));
    ui->passwordAuthenticateDialogLabel->setText(
        tableText(TextSection::manageDeviceTabPaneWidget, "passwordAuthenticateDialogLabel"));
    ui->okAuthenticateButton->setText(
        tableText(TextSection::manageDeviceTabPaneWidget, "okAuthenticateButton"));
    ui->cancelAuthenticateButton->setText(
        tableText(TextSection::manageDeviceTabPaneWidget, "cancelAuthenticateButton"));
    ui->authenticateMessageLabel->setText(
        tableText(TextSection::manageDeviceTabPaneWidget, "deviceAuthenticateMessageLabel"));
}

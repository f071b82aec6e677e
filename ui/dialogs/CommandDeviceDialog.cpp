#include "ui/dialogs/CommandDeviceDialog.h"

#include "app/base/TableText.h"
#include "ui_CommandDeviceDialog.h"

namespace {

// The string-table keys of one kind, all in "manageDeviceTabPaneWidget".
struct KindTexts
{
    const char *title;
    const char *upperLine;
    const char *lowerLine;
    const char *actionButton;
    const char *cancelButton;
    const char *checkBox; // null: the form's default text stays
    bool cancelIsDefault;
};

const KindTexts kKinds[] = {
    {"RemoveDialogTitleLabel", "RemovedeviceCountLabel", "RemovedeviceMessageLabel",
     "RemovedeviceActionButton", "RemovecancelButton", "RemovedoNotShowCheckBox", true},
    {"RestoreDefaultDialogTitleLabel", "RestoreDefaultdeviceCountLabel",
     "RestoreDefaultdeviceMessageLabel", "RestoredefaultdeviceActionButton",
     "RestoreDefaultcancelButton", "RestoredefaultdoNotShowCheckBox", true},
    {"RestartDialogTitleLabel", "RestartdeviceCountLabel", "RestartdeviceMessageLabel",
     "RestartdeviceActionButton", "RestartcancelButton", "RestartdoNotShowCheckBox", false},
    {"deleteScriptDialogTitleLabel", "deleteScriptWarning", "deleteScriptNameLabel",
     "deleteScriptActionButton", "deleteScriptCancelButton", nullptr, false},
    {"deleteUserDialogTitleLabel", "deleteUserWarning", "deleteUserNameLabel",
     "deleteUserActionButton", "deleteUserCancelButton", nullptr, false},
};

} // namespace

CommandDeviceDialog::CommandDeviceDialog(int kind, QWidget *parent)
    : FramelessDialog(parent), ui(new Ui_CommandDeviceDialog)
{
    ui->setupUi(this);
    makeFrameless();
    applyKind(kind);
    dragBy(ui->dialogTitleLabel);
}

CommandDeviceDialog::~CommandDeviceDialog()
{
    delete ui;
}

void CommandDeviceDialog::applyKind(int kind)
{
    if (kind < RemoveDevices || kind > DeleteUser)
        return;
    const KindTexts &texts = kKinds[kind - RemoveDevices];
    setTexts(tableText(TextSection::manageDeviceTabPaneWidget, texts.title),
             tableText(TextSection::manageDeviceTabPaneWidget, texts.upperLine),
             tableText(TextSection::manageDeviceTabPaneWidget, texts.lowerLine));
    setButtonTexts(tableText(TextSection::manageDeviceTabPaneWidget, texts.actionButton),
                   tableText(TextSection::manageDeviceTabPaneWidget, texts.cancelButton));
    if (texts.checkBox)
        ui->doNotShowCheckBox->setText(
            tableText(TextSection::manageDeviceTabPaneWidget, texts.checkBox));

    QPushButton *preferred = texts.cancelIsDefault ? ui->cancelButton : ui->deviceActionButton;
    QPushButton *other = texts.cancelIsDefault ? ui->deviceActionButton : ui->cancelButton;
    preferred->setAutoDefault(true);
    other->setAutoDefault(true);
    other->setDefault(false);
    preferred->setDefault(true);
    preferred->setFocus();
}

void CommandDeviceDialog::setTexts(QString title, QString countText, QString messageText)
{
    ui->dialogTitleLabel->setText(title);
    ui->deviceCountLabel->setText(countText);
    ui->deviceMessageLabel->setTextFormat(Qt::RichText);
    ui->deviceMessageLabel->setText(messageText);
}

void CommandDeviceDialog::setButtonTexts(QString actionText, QString cancelText)
{
    ui->deviceActionButton->setText(actionText);
    ui->cancelButton->setText(cancelText);
}

void CommandDeviceDialog::setMessageText(QString messageText)
{
    ui->deviceMessageLabel->setTextFormat(Qt::PlainText);
    ui->deviceMessageLabel->setText(messageText);
}

void CommandDeviceDialog::setDoNotShowVisible(bool visible)
{
    ui->doNotShowCheckBox->setVisible(visible);
}

bool CommandDeviceDialog::isDoNotShowChecked() const
{
    return ui->doNotShowCheckBox->isChecked();
}

void CommandDeviceDialog::on_deviceActionButton_clicked()
{
    accept();
}

void CommandDeviceDialog::retranslate()
{
    ui->retranslateUi(this);
}

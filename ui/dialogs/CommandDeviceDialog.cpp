/*
 * Confirms one of five actions with texts taken from a table indexed by kind. The constructor
 * builds the form, then applyKind fills the title, the two lines, the buttons and the optional
 * checkbox text, and picks the default button. Owners may replace texts afterwards through the
 * setters and read the checkbox after exec(). Only the action button calls accept().
 */
#include "ui/dialogs/CommandDeviceDialog.h"

#include "app/base/TableText.h"
#include "ui_CommandDeviceDialog.h"

namespace {

constexpr TextSection Pane = TextSection::manageDeviceTabPaneWidget;

// The texts of one kind.
struct KindTexts
{
    TextKey title;
    TextKey upperLine;
    TextKey lowerLine;
    TextKey actionButton;
    TextKey cancelButton;
    TextKey checkBox; // null key: the form's default text stays
    // True makes Cancel the default and focused button; false gives that role to the action
    // button.
    bool cancelIsDefault;
};

// Rows must follow the Kind enumerators from RemoveDevices on, because applyKind reads row kind -
// RemoveDevices. A new kind needs its row at the matching position.
const KindTexts kKinds[] = {
    {{Pane, "RemoveDialogTitleLabel"},
     {Pane, "RemovedeviceCountLabel"},
     {Pane, "RemovedeviceMessageLabel"},
     {Pane, "RemovedeviceActionButton"},
     {Pane, "RemovecancelButton"},
     {Pane, "RemovedoNotShowCheckBox"},
     true},
    {{Pane, "RestoreDefaultDialogTitleLabel"},
     {Pane, "RestoreDefaultdeviceCountLabel"},
     {Pane, "RestoreDefaultdeviceMessageLabel"},
     {Pane, "RestoredefaultdeviceActionButton"},
     {Pane, "RestoreDefaultcancelButton"},
     {Pane, "RestoredefaultdoNotShowCheckBox"},
     true},
    {{Pane, "RestartDialogTitleLabel"},
     {Pane, "RestartdeviceCountLabel"},
     {Pane, "RestartdeviceMessageLabel"},
     {Pane, "RestartdeviceActionButton"},
     {Pane, "RestartcancelButton"},
     {Pane, "RestartdoNotShowCheckBox"},
     false},
    {{Pane, "deleteScriptDialogTitleLabel"},
     {Pane, "deleteScriptWarning"},
     {Pane, "deleteScriptNameLabel"},
     {Pane, "deleteScriptActionButton"},
     {Pane, "deleteScriptCancelButton"},
     {Pane, nullptr},
     false},
    {{Pane, "deleteUserDialogTitleLabel"},
     {Pane, "deleteUserWarning"},
     {Pane, "deleteUserNameLabel"},
     {Pane, "deleteUserActionButton"},
     {Pane, "deleteUserCancelButton"},
     {Pane, nullptr},
     false},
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
    // A kind outside 1 to 5 leaves the form's own texts and default button untouched and never
    // reads past the table.
    if (kind < RemoveDevices || kind > DeleteUser)
        return;
    // Example: RestartDevices is 3, so row 2, the Restart keys, is used.
    const KindTexts &texts = kKinds[kind - RemoveDevices];
    setTexts(tableText(texts.title), tableText(texts.upperLine), tableText(texts.lowerLine));
    setButtonTexts(tableText(texts.actionButton), tableText(texts.cancelButton));
    // The two delete kinds carry a null key, so their checkbox keeps the form's text. Whether it
    // shows is up to setDoNotShowVisible.
    if (texts.checkBox.key)
        ui->doNotShowCheckBox->setText(tableText(texts.checkBox));

    QPushButton *preferred = texts.cancelIsDefault ? ui->cancelButton : ui->deviceActionButton;
    QPushButton *other = texts.cancelIsDefault ? ui->deviceActionButton : ui->cancelButton;
    // The other button's default is cleared before the preferred one is set, so just one button
    // answers Enter. Focus goes to the preferred button as well.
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
    // setTexts switches the lower line back to rich text even after setMessageText, so call order
    // decides how a name is shown.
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
    // With plain text, markup characters in a name are shown literally rather than read as
    // formatting.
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

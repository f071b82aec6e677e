#include "ui/dialogs/applyScriptDialog.h"

#include "app/base/TableText.h"
#include "ui_applyScriptDialog.h"

applyScriptDialog::applyScriptDialog(QWidget *parent)
    : FramelessDialog(parent), ui(new Ui_applyScriptDialog)
{
    ui->setupUi(this);
    makeFrameless();
    initTexts();
    dragBy(ui->applyScriptHeaderLabel);
}

applyScriptDialog::~applyScriptDialog()
{
    delete ui;
}

void applyScriptDialog::setScriptList(QStringList names)
{
    if (names.isEmpty()) {
        ui->scriptListComboBox->setEnabled(false);
        ui->applyScriptButton->setEnabled(false);
        return;
    }
    ui->scriptListComboBox->addItems(names);
}

void applyScriptDialog::setNotificationText(QString text)
{
    ui->applyScriptNotificaitonLabel->setText(text);
}

QString applyScriptDialog::currentScript() const
{
    return ui->scriptListComboBox->currentText();
}

void applyScriptDialog::retranslate()
{
    ui->retranslateUi(this);
}

void applyScriptDialog::initTexts()
{
    ui->applyScriptHeaderLabel->setText(
        tableText(TextSection::manageDeviceTabPaneWidget, "applyScriptHeaderLabel"));
    ui->chooseScriptLabel->setText(
        tableText(TextSection::manageDeviceTabPaneWidget, "chooseScriptLabel"));
    ui->applyScriptButton->setText(
        tableText(TextSection::manageDeviceTabPaneWidget, "applyScriptButton"));
    ui->cancelApplyScriptButton->setText(
        tableText(TextSection::manageDeviceTabPaneWidget, "cancelApplyScriptButton"));
}

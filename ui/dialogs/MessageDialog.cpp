#include "ui/dialogs/MessageDialog.h"

#include "app/base/TableText.h"
#include "ui_MessageDialog.h"

MessageDialog::MessageDialog(QWidget *parent) : FramelessDialog(parent), ui(new Ui_MessageDialog)
{
    ui->setupUi(this);
    makeFrameless();
    initTexts();
    dragBy(ui->messageDialogTitleLabel);
}

MessageDialog::~MessageDialog()
{
    delete ui;
}

void MessageDialog::setTitle(QString title)
{
    ui->messageDialogTitleLabel->setText(title);
}

void MessageDialog::setMessage(QString message)
{
    ui->dialogMessageLabel->setText(message);
}

void MessageDialog::setButtonText(QString text)
{
    ui->okButton->setText(text);
}

void MessageDialog::retranslate()
{
    ui->retranslateUi(this);
}

void MessageDialog::initTexts()
{
    ui->messageDialogTitleLabel->setText(
        tableText(TextSection::manageDeviceTabPaneWidget, "messageDialogTitleLabel"));
    ui->dialogMessageLabel->setText(
        tableText(TextSection::manageDeviceTabPaneWidget, "dialogMessageLabel"));
    ui->okButton->setText(tableText(TextSection::manageDeviceTabPaneWidget, "okButton"));
}

#include "ui/dialogs/LogoutWarningDialog.h"

#include "app/base/TableText.h"
#include "ui_LogoutWarningDialog.h"

LogoutWarningDialog::LogoutWarningDialog(QWidget *parent)
    : FramelessDialog(parent), ui(new Ui_LogoutWarningDialog)
{
    ui->setupUi(this);
    makeFrameless();
    initTexts();
    dragBy(ui->logoutDialogTitleLabel);
}

LogoutWarningDialog::~LogoutWarningDialog()
{
    delete ui;
}

void LogoutWarningDialog::setMessage(QString message)
{
    ui->logoutMessageLabel->setText(message);
}

void LogoutWarningDialog::setTexts(QString title, QString message, QString yesText, QString noText)
{
    ui->logoutDialogTitleLabel->setText(title);
    ui->logoutMessageLabel->setText(message);
    ui->yesButton->setText(yesText);
    ui->noButton->setText(noText);
}

void LogoutWarningDialog::retranslate()
{
    ui->retranslateUi(this);
}

void LogoutWarningDialog::initTexts()
{
    setTexts(tableText(TextSection::manageDeviceTabPaneWidget, "logoutDialogTitleLabel"),
             tableText(TextSection::manageDeviceTabPaneWidget, "logoutMessageLabel"),
             tableText(TextSection::manageDeviceTabPaneWidget, "yesButton"),
             tableText(TextSection::manageDeviceTabPaneWidget, "noButton"));
}

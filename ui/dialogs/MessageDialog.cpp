#include "ui/dialogs/MessageDialog.h"

#include "app/base/XmlInterface.h"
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
    XmlInterface *strings = XmlInterface::instance();
    ui->messageDialogTitleLabel->setText(strings->getValue(
        QStringLiteral("manageDeviceTabPaneWidget"), QStringLiteral("messageDialogTitleLabel")));
    ui->dialogMessageLabel->setText(strings->getValue(QStringLiteral("manageDeviceTabPaneWidget"),
                                                      QStringLiteral("dialogMessageLabel")));
    ui->okButton->setText(
        strings->getValue(QStringLiteral("manageDeviceTabPaneWidget"), QStringLiteral("okButton")));
}

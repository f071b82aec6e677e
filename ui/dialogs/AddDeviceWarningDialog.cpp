#include "ui/dialogs/AddDeviceWarningDialog.h"

#include "app/base/XmlInterface.h"
#include "ui_AddDeviceWarningDialog.h"

AddDeviceWarningDialog::AddDeviceWarningDialog(QWidget *parent)
    : FramelessDialog(parent), ui(new Ui_AddDeviceWarningDialog)
{
    ui->setupUi(this);
    makeFrameless();
    bringToFront();
    initTexts();
    dragBy(ui->addDeviceWarningTitleLabel);
    // Enter and Space continue: adding is not destructive.
    focusAfresh(ui->continueAddDeviceButton);
}

AddDeviceWarningDialog::~AddDeviceWarningDialog()
{
    delete ui;
}

void AddDeviceWarningDialog::setMessage(QString first, QString last, QString count,
                                        QString duration)
{
    const QString text = XmlInterface::instance()->getValue(
        QStringLiteral("manageDeviceTabPaneWidget"), QStringLiteral("addingDeviceMessageLabel"));
    ui->addingDeviceMessageLabel->setText(text.arg(first).arg(last).arg(count).arg(duration));
}

void AddDeviceWarningDialog::retranslate()
{
    ui->retranslateUi(this);
}

void AddDeviceWarningDialog::initTexts()
{
    XmlInterface *strings = XmlInterface::instance();
    ui->addDeviceWarningTitleLabel->setText(strings->getValue(
        QStringLiteral("manageDeviceTabPaneWidget"), QStringLiteral("addDeviceWarningTitleLabel")));
    ui->addingDeviceMessageLabel->setText(strings->getValue(
        QStringLiteral("manageDeviceTabPaneWidget"), QStringLiteral("addingDeviceMessageLabel")));
    ui->addingDeviceMessage1Label->setText(strings->getValue(
        QStringLiteral("manageDeviceTabPaneWidget"), QStringLiteral("addingDeviceMessage1Label")));
    ui->continueAddDeviceButton->setText(strings->getValue(
        QStringLiteral("manageDeviceTabPaneWidget"), QStringLiteral("continueAddDeviceButton")));
    ui->cancelAddDeviceWarningButton->setText(
        strings->getValue(QStringLiteral("manageDeviceTabPaneWidget"),
                          QStringLiteral("cancelAddDeviceWarningButton")));
}

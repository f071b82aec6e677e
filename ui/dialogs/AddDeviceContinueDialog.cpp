#include "ui/dialogs/AddDeviceContinueDialog.h"

#include "app/base/XmlInterface.h"
#include "ui_AddDeviceContinueDialog.h"

AddDeviceContinueDialog::AddDeviceContinueDialog(QWidget *parent)
    : FramelessDialog(parent), ui(new Ui_AddDeviceContinueDialog)
{
    ui->setupUi(this);
    makeFrameless();
    bringToFront();
    initTexts();
    dragBy(ui->addDeviceContinueTitleLabel);
    ui->cancelAddDeviceButton->setDefault(true);
    ui->cancelAddDeviceButton->setFocus(Qt::OtherFocusReason);
}

AddDeviceContinueDialog::~AddDeviceContinueDialog()
{
    delete ui;
}

void AddDeviceContinueDialog::updateProgress(QString progress)
{
    if (progress.isEmpty())
        return;
    const QStringList parts = progress.split(QLatin1Char('|'), Qt::KeepEmptyParts);
    const QString zero = QStringLiteral("0");
    const QString searched = parts.value(0, zero);
    const QString found = parts.value(1, zero);
    const QString notFound = parts.value(2, zero);
    XmlInterface *strings = XmlInterface::instance();
    ui->searchingForLabel->setText(strings
                                       ->getValue(QStringLiteral("manageDeviceTabPaneWidget"),
                                                  QStringLiteral("searchingForLabel"))
                                       .arg(searched, 0, QLatin1Char(' ')));
    ui->foundDeviceLabel->setText(strings
                                      ->getValue(QStringLiteral("manageDeviceTabPaneWidget"),
                                                 QStringLiteral("foundDeviceLabel"))
                                      .arg(found, 0, QLatin1Char(' ')));
    ui->notFoundDeviceLabel->setText(strings
                                         ->getValue(QStringLiteral("manageDeviceTabPaneWidget"),
                                                    QStringLiteral("notFoundDeviceLabel"))
                                         .arg(notFound, 0, QLatin1Char(' ')));
}

void AddDeviceContinueDialog::retranslate()
{
    ui->retranslateUi(this);
}

void AddDeviceContinueDialog::initTexts()
{
    XmlInterface *strings = XmlInterface::instance();
    ui->addDeviceContinueTitleLabel->setText(
        strings->getValue(QStringLiteral("manageDeviceTabPaneWidget"),
                          QStringLiteral("addDeviceContinueTitleLabel")));
    ui->searchingForLabel->setText(strings->getValue(QStringLiteral("manageDeviceTabPaneWidget"),
                                                     QStringLiteral("searchingForLabel")));
    ui->foundDeviceLabel->setText(strings->getValue(QStringLiteral("manageDeviceTabPaneWidget"),
                                                    QStringLiteral("foundDeviceLabel")));
    ui->notFoundDeviceLabel->setText(strings->getValue(QStringLiteral("manageDeviceTabPaneWidget"),
                                                       QStringLiteral("notFoundDeviceLabel")));
    ui->cancelAddDeviceButton->setText(strings->getValue(
        QStringLiteral("manageDeviceTabPaneWidget"), QStringLiteral("cancelAddDeviceButton")));
    ui->cancelAddDeviceButton->setToolTip(
        strings->getValue(QStringLiteral("ToolTip"), QStringLiteral("cancelAddDeviceButton")));
}

/*
 * Shows running counts for a manual add across several addresses: addresses searched, devices
 * found and addresses with no device. The owner passes updateProgress a pipe-separated text, and
 * each count is filled into its label's table text. Cancel starts as the default, focused button.
 */
#include "ui/dialogs/AddDeviceContinueDialog.h"

#include "app/base/TableText.h"
#include "ui_AddDeviceContinueDialog.h"

AddDeviceContinueDialog::AddDeviceContinueDialog(QWidget *parent)
    : FramelessDialog(parent), ui(new Ui_AddDeviceContinueDialog)
{
    ui->setupUi(this);
    makeFrameless();
    bringToFront();
    initTexts();
    dragBy(ui->addDeviceContinueTitleLabel);
    // Cancel is both default and focused, so Enter presses it rather than any other button.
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
    // KeepEmptyParts keeps each field at its position: "12||3" gives 12 searched, an empty found
    // count and 3 not found. Only a field that is missing entirely falls back to "0" through
    // value().
    const QStringList parts = progress.split(QLatin1Char('|'), Qt::KeepEmptyParts);
    const QString zero = QStringLiteral("0");
    const QString searched = parts.value(0, zero);
    const QString found = parts.value(1, zero);
    const QString notFound = parts.value(2, zero);
    // Each table text holds one placeholder, which arg fills with the count; a field width of 0
    // adds no padding.
    ui->searchingForLabel->setText(
        tableText(TextSection::manageDeviceTabPaneWidget, "searchingForLabel")
            .arg(searched, 0, QLatin1Char(' ')));
    ui->foundDeviceLabel->setText(
        tableText(TextSection::manageDeviceTabPaneWidget, "foundDeviceLabel")
            .arg(found, 0, QLatin1Char(' ')));
    ui->notFoundDeviceLabel->setText(
        tableText(TextSection::manageDeviceTabPaneWidget, "notFoundDeviceLabel")
            .arg(notFound, 0, QLatin1Char(' ')));
}

void AddDeviceContinueDialog::retranslate()
{
    ui->retranslateUi(this);
}

void AddDeviceContinueDialog::initTexts()
{
    ui->addDeviceContinueTitleLabel->setText(
        tableText(TextSection::manageDeviceTabPaneWidget, "addDeviceContinueTitleLabel"));
    // These are set before any progress arrives, so the labels show their table texts unfilled
    // until the first updateProgress call.
    ui->searchingForLabel->setText(
        tableText(TextSection::manageDeviceTabPaneWidget, "searchingForLabel"));
    ui->foundDeviceLabel->setText(
        tableText(TextSection::manageDeviceTabPaneWidget, "foundDeviceLabel"));
    ui->notFoundDeviceLabel->setText(
        tableText(TextSection::manageDeviceTabPaneWidget, "notFoundDeviceLabel"));
    ui->cancelAddDeviceButton->setText(
        tableText(TextSection::manageDeviceTabPaneWidget, "cancelAddDeviceButton"));
    ui->cancelAddDeviceButton->setToolTip(tableText(TextSection::ToolTip, "cancelAddDeviceButton"));
}

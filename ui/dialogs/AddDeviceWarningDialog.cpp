/*
 * Shows the confirmation asked before a manual add over several addresses and fills its message
 * from the string table. The constructor builds the form, makes it frameless and draggable by its
 * title, and focuses the continue button. setMessage then puts the range, count and duration into
 * the message template that initTexts left in the label.
 */
#include "ui/dialogs/AddDeviceWarningDialog.h"

#include "app/base/TableText.h"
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
    const QString text =
        tableText(TextSection::manageDeviceTabPaneWidget, "addingDeviceMessageLabel");
    // Each arg() fills the lowest-numbered marker still left, so first, last, count and duration
    // go to the markers in rising number order, wherever the table text places them.
    ui->addingDeviceMessageLabel->setText(text.arg(first).arg(last).arg(count).arg(duration));
}

void AddDeviceWarningDialog::retranslate()
{
    ui->retranslateUi(this);
}

void AddDeviceWarningDialog::initTexts()
{
    ui->addDeviceWarningTitleLabel->setText(
        tableText(TextSection::manageDeviceTabPaneWidget, "addDeviceWarningTitleLabel"));
    // This leaves the raw template with its markers in the label; setMessage has to run before the
    // dialog is shown.
    ui->addingDeviceMessageLabel->setText(
        tableText(TextSection::manageDeviceTabPaneWidget, "addingDeviceMessageLabel"));
    ui->addingDeviceMessage1Label->setText(
        tableText(TextSection::manageDeviceTabPaneWidget, "addingDeviceMessage1Label"));
    ui->continueAddDeviceButton->setText(
        tableText(TextSection::manageDeviceTabPaneWidget, "continueAddDeviceButton"));
    ui->cancelAddDeviceWarningButton->setText(
        tableText(TextSection::manageDeviceTabPaneWidget, "cancelAddDeviceWarningButton"));
}

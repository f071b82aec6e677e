#include "ui/dialogs/applyScriptDialog.h"

#include "app/base/XmlInterface.h"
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
    XmlInterface *strings = XmlInterface::instance();
    ui->applyScriptHeaderLabel->setText(strings->getValue(
        QStringLiteral("manageDeviceTabPaneWidget"), QStringLiteral("applyScriptHeaderLabel")));
    ui->chooseScriptLabel->setText(strings->getValue(QStringLiteral("manageDeviceTabPaneWidget"),
                                                     QStringLiteral("chooseScriptLabel")));
    ui->applyScriptButton->setText(strings->getValue(QStringLiteral("manageDeviceTabPaneWidget"),
                                                     QStringLiteral("applyScriptButton")));
    ui->cancelApplyScriptButton->setText(strings->getValue(
        QStringLiteral("manageDeviceTabPaneWidget"), QStringLiteral("cancelApplyScriptButton")));
}

#include "ui/dialogs/DeleteProjectDialog.h"

#include "app/base/XmlInterface.h"
#include "ui_DeleteProjectDialog.h"

DeleteProjectDialog::DeleteProjectDialog(QString projectName, QWidget *parent)
    : FramelessDialog(parent), projectName(projectName), ui(new Ui_DeleteProjectDialog)
{
    ui->setupUi(this);
    makeFrameless();
    activateWindow();
    initTexts();
    dragBy(ui->deleteProjectTitleLabel);
}

DeleteProjectDialog::~DeleteProjectDialog()
{
    delete ui;
}

void DeleteProjectDialog::retranslate()
{
    ui->retranslateUi(this);
}

void DeleteProjectDialog::initTexts()
{
    XmlInterface *strings = XmlInterface::instance();
    ui->deleteProjectTitleLabel->setText(strings->getValue(
        QStringLiteral("deleteProjectTitleLabel"), QStringLiteral("deleteProjectTitleLabel")));
    // The label is plain text, so a project name with "<" or "&" shows as typed.
    ui->deleteProjectMessage1Label->setText(
        strings
            ->getValue(QStringLiteral("deleteProjectTitleLabel"),
                       QStringLiteral("deleteProjectMessage1Label"))
            .arg(projectName));
    ui->deleteProjectMessage2Label->setText(strings->getValue(
        QStringLiteral("deleteProjectTitleLabel"), QStringLiteral("deleteProjectMessage2Label")));
    ui->deleteProjectButton->setText(strings->getValue(QStringLiteral("deleteProjectTitleLabel"),
                                                       QStringLiteral("deleteProjectButton")));
    ui->cancelDeletionButton->setText(strings->getValue(QStringLiteral("deleteProjectTitleLabel"),
                                                        QStringLiteral("cancelDeletionButton")));
}

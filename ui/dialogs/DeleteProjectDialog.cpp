#include "ui/dialogs/DeleteProjectDialog.h"

#include "app/base/TableText.h"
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
    ui->deleteProjectTitleLabel->setText(
        tableText(TextSection::deleteProjectTitleLabel, "deleteProjectTitleLabel"));
    // The label is plain text, so a project name with "<" or "&" shows as typed.
    ui->deleteProjectMessage1Label->setText(
        tableText(TextSection::deleteProjectTitleLabel, "deleteProjectMessage1Label")
            .arg(projectName));
    ui->deleteProjectMessage2Label->setText(
        tableText(TextSection::deleteProjectTitleLabel, "deleteProjectMessage2Label"));
    ui->deleteProjectButton->setText(
        tableText(TextSection::deleteProjectTitleLabel, "deleteProjectButton"));
    ui->cancelDeletionButton->setText(
        tableText(TextSection::deleteProjectTitleLabel, "cancelDeletionButton"));
}

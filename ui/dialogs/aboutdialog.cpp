#include "ui/dialogs/aboutdialog.h"

#include "app/base/TableText.h"
#include "ui_aboutdialog.h"

aboutdialog::aboutdialog(QWidget *parent) : FramelessDialog(parent), ui(new Ui_aboutdialog)
{
    ui->setupUi(this);
    makeFrameless();
    bringToFront();
    initTexts();
    dragBy(ui->aboutVexaTitleLabel);
    ui->updateVersionLabel->hide();
    ui->updateVersionText->hide();
    focusAfresh(ui->aboutVexaCloseButton);
}

aboutdialog::~aboutdialog()
{
    delete ui;
}

QString aboutdialog::shownVersion(const QString &version)
{
    const int lastDot = version.lastIndexOf(QLatin1Char('.'));
    return lastDot < 0 ? version : version.left(lastDot);
}

void aboutdialog::retranslate()
{
    ui->retranslateUi(this);
}

void aboutdialog::initTexts()
{
    ui->aboutVexaTitleLabel->setText(
        tableText(TextSection::aboutVexaTitleLabel, "aboutVexaTitleLabel"));
    ui->baseVersionLabel->setText(tableText(TextSection::aboutVexaTitleLabel, "baseVersionLabel"));
    ui->aboutVexaCloseButton->setText(
        tableText(TextSection::aboutVexaTitleLabel, "aboutVexaCloseButton"));
    ui->updateVersionLabel->setText(
        tableText(TextSection::aboutVexaTitleLabel, "updateVersionLabel"));
    const QString version =
        shownVersion(tableText(TextSection::aboutVexaTitleLabel, "updateVersionText"));
    ui->baseVersionText->setText(version);
    ui->updateVersionText->setText(version);
}

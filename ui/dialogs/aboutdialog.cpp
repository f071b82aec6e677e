#include "ui/dialogs/aboutdialog.h"

#include "app/base/XmlInterface.h"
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
    XmlInterface *strings = XmlInterface::instance();
    ui->aboutVexaTitleLabel->setText(strings->getValue(QStringLiteral("aboutVexaTitleLabel"),
                                                       QStringLiteral("aboutVexaTitleLabel")));
    ui->baseVersionLabel->setText(strings->getValue(QStringLiteral("aboutVexaTitleLabel"),
                                                    QStringLiteral("baseVersionLabel")));
    ui->aboutVexaCloseButton->setText(strings->getValue(QStringLiteral("aboutVexaTitleLabel"),
                                                        QStringLiteral("aboutVexaCloseButton")));
    ui->updateVersionLabel->setText(strings->getValue(QStringLiteral("aboutVexaTitleLabel"),
                                                      QStringLiteral("updateVersionLabel")));
    const QString version = shownVersion(strings->getValue(QStringLiteral("aboutVexaTitleLabel"),
                                                           QStringLiteral("updateVersionText")));
    ui->baseVersionText->setText(version);
    ui->updateVersionText->setText(version);
}

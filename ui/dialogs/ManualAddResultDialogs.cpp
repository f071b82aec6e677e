#include "ui/dialogs/ManualAddResultDialogs.h"

#include "app/base/XmlInterface.h"
#include "ui_AddDeviceResponseDialog.h"
#include "ui_NoDeviceResponseDialog.h"

namespace {
// Fields 2 and 3 of the summary into the range text's markers, in that order.
QString rangeText(const QString &text, const QStringList &summary)
{
    return text.arg(summary.value(1), 0, QLatin1Char(' '))
        .arg(summary.value(2), 0, QLatin1Char(' '));
}

QStringList summaryFields(const QString &summary)
{
    return summary.split(QLatin1Char('|'), Qt::KeepEmptyParts);
}
} // namespace

AddDeviceResponseDialog::AddDeviceResponseDialog(QWidget *parent)
    : FramelessDialog(parent), ui(new Ui_AddDeviceResponseDialog)
{
    ui->setupUi(this);
    makeFrameless();
    bringToFront();
    initTexts();
    dragBy(ui->addDeviceResponseTitleLabel);
    focusAfresh(ui->closeAddDeviceResponseButton);
}

AddDeviceResponseDialog::~AddDeviceResponseDialog()
{
    delete ui;
}

void AddDeviceResponseDialog::setResult(QString summary)
{
    XmlInterface *strings = XmlInterface::instance();
    if (summary.isEmpty()) {
        ui->multipleAddDeviceResponseLabel->setText(strings->getValue(
            QStringLiteral("addDeviceResponseTitleLabel"), QStringLiteral("errorMessage")));
        return;
    }
    const QStringList fields = summaryFields(summary);
    ui->ipAddressRangeLabel->setText(
        rangeText(strings->getValue(QStringLiteral("addDeviceResponseTitleLabel"),
                                    QStringLiteral("ipAddressRangeLabel")),
                  fields));
    // One device found is told in the singular: the title, the count line and
    // the line under the range.
    const bool one = fields.value(0).trimmed() == QLatin1String("1");
    if (one)
        ui->addDeviceResponseTitleLabel->setText(
            strings->getValue(QStringLiteral("addDeviceResponseTitleLabel"),
                              QStringLiteral("singleaddDeviceResponseTitleLabel")));
    ui->multipleAddDeviceResponseLabel->setText(
        strings
            ->getValue(QStringLiteral("addDeviceResponseTitleLabel"),
                       one ? QStringLiteral("singlemultipleAddDeviceResponseLabel")
                           : QStringLiteral("multipleAddDeviceResponseLabel"))
            .arg(fields.value(0), 0, QLatin1Char(' ')));
    ui->message1Label->setText(strings->getValue(QStringLiteral("addDeviceResponseTitleLabel"),
                                                 one ? QStringLiteral("singlemessage1Label")
                                                     : QStringLiteral("message1Label")));
}

void AddDeviceResponseDialog::retranslate()
{
    ui->retranslateUi(this);
}

void AddDeviceResponseDialog::initTexts()
{
    XmlInterface *strings = XmlInterface::instance();
    ui->addDeviceResponseTitleLabel->setText(
        strings->getValue(QStringLiteral("addDeviceResponseTitleLabel"),
                          QStringLiteral("addDeviceResponseTitleLabel")));
    ui->multipleAddDeviceResponseLabel->setText(
        strings
            ->getValue(QStringLiteral("addDeviceResponseTitleLabel"),
                       QStringLiteral("multipleAddDeviceResponseLabel"))
            .arg(0));
    ui->ipAddressRangeLabel->setText(strings
                                         ->getValue(QStringLiteral("addDeviceResponseTitleLabel"),
                                                    QStringLiteral("ipAddressRangeLabel"))
                                         .arg(0)
                                         .arg(0));
    ui->message1Label->setText(strings->getValue(QStringLiteral("addDeviceResponseTitleLabel"),
                                                 QStringLiteral("message1Label")));
    ui->message2Label->setText(strings->getValue(QStringLiteral("addDeviceResponseTitleLabel"),
                                                 QStringLiteral("message2Label")));
    ui->closeAddDeviceResponseButton->setText(
        strings->getValue(QStringLiteral("addDeviceResponseTitleLabel"),
                          QStringLiteral("closeAddDeviceResponseButton")));
}

NoDeviceResponseDialog::NoDeviceResponseDialog(QWidget *parent)
    : FramelessDialog(parent), ui(new Ui_NoDeviceResponseDialog)
{
    ui->setupUi(this);
    makeFrameless();
    bringToFront();
    initTexts();
    dragBy(ui->noDeviceResponseTitleLabel);
    focusAfresh(ui->closeNoDeviceResponseButton);
}

NoDeviceResponseDialog::~NoDeviceResponseDialog()
{
    delete ui;
}

void NoDeviceResponseDialog::setResult(QString summary)
{
    XmlInterface *strings = XmlInterface::instance();
    if (summary.isEmpty()) {
        // A failed run has no range to show.
        ui->noDeviceResponseLabel->setText(strings->getValue(
            QStringLiteral("noDeviceResponseTitleLabel"), QStringLiteral("errorMessage")));
        ui->ipAddressRangeLabel->clear();
        ui->ipAddressRangeLabel->hide();
        return;
    }
    ui->ipAddressRangeLabel->setText(
        rangeText(strings->getValue(QStringLiteral("noDeviceResponseTitleLabel"),
                                    QStringLiteral("ipAddressRangeLabel")),
                  summaryFields(summary)));
    ui->noDeviceResponseLabel->setText(strings->getValue(
        QStringLiteral("noDeviceResponseTitleLabel"), QStringLiteral("noDeviceResponseLabel")));
}

void NoDeviceResponseDialog::retranslate()
{
    ui->retranslateUi(this);
}

void NoDeviceResponseDialog::initTexts()
{
    XmlInterface *strings = XmlInterface::instance();
    ui->noDeviceResponseTitleLabel->setText(
        strings->getValue(QStringLiteral("noDeviceResponseTitleLabel"),
                          QStringLiteral("noDeviceResponseTitleLabel")));
    ui->noDeviceResponseLabel->setText(strings->getValue(
        QStringLiteral("noDeviceResponseTitleLabel"), QStringLiteral("noDeviceResponseLabel")));
    ui->ipAddressRangeLabel->setText(strings
                                         ->getValue(QStringLiteral("noDeviceResponseTitleLabel"),
                                                    QStringLiteral("ipAddressRangeLabel"))
                                         .arg(0)
                                         .arg(0));
    ui->message1Label->setText(strings->getValue(QStringLiteral("noDeviceResponseTitleLabel"),
                                                 QStringLiteral("message1Label")));
    ui->closeNoDeviceResponseButton->setText(
        strings->getValue(QStringLiteral("noDeviceResponseTitleLabel"),
                          QStringLiteral("closeNoDeviceResponseButton")));
}

bool ManualAddResult::foundDevices(const QString &summary)
{
    return summaryFields(summary).value(0).toInt(nullptr, 10) != 0;
}

std::unique_ptr<FramelessDialog> ManualAddResult::makeDialog(const QString &summary,
                                                             QWidget *parent)
{
    if (foundDevices(summary)) {
        auto dialog = std::make_unique<AddDeviceResponseDialog>(parent);
        dialog->setResult(summary);
        return dialog;
    }
    auto dialog = std::make_unique<NoDeviceResponseDialog>(parent);
    dialog->setResult(summary);
    return dialog;
}

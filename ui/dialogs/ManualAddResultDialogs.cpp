#include "ui/dialogs/ManualAddResultDialogs.h"

#include "app/base/TableText.h"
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
    if (summary.isEmpty()) {
        ui->multipleAddDeviceResponseLabel->setText(
            tableText(TextSection::addDeviceResponseTitleLabel, "errorMessage"));
        return;
    }
    const QStringList fields = summaryFields(summary);
    ui->ipAddressRangeLabel->setText(rangeText(
        tableText(TextSection::addDeviceResponseTitleLabel, "ipAddressRangeLabel"), fields));
    // One device found is told in the singular: the title, the count line and
    // the line under the range.
    const bool one = fields.value(0).trimmed() == QLatin1String("1");
    if (one)
        ui->addDeviceResponseTitleLabel->setText(tableText(TextSection::addDeviceResponseTitleLabel,
                                                           "singleaddDeviceResponseTitleLabel"));
    ui->multipleAddDeviceResponseLabel->setText(
        (one ? tableText(TextSection::addDeviceResponseTitleLabel,
                         "singlemultipleAddDeviceResponseLabel")
             : tableText(TextSection::addDeviceResponseTitleLabel,
                         "multipleAddDeviceResponseLabel"))
            .arg(fields.value(0), 0, QLatin1Char(' ')));
    ui->message1Label->setText(
        (one ? tableText(TextSection::addDeviceResponseTitleLabel, "singlemessage1Label")
             : tableText(TextSection::addDeviceResponseTitleLabel, "message1Label")));
}

void AddDeviceResponseDialog::retranslate()
{
    ui->retranslateUi(this);
}

void AddDeviceResponseDialog::initTexts()
{
    ui->addDeviceResponseTitleLabel->setText(
        tableText(TextSection::addDeviceResponseTitleLabel, "addDeviceResponseTitleLabel"));
    ui->multipleAddDeviceResponseLabel->setText(
        tableText(TextSection::addDeviceResponseTitleLabel, "multipleAddDeviceResponseLabel")
            .arg(0));
    ui->ipAddressRangeLabel->setText(
        tableText(TextSection::addDeviceResponseTitleLabel, "ipAddressRangeLabel").arg(0).arg(0));
    ui->message1Label->setText(
        tableText(TextSection::addDeviceResponseTitleLabel, "message1Label"));
    ui->message2Label->setText(
        tableText(TextSection::addDeviceResponseTitleLabel, "message2Label"));
    ui->closeAddDeviceResponseButton->setText(
        tableText(TextSection::addDeviceResponseTitleLabel, "closeAddDeviceResponseButton"));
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
    if (summary.isEmpty()) {
        // A failed run has no range to show.
        ui->noDeviceResponseLabel->setText(
            tableText(TextSection::noDeviceResponseTitleLabel, "errorMessage"));
        ui->ipAddressRangeLabel->clear();
        ui->ipAddressRangeLabel->hide();
        return;
    }
    ui->ipAddressRangeLabel->setText(
        rangeText(tableText(TextSection::noDeviceResponseTitleLabel, "ipAddressRangeLabel"),
                  summaryFields(summary)));
    ui->noDeviceResponseLabel->setText(
        tableText(TextSection::noDeviceResponseTitleLabel, "noDeviceResponseLabel"));
}

void NoDeviceResponseDialog::retranslate()
{
    ui->retranslateUi(this);
}

void NoDeviceResponseDialog::initTexts()
{
    ui->noDeviceResponseTitleLabel->setText(
        tableText(TextSection::noDeviceResponseTitleLabel, "noDeviceResponseTitleLabel"));
    ui->noDeviceResponseLabel->setText(
        tableText(TextSection::noDeviceResponseTitleLabel, "noDeviceResponseLabel"));
    ui->ipAddressRangeLabel->setText(
        tableText(TextSection::noDeviceResponseTitleLabel, "ipAddressRangeLabel").arg(0).arg(0));
    ui->message1Label->setText(tableText(TextSection::noDeviceResponseTitleLabel, "message1Label"));
    ui->closeNoDeviceResponseButton->setText(
        tableText(TextSection::noDeviceResponseTitleLabel, "closeNoDeviceResponseButton"));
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

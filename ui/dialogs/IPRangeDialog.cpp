#include "ui/dialogs/IPRangeDialog.h"

#include "app/base/IPAddressParser.h"
#include "app/base/TableText.h"
#include "request/Controller.h"
#include "request/command/Command.h"
#include "ui/dialogs/IPV4Validator.h"
#include "ui/dialogs/MaskedAddressField.h"
#include "ui_IPRangeDialog.h"

IPRangeDialog::IPRangeDialog(Controller *controller, QWidget *parent)
    : FramelessDialog(parent), ui(new Ui_IPRangeDialog), controller(controller)
{
    ui->setupUi(this);
    makeFrameless();
    initTexts();
    dragBy(ui->ipRangeTitleLabel);
    for (QLineEdit *field : {ui->firstIPAddressText, ui->secondIPAddressText}) {
        field->setValidator(new IPV4Validator(3, this));
        field->installEventFilter(this);
        // An empty masked field puts its cursor after the blanks, where typing
        // does nothing: start at the first octet.
        field->setCursorPosition(0);
    }
    ui->ipRangeButton->setEnabled(false);
}

IPRangeDialog::~IPRangeDialog()
{
    delete ui;
}

void IPRangeDialog::setDevices(QMap<int, QString> devices)
{
    deviceCount = int(devices.size());
    if (deviceCount > 1)
        ui->ipRangeButton->setText(
            tableText(TextSection::manageDeviceTabPaneWidget, "ipRangeButtonMultiple"));
    this->devices = devices;
}

QString IPRangeDialog::rangeParameters() const
{
    // An IPv4 address has at most 15 characters; more means several.
    const QString first = foundAddresses.size() <= 15
                              ? foundAddresses
                              : foundAddresses.split(QLatin1Char('|')).first();
    return QStringList{first, singleDeviceId, ui->firstIPAddressText->text(),
                       ui->secondIPAddressText->text()}
        .join(QLatin1Char('|'));
}

QString IPRangeDialog::deviceRowList() const
{
    return deviceRows(deviceCount).join(QLatin1Char('|'));
}

QMap<QString, QString> IPRangeDialog::assignedAddresses() const
{
    return assignments;
}

QString IPRangeDialog::assignmentList() const
{
    return partialDeviceRows;
}

bool IPRangeDialog::isCancelledWithAssignments() const
{
    return cancelledWithAssignments;
}

QStringList IPRangeDialog::deviceIds(int count) const
{
    return devices.values().mid(0, count);
}

QStringList IPRangeDialog::deviceRows(int count) const
{
    QStringList rows;
    for (int row : devices.keys().mid(0, count))
        rows << QString::number(row);
    return rows;
}

void IPRangeDialog::mirrorRange(const QString &edited, QLineEdit *other)
{
    MaskedAddressField::copyLeadingOctets(edited, other, 3);
    ui->ipRangeButton->setEnabled(MaskedAddressField::rangeComplete(
        edited.split(QLatin1Char('.')), other->text().split(QLatin1Char('.'))));
    ui->statusMessagelabel->clear();
}

void IPRangeDialog::on_firstIPAddressText_textEdited(QString text)
{
    mirrorRange(text, ui->secondIPAddressText);
}

void IPRangeDialog::on_secondIPAddressText_textEdited(QString text)
{
    mirrorRange(text, ui->firstIPAddressText);
}

bool IPRangeDialog::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == ui->firstIPAddressText || watched == ui->secondIPAddressText) &&
        MaskedAddressField::handleInput(static_cast<QLineEdit *>(watched), event))
        return true;
    return FramelessDialog::eventFilter(watched, event);
}

void IPRangeDialog::setBusy(bool on)
{
    busy = on;
    startSpinner();
    // The sweep blocks the event loop: paint the spinner's frame first.
    repaint();
}

void IPRangeDialog::on_ipRangeButton_clicked()
{
    const IPAddressParser parser;
    const QStringList range = parser
                                  .toRange(ui->firstIPAddressText->text() + QLatin1Char('|') +
                                           ui->secondIPAddressText->text())
                                  .split(QLatin1Char('|'));
    const QString first = parser.normalize(range.value(0));
    const QString last = parser.normalize(range.value(1));
    if (first.isEmpty()) {
        ui->statusMessagelabel->setText(
            tableText(TextSection::manageDeviceTabPaneWidget, "invalidAddressRange"));
        return;
    }
    // A new search replaces an earlier partial result: Cancel must not assign
    // addresses that belong to another range.
    partialAddressText.clear();
    partialDeviceIds.clear();
    partialDeviceRows.clear();

    setBusy(true);
    ui->statusMessagelabel->clear();
    const Command sweep = controller->getFreeIPList(first, last, uint(deviceCount));
    if (sweep.errorInfo().code() != 0) {
        // The sweep did not run: say why, rather than call the range full.
        setBusy(false);
        ui->statusMessagelabel->setText(sweep.errorInfo().description());
        return;
    }
    const QString free = sweep.result();
    const QStringList found =
        free.isEmpty() ? QStringList() : free.split(QLatin1Char('|'), Qt::KeepEmptyParts);
    const int n = int(found.size());

    if (deviceCount == 1) {
        if (free.isEmpty()) {
            setBusy(false);
            ui->statusMessagelabel->setText(
                tableText(TextSection::manageDeviceTabPaneWidget, "noAddressFound"));
            return;
        }
        foundAddresses = free;
        singleDeviceId = devices.first();
        accept();
        return;
    }
    if (n > 0 && n < deviceCount) {
        setBusy(false);
        showPartialResult(found);
        return;
    }
    if (n >= deviceCount) {
        assign(found.mid(0, deviceCount));
        accept();
        return;
    }
    setBusy(false);
    ui->statusMessagelabel->setText(
        tableText(TextSection::manageDeviceTabPaneWidget, "noAddressFound"));
}

void IPRangeDialog::assign(const QStringList &addresses)
{
    assignedAddressText = addresses.join(QLatin1Char('|'));
    assignments.clear();
    if (!assignedAddressText.isEmpty())
        assignments.insert(deviceIds(deviceCount).join(QLatin1Char('|')), assignedAddressText);
}

void IPRangeDialog::showPartialResult(const QStringList &found)
{
    const int n = int(found.size());
    const QString text = n == 1
                             ? tableText(TextSection::manageDeviceTabPaneWidget, "oneAddressFound")
                             : tableText(TextSection::manageDeviceTabPaneWidget, "fewAddressFound");
    const QStringList lines = text.split(QLatin1Char('|'), Qt::KeepEmptyParts);
    ui->ipRangeButton->setEnabled(false);
    ui->statusMessagelabel->setText(
        (lines.value(0) + QLatin1Char('\n') + lines.value(1)).arg(n, 0, 10, QLatin1Char(' ')));
    partialAddressText = found.join(QLatin1Char('|'));
    partialDeviceIds = deviceIds(n).join(QLatin1Char('|'));
    partialDeviceRows = deviceRows(n).join(QLatin1Char('|'));
}

void IPRangeDialog::on_cancelButton_clicked()
{
    if (deviceCount <= 1 || partialAddressText.isEmpty())
        return;
    cancelledWithAssignments = true;
    if (!partialDeviceIds.isEmpty()) {
        assignments.clear();
        assignments.insert(partialDeviceIds, partialAddressText);
    }
}

void IPRangeDialog::startSpinner()
{
    turnSpinner(ui->iconLabel, spinnerMovie, busy);
    ui->statusMessagelabel->clear();
}

void IPRangeDialog::retranslate()
{
    ui->retranslateUi(this);
}

void IPRangeDialog::initTexts()
{
    ui->ipRangeTitleLabel->setText(
        tableText(TextSection::manageDeviceTabPaneWidget, "ipRangeTitleLabel"));
    ui->dialogMessageLabel->setText(
        tableText(TextSection::manageDeviceTabPaneWidget, "ipRangedialogMessageLabel"));
    ui->ipRangeLabel->setText(tableText(TextSection::manageDeviceTabPaneWidget, "ipRangeLabel"));
    ui->ipRangeButton->setText(tableText(TextSection::manageDeviceTabPaneWidget, "ipRangeButton"));
    ui->cancelButton->setText(tableText(TextSection::manageDeviceTabPaneWidget, "cancelButton"));
}

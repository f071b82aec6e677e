/*
 * Lets the user add a device by one IPv4 address, by a MAC address or by an address range. Radio
 * buttons pick the mode. An event filter on the fields switches the mode on focus or click and
 * routes input to MaskedAddressField, while textChanged slots keep Add enabled only for complete
 * input. Add turns every mode into a "first|last" text: equal ends are added at once, with
 * credential prompts as needed, and any other range goes through a warning dialog that closes this
 * one as Accepted. setBusy locks the inputs and blocks reject() during each blocking call.
 */
#include "ui/dialogs/AddDeviceDialog.h"

#include "app/base/IPAddressParser.h"
#include "app/base/LocalNetwork.h"
#include "app/base/TableText.h"
#include "app/services/GeneralUtilities.h"
#include "request/Controller.h"
#include "request/command/Command.h"
#include "request/command/DeviceIdentity.h"
#include "request/command/Enumerations.h"
#include "ui/dialogs/AddDeviceAuthenticateDialog.h"
#include "ui/dialogs/AddDeviceWarningDialog.h"
#include "ui/dialogs/IPV4Validator.h"
#include "ui/dialogs/MaskedAddressField.h"
#include "ui_AddDeviceDialog.h"

#include <QEventLoop>
#include <QMouseEvent>
#include <QScopedValueRollback>
#include <QThread>

namespace {
// A device answers "credentials needed" with one of these.
bool demandsCredentials(int code)
{
    // addSingleDevice keeps prompting for credentials as long as the add result carries either of
    // these codes.
    return code == 204 || code == 401;
}

bool noEmptyPart(const QStringList &parts)
{
    for (const QString &part : parts)
        if (part.isEmpty())
            return false;
    return true;
}

// The last octet names a host: "*", or a number other than 0 and 255.
bool lastOctetValid(const QStringList &parts)
{
    const QString last = parts.value(parts.size() - 1);
    if (last == QLatin1String("*"))
        return true;
    const int value = last.toInt(nullptr, 10);
    return value != 0 && value != 255;
}

// a.b.*.d stands for a.b.*.*.
QString widenThirdOctetWildcard(const QString &address)
{
    QStringList parts = address.split(QLatin1Char('.'));
    // Only a wildcard in the third octet widens: "10.1.*.5" becomes "10.1.*.*", while "10.1.2.*"
    // is left unchanged.
    if (parts.size() > 3 && parts[2] == QLatin1String("*"))
        parts[3] = QStringLiteral("*");
    return parts.join(QLatin1Char('.'));
}

QString normalizedRange(const QString &range)
{
    const IPAddressParser parser;
    const QStringList halves = range.split(QLatin1Char('|'));
    // A text without '|' gives an empty second half, which is still normalised and joined, so the
    // result always contains a '|'.
    return parser.normalize(halves.value(0)) + QLatin1Char('|') + parser.normalize(halves.value(1));
}
} // namespace

AddDeviceDialog::AddDeviceDialog(Controller *controller, QWidget *parent)
    : FramelessDialog(parent), ui(new Ui_AddDeviceDialog), controller(controller)
{
    ui->setupUi(this);
    makeFrameless();
    initTexts();
    dragBy(ui->addDeviceTitleLabel);
    // Only the three IPv4 fields get a validator; the MAC field has none.
    for (QLineEdit *field : {ui->startIPAddressText, ui->endIPAddressText, ui->ipAddressText})
        field->setValidator(new IPV4Validator(2, this));
    for (QLineEdit *field :
         {ui->startIPAddressText, ui->endIPAddressText, ui->ipAddressText, ui->macAddressText})
        field->installEventFilter(this);
    // With NoFocus, tabbing skips the radios, and focus stays on the fields, where the FocusIn
    // handling in eventFilter picks the mode.
    for (QRadioButton *radio : {ui->ipAddressRadioBtn, ui->macRadioBtn, ui->ipRangeRadioBtn})
        radio->setFocusPolicy(Qt::NoFocus);
    ui->ipAddressRadioBtn->setChecked(true);
    // setChecked does not emit clicked, so the slot is called directly to clear the other fields,
    // focus the address field and set the state of Add.
    on_ipAddressRadioBtn_clicked(true);
}

AddDeviceDialog::~AddDeviceDialog()
{
    delete ui;
}

QString AddDeviceDialog::addressRange() const
{
    return addressRangeText;
}

QString AddDeviceDialog::initialProgress() const
{
    return QString::number(addressCount) + QStringLiteral("|0|0");
}

bool AddDeviceDialog::isAddRequested() const
{
    return addRequested;
}

void AddDeviceDialog::reject()
{
    // During a blocking call, Escape and close do nothing, so the dialog cannot close while the
    // call runs.
    if (busy)
        return;
    FramelessDialog::reject();
}

// --- modes -----------------------------------------------------------------

void AddDeviceDialog::clearMessages()
{
    ui->inValidAddressLabel->clear();
    ui->failureIconLabel->setEnabled(false);
}

void AddDeviceDialog::selectSingleMode(QLineEdit *field, const QList<QLineEdit *> &others,
                                       QChar separator)
{
    // selectingMode stops eventFilter from clicking the mode again when focus moves into the field
    // below; the rollback restores the flag on return.
    QScopedValueRollback<bool> guard(selectingMode, true);
    for (QLineEdit *other : others)
        other->clear();
    clearMessages();
    field->setFocus(Qt::OtherFocusReason);
    field->setCursorPosition(0);
    // Uses the same rule as typing, so for example "aa:bb::dd" leaves Add disabled.
    ui->addDeviceButton->setEnabled(noEmptyPart(field->text().split(separator)));
}

void AddDeviceDialog::on_ipAddressRadioBtn_clicked(bool)
{
    selectSingleMode(ui->ipAddressText,
                     {ui->macAddressText, ui->startIPAddressText, ui->endIPAddressText},
                     QLatin1Char('.'));
}

void AddDeviceDialog::on_macRadioBtn_clicked(bool)
{
    selectSingleMode(ui->macAddressText,
                     {ui->ipAddressText, ui->startIPAddressText, ui->endIPAddressText},
                     QLatin1Char(':'));
}

void AddDeviceDialog::on_ipRangeRadioBtn_clicked(bool)
{
    QScopedValueRollback<bool> guard(selectingMode, true);
    ui->ipAddressText->clear();
    ui->macAddressText->clear();
    clearMessages();
    // If focus is already on the end field, it stays there; otherwise the start field takes focus.
    if (!ui->endIPAddressText->hasFocus()) {
        ui->startIPAddressText->setFocus(Qt::OtherFocusReason);
        ui->startIPAddressText->setCursorPosition(0);
    }
    // The same rule as while typing: both ends complete.
    ui->addDeviceButton->setEnabled(
        MaskedAddressField::rangeComplete(ui->startIPAddressText->text().split(QLatin1Char('.')),
                                          ui->endIPAddressText->text().split(QLatin1Char('.'))));
}

// --- fields ----------------------------------------------------------------

void AddDeviceDialog::on_ipAddressText_textChanged(QString ipAddress)
{
    ui->addDeviceButton->setEnabled(noEmptyPart(ipAddress.split(QLatin1Char('.'))));
    clearMessages();
}

void AddDeviceDialog::on_macAddressText_textChanged(QString macAddress)
{
    ui->addDeviceButton->setEnabled(noEmptyPart(macAddress.split(QLatin1Char(':'))));
    clearMessages();
}

void AddDeviceDialog::mirrorRange(const QString &edited, QLineEdit *other)
{
    // The edit passes to the other end first, so the check below reads that end's updated text.
    MaskedAddressField::copyLeadingOctets(edited, other, 2);
    ui->addDeviceButton->setEnabled(MaskedAddressField::rangeComplete(
        edited.split(QLatin1Char('.')), other->text().split(QLatin1Char('.'))));
    clearMessages();
}

void AddDeviceDialog::on_startIPAddressText_textChanged(QString startIPRange)
{
    mirrorRange(startIPRange, ui->endIPAddressText);
}

void AddDeviceDialog::on_endIPAddressText_textChanged(QString endIPRange)
{
    mirrorRange(endIPRange, ui->startIPAddressText);
}

QRadioButton *AddDeviceDialog::modeButtonFor(QObject *field) const
{
    if (field == ui->ipAddressText)
        return ui->ipAddressRadioBtn;
    if (field == ui->macAddressText)
        return ui->macRadioBtn;
    if (field == ui->startIPAddressText || field == ui->endIPAddressText)
        return ui->ipRangeRadioBtn;
    return nullptr;
}

bool AddDeviceDialog::eventFilter(QObject *watched, QEvent *event)
{
    // Only the four fields map to a mode button; any other watched object goes straight to the
    // base filter.
    if (QRadioButton *mode = modeButtonFor(watched)) {
        auto *field = static_cast<QLineEdit *>(watched);
        // The MAC field gets no key handling here, only its own mouse-click handler.
        const bool addressField = field != ui->macAddressText;
        switch (event->type()) {
        case QEvent::FocusIn:
            // A focus change made by the code itself, or one made during a blocking call, must not
            // click the mode, because selecting a mode moves focus and would trigger itself again.
            if (!busy && !selectingMode)
                mode->click();
            break;
        case QEvent::KeyPress:
            if (addressField && MaskedAddressField::handleInput(field, event))
                return true;
            break;
        case QEvent::MouseButtonPress:
            // Clicking a field that has no focus selects that field's mode before the click itself
            // is handled.
            if (!busy && !field->hasFocus())
                mode->click();
            // A true result means the handler used the event, and returning true keeps the event
            // from reaching the field.
            if (addressField ? MaskedAddressField::handleInput(field, event)
                             : MaskedAddressField::handleMacMouseClick(
                                   field, static_cast<QMouseEvent *>(event)))
                return true;
            break;
        default:
            break;
        }
    }
    return FramelessDialog::eventFilter(watched, event);
}

// --- the add button ----------------------------------------------------------

void AddDeviceDialog::showInvalid(const QString &text)
{
    ui->inValidAddressLabel->setText(text);
    ui->failureIconLabel->setEnabled(true);
}

void AddDeviceDialog::showMacError(const QString &text, const QString &macAddress)
{
    // Builds a command that carries only the MAC and an error so the error log records the
    // rejected MAC, then shows the same text in the dialog.
    DeviceInfo info;
    info.setMacAddress(macAddress);
    DeviceRecord record;
    record.setDeviceInfo(info);
    ErrorInfo error;
    error.setCode(ErrorCode::InvalidArgument);
    error.setModuleTypeId(ModuleType::Processing);
    error.setErrorDateTime(currentTimeStamp());
    error.setDescription(text);
    Command command;
    command.setDeviceRecord(record);
    command.setErrorInfo(error);
    Controller::insertErrorLog(command);
    showInvalid(text);
}

void AddDeviceDialog::on_addDeviceButton_clicked()
{
    if (busy)
        return;
    ui->failureIconLabel->setEnabled(false);
    const IPAddressParser parser;
    QString invalidText;

    if (ui->ipAddressRadioBtn->isChecked()) {
        invalidText = tableText(TextSection::manageDeviceTabPaneWidget, "invalidIPAddress");
        // Widens a third-octet wildcard and checks the parts, then parser.toRange gives the
        // "first|last" text that the end of this method splits.
        addressRangeText = widenThirdOctetWildcard(ui->ipAddressText->text());
        const QStringList parts = addressRangeText.split(QLatin1Char('.'));
        if (!noEmptyPart(parts) || !lastOctetValid(parts))
            return showInvalid(invalidText);
        addressRangeText = normalizedRange(parser.toRange(addressRangeText));
    } else if (ui->macRadioBtn->isChecked()) {
        invalidText = tableText(TextSection::manageDeviceTabPaneWidget, "invalidMACAddress");
        const QString mac = ui->macAddressText->text();
        const QString wanted = LocalNetwork::normalisedMac(mac);
        // A pair typed half is no MAC address; nothing to look up or log.
        if (wanted.isEmpty())
            return showInvalid(invalidText);
        // All zero, broadcast or multicast: no single device has it, so no
        // row and no neighbour entry may be taken for the device meant.
        if (DeviceIdentity::comparedMac(mac).isEmpty())
            return showMacError(tableText(TextSection::ControllerModule, "MacAddrNoDevice")
                                    .arg(mac, 0, QLatin1Char(' ')),
                                mac);
        // The stored MACs come as one '|'-joined text, and each entry is normalised the same way
        // as the typed MAC before comparing.
        const QString known = controller->getMACAddressList().result();
        if (!known.isEmpty()) {
            for (const QString &stored : known.split(QLatin1Char('|'))) {
                if (LocalNetwork::normalisedMac(stored) == wanted)
                    return showMacError(tableText(TextSection::ControllerModule, "DeviceMacExist")
                                            .arg(mac, 0, QLatin1Char(' ')),
                                        mac);
            }
        }
        // Busy stays on across the lookup, so the inputs and reject() remain locked while
        // findIpForMac runs its event loop.
        setBusy(true);
        const QString address = findIpForMac(mac);
        setBusy(false);
        const QStringList parts = address.split(QLatin1Char('.'));
        // An empty result splits into one empty part and fails, and a found address ending in 0 or
        // 255 fails as well.
        if (!noEmptyPart(parts) || !lastOctetValid(parts))
            return showMacError(tableText(TextSection::ControllerModule, "MacAddrNotFound"), mac);
        addressRangeText = parser.toRange(address);
    } else {
        invalidText = tableText(TextSection::manageDeviceTabPaneWidget, "invalidIPRange");
        const QString start = widenThirdOctetWildcard(ui->startIPAddressText->text());
        const QString end = widenThirdOctetWildcard(ui->endIPAddressText->text());
        // The text is assigned before the check, so addressRange() holds the unchecked text if the
        // check fails.
        addressRangeText = start + QLatin1Char('|') + end;
        if (!MaskedAddressField::rangeComplete(start.split(QLatin1Char('.')),
                                               end.split(QLatin1Char('.'))))
            return showInvalid(invalidText);
        addressRangeText = normalizedRange(parser.toRange(addressRangeText));
    }

    // Every mode arrives here with a "first|last" text, and an empty first half is reported as
    // invalid.
    const QStringList halves = addressRangeText.split(QLatin1Char('|'));
    const QString first = halves.value(0);
    const QString last = halves.value(1);
    if (first.isEmpty())
        return showInvalid(invalidText);
    if (!last.isEmpty() && first == last)
        addSingleDevice(addressRangeText);
    else
        confirmSearch(first, last);
}

QString AddDeviceDialog::durationText(int addressCount)
{
    // Allows three seconds per address: 15 addresses give 45 "secs", 254 give 762 s, shown as 13
    // "minute(s)", and 2000 give 6000 s, shown as 2 "hour(s)".
    const float seconds = 3.0f * float(addressCount);
    if (seconds <= 60.0f)
        return QString::number(seconds, 'g', 6) + QStringLiteral(" secs");
    if (seconds <= 3600.0f)
        return QString::number(qRound(seconds / 60.0f)) + QStringLiteral(" minute(s)");
    return QString::number(qRound(seconds / 3600.0f)) + QStringLiteral(" hour(s)");
}

void AddDeviceDialog::confirmSearch(const QString &first, const QString &last)
{
    QStringList addresses;
    // The count appears in the warning and also feeds initialProgress after this dialog closes.
    GeneralUtilities::expandIPRange(first + QLatin1Char('|') + last, addresses);
    addressCount = int(addresses.size());
    AddDeviceWarningDialog warning(this);
    warning.setMessage(first, last, QString::number(addressCount), durationText(addressCount));
    // Accepting closes this dialog as Accepted, with addressRange() holding the range; declining
    // the warning leaves this dialog open.
    if (warning.exec() == QDialog::Accepted)
        accept();
}

void AddDeviceDialog::addSingleDevice(const QString &range)
{
    setBusy(true);
    // The repaint in setBusy draws the spinner and the locked inputs before this call blocks.
    Command result = controller->addManualDevice(range);
    setBusy(false);
    while (demandsCredentials(result.errorInfo().code())) {
        // A new dialog each time, so the fields start empty.
        AddDeviceAuthenticateDialog credentials(this);
        const int answer = credentials.exec();
        const QString userName = credentials.userName();
        const QString password = credentials.password();
        // Cancelling the credential prompt leaves this dialog open with no message.
        if (answer != QDialog::Accepted)
            return;
        setBusy(true);
        result = controller->addManualDeviceWithLogin(range, userName, password);
        setBusy(false);
    }
    if (result.errorInfo().code() == 0) {
        addRequested = true;
        // Success closes the dialog through reject(), so exec() returns Rejected and the owner
        // tells this case apart by isAddRequested(). busy is already false here, so reject() goes
        // through.
        reject();
        return;
    }
    // Any other code, including one returned after a credential retry, shows the result's
    // description.
    ui->failureIconLabel->setEnabled(true);
    ui->deviceStatusMessagelabel->setText(result.errorInfo().description());
}

void AddDeviceDialog::setBusy(bool on)
{
    busy = on;
    const QList<QWidget *> inputs{
        ui->ipAddressText,     ui->macAddressText, ui->startIPAddressText, ui->endIPAddressText,
        ui->ipAddressRadioBtn, ui->macRadioBtn,    ui->ipRangeRadioBtn,    ui->cancelButton};
    if (on) {
        // These are saved only when busy turns on, so turning it off restores the focus and Add
        // state from before the call.
        focusBeforeBusy = focusWidget();
        addButtonEnabledBeforeBusy = ui->addDeviceButton->isEnabled();
    }
    for (QWidget *input : inputs)
        input->setEnabled(!on);
    ui->addDeviceButton->setEnabled(on ? false : addButtonEnabledBeforeBusy);
    // startSpinner reads busy, which is why busy is set at the top of this method.
    startSpinner();
    // repaint paints at once, so the locked state shows before the blocking call that follows.
    repaint();
    if (!on && focusBeforeBusy) {
        // Without the guard, returning focus would fire eventFilter's FocusIn click and select the
        // mode again, which moves the cursor back to the start.
        QScopedValueRollback<bool> guard(selectingMode, true);
        focusBeforeBusy->setFocus(Qt::OtherFocusReason);
    }
}

void AddDeviceDialog::startSpinner()
{
    turnSpinner(ui->spinnerIconLabel, spinnerMovie, busy);
    if (busy)
        ui->deviceStatusMessagelabel->setText(
            tableText(TextSection::manageDeviceTabPaneWidget, "deviceStatusMessagelabel"));
    else
        ui->deviceStatusMessagelabel->clear();
}

QString AddDeviceDialog::findIpForMac(const QString &macAddress)
{
    // One echo request to the local /24's broadcast address fills the kernel's
    // neighbour table; it waits up to a second, off the GUI thread.
    const QString local = LocalNetwork::localAddress();
    // The lambda runs on a new thread, with the local address captured by value.
    QThread *echo = QThread::create([local] { Controller::pingBroadcast(local, 1); });
    QEventLoop loop;
    connect(echo, &QThread::finished, &loop, &QEventLoop::quit);
    echo->start();
    // The loop is entered only while the thread still runs, because a quit sent before exec()
    // would be lost. ExcludeUserInputEvents keeps keys and clicks away from the dialog in the
    // meantime.
    if (!echo->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    // wait makes sure the thread has ended before it is deleted.
    echo->wait();
    delete echo;
    // Uses the first address listed for the MAC; when none is listed, the empty text is reported
    // as not found by the caller.
    const QStringList addresses = LocalNetwork::addressesForMac(macAddress);
    return addresses.isEmpty() ? QString() : addresses.first();
}

void AddDeviceDialog::retranslate()
{
    ui->retranslateUi(this);
}

void AddDeviceDialog::initTexts()
{
    ui->addDeviceTitleLabel->setText(
        tableText(TextSection::manageDeviceTabPaneWidget, "addDeviceTitleLabel"));
    ui->ipAddressRadioBtn->setText(
        tableText(TextSection::manageDeviceTabPaneWidget, "ipAddressRadioBtn"));
    ui->ipAddressLabel->setText(
        tableText(TextSection::manageDeviceTabPaneWidget, "ipAddressLabel"));
    ui->macRadioBtn->setText(tableText(TextSection::manageDeviceTabPaneWidget, "macRadioBtn"));
    ui->macAddressLabel->setText(
        tableText(TextSection::manageDeviceTabPaneWidget, "macAddressLabel"));
    ui->ipRangeRadioBtn->setText(
        tableText(TextSection::manageDeviceTabPaneWidget, "ipRangeRadioBtn"));
    ui->ipRangeLabel->setText(
        tableText(TextSection::manageDeviceTabPaneWidget, "addDeviceIPRangeLabel"));
    ui->addDeviceButton->setText(
        tableText(TextSection::manageDeviceTabPaneWidget, "addDeviceButton"));
    ui->cancelButton->setText(
        tableText(TextSection::manageDeviceTabPaneWidget, "iPRangecancelButton"));
}

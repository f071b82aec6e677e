#pragma once

#include "ui/dialogs/FramelessDialog.h"

#include <QPointer>
#include <QString>

class Controller;
class QLineEdit;
class QMovie;
class QRadioButton;
class Ui_AddDeviceDialog;

// Adds devices by hand: one IP address (a.b.c.* and a.b.*.* stand for their
// /24 and /16), a MAC address looked up in the neighbour table, or a range.
// One address is added inside the dialog (asking for credentials when the
// device demands them), which then closes with Rejected and
// isAddRequested() true. Several addresses are confirmed in the warning
// dialog; exec() then returns Accepted and the owner runs the search over
// addressRange(), starting its progress dialog with initialProgress().
class AddDeviceDialog : public FramelessDialog
{
    Q_OBJECT

public:
    AddDeviceDialog(Controller *controller, QWidget *parent = nullptr);
    ~AddDeviceDialog() override;

    // "first|last" as the add button built it last.
    QString addressRange() const;
    // The confirmed address count followed by "|0|0".
    QString initialProgress() const;
    bool isAddRequested() const;

    // The address the neighbour table holds for `macAddress` after one echo
    // request to the local /24 broadcast address; null when there is none.
    QString findIpForMac(const QString &macAddress);

    // The warning's estimate for searching `addressCount` addresses, three
    // seconds each: "60 secs", "1 minute(s)", "55 hour(s)".
    static QString durationText(int addressCount);

public slots:
    // Ignored while an add runs (Escape, Cancel, closing the window).
    void reject() override;

private slots:
    void on_ipAddressRadioBtn_clicked(bool checked);
    void on_macRadioBtn_clicked(bool checked);
    void on_ipRangeRadioBtn_clicked(bool checked);
    void on_ipAddressText_textChanged(QString ipAddress);
    void on_macAddressText_textChanged(QString macAddress);
    void on_startIPAddressText_textChanged(QString startIPRange);
    void on_endIPAddressText_textChanged(QString endIPRange);
    void on_addDeviceButton_clicked();
    void startSpinner();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void retranslate() override;

private:
    void initTexts();
    void clearMessages();
    // The IP address or MAC address mode: the other modes' fields emptied,
    // `field` focused, the add button enabled while no part is empty.
    void selectSingleMode(QLineEdit *field, const QList<QLineEdit *> &others, QChar separator);
    void showInvalid(const QString &text);
    void showMacError(const QString &text, const QString &macAddress);
    // Copies the first two octets of `edited` into `other`, keeping its cursor,
    // and enables the add button while both ends are complete.
    void mirrorRange(const QString &edited, QLineEdit *other);
    QRadioButton *modeButtonFor(QObject *field) const;
    void confirmSearch(const QString &first, const QString &last);
    void addSingleDevice(const QString &range);
    // While busy the dialog takes no input and the spinner turns.
    void setBusy(bool on);

    Ui_AddDeviceDialog *ui;
    QString addressRangeText;
    int addressCount = 0;
    Controller *controller;
    QMovie *spinnerMovie = nullptr;
    bool busy = false;
    bool addRequested = false;
    // Set while a mode slot runs, so the focus it gives its field does not
    // select the mode a second time.
    bool selectingMode = false;
    QPointer<QWidget> focusBeforeBusy;
    bool addButtonEnabledBeforeBusy = false;
};

#pragma once

#include "ui/dialogs/FramelessDialog.h"

#include <QMap>
#include <QString>

class Controller;
class QLineEdit;
class QMovie;
class Ui_IPRangeDialog;

// Finds free addresses (no echo answer) between two addresses of one /24 and
// hands one to each device it was given. One device: Accepted with the address
// in rangeParameters(). Several: Accepted with assignedAddresses() when there
// are enough; with fewer, the dialog stays open with the number found, and
// Cancel then assigns those (isCancelledWithAssignments()).
class IPRangeDialog : public FramelessDialog
{
    Q_OBJECT

public:
    IPRangeDialog(Controller *controller, QWidget *parent = nullptr);
    ~IPRangeDialog() override;

    // Grid row to device id of the devices to be given addresses.
    void setDevices(QMap<int, QString> devices);
    // One device: "address|device id|first field|second field".
    QString rangeParameters() const;
    // The rows of all devices, ascending, joined with "|".
    QString deviceRowList() const;
    // Device ids joined with "|" to their addresses joined with "|"; at most
    // one entry.
    QMap<QString, QString> assignedAddresses() const;
    // The rows of the devices of a partial result, joined with "|".
    QString assignmentList() const;
    bool isCancelledWithAssignments() const;

private slots:
    void on_firstIPAddressText_textEdited(QString text);
    void on_secondIPAddressText_textEdited(QString text);
    void on_ipRangeButton_clicked();
    void on_cancelButton_clicked();
    void startSpinner();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void retranslate() override;

private:
    void initTexts();
    // Copies the first three octets of `edited` into `other` and enables the
    // search while both addresses are complete.
    void mirrorRange(const QString &edited, QLineEdit *other);
    void setBusy(bool on);
    void showPartialResult(const QStringList &found);
    QStringList deviceIds(int count) const;
    QStringList deviceRows(int count) const;
    void assign(const QStringList &addresses);

    Ui_IPRangeDialog *ui;
    Controller *controller;
    QString foundAddresses;
    QMovie *spinnerMovie = nullptr;
    int deviceCount = 0;
    QString assignedAddressText;
    QString partialAddressText;
    QString partialDeviceIds;
    QMap<int, QString> devices;
    QString singleDeviceId;
    bool busy = false;
    QString partialDeviceRows;
    bool cancelledWithAssignments = false;
    QMap<QString, QString> assignments;
};

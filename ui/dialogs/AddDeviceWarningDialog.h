#pragma once

#include "ui/dialogs/FramelessDialog.h"

class Ui_AddDeviceWarningDialog;

// Asks before a manual add over several addresses: the range, the number of
// addresses and how long the search may take. Continue (the default) accepts,
// Cancel and Escape reject.
class AddDeviceWarningDialog : public FramelessDialog
{
    Q_OBJECT

public:
    explicit AddDeviceWarningDialog(QWidget *parent = nullptr);
    ~AddDeviceWarningDialog() override;

    // Fills the message's place markers in this order; the values are shown as
    // they are given.
    void setMessage(QString first, QString last, QString count, QString duration);

protected:
    void retranslate() override;

private:
    void initTexts();

    Ui_AddDeviceWarningDialog *ui;
};

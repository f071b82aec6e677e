#pragma once

#include "ui/dialogs/FramelessDialog.h"

class Ui_LogoutWarningDialog;

// A title, a message, Yes and No: closing or logging out while firmware work
// or a manual device search runs, and the firmware downgrade question. Yes
// (also Enter) accepts, No or Escape rejects.
class LogoutWarningDialog : public FramelessDialog
{
    Q_OBJECT

public:
    explicit LogoutWarningDialog(QWidget *parent = nullptr);
    ~LogoutWarningDialog() override;

    // Shown as rich text.
    void setMessage(QString message);
    void setTexts(QString title, QString message, QString yesText, QString noText);

protected:
    void retranslate() override;

private:
    void initTexts();

    Ui_LogoutWarningDialog *ui;
};

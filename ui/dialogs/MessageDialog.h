#pragma once

#include "ui/dialogs/FramelessDialog.h"

class Ui_MessageDialog;

// A title, a message and OK (the second-instance notice, "no device is
// checked", a wrong firmware file). Owners ignore the result.
class MessageDialog : public FramelessDialog
{
    Q_OBJECT

public:
    explicit MessageDialog(QWidget *parent = nullptr);
    ~MessageDialog() override;

    void setTitle(QString title);
    // Shown as plain text.
    void setMessage(QString message);
    // In place of the string table's text of OK.
    void setButtonText(QString text);

protected:
    void retranslate() override;

private:
    void initTexts();

    Ui_MessageDialog *ui;
};

#pragma once

#include "ui/dialogs/FramelessDialog.h"

class Ui_CommandDeviceDialog;

// Confirms one of five actions: 1 remove devices, 2 restore factory defaults,
// 3 restart devices, 4 delete a script, 5 delete a user. Enter cancels a
// removal or a reset and confirms the others.
class CommandDeviceDialog : public FramelessDialog
{
    Q_OBJECT

public:
    enum Kind
    {
        RemoveDevices = 1,
        RestoreDefaults,
        RestartDevices,
        DeleteScript,
        DeleteUser
    };

    explicit CommandDeviceDialog(int kind, QWidget *parent = nullptr);
    ~CommandDeviceDialog() override;

    // The upper and lower message lines are rich text (texts of the table).
    void setTexts(QString title, QString countText, QString messageText);
    void setButtonTexts(QString actionText, QString cancelText);
    // The lower line as plain text: a script's or user's name shows as typed.
    void setMessageText(QString text);
    void setDoNotShowVisible(bool visible);
    bool isDoNotShowChecked() const;

private slots:
    void on_deviceActionButton_clicked();

protected:
    void retranslate() override;

private:
    void applyKind(int kind);

    Ui_CommandDeviceDialog *ui;
};

#pragma once

#include "ui/dialogs/FramelessDialog.h"

class Ui_AddDeviceAuthenticateDialog;

// Asks for the user name and password of a device that refused a manual add
// for lack of credentials. OK is enabled while both fields hold more than
// white space; the password field takes no paste (no Ctrl+V, no context menu).
class AddDeviceAuthenticateDialog : public FramelessDialog
{
    Q_OBJECT

public:
    explicit AddDeviceAuthenticateDialog(QWidget *parent = nullptr);
    ~AddDeviceAuthenticateDialog() override;

    // Both without white space at either end.
    QString userName() const;
    QString password() const;

private slots:
    void on_userNameAuthenticateDialogText_textEdited(QString text);
    void on_passwordAuthenticateDialogText_textEdited(QString text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void retranslate() override;

private:
    void initTexts();
    void updateOkButton(const QString &edited, const QString &other);

    Ui_AddDeviceAuthenticateDialog *ui;
};

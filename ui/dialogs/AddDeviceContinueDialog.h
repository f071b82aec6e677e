#pragma once

#include "ui/dialogs/FramelessDialog.h"

class Ui_AddDeviceContinueDialog;

// Shows the progress of a manual add over several addresses: addresses
// searched, devices found, addresses without a device. Cancel (the default)
// ends exec() with Accepted, which the owner reads as "stop the run"; close()
// and Escape end it with Rejected. The main window keeps one for its life.
class AddDeviceContinueDialog : public FramelessDialog
{
    Q_OBJECT

public:
    explicit AddDeviceContinueDialog(QWidget *parent = nullptr);
    ~AddDeviceContinueDialog() override;

    // "searched|found|notFound"; missing fields show as 0, further ones are
    // ignored, an empty text changes nothing.
    void updateProgress(QString progress);

protected:
    void retranslate() override;

private:
    void initTexts();

    Ui_AddDeviceContinueDialog *ui;
};

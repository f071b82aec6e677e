#pragma once

#include "ui/dialogs/FramelessDialog.h"

#include <memory>

class Ui_AddDeviceResponseDialog;
class Ui_NoDeviceResponseDialog;

// The two dialogs that end a manual add over several addresses. Both read the
// end-of-run summary "found|first address|last address"; a missing field
// shows as an empty text. Close (the default) accepts; close() and Escape
// reject.

// Devices were added: their number and the range searched.
class AddDeviceResponseDialog : public FramelessDialog
{
    Q_OBJECT

public:
    explicit AddDeviceResponseDialog(QWidget *parent = nullptr);
    ~AddDeviceResponseDialog() override;

    void setResult(QString summary);

protected:
    void retranslate() override;

private:
    void initTexts();

    Ui_AddDeviceResponseDialog *ui;
};

// No device was found in the range, or the run failed (an empty summary).
class NoDeviceResponseDialog : public FramelessDialog
{
    Q_OBJECT

public:
    explicit NoDeviceResponseDialog(QWidget *parent = nullptr);
    ~NoDeviceResponseDialog() override;

    void setResult(QString summary);

protected:
    void retranslate() override;

private:
    void initTexts();

    Ui_NoDeviceResponseDialog *ui;
};

namespace ManualAddResult {
// True when the summary reports at least one device (its first field, read as
// a decimal number, is not 0).
bool foundDevices(const QString &summary);
// The result dialog for `summary`, its result already set: devices added, or
// none found (also for an empty summary, which means the run failed).
std::unique_ptr<FramelessDialog> makeDialog(const QString &summary, QWidget *parent);
} // namespace ManualAddResult

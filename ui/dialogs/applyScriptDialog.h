#pragma once

#include "ui/dialogs/FramelessDialog.h"

#include <QStringList>

class Ui_applyScriptDialog;

// Lets the user choose one of the project's scripts to apply to the selected
// devices; without scripts only Cancel is possible.
class applyScriptDialog : public FramelessDialog
{
    Q_OBJECT

public:
    explicit applyScriptDialog(QWidget *parent = nullptr);
    ~applyScriptDialog() override;

    void setScriptList(QStringList names);
    void setNotificationText(QString text);
    // The chosen script; empty when there is none.
    QString currentScript() const;

protected:
    void retranslate() override;

private:
    void initTexts();

    Ui_applyScriptDialog *ui;
};

#pragma once

#include "ui/dialogs/FramelessDialog.h"

class Ui_DeleteProjectDialog;

// Confirms the deletion of the current project, naming it. Cancel is the
// default: Enter keeps the project.
class DeleteProjectDialog : public FramelessDialog
{
    Q_OBJECT

public:
    explicit DeleteProjectDialog(QString projectName, QWidget *parent = nullptr);
    ~DeleteProjectDialog() override;

protected:
    void retranslate() override;

private:
    void initTexts();

    QString projectName;
    Ui_DeleteProjectDialog *ui;
};

#pragma once

#include "ui/dialogs/FramelessDialog.h"

#include <QStringList>

class CustomCheckBox;
class Ui_addScriptDialog;

// Lets the user tick one or more script templates; one row per template, each
// with a check box labelled with the name. Add Script stays disabled until a
// row is ticked. selectedScripts() gives the ticked names in row order.
class addScriptDialog : public FramelessDialog
{
    Q_OBJECT

public:
    explicit addScriptDialog(QWidget *parent = nullptr);
    ~addScriptDialog() override;

    // Called once, on the empty table, before exec().
    void addScriptRow(QStringList names);
    QStringList selectedScripts() const;

private slots:
    void on_addScriptButton_clicked();
    void scriptSelected(bool checked, int row);
    void scriptSelectedUsingSpace();
    void toggleCheckboxSelection(int row, int column);

protected:
    void retranslate() override;

private:
    void initTexts();
    CustomCheckBox *checkBoxAt(int row) const;

    Ui_addScriptDialog *ui;
    QStringList selectedScriptNames;
    int selectedCount = 0;
};

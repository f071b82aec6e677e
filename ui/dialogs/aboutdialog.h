#pragma once

#include "ui/dialogs/FramelessDialog.h"

class Ui_aboutdialog;

// The about box: the program's title, its version and its word mark.
class aboutdialog : public FramelessDialog
{
    Q_OBJECT

public:
    explicit aboutdialog(QWidget *parent = nullptr);
    ~aboutdialog() override;

    // The version shown: `version` cut before its last "." ("2.0.0.3" shows
    // as "2.0.0"; a text without "." stays whole).
    static QString shownVersion(const QString &version);

protected:
    void retranslate() override;

private:
    void initTexts();

    Ui_aboutdialog *ui;
};

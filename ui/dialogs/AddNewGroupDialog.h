#pragma once

#include "ui/dialogs/FramelessDialog.h"

#include <QStringList>

class Ui_AddNewGroupDialog;

// Asks for the name of a new group made from the checked devices: proposes a
// free name, refuses a name already in use (case ignored) and an empty one.
// Owner's order: construct, setDeviceCount, setExistingGroups, exec(), and on
// Accepted groupName().
class AddNewGroupDialog : public FramelessDialog
{
    Q_OBJECT

public:
    explicit AddNewGroupDialog(QWidget *parent = nullptr);
    ~AddNewGroupDialog() override;

    void setDeviceCount(int n);
    // Keeps the names and proposes the first free one of "Group", "Group 1",
    // "Group 2" … (the base text from the string table).
    void setExistingGroups(QStringList groups);
    // The name typed, without leading and trailing white space.
    QString groupName() const;

    // The proposal for `base` among `groups`, case ignored.
    static QString proposedName(const QString &base, const QStringList &groups);

private slots:
    void on_groupNameText_textEdited(QString newGroupName);
    void on_addGroupButton_clicked();

protected:
    void retranslate() override;

private:
    void initTexts();

    Ui_AddNewGroupDialog *ui;
    int deviceCount = 0;
    QStringList existingGroups;
};

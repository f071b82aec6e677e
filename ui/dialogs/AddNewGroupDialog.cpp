/*
 * Asks for a new group's name. It proposes the first unused name built from a base text and
 * refuses an empty name or one already in the list, case ignored. setDeviceCount fills the count
 * line. setExistingGroups stores the list that the add button checks against and writes the
 * proposal, so both must run before exec(). The dialog is accepted only when the add button's
 * check passes.
 */
#include "ui/dialogs/AddNewGroupDialog.h"

#include "app/base/TableText.h"
#include "ui_AddNewGroupDialog.h"

AddNewGroupDialog::AddNewGroupDialog(QWidget *parent)
    : FramelessDialog(parent), ui(new Ui_AddNewGroupDialog)
{
    ui->setupUi(this);
    makeFrameless();
    // Enter in the name field presses this button, so a typed name always goes through the
    // duplicate check in on_addGroupButton_clicked.
    ui->addGroupButton->setDefault(true);
    initTexts();
    ui->groupNameText->setFocus();
    dragBy(ui->addGroupTitleLabel);
}

AddNewGroupDialog::~AddNewGroupDialog()
{
    delete ui;
}

void AddNewGroupDialog::setDeviceCount(int n)
{
    deviceCount = n;
    const QString text =
        n == 1 ? tableText(TextSection::manageDeviceTabPaneWidget, "SingledeviceCountLabel")
               : tableText(TextSection::manageDeviceTabPaneWidget, "deviceCountLabel");
    // The singular text is used only for exactly one device; zero and larger counts take the
    // plural text. Width 0 means no padding, in base 10.
    ui->deviceCountLabel->setText(text.arg(n, 0, 10, QLatin1Char(' ')));
}

QString AddNewGroupDialog::proposedName(const QString &base, const QStringList &groups)
{
    QString candidate = base;
    // Example: base "Group" with groups {"group", "Group 1"}: "Group" matches case-insensitively,
    // "Group 1" matches, and "Group 2" is returned.
    for (int counter = 1; groups.contains(candidate, Qt::CaseInsensitive); ++counter)
        candidate = base + QLatin1Char(' ') + QString::number(counter);
    return candidate;
}

void AddNewGroupDialog::setExistingGroups(QStringList groups)
{
    existingGroups = groups;
    const QString proposal = proposedName(
        tableText(TextSection::vexaDefaultLocation, "defaultGroupName"), existingGroups);
    ui->groupNameText->setText(proposal);
    // Without a proposal there is nothing to confirm until the user types.
    ui->addGroupButton->setEnabled(!proposal.trimmed().isEmpty());
}

QString AddNewGroupDialog::groupName() const
{
    return ui->groupNameText->text().trimmed();
}

void AddNewGroupDialog::on_groupNameText_textEdited(QString newGroupName)
{
    ui->groupNameWarningLabel->clear();
    // textEdited fires only for the user's edits, not for the setText in setExistingGroups. It is
    // the only place that enables the button again after a refused name.
    ui->addGroupButton->setEnabled(!newGroupName.trimmed().isEmpty());
}

void AddNewGroupDialog::on_addGroupButton_clicked()
{
    // The comparison uses the trimmed name, so "  Group " is refused when "group" exists.
    if (existingGroups.contains(groupName(), Qt::CaseInsensitive)) {
        ui->groupNameWarningLabel->setText(tableText(TextSection::IDS_String, "groupNameExists"));
        ui->addGroupButton->setEnabled(false);
        return;
    }
    accept();
}

void AddNewGroupDialog::retranslate()
{
    ui->retranslateUi(this);
}

void AddNewGroupDialog::initTexts()
{
    ui->addGroupTitleLabel->setText(
        tableText(TextSection::manageDeviceTabPaneWidget, "addGroupTitleLabel"));
    ui->deviceCountLabel->setText(
        tableText(TextSection::manageDeviceTabPaneWidget, "deviceCountLabel"));
    ui->groupNameLabel->setText(
        tableText(TextSection::manageDeviceTabPaneWidget, "groupNameLabel"));
    ui->addGroupButton->setText(
        tableText(TextSection::manageDeviceTabPaneWidget, "addGroupButton"));
    ui->cancelButton->setText(
        tableText(TextSection::manageDeviceTabPaneWidget, "createGroupcancelButton"));
}

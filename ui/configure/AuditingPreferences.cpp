// The auditing preferences page (which activities are logged, and for how long
// they are kept) and the loading of the smart-group settings.
#include "app/base/TableText.h"
#include "request/command/Enumerations.h"
#include "ui/shell/MainWindow.h"
#include "ui_mainwindow.h"

#include <QDebug>

namespace {
// One stored category of audit flags: the debug line logged if saving it fails, and its check
// boxes, each at the position of its flag in the stored list.
struct AuditCategory
{
    const char *failureLine;
    QList<QCheckBox *> boxes;
};

// Each category's boxes in the order of its stored flags.
QList<AuditCategory> auditCategories(Ui::MainWindow *ui)
{
    // The position in this list is the category number less one. Saving writes entry i as category
    // i + 1, and setAuditCheckBoxes reads category n into entry n - 1. Reordering entries, or
    // boxes within one, changes which stored flag each box shows.
    return {
        {"error occured while setting Utility preference in database: ",
         {ui->startProjectActivityCheckBox, ui->loginFailureActivityCheckBox,
          ui->exitProjectActivityCheckBox, ui->creatingProjectActivityCheckBox,
          ui->openProjectActivityCheckBox, ui->closeProjectActivityCheckBox}},
        {"error occured while setting project preference in database: ",
         {ui->projectNameProjectSettingCheckBox, ui->defaultPasswordSettingCheckBox,
          ui->discoveryProjectSettingCheckBox, ui->auditingProjectSettingCheckBox}},
        {"error occured while setting device preference in database: ",
         {ui->updateFirmwareChangesCheckBox, ui->restoreDeviceChangesCheckBox,
          ui->editDeviceChangesCheckBox, ui->restartDeviceChangesCheckBox,
          ui->removeDeviceChangesCheckBox, ui->addDeviceChangesCheckBox}},
        {"error occured while setting script preference in database: ",
         {ui->runningScriptCheckBox, ui->editScriptCheckBox, ui->createScriptCheckBox,
          ui->deleteScriptCheckBox}},
        {"error occured while setting group preference in database: ",
         {ui->addDeviceToGroupCheckBox, ui->editDeviceGroupChangesCheckBox,
          ui->createDeviceGroupChangesCheckBox, ui->deleteDeviceGroupChangesCheckBox}},
        {"error occured while setting user preference in database: ",
         {ui->editUserCheckBox, ui->createUserCheckBox, ui->deleteUserCheckBox}},
    };
}

// The category names of the failure message, in category order.
constexpr TextSection Messages = TextSection::IDS_String;
// Indexed in step with auditCategories, so both lists must keep the same six categories in the
// same order.
const TextKey CategoryNames[] = {
    {Messages, "auditUtilityCategory"}, {Messages, "auditProjectCategory"},
    {Messages, "auditDeviceCategory"},  {Messages, "auditScriptCategory"},
    {Messages, "auditGroupCategory"},   {Messages, "auditUserCategory"}};
} // namespace

void MainWindow::loadAuditingPreferences()
{
    // If the read fails, the spin box keeps whatever it showed.
    const Command retention = controller.getPurgingTimeOut();
    if (retention.errorInfo().code() == 0)
        ui->retainActivitySpinBox->setValue(retention.result().toInt());
    // Categories are walked as integers from Utility to User; each is mapped to entry category - 1
    // of auditCategories.
    for (int category = Enumerations::Utility; category <= Enumerations::User; ++category) {
        const Command flags = controller.getAuditingPreferences(uint(category));
        if (flags.errorInfo().code() == 0)
            setAuditCheckBoxes(category, FieldList::split(flags.result()));
    }
}

void MainWindow::setAuditCheckBoxes(int category, QStringList flags)
{
    // A category outside Utility..User is ignored.
    if (category < Enumerations::Utility || category > Enumerations::User)
        return;
    const QList<QCheckBox *> boxes = auditCategories(ui).at(category - 1).boxes;
    // A flag list of the wrong length changes nothing, so boxes are never half set: five flags for
    // the device category's six boxes leave all six as they were.
    if (flags.size() != boxes.size())
        return;
    // Any nonzero integer checks the box; a flag that does not parse as a number reads as 0 and
    // unchecks it.
    for (int i = 0; i < boxes.size(); ++i)
        boxes[i]->setChecked(flags[i].toInt() != 0);
}

void MainWindow::on_saveAuditPreferencesButton_clicked()
{
    const QList<AuditCategory> categories = auditCategories(ui);
    for (int i = 0; i < categories.size(); ++i) {
        // One "1" or "0" per box in list order: edit checked, create unchecked and delete checked
        // give the user category the fields 1, 0, 1.
        QStringList flags;
        for (QCheckBox *box : categories[i].boxes)
            flags << (box->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
        const int rc = controller.setAuditingPreferences(uint(i + 1), FieldList::join(flags));
        // The first failing category stops the save, so later categories and the retention are not
        // written. Save and Cancel stay enabled, so the user can try again.
        if (rc != 0) {
            qDebug() << categories[i].failureLine << rc;
            // Earlier categories are stored already; the user learns which one
            // did not take.
            showRefusal(tableText(TextSection::IDS_String, "auditSaveFailed")
                            .arg(tableText(CategoryNames[i])));
            return;
        }
    }
    // The retention is written only after every category was stored with result 0.
    const int rc = controller.setPurgingTimeOut(ui->retainActivitySpinBox->value());
    if (rc != 0) {
        qDebug() << "set purging time out failed due to error code: " << rc;
        showRefusal(tableText(TextSection::IDS_String, "retentionSaveFailed"));
        return;
    }
    // Both buttons off marks the page as matching what is stored.
    ui->saveAuditPreferencesButton->setEnabled(false);
    ui->cancelAuditPreferencesButton->setEnabled(false);
}

void MainWindow::on_cancelAuditPreferencesButton_clicked()
{
    // Reloading sets the spin box, and its valueChanged slot enables the buttons again, so they
    // are disabled only after the reload. setChecked on the boxes does not emit clicked, so the
    // boxes do not enable them.
    loadAuditingPreferences();
    ui->saveAuditPreferencesButton->setEnabled(false);
    ui->cancelAuditPreferencesButton->setEnabled(false);
}

void MainWindow::auditSettingsEdited()
{
    ui->saveAuditPreferencesButton->setEnabled(true);
    ui->cancelAuditPreferencesButton->setEnabled(true);
}

void MainWindow::on_retainActivitySpinBox_valueChanged(int)
{
    auditSettingsEdited();
}

// Defines a clicked slot in the on_<object>_<signal> form for each audit box. clicked is emitted
// for user clicks but not for setChecked, so loading stored flags does not mark the page edited.
#define AUDIT_BOX_SLOT(box)                                                                        \
    void MainWindow::on_##box##_clicked()                                                          \
    {                                                                                              \
        auditSettingsEdited();                                                                     \
    }
// A box in auditCategories that is left out of this list would not enable Save and Cancel when
// clicked.
AUDIT_BOX_SLOT(startProjectActivityCheckBox)
AUDIT_BOX_SLOT(loginFailureActivityCheckBox)
AUDIT_BOX_SLOT(exitProjectActivityCheckBox)
AUDIT_BOX_SLOT(creatingProjectActivityCheckBox)
AUDIT_BOX_SLOT(openProjectActivityCheckBox)
AUDIT_BOX_SLOT(closeProjectActivityCheckBox)
AUDIT_BOX_SLOT(projectNameProjectSettingCheckBox)
AUDIT_BOX_SLOT(defaultPasswordSettingCheckBox)
AUDIT_BOX_SLOT(discoveryProjectSettingCheckBox)
AUDIT_BOX_SLOT(auditingProjectSettingCheckBox)
AUDIT_BOX_SLOT(updateFirmwareChangesCheckBox)
AUDIT_BOX_SLOT(restoreDeviceChangesCheckBox)
AUDIT_BOX_SLOT(editDeviceChangesCheckBox)
AUDIT_BOX_SLOT(restartDeviceChangesCheckBox)
AUDIT_BOX_SLOT(removeDeviceChangesCheckBox)
AUDIT_BOX_SLOT(addDeviceChangesCheckBox)
AUDIT_BOX_SLOT(runningScriptCheckBox)
AUDIT_BOX_SLOT(editScriptCheckBox)
AUDIT_BOX_SLOT(createScriptCheckBox)
AUDIT_BOX_SLOT(deleteScriptCheckBox)
AUDIT_BOX_SLOT(addDeviceToGroupCheckBox)
AUDIT_BOX_SLOT(editDeviceGroupChangesCheckBox)
AUDIT_BOX_SLOT(createDeviceGroupChangesCheckBox)
AUDIT_BOX_SLOT(deleteDeviceGroupChangesCheckBox)
AUDIT_BOX_SLOT(editUserCheckBox)
AUDIT_BOX_SLOT(createUserCheckBox)
AUDIT_BOX_SLOT(deleteUserCheckBox)
#undef AUDIT_BOX_SLOT

void MainWindow::loadGroupParameters()
{
    // On a failed read, the controls keep their present values.
    const Command settings = controller.getGroupParameters();
    if (settings.errorInfo().code() != 0) {
        qDebug() << "Error occured while getting the group parameters";
        return;
    }
    const QStringList fields = FieldList::split(settings.result());
    // Only a list of exactly six fields is applied: two counts, then four problem flags.
    if (fields.size() != 6)
        return;
    // With the fields 7, 3, 1, 0, 0, 1, the spin boxes show 7 and 3, and only the offline and
    // other-failure boxes are checked.
    ui->newDeviceDiscoverySpinBox->setValue(fields[0].toInt());
    ui->recentlyChangedDeviceSpinBox->setValue(fields[1].toInt());
    QCheckBox *flags[] = {ui->problemDeviceOfflineCheckBox, ui->problemFirmwareFailedCheckBox,
                          ui->problemDeviceFailedCheckBox, ui->problemOtherFailureCheckBox};
    for (int i = 0; i < 4; ++i)
        flags[i]->setChecked(fields[i + 2].toInt() != 0);
}

void MainWindow::on_cancelGroupSettingButton_clicked()
{
    // As with the audit Cancel, the buttons are disabled after the reload, which may have fired
    // the spin boxes' change slots.
    loadGroupParameters();
    ui->saveGroupSettingButton->setEnabled(false);
    ui->cancelGroupSettingButton->setEnabled(false);
}

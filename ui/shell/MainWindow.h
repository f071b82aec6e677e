#pragma once

#include "request/Command.h"
#include "request/Controller.h"
#include "ui/configure/ReportHandler.h"

#include <QMainWindow>
#include <QMap>
#include <QStringList>
#include <QTimer>

class QListWidgetItem;
class QMovie;

namespace Ui {
class MainWindow;
}
struct MainWindowText;
enum class TextLoader;

// The program's main window: its form and the texts it takes from the string
// table. The views of the three tabs are methods of this class too.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // Device-type number (0 all, 1 camera, 2 encoder) to its text, for the grid
    // and the type filter.
    QMap<int, QString> deviceTypeTexts;
    // The firmware table's header texts; the firmware files page sets them again
    // whenever it rebuilds the table.
    QStringList firmwareHeaderLabels;

    void initManageDevicesTexts();
    void initConfigureTexts();
    void initToolTips();

    Controller *getController() { return &controller; }
    bool logoutRequested = false;

    // Configure tab: pages loaded at login and again by their Cancel buttons.
    void loadProjectParameters();
    void loadAuditingPreferences();
    void setAuditCheckBoxes(int category, QStringList flags);
    void loadGroupParameters();
    void fillFirmwareFilesGrid(Command list, bool archived);
    void setExportSpinnerRunning();
    bool isUserFormIncomplete() const;

    // Run Reports tab.
    void initRunReportTexts();
    void initReportDateRanges();
    // Milliseconds from `now` to 2 s past the next midnight, by the clock (a
    // fixed day length drifts and misses days of a daylight-saving change).
    static qint64 msecsToReportDateChange(const QDateTime &now);

    ReportHandler &reports() { return reportHandler; }

public slots:
    // Run Reports tab.
    void setDateInRunReportSlot();
    void activityReportSearch();
    void errorReportSearch();
    void openActivitySaveDialog();
    void openErrorSaveDialog();
    void handleActivityLogNotification();
    void handleErrorLogNotification();

    // Firmware files page.
    void fillFirmwareUpdatesSlot(int page);
    void handleEndOfArchiveProcess();
    void handleEndOfAddFirmwareProcess();
    void toggleNoFirmwareDialog();
    void firmwareUpdateTableClicked(int column);
    void sortCheckBoxIndexOfFirmwareUpdateGrid();
    void processFWSelectedRow(bool checked, int row);
    void enablefirmwareUpdateButton(bool checked);
    void FirmwareUpdateTable_space_pressed();

private slots:
    // Run Reports tab.
    void on_activitySearchText_textEdited(const QString &text);
    void on_errorSearchText_textEdited(const QString &text);
    void on_clearActivitySearchButton_clicked();
    void on_clearErrorSearchButton_clicked();
    void on_startDateActivityDateEdit_dateChanged(const QDate &date);
    void on_endDateActivityDateEdit_dateChanged(const QDate &date);
    void on_startDateErrorDateEdit_dateChanged(const QDate &date);
    void on_endDateErrorDateEdit_dateChanged(const QDate &date);

    // Project settings page.
    void on_saveProjectSettingButton_clicked();
    void on_cancelProjectSettingButton_clicked();
    void on_deleteCurrentProjectSettingButton_clicked();
    void on_afterLogoutRadioButton_clicked(bool checked);
    void on_neverLogoutRadioButton_clicked(bool checked);
    void on_yesRadioButton_clicked(bool checked);
    void on_noRadioButton_clicked(bool checked);
    void on_projectNameProjectSettingText_textEdited(const QString &text);
    void on_defaultUsernameDevicesText_textEdited(const QString &text);
    void on_defaultPasswordDevicesText_textEdited(const QString &text);
    void on_discoveryTimeOutSpinBox_valueChanged(int value);
    void on_pollNewDeviceSpinBox_valueChanged(int value);
    void on_logoutAutomaticallySpinBox_valueChanged(int value);

    // Auditing page and the smart-group settings.
    void on_saveAuditPreferencesButton_clicked();
    void on_cancelAuditPreferencesButton_clicked();
    void on_retainActivitySpinBox_valueChanged(int value);
    void on_cancelGroupSettingButton_clicked();
    void on_startProjectActivityCheckBox_clicked();
    void on_loginFailureActivityCheckBox_clicked();
    void on_exitProjectActivityCheckBox_clicked();
    void on_creatingProjectActivityCheckBox_clicked();
    void on_openProjectActivityCheckBox_clicked();
    void on_closeProjectActivityCheckBox_clicked();
    void on_projectNameProjectSettingCheckBox_clicked();
    void on_defaultPasswordSettingCheckBox_clicked();
    void on_discoveryProjectSettingCheckBox_clicked();
    void on_auditingProjectSettingCheckBox_clicked();
    void on_updateFirmwareChangesCheckBox_clicked();
    void on_restoreDeviceChangesCheckBox_clicked();
    void on_editDeviceChangesCheckBox_clicked();
    void on_restartDeviceChangesCheckBox_clicked();
    void on_removeDeviceChangesCheckBox_clicked();
    void on_addDeviceChangesCheckBox_clicked();
    void on_runningScriptCheckBox_clicked();
    void on_editScriptCheckBox_clicked();
    void on_createScriptCheckBox_clicked();
    void on_deleteScriptCheckBox_clicked();
    void on_addDeviceToGroupCheckBox_clicked();
    void on_editDeviceGroupChangesCheckBox_clicked();
    void on_createDeviceGroupChangesCheckBox_clicked();
    void on_deleteDeviceGroupChangesCheckBox_clicked();
    void on_editUserCheckBox_clicked();
    void on_createUserCheckBox_clicked();
    void on_deleteUserCheckBox_clicked();

    // Scripts page.
    void on_manageScriptList_currentItemChanged(QListWidgetItem *current,
                                                QListWidgetItem *previous);
    void on_addScriptButton_clicked();
    void on_saveScriptButton_clicked();
    void on_cancelScriptButton_clicked();
    void on_deleteScriptButton_clicked();
    void on_scriptNameLineEdit_textEdited(const QString &text);
    void on_scriptContentTextEdit_textChanged();

    // Firmware files page.
    void on_showArchivedFileCheckBox_clicked(bool checked);
    void on_addNewFirmwareFileButton_clicked();
    void on_moveToArchiveFileButton_clicked();
    void on_exportFirmwareFileButton_clicked();
    void on_viewFileFirmwareButton_clicked();

    // Users page.
    void on_userList_currentItemChanged(QListWidgetItem *current, QListWidgetItem *previous);
    void on_addUserButton_clicked();
    void on_deleteUserButton_clicked();
    void on_saveUserSettingButton_clicked();
    void on_cancelUserSettingButton_clicked();
    void on_userNameSettingText_textEdited(const QString &text);
    void on_newPasswordSettingText_textEdited(const QString &text);
    void on_reTypePasswordSettingText_textEdited(const QString &text);
    void on_firstNameSettingText_textEdited(const QString &text);
    void on_lastNameSettingText_textEdited(const QString &text);
    void on_mailSettingText_textEdited(const QString &text);

private:
    // Configure and Run Reports wiring of the constructor.
    void initConfigureAndReports();
    void projectSettingsEdited();
    void auditSettingsEdited();
    void userFieldEdited();
    void enterEmptyScriptState();
    void showScriptMessage(const QString &text);
    QString scriptFilePath(const QString &name) const;
    bool loadScriptFile(const QString &name, QString *text) const;
    void refreshFirmwareFiles();
    void restoreFirmwareSortOrder();
    void sortFirmwareTable(int column, Qt::SortOrder order);
    QList<int> checkedFirmwareRows() const;
    void showUserFields(const QStringList &fields);
    void applyUserProtection(int id);
    void reportRefusal(const QString &key, int code);
    void showRefusal(const QString &text);
    void dateChanged(bool activity, bool start, const QDate &date);
    bool isOtherProjectName(const QString &name);
    void showProjectTitle();

    // Request layer and report models.
    ReportHandler reportHandler;
    Controller controller;

    QTimer idleLogoutTimer;
    QTimer activitySearchTimer;
    QTimer errorSearchTimer;
    QTimer reportDateTimer;

    int purgeDays = 0;
    bool activityLogChanged = true;
    bool errorLogChanged = true;
    bool confirmRestore = false;
    bool confirmRestart = false;
    bool confirmRemove = false;
    bool warningChoiceChanged = false;
    bool newScriptPending = false;
    bool scriptEdited = false;
    bool panelRefreshPending = false;
    bool exportRunning = false;
    bool archivingRunning = false;
    bool firmwareSortOrder = false;
    bool versionSortAscending = false;
    int firmwareSortColumn = -1;
    QMovie *exportSpinner = nullptr;
    bool newUserPending = false;

private:
    void loadTexts(TextLoader loader);
    void applyText(const MainWindowText &row, const QString &value);

    Ui::MainWindow *ui;
};

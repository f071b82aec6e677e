#pragma once

#include "request/Command.h"
#include "request/Controller.h"
#include "ui/configure/ReportHandler.h"
#include "ui/dialogs/AddDeviceContinueDialog.h"

#include <QDateTime>
#include <QList>
#include <QMainWindow>
#include <QMap>
#include <QStringList>
#include <QTimer>

#include <functional>

namespace Ui {
class MainWindow;
}
struct MainWindowText;
enum class TextLoader;
class ItemDelegate;
class QListWidgetItem;
class QMenu;
class QMovie;
class QRegularExpressionValidator;

// The program's main window for one login: its form, the Controller (and with
// it every processor), the timers and the flags the three tabs share. The views
// of the tabs are methods of this class too; each view keeps its methods in a
// source file of its own (ui/shell, ui/devices, ui/configure).
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    // --- Used by the program entry ---
    Controller *getController() { return &controller; }
    void loadProject();
    void showMainWindow();
    // Read after the event loop returns: true shows the login dialog again.
    bool logoutRequested = false;

    // True when any grid row, hidden ones too, has a busy status (1, 6, 7, 8)
    // in its status column.
    bool isAnyDeviceBusy() const;

    // The time the report-date timer is armed from; tests replace it.
    std::function<QTime()> clock = [] { return QTime::currentTime(); };

    // Device-type number (0 all, 1 camera, 2 encoder) to its text, for the grid
    // and the type filter.
    QMap<int, QString> deviceTypeTexts;
    // The firmware table's header texts; the firmware files page sets them again
    // whenever it rebuilds the table.
    QStringList firmwareHeaderLabels;

    void initManageDevicesTexts();
    void initConfigureTexts();
    void initToolTips();

    // The two report tables' models and proxies.
    ReportHandler &reports() { return reportHandler; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;

private slots:
    // --- Frame ---
    void init();
    void on_vexaAboutButton_clicked();
    void on_vexaHelpButton_clicked();
    void on_vexaMainTab_currentChanged(int index);
    void logoutTimer_timeout();
    void on_projectLogoutButton_clicked();

    // --- Device grid and rows ---
    void fillData();
    void handleNotification(Command command);
    void handleErrorNotification(Command command);
    void deviceGridTable_space_pressed();
    void deviceGridTableClicked(int column);

    // --- Search and filters ---
    void setAdvanceSearchFrameVisible(bool show);
    void advanceSearchSlot();
    void on_groupSelectionComboIndexChanged(QString text);
    void on_modelSelectionComboIndexChanged(QString text);
    void copyStartIpAddress(QString text);
    void copyEndIpAddress(QString text);

    // --- Device settings panel ---
    void dnsServerSettingText_plainTextEdited();

    // --- Device commands ---
    void refreshButtonDelay();

    // --- Firmware update from the grid ---
    void handleIPNotificationForSerialUpdate(QString address);

    // --- Snapshots ---
    void currentDeviceJPEGUpdate();

    // --- Reports ---
    void handleActivityLogNotification();
    void handleErrorLogNotification();
    void activityReportSearch();
    void errorReportSearch();
    void openActivitySaveDialog();
    void openErrorSaveDialog();
    void setDateInRunReportSlot();

    void on_activitySearchText_textEdited(const QString &text);
    void on_errorSearchText_textEdited(const QString &text);
    void on_clearActivitySearchButton_clicked();
    void on_clearErrorSearchButton_clicked();
    void on_startDateActivityDateEdit_dateChanged(const QDate &date);
    void on_endDateActivityDateEdit_dateChanged(const QDate &date);
    void on_startDateErrorDateEdit_dateChanged(const QDate &date);
    void on_endDateErrorDateEdit_dateChanged(const QDate &date);

    // --- Firmware files page ---
    void fillFirmwareUpdatesSlot(int page);
    void handleEndOfArchiveProcess();
    void handleEndOfAddFirmwareProcess();
    void FirmwareUpdateTable_space_pressed();
    void firmwareUpdateTableClicked(int column);
    void toggleNoFirmwareDialog();
    void sortCheckBoxIndexOfFirmwareUpdateGrid();
    void processFWSelectedRow(bool checked, int row);
    void enablefirmwareUpdateButton(bool checked);
    void on_showArchivedFileCheckBox_clicked(bool checked);
    void on_addNewFirmwareFileButton_clicked();
    void on_moveToArchiveFileButton_clicked();
    void on_exportFirmwareFileButton_clicked();
    void on_viewFileFirmwareButton_clicked();

    // --- Project settings page ---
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

    // --- Auditing page and smart-group settings ---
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

    // --- Scripts page ---
    void on_manageScriptList_currentItemChanged(QListWidgetItem *current,
                                                QListWidgetItem *previous);
    void on_addScriptButton_clicked();
    void on_saveScriptButton_clicked();
    void on_cancelScriptButton_clicked();
    void on_deleteScriptButton_clicked();
    void on_scriptNameLineEdit_textEdited(const QString &text);
    void on_scriptContentTextEdit_textChanged();

    // --- Users page ---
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
    // --- Frame ---
    void initWidgets();
    void connectProcessors();
    void loadScripts();
    void loadGroups();
    void loadUsers();
    // Arms reportDateTimer for the next day's change.
    void armReportDateTimer();
    // Starts idleLogoutTimer afresh from the saved logout time and the saved
    // never/after choice (stops it for "never"). Every restart goes through here.
    void restartIdleLogoutTimer();
    bool isIdleLogoutHeldOff() const;
    bool filterGroupRename(QEvent *event);
    void endGroupRename(const QString &text);
    QString groupRenameRefusal(const QString &name) const;
    // Rejects the modal dialogs that are still open over the window.
    void rejectOpenDialogs();

    // --- Texts ---
    void loadTexts(TextLoader loader);
    void applyText(const MainWindowText &row, const QString &value);

    // --- Search and filters ---
    void fillIpConditionCombo();
    void fillStatusCombo();

    // --- Reports ---
    void initRunReportTexts();
    void initReportDateRanges();
    void dateChanged(bool activity, bool start, const QDate &date);
    void reportSearch(bool activity);
    // A refused request on a page without a message label: its text (with
    // the code where the text has a place for it) in a message box.
    void reportRefusal(const QString &key, int code);
    void showRefusal(const QString &text);

    // --- Configure pages ---
    void loadProjectParameters();
    void loadGroupParameters();
    void loadAuditingPreferences();
    void setAuditCheckBoxes(int category, QStringList flags);
    void projectSettingsEdited();
    void auditSettingsEdited();
    bool isOtherProjectName(const QString &name);
    void showProjectTitle();

    // --- Scripts page ---
    void enterEmptyScriptState();
    void showScriptMessage(const QString &text);
    QString scriptFilePath(const QString &name) const;
    bool loadScriptFile(const QString &name, QString *text) const;

    // --- Firmware files page ---
    void fillFirmwareFilesGrid(Command list, bool archived);
    void setExportSpinnerRunning();
    void refreshFirmwareFiles();
    void restoreFirmwareSortOrder();
    void sortFirmwareTable(int column, Qt::SortOrder order);
    QList<int> checkedFirmwareRows() const;

    // --- Users page ---
    bool isUserFormIncomplete() const;
    void userFieldEdited();
    void showUserFields(const QStringList &fields);
    void applyUserProtection(int id);

    Ui::MainWindow *ui;
    QRegularExpressionValidator *scriptNameValidator = nullptr;
    QRegularExpressionValidator *deviceNameValidator = nullptr;
    QRegularExpressionValidator *projectNameValidator = nullptr;
    QMovie *searchSpinner = nullptr;
    QMovie *refreshSpinner = nullptr;
    QMovie *addDeviceSpinner = nullptr;
    QMovie *exportSpinner = nullptr;
    QTimer *progressTimer = nullptr;
    QList<Command> startupCommands;
    ReportHandler reportHandler;
    Controller controller;

    bool groupRenameOpen = false;
    bool suppressSearch = false;
    bool snapshotRefreshEnabled = false;
    bool ipColumnSortOrder = true;
    bool statusColumnSortOrder = true;
    bool confirmRestore = true;
    bool confirmRestart = true;
    bool confirmRemove = true;
    bool failureFilterOn = false;
    bool skipModelFilterSearch = false;
    bool settingsChanged = false;
    bool groupAssignmentChanged = false;
    bool panelRefreshPending = false;
    bool spinnerRequested = false;
    bool sequentialUpdate = false;
    bool manualAddRunning = false;
    bool warningChoiceChanged = false;
    bool newScriptPending = false;
    bool scriptEdited = false;
    bool exportRunning = false;
    bool archivingRunning = false;
    bool firmwareSortOrder = false;
    bool versionSortAscending = false;
    bool newUserPending = false;

    QList<int> progressRows;
    QString serialUpdateAddress;
    QMenu *deviceContextMenu = nullptr;
    QMenu *assignGroupMenu = nullptr;
    int fillPosition = -1;
    int fillBatchSize = 1;
    // Activity retention days until the purging time-out (command 60) answers.
    int purgeDays = 30;
    int checkedRowCount = 0;
    QString nameBeforeEdit;

    // The nine timers, in this order.
    QTimer idleLogoutTimer;
    QTimer activitySearchTimer;
    QTimer errorSearchTimer;
    QTimer initTimer;
    QTimer advancedSearchTimer;
    QTimer fillTimer;
    QTimer snapshotTimer;
    QTimer refreshDelayTimer;
    QTimer reportDateTimer;

    bool activityLogChanged = true;
    bool errorLogChanged = true;
    ItemDelegate *snapshotDelegate = nullptr;
    AddDeviceContinueDialog addDeviceContinueDialog;
    int firmwareSortColumn = -1;

    friend class MainWindowTestAccess;
};

#pragma once

#include "request/Controller.h"
#include "request/command/Command.h"
#include "ui/dialogs/AddDeviceContinueDialog.h"

#include <QDateTime>
#include <QDeadlineTimer>
#include <QHash>
#include <QList>
#include <QMainWindow>
#include <QMap>
#include <QPersistentModelIndex>
#include <QStringList>
#include <QTimer>
#include <QUrl>

#include <functional>

namespace Ui {
class MainWindow;
}
class ReportHandler;
struct MainWindowText;
struct TextKey;
enum class TextLoader;
class ItemDelegate;
class QAction;
class QListWidgetItem;
class QLabel;
class QMenu;
class QMovie;
class QRegularExpressionValidator;
class QTableWidgetItem;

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
    // The idle minutes after which the window logged itself out; 0 when the
    // logout or exit had another cause.
    int idleLogoutMinutes() const { return idleLoggedOutMinutes; }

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
    ReportHandler &reports() { return *reportHandler; }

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

    void processSelectedRow(bool checked, int row);
    void gridItemChanged(QTableWidgetItem *item);
    void on_selectAllDeviceCheckBox_clicked(bool checked);
    void sortCheckBoxIndex();
    void spinnerFrameChanged();

    // --- Search and filters ---
    void on_searchDeviceText_textEdited(QString text);
    void on_deviceNameSearchText_textChanged(QString text);
    void on_serialNumberSearchText_textChanged(QString text);
    void on_macAddressSearchText_textChanged(QString text);
    void on_startIPAddressSearchText_textChanged(QString text);
    void on_endIPAddressSearchText_textChanged(QString text);
    void on_ipAddressSearchComboBox_currentTextChanged(QString text);
    void on_statusSearchComboBox_currentTextChanged(QString text);
    void on_modelNameSearchComboBox_currentTextChanged(QString text);
    void on_firmwareSearchComboBox_currentTextChanged(QString text);
    void on_deviceTypeSearchComboBox_currentTextChanged(QString text);
    void on_showDeviceGroupComboBox_textActivated(QString text);
    void on_clearSearchButton_clicked();
    void on_clearAdvanceSearchButton_clicked();
    void on_failureIconButton_toggled(bool on);
    void setAdvanceSearchFrameVisible(bool show);
    void advanceSearchSlot();
    void on_groupSelectionComboIndexChanged(QString text);
    void on_modelSelectionComboIndexChanged(QString text);
    void copyStartIpAddress(QString text);
    void copyEndIpAddress(QString text);

    // --- Device settings panel ---
    void dnsServerSettingText_plainTextEdited();
    void on_deviceGridTable_currentCellChanged(int row, int column, int previousRow,
                                               int previousColumn);
    void on_saveSettingButton_clicked();
    void on_cancelSettingButton_clicked();
    void on_dhcpSettingRadioBtn_clicked(bool checked);
    void on_staticSettingRadioBtn_clicked(bool checked);
    void on_dhcpSettingRadioBtn_toggled(bool on);
    void on_deviceNameSettingText_textEdited(QString text);
    void on_ipAddressSettingText_textEdited(QString text);
    void on_subnetmaskSettingText_textEdited(QString text);
    void on_gatewaySettingText_textEdited(QString text);
    void on_deviceNameSettingText_textChanged(QString text);
    void on_ipAddressSettingText_textChanged(QString text);
    void on_subnetmaskSettingText_textChanged(QString text);
    void on_gatewaySettingText_textChanged(QString text);
    void on_assignGroupComboBox_textActivated(QString text);
    void on_assignGroupComboBox_currentIndexChanged(int index);
    void on_deviceNameSettingText_editingFinished();
    void on_ipAddressSettingText_editingFinished();
    void on_subnetmaskSettingText_editingFinished();
    void on_gatewaySettingText_editingFinished();

    // --- Device commands ---
    void refreshButtonDelay();
    void on_removeDeviceButton_clicked();
    void on_restartDeviceButton_clicked();
    void on_restoreDefaultButton_clicked();
    void on_refreshButton_clicked();
    void on_openWebPageButton_clicked();
    void on_deviceGridTable_cellDoubleClicked(int row, int column);
    void on_applyScriptButton_clicked();
    void on_setIPRangeButton_clicked();
    void on_deviceGridTable_customContextMenuRequested(QPoint point);
    void right_clicked(int row);
    void removeDeviceSlot();
    void refreshDevices();
    void openWebPageSlot();
    void applyScriptSlot();
    void restartDeviceSlot();
    void restoreDeviceSlot();
    void assignToGroupSlot(QAction *action);
    void assignToNoGroupSlot();

    // --- Device groups ---
    void on_manageGroupAddButton_clicked();
    void on_manageGroupDeleteButton_clicked();
    void on_manageGroupList_itemDoubleClicked(QListWidgetItem *item);
    void on_manageGroupList_currentItemChanged(QListWidgetItem *current, QListWidgetItem *previous);
    void on_manageGroupList_currentRowChanged(int row);
    void on_newDeviceDiscoverySpinBox_valueChanged(int value);
    void on_recentlyChangedDeviceSpinBox_valueChanged(int value);
    void on_problemDeviceOfflineCheckBox_clicked(bool checked);
    void on_problemFirmwareFailedCheckBox_clicked(bool checked);
    void on_problemDeviceFailedCheckBox_clicked(bool checked);
    void on_problemOtherFailureCheckBox_clicked(bool checked);
    void on_saveGroupSettingButton_clicked();
    void on_addGroupButton_clicked();
    void on_addGroupSettingButton_clicked();

    // --- Device credentials page ---
    void on_usernameAuthenticateText_textEdited(QString text);
    void on_passwordAuthenticateText_textEdited(QString text);
    void on_usernameAuthenticateText_editingFinished();
    void on_passwordAuthenticateText_editingFinished();
    void on_goButton_clicked();

    // --- Firmware update from the grid ---
    void handleIPNotificationForSerialUpdate(QString address);
    void on_updateFirmwareButton_clicked();
    void updateFirmwareSlot();
    void modelDeviceUpdate(QString devices, QString firmware);

    // --- Manual device add ---
    void on_addNewDeviceButton_clicked();
    void deviceSearchUpdates(QString progress);
    void manualDiscoveyFinished(QString summary);

    // --- Snapshots ---
    void currentDeviceJPEGUpdate();
    void updateProgressBar();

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
    void handleRefusedFirmwarePackage(const QString &reason);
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
    // Opens the rename editor on the current group (F2 or a double click).
    void beginGroupRename();
    void endGroupRename(const QString &text);
    // Why `name` cannot be the group's new name; a null key when it can.
    TextKey groupRenameRefusal(const QString &name) const;
    // Rejects the modal dialogs that are still open over the window.
    void rejectOpenDialogs();

    // --- Texts ---
    void loadTexts(TextLoader loader);
    void applyText(const MainWindowText &row, const QString &value);

    // --- Device grid and rows (ui/devices/MainWindowGrid.cpp) ---
    void initDeviceGrid();
    void addOrUpdateGridRow(const Command &command);
    void fillGridRow(int row, const Command &command);
    struct GridRowCells gridRowCells(const DeviceRecord &record);
    void writeGridRowCells(int row, const struct GridRowCells &cells);
    void addGridRowSearchEntries(const struct GridRowCells &cells, int status);
    bool hasFirmwareVersion(const QString &firmware);
    // Appends the device's row; its index.
    int appendGridRow(const Command &command, const QString &imageName);
    void announceNewGridRows(int first, int last);
    void switchGridSortingOff();
    void setGridCellText(int row, int column, const QString &text);
    // `work`: the command that made the device busy (BusyWork), for the
    // status cell's tool tip and the panel's busy line; 0 keeps what a busy
    // row was given.
    void setRowStatus(int row, int status, int work = 0);
    void addRowCheckBox(int row);
    void setDeviceSettingPanelStatus(bool checked);
    void setFocusOnDeviceGridTableRow(int row);
    // The text of a cell; the null text when the cell has no item.
    QString cellText(int row, int column) const;
    // -1 when the row has no status cell.
    int rowStatus(int row) const;
    // The device's row, found through deviceRows; -1 when it has none.
    int rowOfDevice(int deviceId) const;
    // 0 when the row has no key.
    int deviceIdOfRow(int row) const;
    bool isRowChecked(int row) const;
    void setRowChecked(int row, bool checked);
    bool rowMatchesAddress(int row, const QString &address) const;
    int countVisibleRows();
    int firstVisibleRow() const;
    bool isFirmwareSupported(int row) const;
    QMap<int, int> checkedDeviceIds() const;
    QMap<int, int> checkedDeviceIdsExceptCredentials() const;
    bool isPanelRow(int row) const;
    bool isAnyCheckedBusy(const QList<int> &rows) const;
    bool isAnyCheckedOffline(const QList<int> &rows) const;
    QList<int> checkedCredentialRows() const;
    int countCheckedCredentialRows() const;
    void clearDeviceGrid();
    // The select-all box's text for `visible` rows.
    void setSelectAllText(int visible);
    // Panel page 2 with the message of `key`.
    void showNoDevicePage(const TextKey &message);
    // Row updates inside a batch leave the per-grid upkeep (filter combos,
    // visible count, select-all text) to the batch's end.
    void finishGridUpdate();

    // --- Device settings panel (ui/devices/MainWindowSettingsPanel.cpp,
    //     MainWindowSettingsFill.cpp) ---
    QList<int> updateSettingsPanelState(int currentRow);
    // Rebuilds the panel for the rows checked now, also when the current
    // cell does not move.
    void rebuildSettingsPanel();
    void showSelectedDevicePreview(int row);
    // Whether the DHCP flag of `row` is the device's own; unknown when the
    // device never reported its network settings.
    bool isDhcpModeKnown(int row) const;
    // DHCP or Static checked after the row's flag; neither when unknown.
    void showDhcpModeOfRow(int row);
    // The mode, address, mask, gateway and DNS fields as the row fills them.
    void fillNetworkFields(int row);
    void fillSettingsPanel(const QList<int> &rows);
    // The devices whose values the panel's fields hold: one after
    // showSelectedDevicePreview, several after fillSettingsPanel.
    QList<int> panelDeviceIds;
    // The message line under the grid: one line as laid out; a text that
    // needs more grows upwards over the grid's foot, wrapped, all in view.
    void showPanelMessage(const QString &text);
    QRect messageLineGeometry;
    // A request's devices that its answer lists as `kinds` (refused, failed,
    // left alone).
    static int countAnswers(const Command &answer, std::initializer_list<int> kinds);
    // What a Save of one device's settings tells the user of the request's
    // answer `answer`: empty when it went out whole.
    QString saveAnswerText(const Command &answer) const;
    void setFirmwareVersionFrameVisible(bool supported);
    // The panel's busy line: what runs on the busy devices among `rows`;
    // empty when none is busy.
    void showBusyLine(const QList<int> &rows);
    void setStaticAddressFieldsEnabled(bool enabled);
    void setActionButtonsEnabled(bool enabled);
    void setActionButtonsEnabledForSelection(bool enabled, int rowCount);
    void disableSettingFields();
    void applyScriptButtonRule();
    void markSettingsEdited();
    // The reason the panel's settings, with DHCP on or off as `dhcp` says,
    // cannot be sent to the device of `row`; empty when they can.
    QString networkSettingsRefusal(int row, bool dhcp) const;
    bool staticChangeNeedsGateway(int row) const;
    void saveFromField(QWidget *field);
    // Whether the row's device has a picture of its own (its JPEGImage flag).
    bool rowHasPicture(int row) const;
    void showPreviewPicture(const QString &path, bool placeholder);
    void assignToGroup(const QMap<int, int> &rows, const QString &groupName);
    void assignToNoGroup(const QMap<int, int> &rows);
    void markShowFilterMixed();

    // --- Device commands (ui/devices/MainWindowCommands.cpp) ---
    enum class DeviceAction
    {
        Remove,
        Restart,
        Restore
    };
    // Asks when the project wants it; true to go on.
    bool confirmDeviceAction(DeviceAction action, int count);
    void removeSelectedDevices(const QMap<int, int> &targets);
    void restartSelectedDevices(const QMap<int, int> &targets);
    void restoreSelectedDevices(const QMap<int, int> &targets);
    // Marks the rows busy with `work` (a command id) and sends; a refused
    // request puts the rows back and says why.
    void runOnRows(const QMap<int, int> &targets, int work,
                   const std::function<int(const QString &)> &send);
    // After a refused request: the rows of `oldStatus` (device id -> status
    // before it; -1 leaves a row as it is) get that status back, and the
    // panel says the error `code`.
    void putRefusedRowsBack(const QMap<int, int> &oldStatus, int code);
    // A Save that its worker refused before sending anything: the values it
    // asked for go back into the panel's fields (see the .cpp file).
    void putRefusedSettingsBack(const Command &refused);
    void openDeviceWebPage(const QString &address);
    void showHelpNotOpened();
    void showFirmwareFolderNotOpened();
    // A page or folder the desktop did not open: the debug line and the message.
    void showNotOpened(const QString &title, const QString &text);
    // The error-log row and the message of a web page that did not open.
    void webPageNotOpened(const QUrl &url);
    void setRefreshSpinnerRunning();
    // Starts `spinner` in `label` (made on first use), or stops and clears
    // it; a `replaced` widget (may be null) gives its place to the label
    // while the spinner runs.
    void setSpinnerRunning(QMovie *&spinner, QLabel *label, QWidget *replaced, bool running);
    void applyScript(const QMap<int, int> &targets);
    // The rows the devices are in now (row -> id); devices gone are left out.
    QMap<int, int> currentRowsOf(const QList<int> &deviceIds) const;
    // The context menu of `row`; null when the row has no status. Sets the
    // menu targets.
    QMenu *buildDeviceContextMenu(int row);
    // The devices the context menu acts on: all of them, and those a device
    // command may reach (no credentials needed).
    QList<int> menuTargets;
    QList<int> menuCommandTargets;

    // --- Device groups (ui/devices/MainWindowGroups.cpp) ---
    // A new group made from the devices of `rows`.
    void addGroup(const QList<int> &rows);
    // The group list, the group filter and the panel's group combo gain `name`.
    void appendGroup(const QString &name);
    void groupSettingsEdited();

    // --- Device credentials page (ui/devices/MainWindowCredentials.cpp) ---
    void fillCredentialsPage(int currentRow);
    // The typing rule: Go only with both fields filled.
    void credentialsEdited();
    // Why the login cannot be sent, naming the field; empty when it can.
    QString credentialsRefusal(const QString &userName, const QString &password) const;
    // The devices the credentials page was filled for, "|"-joined.
    QString credentialsPageIds;
    // The device is one the credentials page was filled for.
    bool isOnCredentialsPage(int deviceId) const;

    // --- Firmware update (ui/devices/MainWindowFirmwareUpdate.cpp) ---
    // The checked visible rows (else the current row): id -> model, and
    // model -> firmware of each.
    void collectFirmwareUpdateTargets(QMap<QString, QString> &devices,
                                      QMultiMap<QString, QString> &firmware) const;
    void openUpdateFirmwareDialog(const QMap<QString, QString> &devices,
                                  const QMultiMap<QString, QString> &firmware);

    // The progress timer's step for that many bars moving together.
    void setProgressPace(int movingBars);

    // --- Manual device add (ui/devices/MainWindowManualAdd.cpp) ---
    void setAddDeviceSpinnerRunning();

    // --- Snapshots and firmware progress (ui/devices) ---
    // The row's thumbnail: the device's snapshot file, or the no-video picture.
    void loadRowSnapshot(int row, const QString &imageName, int status);
    struct SnapshotCellTexts snapshotCellTexts() const;
    void applyRefreshResult(const Command &command);
    QString snapshotPath(const QString &imageName) const;
    bool thumbnailInFlight = false;
    QDeadlineTimer thumbnailDeadline;

    // --- Search and filters (ui/devices/MainWindowSearch.cpp) ---
    void fillIpConditionCombo();
    void fillStatusCombo();
    QString searchArgument();
    void searchDevices();
    void showSearchResult(const QString &ids);
    // The Show list's entries that filter, as the string table names them:
    // read once, for a filter asked about every row.
    struct ShowEntryTexts
    {
        QString noGroup, newDevices, recentlyChanged, allDevices, group, model;
    };
    ShowEntryTexts showEntries;
    void readShowEntryTexts();
    bool isRowHiddenByGroupFilter(int row) const;
    bool groupFilterHasRows(const QString &entry) const;
    void refreshGroupFilterCombo();
    void setGroupFilterEntryEnabled(int index, bool enabled);
    bool isNewDevice(const QString &date) const;
    bool isRecentlyChanged(const QString &date) const;
    bool updateFailureIcon();
    void addDeviceTypeSearchItem(const QString &value);
    void addModelSearchItem(const QString &value);
    void addFirmwareSearchItem(const QString &value);
    void removeItemsFromAdvSearchComboBox(QString comboName, QString value);
    void setAdvancedSearchFieldsEnabled(bool enabled);
    // Moves the top of the grid frame by `dy` (down when positive), keeping
    // its bottom; the grid inside shrinks or grows with it.
    void shiftGridFrameTop(int dy);
    void setSearchSpinnerRunning();
    void restartSearchDelay();
    void runSearchNow();
    bool isSearchActive() const;
    void showPanelForVisibleRows();

    // --- Reports ---
    // Makes the report handler and sets up both report tables.
    void setupReports();
    // Ctrl+C on a report table: its selected rows to the clipboard.
    void copyReportSelection(bool activity);
    void initRunReportTexts();
    void initReportDateRanges();
    void dateChanged(bool activity, bool start, const QDate &date);
    void reportSearch(bool activity);
    void runReportSearch(bool activity);
    // A refused request on a page without a message label: its text (with
    // the code where the text has a place for it) in a message box.
    void reportRefusal(const TextKey &message, int code);
    void reportExportRefusal(int code);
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
    // "Log out after": minutes out of the spin box's range are refused in
    // words, at a refused keystroke and where an edit ends (`event` of the
    // spin box: focus out, Enter) on them.
    void checkLogoutTimeTyped(QEvent *event);
    void showLogoutTimeRange();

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
    // Made by setupReports(), a child of the window.
    ReportHandler *reportHandler = nullptr;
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
    // Reasons given for the files of the current add that were not added.
    QStringList refusedFirmwarePackages;
    bool firmwareSortOrder = false;
    bool versionSortAscending = false;
    bool newUserPending = false;

    QString serialUpdateAddress;
    QMenu *deviceContextMenu = nullptr;
    QMenu *assignGroupMenu = nullptr;
    int fillPosition = -1;
    int fillBatchSize = 1;
    // Activity retention days until the purging time-out (command 60) answers.
    int purgeDays = 30;
    int checkedRowCount = 0;
    QString nameBeforeEdit;
    int idleLoggedOutMinutes = 0;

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
    // The help page, the devices' web pages and the firmware folder, each
    // with its own watch.
    class UrlOpener *helpOpener = nullptr;
    class UrlOpener *webPageOpener = nullptr;
    class UrlOpener *folderOpener = nullptr;
    AddDeviceContinueDialog addDeviceContinueDialog;
    int firmwareSortColumn = -1;

    // --- Device grid ---
    // Device id to its row (the row key's cell): a row is found without a
    // search, and the entry follows the row through sorts.
    QHash<int, QPersistentModelIndex> deviceRows;
    class GridStatusDelegate *statusDelegate = nullptr;
    class GridCheckDelegate *checkDelegate = nullptr;
    class GridSnapshotDelegate *gridSnapshotDelegate = nullptr;
    int gridBatchDepth = 0;
    // The fill tick running, while it runs.
    struct GridFillBatch *gridBatch = nullptr;

    friend class MainWindowTestAccess;
    // The update dialog joins its choice and its "open again" to the window.
    friend class UpdateFirmwareDialog;
};

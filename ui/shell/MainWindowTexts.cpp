/*
 * Builds, once, the table of main-window strings that the window's text loaders apply. Each row
 * names a loader, a widget object name, where the text goes, an index, a string-table section and
 * a key. TableBuilder appends rows to a caller's vector and stamps each one with the loader and
 * section last set by loader(). manageDevicesTexts, configureTexts and toolTips run in that order,
 * so rows come out grouped by loader in that sequence. Widget names and keys are pointers to
 * string literals, so no row owns its text.
 */
#include "ui/shell/MainWindowTexts.h"

#include <initializer_list>

namespace {

constexpr TextSection kManage = TextSection::manageDeviceTabPaneWidget;
constexpr TextSection kConfigure = TextSection::configureVexaTabPaneWidget;
constexpr TextSection kToolTip = TextSection::ToolTip;

// Holds only a reference to the target vector, so it must not outlive it; in mainWindowTexts both
// live inside the same lambda.
class TableBuilder
{
public:
    explicit TableBuilder(std::vector<MainWindowText> &rows) : m_rows(rows) {}

    // Sets the loader and default section for every later add and texts call until the next call.
    // addIn overrides the section for a single row and keeps the loader.
    void loader(TextLoader loader, TextSection context)
    {
        m_loader = loader;
        m_context = context;
    }

    // Widgets whose text key is their own object name.
    void texts(std::initializer_list<const char *> widgets)
    {
        // Each of these rows gets index 0 and uses the widget name itself as its key.
        for (const char *widget : widgets)
            add(widget, TextTarget::Text, 0, widget);
    }

    void add(const char *widget, TextTarget target, int index, const char *key)
    {
        m_rows.push_back({m_loader, widget, target, index, m_context, key});
    }

    void addIn(TextSection context, const char *widget, TextTarget target, int index,
               const char *key)
    {
        m_rows.push_back({m_loader, widget, target, index, context, key});
    }

private:
    // The defaults below apply to any row added before the first loader() call.
    std::vector<MainWindowText> &m_rows;
    TextLoader m_loader = TextLoader::ManageDevices;
    TextSection m_context = kManage;
};

void manageDevicesTexts(TableBuilder &t)
{
    t.loader(TextLoader::ManageDevices, kManage);
    t.texts({"headerLabel", "projectTitleLabel"});
    // The index is the tab position, so these three rows depend on the tabs of vexaMainTab staying
    // in this order.
    t.add("vexaMainTab", TextTarget::TabText, 0, "manageDeviceTabPaneWidget");
    t.add("vexaMainTab", TextTarget::TabText, 1, "configureVexaTabPaneWidget");
    t.add("vexaMainTab", TextTarget::TabText, 2, "runReportTabPaneWidget");
    t.texts({"showDeviceLabel"});
    // CountText fills the first "%1" with 0, so the check box starts by showing a count of zero.
    t.add("selectAllDeviceCheckBox", TextTarget::CountText, 0, "SingleselectAllDeviceCheckBox");

    // The list order is the column order: Select_ColumnLabel goes to column 0, Status_ColumnLabel
    // to 1, and so on up to DeviceType_ColumnLabel at 9.
    int column = 0;
    for (const char *key :
         {"Select_ColumnLabel", "Status_ColumnLabel", "Video_ColumnLabel", "IPAddress_ColumnLabel",
          "Name_ColumnLabel", "MACAddress_ColumnLabel", "Model_ColumnLabel", "FirmWare_ColumnLabel",
          "SerialNumber_ColumnLabel", "DeviceType_ColumnLabel"})
        t.add("deviceGridTable", TextTarget::HeaderLabel, column++, key);

    t.texts({"advanceSearchTitleLabel", "deviceNameSearchLabel", "deviceTypeSearchLabel",
             "firmwareSearchLabel", "ipAddressSearchLabel", "modelNameSearchLabel",
             "serialNumberSearchLabel", "ipAddressRangeSearchLabel", "macAddressSearchLabel",
             "statusSearchLabel"});

    t.add("deviceSettingToolBox", TextTarget::ItemText, 0, "deviceSettingWidget");
    t.add("deviceSettingAddressingGroupBox", TextTarget::Title, 0,
          "deviceSettingAddressingGroupBox");
    t.texts({"deviceNameSettingLabel",
             "assignGroupLabel",
             "macAddressSettingLabel",
             "modelNameSettingLabel",
             "firmwareVersionSettingLabel",
             "serialNumberSettingLabel",
             "dhcpSettingRadioBtn",
             "staticSettingRadioBtn",
             "ipAddressSettingLabel",
             "subnetmaskSettingLabel",
             "gatewaySettingLabel",
             "dnsServerSettingLabel",
             "setIPRangeButton",
             "openWebPageButton",
             "saveSettingButton",
             "cancelSettingButton",
             "deviceInformationTitleLabel",
             "deviceInformationMessageLabel",
             "deviceStatusDetailsLabel",
             "multipleDeviceStatusTitleLabel",
             "multipleDeviceStatusDetailsLabel",
             "authenticationTitleLabel",
             "deviceAuthenticateMessageLabel",
             "usernameAuthenticateLabel",
             "passwordAuthenticateLabel",
             "goButton",
             "firmwareVersionlessMessage",
             "noDeviceSearchTitleLabel",
             "noDeviceDiscoveryTitleLabel",
             "noDeviceDiscoveryMessageLabel"});
}

// Tool-box items 0 to 5 are each introduced by an ItemText row, followed by that page's own texts.
// All of these rows use the Configure loader and section.
void configureTexts(TableBuilder &t)
{
    t.loader(TextLoader::Configure, kConfigure);

    t.add("configureVexaToolBox", TextTarget::ItemText, 0, "projectSettingConfigVexaWidget");
    t.add("projectProjectSettingGroupBox", TextTarget::Title, 0, "projectProjectSettingGroupBox");
    t.texts({"projectNameProjectSettingLabel", "deleteCurrentProjectSettingButton",
             "logoutAutomaticallyLabel", "afterLogoutRadioButton", "neverLogoutRadioButton",
             "logoutMinuteAutomaticallyLabel", "showWarningDialogLabel", "yesRadioButton",
             "noRadioButton"});
    t.add("discoveryPreferenceGroupBox", TextTarget::Title, 0, "discoveryPreferenceGroupBox");
    t.texts({"pollNewDeviceLabel", "pollNewDeviceHoursLabel", "discoveryTimeOutLabel",
             "discoveryTimeOutMilliSecondLabel"});
    t.add("deviceCredentialGroupBox", TextTarget::Title, 0, "deviceCredentialGroupBox");
    t.texts({"defaultUsernameDevicesLabel", "defaultPasswordDevicesLabel"});
    // This label receives its string as a tool tip, not as its text.
    t.add("defaultPasswordMessageLabel", TextTarget::ToolTip, 0, "defaultPasswordMessageLabel");
    t.texts({"saveProjectSettingButton", "cancelProjectSettingButton"});

    t.add("configureVexaToolBox", TextTarget::ItemText, 1, "scriptsConfigVexaWidget");
    t.texts({"userScriptLabel", "noScriptAddedWarningLabel", "addScriptButton",
             "deleteScriptButton", "scriptNameLabel", "scriptContentLabel", "saveScriptButton",
             "cancelScriptButton"});

    t.add("configureVexaToolBox", TextTarget::ItemText, 2, "deviceGroupConfigVexaWidget");
    t.add("smartGroupGroupBox", TextTarget::Title, 0, "smartGroupGroupBox");
    t.texts({"newDeviceDiscoveryLabel", "recentlyChangedDeviceLabel", "problemDeviceLabel",
             "newDiscoveryDaysLabel", "recentlyChangedDaysLabel", "problemDeviceOfflineCheckBox",
             "problemFirmwareFailedCheckBox", "problemDeviceFailedCheckBox",
             "problemOtherFailureCheckBox"});
    t.add("manageGroupGroupBox", TextTarget::Title, 0, "manageGroupGroupBox");
    t.texts({"manageGroupAddButton", "manageGroupDeleteButton", "saveGroupSettingButton",
             "cancelGroupSettingButton"});
    t.add("editGroupInfoLabel", TextTarget::ToolTip, 0, "editGroupInfoLabel");

    t.add("configureVexaToolBox", TextTarget::ItemText, 3, "vexaUsersConfigVexaWidget");
    t.add("vexaUserSettingGroupBox", TextTarget::Title, 0, "vexaUserSettingGroupBox");
    t.texts({"userNameSettingLabel", "enterNewPasswordSettingLabel",
             "reTypeNewPasswordSettingLabel", "firstNameSettingLabel", "lastNameSettingLabel",
             "mailSettingLabel", "addUserButton", "deleteUserButton", "saveUserSettingButton",
             "cancelUserSettingButton"});

    t.add("configureVexaToolBox", TextTarget::ItemText, 4, "firmwareUpdateVexaWidget");
    // The counter starts again at 0. FirmwareHeader rows are appended in table order, so the
    // column numbers 0 to 4 follow the order of the list.
    int column = 0;
    for (const char *key : {"FWUpdateVexaSelect_ColumnLabel", "FWUpdateVexaModel_ColumnLabel",
                            "FWUpdateVexaVersion_ColumnLabel", "FWUpdateVexaDate_Columnlabel",
                            "FWUpdateVexaUsing_ColumnLabel"})
        t.add("firmwareUpdateTable", TextTarget::FirmwareHeader, column++, key);
    t.texts({"addNewFirmwareFileButton", "viewFileFirmwareButton", "moveToArchiveFileButton",
             "exportFirmwareFileButton", "showArchivedFileCheckBox", "noFirmwareUpdateTitleLabel",
             "noFirmwareUpdateMessage"});

    t.add("configureVexaToolBox", TextTarget::ItemText, 5, "auditingPrefrencesVexaWidget");
    // FittedText resizes the label to its text after setting it.
    t.add("activityLogLabel", TextTarget::FittedText, 0, "activityLogLabel");
    t.texts({"retainActivityLabel",
             "retainActivityDaysLabel",
             "projectActivityLabel",
             "startProjectActivityCheckBox",
             "exitProjectActivityCheckBox",
             "loginFailureActivityCheckBox",
             "defaultPasswordSettingCheckBox",
             "scriptChangesLabel",
             "runningScriptCheckBox",
             "editScriptCheckBox",
             "createScriptCheckBox",
             "deleteScriptCheckBox",
             "addDeviceToGroupCheckBox",
             "creatingProjectActivityCheckBox",
             "openProjectActivityCheckBox",
             "closeProjectActivityCheckBox",
             "deviceChangesLabel",
             "updateFirmwareChangesCheckBox",
             "restoreDeviceChangesCheckBox",
             "editDeviceChangesCheckBox",
             "restartDeviceChangesCheckBox",
             "removeDeviceChangesCheckBox",
             "addDeviceChangesCheckBox",
             "projectSettingChangesLabel",
             "projectNameProjectSettingCheckBox",
             "discoveryProjectSettingCheckBox",
             "auditingProjectSettingCheckBox",
             "deviceGroupChangesLabel",
             "editDeviceGroupChangesCheckBox",
             "createDeviceGroupChangesCheckBox",
             "deleteDeviceGroupChangesCheckBox",
             "vexaUserChangesLabel",
             "editUserCheckBox",
             "createUserCheckBox",
             "deleteUserCheckBox",
             "saveAuditPreferencesButton",
             "cancelAuditPreferencesButton"});

    // These rows have no widget. Indexes 0 to 2 fill the deviceTypeTexts entries, and the keys
    // come from the manage section while the loader stays Configure.
    t.addIn(kManage, nullptr, TextTarget::DeviceType, 0, "allDeviceType");
    t.addIn(kManage, nullptr, TextTarget::DeviceType, 1, "cameraDeviceType");
    t.addIn(kManage, nullptr, TextTarget::DeviceType, 2, "encoderDeviceType");
}

// Each pair is a widget and its key, and several widgets share a key. For example,
// addGroupSettingButton reuses addGroupButton's tip, and three clear buttons share
// clearSearchButton's.
void toolTips(TableBuilder &t)
{
    t.loader(TextLoader::ToolTips, kToolTip);
    const std::initializer_list<std::pair<const char *, const char *>> tips = {
        {"failureIconButton", "failureIconButton"},
        {"addGroupButton", "addGroupButton"},
        {"addGroupSettingButton", "addGroupButton"},
        {"addNewDeviceButton", "addNewDeviceButton"},
        {"searchDeviceText", "searchDeviceText"},
        {"clearSearchButton", "clearSearchButton"},
        {"clearAdvanceSearchButton", "clearAdvanceSearchButton"},
        {"advanceSearchToggleBtn", "advanceSearchToggleBtn"},
        {"refreshButton", "refreshButton"},
        {"vexaHelpButton", "vexaHelpButton"},
        {"projectLogoutButton", "projectLogoutButton"},
        {"vexaAboutButton", "vexaAboutButton"},
        // The button starts disabled; the settings panel swaps in "applyScriptButton"
        // once the project has scripts.
        {"applyScriptButton", "noScriptAvailable"},
        {"updateFirmwareButton", "updateFirmwareButton"},
        {"removeDeviceButton", "removeDeviceButton"},
        {"restoreDefaultButton", "restoreDefaultButton"},
        {"restartDeviceButton", "restartDeviceButton"},
        {"addDeviceSpinIconLabel", "addDeviceSpinIconLabel"},
        {"clearActivitySearchButton", "clearSearchButton"},
        {"clearErrorSearchButton", "clearSearchButton"},
        {"activitySearchText", "searchActivityText"},
        {"errorSearchText", "searchErrorText"},
    };
    // Each pair becomes a ToolTip row at index 0 under the ToolTips loader and section.
    for (const auto &[widget, key] : tips)
        t.add(widget, TextTarget::ToolTip, 0, key);
}

} // namespace

const std::vector<MainWindowText> &mainWindowTexts()
{
    // A function-local static is built on first call only, and C++11 makes that first build run
    // exactly once even with concurrent callers. Every later call returns the same vector.
    static const std::vector<MainWindowText> rows = [] {
        std::vector<MainWindowText> all;
        TableBuilder builder(all);
        manageDevicesTexts(builder);
        configureTexts(builder);
        toolTips(builder);
        return all;
    }();
    return rows;
}

/*
 * The program's main window after login builds its form, loads the string-table texts and wires
 * its timers, tables and every request processor's notifications to its slots. Startup runs
 * through timers: showMainWindow starts initTimer, init collects the startup commands into
 * startupCommands and starts fillTimer, which drives fillData. loadProject fills the title,
 * project settings, scripts, groups, users and audit preferences from the current project. Texts
 * come from the mainWindowTexts rows: loadTexts picks the rows of one loader, and applyText routes
 * each value by its target kind to a property, tool tip, tab, toolbox item, header or the
 * device-type list.
 */
#include "ui/shell/MainWindow.h"

#include "app/base/AppPaths.h"
#include "app/base/TableText.h"
#include "app/services/GeneralUtilities.h"
#include "request/command/ProcessorInterfaces.h"
#include "ui/dialogs/IPV4Validator.h"
#include "ui/dialogs/ItemDelegate.h"
#include "ui/dialogs/MessageDialog.h"
#include "ui/dialogs/aboutdialog.h"
#include "ui/shell/FormPagePlacement.h"
#include "ui/shell/MainWindowTexts.h"
#include "ui/shell/UrlOpener.h"
#include "ui_mainwindow.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QHeaderView>
#include <QRegularExpressionValidator>
#include <QResizeEvent>
#include <QScreen>
#include <QUrl>

namespace {

// Script names: letters, digits and a fixed set of punctuation and blanks.
const char *const ScriptNamePattern = "[a-zA-Z0-9`~=+(){}\\[\\]_.!@#$%^&';, -]*";
// Device and project names: no leading blank and no double quote anywhere.
const char *const NamePattern = "[^ \"]+[^\"]*[a-zA-Z0-9\\-_!@#$%&*+? ]*";

} // namespace

// The three openers and the snapshot delegate are children of the window, which deletes them.
MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent), ui(new Ui::MainWindow), snapshotDelegate(new ItemDelegate(this)),
      helpOpener(new UrlOpener(this)), webPageOpener(new UrlOpener(this)),
      folderOpener(new UrlOpener(this))
{
    // Adds the maximize button to the default flags.
    setWindowFlags(windowFlags() | Qt::CustomizeWindowHint | Qt::WindowMaximizeButtonHint);
    {
        // The placement object exists only while setupUi runs and is destroyed right after it.
        const FormPagePlacement placement(this);
        ui->setupUi(this);
    }
    // These defaults last until loadProject reads the project's own warning settings.
    confirmRestore = confirmRestart = confirmRemove = true;

    setupReports();

    initManageDevicesTexts();
    initConfigureTexts();
    initRunReportTexts();
    initToolTips();
    initWidgets();

    ui->deviceGridTable->setContextMenuPolicy(Qt::CustomContextMenu);
    // The window filters its own events; the destructor removes this filter and the
    // application-wide one.
    installEventFilter(this);

    // Connections 1 to 50, in this order.
    connect(&initTimer, &QTimer::timeout, this, &MainWindow::init);
    // fillTimer is started by init, and this connection makes its timeouts run fillData.
    connect(&fillTimer, &QTimer::timeout, this, &MainWindow::fillData);
    connect(ui->advanceSearchToggleBtn, &QAbstractButton::toggled, this,
            &MainWindow::setAdvanceSearchFrameVisible);
    connect(&advancedSearchTimer, &QTimer::timeout, this, &MainWindow::advanceSearchSlot);
    // Snapshot updates run on every tick of snapshotTimer.
    connect(&snapshotTimer, &QTimer::timeout, this, &MainWindow::currentDeviceJPEGUpdate);
    connect(&refreshDelayTimer, &QTimer::timeout, this, &MainWindow::refreshButtonDelay);
    // Qt 6 has no currentIndexChanged(QString); both combos are filled by the
    // program only and are not editable, so the text follows the index.
    connect(ui->groupSelectionCombo, &QComboBox::currentTextChanged, this,
            &MainWindow::on_groupSelectionComboIndexChanged);
    connect(ui->modelSelectionCombo, &QComboBox::currentTextChanged, this,
            &MainWindow::on_modelSelectionComboIndexChanged);
    connect(ui->deviceGridTable, &CustomTable::space_key_pressed, this,
            &MainWindow::deviceGridTable_space_pressed);
    connect(ui->firmwareUpdateTable, &CustomTable::space_key_pressed, this,
            &MainWindow::FirmwareUpdateTable_space_pressed);
    connect(ui->dnsServerSettingText, &CustomPlainText::plainTextEdited, this,
            &MainWindow::dnsServerSettingText_plainTextEdited);
    // Connections 12 to 40 are made here, between the toolbox and the timer connections.
    connectProcessors();
    // Changing the configure page passes its index to fillFirmwareUpdatesSlot.
    connect(ui->configureVexaToolBox, &QToolBox::currentChanged, this,
            &MainWindow::fillFirmwareUpdatesSlot);
    connect(ui->exportActivityReportButton, &QAbstractButton::clicked, this,
            &MainWindow::openActivitySaveDialog);
    connect(ui->exportErrorReportButton, &QAbstractButton::clicked, this,
            &MainWindow::openErrorSaveDialog);
    connect(ui->startIPAddressSearchText, &QLineEdit::textEdited, this,
            &MainWindow::copyStartIpAddress);
    connect(ui->endIPAddressSearchText, &QLineEdit::textEdited, this,
            &MainWindow::copyEndIpAddress);
    connect(&activitySearchTimer, &QTimer::timeout, this, &MainWindow::activityReportSearch);
    connect(&errorSearchTimer, &QTimer::timeout, this, &MainWindow::errorReportSearch);
    // The app processor is cast to its interface to reach the archive, firmware and
    // package-refusal signals.
    auto *app = qobject_cast<AppProcessorInterface *>(controller.getAppRequestProcessor());
    // Both a finished add-firmware run and a single added file end in the same handler.
    connect(app, &EventNotifier::notifyEndOfArchiveProcess, this,
            &MainWindow::handleEndOfArchiveProcess);
    connect(app, &EventNotifier::notifyEndOfAddFirmwareProcess, this,
            &MainWindow::handleEndOfAddFirmwareProcess);
    connect(app, &EventNotifier::notifysingleFileAdded, this,
            &MainWindow::handleEndOfAddFirmwareProcess);
    connect(app, &AppProcessorInterface::notifyPackageRefused, this,
            &MainWindow::handleRefusedFirmwarePackage);
    // A keystroke "Log out after" refuses (minutes past its maximum) is said.
    connect(ui->logoutAutomaticallySpinBox->findChild<QLineEdit *>(), &QLineEdit::inputRejected,
            this, &MainWindow::showLogoutTimeRange);

    ui->freeipdashLabel->hide();
    // Column 2 of the device grid is drawn by the snapshot delegate.
    ui->deviceGridTable->setItemDelegateForColumn(2, snapshotDelegate);
    // The grid is set up after its delegate is in place.
    initDeviceGrid();
    ui->deviceNameAuthenticateLabel->hide();
    // The first main tab, the first configure page and the second report page are shown at start.
    ui->vexaMainTab->setCurrentIndex(0);
    ui->configureVexaToolBox->setCurrentIndex(0);
    ui->runReportToolBox->setCurrentIndex(1);
    ui->modelSelectionCombo->hide();
    ui->groupSelectionCombo->hide();

    // Both flags start raised, so the first visit to the reports tab runs both searches.
    activityLogChanged = true;
    errorLogChanged = true;

    // Connections 51 to 53.
    connect(&idleLogoutTimer, &QTimer::timeout, this, &MainWindow::logoutTimer_timeout);
    // Clicks on a header section of either table go to that table's handler.
    connect(ui->deviceGridTable->horizontalHeader(), &QHeaderView::sectionClicked, this,
            &MainWindow::deviceGridTableClicked);
    connect(ui->firmwareUpdateTable->horizontalHeader(), &QHeaderView::sectionClicked, this,
            &MainWindow::firmwareUpdateTableClicked);

    // A failed open from any opener shows a message specific to that opener.
    connect(helpOpener, &UrlOpener::failed, this, &MainWindow::showHelpNotOpened);
    connect(webPageOpener, &UrlOpener::failed, this, &MainWindow::webPageNotOpened);
    connect(folderOpener, &UrlOpener::failed, this, &MainWindow::showFirmwareFolderNotOpened);
}

// The processors' four result signals (connections 12 to 40) and the serial
// update notice (19). Every processor behind the Controller is an
// EventNotifier, whose signals these are.
void MainWindow::connectProcessors()
{
    // qobject_cast gives null for an object that is not an EventNotifier.
    const auto notifier = [](QObject *processor) {
        return qobject_cast<EventNotifier *>(processor);
    };
    // Seven processors, each given its own connection to every handler below.
    const QList<EventNotifier *> inOrder = {notifier(controller.getRequestProcessor()),
                                            notifier(controller.getAppRequestProcessor()),
                                            notifier(controller.getDeviceConfigProcessor()),
                                            notifier(controller.getDiscoveryProcessor()),
                                            notifier(controller.getDeviceRefreshProcessor()),
                                            notifier(controller.getDatabaseRequestProcessor()),
                                            notifier(controller.getFirmwareRequestProcessor())};
    // All processors' notifyEvent signals go to one handler, which tells the sources apart by
    // their arguments.
    for (EventNotifier *processor : inOrder)
        connect(processor, &EventNotifier::notifyEvent, this, &MainWindow::handleNotification);
    // Only the firmware processor's serial-update IP notice is connected.
    connect(notifier(controller.getFirmwareRequestProcessor()),
            &EventNotifier::notifySerialUpdateDeviceIP, this,
            &MainWindow::handleIPNotificationForSerialUpdate);
    // Error and activity-log signals are connected in the same processor order as notifyEvent.
    for (EventNotifier *processor : inOrder)
        connect(processor, &EventNotifier::notifyError, this, &MainWindow::handleErrorNotification);
    for (EventNotifier *processor : inOrder)
        connect(processor, &EventNotifier::notifyActivityLog, this,
                &MainWindow::handleActivityLogNotification);
    // The error-log connections take a different order, with the database processor third.
    const QList<EventNotifier *> errorLogOrder = {
        notifier(controller.getRequestProcessor()),
        notifier(controller.getAppRequestProcessor()),
        notifier(controller.getDatabaseRequestProcessor()),
        notifier(controller.getDeviceConfigProcessor()),
        notifier(controller.getDiscoveryProcessor()),
        notifier(controller.getDeviceRefreshProcessor()),
        notifier(controller.getFirmwareRequestProcessor())};
    for (EventNotifier *processor : errorLogOrder)
        connect(processor, &EventNotifier::notifyErrorLog, this,
                &MainWindow::handleErrorLogNotification);
}

MainWindow::~MainWindow()
{
    // The window filters the events of the whole application (the program
    // entry installs it): the dialogs and widgets that go down with it send
    // events after its form is gone, and those must not reach it.
    qApp->removeEventFilter(this);
    removeEventFilter(this);
    // Reject what still waits on a nested event loop before the form goes.
    rejectOpenDialogs();
    // These three validators were created without a parent, so the window deletes them itself.
    delete scriptNameValidator;
    delete deviceNameValidator;
    delete projectNameValidator;
    // The grid's items are cleared before the form is deleted.
    ui->deviceGridTable->clearContents();
    delete ui;
}

void MainWindow::initWidgets()
{
    // Raised for the whole fill and lowered at the end, so every combo change made here happens
    // while it is set.
    suppressSearch = true;
    fillIpConditionCombo();
    fillStatusCombo();

    // The all-types entry goes at index 0 of the three search combos, ahead of anything added
    // later.
    const QString all = tableText(TextSection::manageDeviceTabPaneWidget, "allDeviceType");
    for (QComboBox *combo :
         {ui->deviceTypeSearchComboBox, ui->modelNameSearchComboBox, ui->firmwareSearchComboBox})
        combo->insertItem(0, QIcon(), all);

    ui->showDeviceGroupComboBox->clear();
    ui->showDeviceGroupComboBox->addItem(
        tableText(TextSection::manageDeviceTabPaneWidget, "alldevices"));
    ui->showDeviceGroupComboBox->addItem(
        tableText(TextSection::manageDeviceTabPaneWidget, "newdevices"));
    ui->showDeviceGroupComboBox->addItem(
        tableText(TextSection::manageDeviceTabPaneWidget, "recentlychanged"));
    // Index 3 separates the first three entries from the next three, and index 7 closes the list,
    // so groups added later come after index 7.
    ui->showDeviceGroupComboBox->insertSeparator(3);
    ui->showDeviceGroupComboBox->addItem(
        tableText(TextSection::manageDeviceTabPaneWidget, "nogroup"));
    ui->showDeviceGroupComboBox->addItem(
        tableText(TextSection::manageDeviceTabPaneWidget, "group"));
    ui->showDeviceGroupComboBox->addItem(
        tableText(TextSection::manageDeviceTabPaneWidget, "model"));
    ui->showDeviceGroupComboBox->insertSeparator(7);
    // Holds no-group and a separator at index 1; loadGroups appends the group names after it.
    ui->assignGroupComboBox->clear();
    ui->assignGroupComboBox->addItem(tableText(TextSection::manageDeviceTabPaneWidget, "nogroup"));
    ui->assignGroupComboBox->insertSeparator(1);
    ui->showDeviceGroupComboBox->setCurrentIndex(0);
    ui->assignGroupComboBox->setCurrentIndex(0);
    // Reset after the current indexes are set.
    groupAssignmentChanged = false;

    QTableWidget *grid = ui->deviceGridTable;
    // Columns 10 to 24 stay hidden.
    for (int column = 10; column <= 24; ++column)
        grid->setColumnHidden(column, true);
    grid->setMinimumHeight(40);
    // Fixed widths for columns 0 to 8, while column 9 is sized to its contents.
    const int widths[] = {60, 60, 60, 100, 160, 120, 80, 80, 90};
    for (int column = 0; column < 9; ++column)
        grid->setColumnWidth(column, widths[column]);
    grid->resizeColumnToContents(9);
    grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Column 5 of the firmware table is hidden.
    ui->firmwareUpdateTable->setColumnHidden(5, true);

    ui->refreshSpinIconLabel->hide();
    ui->addDeviceSpinIconLabel->hide();

    // The IPv4 validators are owned by their fields.
    ui->startIPAddressSearchText->setValidator(new IPV4Validator(2, ui->startIPAddressSearchText));
    ui->endIPAddressSearchText->setValidator(new IPV4Validator(2, ui->endIPAddressSearchText));
    for (QLineEdit *field :
         {ui->ipAddressSettingText, ui->subnetmaskSettingText, ui->gatewaySettingText})
        field->setValidator(new IPV4Validator(4, field));
    ui->startIPAddressSearchText->clear();
    ui->endIPAddressSearchText->clear();

    // The script and project validators are made once and reused on later calls, while the device
    // validator is remade on each call.
    if (!scriptNameValidator)
        scriptNameValidator =
            new QRegularExpressionValidator(QRegularExpression(QLatin1String(ScriptNamePattern)));
    ui->scriptNameLineEdit->setValidator(scriptNameValidator);
    delete deviceNameValidator;
    deviceNameValidator =
        new QRegularExpressionValidator(QRegularExpression(QLatin1String(NamePattern)));
    ui->deviceNameSettingText->setValidator(deviceNameValidator);
    if (!projectNameValidator)
        projectNameValidator =
            new QRegularExpressionValidator(QRegularExpression(QLatin1String(NamePattern)));
    ui->projectNameProjectSettingText->setValidator(projectNameValidator);

    // Starts on stack page 1 for scripts and device settings; loadScripts switches to page 0 once
    // it has names.
    ui->scriptStackWidget->setCurrentIndex(1);
    ui->deviceSettingPanelStacked->setCurrentIndex(1);
    ui->firmwareVersionFrame->hide();
    ui->advanceSearchFrame->hide();

    // The search, group filter, grid and add-group controls start disabled.
    ui->advanceSearchToggleBtn->setEnabled(false);
    ui->showDeviceGroupComboBox->setEnabled(false);
    ui->deviceGridTable->setEnabled(false);
    ui->addGroupButton->setEnabled(false);
    suppressSearch = false;
}

void MainWindow::loadProject()
{
    // Both names are stored escaped and unescaped for the title "user, project".
    const QString user = FieldList::unescapeLong(GeneralUtilities::currentUser().userName());
    const QString project =
        FieldList::unescapeLong(GeneralUtilities::projectParameters().projectName());
    ui->projectTitleLabel->setText(user + QStringLiteral(", ") + project);

    // The project settings load first, and Save and Cancel stay disabled until something is
    // edited.
    loadProjectParameters();
    ui->saveProjectSettingButton->setEnabled(false);
    ui->cancelProjectSettingButton->setEnabled(false);
    const ProjectParameters parameters = GeneralUtilities::projectParameters();
    // The three device confirmations now follow the project's settings.
    confirmRestore = parameters.restoreDeviceWarning();
    confirmRestart = parameters.restartDeviceWarning();
    confirmRemove = parameters.removeDeviceWarning();
    // Restarted after the project parameters are loaded.
    restartIdleLogoutTimer();

    // Groups load after their parameters, and each settings page's Save and Cancel are disabled
    // after its load.
    loadScripts();
    loadGroupParameters();
    ui->saveGroupSettingButton->setEnabled(false);
    ui->cancelGroupSettingButton->setEnabled(false);
    loadGroups();
    loadUsers();
    loadAuditingPreferences();
    ui->saveAuditPreferencesButton->setEnabled(false);
    ui->cancelAuditPreferencesButton->setEnabled(false);
}

// A script whose file is missing stays in the project and in the list: the
// scripts page tells the user and writes a new file on save. Only names that
// could not be a file of the scripts folder are left out.
void MainWindow::loadScripts()
{
    // An error or an empty result leaves the list empty and the stack on page 1.
    const Command scripts = controller.getScriptsList();
    if (scripts.errorInfo().code() != 0 || scripts.result().isEmpty())
        return;
    // The scripts folder is created if missing, so later saves can write into it.
    QDir().mkpath(AppPaths::scriptsFolder());
    QStringList names;
    for (const QString &name : FieldList::split(scripts.result())) {
        // An empty result from plainFileIn means the name cannot be a plain file in the scripts
        // folder.
        if (AppPaths::plainFileIn(AppPaths::scriptsFolder(), name + QStringLiteral(".lua"))
                .isEmpty()) {
            qDebug() << "Script left out of the list, not a plain file name:" << name;
            continue;
        }
        // Duplicates are dropped, keeping the first occurrence's position.
        if (!names.contains(name))
            names << name;
    }
    // When every name was left out, the page stays as initWidgets set it.
    if (names.isEmpty())
        return;
    ui->scriptStackWidget->setCurrentIndex(0);
    ui->manageScriptList->addItems(names);
    // The last script in the list is selected.
    ui->manageScriptList->setCurrentRow(ui->manageScriptList->count() - 1);
    ui->applyScriptButton->setEnabled(true);
    ui->applyScriptButton->setToolTip(tableText(TextSection::ToolTip, "applyScriptButton"));
}

void MainWindow::loadGroups()
{
    // An error or an empty result leaves all three lists unchanged.
    const Command groups = controller.getGroupList();
    if (groups.errorInfo().code() != 0 || groups.result().isEmpty())
        return;
    QStringList names;
    for (const QString &name : FieldList::split(groups.result()))
        names << FieldList::unescapeLong(name);
    // The same unescaped names in the same order go to the group list, the group selection combo
    // and the assign combo.
    ui->manageGroupList->addItems(names);
    ui->groupSelectionCombo->addItems(names);
    ui->assignGroupComboBox->addItems(names);
    // The first group is selected.
    ui->manageGroupList->setCurrentRow(0);
}

void MainWindow::loadUsers()
{
    // Only an error returns early; an empty result yields no names and returns below.
    const Command users = controller.getUsersList();
    if (users.errorInfo().code() != 0)
        return;
    QStringList names;
    // Empty fields from the split are skipped.
    for (const QString &name : FieldList::split(users.result()))
        if (!name.isEmpty())
            names << FieldList::unescapeLong(name);
    if (names.isEmpty())
        return;
    // The first user is selected.
    ui->userList->addItems(names);
    ui->userList->setCurrentRow(0);
}

void MainWindow::showMainWindow()
{
    // On a screen smaller than the form (1366 x 768, a laptop at twice the
    // scale) the window would run off it, with Save, Cancel and the grid's
    // bottom out of reach: there it takes the screen's free area, and the
    // page's scroll bars reach the rest.
    const QRect available = screen()->availableGeometry();
    // The window is shown at its own size only when both dimensions fit the free area.
    if (available.width() >= width() && available.height() >= height()) {
        show();
    } else {
        // Without a window manager nothing maximizes: the geometry fits already.
        setGeometry(QRect(available.topLeft(), size().boundedTo(available.size())));
        showMaximized();
    }
    // init runs 10 ms later from the event loop, after the window has been shown.
    initTimer.start(10);
}

void MainWindow::init()
{
    // Stopping the timer first makes init run once.
    initTimer.stop();
    startupCommands.clear();
    // The startup requests are gathered into startupCommands for fillData, which fillTimer starts
    // in 10 ms.
    controller.getData(startupCommands);
    fillTimer.start(10);

    // purgeDays changes only when the request succeeds and its result parses as an integer;
    // otherwise it keeps its value.
    const Command purging = controller.getPurgingTimeOut();
    if (purging.errorInfo().code() == 0) {
        bool ok = false;
        const int days = purging.result().toInt(&ok);
        if (ok)
            purgeDays = days;
    }
    // The day-change timer is armed before the report date ranges are set.
    armReportDateTimer();
    initReportDateRanges();
}

void MainWindow::armReportDateTimer()
{
    const QTime now = clock();
    // Seconds since midnight; at 23:59:50 this is 86390, so the timer fires in (86402 - 86390) *
    // 1000 = 12000 ms, at 00:00:02.
    const int seconds = now.hour() * 3600 + now.minute() * 60 + now.second();
    // Two seconds after the next midnight, so the new day has begun for sure.
    reportDateTimer.start(seconds == 0 ? 2000 : (86402 - seconds) * 1000);
}

void MainWindow::on_vexaMainTab_currentChanged(int index)
{
    // Only tab 0 keeps snapshot refresh on.
    switch (index) {
    case 0:
        snapshotRefreshEnabled = true;
        break;
    case 1:
        snapshotRefreshEnabled = false;
        // Entering tab 1 selects the first group.
        if (ui->manageGroupList->count() > 0)
            ui->manageGroupList->setCurrentRow(0);
        // The firmware page, toolbox index 4, is refilled unless an archive run is in progress.
        if (ui->configureVexaToolBox->currentIndex() == 4 && !archivingRunning)
            fillFirmwareUpdatesSlot(4);
        break;
    case 2:
        snapshotRefreshEnabled = false;
        // Each report is searched only if its log changed since the last visit, and the flag is
        // cleared afterwards.
        if (activityLogChanged) {
            activityReportSearch();
            activityLogChanged = false;
        }
        if (errorLogChanged) {
            errorReportSearch();
            errorLogChanged = false;
        }
        break;
    default:
        break;
    }
}

void MainWindow::on_vexaHelpButton_clicked()
{
    // A second press while the first is being opened opens nothing more.
    if (helpOpener->isOpening())
        return;
    const QString path = AppPaths::helpFile();
    // A missing file shows the message directly; an existing one is passed to the opener, whose
    // failure leads to the same message.
    if (QFileInfo::exists(path))
        helpOpener->open(QUrl::fromLocalFile(path));
    else
        showHelpNotOpened();
}

void MainWindow::showHelpNotOpened()
{
    // The help file's path is shown with native separators.
    showNotOpened(tableText(TextSection::IDS_String, "helpNotOpenedTitle"),
                  tableText(TextSection::IDS_String, "helpNotOpened")
                      .arg(QDir::toNativeSeparators(AppPaths::helpFile())));
}

void MainWindow::showNotOpened(const QString &title, const QString &text)
{
    // The text is logged and then shown in a modal message.
    qDebug().noquote() << text;
    MessageDialog message(this);
    message.setTitle(title);
    message.setMessage(text);
    message.exec();
}

void MainWindow::on_vexaAboutButton_clicked()
{
    // The about dialog is shown modally.
    aboutdialog about(this);
    about.exec();
}

void MainWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    // The scroll area always takes the window's size, so content larger than the window scrolls
    // inside it.
    ui->mainScrollArea->setFixedSize(event->size());
}

void MainWindow::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    // Only the form's strings are reloaded; texts from the string table are not applied again.
    if (event->type() == QEvent::LanguageChange)
        ui->retranslateUi(this);
}

void MainWindow::initManageDevicesTexts()
{
    loadTexts(TextLoader::ManageDevices);
}

void MainWindow::initConfigureTexts()
{
    loadTexts(TextLoader::Configure);
}

void MainWindow::initToolTips()
{
    loadTexts(TextLoader::ToolTips);
}

// Scans the whole table and applies only the rows of this loader, in table order.
void MainWindow::loadTexts(TextLoader loader)
{
    for (const MainWindowText &row : mainWindowTexts()) {
        if (row.loader == loader)
            applyText(row, tableText(row.context, row.key));
    }
}

// A key missing from the string table yields an empty value, which is set all the
// same: the form's English default is not kept.
void MainWindow::applyText(const MainWindowText &row, const QString &value)
{
    // Device-type rows fill deviceTypeTexts at the row's index and need no widget.
    if (row.target == TextTarget::DeviceType) {
        deviceTypeTexts[row.index] = value;
        return;
    }
    // Widgets are looked up by object name among the window's children.
    QWidget *widget = findChild<QWidget *>(QLatin1String(row.widget));
    // A row whose widget is not found is logged and skipped.
    if (!widget) {
        qWarning() << "MainWindow texts: no widget named" << row.widget;
        return;
    }
    // TabText, ItemText and HeaderLabel rows do nothing when the widget is not of the expected
    // class.
    switch (row.target) {
    case TextTarget::Text:
        widget->setProperty("text", value);
        break;
    case TextTarget::Title:
        widget->setProperty("title", value);
        break;
    case TextTarget::FittedText:
        widget->setProperty("text", value);
        widget->adjustSize();
        break;
    case TextTarget::CountText: {
        QString text = value;
        // Only the first %1 becomes 0; for example, "%1 devices" is shown as "0 devices".
        const int marker = text.indexOf(QLatin1String("%1"));
        if (marker >= 0)
            text.replace(marker, 2, QStringLiteral("0"));
        widget->setProperty("text", text);
        break;
    }
    case TextTarget::ToolTip:
        widget->setToolTip(value);
        break;
    case TextTarget::TabText:
        if (auto *tabs = qobject_cast<QTabWidget *>(widget))
            tabs->setTabText(row.index, value);
        break;
    case TextTarget::ItemText:
        if (auto *toolBox = qobject_cast<QToolBox *>(widget))
            toolBox->setItemText(row.index, value);
        break;
    case TextTarget::HeaderLabel:
        if (auto *table = qobject_cast<QTableWidget *>(widget)) {
            // The form's item keeps its font and alignment.
            if (QTableWidgetItem *item = table->horizontalHeaderItem(row.index))
                item->setText(value);
            else
                table->setHorizontalHeaderItem(row.index, new QTableWidgetItem(value));
        }
        break;
    // Each firmware-header row appends its value and resets all the labels, so after the third
    // such row columns 0 to 2 are labeled, in table order.
    case TextTarget::FirmwareHeader:
        firmwareHeaderLabels.append(value);
        if (auto *table = qobject_cast<QTableWidget *>(widget))
            table->setHorizontalHeaderLabels(firmwareHeaderLabels);
        break;
    // Already handled before the widget lookup.
    case TextTarget::DeviceType:
        break;
    }
}

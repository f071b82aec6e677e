#include "FormTable.h"
#include "support/MainWindowFixture.h"
#include "ui_mainwindow.h"

#include <QApplication>
#include <QImage>
#include <QLayout>
#include <QRegularExpression>
#include <QSet>

// Windows with automatic slots written for the Qt 5 and the Qt 6 signals of the
// Show filter; the fixture must catch the first.
class Qt5SlotsWindow : public QMainWindow
{
    Q_OBJECT
public:
    Qt5SlotsWindow() { ui.setupUi(this); }
    Ui_MainWindow ui;
private slots:
    void on_showDeviceGroupComboBox_activated(const QString &) {}
};

class Qt6SlotsWindow : public QMainWindow
{
    Q_OBJECT
public:
    Qt6SlotsWindow() { ui.setupUi(this); }
    Ui_MainWindow ui;
private slots:
    void on_showDeviceGroupComboBox_textActivated(const QString &) {}
    void on_statusSearchComboBox_currentTextChanged(const QString &) {}
};

// The main window's form as setupUi builds it, checked against the widget table.
class TestMainWindowForm : public QObject
{
    Q_OBJECT

    QMainWindow m_window;
    Ui_MainWindow m_ui;
    QList<FormRow> m_rows;

    template <class T = QWidget> T *named(const QString &name)
    {
        return m_window.findChild<T *>(name);
    }

private slots:
    void initTestCase()
    {
        AppResources::install();
        m_ui.setupUi(&m_window);
        m_rows = readFormTable();
        QCOMPARE(m_rows.size(), 383);
    }

    void everyWidgetHasItsClassParentAndPlace()
    {
        QStringList faults;
        static const QRegularExpression container(
            R"(^(\w+)(?: (page|item|tab) (\d+)|, position (\d+)| \(content\))?$)");
        for (const FormRow &row : std::as_const(m_rows)) {
            QObject *object = m_window.findChild<QObject *>(row.name);
            if (!object) {
                faults << row.name + ": missing";
                continue;
            }
            if (QLatin1String(object->metaObject()->className()) != row.className)
                faults << row.name + ": class " + object->metaObject()->className();

            const auto m = container.match(row.parent);
            const QString parentName = m.captured(1);
            QObject *parent = parentName == QLatin1String("MainWindow")
                                  ? static_cast<QObject *>(&m_window)
                                  : m_window.findChild<QObject *>(parentName);
            auto *widget = qobject_cast<QWidget *>(object);
            bool placed = false;
            if (m.captured(2) == QLatin1String("page"))
                placed =
                    qobject_cast<QStackedWidget *>(parent)->widget(m.captured(3).toInt()) == widget;
            else if (m.captured(2) == QLatin1String("item"))
                placed = qobject_cast<QToolBox *>(parent)->widget(m.captured(3).toInt()) == widget;
            else if (m.captured(2) == QLatin1String("tab"))
                placed =
                    qobject_cast<QTabWidget *>(parent)->widget(m.captured(3).toInt()) == widget;
            else if (!m.captured(4).isEmpty())
                placed = qobject_cast<QLayout *>(parent)->itemAt(m.captured(4).toInt())->widget() ==
                         widget;
            else if (row.parent.endsWith(QLatin1String("(content)")))
                placed = qobject_cast<QScrollArea *>(parent)->widget() == widget;
            else if (row.className == QLatin1String("QHBoxLayout"))
                placed = qobject_cast<QWidget *>(parent)->layout() == object;
            else
                placed = widget->parentWidget() == parent;
            if (!placed)
                faults << row.name + ": not placed in " + row.parent;

            const bool fixed = m.captured(2).isEmpty() && m.captured(4).isEmpty();
            if (fixed && !row.geometry.isNull() && widget && widget->geometry() != row.geometry)
                faults << QStringLiteral("%1: geometry %2,%3 %4x%5")
                              .arg(row.name)
                              .arg(widget->x())
                              .arg(widget->y())
                              .arg(widget->width())
                              .arg(widget->height());
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
    }

    void defaultTextsAreTheTables()
    {
        QStringList faults;
        for (const FormRow &row : std::as_const(m_rows)) {
            const QString text = plainDefaultText(row.text);
            if (text.isNull())
                continue;
            QObject *object = named<QObject>(row.name);
            const QString shown = object->property("text").toString();
            if (shown != text)
                faults << row.name + ": \"" + shown + '"';
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
        QCOMPARE(m_window.windowTitle(), QStringLiteral("Vexa"));
        QCOMPARE(m_ui.vexaMainTab->tabText(1), QStringLiteral("Configure Vexa"));
        QCOMPARE(m_ui.configureVexaToolBox->itemText(5), QStringLiteral("Auditing Preferences"));
        QCOMPARE(m_ui.runReportToolBox->itemText(0), QStringLiteral("Activity Report"));
        QCOMPARE(m_ui.deviceSettingAddressingGroupBox->title(), QStringLiteral("Addressing"));
        QCOMPARE(m_ui.macAddressSearchText->inputMask(), QStringLiteral("HH:HH:HH:HH:HH:HH"));
        QCOMPARE(m_ui.deviceNameAuthenticateEdit->toPlainText(), QStringLiteral("deviceName"));
        QVERIFY(m_ui.retainActivityDaysLabel->text().contains(QLatin1String(">days<")));
    }

    // Every automatic slot that MainWindow will have names a signal that the
    // widget's Qt 6 class really has.
    void automaticSlotSignalsExist()
    {
        QStringList faults;
        int count = 0;
        for (const FormRow &row : std::as_const(m_rows)) {
            QObject *object = named<QObject>(row.name);
            for (const QString &signal : row.signalNames) {
                ++count;
                const QByteArray normalized =
                    QMetaObject::normalizedSignature(signal.toLatin1().constData());
                if (object->metaObject()->indexOfSignal(normalized.constData()) < 0)
                    faults << row.name + ": " + signal;
            }
        }
        QVERIFY(count > 140);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
        // The Qt 6 forms of the combo signals (a Qt 5 slot name would never run).
        for (const char *combo :
             {"ipAddressSearchComboBox", "modelNameSearchComboBox", "deviceTypeSearchComboBox",
              "firmwareSearchComboBox", "statusSearchComboBox"}) {
            const auto row = std::find_if(m_rows.begin(), m_rows.end(),
                                          [&](const FormRow &r) { return r.name == combo; });
            QCOMPARE(row->signalNames, QStringList{QStringLiteral("currentTextChanged(QString)")});
        }
    }

    void fixtureCatchesSlotsWithoutSignal()
    {
        const QStringList qt5 = MainWindowFixture::unmatchedSlotsWhile([] { Qt5SlotsWindow w; });
        QCOMPARE(qt5.size(), 1);
        QVERIFY(qt5.first().contains(QLatin1String("on_showDeviceGroupComboBox_activated")));
        QVERIFY(MainWindowFixture::unmatchedSlotsWhile([] { Qt6SlotsWindow w; }).isEmpty());
    }

    void windowSettings()
    {
        QCOMPARE(m_window.objectName(), QStringLiteral("MainWindow"));
        QMainWindow named;
        named.setObjectName(QStringLiteral("ShellUnderTest"));
        Ui_MainWindow ui;
        ui.setupUi(&named);
        QCOMPARE(named.objectName(), QStringLiteral("ShellUnderTest"));

        QCOMPARE(m_window.size(), QSize(1280, 1024));
        QCOMPARE(m_window.maximumSize(), QSize(1280, 1024));
        QCOMPARE(m_window.font().family(), QStringLiteral("Arial"));
        QCOMPARE(m_window.font().pointSize(), 9);
        QCOMPARE(m_window.centralWidget(), m_ui.centralWidget);
        QVERIFY(!m_ui.mainFrame->styleSheet().isEmpty());
        for (QLabel *label : {m_ui.projectTitleLabel, m_ui.firmwareVersionlessMessage})
            QVERIFY(label->font().styleStrategy() & QFont::PreferAntialias);
        // The green band under the frame is covered by the frame.
        const QObjectList children = m_ui.centralWidget->children();
        QVERIFY(children.indexOf(m_ui.mainFrame) > children.indexOf(m_ui.tabBackgroundMainWindow));
    }

    void pageIndexes_data()
    {
        QTest::addColumn<QString>("container");
        QTest::addColumn<QString>("current");
        QTest::addColumn<int>("count");
        QTest::newRow("tabs") << "vexaMainTab"
                              << "manageDeviceTabPaneWidget" << 3;
        QTest::newRow("panel") << "deviceSettingPanelStacked"
                               << "page" << 4;
        QTest::newRow("information") << "deviceInformationStacked"
                                     << "deviceInformationWidget" << 4;
        QTest::newRow("settings") << "deviceSettingToolBox"
                                  << "deviceSettingWidget" << 1;
        QTest::newRow("address") << "ipAddressStackWidget"
                                 << "page_5" << 2;
        QTest::newRow("subnet") << "subnetStackWidget"
                                << "page_8" << 2;
        QTest::newRow("gateway") << "gatewayStackwidget"
                                 << "page_10" << 2;
        QTest::newRow("configure") << "configureVexaToolBox"
                                   << "projectSettingConfigVexaWidget" << 6;
        QTest::newRow("scripts") << "scriptStackWidget"
                                 << "page_3" << 2;
        QTest::newRow("reports") << "runReportToolBox"
                                 << "errorReportWidget" << 2;
    }

    void pageIndexes()
    {
        QFETCH(QString, container);
        QFETCH(QString, current);
        QFETCH(int, count);
        QWidget *box = named(container);
        QWidget *page = nullptr;
        int pages = 0;
        if (auto *tabs = qobject_cast<QTabWidget *>(box))
            page = tabs->currentWidget(), pages = tabs->count();
        else if (auto *stack = qobject_cast<QStackedWidget *>(box))
            page = stack->currentWidget(), pages = stack->count();
        else if (auto *tools = qobject_cast<QToolBox *>(box)) {
            page = tools->currentWidget(), pages = tools->count();
            QCOMPARE(tools->layout()->spacing(), 1);
        }
        QVERIFY(page);
        QCOMPARE(page->objectName(), current);
        QCOMPARE(pages, count);
    }

    void initialStates()
    {
        const QSet<QString> disabled = {
            // search bar and advanced search
            "clearSearchButton", "advanceSearchToggleBtn", "failureIconButton",
            "failureIconButton_2", "deviceNameSearchText", "ipAddressSearchComboBox",
            "startIPAddressSearchText", "endIPAddressSearchText", "deviceTypeSearchComboBox",
            "modelNameSearchComboBox", "macAddressSearchText", "firmwareSearchComboBox",
            "serialNumberSearchText", "statusSearchComboBox", "selectAllDeviceCheckBox",
            // device panel
            "applyScriptButton", "setIPRangeButton", "goButton", "deviceNameAuthenticateLabel",
            "credentialFailureIconLabel",
            // Configure and Run Reports
            "saveProjectSettingButton", "cancelProjectSettingButton", "saveScriptButton",
            "cancelScriptButton", "saveGroupSettingButton", "cancelGroupSettingButton",
            "saveUserSettingButton", "cancelUserSettingButton", "exportFirmwareFileButton",
            "moveToArchiveFileButton", "clearActivitySearchButton", "clearErrorSearchButton"};
        const QSet<QString> checked = {"dhcpSettingRadioBtn", "afterLogoutRadioButton",
                                       "noRadioButton", "problemFirmwareFailedCheckBox",
                                       "problemDeviceFailedCheckBox"};
        QSet<QString> formNames;
        for (const FormRow &row : std::as_const(m_rows))
            formNames << row.name;
        QSet<QString> foundDisabled;
        QSet<QString> foundChecked;
        for (QWidget *w : m_window.findChildren<QWidget *>()) {
            if (!formNames.contains(w->objectName()))
                continue;
            if (w->testAttribute(Qt::WA_Disabled))
                foundDisabled << w->objectName();
            if (auto *button = qobject_cast<QAbstractButton *>(w); button && button->isChecked())
                foundChecked << w->objectName();
        }
        QCOMPARE(foundDisabled, disabled);
        QCOMPARE(foundChecked, checked);
        QVERIFY(m_ui.advanceSearchToggleBtn->isCheckable());
        QVERIFY(!m_ui.dhcpSettingRadioBtn->autoExclusive());
        QVERIFY(m_ui.yesRadioButton->autoExclusive());
        QVERIFY(m_ui.addScriptButton->isDefault());
        QCOMPARE(m_ui.pollNewDeviceSpinBox->value(), 15);
        QCOMPARE(m_ui.discoveryTimeOutSpinBox->minimum(), 300);
        QCOMPARE(m_ui.logoutAutomaticallySpinBox->maximum(), 60);
        QCOMPARE(m_ui.retainActivitySpinBox->value(), 30);
        QCOMPARE(m_ui.startDateActivityDateEdit->date(), QDate(2010, 8, 1));
        QCOMPARE(m_ui.endDateErrorDateEdit->minimumDate(), QDate(2010, 1, 1));
        QCOMPARE(m_ui.startDateActivityDateEdit->minimumDate(), QDate(1752, 10, 14));
        QCOMPARE(m_ui.passwordAuthenticateText->echoMode(), QLineEdit::Password);
        QCOMPARE(m_ui.defaultUsernameDevicesText->contextMenuPolicy(), Qt::DefaultContextMenu);
        QCOMPARE(m_ui.newPasswordSettingText->contextMenuPolicy(), Qt::NoContextMenu);
        QCOMPARE(m_ui.searchDeviceText->maxLength(), 60);
        QVERIFY(m_ui.dnsServerSettingText->tabChangesFocus());
        // The settings scroll: 585 px of content in a 440 px view.
        QCOMPARE(m_ui.settingToolboxScrollAreaWidget->height(), 585);
        QCOMPARE(m_ui.settingToolboxScrollArea->height(), 440);
    }

    void grids()
    {
        CustomTable *grid = m_ui.deviceGridTable;
        QCOMPARE(grid->columnCount(), 25);
        QCOMPARE(grid->rowCount(), 0);
        QVERIFY(grid->isSortingEnabled());
        QCOMPARE(grid->editTriggers(), QAbstractItemView::NoEditTriggers);
        QCOMPARE(grid->selectionBehavior(), QAbstractItemView::SelectRows);
        QCOMPARE(grid->selectionMode(), QAbstractItemView::SingleSelection);
        QCOMPARE(grid->textElideMode(), Qt::ElideMiddle);
        QVERIFY(!grid->verticalHeader()->isVisible() || grid->verticalHeader()->isHidden());
        QCOMPARE(grid->verticalHeader()->defaultSectionSize(), 40);
        QVERIFY(grid->horizontalHeader()->isSortIndicatorShown());
        QVERIFY(grid->horizontalHeader()->stretchLastSection());
        QCOMPARE(grid->horizontalHeader()->minimumSectionSize(), 27);
        QCOMPARE(grid->viewport()->cursor().shape(), Qt::PointingHandCursor);
        const QStringList texts = {
            "Select",        "Status",        "Video",       "IP Address",    "Name",
            "MAC Address",   "Model",         "Firmware",    "Serial Number", "Device Type",
            "deviceId",      "groupName",     "dhcpOnOff",   "subnetMask",    "gateway",
            "dnsServer",     "allDevices",    "newDevice",   "noGroup",       "problematicDevices",
            "recentDevices", "discoveryDate", "updatedDate", "isDeleted",     "deviceStatus"};
        for (int column = 0; column < 25; ++column) {
            QTableWidgetItem *item = grid->horizontalHeaderItem(column);
            QVERIFY(item);
            QCOMPARE(item->text(), texts[column]);
            QVERIFY(item->font().bold());
            QCOMPARE(item->font().pointSize(), 9);
            QCOMPARE(item->textAlignment() == Qt::AlignCenter, column < 10);
        }

        CustomTable *firmware = m_ui.firmwareUpdateTable;
        QCOMPARE(firmware->columnCount(), 6);
        for (int column = 0; column < 6; ++column) {
            QTableWidgetItem *item = firmware->horizontalHeaderItem(column);
            QVERIFY(item);
            QCOMPARE(item->font().pointSize() == 12 && item->font().bold(), column < 5);
        }
        QCOMPARE(firmware->horizontalHeaderItem(5)->text(), QStringLiteral("orignalVersion"));
        QCOMPARE(firmware->horizontalHeaderItem(0)->background().color(), QColor(234, 234, 234));
        QCOMPARE(m_ui.activityReportTable->editTriggers(), QAbstractItemView::NoEditTriggers);
        QVERIFY(m_ui.errorReportTable->wordWrap());
        QVERIFY(m_ui.activityReportTable->isSortingEnabled());
    }

    void clearButtonsEmptyAndFocusTheirField_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("tab");
        QTest::newRow("devices") << "clearSearchButton"
                                 << "searchDeviceText" << 0;
        QTest::newRow("activity") << "clearActivitySearchButton"
                                  << "activitySearchText" << 2;
        QTest::newRow("errors") << "clearErrorSearchButton"
                                << "errorSearchText" << 2;
    }

    void clearButtonsEmptyAndFocusTheirField()
    {
        QFETCH(QString, button);
        QFETCH(QString, field);
        QFETCH(int, tab);
        QMainWindow window;
        Ui_MainWindow ui;
        ui.setupUi(&window);
        ui.vexaMainTab->setCurrentIndex(tab);
        if (field == QLatin1String("activitySearchText"))
            ui.runReportToolBox->setCurrentIndex(0);
        window.show();
        QApplication::setActiveWindow(&window);
        QVERIFY(QTest::qWaitForWindowActive(&window));

        auto *clear = window.findChild<QPushButton *>(button);
        auto *edit = window.findChild<QLineEdit *>(field);
        clear->setEnabled(true);
        edit->setText(QStringLiteral("lobby"));
        ui.vexaMainTab->setFocus();
        QTest::mouseClick(clear, Qt::LeftButton);
        QCOMPARE(edit->text(), QString());
        QVERIFY(edit->hasFocus());
    }

    void devicePanelDetails()
    {
        QMainWindow window;
        Ui_MainWindow ui;
        ui.setupUi(&window);
        ui.deviceSettingPanelStacked->setCurrentIndex(3);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        // The failure mark shows only while the label is enabled.
        const auto reddish = [](const QImage &image) {
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x) {
                    const QColor c = image.pixelColor(x, y);
                    if (c.alpha() > 128 && c.red() > 150 && c.green() < 100)
                        return true;
                }
            return false;
        };
        QLabel *mark = ui.credentialFailureIconLabel;
        QVERIFY(!reddish(mark->grab().toImage()));
        mark->setEnabled(true);
        QVERIFY(reddish(mark->grab().toImage()));

        // The addressing radios are not exclusive by themselves.
        ui.deviceSettingPanelStacked->setCurrentIndex(0);
        ui.staticSettingRadioBtn->click();
        QVERIFY(ui.staticSettingRadioBtn->isChecked());
        QVERIFY(ui.dhcpSettingRadioBtn->isChecked());
    }

    void retranslateUiPutsTheDefaultsBack()
    {
        QMainWindow window;
        Ui_MainWindow ui;
        ui.setupUi(&window);
        const QString ipDefault = ui.startIPAddressSearchText->text();
        QCOMPARE(ipDefault, ui.ipAddressSettingText->text());

        ui.searchDeviceText->setText("cam");
        ui.activitySearchText->setText("login");
        ui.errorSearchText->setText("timeout");
        ui.passwordAuthenticateText->setText("secret");
        ui.startIPAddressSearchText->setText("10.0.0.1");
        ui.ipAddressSettingText->setText("10.0.0.2");
        ui.deviceNameAuthenticateEdit->setPlainText("Lobby");
        ui.showDeviceLabel->setText("Zeigen:");
        ui.vexaMainTab->setTabText(0, "Geräte");
        ui.deviceGridTable->horizontalHeaderItem(3)->setText("IP");
        ui.retranslateUi(&window);

        QCOMPARE(ui.searchDeviceText->text(), QString());
        QCOMPARE(ui.activitySearchText->text(), QString());
        QCOMPARE(ui.errorSearchText->text(), QString());
        QCOMPARE(ui.passwordAuthenticateText->text(), QString());
        QCOMPARE(ui.startIPAddressSearchText->text(), ipDefault);
        QCOMPARE(ui.ipAddressSettingText->text(), ipDefault);
        QCOMPARE(ui.deviceNameAuthenticateEdit->toPlainText(), QStringLiteral("deviceName"));
        QCOMPARE(ui.showDeviceLabel->text(), QStringLiteral("Show:"));
        QCOMPARE(ui.vexaMainTab->tabText(0), QStringLiteral("Manage Devices"));
        QCOMPARE(ui.deviceGridTable->horizontalHeaderItem(3)->text(), QStringLiteral("IP Address"));
    }

    void imagesResolveAtBothScales()
    {
        QSet<QString> names = {QStringLiteral("orvaneHeaderLogo.png"),
                               QStringLiteral("vexaAppIcon.ico")};
        static const QRegularExpression url(QStringLiteral(R"(url\(:/UI/images/([^)]+)\))"));
        for (QWidget *w : m_window.findChildren<QWidget *>()) {
            auto it = url.globalMatch(w->styleSheet());
            while (it.hasNext())
                names << it.next().captured(1);
        }
        QVERIFY2(names.size() >= 59, qPrintable(QString::number(names.size())));
        QVERIFY(!m_ui.tarnLogoLabel->pixmap().isNull());

        QStringList faults;
        for (const QString &name : std::as_const(names)) {
            const QString path = QStringLiteral(":/UI/images/") + name;
            const int dot = path.lastIndexOf('.');
            const QString twice = path.left(dot) + QStringLiteral("@2x") + path.mid(dot);
            const QImage one(path);
            const QImage two(twice);
            if (one.isNull() || two.isNull())
                faults << name + ": missing at " + (one.isNull() ? "1x" : "2x");
            else if (!name.endsWith(QLatin1String(".ico")) && two.size() != one.size() * 2)
                faults << name + ": 2x is not twice the size";
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
    }

    // One loop through every widget of the window, in the order of the form's
    // chain; the tab widget's bar follows the last header button (a tab widget
    // in the chain would split it into two loops under Qt 6.4).
    void focusChainFollowsTheForm()
    {
        QFile file(QStringLiteral(OVEXA_SOURCE_DIR "/ui/shell/form/mainwindow-focus.txt"));
        QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
        QStringList expected = QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(expected.size(), 142);
        expected.removeOne(QStringLiteral("vexaMainTab"));
        const QSet<QString> wanted(expected.begin(), expected.end());

        QStringList chain;
        int length = 0;
        QWidget *tabBar = m_ui.vexaMainTab->focusProxy();
        int tabBarAt = -1;
        QWidget *start = m_ui.mainScrollArea;
        QWidget *w = start;
        do {
            ++length;
            if (wanted.contains(w->objectName()))
                chain << w->objectName();
            if (w == tabBar)
                tabBarAt = chain.size();
            w = w->nextInFocusChain();
        } while (w != start && length < 10000);
        QCOMPARE(chain, expected);
        QCOMPARE(tabBarAt, chain.size());
        // The window and every widget in it lie on the one loop.
        const QList<QWidget *> all = m_window.findChildren<QWidget *>();
        const auto inWindow = std::count_if(all.begin(), all.end(), [this](QWidget *child) {
            return child->window() == &m_window; // combo pop-ups are windows of their own
        });
        QCOMPARE(length, int(inWindow) + 1);
    }
};

QTEST_MAIN(TestMainWindowForm)
#include "test_main_window_form.moc"

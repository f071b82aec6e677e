#include "support/MainWindowFixture.h"
#include "ui/shell/MainWindowTexts.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolBox>

namespace {

QString lookUp(const char *context, const char *key)
{
    return XmlInterface::instance()->getValue(QLatin1String(context), QLatin1String(key));
}

// What a text row put on its widget.
QString shownText(MainWindow *window, const MainWindowText &row)
{
    QWidget *widget = window->findChild<QWidget *>(QLatin1String(row.widget));
    switch (row.target) {
    case TextTarget::Text:
    case TextTarget::CountText:
    case TextTarget::FittedText:
        return widget->property("text").toString();
    case TextTarget::Title:
        return widget->property("title").toString();
    case TextTarget::ToolTip:
        return widget->toolTip();
    case TextTarget::TabText:
        return qobject_cast<QTabWidget *>(widget)->tabText(row.index);
    case TextTarget::ItemText:
        return qobject_cast<QToolBox *>(widget)->itemText(row.index);
    case TextTarget::HeaderLabel:
    case TextTarget::FirmwareHeader:
        return qobject_cast<QTableWidget *>(widget)->horizontalHeaderItem(row.index)->text();
    case TextTarget::DeviceType:
        return window->deviceTypeTexts.value(row.index);
    }
    return QString();
}

} // namespace

// The main window's texts from the string table.
class TestMainWindowTexts : public QObject
{
    Q_OBJECT

private slots:
    // test_string_keys sees only literal look-ups; the loaders read theirs from
    // a table, which is walked here against the shipped file.
    void everyKeyOfTheTableIsInTheStringTable()
    {
        MainWindowFixture fixture;
        QStringList missing;
        int widgetRows = 0;
        for (const MainWindowText &row : mainWindowTexts()) {
            if (tableText(row.context, row.key).isEmpty())
                missing << QStringLiteral("(%1, %2)").arg(sectionName(row.context), row.key);
            if (row.widget) {
                ++widgetRows;
                if (!fixture.window()->findChild<QWidget *>(QLatin1String(row.widget)))
                    missing << QStringLiteral("widget %1").arg(row.widget);
            }
        }
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join('\n')));
        QCOMPARE(widgetRows, int(mainWindowTexts().size()) - 3);
        const auto manage = std::count_if(
            mainWindowTexts().begin(), mainWindowTexts().end(),
            [](const MainWindowText &row) { return row.loader == TextLoader::ManageDevices; });
        QCOMPARE(manage, 59);
        const auto tips = std::count_if(
            mainWindowTexts().begin(), mainWindowTexts().end(),
            [](const MainWindowText &row) { return row.loader == TextLoader::ToolTips; });
        QCOMPARE(tips, 22);
    }

    void noFilledTextIsEmpty()
    {
        MainWindowFixture fixture;
        QStringList empty;
        for (const MainWindowText &row : mainWindowTexts()) {
            const QString shown = shownText(fixture.window(), row);
            if (shown.isEmpty())
                empty << QStringLiteral("%1 (%2)").arg(row.widget ? row.widget : "", row.key);
        }
        QVERIFY2(empty.isEmpty(), qPrintable(empty.join('\n')));
    }

    void exceptionsToTheNamingRule_data()
    {
        QTest::addColumn<QString>("widget");
        QTest::addColumn<QString>("key");
        QTest::newRow("add-group setting") << "addGroupSettingButton"
                                           << "addGroupButton";
        QTest::newRow("activity clear") << "clearActivitySearchButton"
                                        << "clearSearchButton";
        QTest::newRow("error clear") << "clearErrorSearchButton"
                                     << "clearSearchButton";
        QTest::newRow("apply script") << "applyScriptButton"
                                      << "noScriptAvailable";
        QTest::newRow("activity search") << "activitySearchText"
                                         << "searchActivityText";
        QTest::newRow("error search") << "errorSearchText"
                                      << "searchErrorText";
        QTest::newRow("refresh") << "refreshButton"
                                 << "refreshButton";
    }

    void exceptionsToTheNamingRule()
    {
        QFETCH(QString, widget);
        QFETCH(QString, key);
        MainWindowFixture fixture;
        QCOMPARE(fixture.widget(qPrintable(widget))->toolTip(),
                 XmlInterface::instance()->getValue(QStringLiteral("ToolTip"), key));
    }

    void countsHeadersAndTypes()
    {
        MainWindowFixture fixture;
        const QString count = lookUp("manageDeviceTabPaneWidget", "SingleselectAllDeviceCheckBox");
        QVERIFY(count.contains(QLatin1String("%1")));
        QCOMPARE(fixture.widget<QAbstractButton>("selectAllDeviceCheckBox")->text(),
                 QString(count).replace(QLatin1String("%1"), QLatin1String("0")));

        auto *grid = fixture.widget<QTableWidget>("deviceGridTable");
        QCOMPARE(grid->horizontalHeaderItem(3)->text(),
                 lookUp("manageDeviceTabPaneWidget", "IPAddress_ColumnLabel"));
        // Only columns 0 to 9 are visible; the others keep the form's names,
        // and the form's font and centring stay.
        QCOMPARE(grid->horizontalHeaderItem(10)->text(), QStringLiteral("deviceId"));
        QCOMPARE(grid->horizontalHeaderItem(24)->text(), QStringLiteral("deviceStatus"));
        QVERIFY(grid->horizontalHeaderItem(0)->font().bold());
        QCOMPARE(grid->horizontalHeaderItem(9)->textAlignment(), int(Qt::AlignCenter));

        auto *firmware = fixture.widget<QTableWidget>("firmwareUpdateTable");
        QCOMPARE(fixture.window()->firmwareHeaderLabels.size(), 5);
        QCOMPARE(firmware->horizontalHeaderItem(3)->text(),
                 lookUp("configureVexaTabPaneWidget", "FWUpdateVexaDate_Columnlabel"));
        QCOMPARE(firmware->horizontalHeaderItem(0)->font().pointSize(), 12);
        QCOMPARE(firmware->horizontalHeaderItem(5)->text(), QStringLiteral("orignalVersion"));

        const QMap<int, QString> types = fixture.window()->deviceTypeTexts;
        QCOMPARE(types.keys(), (QList<int>{0, 1, 2}));
        // The database search treats only this literal as any type.
        QCOMPARE(types.value(0), QStringLiteral("All"));

        auto *activity = fixture.widget<QLabel>("activityLogLabel");
        QCOMPARE(activity->text(), lookUp("configureVexaTabPaneWidget", "activityLogLabel"));
        QCOMPARE(activity->size(), activity->sizeHint());
        QCOMPARE(fixture.widget<QTabWidget>("vexaMainTab")->tabText(2),
                 lookUp("manageDeviceTabPaneWidget", "runReportTabPaneWidget"));
    }

    // A key missing from the table empties its widget (the English default is not
    // kept), and a count text without "%1" is shown as it is.
    void missingKeysAndCountWithoutMarker()
    {
        QTemporaryDir dir;
        QFile file(dir.filePath(QStringLiteral("Ovexa.xml")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(R"(<?xml version="1.0" encoding="UTF-8"?>
<xml><Ovexa><Strings>
  <manageDeviceTabPaneWidget caption="Devices">
    <SingleselectAllDeviceCheckBox>All devices</SingleselectAllDeviceCheckBox>
    <Select_ColumnLabel>Pick</Select_ColumnLabel>
  </manageDeviceTabPaneWidget>
  <ToolTip caption=""><addGroupButton>New group</addGroupButton></ToolTip>
</Strings></Ovexa></xml>
)");
        file.close();
        MainWindowFixture fixture(dir.path());
        QCOMPARE(fixture.widget<QAbstractButton>("selectAllDeviceCheckBox")->text(),
                 QStringLiteral("All devices"));
        QCOMPARE(fixture.widget<QLabel>("showDeviceLabel")->text(), QString());
        QCOMPARE(fixture.widget<QLabel>("headerLabel")->text(), QString());
        QCOMPARE(fixture.widget<QGroupBox>("smartGroupGroupBox")->title(), QString());
        QCOMPARE(fixture.widget<QTabWidget>("vexaMainTab")->tabText(0), QStringLiteral("Devices"));
        QCOMPARE(fixture.widget<QTabWidget>("vexaMainTab")->tabText(1), QString());
        auto *grid = fixture.widget<QTableWidget>("deviceGridTable");
        QCOMPARE(grid->horizontalHeaderItem(0)->text(), QStringLiteral("Pick"));
        QCOMPARE(grid->horizontalHeaderItem(1)->text(), QString());
        QCOMPARE(fixture.widget("addGroupSettingButton")->toolTip(), QStringLiteral("New group"));
        QCOMPARE(fixture.widget("refreshButton")->toolTip(), QString());
        QCOMPARE(fixture.window()->deviceTypeTexts.value(1), QString());
    }

    void unreadableTableLeavesEveryTextEmpty()
    {
        QTemporaryDir dir;
        MainWindowFixture fixture(dir.path());
        for (const MainWindowText &row : mainWindowTexts())
            QCOMPARE(shownText(fixture.window(), row), QString());
    }
};

QTEST_MAIN(TestMainWindowTexts)
#include "test_main_window_texts.moc"

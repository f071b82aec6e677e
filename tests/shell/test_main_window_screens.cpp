#include "support/MainWindowFixture.h"
#include "support/TextFit.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabWidget>
#include <QToolBox>

// Pictures of the main window on every tab, tool-box page and device-panel page
// for people to look at (no pixel comparison), saved under
// build/artifacts/shell/<factor>x/; ctest runs this at QT_SCALE_FACTOR 1 and 2.
// Each view is also checked for texts that do not fit their widget.
class TestMainWindowScreens : public QObject
{
    Q_OBJECT

    struct View
    {
        const char *name;
        int tab;
        int toolBoxItem; // of the tab's tool box, -1 for none
        int panelPage;   // deviceSettingPanelStacked
        int informationPage;
        bool scrollSettings;
    };

    std::unique_ptr<MainWindowFixture> m_fixture;
    QString m_folder;
    int m_factor = 1;

private slots:
    void initTestCase()
    {
        m_factor = qRound(qEnvironmentVariable("QT_SCALE_FACTOR", QStringLiteral("1")).toDouble());
        m_folder = QStringLiteral(OVEXA_BINARY_DIR "/artifacts/shell/%1x").arg(m_factor);
        QVERIFY(QDir().mkpath(m_folder));
        m_fixture.reset(new MainWindowFixture);
        QCOMPARE(QFontInfo(m_fixture->widget("showDeviceLabel")->font()).family(),
                 QString::fromLatin1(AppResources::embeddedFamily()));
        m_fixture->window()->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_fixture->window()));
    }

    void cleanupTestCase() { m_fixture.reset(); }

    // The check itself: a label too narrow and a wrapped label too low.
    void checkFindsTextsThatDoNotFit()
    {
        QWidget window;
        QLabel narrow(QStringLiteral("Serial number:"), &window);
        narrow.setObjectName(QStringLiteral("narrow"));
        narrow.setGeometry(0, 0, 40, 15);
        QLabel low(QStringLiteral("A long notice that wraps over several lines here."), &window);
        low.setObjectName(QStringLiteral("low"));
        low.setWordWrap(true);
        low.setGeometry(0, 20, 60, 15);
        QLabel fits(QStringLiteral("OK"), &window);
        fits.setGeometry(0, 40, 60, 15);
        window.resize(100, 100);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QStringList faults = textsThatDoNotFit(&window);
        QCOMPARE(faults.size(), 2);
        QVERIFY(faults[0].startsWith(QLatin1String("narrow")) ||
                faults[1].startsWith(QLatin1String("narrow")));
    }

    void views_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<int>("item");
        QTest::addColumn<int>("panel");
        QTest::addColumn<int>("information");
        QTest::addColumn<bool>("scroll");
        QTest::newRow("devices") << 0 << -1 << 0 << 1 << false;
        QTest::newRow("devices-settings-scrolled") << 0 << -1 << 0 << 1 << true;
        QTest::newRow("devices-status-details") << 0 << -1 << 0 << 2 << false;
        QTest::newRow("devices-several-in-trouble") << 0 << -1 << 0 << 3 << false;
        QTest::newRow("devices-none-discovered") << 0 << -1 << 1 << 1 << false;
        QTest::newRow("devices-none-in-group") << 0 << -1 << 2 << 1 << false;
        QTest::newRow("devices-credentials") << 0 << -1 << 3 << 1 << false;
        QTest::newRow("configure-project") << 1 << 0 << 0 << 1 << false;
        QTest::newRow("configure-scripts") << 1 << 1 << 0 << 1 << false;
        QTest::newRow("configure-groups") << 1 << 2 << 0 << 1 << false;
        QTest::newRow("configure-users") << 1 << 3 << 0 << 1 << false;
        QTest::newRow("configure-firmware") << 1 << 4 << 0 << 1 << false;
        QTest::newRow("configure-auditing") << 1 << 5 << 0 << 1 << false;
        QTest::newRow("reports-activity") << 2 << 0 << 0 << 1 << false;
        QTest::newRow("reports-errors") << 2 << 1 << 0 << 1 << false;
    }

    void views()
    {
        QFETCH(int, tab);
        QFETCH(int, item);
        QFETCH(int, panel);
        QFETCH(int, information);
        QFETCH(bool, scroll);
        MainWindow *window = m_fixture->window();
        m_fixture->widget<QTabWidget>("vexaMainTab")->setCurrentIndex(tab);
        if (tab == 1)
            m_fixture->widget<QToolBox>("configureVexaToolBox")->setCurrentIndex(item);
        if (tab == 2)
            m_fixture->widget<QToolBox>("runReportToolBox")->setCurrentIndex(item);
        m_fixture->widget<QStackedWidget>("deviceSettingPanelStacked")->setCurrentIndex(panel);
        m_fixture->widget<QStackedWidget>("deviceInformationStacked")->setCurrentIndex(information);
        QScrollBar *settings =
            m_fixture->widget<QScrollArea>("settingToolboxScrollArea")->verticalScrollBar();
        settings->setValue(scroll ? settings->maximum() : 0);
        QApplication::processEvents();

        const QImage shot = window->grab().toImage();
        QCOMPARE(shot.size(), window->size() * m_factor);
        QVERIFY(shot.save(m_folder + '/' + QLatin1String(QTest::currentDataTag()) + ".png"));

        const QStringList clipped = textsThatDoNotFit(m_fixture->window());
        QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join('\n')));
    }

    // The device panel's old-firmware banner with each of its texts, the one
    // for several devices the longest.
    void oldFirmwareBanner_data()
    {
        QTest::addColumn<QString>("key");
        QTest::newRow("one-device") << "firmwareVersionlessMessage";
        QTest::newRow("several-devices") << "firmwareVersionlessMultipleMessage";
    }
    void oldFirmwareBanner()
    {
        QFETCH(QString, key);
        MainWindow *window = m_fixture->window();
        m_fixture->widget<QTabWidget>("vexaMainTab")->setCurrentIndex(0);
        m_fixture->widget<QStackedWidget>("deviceSettingPanelStacked")->setCurrentIndex(0);
        m_fixture->widget<QScrollArea>("settingToolboxScrollArea")
            ->verticalScrollBar()
            ->setValue(0);
        m_fixture->widget<QLabel>("firmwareVersionlessMessage")
            ->setText(XmlInterface::instance()->getValue(
                QStringLiteral("manageDeviceTabPaneWidget"), key));
        QWidget *banner = m_fixture->widget("firmwareVersionFrame");
        banner->show();
        QApplication::processEvents();
        QVERIFY(window->grab().save(m_folder + QStringLiteral("/devices-old-firmware-") +
                                    QLatin1String(QTest::currentDataTag()) + ".png"));
        const QStringList clipped = textsThatDoNotFit(banner);
        banner->hide();
        QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join('\n')));
    }
};

QTEST_MAIN(TestMainWindowScreens)
#include "test_main_window_screens.moc"

#include "MainWindowFixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTextDocument>
#include <QToolBox>

// Pictures of the main window on every tab, tool-box page and device-panel page
// for people to look at (no pixel comparison), saved under
// build/artifacts/shell/<factor>x/; ctest runs this at QT_SCALE_FACTOR 1 and 2.
// Each view is also checked for one-line texts wider than their widget.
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

    static QString withoutMnemonics(QString text)
    {
        text.replace(QLatin1String("&&"), QLatin1String("\x01"));
        text.remove('&');
        return text.replace('\x01', '&');
    }

    // The one-line texts of the visible widgets that do not fit.
    QStringList clippedTexts()
    {
        QStringList clipped;
        MainWindow *window = m_fixture->window();
        const auto report = [&](QWidget *w, const QString &text, int needed, int available) {
            if (needed > available)
                clipped << QStringLiteral("%1: \"%2\" needs %3 px, has %4")
                               .arg(w->objectName(), text)
                               .arg(needed)
                               .arg(available);
        };
        for (QWidget *w : window->findChildren<QWidget *>()) {
            if (!w->isVisibleTo(window) || w->visibleRegion().isEmpty())
                continue;
            if (auto *label = qobject_cast<QLabel *>(w)) {
                const QString text = label->text();
                if (text.isEmpty() || label->wordWrap() || text.contains('\n') ||
                    (label->textFormat() != Qt::PlainText && Qt::mightBeRichText(text)))
                    continue;
                const int available = label->contentsRect().width() - 2 * label->margin();
                report(label, text, label->fontMetrics().horizontalAdvance(text), available);
            } else if (auto *button = qobject_cast<QAbstractButton *>(w)) {
                const QString text = withoutMnemonics(button->text());
                if (text.isEmpty() || text.contains('\n'))
                    continue;
                const bool check = qobject_cast<QCheckBox *>(w);
                if (check || qobject_cast<QRadioButton *>(w)) {
                    QStyleOptionButton option;
                    option.initFrom(button);
                    option.text = button->text();
                    const QRect contents = button->style()->subElementRect(
                        check ? QStyle::SE_CheckBoxContents : QStyle::SE_RadioButtonContents,
                        &option, button);
                    report(button, text, button->fontMetrics().horizontalAdvance(text),
                           contents.intersected(button->rect()).width());
                } else
                    report(button, text, button->fontMetrics().horizontalAdvance(text) + 4,
                           button->contentsRect().width());
            } else if (auto *box = qobject_cast<QGroupBox *>(w)) {
                report(box, box->title(), box->fontMetrics().horizontalAdvance(box->title()),
                       box->width());
            } else if (auto *bar = qobject_cast<QTabBar *>(w)) {
                for (int i = 0; i < bar->count(); ++i)
                    report(bar, bar->tabText(i),
                           bar->fontMetrics().horizontalAdvance(bar->tabText(i)),
                           bar->tabRect(i).width() - 4);
            }
        }
        return clipped;
    }

private slots:
    void initTestCase()
    {
        m_factor = qRound(qEnvironmentVariable("QT_SCALE_FACTOR", QStringLiteral("1")).toDouble());
        m_folder = QStringLiteral(OVEXA_BINARY_DIR "/artifacts/shell/%1x").arg(m_factor);
        QVERIFY(QDir().mkpath(m_folder));
        m_fixture.reset(new MainWindowFixture);
        m_fixture->window()->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_fixture->window()));
    }

    void cleanupTestCase() { m_fixture.reset(); }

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

        const QStringList clipped = clippedTexts();
        QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join('\n')));
    }
};

QTEST_MAIN(TestMainWindowScreens)
#include "test_main_window_screens.moc"

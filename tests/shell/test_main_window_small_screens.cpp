#include "support/MainWindowFixture.h"

#include <QDir>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>

// The main window as the program opens it, on a virtual X screen of the size
// ctest gives (tests/support/run-on-virtual-screen): on a screen smaller than
// the form it stays on the screen, and Save, Cancel and the bottom of the
// device grid can be scrolled into view; on a larger one it keeps the form's
// size. What the screen shows is saved under build/artifacts/shell/<factor>x/.
class TestMainWindowSmallScreens : public QObject
{
    Q_OBJECT

    std::unique_ptr<MainWindowFixture> m_fixture;

    QString screenName() const
    {
        const QSize size = m_fixture->window()->screen()->size();
        return QStringLiteral("screen-%1x%2").arg(size.width()).arg(size.height());
    }

    void saveScreen(const QString &name) const
    {
        const QString folder = QStringLiteral(OVEXA_BINARY_DIR "/artifacts/shell/%1x")
                                   .arg(qMax(1, qEnvironmentVariableIntValue("QT_SCALE_FACTOR")));
        QVERIFY(QDir().mkpath(folder));
        const QImage shot = m_fixture->window()->screen()->grabWindow(0).toImage();
        QVERIFY(shot.save(folder + '/' + name + QStringLiteral(".png")));
    }

    // `name`'s whole rectangle is on the screen, inside the window and inside
    // the page's visible part.
    void verifyInView(const char *name) const
    {
        MainWindow *window = m_fixture->window();
        QWidget *widget = m_fixture->widget(name);
        QWidget *viewport = m_fixture->widget<QScrollArea>("mainScrollArea")->viewport();
        const QRect inWindow(widget->mapTo(window, QPoint(0, 0)), widget->size());
        const QRect visible(viewport->mapTo(window, QPoint(0, 0)), viewport->size());
        const QRect onScreen(widget->mapToGlobal(QPoint(0, 0)), widget->size());
        QVERIFY2(window->screen()->availableGeometry().contains(onScreen) &&
                     window->rect().contains(inWindow) && visible.contains(inWindow),
                 qPrintable(QStringLiteral("%1 at %2,%3 %4x%5; visible %6,%7 %8x%9")
                                .arg(QLatin1String(name))
                                .arg(inWindow.x())
                                .arg(inWindow.y())
                                .arg(inWindow.width())
                                .arg(inWindow.height())
                                .arg(visible.x())
                                .arg(visible.y())
                                .arg(visible.width())
                                .arg(visible.height())));
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(QGuiApplication::platformName() == QLatin1String("xcb"),
                 "runs on an X screen (tests/support/run-on-virtual-screen)");
        m_fixture.reset(new MainWindowFixture);
        m_fixture->window()->showMainWindow();
        QVERIFY(QTest::qWaitForWindowExposed(m_fixture->window()));
    }

    void cleanupTestCase() { m_fixture.reset(); }

    void opensOnTheScreen()
    {
        MainWindow *window = m_fixture->window();
        const QRect available = window->screen()->availableGeometry();
        saveScreen(screenName());
        if (available.width() >= 1280 && available.height() >= 1024) {
            QCOMPARE(window->size(), QSize(1280, 1024));
            QVERIFY(!window->isMaximized());
            return;
        }
        QVERIFY2(available.contains(window->frameGeometry()),
                 qPrintable(QStringLiteral("window %1,%2 %3x%4 on %5x%6")
                                .arg(window->frameGeometry().x())
                                .arg(window->frameGeometry().y())
                                .arg(window->frameGeometry().width())
                                .arg(window->frameGeometry().height())
                                .arg(available.width())
                                .arg(available.height())));
        QVERIFY(m_fixture->widget<QScrollArea>("mainScrollArea")->verticalScrollBar()->isVisible());
    }

    // The page scrolled down as a user drags its scroll bar to the end: the
    // grid's bottom at the left, then Save and Cancel at the right.
    void bottomOfThePageReachable()
    {
        auto *page = m_fixture->widget<QScrollArea>("mainScrollArea");
        QScrollBar *down = page->verticalScrollBar();
        QScrollBar *across = page->horizontalScrollBar();
        // The device panel's settings page, where Save and Cancel are.
        m_fixture->widget<QStackedWidget>("deviceSettingPanelStacked")->setCurrentIndex(0);
        down->setValue(down->maximum());
        across->setValue(across->minimum());
        QApplication::processEvents();
        verifyInView("deviceGridFrame");
        across->setValue(across->maximum());
        QApplication::processEvents();
        saveScreen(screenName() + QStringLiteral("-scrolled"));
        verifyInView("saveSettingButton");
        verifyInView("cancelSettingButton");
    }
};

QTEST_MAIN(TestMainWindowSmallScreens)
#include "test_main_window_small_screens.moc"

#include "DialogFixture.h"
#include "ui/dialogs/MessageDialog.h"
#include "ui/dialogs/WindowTranslucency.h"

#include <QDir>
#include <QLabel>
#include <QProcess>
#include <QScreen>

// A frameless dialog as the X server shows it, grabbed from the screen over a
// white window: with a compositing manager its shadow and rounded corners
// blend into the white beneath; without one the dialog is opaque with square
// corners, and none of its pixels comes out black (transparent pixels do
// there). Runs on a virtual screen of its own (ctest starts it through
// tests/support/run-on-virtual-screen) and saves what the screen showed as
// build/artifacts/dialogs/<factor>x/compositing-<mode>.png.
class TestDialogCompositing : public QObject
{
    Q_OBJECT

    QWidget backdrop;
    QProcess compositor;

    static bool near(const QColor &a, const QColor &b)
    {
        const int tolerance = 12;
        return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance &&
               qAbs(a.blue() - b.blue()) <= tolerance;
    }

    // The dialog's area as the screen shows it.
    static QImage fromScreen(const QWidget *dialog)
    {
        const QRect area = dialog->frameGeometry();
        return dialog->screen()
            ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
            .toImage();
    }

    // The colour the screen shows at `point`, in the dialog's coordinates.
    static QColor shownAt(const QWidget *dialog, const QImage &shot, QPoint point)
    {
        const qreal scale = qreal(shot.width()) / dialog->width();
        return shot.pixelColor(qFloor(point.x() * scale), qFloor(point.y() * scale));
    }

    static QRect titleArea(const MessageDialog &dialog)
    {
        return dialog.findChild<QLabel *>(QStringLiteral("messageDialogTitleLabel"))->geometry();
    }

    // Shows a message dialog and grabs it once the screen shows its title bar.
    static void showAndGrab(MessageDialog &dialog, QImage &shot)
    {
        dialog.setMessage(QStringLiteral("Devices are still busy."));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // Right of the title's text.
        const QPoint inTitle = titleArea(dialog).topRight() + QPoint(-20, 16);
        QTRY_VERIFY_WITH_TIMEOUT(
            near(shownAt(&dialog, shot = fromScreen(&dialog), inTitle), QColor(98, 100, 105)),
            10000);
    }

    static void save(const QImage &shot, const char *mode)
    {
        const QString folder = QStringLiteral(OVEXA_BINARY_DIR "/artifacts/dialogs/%1x")
                                   .arg(qMax(1, qEnvironmentVariableIntValue("QT_SCALE_FACTOR")));
        QVERIFY(QDir().mkpath(folder));
        // As the screen shows it: the grab of a transparent pixel keeps its alpha.
        QVERIFY(shot.convertToFormat(QImage::Format_RGB32)
                    .save(folder + QStringLiteral("/compositing-%1.png").arg(mode)));
    }

    static QList<QPoint> edgePoints(const QWidget *dialog)
    {
        const int w = dialog->width();
        const int h = dialog->height();
        return {{0, 0}, {w - 1, 0}, {0, h - 1}, {w - 1, h - 1}, {3, h / 2}, {w / 2, h - 3}};
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(QGuiApplication::platformName() == QLatin1String("xcb"),
                 "runs on an X screen (tests/support/run-on-virtual-screen)");
        QVERIFY(AppResources::install());
        DialogStrings::useShipped();
        backdrop.setWindowFlags(Qt::FramelessWindowHint);
        backdrop.setStyleSheet(QStringLiteral("background: white;"));
        backdrop.setGeometry(backdrop.screen()->geometry());
        backdrop.show();
        QVERIFY(QTest::qWaitForWindowExposed(&backdrop));
    }

    void withoutCompositor()
    {
        QVERIFY(!WindowTranslucency::available());
        MessageDialog dialog;
        QVERIFY(!dialog.testAttribute(Qt::WA_TranslucentBackground));
        QImage shot;
        showAndGrab(dialog, shot);
        if (QTest::currentTestFailed())
            return;
        save(shot, "without");
        for (const QPoint &point : edgePoints(&dialog)) {
            const QColor shown = shownAt(&dialog, shot, point);
            QVERIFY2(qGray(shown.rgb()) > 120, qPrintable(QStringLiteral("dark at %1,%2: %3")
                                                              .arg(point.x())
                                                              .arg(point.y())
                                                              .arg(shown.name())));
        }
        // Square: the title bar's own colour fills its corner.
        QVERIFY(near(shownAt(&dialog, shot, titleArea(dialog).topLeft()), QColor(98, 100, 105)));
    }

    void withCompositor()
    {
        compositor.start(QStringLiteral("xcompmgr"), {});
        QVERIFY2(compositor.waitForStarted(),
                 "xcompmgr cannot be started (tests/dialogs/packages.txt installs it)");
        // Ready once it owns the compositing selection.
        QTRY_VERIFY_WITH_TIMEOUT(WindowTranslucency::available(), 10000);
        MessageDialog dialog;
        QVERIFY(dialog.testAttribute(Qt::WA_TranslucentBackground));
        QImage shot;
        showAndGrab(dialog, shot);
        if (QTest::currentTestFailed())
            return;
        save(shot, "with");
        // The white beneath shows through the shadow's outer edge and the
        // title bar's rounded corner.
        QVERIFY(near(shownAt(&dialog, shot, {0, 0}), Qt::white));
        QVERIFY(!near(shownAt(&dialog, shot, titleArea(dialog).topLeft()), QColor(98, 100, 105)));
    }

    void cleanupTestCase()
    {
        if (compositor.state() != QProcess::NotRunning) {
            compositor.terminate();
            compositor.waitForFinished();
        }
        XmlInterface::deleteInstance();
    }
};

QTEST_MAIN(TestDialogCompositing)
#include "test_dialog_compositing.moc"

#include "DialogFixture.h"
#include "support/TextFit.h"

#include <QDir>
#include <QPushButton>

// Shows every dialog with the shipped texts and saves what it looks like as
// build/artifacts/dialogs/<factor>x/<dialog>.png for people to look at; ctest
// runs it at QT_SCALE_FACTOR 1 and 2. Checks only the size of each grab and
// that no text is cut off.
class TestDialogScreens : public QObject
{
    Q_OBJECT

    static int factor() { return qMax(1, qEnvironmentVariableIntValue("QT_SCALE_FACTOR")); }

private slots:
    void initTestCase() { QVERIFY(AppResources::install()); }

    void screenshot_data()
    {
        QTest::addColumn<QString>("dialog");
        for (const QString &name : dialogNames())
            QTest::newRow(qPrintable(name)) << name;
    }
    void screenshot()
    {
        QFETCH(QString, dialog);
        DialogStrings::useShipped();
        std::unique_ptr<QDialog> shown = makeDialog(dialog);
        shown->show();
        QVERIFY(QTest::qWaitForWindowExposed(shown.get()));

        const QPixmap grab = shown->grab();
        QCOMPARE(grab.size(), shown->size() * factor());
        const QString folder =
            QStringLiteral(OVEXA_BINARY_DIR "/artifacts/dialogs/%1x").arg(factor());
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(grab.save(folder + '/' + dialog + ".png"));

        const QStringList clipped = textsThatDoNotFit(shown.get());
        QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join(", ")));
    }

    void embeddedFontInUse()
    {
        DialogStrings::useShipped();
        MessageDialog dialog;
        dialog.show();
        auto *ok = dialog.findChild<QPushButton *>(QStringLiteral("okButton"));
        QCOMPARE(QFontInfo(ok->font()).family(),
                 QString::fromLatin1(AppResources::embeddedFamily()));
        QCOMPARE(ok->font().pointSize(), 9);
    }

    void cleanupTestCase() { XmlInterface::deleteInstance(); }
};

QTEST_MAIN(TestDialogScreens)
#include "test_dialog_screens.moc"

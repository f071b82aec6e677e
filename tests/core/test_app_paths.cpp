#include "app/base/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

class TestAppPaths : public QObject
{
    Q_OBJECT

private slots:
    void pathsFollowTheDirectory()
    {
        QTemporaryDir dir;
        AppPaths::setDirectory(dir.path());
        const QString d = QDir(dir.path()).absolutePath();
        QCOMPARE(AppPaths::directory(), d);
        QCOMPARE(AppPaths::database(), d + "/orvanevexa.db");
        QCOMPARE(AppPaths::stringTable(), d + "/Ovexa.xml");
        QCOMPARE(AppPaths::settingsFile(), d + "/Ovexa.ini");
        QCOMPARE(AppPaths::folders(), QStringList({d + "/Firmware", d + "/Archive", d + "/Scripts",
                                                   d + "/Template", d + "/videofile"}));
        AppPaths::setDirectory(QString());
        QCOMPARE(AppPaths::directory(), QCoreApplication::applicationDirPath());
    }

    void plainFileNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("plain") << "camera.lua" << true;
        QTest::newRow("spaces and dots") << "my script v1.2.lua" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("dot") << "." << false;
        QTest::newRow("parent") << ".." << false;
        QTest::newRow("climbs out") << "../orvanevexa.db" << false;
        QTest::newRow("subfolder") << "a/b.lua" << false;
        QTest::newRow("backslash") << "..\\x.lua" << false;
        QTest::newRow("absolute") << "/etc/passwd" << false;
        QTest::newRow("link out of the folder") << "escape" << false;
    }

    void plainFileNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, accepted);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir("Scripts"));
        const QString folder = dir.filePath("Scripts");
        QVERIFY(QFile::link(dir.path(), folder + "/escape"));
        const QString path = AppPaths::plainFileIn(folder, name);
        QCOMPARE(!path.isEmpty(), accepted);
        if (accepted)
            QCOMPARE(path, QDir(folder).absolutePath() + '/' + name);
    }
};

QTEST_GUILESS_MAIN(TestAppPaths)
#include "test_app_paths.moc"

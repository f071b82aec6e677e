#include "support/DatabaseFixture.h"
#include "support/PackageMaker.h"

#include "firmware/AddFirmwareThread.h"
#include "firmware/ExtractFileThread.h"
#include "firmware/FirmwarePackages.h"
#include "firmware/FirmwareStore.h"
#include "request/Controller.h"
#include "request/command/CommandId.h"
#include "request/command/EventNotifier.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

// The firmware store with real 7z packages, through command 70 and 11 and the
// threads themselves, on a fixture program directory with its database.
class TestFirmwareStore : public QObject
{
    Q_OBJECT

    std::unique_ptr<DatabaseFixture> db;

    QString path(const QString &relative) const { return db->directory() + "/" + relative; }

    // Every entry of a folder, hidden ones too, and those of its subfolders.
    QStringList tree(const QString &relative) const
    {
        QStringList entries;
        QDirIterator it(path(relative), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            entries << it.next().mid(path(relative).size() + 1);
        entries.sort();
        return entries;
    }

    static QByteArray read(const QString &file)
    {
        QFile f(file);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }

    // Runs command 70 and waits for its end; the number of packages added.
    int add(Controller &controller, const QStringList &paths)
    {
        auto *app = qobject_cast<EventNotifier *>(controller.getAppRequestProcessor());
        QSignalSpy added(app, &EventNotifier::notifysingleFileAdded);
        QSignalSpy ended(app, &EventNotifier::notifyEndOfAddFirmwareProcess);
        if (controller.addFirmwareFiles(paths.join('|')) != 0 || !ended.wait(60000))
            return -1;
        return int(added.size());
    }

private slots:
    void init()
    {
        db = std::make_unique<DatabaseFixture>();
        QVERIFY(db->setUp());
        DatabaseFixture::useProject(DatabaseFixture::makeProject("Store"));
    }

    void cleanup()
    {
        db->tearDown();
        db.reset();
    }

    void addFromAnotherFolder()
    {
        QVERIFY(PackageMaker::make(path("source"), "QN210-1.7.0", "1.7.0"));
        Controller controller;
        QSignalSpy errors(qobject_cast<EventNotifier *>(controller.getAppRequestProcessor()),
                          &EventNotifier::notifyErrorLog);
        QCOMPARE(add(controller, {path("source/QN210-1.7.0.ppm")}), 1);
        QCOMPARE(tree("Firmware"),
                 QStringList({"QN210-1.7.0", "QN210-1.7.0.ppm", "QN210-1.7.0/Manifest.xml",
                              "QN210-1.7.0/image.bin"}));
        QCOMPARE(read(path("Firmware/QN210-1.7.0.ppm")), read(path("source/QN210-1.7.0.ppm")));
        QVERIFY(QFile::exists(path("source/QN210-1.7.0.ppm")));
        QCOMPARE(FirmwarePackages::storedVersion("QN210-1.7.0", false), "1.7.0");
        QCOMPARE(controller.getFirmwareFileForDevice("QN210").result().section('|', 0, 1),
                 "QN210|1.7.0");
        QCOMPARE(errors.size(), 0);
    }

    void refusedPackages_data()
    {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("reasonKey");
        QTest::addColumn<int>("kind"); // how the file is made, see refusedPackages()
        QTest::newRow("not an archive") << "QN210-1.0.ppm"
                                        << "FirmwarePackageNotArchive" << 0;
        QTest::newRow("one level only") << "QN210-1.1.ppm"
                                        << "FirmwarePackageWrongContent" << 1;
        QTest::newRow("extra entry") << "QN210-1.2.ppm"
                                     << "FirmwarePackageWrongContent" << 2;
        QTest::newRow("inner named otherwise") << "QN210-1.3.ppm"
                                               << "FirmwarePackageWrongContent" << 3;
        QTest::newRow("no manifest") << "QN210-1.4.ppm"
                                     << "FirmwarePackageNoManifest" << 4;
        QTest::newRow("no packageVersion") << "QN210-1.5.ppm"
                                           << "FirmwarePackageNoManifest" << 5;
        QTest::newRow("inner not an archive") << "QN210-1.6.ppm"
                                              << "FirmwarePackageNotArchive" << 6;
        QTest::newRow("quote in the name") << "QN210-\"1.7\".ppm"
                                           << "FirmwarePackageBadName" << 7;
        QTest::newRow("wildcard") << "QN210-*.ppm"
                                  << "FirmwarePackageBadName" << 7;
        QTest::newRow("no .ppm") << "QN210-1.8.zip"
                                 << "FirmwarePackageBadName" << 7;
        QTest::newRow(".ppm twice") << "QN210-1.9.ppm.ppm"
                                    << "FirmwarePackageBadName" << 7;
        QTest::newRow("missing file") << "QN210-2.0.ppm"
                                      << "FirmwarePackageMissing" << 8;
    }

    void refusedPackages()
    {
        QFETCH(QString, fileName);
        QFETCH(QString, reasonKey);
        QFETCH(int, kind);
        const QString file = path("source/" + fileName);
        const QString inner = QString(fileName).remove(".ppm");
        const QByteArray good = PackageMaker::manifest("1.0");
        QDir().mkpath(path("source"));
        switch (kind) {
        case 0:
            QVERIFY(PackageMaker::writeFiles(path("source"), {{fileName, "no archive"}}));
            break;
        case 1: {
            QVERIFY(PackageMaker::writeFiles(path("one"), {{"Manifest.xml", good}}));
            QVERIFY(PackageMaker::sevenZip(path("one"),
                                           {"a", "-t7z", "-bd", "--", file, "Manifest.xml"}));
            break;
        }
        case 2:
            QVERIFY(PackageMaker::makeFile(file, inner, {{"Manifest.xml", good}},
                                           {{"extra.txt", "x"}}));
            break;
        case 3:
            QVERIFY(PackageMaker::makeFile(file, "Other-1.3", {{"Manifest.xml", good}}));
            break;
        case 4:
            QVERIFY(PackageMaker::makeFile(file, inner, {{"image.bin", "x"}}));
            break;
        case 5:
            QVERIFY(PackageMaker::makeFile(file, inner, {{"Manifest.xml", "<manifest/>"}}));
            break;
        case 6: {
            QVERIFY(PackageMaker::writeFiles(path("outer"), {{inner, "not an archive"}}));
            QVERIFY(PackageMaker::sevenZip(path("outer"), {"a", "-t7z", "-bd", "--", file, inner}));
            break;
        }
        case 7:
            QVERIFY(PackageMaker::makeFile(file, inner, {{"Manifest.xml", good}}));
            break;
        default:
            break;
        }

        Controller controller;
        QSignalSpy errors(qobject_cast<EventNotifier *>(controller.getAppRequestProcessor()),
                          &EventNotifier::notifyErrorLog);
        QCOMPARE(add(controller, {file}), 0);
        QCOMPARE(tree("Firmware"), QStringList());
        QCOMPARE(errors.size(), 1);
        const QString expected = FirmwareStore::refusalText(
            fileName, XmlInterface::instance()->getValue("IDS_String", reasonKey));
        QCOMPARE(db->count("SELECT COUNT(*) FROM ErrorEventLog"), 1);
        QCOMPARE(db->value("SELECT Description FROM ErrorEventLog").toString(), expected);
        QVERIFY(expected.contains(fileName));
    }

    void addedAgainReplaces()
    {
        // The stored copy, and a stale unpacked folder with subfolders.
        QVERIFY(PackageMaker::make(path("Firmware"), "QN210-1.7.0", "1.6.9"));
        QVERIFY(PackageMaker::writeFiles(path("Firmware/QN210-1.7.0"),
                                         {{"Manifest.xml", PackageMaker::manifest("1.6.9")},
                                          {"old/deeper/stale.bin", "stale"}}));
        QVERIFY(PackageMaker::make(path("source"), "QN210-1.7.0", "1.7.0", "new image"));
        Controller controller;
        QCOMPARE(add(controller, {path("source/QN210-1.7.0.ppm")}), 1);
        QCOMPARE(tree("Firmware"),
                 QStringList({"QN210-1.7.0", "QN210-1.7.0.ppm", "QN210-1.7.0/Manifest.xml",
                              "QN210-1.7.0/image.bin"}));
        QCOMPARE(FirmwarePackages::storedVersion("QN210-1.7.0", false), "1.7.0");
        QCOMPARE(read(path("Firmware/QN210-1.7.0/image.bin")), QByteArray("new image"));

        // A broken file of that name leaves the stored package as it was.
        QVERIFY(PackageMaker::writeFiles(path("broken"), {{"QN210-1.7.0.ppm", "broken"}}));
        QCOMPARE(add(controller, {path("broken/QN210-1.7.0.ppm")}), 0);
        QCOMPARE(FirmwarePackages::storedVersion("QN210-1.7.0", false), "1.7.0");
        QCOMPARE(tree("Firmware").size(), 4);
    }

    // A stop kills the running 7z: a stand-in that never ends shows it.
    void stopDuringLongUnpack()
    {
        QVERIFY(PackageMaker::make(path("source"), "QN210-1.7.0", "1.7.0"));
        QVERIFY(PackageMaker::writeFiles(
            path("bin"), {{"7z", "#!/bin/sh\ntouch \"$STARTED\"\nexec sleep 120\n"}}));
        QFile(path("bin/7z")).setPermissions(QFileDevice::ExeOwner | QFileDevice::ReadOwner);
        const QByteArray oldPath = qgetenv("PATH");
        qputenv("PATH", path("bin").toLocal8Bit() + ":" + oldPath);
        qputenv("STARTED", path("started").toLocal8Bit());

        for (int which = 0; which < 2; ++which) {
            QFile::remove(path("started"));
            QElapsedTimer clock;
            if (which == 0) {
                AddFirmwareThread thread;
                thread.setMode(CommandId::AddFirmwareFiles);
                thread.setFileList({path("source/QN210-1.7.0.ppm")});
                thread.start();
                QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(path("started")), 10000);
                clock.start();
                thread.requestInterruption();
                QVERIFY(thread.wait(3000));
            } else {
                // The dialog's thread: its destructor stops and awaits it.
                QObject parent;
                auto *thread = new ExtractFileThread(&parent);
                thread->setFileList({path("source/QN210-1.7.0.ppm")});
                thread->start();
                QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(path("started")), 10000);
                clock.start();
                delete thread;
            }
            QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
            QCOMPARE(tree("Firmware"), QStringList());
        }
        qputenv("PATH", oldPath);
    }

    void jobsOneAtATime()
    {
        QVERIFY(PackageMaker::make(path("source"), "QN210-1.7.0", "1.7.0"));
        ExtractFileThread *thread = nullptr;
        QObject parent;
        {
            const FirmwareStore::JobLock busy({});
            QVERIFY(busy.isHeld());
            thread = new ExtractFileThread(&parent);
            thread->setFileList({path("source/QN210-1.7.0.ppm"), path("source/missing.ppm")});
            thread->start();
            QVERIFY(!thread->wait(500));
            QVERIFY(!QFile::exists(path("Firmware/QN210-1.7.0.ppm")));
        }
        QVERIFY(thread->wait(60000));
        QVERIFY(QFile::exists(path("Firmware/QN210-1.7.0/Manifest.xml")));
        QCOMPARE(thread->refusals().size(), 1);
        QVERIFY(thread->refusals()[0].contains("missing.ppm"));
    }

    void archive()
    {
        Controller controller;
        QSignalSpy ended(qobject_cast<EventNotifier *>(controller.getAppRequestProcessor()),
                         &EventNotifier::notifyEndOfArchiveProcess);
        const auto archive = [&](const QString &list) {
            return controller.archiveFirmware(list) == 0 && ended.wait(30000);
        };
        QVERIFY(PackageMaker::make(path("Firmware"), "QN210-1.7.0", "1.7.0"));
        QVERIFY(PackageMaker::writeFiles(path("Firmware/QN210-1.7.0"), {{"Manifest.xml", "m"}}));
        QVERIFY(PackageMaker::make(path("Firmware"), "QN210-1.8.0", "1.8.0"));
        QVERIFY(PackageMaker::writeFiles(path("Firmware/QN210-1.8.0"), {{"Manifest.xml", "m"}}));

        // The first pair only; the third entry has no partner.
        QVERIFY(archive("QN210|1.7.0|QN210"));
        QCOMPARE(tree("Archive"),
                 QStringList({"QN210-1.7.0", "QN210-1.7.0.ppm", "QN210-1.7.0/Manifest.xml"}));
        QCOMPARE(tree("Firmware"),
                 QStringList({"QN210-1.8.0", "QN210-1.8.0.ppm", "QN210-1.8.0/Manifest.xml"}));

        // Archived already with the same bytes: the store's copy goes.
        QVERIFY(QFile::copy(path("Archive/QN210-1.7.0.ppm"), path("Firmware/QN210-1.7.0.ppm")));
        QVERIFY(PackageMaker::writeFiles(path("Firmware/QN210-1.7.0"), {{"Manifest.xml", "m"}}));
        QVERIFY(archive("QN210|1.7.0"));
        QCOMPARE(tree("Firmware").size(), 3);
        QCOMPARE(tree("Archive").size(), 3);

        // Archived with other bytes: both stay where they are.
        QVERIFY(PackageMaker::writeFiles(path("Archive"), {{"QN210-1.8.0.ppm", "older build"}}));
        QVERIFY(archive("QN210|1.8.0"));
        QCOMPARE(tree("Firmware"),
                 QStringList({"QN210-1.8.0", "QN210-1.8.0.ppm", "QN210-1.8.0/Manifest.xml"}));
        QCOMPARE(read(path("Archive/QN210-1.8.0.ppm")), QByteArray("older build"));
    }
};

QTEST_GUILESS_MAIN(TestFirmwareStore)
#include "test_firmware_store.moc"

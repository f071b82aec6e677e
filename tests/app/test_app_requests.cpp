#include "support/InstalledTiming.h"
#include "support/PackageMaker.h"
#include "support/PrivateNetwork.h"

#include "app/base/AppPaths.h"
#include "app/base/Timing.h"
#include "app/base/XmlInterface.h"
#include "discovery/icmp/IcmpPing.h"
#include "request/AppRequestProcessor.h"
#include "request/Controller.h"
#include "request/command/EventNotifier.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// The application requests end to end through Controller, on a program
// directory made for each test.
class TestAppRequests : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir;

    QString path(const QString &relative) const { return dir->filePath(relative); }

    static void write(const QString &file, const QByteArray &content)
    {
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }

    // A package of the store: the file and, unless told otherwise, its folder
    // with the manifest. The file's date is fixed so the listing is known.
    QString makePackage(const QString &folder, const QString &name, bool withManifest = true)
    {
        const QString file = path(folder + "/" + name + ".ppm");
        write(file, "package");
        QFile f(file);
        f.open(QIODevice::ReadWrite);
        f.setFileTime(QDateTime(QDate(2023, 4, 5), QTime(6, 7, 8)),
                      QFileDevice::FileModificationTime);
        if (withManifest)
            write(path(folder + "/" + name + "/Manifest.xml"), "<manifest/>");
        return file;
    }

    static QString entry(const QString &model, const QString &version)
    {
        return model + "|" + version + "|2023-04-05 06:07:08";
    }

    // Runs python3's csv reader on a file: one list of fields per record.
    static QList<QStringList> parseCsv(const QString &file)
    {
        QProcess python;
        python.start(QStringLiteral("python3"),
                     {"-c",
                      "import csv,json,sys\n"
                      "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
                      "    print(json.dumps(list(csv.reader(f))))\n",
                      file});
        if (!python.waitForFinished(30000) || python.exitCode() != 0) {
            qWarning() << python.readAllStandardError();
            return {};
        }
        QList<QStringList> records;
        const QJsonArray rows = QJsonDocument::fromJson(python.readAllStandardOutput()).array();
        for (const QJsonValue &row : rows) {
            QStringList fields;
            for (const QJsonValue &field : row.toArray())
                fields << field.toString();
            records << fields;
        }
        return records;
    }

private slots:
    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(QFile::copy(OVEXA_SOURCE_DIR "/data/Ovexa.xml", path("Ovexa.xml")));
        AppPaths::setDirectory(dir->path());
        XmlInterface::deleteInstance();
    }

    void cleanup()
    {
        XmlInterface::deleteInstance();
        AppPaths::setDirectory(QString());
        dir.reset();
    }

    void templates()
    {
        Controller controller;
        QCOMPARE(controller.getTemplates().result(), QString()); // no Template folder

        write(path("Template/first.lua"), "print('één')\n");
        write(path("Template/second.lua"), "-- two");
        write(path("Template/notes.txt"), "not a template");
        QDir().mkpath(path("Template/folder.lua"));
        write(path("secret.lua"), "outside the folder");
        QStringList listed = controller.getTemplates().result().split('|');
        listed.sort();
        QCOMPARE(listed, QStringList({"first.lua", "second.lua"}));

        // Text read as UTF-8; a read-only file is fine.
        QFile::setPermissions(path("Template/second.lua"), QFileDevice::ReadOwner);
        QCOMPARE(controller.getTemplateContent("first|second").result(),
                 QString::fromUtf8("print('één')\n\n\n-- two\n\n"));
        // Reading stops at the first name that is missing or not allowed.
        QCOMPARE(controller.getTemplateContent("first|missing|second").result(),
                 QString::fromUtf8("print('één')\n\n\n"));
        for (const char *name : {"../secret", "folder", "first/../second", "..", ""})
            QCOMPARE(controller.getTemplateContent(name).result(), QString());
        QCOMPARE(controller.getTemplateContent("second|../secret|first").result(),
                 QString("-- two\n\n"));
    }

    void firmwareLists()
    {
        Controller controller;
        QCOMPARE(controller.getFirmwareFileList().result(), QString());
        QCOMPARE(controller.getArchiveFirmware().result(), QString());

        makePackage("Firmware", "QN210-1.2.3");
        makePackage("Firmware", "KSNX_DomeFW_2.0.1");
        makePackage("Firmware", "Alpha-Beta-1.0");
        makePackage("Firmware", "Alpha-rc");
        makePackage("Firmware", "NoFolder-1.0", false);
        write(path("Firmware/NoManifest-1.0.ppm"), "x");
        QDir().mkpath(path("Firmware/NoManifest-1.0"));
        QStringList expected{entry("QN210", "1.2.3"), entry("Kestrix-NX", "2.0.1"),
                             entry("Alpha-Beta", "1.0"), entry("Alpha", "rc")};
        // Three fields per package; the order is the folder's own.
        const QStringList fields = controller.getFirmwareFileList().result().split('|');
        QCOMPARE(fields.size() % 3, 0);
        QStringList got;
        for (int i = 0; i < fields.size(); i += 3)
            got << fields.mid(i, 3).join('|');
        got.sort();
        expected.sort();
        QCOMPARE(got, expected);

        makePackage("Archive", "Alpha-Beta-1.0");
        QCOMPARE(controller.getArchiveFirmware().result(), entry("Alpha-Beta", "1.0"));
        QDir(path("Archive")).removeRecursively();
        makePackage("Archive", "Alpha-rc");
        QCOMPARE(controller.getArchiveFirmware().result(), entry("", ""));
    }

    void firmwareForOneModel()
    {
        Controller controller;
        makePackage("Firmware", "QN210-1.2");
        makePackage("Firmware", "QN2100-3.0");
        QCOMPARE(controller.getFirmwareFileForDevice("QN210").result(), entry("QN210", "1.2"));

        makePackage("Firmware", "Kestrix-NX-4.1");
        makePackage("Firmware", "KSNX_DomeFW_2.0.1");
        makePackage("Firmware", "KSNX_DomeFW_3.0");
        // Descending name order; the dome packages without their prefix.
        QCOMPARE(controller.getFirmwareFileForDevice("Kestrix-NX").result(),
                 QStringList({entry("Kestrix-NX", "4.1"), entry("Kestrix-NX", "3.0"),
                              entry("Kestrix-NX", "2.0.1")})
                     .join('|'));
        // The model is a prefix, never a pattern.
        QCOMPARE(controller.getFirmwareFileForDevice("*").result(), QString());
        QCOMPARE(controller.getFirmwareFileForDevice("../Firmware/QN210").result(), QString());
    }

    void addAndArchivePackages()
    {
        Controller controller;
        auto *app = qobject_cast<EventNotifier *>(controller.getAppRequestProcessor());
        QSignalSpy added(app, &EventNotifier::notifysingleFileAdded);
        QSignalSpy addEnded(app, &EventNotifier::notifyEndOfAddFirmwareProcess);
        QSignalSpy archiveEnded(app, &EventNotifier::notifyEndOfArchiveProcess);

        QCOMPARE(controller.addFirmwareFiles(QString()), 0);
        QCOMPARE(static_cast<AppRequestProcessor *>(app)->runningPackageThreads(), 0);

        // A real package made with 7z, and a file that is no archive.
        QVERIFY(PackageMaker::make(path("source"), "QN4410-5.6.7", "5.6.7"));
        write(path("source/Broken-1.0.ppm"), "not an archive");

        QCOMPARE(controller.addFirmwareFiles(path("source/QN4410-5.6.7.ppm") + "|" +
                                             path("source/Broken-1.0.ppm") + "|" +
                                             path("source/missing-1.0.ppm")),
                 0);
        QVERIFY(addEnded.wait(60000));
        QCOMPARE(added.size(), 1);
        QCOMPARE(static_cast<AppRequestProcessor *>(app)->runningPackageThreads(), 0);
        QVERIFY(QFile::exists(path("Firmware/QN4410-5.6.7/image.bin")));
        // The broken package left nothing behind.
        QVERIFY(!QFile::exists(path("Firmware/Broken-1.0.ppm")));
        QVERIFY(!QFile::exists(path("Firmware/Broken-1.0")));
        QStringList listed = controller.getFirmwareFileList().result().split('|');
        QCOMPARE(listed.mid(0, 2), QStringList({"QN4410", "5.6.7"}));
        QCOMPARE(listed.size(), 3);

        // A broken file of the same name does not cost the store its package.
        write(path("broken/QN4410-5.6.7.ppm"), "not an archive");
        QCOMPARE(controller.addFirmwareFiles(path("broken/QN4410-5.6.7.ppm")), 0);
        QVERIFY(addEnded.wait(60000));
        QCOMPARE(added.size(), 1);
        QVERIFY(QFile::exists(path("Firmware/QN4410-5.6.7/image.bin")));
        QCOMPARE(controller.getFirmwareFileList().result().split('|').mid(0, 2),
                 QStringList({"QN4410", "5.6.7"}));
        QCOMPARE(QDir(path("Firmware"))
                     .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList({"QN4410-5.6.7", "QN4410-5.6.7.ppm"}));

        // Archive it, with an odd last entry that has no partner.
        QCOMPARE(controller.archiveFirmware("QN4410|5.6.7|Dangling"), 0);
        QVERIFY(archiveEnded.wait(30000));
        QCOMPARE(controller.getFirmwareFileList().result(), QString());
        listed = controller.getArchiveFirmware().result().split('|');
        QCOMPARE(listed.mid(0, 2), QStringList({"QN4410", "5.6.7"}));
        QVERIFY(QFile::exists(path("Archive/QN4410-5.6.7/image.bin")));
        QCOMPARE(addEnded.size(), 2);
    }

    // Package names that once clashed or were expanded by 7z.
    void packageNames()
    {
        Controller controller;
        auto *app = qobject_cast<EventNotifier *>(controller.getAppRequestProcessor());
        QSignalSpy added(app, &EventNotifier::notifysingleFileAdded);
        QSignalSpy addEnded(app, &EventNotifier::notifyEndOfAddFirmwareProcess);
        const auto makeArchive = [&](const QString &name, const QByteArray &marker) {
            QVERIFY(PackageMaker::makeFile(
                path("source/" + name), name.chopped(4),
                {{"Manifest.xml", PackageMaker::manifest("1.0")}, {"marker", marker}}));
        };
        const auto add = [&](const QString &name) {
            QCOMPARE(controller.addFirmwareFiles(path("source/" + name)), 0);
            QVERIFY(addEnded.wait(60000));
        };
        const auto marker = [&](const QString &folder) {
            QFile f(path("Firmware/" + folder + "/marker"));
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };

        makeArchive("Cam-1.0.ppm", "one");
        makeArchive("Cam-1.0.ppm.ppm", "two");
        makeArchive("CamA-2.0.ppm", "unrelated");
        makeArchive("Cam*-2.0.ppm", "star");
        makeArchive("Cam?-2.0.ppm", "question");
        const QString longName = QString(247, 'L') + "-1.0.ppm"; // 255 bytes
        makeArchive(longName, "long");

        add("Cam-1.0.ppm");
        // Its folder would be the file of "Cam-1.0.ppm": refused, nothing lost.
        add("Cam-1.0.ppm.ppm");
        QCOMPARE(marker("Cam-1.0"), QByteArray("one"));
        QVERIFY(QFileInfo(path("Firmware/Cam-1.0.ppm")).isFile());
        QVERIFY(!QFileInfo::exists(path("Firmware/Cam-1.0.ppm.ppm")));
        // Wildcards are refused, never expanded to other packages.
        add("Cam*-2.0.ppm");
        add("Cam?-2.0.ppm");
        // A name of 255 bytes is a name like any other.
        add(longName);
        QCOMPARE(marker(QString(247, 'L') + "-1.0"), QByteArray("long"));
        QCOMPARE(added.size(), 2);

        // Nothing else came in, and nothing was left half-made.
        QStringList entries =
            QDir(path("Firmware"))
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        QCOMPARE(entries,
                 QStringList({"Cam-1.0", "Cam-1.0.ppm", QString(247, 'L') + "-1.0", longName}));
    }

    void csvExport()
    {
        Controller controller;
        ActivityRecord activity;
        activity.setProjectUserName("admin");
        activity.setActivityDateTime("2024-01-02 03:04:05");
        activity.setActivityType("3");
        activity.setDescription("Removed \"cam, east\"\nsecond line");
        ErrorRecord error;
        error.setErrorDateTime("2024-01-02 03:04:05");
        error.setDeviceName("Lobby, \"north\"");
        error.setIpAddress("10.0.0.5");
        error.setSerialNumber("SN1");
        error.setMacAddress("00:11:22:33:44:55");
        error.setDescription("a\r\nb,");

        const QString activityFile = path("activity.csv");
        QCOMPARE(controller.exportActivityReport(activityFile, {activity, activity}), 0);
        const QList<QStringList> activityRows = parseCsv(activityFile);
        QCOMPARE(activityRows.size(), 3);
        QCOMPARE(activityRows[0], QStringList({"User", "Date/time", "Type", "Description"}));
        QCOMPARE(activityRows[2], QStringList({"admin", "2024-01-02 03:04:05", "3",
                                               "Removed \"cam, east\"\nsecond line"}));

        const QString errorFile = path("error.csv");
        QCOMPARE(controller.exportErrorReport(errorFile, {error}), 0);
        const QList<QStringList> errorRows = parseCsv(errorFile);
        QCOMPARE(errorRows.size(), 2);
        QCOMPARE(errorRows[0], QStringList({"Date/time", "Device Name", "IP Address",
                                            "Serial Number", "MAC Address", "Description"}));
        QCOMPARE(errorRows[1], QStringList({"2024-01-02 03:04:05", "Lobby, \"north\"", "10.0.0.5",
                                            "SN1", "00:11:22:33:44:55", "a\r\nb,"}));

        // A folder that does not exist: an error code, nothing made.
        QVERIFY(controller.exportErrorReport(path("nowhere/error.csv"), {error}) != 0);
        QVERIFY(!QFileInfo::exists(path("nowhere")));
        // A name that is a folder.
        QVERIFY(controller.exportErrorReport(dir->path(), {error}) != 0);
        // The validator refuses an empty name.
        QCOMPARE(controller.exportActivityReport(QString(), {activity}), 451);

        // A read-only file is refused and stays as it was, whoever runs this;
        // a writable one is replaced and keeps its permissions.
        write(path("readonly.csv"), "old");
        const QFileDevice::Permissions readOnly = QFileDevice::ReadOwner;
        QVERIFY(QFile::setPermissions(path("readonly.csv"), readOnly));
        // (Masks: the "user" flags follow the process's own access.)
        QCOMPARE(controller.exportActivityReport(path("readonly.csv"), {activity}),
                 int(QFileDevice::OpenError));
        QCOMPARE(QFile::permissions(path("readonly.csv")) & 0x7077, readOnly & 0x7077);
        QFile old(path("readonly.csv"));
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("old"));

        const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
        QVERIFY(QFile::setPermissions(activityFile, ownerOnly));
        QCOMPARE(controller.exportActivityReport(activityFile, {}), 0);
        QCOMPARE(QFile::permissions(activityFile) & 0x7077, ownerOnly & 0x7077);
        QCOMPARE(parseCsv(activityFile).size(), 1);
    }

    // Texts that a spreadsheet would run as formulas are written inert.
    void csvFormulas_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("written");
        QTest::newRow("formula") << "=HYPERLINK(\"http://x\")"
                                 << "'=HYPERLINK(\"http://x\")";
        QTest::newRow("plus") << "+cmd|' /C calc'!A0"
                              << "'+cmd|' /C calc'!A0";
        QTest::newRow("minus") << "-2+3"
                               << "'-2+3";
        QTest::newRow("at") << "@SUM(A1)"
                            << "'@SUM(A1)";
        QTest::newRow("tab") << "\t=1"
                             << "'\t=1";
        QTest::newRow("carriage return") << "\r=1"
                                         << "'\r=1";
        QTest::newRow("negative number") << "-5"
                                         << "-5";
        QTest::newRow("signed decimal") << "+1.5e3"
                                        << "+1.5e3";
        QTest::newRow("plain text") << "Lobby = east"
                                    << "Lobby = east";
        QTest::newRow("empty") << ""
                               << "";
    }
    void csvFormulas()
    {
        QFETCH(QString, text);
        QFETCH(QString, written);
        ErrorRecord error;
        error.setDeviceName(text);
        error.setDescription(text);
        Controller controller;
        QCOMPARE(controller.exportErrorReport(path("formulas.csv"), {error}), 0);
        const QList<QStringList> rows = parseCsv(path("formulas.csv"));
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[1][1], written);
        QCOMPARE(rows[1][5], written);
    }

    // The sweep of request 15 in a private network namespace: 10.78.0.5 and
    // 10.78.0.6 answer, the rest of the /24 is silent.
    void freeAddresses()
    {
        ENTER_PRIVATE_NETWORK_OR_SKIP();
        QString why;
        QVERIFY2(PrivateNetwork::ip({"route", "add", "10.78.0.0/24", "dev", "lo"}, &why),
                 qPrintable(why));
        for (const char *address : {"10.78.0.5/32", "10.78.0.6/32"})
            QVERIFY2(PrivateNetwork::ip({"addr", "add", address, "dev", "lo"}, &why),
                     qPrintable(why));
        const InstalledTiming fast(0.05);
        Controller controller;
        const Command free = controller.getFreeIPList("10.78.0.4", "10.78.0.9", 3);
        QCOMPARE(free.errorInfo().code(), 0);
        QCOMPARE(free.result(), QString("10.78.0.4|10.78.0.7|10.78.0.8"));

        // No raw socket and no ping program: nothing is offered, and the
        // answer says that this computer could not probe, not that the
        // range is full.
        IcmpPing::setRawSocketsAllowed(false);
        const QByteArray path = qgetenv("PATH");
        const auto restore = qScopeGuard([&path] {
            IcmpPing::setRawSocketsAllowed(true);
            qputenv("PATH", path);
        });
        qputenv("PATH", "/nonexistent");
        const Command unprobed = controller.getFreeIPList("10.78.0.4", "10.78.0.9", 3);
        QCOMPARE(unprobed.errorInfo().code(), int(ErrorCode::ProbeUnavailable));
        QVERIFY2(unprobed.errorInfo().description().startsWith(
                     "This computer could not probe which addresses of the range are free"),
                 qPrintable(unprobed.errorInfo().description()));
        QCOMPARE(unprobed.result(), QString());
    }
};

QTEST_GUILESS_MAIN(TestAppRequests)
#include "test_app_requests.moc"

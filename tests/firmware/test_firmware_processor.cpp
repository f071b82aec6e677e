/*
 * Runs FirmwareRequestProcessor against the fixture database without real devices.
 * TestableProcessor creates ScriptedWorker instances; each one logs its start and end, can block
 * on the gate semaphore, and then fills the Command's status, result, address and error from the
 * scripted table. Each test gets a fresh database and project from init, with two QN210 packages
 * stored. It adds device rows, sends update argument strings, waits for settle, and then checks
 * stored rows, emitted signals, the order of events and the UpdatedAddresses counts. Other slots
 * check package naming, the URL pair and how the file server resolves requests.
 */
#include "support/DatabaseFixture.h"
#include "support/SimulatedDevice.h"

#include "app/base/Timing.h"
#include "device/DeviceWorker.h"
#include "discovery/icmp/IcmpPing.h"
#include "firmware/FirmwareRequestProcessor.h"
#include "firmware/FirmwareStore.h"
#include "firmware/HttpServiceProvider.h"
#include "firmware/UpdatedAddresses.h"
#include "request/Controller.h"
#include "request/command/CommandId.h"
#include "request/command/Enumerations.h"

#include <QHostAddress>
#include <QMutex>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>
#include <QUrlQuery>

// The firmware processor with workers that stand in for the device call: each
// one records what it was given and ends as the test's script says for its
// device (the call itself is the device layer's). What the worker does after
// the call stays: the echo to a device that ended offline, and the
// description read where a device ended online.
namespace {
// What a scripted worker leaves on its Command. A default Outcome is Online, with an empty result
// and error code 0.
struct Outcome
{
    int status = DeviceStatus::Online;
    QString result;
    int code = 0;
    QString text;
};

// Guards events and given, which workers append to from their own threads. The outcomes test also
// takes it for its echo list.
QMutex logLock;
QStringList events;          // "start <id>" / "end <id>", in order
QList<Command> given;        // the Commands the workers got
QMap<int, Outcome> scripted; // by device id; absent: success with the package's version
QSemaphore *gate = nullptr;  // when set, each worker waits for one release

// Only the device call is replaced. Everything the processor builds into the Command reaches this
// override, so given shows the exact argument fields each worker received.
class ScriptedWorker : public DeviceWorker
{
protected:
    void updateFirmware() override
    {
        // The start entry and the Command copy are logged before the gate wait, so a test can
        // count started workers while they are still held.
        const int id = command.deviceId();
        {
            QMutexLocker lock(&logLock);
            events << QStringLiteral("start %1").arg(id);
            given << command;
        }
        // Each held worker takes one permit. A test releases as many permits as the number of
        // workers it wants to let end; release(2), for example, frees both parallel workers.
        if (gate)
            gate->acquire();
        // scripted.value gives a default Outcome for an absent id. That outcome becomes Online,
        // with the third argument field as its result: for arguments "url|url|1.8.0", section 2 is
        // "1.8.0".
        Outcome outcome = scripted.value(id);
        if (!scripted.contains(id))
            outcome.result = command.arguments().section('|', 2, 2);
        command.setDeviceStatus(outcome.status);
        command.setResult(outcome.result);
        // The call leaves a device it found by MAC address at that address.
        const QString found = outcome.result.section('|', 1, 1);
        if (!found.isEmpty()) {
            // record and info are locals, so each level has to be set back for the new address to
            // reach the Command.
            DeviceRecord record = command.deviceRecord();
            DeviceInfo info = record.deviceInfo();
            info.setIpAddress(found);
            record.setDeviceInfo(info);
            command.setDeviceRecord(record);
        }
        // An ErrorInfo is set on every run. Its code is 0 and its text empty unless the script
        // gives others.
        ErrorInfo error;
        error.setCode(outcome.code);
        error.setDescription(outcome.text);
        command.setErrorInfo(error);
        // The end entry is written only after every scripted field is set on the Command.
        QMutexLocker lock(&logLock);
        events << QStringLiteral("end %1").arg(id);
    }
};

// Only the created worker differs from the program's processor. Argument parsing, queueing,
// sequencing and storing are all inherited unchanged.
class TestableProcessor : public FirmwareRequestProcessor
{
protected:
    DeviceRequestThread *createWorker() override { return new ScriptedWorker; }
};
} // namespace

class TestFirmwareProcessor : public QObject
{
    Q_OBJECT

    std::unique_ptr<DatabaseFixture> db;
    // The id of the project made in init, which activityRow needs to switch its auditing
    // preference on.
    int project = 0;
    // Scaled to 0.05, so the processor's waits run at a twentieth of their length. init installs
    // it and cleanup clears it.
    const std::shared_ptr<const Timing> fast = std::make_shared<ScaledTiming>(0.05);

    // Resolves a path under the fixture's directory, which the tests use as the program folder
    // holding Firmware and Archive.
    QString path(const QString &relative) const { return db->directory() + "/" + relative; }

    int addDevice(const QString &ip, const QString &model, const QString &firmware = "1.7.0")
    {
        Command c;
        DeviceRecord record;
        DeviceInfo info;
        info.setIpAddress(ip);
        info.setModelName(model);
        info.setFirmwareVersion(firmware);
        info.setMacAddress("02:00:00:00:00:" + ip.section('.', 3).rightJustified(2, '0'));
        info.setDeviceName("cam " + ip);
        record.setDeviceInfo(info);
        record.setStatus(DeviceStatus::Online);
        c.setDeviceRecord(record);
        return DatabaseController().InsertDevice(c) == 0 ? c.deviceId() : 0;
    }

    // Lays a package out in the store's form: Firmware/name.ppm beside a Firmware/name folder
    // whose Manifest.xml carries the packageVersion.
    void storePackage(const QString &name, const QString &version)
    {
        QDir().mkpath(path("Firmware/" + name));
        QFile file(path("Firmware/" + name + ".ppm"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("package");
        QFile manifest(path("Firmware/" + name + "/Manifest.xml"));
        QVERIFY(manifest.open(QIODevice::WriteOnly));
        manifest.write("<manifest><packageVersion>" + version.toUtf8() +
                       "</packageVersion></manifest>");
    }

    // Reads the row back by id, so checks see what the processor stored rather than the test's own
    // Command.
    Command stored(int id)
    {
        Command c;
        c.setDeviceId(id);
        DatabaseController().getDevice(c);
        return c;
    }

    // Returns processRequest's code for the raw argument string. The string holds the device ids,
    // a mode word, one version per id, an empty field and a mode flag, as in
    // "11|12|PARALLEL|1.7.0|1.7.0||0".
    static int update(FirmwareRequestProcessor &processor, const QString &arguments)
    {
        Command c;
        c.setCommandId(CommandId::UpdateFirmware);
        c.setArguments(arguments);
        return processor.processRequest(c);
    }

    // Returns a copy taken under the lock, so the test never reads the list while a worker appends
    // to it.
    static QStringList eventLog()
    {
        QMutexLocker lock(&logLock);
        return events;
    }

    // Waits until the processor has no worker, queued Command or run left.
    static bool settle(FirmwareRequestProcessor &processor)
    {
        // Times out after 20 seconds and returns false, which callers wrap in QVERIFY.
        return QTest::qWaitFor(
            [&] {
                return processor.runningCount() == 0 && processor.queuedCount() == 0 &&
                       processor.runningSequences() == 0;
            },
            20000);
    }

private slots:
    // Every test starts with fast timing, a new database and project, and the QN210 1.7.0 and
    // 1.8.0 packages. The namespace globals are cleared under the lock.
    void init()
    {
        Timing::setInstance(fast);
        db = std::make_unique<DatabaseFixture>();
        QVERIFY(db->setUp());
        project = DatabaseFixture::makeProject("Site");
        DatabaseFixture::useProject(project);
        storePackage("QN210-1.7.0", "1.7.0");
        storePackage("QN210-1.8.0", "1.8.0");
        QMutexLocker lock(&logLock);
        events.clear();
        given.clear();
        scripted.clear();
        gate = nullptr;
    }

    // Tears down in reverse order and drops the scaled timing, so later tests see the default.
    void cleanup()
    {
        db->tearDown();
        db.reset();
        Timing::setInstance(nullptr);
    }

    // The lab tests reach the processor through Controller, so this checks that the Controller
    // hands out this class.
    void isTheProgramsProcessor()
    {
        Controller controller;
        QVERIFY(qobject_cast<FirmwareRequestProcessor *>(controller.getFirmwareRequestProcessor()));
    }

    // Dotted versions join the model with a hyphen, and underscored versions with an underscore.
    // Plain numbers take a form that differs by model, as the two "plain" rows show.
    void packageNames_data()
    {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("package");
        QTest::newRow("dotted") << "QN210"
                                << "1.7.0"
                                << "QN210-1.7.0";
        QTest::newRow("underscores") << "QN210"
                                     << "2_1"
                                     << "QN210_2_1";
        QTest::newRow("dome dotted") << "Kestrix-NX"
                                     << "1.2"
                                     << "Kestrix-NX-1.2";
        QTest::newRow("dome underscores") << "Kestrix-NX"
                                          << "1_2"
                                          << "Kestrix-NX_1_2";
        QTest::newRow("dome plain") << "Kestrix-NX"
                                    << "345"
                                    << "KSNX_DomeFW_345";
        QTest::newRow("plain") << "QN4410"
                               << "345"
                               << "QN4410_345";
    }

    void packageNames()
    {
        QFETCH(QString, model);
        QFETCH(QString, version);
        QFETCH(QString, package);
        QCOMPARE(FirmwareStore::packageName(model, version), package);
    }

    // The package URL names the .ppm file, with filePath set to the Firmware folder. The manifest
    // URL names Manifest.xml, with filePath set to the package's own folder. A space in the folder
    // comes out as %20.
    void urlPair()
    {
        QStringList urls =
            FirmwareRequestProcessor::urlPair("10.0.0.5", 13007, "C:/Tools", "QN210-1.7.0");
        QUrl package(urls[0]), manifest(urls[1]);
        QCOMPARE(package.host(), "10.0.0.5");
        QCOMPARE(package.port(), 13007);
        QCOMPARE(package.path(), "/QN210-1.7.0.ppm");
        QCOMPARE(package.query(), "filePath=C:/Tools/Firmware");
        QCOMPARE(manifest.path(), "/Manifest.xml");
        QCOMPARE(manifest.query(), "filePath=C:/Tools/Firmware/QN210-1.7.0");
        urls = FirmwareRequestProcessor::urlPair("10.0.0.5", 13007, "/opt/my tools", "QN210-1.7.0");
        QVERIFY(urls[0].endsWith("filePath=/opt/my%20tools/Firmware"));

        // "#", "?", "%", "&" and "+" in a version or a folder stay in their
        // part: the file server finds exactly the file the URL names.
        QTemporaryDir odd(QDir::tempPath() + "/x #?%&+ y-XXXXXX");
        // Each of these characters could end the path, start a query or fragment, or change a
        // decoded value, so the check goes through the file server's own resolveRequest.
        const QString name = "QN210-1.9#b?c%41&d+e";
        QVERIFY(QDir().mkpath(odd.filePath("Firmware/" + name)));
        QFile file(odd.filePath("Firmware/" + name + ".ppm"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QFile(odd.filePath("Firmware/" + name + "/Manifest.xml")).open(QIODevice::WriteOnly);
        urls = FirmwareRequestProcessor::urlPair("127.0.0.1", 13007, odd.path(), name);
        // Builds the request line a device would send from the encoded path and query. A non-empty
        // fragment means part of the name was cut off at "#"; the fragment is returned as text, so
        // the comparison fails and shows it.
        const auto served = [](const QString &url, const QString &store) {
            const QUrl parsed(url);
            if (!parsed.fragment().isEmpty())
                return QString("fragment ") + parsed.fragment();
            const QByteArray request =
                "GET " + parsed.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority) +
                " HTTP/1.1\r\n\r\n";
            return HttpServiceProvider::resolveRequest(request, store);
        };
        // Each resolved file must equal the canonical path of the file the URL names.
        QCOMPARE(served(urls[0], odd.filePath("Firmware")),
                 QFileInfo(odd.filePath("Firmware/" + name + ".ppm")).canonicalFilePath());
        QCOMPARE(served(urls[1], odd.filePath("Firmware")),
                 QFileInfo(odd.filePath("Firmware/" + name + "/Manifest.xml")).canonicalFilePath());

        // A program directory under a long path of wide characters: each
        // takes three bytes of UTF-8 and nine escaped, and the program's own
        // URLs still name its store.
        QTemporaryDir wideParent(QDir::tempPath() + "/wide-XXXXXX");
        // The folder parts hold 80 and 70 copies of one ideograph. That is 150 characters, which
        // escape to 150 × 9 = 1350 bytes before the slash and file names.
        const QString wide =
            wideParent.filePath(QString(80, QChar(0x56fa)) + "/" + QString(70, QChar(0x56fa)));
        QVERIFY(QDir().mkpath(wide + "/Firmware/QN210-1.7.0"));
        QVERIFY(QFile(wide + "/Firmware/QN210-1.7.0.ppm").open(QIODevice::WriteOnly));
        QVERIFY(QFile(wide + "/Firmware/QN210-1.7.0/Manifest.xml").open(QIODevice::WriteOnly));
        urls = FirmwareRequestProcessor::urlPair("127.0.0.1", 13007, wide, "QN210-1.7.0");
        QCOMPARE(served(urls[0], wide + "/Firmware"),
                 QFileInfo(wide + "/Firmware/QN210-1.7.0.ppm").canonicalFilePath());
        QCOMPARE(served(urls[1], wide + "/Firmware"),
                 QFileInfo(wide + "/Firmware/QN210-1.7.0/Manifest.xml").canonicalFilePath());
    }

    // Parallel arguments for two devices, with the workers held at the gate so both can be seen
    // running at once.
    void argumentCases()
    {
        const int a = addDevice("127.0.0.11", "QN210");
        const int b = addDevice("127.0.0.12", "QN210");
        TestableProcessor processor;
        QSemaphore held;
        gate = &held;
        QSignalSpy serial(&processor, &EventNotifier::notifySerialUpdateDeviceIP);
        QCOMPARE(update(processor, QStringLiteral("%1|%2|PARALLEL|1.7.0|1.7.0||0").arg(a).arg(b)),
                 0);
        // Both at once, before either ends; none for the mode word.
        QTRY_COMPARE(eventLog().size(), 2);
        // While both are held, the processor counts two running workers and has already stored the
        // row as OperationRunning. Parallel mode emits no serial announcement.
        QCOMPARE(processor.runningCount(), 2);
        QCOMPARE(stored(a).deviceRecord().status(), int(DeviceStatus::OperationRunning));
        QCOMPARE(serial.size(), 0);
        // Two permits free both held workers; gate is cleared only after settle, so no later
        // worker waits on the local semaphore.
        held.release(2);
        QVERIFY(settle(processor));
        gate = nullptr;
        for (int id : {a, b}) {
            const Command device = stored(id);
            QCOMPARE(device.deviceRecord().status(), int(DeviceStatus::Online));
            QCOMPARE(device.deviceRecord().deviceInfo().firmwareVersion(), "1.7.0");
            // A finished update stores a non-empty updated date along with the Online status.
            QVERIFY(!device.deviceRecord().updatedDate().isEmpty());
        }
        // What each worker got: the URL pair on the file server and the
        // version the package must bring.
        const QStringList fields = given[0].arguments().split('|');
        // given[0] may belong to either device. Both are QN210 at 1.7.0, so the fields are the
        // same either way: package URL, manifest URL and expected version.
        QCOMPARE(fields.size(), 3);
        QCOMPARE(QUrl(fields[0]).path(), "/QN210-1.7.0.ppm");
        QCOMPARE(QUrl(fields[0]).port(), 13007);
        QCOMPARE(QUrl(fields[0]).host(), "127.0.0.1");
        QCOMPARE(QUrlQuery(QUrl(fields[1])).queryItemValue("filePath", QUrl::FullyDecoded),
                 AppPaths::directory() + "/Firmware/QN210-1.7.0");
        QCOMPARE(fields[2], "1.7.0");

        // A mode word with no devices is accepted with code 0 and starts nothing. A lone id or an
        // empty string gets ArgumentMismatch. given still holds only the first request's two
        // Commands.
        QCOMPARE(update(processor, "PARALLEL||0"), 0);
        QCOMPARE(update(processor, "SEQUENTIAL||1"), 0);
        QCOMPARE(update(processor, "101"), int(ErrorCode::ArgumentMismatch));
        QCOMPARE(update(processor, ""), int(ErrorCode::ArgumentMismatch));
        QVERIFY(settle(processor));
        QCOMPARE(given.size(), 2);
    }

    // One after another, in order, past targets that cannot start.
    void sequential()
    {
        // 9999 is an id with no row, and noPackage is a QN4410 with no 1.8.0 package in the store.
        // Only a and b can start.
        const int a = addDevice("127.0.0.21", "QN210");
        const int noPackage = addDevice("127.0.0.22", "QN4410");
        const int b = addDevice("127.0.0.23", "QN210");
        TestableProcessor processor;
        QSignalSpy serial(&processor, &EventNotifier::notifySerialUpdateDeviceIP);
        QSignalSpy errors(&processor, &EventNotifier::notifyError);
        QCOMPARE(
            update(processor, QStringLiteral("%1|9999|%2|%3|SEQUENTIAL|1.8.0|1.8.0|1.8.0|1.8.0||1")
                                  .arg(a)
                                  .arg(noPackage)
                                  .arg(b)),
            0);
        QVERIFY(settle(processor));
        // Sequential mode finishes a before b starts, and it skips both unusable targets without
        // starting a worker for them.
        QCOMPARE(eventLog(),
                 QStringList({QStringLiteral("start %1").arg(a), QStringLiteral("end %1").arg(a),
                              QStringLiteral("start %1").arg(b), QStringLiteral("end %1").arg(b)}));
        // Exactly one serial announcement goes out per started device, in order, carrying the
        // device's address.
        QCOMPARE(serial.size(), 2);
        QCOMPARE(serial[0][0].toString(), "127.0.0.21");
        QCOMPARE(serial[1][0].toString(), "127.0.0.23");
        // The unknown device and the missing package: one error row each.
        QCOMPARE(errors.size(), 2);
        // The missing-package row names the file the store looked for: the name packageName builds
        // for QN4410 at 1.8.0.
        QCOMPARE(
            db->count(
                "SELECT COUNT(*) FROM ErrorEventLog WHERE Description LIKE '%QN4410_1.8.0.ppm%'"),
            1);
        // The unknown id gives one row with the DeviceDetailsInaccessible text from the
        // ControllerModule section.
        QCOMPARE(db->count("SELECT COUNT(*) FROM ErrorEventLog WHERE Description = ?",
                           {XmlInterface::instance()->getValue("ControllerModule",
                                                               "DeviceDetailsInaccessible")}),
                 1);
        // The skipped device's stored status is left Online, not marked as running or failed.
        QCOMPARE(stored(noPackage).deviceRecord().status(), int(DeviceStatus::Online));
        QCOMPARE(stored(b).deviceRecord().deviceInfo().firmwareVersion(), "1.8.0");
    }

    // The file server is told which addresses are being updated: from the
    // start of each device's worker until it has ended, whatever the outcome,
    // counted per update (two devices behind one router), and no longer once
    // the processor is told to close.
    void updatedAddressesFollowTheWorkers()
    {
        // The second device ends in Error with code 999. Its address must still be released when
        // its worker ends.
        const int a = addDevice("127.0.0.41", "QN210");
        const int failing = addDevice("127.0.0.42", "QN210");
        scripted[failing] = {DeviceStatus::Error, QString(), 999, "refused"};
        const auto updated = [](const char *address) {
            return UpdatedAddresses::contains(QHostAddress(address).toIPv4Address());
        };
        TestableProcessor processor;
        QSemaphore held;
        gate = &held;
        // The same address twice (a second update of it, as of a second
        // device behind its router).
        update(processor, QStringLiteral("%1|%2|PARALLEL|1.7.0|1.7.0||0").arg(a).arg(failing));
        // A second update of a, sent while its first worker is held, makes three started workers
        // and a count of 2 for a's address.
        update(processor, QStringLiteral("%1|PARALLEL|1.8.0||0").arg(a));
        QTRY_COMPARE(eventLog().size(), 3);
        QCOMPARE(UpdatedAddresses::updates(QHostAddress("127.0.0.41").toIPv4Address()), 2);
        QVERIFY(updated("127.0.0.42"));
        // One permit ends one worker, and which one is not fixed. So only the remaining running
        // count and a's address are checked.
        held.release();
        QTRY_VERIFY(eventLog().filter("end ").size() == 1 && processor.runningCount() == 2);
        QVERIFY(updated("127.0.0.41")); // whichever ended, one of its two still runs
        // The two remaining workers are freed. After settle, neither address is listed and the
        // total count is zero.
        held.release(2);
        QVERIFY(settle(processor));
        QVERIFY(!updated("127.0.0.41"));
        QVERIFY(!updated("127.0.0.42"));
        QCOMPARE(UpdatedAddresses::count(), 0);

        // Queued, then the processor closes before the workers end.
        update(processor, QStringLiteral("%1|PARALLEL|1.7.0||0").arg(a));
        // A new update of a starts a worker. This is the seventh log entry: three starts and three
        // ends from before, plus this start.
        QTRY_COMPARE(eventLog().size(), 7);
        QVERIFY(updated("127.0.0.41"));
        // The released worker may end at any time. Closing the processor must leave the count at
        // zero as soon as processRequest returns, whether or not the worker has ended.
        held.release();
        Command close;
        close.setCommandId(CommandId::CloseApplication);
        processor.processRequest(close);
        QCOMPARE(UpdatedAddresses::count(), 0);
        gate = nullptr;
    }

    // An update waiting for a worker is not counted: its device fetches
    // nothing yet, and the file server's shares never outnumber the workers.
    void queuedUpdatesAreNotCounted()
    {
        // One device more than MaxWorkers, on 127.0.1.x addresses. The last one has to wait in the
        // queue.
        const int workers = FirmwareRequestProcessor::MaxWorkers;
        QStringList ids;
        for (int i = 1; i <= workers + 1; ++i)
            ids << QString::number(addDevice(QStringLiteral("127.0.1.%1").arg(i), "QN210"));
        const QString last = QStringLiteral("127.0.1.%1").arg(workers + 1);
        const auto updates = [](const QString &address) {
            return UpdatedAddresses::updates(QHostAddress(address).toIPv4Address());
        };
        TestableProcessor processor;
        QSemaphore held;
        gate = &held;
        update(processor,
               ids.join('|') + "|PARALLEL|" + QStringList(ids.size(), "1.7.0").join('|') + "||0");
        // Exactly MaxWorkers workers start, one Command is queued, and the queued device's address
        // is not counted yet.
        QTRY_COMPARE(eventLog().size(), workers);
        QCOMPARE(processor.queuedCount(), 1);
        QCOMPARE(UpdatedAddresses::count(), workers);
        QCOMPARE(updates(last), 0);
        // One permit ends one worker. The queued device's worker then starts and is counted, so
        // the total stays at MaxWorkers.
        held.release();
        QTRY_COMPARE(updates(last), 1);
        QCOMPARE(UpdatedAddresses::count(), workers);
        // MaxWorkers workers are now held: the MaxWorkers − 1 left from the first batch plus the
        // one that started from the queue.
        held.release(workers);
        QVERIFY(settle(processor));
        gate = nullptr;
        QCOMPARE(UpdatedAddresses::count(), 0);
    }

    // Each command 40 keeps its own sequence.
    void twoSequences()
    {
        // a1 and a2 form one sequence and b1 a second, so the second sequence can start beside the
        // held a1.
        const int a1 = addDevice("127.0.0.31", "QN210");
        const int a2 = addDevice("127.0.0.32", "QN210");
        const int b1 = addDevice("127.0.0.33", "QN210");
        TestableProcessor processor;
        QSemaphore held;
        gate = &held;
        update(processor, QStringLiteral("%1|%2|SEQUENTIAL|1.8.0|1.8.0||1").arg(a1).arg(a2));
        QTRY_COMPARE(eventLog().size(), 1);
        update(processor, QStringLiteral("%1|SEQUENTIAL|1.7.0||1").arg(b1));
        QTRY_COMPARE(eventLog().size(), 2); // the second starts beside the first
        // Three permits, one each for a1, b1 and a2. a2 starts only once a1 has ended.
        held.release(3);
        QVERIFY(settle(processor));
        gate = nullptr;
        const QStringList log = eventLog();
        QVERIFY(log.indexOf(QStringLiteral("end %1").arg(a1)) <
                log.indexOf(QStringLiteral("start %1").arg(a2)));
        QCOMPARE(log.count(QStringLiteral("start %1").arg(a2)), 1);
        QCOMPARE(stored(a2).deviceRecord().deviceInfo().firmwareVersion(), "1.8.0");
        QCOMPARE(stored(b1).deviceRecord().deviceInfo().firmwareVersion(), "1.7.0");
    }

    // workerStatus is what the worker leaves, status and firmware are what must be stored, and
    // errorRow is the text expected in the only error row.
    void outcomes_data()
    {
        QTest::addColumn<QString>("ip");
        QTest::addColumn<int>("workerStatus");
        QTest::addColumn<QString>("result");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("firmware");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("errorRow"); // empty: none
        const QString inaccessible = "Device details are not accessible";
        // The worker's found address, given after the version, replaces the stored address
        // 127.0.0.41.
        QTest::newRow("new address")
            << "127.0.0.41" << 2 << "1.8.0|127.0.0.77" << 0 << "" << 2 << "1.8.0"
            << "127.0.0.77"
            << "";
        QTest::newRow("same address") << "127.0.0.42" << 2 << "1.8.0" << 0 << "" << 2 << "1.8.0"
                                      << "127.0.0.42"
                                      << "";
        // A loopback address, so the echo from the worker is expected to be answered. The device
        // is then stored as status 4 with the inaccessible-details row, not the worker's text.
        QTest::newRow("offline but answering")
            << "127.0.0.43" << 3 << "" << 28 << "no answer" << 4 << "1.7.0"
            << "127.0.0.43" << inaccessible;
        // An address where the echo goes unanswered keeps the worker's status 3 and stores the
        // worker's own error text.
        QTest::newRow("offline and silent")
            << "10.255.0.9" << 3 << "" << 28 << "no answer" << 3 << "1.7.0"
            << "10.255.0.9"
            << "no answer";
        QTest::newRow("other version") << "127.0.0.44" << 4 << "" << 1020
                                       << "expected 1.8.0, the device reports 1.7.0" << 4 << "1.7.0"
                                       << "127.0.0.44"
                                       << "expected 1.8.0, the device reports 1.7.0";
        // A non-zero code overrides the worker's status 2 and its version. The old firmware stays,
        // and the worker's text becomes the row.
        QTest::newRow("failure never online")
            << "127.0.0.45" << 2 << "1.8.0" << 1020 << "mismatch" << 4 << "1.7.0"
            << "127.0.0.45"
            << "mismatch";
        // Success with no version to confirm also ends as status 4, with the inaccessible-details
        // row.
        QTest::newRow("success without a version")
            << "127.0.0.46" << 2 << "" << 0 << "" << 4 << "1.7.0"
            << "127.0.0.46" << inaccessible;
    }

    void outcomes()
    {
        QFETCH(QString, ip);
        QFETCH(int, workerStatus);
        QFETCH(QString, result);
        QFETCH(int, code);
        QFETCH(QString, text);
        QFETCH(int, status);
        QFETCH(QString, firmware);
        QFETCH(QString, address);
        QFETCH(QString, errorRow);
        const int id = addDevice(ip, "QN210");
        scripted[id] = {workerStatus, result, code, text};
        TestableProcessor processor;
        QSignalSpy events(&processor, &EventNotifier::notifyEvent);
        // The echo to a device that ended offline waits up to a second: it
        // is sent by the worker, never by the thread that keeps the window.
        QStringList pings;
        // Records which thread sent each echo. Only rows whose worker left Offline expect an
        // entry, and that entry must come from a worker thread.
        IcmpPing::setSendObserver([&pings](const QString &address) {
            QMutexLocker lock(&logLock);
            pings << (QThread::currentThread() == qApp->thread() ? "GUI " : "worker ") + address;
        });
        update(processor, QStringLiteral("%1|PARALLEL|1.8.0||0").arg(id));
        const bool settled = settle(processor);
        // The observer is removed before QVERIFY can return early, so it never outlives the local
        // pings list it appends to.
        IcmpPing::setSendObserver({});
        QVERIFY(settled);
        QCOMPARE(pings, workerStatus == DeviceStatus::Offline ? QStringList{"worker " + ip}
                                                              : QStringList());
        QCOMPARE(events.size(), 1);
        const DeviceRecord record = stored(id).deviceRecord();
        QCOMPARE(record.status(), status);
        QCOMPARE(record.deviceInfo().firmwareVersion(), firmware);
        QCOMPARE(record.deviceInfo().ipAddress(), address);
        // The stored failed mark must match an Error status exactly, in both directions.
        QCOMPARE(record.isFirmwareUpdateFailed(), status == DeviceStatus::Error);
        // The problem flag is not stored; it travels with the report.
        QCOMPARE(events[0][0].value<Command>().deviceRecord().isProblemDevice(),
                 status == DeviceStatus::Error);
        QCOMPARE(db->count("SELECT COUNT(*) FROM ErrorEventLog"), errorRow.isEmpty() ? 0 : 1);
        if (!errorRow.isEmpty())
            QCOMPARE(db->value("SELECT Description FROM ErrorEventLog").toString(), errorRow);
    }

    // The version that confirms an update, and the address found after it,
    // are stored only when the device answering there is the row's own: its
    // description is read there. Another device leaves the row's version,
    // address and identity, settled in error with the other-settings mark
    // and one error row naming the address and that device; the own device
    // is found whatever form its MAC address was stored in.
    void otherDeviceAnswersAfterUpdate_data()
    {
        // storedMac is the MAC written to the row, and result is the worker's version with an
        // optional found address. own says whether the simulated device is the row's own device.
        QTest::addColumn<QString>("storedMac");
        QTest::addColumn<QString>("result");
        QTest::addColumn<bool>("own");
        const QString other = "02:4F:56:00:00:09"; // the simulated device's
        QTest::newRow("other device, stored address") << "02:00:00:00:00:61"
                                                      << "1.8.0" << false;
        QTest::newRow("other device, found elsewhere") << "02:00:00:00:00:61"
                                                       << "1.8.0|127.0.0.61" << false;
        // The simulated device's MAC in compact lowercase form, which must still match.
        QTest::newRow("own device, another MAC form") << "024f56000009"
                                                      << "1.8.0" << true;
        QTest::newRow("own device, found elsewhere") << other << "1.8.0|127.0.0.61" << true;
    }
    void otherDeviceAnswersAfterUpdate()
    {
        QFETCH(QString, storedMac);
        QFETCH(QString, result);
        QFETCH(bool, own);
        SimulatedDevice camera;
        QString why;
        QVERIFY2(camera.start("127.0.0.61",
                              {"username=", "password=", "mac=\"02:4F:56:00:00:09\"",
                               "name=\"Lab device 9\"", "serial=\"LAB000009\""},
                              &why, 10),
                 qPrintable(why));
        // Found elsewhere: the row's address is one where nothing answers.
        const QString rowAddress = result.contains('|') ? "127.0.0.62" : "127.0.0.61";
        const int id = addDevice(rowAddress, "QN210");
        // The MAC and serial are overwritten after the insert. The row's identity then differs
        // from the simulated device's, except in the rows that store its own MAC.
        db->run("UPDATE Device SET MACAddress = ?, SerialNumber = 'ROW-SERIAL' WHERE DeviceID = ?",
                {storedMac, id});
        // The worker reports success with this result. Whether it is kept then depends only on
        // which device answers at the address.
        scripted[id] = {DeviceStatus::Online, result, 0, QString()};
        TestableProcessor processor;
        QSignalSpy events(&processor, &EventNotifier::notifyEvent);
        QSignalSpy errorLog(&processor, &EventNotifier::notifyErrorLog);
        update(processor, QStringLiteral("%1|PARALLEL|1.8.0||0").arg(id));
        QVERIFY(settle(processor));
        // The processor read the simulated device's description in every row.
        QVERIFY(camera.requests().contains("description@49152"));

        const DeviceRecord record = stored(id).deviceRecord();
        QCOMPARE(events.size(), 1);
        QCOMPARE(events[0][0].value<Command>().deviceRecord().status(), record.status());
        // Own device: the version and the address where it answered are stored, and no error row
        // is written.
        if (own) {
            QCOMPARE(record.status(), int(DeviceStatus::Online));
            QCOMPARE(record.deviceInfo().firmwareVersion(), QString("1.8.0"));
            QCOMPARE(record.deviceInfo().ipAddress(), QString("127.0.0.61"));
            QCOMPARE(db->count("SELECT COUNT(*) FROM ErrorEventLog"), 0);
            return;
        }
        // Another device: the row ends in Error with the other-settings mark and without the
        // firmware-failed mark. Its version, address, MAC, serial and name are all kept.
        QCOMPARE(record.status(), int(DeviceStatus::Error));
        QVERIFY(record.isOtherSettingsFailed());
        QVERIFY(!record.isFirmwareUpdateFailed());
        QCOMPARE(record.deviceInfo().firmwareVersion(), QString("1.7.0"));
        QCOMPARE(record.deviceInfo().ipAddress(), rowAddress);
        QCOMPARE(record.deviceInfo().macAddress(), storedMac);
        QCOMPARE(record.deviceInfo().serialNumber(), QString("ROW-SERIAL"));
        QCOMPARE(record.deviceInfo().deviceName(), "cam " + rowAddress);
        QCOMPARE(errorLog.size(), 1);
        QCOMPARE(db->count("SELECT COUNT(*) FROM ErrorEventLog"), 1);
        const QString text = db->value("SELECT Description FROM ErrorEventLog").toString();
        // The single error row names the address and the answering device's name, MAC and serial.
        for (const char *part : {"127.0.0.61", "Lab device 9", "02:4F:56:00:00:09", "LAB000009"})
            QVERIFY2(text.contains(QLatin1String(part)), qPrintable(text));
        // At the row's own address the other device is seen before the update
        // goes out, and nothing is sent; found elsewhere, after it.
        QCOMPARE(text.contains(QLatin1String("the firmware update was not sent to it")),
                 !result.contains('|'));
        // The :: prefix reaches the namespace's event list, because the local signal spy has the
        // same name. A worker runs only when the found address differs from the row's.
        QCOMPARE(::events.contains(QStringLiteral("start %1").arg(id)), result.contains('|'));
    }

    void activityRow()
    {
        const int id = addDevice("127.0.0.51", "QN210", "1.7.0");
        // Enables auditing of activity type 3 for this project, so the update writes one activity
        // row.
        db->run("UPDATE AuditingPreferences SET IsSelected = '1' WHERE ProjectID = ? AND Type = 3",
                {project});
        TestableProcessor processor;
        QSignalSpy activity(&processor, &EventNotifier::notifyActivityLog);
        update(processor, QStringLiteral("%1|PARALLEL|1.8.0||0").arg(id));
        QVERIFY(settle(processor));
        QCOMPARE(activity.size(), 1);
        // The text joins the model, the MAC from addDevice, and the old and new versions.
        QCOMPARE(db->value("SELECT Description FROM ActivityEventLog WHERE ActivityTypeID = 3")
                     .toString(),
                 "Firmware update of QN210 (02:00:00:00:00:51) from 1.7.0 to 1.8.0 started");
    }

    void initAppMakesFolders()
    {
        QDir(path("Firmware")).removeRecursively();
        QDir(path("Archive")).removeRecursively();
        // A plain FirmwareRequestProcessor is enough, since InitApp starts no worker. It must
        // recreate both folders that were removed above.
        FirmwareRequestProcessor processor;
        Command init;
        init.setCommandId(CommandId::InitApp);
        QCOMPARE(processor.processRequest(init), 0);
        QVERIFY(QFileInfo(path("Firmware")).isDir());
        QVERIFY(QFileInfo(path("Archive")).isDir());
    }
};

QTEST_GUILESS_MAIN(TestFirmwareProcessor)
#include "test_firmware_processor.moc"

// The refresh processor's queueing, limit and results, with held workers in
// place of the executors (the executors have their own test) and a project
// database made from the schema.

#include "HeldWorkers.h"
#include "support/DeviceWorkFixture.h"

#include "app/base/XmlInterface.h"
#include "device/DeviceRefreshProcessor.h"
#include "request/command/CommandId.h"

#include <QSignalSpy>
#include <QTest>

using namespace DeviceWorkFixture;
using HeldRefresh = HeldWorkers::Held<DeviceRefreshProcessor>;

class TestRefreshProcessor : public QObject
{
    Q_OBJECT

    DatabaseFixture m_db;
    QByteArray m_table;
    int m_mac = 0;

    QString nextMac()
    {
        return QStringLiteral("02:00:00:00:23:%1").arg(++m_mac, 2, 10, QChar('0'));
    }

    // The string table with "MaxDeviceRefreshThreads" as `value` (the element
    // left out when null).
    void setLimitText(const char *value)
    {
        QByteArray table = m_table;
        const QByteArray element = "<MaxDeviceRefreshThreads>10</MaxDeviceRefreshThreads>";
        table.replace(element, value ? QByteArray("<MaxDeviceRefreshThreads>") + value +
                                           "</MaxDeviceRefreshThreads>"
                                     : QByteArray());
        QFile file(m_db.directory() + "/Ovexa.xml");
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(table);
        file.close();
        XmlInterface::deleteInstance();
    }

    static Command refresh(const Command &device, int source = 0)
    {
        Command command = device;
        DeviceRecord record = command.deviceRecord();
        record.setSource(source);
        command.setDeviceRecord(record);
        command.setCommandId(CommandId::RefreshDevice);
        return command;
    }
    static Command thumbnail(int deviceId)
    {
        Command command;
        command.setCommandId(CommandId::UpdateJPEGThumbnail);
        command.setArguments(QString::number(deviceId));
        return command;
    }
    static void finishAll(DeviceRefreshProcessor &processor)
    {
        HeldWorkers::released = true;
        QTRY_VERIFY_WITH_TIMEOUT(processor.runningCount() == 0 && processor.queuedCount() == 0,
                                 10000);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(prepareProject(m_db, "refresh"));
        QFile table(m_db.directory() + "/Ovexa.xml");
        QVERIFY(table.open(QIODevice::ReadOnly));
        m_table = table.readAll();
    }
    void cleanupTestCase() { m_db.tearDown(); }
    void init()
    {
        HeldWorkers::reset();
        setLimitText("10");
    }

    void limit_data()
    {
        QTest::addColumn<QByteArray>("text"); // null: no element
        QTest::addColumn<int>("limit");
        QTest::newRow("3") << QByteArray("3") << 3;
        QTest::newRow("absent") << QByteArray() << 10;
        QTest::newRow("not a number") << QByteArray("many") << 10;
        QTest::newRow("0 counts as 1") << QByteArray("0") << 1;
    }
    // At most the limit run; the rest wait and start as workers end.
    void limit()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, limit);
        setLimitText(text.isNull() ? nullptr : text.constData());
        HeldRefresh processor;
        QCOMPARE(processor.workerLimit(), limit);
        const Command device = storeDevice("10.77.0.1", nextMac(), 2);
        for (int i = 0; i < 12; ++i)
            processor.handleRefresh(refresh(device));
        QTRY_COMPARE(HeldWorkers::startedCommands().size(), limit);
        QCOMPARE(processor.runningCount(), limit);
        QCOMPARE(processor.queuedCount(), 12 - limit);
        finishAll(processor);
        QCOMPARE(HeldWorkers::startedCommands().size(), 12);
        // Whatever id it came with, a refresh runs as Refresh (3).
        QCOMPARE(HeldWorkers::startedCommands().constFirst().commandId(), int(CommandId::Refresh));
    }

    // A second thumbnail of a device being fetched is dropped; two waiting
    // behind the limit both run.
    void thumbnails()
    {
        setLimitText("1");
        HeldRefresh processor;
        const Command device = storeDevice("10.77.0.2", nextMac(), 2);
        const int id = device.deviceId();
        Command first = thumbnail(id);
        processor.processRequest(first);
        QTRY_COMPARE(processor.runningCount(), 1);
        Command second = thumbnail(id);
        processor.processRequest(second);
        QCOMPARE(processor.queuedCount(), 0);
        finishAll(processor);
        QCOMPARE(HeldWorkers::startedCommands().size(), 1);

        HeldWorkers::reset();
        processor.handleRefresh(refresh(device)); // holds the one place
        QTRY_COMPARE(processor.runningCount(), 1);
        for (int i = 0; i < 2; ++i) {
            Command request = thumbnail(id);
            processor.processRequest(request);
        }
        QCOMPARE(processor.queuedCount(), 2);
        finishAll(processor);
        QCOMPARE(HeldWorkers::startedCommands().size(), 3);

        // Not a number, or a list: device 0, nothing queued, and the caller
        // told so (it waits for no report).
        for (const QString &argument : {QString("x"), QString("%1|%1").arg(id)}) {
            Command request = thumbnail(0);
            request.setArguments(argument);
            QVERIFY(processor.processRequest(request) != 0);
            QCOMPARE(processor.queuedCount() + processor.runningCount(), 0);
        }
    }

    // Devices read at start wait for InitApp.
    void loadedAtStartWaitsForInitApp()
    {
        HeldWorkers::released = true;
        HeldRefresh processor;
        const Command device = storeDevice("10.77.0.3", nextMac(), 1);
        processor.handleRefresh(refresh(device, 4));
        QTest::qWait(50);
        QCOMPARE(processor.queuedCount(), 1);
        QVERIFY(HeldWorkers::startedCommands().isEmpty());
        Command init;
        init.setCommandId(CommandId::InitApp);
        QCOMPARE(processor.processRequest(init), 0);
        QTRY_COMPARE(HeldWorkers::startedCommands().size(), 1);
    }

    void results_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("errors");    // notifyError, with 460
        QTest::addColumn<int>("errorLogs"); // notifyErrorLog
        QTest::addColumn<int>("events");    // notifyEvent
        QTest::addColumn<int>("rows");      // error rows written here
        QTest::newRow("success") << 0 << 0 << 0 << 1 << 0;
        QTest::newRow("offline (451)") << 451 << 0 << 1 << 1 << 0;
        QTest::newRow("database (502)") << 502 << 1 << 0 << 0 << 1;
    }
    // What a finished refresh tells the window; the group is the one stored
    // when it finished.
    void results()
    {
        QFETCH(int, code);
        QFETCH(int, errors);
        QFETCH(int, errorLogs);
        QFETCH(int, events);
        QFETCH(int, rows);
        HeldRefresh processor;
        QSignalSpy error(&processor, &EventNotifier::notifyError);
        QSignalSpy errorLog(&processor, &EventNotifier::notifyErrorLog);
        QSignalSpy event(&processor, &EventNotifier::notifyEvent);
        const Command device = storeDevice("10.77.0.4", nextMac(), 1);
        const int id = device.deviceId();
        HeldWorkers::outcome = [code](Command &command) {
            if (code)
                command.setError(code, ModuleType::Database, "failed");
        };
        processor.handleRefresh(refresh(device));
        QTRY_COMPARE(processor.runningCount(), 1);

        const QString group = QStringLiteral("Lobby %1").arg(code);
        QCOMPARE(DatabaseController().addGroup(DatabaseFixture::command(group)), 0);
        Command move = device;
        QCOMPARE(DatabaseController().updateDeviceWith(move,
                                                       [&](DeviceRecord &record) {
                                                           record.setGroupName(group);
                                                           record.setNoGroup(false);
                                                       }),
                 0);
        const int rowsBefore =
            m_db.count("SELECT COUNT(*) FROM ErrorEventLog WHERE DeviceId = ?", {id});
        finishAll(processor);
        QCOMPARE(error.size(), errors);
        QCOMPARE(errorLog.size(), errorLogs);
        QCOMPARE(event.size(), events);
        QCOMPARE(m_db.count("SELECT COUNT(*) FROM ErrorEventLog WHERE DeviceId = ?", {id}) -
                     rowsBefore,
                 rows);
        if (errors)
            QCOMPARE(error.constFirst().constFirst().value<Command>().errorInfo().code(), 460);
        if (events) {
            const Command shown = event.constLast().constFirst().value<Command>();
            QCOMPARE(shown.deviceRecord().groupName(), group);
            QVERIFY(!shown.deviceRecord().noGroup());
        }
    }

    // A refresh's result, final or on the way, reaches the window after the
    // worker stored it: an update that began meanwhile has made the device
    // busy (stored 6, a failure mark with it). The window is sent what is
    // stored, not the online the worker saw, and the values it read.
    void resultsShowTheStoredStatus_data()
    {
        QTest::addColumn<bool>("final");
        QTest::newRow("final") << true;
        QTest::newRow("on the way") << false;
    }
    void resultsShowTheStoredStatus()
    {
        QFETCH(bool, final);
        HeldRefresh processor;
        QSignalSpy event(&processor, &EventNotifier::notifyEvent);
        const Command device = storeDevice("10.77.0.8", nextMac(), 1);
        const auto readOnline = [](Command &command) {
            DeviceRecord record = command.deviceRecord();
            record.setStatus(DeviceStatus::Online);
            DeviceInfo info = record.deviceInfo();
            info.setFirmwareVersion(QStringLiteral("1.8.0"));
            record.setDeviceInfo(info);
            command.setDeviceRecord(record);
        };
        HeldWorkers::outcome = readOnline;
        processor.handleRefresh(refresh(device));
        QTRY_COMPARE(processor.runningCount(), 1);
        QVERIFY(markUpdating(device));
        if (final) {
            finishAll(processor);
        } else {
            Command onTheWay = device;
            readOnline(onTheWay);
            processor.handleDeviceUpdates(onTheWay);
        }
        QCOMPARE(event.size(), 1);
        const DeviceRecord shown = event.constFirst().constFirst().value<Command>().deviceRecord();
        QCOMPARE(shown.status(), int(DeviceStatus::OperationRunning));
        QVERIFY(shown.isFirmwareUpdateFailed());
        QCOMPARE(shown.deviceInfo().firmwareVersion(), QStringLiteral("1.8.0"));
        if (!final)
            finishAll(processor);
    }

    // A refresh with nothing to show (device id 0) is removed unseen; a
    // thumbnail fetch with nothing to show is reported once, naming no
    // device; an intermediate state with a device id reaches the window.
    void nothingToShow()
    {
        HeldWorkers::released = true;
        HeldWorkers::outcome = [](Command &command) { command.setDeviceId(0); };
        HeldRefresh processor;
        QSignalSpy event(&processor, &EventNotifier::notifyEvent);
        processor.handleRefresh(refresh(storeDevice("10.77.0.5", nextMac(), 1)));
        QTRY_COMPARE(processor.runningCount() + processor.queuedCount(), 0);
        QTest::qWait(20);
        QCOMPARE(event.size(), 0);
        Command fetch = thumbnail(storeDevice("10.77.0.7", nextMac(), 3).deviceId());
        QCOMPARE(processor.processRequest(fetch), 0);
        QTRY_COMPARE(event.size(), 1);
        const Command reported = event.takeFirst().constFirst().value<Command>();
        QCOMPARE(reported.commandId(), int(CommandId::UpdateJPEGThumbnail));
        QCOMPARE(reported.deviceId(), 0);
        Command update = storeDevice("10.77.0.6", nextMac(), 1);
        processor.handleDeviceUpdates(update);
        update.setDeviceId(0);
        processor.handleDeviceUpdates(update);
        QCOMPARE(event.size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestRefreshProcessor)
#include "test_refresh_processor.moc"

#include "support/DatabaseFixture.h"
#include "support/PrivateNetwork.h"

#include "app/base/Timing.h"
#include "discovery/DeviceLocator.h"
#include "discovery/DiscoveryProcessor.h"
#include "discovery/UpdateDeviceStatus.h"
#include "discovery/icmp/IcmpPing.h"
#include "request/command/CommandId.h"
#include "request/command/DeviceRequestThread.h"
#include "request/command/Enumerations.h"

#include <QMutex>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <atomic>

// The discovery processor in the test's own network namespace, with a project
// database made from the schema. 127.0.0.x answers echo requests; 10.77.0.x
// is routed into loopback and dropped there (silent).
namespace {

// Stands in for the add-device worker (id 74): records its Command and holds
// it "in flight" until released.
QMutex heldMutex;
QList<Command> heldCommands;
std::atomic<bool> releaseHeld{false};

class HeldWorker : public DeviceRequestThread
{
protected:
    void execute() override
    {
        {
            QMutexLocker locker(&heldMutex);
            heldCommands << command;
        }
        while (!releaseHeld.load() && !isCancelled())
            QThread::msleep(5);
    }
};

class HeldProcessor : public DiscoveryProcessor
{
protected:
    DeviceRequestThread *createWorker() override { return new HeldWorker; }
};

QList<Command> held()
{
    QMutexLocker locker(&heldMutex);
    return heldCommands;
}

QString answer(const QString &locationLine)
{
    return QStringLiteral(
               "HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=1800\r\nEXT:\r\n%1"
               "SERVER: Linux UPnP/1.0\r\nST: urn:schemas-upnp-org:device:Basic:1\r\n\r\n")
        .arg(locationLine);
}

} // namespace

class TestDiscoveryProcessor : public QObject
{
    Q_OBJECT

    DatabaseFixture m_db;
    ScaledTiming m_fast{0.02};

    int rowsLike(const QString &pattern) const
    {
        return m_db.count("SELECT COUNT(*) FROM ErrorEventLog WHERE Description LIKE ?", {pattern});
    }

private slots:
    void initTestCase()
    {
        ENTER_PRIVATE_NETWORK_OR_SKIP("10.77.0.0/24");
        QVERIFY(m_db.setUp());
        QVERIFY(DatabaseFixture::makeProject("discovery") > 0);
        ProjectParameters project = GeneralUtilities::projectParameters();
        project.setDeviceDefaultUserName("installer");
        project.setDeviceDefaultPassword("s3cret");
        GeneralUtilities::setProjectParameters(project);
        Timing::setInstance(&m_fast);
    }
    void cleanupTestCase()
    {
        Timing::setInstance(nullptr);
        m_db.tearDown();
    }
    void init()
    {
        QMutexLocker locker(&heldMutex);
        heldCommands.clear();
        releaseHeld = false;
    }

    // One SSDP answer each: what is queued for the add (id 74), or nothing.
    void answerParsing_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("sender");
        QTest::addColumn<bool>("queued");
        QTest::addColumn<QString>("url");
        QTest::addColumn<int>("port");
        const QString url = "http://192.168.0.20:49152/description.xml";
        QTest::newRow("upper case")
            << answer("LOCATION: " + url + "\r\n") << "192.168.0.20" << true << url << 49152;
        QTest::newRow("header case")
            << answer("Location: " + url + "\r\n") << "192.168.0.20" << true << url << 49152;
        QTest::newRow("blanks") << answer("LOCATION:   \t" + url + "  \r\n") << "192.168.0.20"
                                << true << url << 49152;
        QTest::newRow("no port") << answer("LOCATION: http://192.168.0.20/description.xml\r\n")
                                 << "192.168.0.20" << true << "http://192.168.0.20/description.xml"
                                 << 0;
        QTest::newRow("https, host is the sender")
            << answer("LOCATION: https://192.168.0.20:443/d.xml\r\n") << "192.168.0.20" << true
            << "https://192.168.0.20:443/d.xml" << 443;
        QTest::newRow("host name") << answer("LOCATION: http://cam.local:80/description.xml\r\n")
                                   << "192.168.0.20" << false << QString() << 0;
        QTest::newRow("host is not the sender")
            << answer("LOCATION: " + url + "\r\n") << "192.168.0.21" << false << QString() << 0;
        QTest::newRow("short address form")
            << answer("LOCATION: http://192.168.20:80/description.xml\r\n") << "192.168.0.20"
            << false << QString() << 0;
        QTest::newRow("other scheme") << answer("LOCATION: ftp://192.168.0.20/d.xml\r\n")
                                      << "192.168.0.20" << false << QString() << 0;
        QTest::newRow("no LOCATION")
            << answer(QString()) << "192.168.0.20" << false << QString() << 0;
    }
    void answerParsing()
    {
        QFETCH(QString, text);
        QFETCH(QString, sender);
        QFETCH(bool, queued);
        QFETCH(QString, url);
        QFETCH(int, port);
        HeldProcessor processor;
        processor.handleDeviceDiscovered(text, sender);
        QCOMPARE(processor.seenAddresses(), QStringList{sender});
        if (!queued) {
            QCOMPARE(processor.runningCount() + processor.queuedCount(), 0);
            return;
        }
        QTRY_COMPARE(held().size(), 1);
        const Command command = held().first();
        const DeviceRecord record = command.deviceRecord();
        QCOMPARE(command.commandId(), int(CommandId::AddDiscoveredDevice));
        QCOMPARE(record.source(), 3);
        QCOMPARE(record.deviceInfo().ipAddress(), sender);
        QCOMPARE(record.deviceInfo().xmlUrl(), url);
        QCOMPARE(record.connection().portNo(), port);
        QCOMPARE(record.credential().userName(), QString("installer"));
        QCOMPARE(record.credential().userPassword(), QString("s3cret"));
        QVERIFY(record.allDevices() && record.newDevices() && !record.recentDevices() &&
                record.noGroup());
        QVERIFY(!record.discoveredDate().isEmpty());
        releaseHeld = true;
    }

    // Repeats within a period are dropped; in the next period an add still in
    // flight is not queued again, one that ended is.
    void repeatsAndPeriods()
    {
        const QString text = answer("LOCATION: http://10.77.0.30:49152/description.xml\r\n");
        HeldProcessor processor;
        processor.handleDeviceDiscovered(text, "10.77.0.30");
        processor.handleDeviceDiscovered(text, "10.77.0.30");
        QTRY_COMPARE(held().size(), 1);
        QCOMPARE(processor.runningCount() + processor.queuedCount(), 1);

        processor.pollingTimeout(); // next period: the seen addresses are cleared
        QVERIFY(processor.seenAddresses().isEmpty());
        processor.handleDeviceDiscovered(text, "10.77.0.30");
        QCOMPARE(processor.seenAddresses(), QStringList{"10.77.0.30"});
        QCOMPARE(processor.runningCount() + processor.queuedCount(), 1);

        releaseHeld = true;
        QTRY_COMPARE(processor.runningCount(), 0);
        QVERIFY(processor.addsInFlight().isEmpty());
        releaseHeld = false;
        processor.pollingTimeout();
        processor.handleDeviceDiscovered(text, "10.77.0.30");
        QTRY_COMPARE(held().size(), 2);
        releaseHeld = true;
        QVERIFY(processor.statusUpdater()->wait(5000));
    }

    void manualArguments_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("arguments");
        QTest::newRow("36 one field") << int(CommandId::AddManualDevice) << "10.77.0.5";
        QTest::newRow("36 empty start") << int(CommandId::AddManualDevice) << "|10.77.0.5";
        QTest::newRow("73 empty password")
            << int(CommandId::AddManualDeviceWithLogin) << "10.77.0.5|10.77.0.5|admin|";
        QTest::newRow("73 three fields")
            << int(CommandId::AddManualDeviceWithLogin) << "10.77.0.5|10.77.0.5|admin";
    }
    void manualArguments()
    {
        QFETCH(int, id);
        QFETCH(QString, arguments);
        DiscoveryProcessor processor;
        Command command = DatabaseFixture::command(arguments);
        command.setCommandId(id);
        QCOMPARE(processor.processRequest(command), int(ErrorCode::InvalidArgument));
        QCOMPARE(command.errorInfo().description(), QString("Invalid Arguments"));
        QCOMPARE(command.errorInfo().moduleTypeId(), int(ModuleType::Processing));
        QVERIFY(!processor.deviceLocator()->isRunning());
    }

    // Refusals of a single add that need no device: each with its text and
    // one row.
    void singleAddRefusals_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("text");
        QTest::newRow("octet above 255") << "10.0.0.300"
                                         << "The IP address is not valid.";
        QTest::newRow("ends in .0") << "10.77.0.0"
                                    << "The IP address is not valid.";
        QTest::newRow("ends in .255") << "10.77.0.255"
                                      << "The IP address is not valid.";
        QTest::newRow("stored address")
            << "10.77.0.60"
            << "A device with the IP address 10.77.0.60 already exists.";
        QTest::newRow("silent") << "10.77.0.61"
                                << "Echo request failed: the device cannot be reached.";
    }
    void singleAddRefusals()
    {
        QFETCH(QString, address);
        QFETCH(QString, text);
        if (m_db.count("SELECT COUNT(*) FROM Device WHERE IPAddress = '10.77.0.60'") == 0) {
            Command stored;
            DeviceRecord record;
            DeviceInfo info;
            info.setIpAddress("10.77.0.60");
            info.setMacAddress("02:00:00:00:00:60");
            record.setDeviceInfo(info);
            stored.setDeviceRecord(record);
            QCOMPARE(DatabaseController().InsertDevice(stored), 0);
        }
        QStringList pinged;
        IcmpPing::setSendObserver([&pinged](const QString &a) { pinged << a; });
        const int rowsBefore = rowsLike(text);
        DiscoveryProcessor processor;
        QSignalSpy errorLog(&processor, &EventNotifier::notifyErrorLog);
        Command command = DatabaseFixture::command(address + "|" + address);
        command.setCommandId(CommandId::AddManualDevice);
        QCOMPARE(processor.processRequest(command), int(ErrorCode::InvalidArgument));
        IcmpPing::setSendObserver({});
        QCOMPARE(command.errorInfo().description(), text);
        QCOMPARE(rowsLike(text), rowsBefore + 1);
        QCOMPARE(errorLog.size(), 1);
        // Only a well-formed address that is not stored is pinged.
        QCOMPARE(pinged, address == "10.77.0.61" ? QStringList{address} : QStringList());
    }

    // A range of silent addresses cancelled midway: the address in hand ends,
    // one more progress text follows, the summary gives the counts so far with
    // the run's first and last address.
    void rangeCancelledMidway()
    {
        DiscoveryProcessor processor;
        // The stop waits for the address in hand however loaded the machine
        // is; a stop whose wait runs out is rangeReleasedAtStop's case.
        processor.setManualAddStopWaitMs(-1);
        QSignalSpy progress(&processor, &EventNotifier::notifySearchUpdates);
        QSignalSpy summary(&processor, &EventNotifier::notifyManualDiscovery);
        Command command = DatabaseFixture::command("10.77.0.100|10.77.0.119");
        command.setCommandId(CommandId::AddManualDevice);
        QCOMPARE(processor.processRequest(command), 0);
        QVERIFY(processor.manualAddRunning());
        QTRY_VERIFY(progress.size() >= 3);

        // One add at a time: a second one is refused and changes nothing.
        Command second = DatabaseFixture::command("10.77.0.7|10.77.0.7");
        second.setCommandId(CommandId::AddManualDevice);
        QCOMPARE(processor.processRequest(second), int(ErrorCode::InvalidArgument));
        QVERIFY(second.errorInfo().description().contains("Another manual device add"));

        Command stop;
        stop.setCommandId(CommandId::StopAddManualDevice);
        QCOMPARE(processor.processRequest(stop), 0);
        QVERIFY(!processor.deviceLocator()->isRunning());
        QCOMPARE(summary.size(), 1);
        const QStringList counts = summary.first().at(0).toString().split('|');
        QCOMPARE(counts.at(0), QString("0"));
        QCOMPARE(counts.at(1), QString("10.77.0.100"));
        QCOMPARE(counts.at(2), QString("10.77.0.119"));
        // The counters are read when a report is relayed, so a text may count
        // later addresses than its signal; after the stop none is relayed.
        // The thread has ended: every report it sent is queued by now.
        const int relayed = progress.size();
        QCoreApplication::sendPostedEvents();
        QCOMPARE(progress.size(), relayed);
        const QStringList last = progress.last().at(0).toString().split('|');
        QCOMPARE(last.at(0), QString("20"));
        const QStringList final = processor.deviceLocator()->progressText().split('|');
        QVERIFY(final.at(2).toInt() >= last.at(2).toInt());
        QVERIFY(final.at(2).toInt() < 20);
    }

    // The range is known once the command is given: a stop before the thread
    // has begun still reports it, and that run probes no address.
    void rangeStoppedBeforeStart()
    {
        QStringList pinged;
        IcmpPing::setSendObserver([&pinged](const QString &a) { pinged << a; });
        DeviceLocator locator;
        QSignalSpy progress(&locator, &DeviceLocator::notifyManualDiscoveyUpdates);
        locator.setCommand(DatabaseFixture::command("10.77.0.100|10.77.0.119"));
        locator.cancel();
        QCOMPARE(locator.summaryText(), QString("0|10.77.0.100|10.77.0.119"));
        QCOMPARE(locator.progressText(), QString("20|0|0"));
        locator.start();
        locator.wait();
        IcmpPing::setSendObserver({});
        QCOMPARE(pinged, QStringList());
        QCOMPARE(progress.size(), 0);
        QCOMPARE(locator.summaryText(), QString("0|10.77.0.100|10.77.0.119"));
        QCOMPARE(locator.progressText(), QString("20|0|0"));
    }

    // A stop whose wait runs out before the address in hand ends releases the
    // thread: the summary still gives the run's range, and the released run
    // ends on its own without reporting.
    void rangeReleasedAtStop()
    {
        ScaledTiming slower(1.0); // one echo wait: 1 s, against no stop wait
        Timing::setInstance(&slower);
        std::atomic<int> pings{0};
        IcmpPing::setSendObserver([&pings](const QString &) { ++pings; });
        DiscoveryProcessor processor;
        processor.setManualAddStopWaitMs(0);
        QSignalSpy progress(&processor, &EventNotifier::notifySearchUpdates);
        QSignalSpy summary(&processor, &EventNotifier::notifyManualDiscovery);
        Command command = DatabaseFixture::command("10.77.0.120|10.77.0.139");
        command.setCommandId(CommandId::AddManualDevice);
        QCOMPARE(processor.processRequest(command), 0);
        QPointer<DeviceLocator> released = processor.deviceLocator();
        QTRY_COMPARE(pings.load(), 1); // the first address's echo wait has begun

        Command stop;
        stop.setCommandId(CommandId::StopAddManualDevice);
        QCOMPARE(processor.processRequest(stop), 0);
        QVERIFY(processor.deviceLocator() != released.data());
        QVERIFY(!processor.manualAddRunning());
        QCOMPARE(summary.size(), 1);
        QCOMPARE(summary.first().at(0).toString(), QString("0|10.77.0.120|10.77.0.139"));

        QTRY_VERIFY(released.isNull()); // ended after its address, deleted itself
        IcmpPing::setSendObserver({});
        Timing::setInstance(&m_fast);
        QCOMPARE(pings.load(), 1);
        QCOMPARE(progress.size(), 0);
        QCOMPARE(summary.size(), 1);
    }

    void emptyExpansion()
    {
        DiscoveryProcessor processor;
        QSignalSpy progress(&processor, &EventNotifier::notifySearchUpdates);
        QSignalSpy summary(&processor, &EventNotifier::notifyManualDiscovery);
        Command command = DatabaseFixture::command("10.77.0.9|10.77.0.2");
        command.setCommandId(CommandId::AddManualDevice);
        QCOMPARE(processor.processRequest(command), 0);
        QTRY_COMPARE(summary.size(), 1);
        QCOMPARE(summary.first().at(0).toString(), QString("0||"));
        QCOMPARE(progress.size(), 0);
        QCOMPARE(processor.deviceLocator()->progressText(), QString("0|0|0"));
    }

    // The single add waits in a local event loop: the GUI thread keeps
    // running (a timer fires during the call).
    void singleAddKeepsGuiThreadRunning()
    {
        ScaledTiming slower(0.3); // one echo wait: 300 ms
        Timing::setInstance(&slower);
        DiscoveryProcessor processor;
        int ticks = 0;
        QTimer timer;
        connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
        timer.start(20);
        Command command = DatabaseFixture::command("10.77.0.62|10.77.0.62");
        command.setCommandId(CommandId::AddManualDevice);
        QCOMPARE(processor.processRequest(command), int(ErrorCode::InvalidArgument));
        Timing::setInstance(&m_fast);
        QVERIFY2(ticks >= 3, qPrintable(QString::number(ticks)));
        QVERIFY(!processor.manualAddRunning());
    }

    // CloseApplication during a range and a sweep ends both within their
    // waits; afterwards nothing runs.
    void closeDuringRangeAndSweep()
    {
        for (int i = 0; i < 30; ++i) {
            Command stored;
            DeviceRecord record;
            DeviceInfo info;
            info.setIpAddress(QStringLiteral("10.77.0.%1").arg(150 + i));
            info.setMacAddress(QStringLiteral("02:00:00:00:01:%1").arg(i, 2, 10, QLatin1Char('0')));
            record.setDeviceInfo(info);
            record.setStatus(DeviceStatus::Online);
            stored.setDeviceRecord(record);
            QCOMPARE(DatabaseController().InsertDevice(stored), 0);
        }
        DiscoveryProcessor processor;
        Command init;
        init.setCommandId(CommandId::InitApp);
        QCOMPARE(processor.processRequest(init), 0);
        QVERIFY(processor.isPolling());
        processor.pollingTimeout();
        QVERIFY(processor.statusUpdater()->isRunning());
        Command range = DatabaseFixture::command("10.77.0.200|10.77.0.230");
        range.setCommandId(CommandId::AddManualDevice);
        QCOMPARE(processor.processRequest(range), 0);

        Command close;
        close.setCommandId(CommandId::CloseApplication);
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(processor.processRequest(close), 0);
        QVERIFY(!processor.statusUpdater()->isRunning());
        QVERIFY(!processor.deviceLocator()->isRunning());
        QVERIFY(!processor.isPolling());
    }

    // The sweep marks a device offline on its own thread; the window hears
    // of it through the event queue, after an update may have made the
    // device busy. It is told what is stored then.
    void offlineNoticeShowsTheStoredStatus()
    {
        Command stored;
        DeviceRecord record;
        DeviceInfo info;
        info.setIpAddress(QStringLiteral("10.77.0.99"));
        info.setMacAddress(QStringLiteral("02:00:00:00:02:99"));
        record.setDeviceInfo(info);
        record.setStatus(DeviceStatus::OperationRunning);
        stored.setDeviceRecord(record);
        QCOMPARE(DatabaseController().InsertDevice(stored), 0);
        Command offline = stored;
        record.setDeviceId(stored.deviceId());
        record.setStatus(DeviceStatus::Offline);
        record.setOffline(true);
        offline.setDeviceRecord(record);
        DiscoveryProcessor processor;
        QSignalSpy event(&processor, &EventNotifier::notifyEvent);
        processor.handleStatusOffline(offline);
        QCOMPARE(event.size(), 1);
        const DeviceRecord shown = event.constFirst().constFirst().value<Command>().deviceRecord();
        QCOMPARE(shown.status(), int(DeviceStatus::OperationRunning));
        QVERIFY(!shown.isOffline());
    }

    void pollingInterval()
    {
        DiscoveryProcessor processor;
        ProjectParameters project = GeneralUtilities::projectParameters();
        project.setPollingDuration(2);
        GeneralUtilities::setProjectParameters(project);
        Command init;
        init.setCommandId(CommandId::InitApp);
        processor.processRequest(init);
        QCOMPARE(processor.pollingIntervalMs(), Timing::ms(120000));
        Command settings;
        settings.setCommandId(CommandId::SetProjectParameters);
        processor.processRequest(settings);
        QVERIFY(processor.isPolling());
        project.setPollingDuration(3);
        GeneralUtilities::setProjectParameters(project);
        processor.processRequest(settings);
        QCOMPARE(processor.pollingIntervalMs(), Timing::ms(180000));
        QVERIFY(processor.isPolling());
        Command close;
        close.setCommandId(CommandId::CloseApplication);
        processor.processRequest(close);
    }
};

QTEST_GUILESS_MAIN(TestDiscoveryProcessor)
#include "test_discovery_processor.moc"

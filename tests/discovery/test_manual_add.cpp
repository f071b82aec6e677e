#include "support/DatabaseFixture.h"
#include "support/PrivateNetwork.h"
#include "support/SimulatedDevice.h"

#include "app/base/Timing.h"
#include "app/base/XmlInterface.h"
#include "discovery/DeviceLocator.h"
#include "discovery/DiscoveryProcessor.h"
#include "discovery/UpdateDeviceStatus.h"
#include "request/command/CommandId.h"
#include "request/command/Enumerations.h"

#include <QSignalSpy>
#include <QTest>
#include <QTimer>

// The manual add of one address through the discovery processor, against
// simulated devices on loopback addresses of the test's own network namespace
// and a project database made from the schema.
class TestManualAdd : public QObject
{
    Q_OBJECT

    DatabaseFixture m_db;
    const std::shared_ptr<const Timing> m_fast = std::make_shared<ScaledTiming>(0.05);
    QList<SimulatedDevice *> m_devices;
    int m_next = 20;

    static constexpr const char *User = "installer";
    static constexpr const char *Password = "s3cret";

    SimulatedDevice *device(QStringList settings)
    {
        auto *d = new SimulatedDevice;
        m_devices << d;
        const QString address = QStringLiteral("127.0.0.%1").arg(m_next++);
        // The row's own settings come last and win.
        settings =
            QStringList{
                QStringLiteral("username=%1").arg(User),
                QStringLiteral("password=%1").arg(Password),
                QStringLiteral("mac=02:4F:56:00:01:%1").arg(m_next, 2, 10, QLatin1Char('0')),
                QStringLiteral("name=cam-%1").arg(m_next)} +
            settings;
        QString why;
        if (!d->start(address, settings, &why)) {
            qWarning().noquote() << why;
            return nullptr;
        }
        return d;
    }

    static Command add(DiscoveryProcessor &processor, const QString &address, int *result)
    {
        Command command = DatabaseFixture::command(address + "|" + address);
        command.setCommandId(CommandId::AddManualDevice);
        *result = processor.processRequest(command);
        return command;
    }

    int rows(const QString &address) const
    {
        return m_db.count("SELECT COUNT(*) FROM ErrorEventLog WHERE IPAddress = ?", {address});
    }

private slots:
    void initTestCase()
    {
        ENTER_PRIVATE_NETWORK_OR_SKIP();
        QVERIFY(m_db.setUp());
        QVERIFY(DatabaseFixture::makeProject("manual") > 0);
        ProjectParameters project = GeneralUtilities::projectParameters();
        project.setDeviceDefaultUserName(User);
        project.setDeviceDefaultPassword(Password);
        GeneralUtilities::setProjectParameters(project);
        // Device additions are audited (category 3, sub-type 6).
        m_db.run("UPDATE AuditingPreferences SET IsSelected = '1' WHERE ProjectID = ? AND "
                 "Type = 3 AND SubType = 6",
                 {project.projectId()});
        Timing::setInstance(m_fast);
    }
    void cleanupTestCase()
    {
        Timing::setInstance(nullptr);
        qDeleteAll(m_devices);
        m_db.tearDown();
    }

    // One device per row: the result, the stored outcome and whether an
    // error row was written.
    void outcomeTable_data()
    {
        QTest::addColumn<QStringList>("settings");
        QTest::addColumn<QString>("arrange"); // what the test does to the device first
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("status");   // of the returned record
        QTest::addColumn<QString>("text"); // part of the error text
        QTest::addColumn<bool>("row");
        QTest::addColumn<bool>("stored");
        QTest::newRow("stored as new device")
            << QStringList() << "" << 0 << 1 << "" << false << true;
        QTest::newRow("login refused")
            << QStringList{"password=other"} << "" << 401 << 5 << "" << true << false;
        QTest::newRow("SOAP ports refused") << QStringList() << "refuse" << 460 << 4
                                            << "Device details are not accessible" << true << false;
        QTest::newRow("other manufacturer") << QStringList{"manufacturer=Acme"} << "" << 451 << 2
                                            << "is not a supported model" << true << false;
        // A description the reader refuses says nothing: "no data received"
        // with its error row, not a model of no maker.
        QTest::newRow("description too deep")
            << QStringList{"description_override=" + QString("<d>").repeated(40) +
                           "<manufacturer>Orvane</manufacturer>" + QString("</d>").repeated(40)}
            << "" << 1004 << 4 << "no data received" << true << false;
        QTest::newRow("description without a body")
            << QStringList{"description_override=\"\""} << "" << 1004 << 4 << "no data received"
            << true << false;
        // A location of another scheme is refused before anything is fetched.
        QTest::newRow("location naming a local file")
            << QStringList{"ssdp_location=\"file:///etc/hostname\""} << "" << 5 << 4 << "malformed"
            << true << false;
        // So is a location on any host but the device: the workstation's own
        // loopback, or another address. The text names it.
        QTest::newRow("location naming [::1]")
            << QStringList{"ssdp_location=\"http://[::1]:49152/description.xml\""} << "" << 5 << 4
            << "the device named another host, \"[::1]\", for its description; nothing was fetched"
            << true << false;
        QTest::newRow("location naming another host")
            << QStringList{"ssdp_location=\"http://127.0.0.1:49152/description.xml\""} << "" << 5
            << 4 << "named another host, \"127.0.0.1\"" << true << false;
        // The refusal names the stored MAC address, not an address no row of
        // this project holds.
        QTest::newRow("stored MAC, no address")
            << QStringList() << "mac-stored-empty" << 451 << 1 << "is already stored in a project"
            << true << false;
        QTest::newRow("stored MAC, another project's row elsewhere")
            << QStringList() << "mac-stored-other-project" << 451 << 1
            << "is already stored in a project" << true << false;
        QTest::newRow("stored MAC, address moved")
            << QStringList() << "mac-stored-elsewhere" << 0 << 1 << "" << false << true;
    }
    void outcomeTable()
    {
        QFETCH(QStringList, settings);
        QFETCH(QString, arrange);
        QFETCH(int, result);
        QFETCH(int, status);
        QFETCH(QString, text);
        QFETCH(bool, row);
        QFETCH(bool, stored);
        SimulatedDevice *d = device(settings);
        QVERIFY(d);
        const QString mac =
            QStringLiteral("02:4F:56:00:01:%1").arg(m_next, 2, 10, QLatin1Char('0'));
        if (arrange == "refuse")
            for (int port : {80, 49152, 49153})
                QVERIFY(d->refuse(port));
        int storedId = 0;
        if (arrange.startsWith("mac-stored")) {
            Command known;
            DeviceRecord record;
            DeviceInfo info;
            info.setMacAddress(mac);
            info.setDeviceName("old name");
            if (arrange == "mac-stored-elsewhere")
                info.setIpAddress("10.77.9.9");
            const bool otherProject = arrange == "mac-stored-other-project";
            if (otherProject)
                info.setIpAddress("10.77.9.8");
            record.setDeviceInfo(info);
            record.setStatus(DeviceStatus::Offline);
            known.setDeviceRecord(record);
            const ProjectParameters project = GeneralUtilities::projectParameters();
            if (otherProject)
                QVERIFY(DatabaseFixture::makeProject(QStringLiteral("other %1").arg(m_next)) > 0);
            QCOMPARE(DatabaseController().InsertDevice(known), 0);
            GeneralUtilities::setProjectParameters(project);
            storedId = known.deviceId();
        }
        const int devicesBefore = m_db.count("SELECT COUNT(*) FROM Device");
        const int activitiesBefore = m_db.count("SELECT COUNT(*) FROM ActivityEventLog");

        DiscoveryProcessor processor;
        QSignalSpy events(&processor, &EventNotifier::notifyEvent);
        QSignalSpy refreshes(&processor, &RefreshSource::notifyRefresh);
        int got = -1;
        const Command command = add(processor, d->address(), &got);
        QCOMPARE(got, result);
        QCOMPARE(command.deviceRecord().status(), status);
        if (!text.isEmpty())
            QVERIFY2(command.errorInfo().description().contains(text),
                     qPrintable(command.errorInfo().description()));
        QCOMPARE(rows(d->address()) > 0, row);
        QCOMPARE(events.size(), stored ? 1 : 0);
        QCOMPARE(refreshes.size(), stored ? 1 : 0);
        if (!stored)
            return;

        const int id = command.deviceId();
        QVERIFY(id != 0);
        QCOMPARE(m_db.value("SELECT IPAddress FROM Device WHERE DeviceID = ?", {id}).toString(),
                 d->address());
        QCOMPARE(m_db.value("SELECT DeviceName FROM Device WHERE DeviceID = ?", {id}).toString(),
                 QStringLiteral("cam-%1").arg(m_next));
        QCOMPARE(m_db.value("SELECT DeviceStatusID FROM Device WHERE DeviceID = ?", {id}).toInt(),
                 int(DeviceStatus::Checking));
        if (storedId) {
            QCOMPARE(id, storedId); // moved, not added
            QCOMPARE(m_db.count("SELECT COUNT(*) FROM Device"), devicesBefore);
        } else {
            QCOMPARE(m_db.count("SELECT COUNT(*) FROM Device"), devicesBefore + 1);
            QCOMPARE(m_db.count("SELECT COUNT(*) FROM ActivityEventLog"), activitiesBefore + 1);
        }
        // The login went only to the address the user named.
        for (const QJsonObject &request : d->log())
            QVERIFY(!request.value("authorization").toString().isEmpty());
    }

    // A description location naming another host: nothing is fetched from it,
    // and the device that named it asked for nothing but the location.
    void locationOnAnotherHost()
    {
        SimulatedDevice *other = device({});
        QVERIFY(other);
        SimulatedDevice *named =
            device({QStringLiteral("ssdp_location=\"http://%1:49152/description.xml\"")
                        .arg(other->address())});
        QVERIFY(named);
        DiscoveryProcessor processor;
        int result = 0;
        add(processor, named->address(), &result);
        QCOMPARE(result, 5);
        for (const QString &request : named->requests())
            QVERIFY2(request.startsWith("GetLocation@"), qPrintable(request));
        QVERIFY(other->log().isEmpty());
    }

    // The single add runs off the GUI thread: a timer fires during the call,
    // and a second add asked for meanwhile is refused and changes nothing.
    void slowDeviceKeepsWindowAlive()
    {
        SimulatedDevice *d = device({});
        QVERIFY(d);
        QVERIFY(d->fault("GetLocation", "delay", {{"ms", 300}}));
        DiscoveryProcessor processor;
        int ticks = 0;
        int secondResult = 0;
        QString secondText;
        QTimer timer;
        processor.handleDeviceDiscovered("HTTP/1.1 200 OK\r\n\r\n", "127.0.0.99");
        bool tickHeld = false;
        connect(&timer, &QTimer::timeout, [&] {
            if (++ticks == 2) {
                processor.pollingTimeout(); // held back: no search starts mid-add
                tickHeld = processor.seenAddresses() == QStringList{"127.0.0.99"};
            }
            if (ticks != 3)
                return;
            Command second = DatabaseFixture::command("127.0.0.250|127.0.0.250");
            second.setCommandId(CommandId::AddManualDevice);
            secondResult = processor.processRequest(second);
            secondText = second.errorInfo().description();
        });
        timer.start(30);
        int result = -1;
        add(processor, d->address(), &result);
        timer.stop();
        QCOMPARE(result, 0);
        QVERIFY(ticks >= 5);
        QCOMPARE(secondResult, int(ErrorCode::InvalidArgument));
        QVERIFY(secondText.contains("Another manual device add"));
        QCOMPARE(rows("127.0.0.250"), 0);
        QVERIFY(tickHeld);
        QTRY_VERIFY(processor.seenAddresses().isEmpty()); // the tick ran after the add
        QVERIFY(processor.statusUpdater()->wait(5000));
    }

    // CloseApplication while a single add waits (as a logout would send it)
    // cancels the add, which is reported as not added without an error row,
    // and a tick held back meanwhile never runs.
    void closeDuringSingleAdd()
    {
        SimulatedDevice *d = device({});
        QVERIFY(d);
        QVERIFY(d->fault("GetLocation", "delay", {{"ms", 5000}}));
        ProjectParameters project = GeneralUtilities::projectParameters();
        project.setTimeOutDuration(120000); // the SOAP wait outlasts the test
        GeneralUtilities::setProjectParameters(project);
        DiscoveryProcessor processor;
        processor.handleDeviceDiscovered("HTTP/1.1 200 OK\r\n\r\n", "127.0.0.99");
        bool seenKept = false;
        QTimer::singleShot(50, [&] {
            QVERIFY(processor.property("manualAddRunning").toBool());
            processor.pollingTimeout();
            seenKept = processor.seenAddresses() == QStringList{"127.0.0.99"};
            Command close;
            close.setCommandId(CommandId::CloseApplication);
            processor.processRequest(close);
        });
        int result = -1;
        const Command command = add(processor, d->address(), &result);
        project.setTimeOutDuration(12000);
        GeneralUtilities::setProjectParameters(project);
        QCOMPARE(result, int(ErrorCode::InvalidArgument));
        QCOMPARE(command.errorInfo().code(), int(ErrorCode::InvalidArgument));
        QCOMPARE(command.errorInfo().description(),
                 XmlInterface::instance()->getValue(QStringLiteral("ControllerModule"),
                                                    QStringLiteral("ManualAddCancelled")));
        QVERIFY(seenKept);
        QVERIFY(!processor.manualAddRunning());
        QTest::qWait(50);
        QCOMPARE(processor.seenAddresses(), QStringList{"127.0.0.99"});
        QVERIFY(!processor.isPolling());
        QCOMPARE(rows(d->address()), 0);
    }
};

QTEST_GUILESS_MAIN(TestManualAdd)
#include "test_manual_add.moc"

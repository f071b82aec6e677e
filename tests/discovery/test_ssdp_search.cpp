#include "support/CapturedLog.h"
#include "support/DatabaseFixture.h"
#include "support/DeviceWorkFixture.h"
#include "support/PrivateNetwork.h"
#include "support/SimulatedDevice.h"

#include "app/base/Timing.h"
#include "discovery/DiscoveryHandler.h"
#include "discovery/DiscoveryInterface.h"
#include "discovery/DiscoveryProcessor.h"
#include "discovery/UPnP.h"
#include "request/Controller.h"
#include "request/command/CommandId.h"

#include <QFile>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>
#include <atomic>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// What the kernel holds for the search socket (UDP port 20000) of this
// network namespace: the bytes of the datagrams queued for it (as the kernel
// counts them) and how many it dropped because that queue was full.
struct SearchSocketQueue
{
    qint64 bytes = -1; // -1: no such socket
    qint64 drops = 0;
};

SearchSocketQueue searchSocketQueue()
{
    SearchSocketQueue queue;
    QFile table("/proc/net/udp");
    if (!table.open(QIODevice::ReadOnly))
        return queue;
    const QByteArray port =
        QByteArray::number(UPnP::LocalPort, 16).toUpper().rightJustified(4, '0');
    const QList<QByteArray> lines = table.readAll().split('\n');
    for (const QByteArray &line : lines) {
        // sl local_address rem_address st tx_queue:rx_queue ... drops
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 13 || !fields.at(1).endsWith(':' + port))
            continue;
        queue.bytes = fields.at(4).mid(fields.at(4).indexOf(':') + 1).toLongLong(nullptr, 16);
        queue.drops = fields.last().toLongLong();
        break;
    }
    return queue;
}

// Holds up the thread that writes the first search answer to the debug output
// until release(), as a debug output that nobody reads does. The answers'
// lines are counted, not passed on.
class HeldUpAnswerLog
{
public:
    HeldUpAnswerLog()
    {
        s_released.store(false);
        s_holding.store(true);
        s_previous = qInstallMessageHandler(handle);
    }
    ~HeldUpAnswerLog()
    {
        release();
        qInstallMessageHandler(s_previous);
    }
    bool waitUntilHeld() { return s_held.tryAcquire(1, 10000); }
    void release()
    {
        if (!s_released.exchange(true))
            s_release.release();
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        if (!text.startsWith(QLatin1String("*** UPnP: "))) {
            s_previous(type, context, text);
            return;
        }
        if (s_holding.exchange(false)) {
            s_held.release();
            s_release.acquire();
        }
    }
    static inline QtMessageHandler s_previous = nullptr;
    static inline std::atomic<bool> s_holding{false};
    static inline std::atomic<bool> s_released{false};
    static inline QSemaphore s_held{0};
    static inline QSemaphore s_release{0};
};

} // namespace

// The SSDP search in the test's own network namespace: loopback carries
// multicast and holds two more addresses, so one search goes out three times;
// a simulated device on 127.0.0.2 answers.
class TestSsdpSearch : public QObject
{
    Q_OBJECT

    DatabaseFixture m_db;
    ScaledTiming m_fast{0.05};
    SimulatedDevice m_device;

    int discoveryRows() const
    {
        return m_db.count("SELECT COUNT(*) FROM ErrorEventLog WHERE ModuleTypeId = 2");
    }

    // Runs one search and collects what reaches the interface within `ms`.
    static QList<QList<QVariant>> search(DiscoveryInterface &discovery, int ms)
    {
        QSignalSpy spy(&discovery, &DiscoveryInterface::notifyDeviceDiscovered);
        discovery.restartDiscovery();
        QTest::qWait(ms);
        return QList<QList<QVariant>>(spy.begin(), spy.end());
    }

private slots:
    void initTestCase()
    {
        ENTER_PRIVATE_NETWORK_OR_SKIP();
        QString why;
        QVERIFY2(PrivateNetwork::ip({"link", "set", "lo", "multicast", "on"}, &why),
                 qPrintable(why));
        for (const char *address : {"10.77.1.1/32", "10.77.1.2/32"})
            QVERIFY2(PrivateNetwork::ip({"addr", "add", address, "dev", "lo"}, &why),
                     qPrintable(why));
        QVERIFY(m_db.setUp());
        QVERIFY(DatabaseFixture::makeProject("ssdp") > 0);
        QVERIFY2(m_device.start("127.0.0.2", {"ssdp_max_delay_ms=20"}, &why), qPrintable(why));
        Timing::setInstance(&m_fast);
    }
    void cleanupTestCase()
    {
        Timing::setInstance(nullptr);
        m_db.tearDown();
    }

    void searchRequestIs121Bytes()
    {
        const QByteArray request = UPnP::searchRequest();
        QCOMPARE(request.size(), 121);
        QVERIFY(request.startsWith("M-SEARCH * HTTP/1.1\r\nMX: 3\r\n"));
        QVERIFY(request.contains("\r\nMAN: \"ssdp:discover\"\r\n"));
        QVERIFY(request.endsWith("ST: urn:schemas-upnp-org:device:Basic:1\r\n\r\n"));
    }

    // One request through each local address; every answer reaches the
    // interface with its sender.
    void searchGoesOutOncePerLocalAddress()
    {
        m_device.mark();
        DiscoveryInterface discovery;
        const auto answers = search(discovery, 600);
        discovery.stopDiscovery();

        const QList<QJsonObject> seen = m_device.log("ssdp");
        QStringList clients;
        for (const QJsonObject &entry : seen) {
            QCOMPARE(entry.value("body").toString().toLatin1(), UPnP::searchRequest());
            QVERIFY2(!entry.contains("shape_error"),
                     qPrintable(entry.value("shape_error").toString()));
            clients << entry.value("client").toString();
        }
        clients.sort();
        QCOMPARE(clients, QStringList({"10.77.1.1:20000", "10.77.1.2:20000", "127.0.0.1:20000"}));
        QCOMPARE(answers.size(), 3);
        for (const auto &answer : answers) {
            QCOMPARE(answer.at(1).toString(), QString("127.0.0.2"));
            QVERIFY(answer.at(0).toString().contains("LOCATION: http://127.0.0.2:"));
        }
    }

    void receiveCases_data()
    {
        QTest::addColumn<QString>("variant");
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("expectedLength"); // -1: nothing emitted
        QTest::newRow("2047 bytes") << "oversized" << 2047 << 2047;
        QTest::newRow("2048 bytes") << "oversized" << 2048 << -1;
        QTest::newRow("NUL inside") << "nul" << 0 << -2; // up to the NUL
    }
    void receiveCases()
    {
        QFETCH(QString, variant);
        QFETCH(int, size);
        QFETCH(int, expectedLength);
        QJsonObject values{{"ssdp_variant", variant}};
        if (size)
            values.insert("ssdp_size", size);
        QVERIFY(m_device.set(values));
        DiscoveryInterface discovery;
        const auto answers = search(discovery, 400);
        discovery.stopDiscovery();
        QVERIFY(m_device.set({{"ssdp_variant", "normal"}}));
        if (expectedLength == -1) {
            QVERIFY(answers.isEmpty());
            return;
        }
        QVERIFY(!answers.isEmpty());
        const QString text = answers.first().at(0).toString();
        if (expectedLength > 0) {
            QCOMPARE(text.size(), expectedLength);
        } else {
            QVERIFY(text.endsWith("X-NUL: before"));
            QVERIFY(!text.contains("after"));
        }
    }

    // An empty datagram ends the receive loop with one row; the next restart
    // receives again.
    void emptyDatagramEndsLoopUntilRestart()
    {
        const int rowsBefore = discoveryRows();
        QVERIFY(m_device.set({{"ssdp_variant", "empty"}}));
        DiscoveryInterface discovery;
        search(discovery, 400);
        UPnP *upnp = discovery.handler()->upnp();
        QTRY_VERIFY_WITH_TIMEOUT(!upnp->isRunning(), 3000);
        QCOMPARE(discoveryRows(), rowsBefore + 1);

        QVERIFY(m_device.set({{"ssdp_variant", "normal"}}));
        QCOMPARE(search(discovery, 400).size(), 3);
        QVERIFY(upnp->isRunning());
        discovery.stopDiscovery();
        QVERIFY(!upnp->isRunning());
        QCOMPARE(discoveryRows(), rowsBefore + 1);
    }

    // Port 20000 taken: one row, no thread, the lock free; once the port is
    // free the next search works.
    void portTakenThenFree()
    {
        const int holder = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in any{};
        any.sin_family = AF_INET;
        any.sin_port = htons(UPnP::LocalPort);
        QCOMPARE(::bind(holder, reinterpret_cast<sockaddr *>(&any), sizeof any), 0);
        const int rowsBefore = discoveryRows();
        DiscoveryInterface discovery;
        QVERIFY(search(discovery, 200).isEmpty());
        QVERIFY(!discovery.handler()->upnp()->isRunning());
        QCOMPARE(discoveryRows(), rowsBefore + 1);
        ::close(holder);
        QCOMPARE(search(discovery, 400).size(), 3);
        discovery.stopDiscovery();
    }

    // The shut-down socket wakes the receive loop: a stop does not wait out the
    // two-second read wait.
    void stopWakesTheReceiveLoop()
    {
        Timing::setInstance(nullptr);
        DiscoveryInterface discovery;
        discovery.startDiscovery();
        QVERIFY(discovery.handler()->upnp()->isRunning());
        QTest::qWait(100);
        QElapsedTimer clock;
        clock.start();
        discovery.stopDiscovery();
        QVERIFY2(clock.elapsed() < 500, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(!discovery.handler()->upnp()->isRunning());
        Timing::setInstance(&m_fast);

        UPnP neverStarted;
        clock.restart();
        neverStarted.stop();
        QVERIFY(clock.elapsed() < 100);
    }

    // Two search periods with the real add-device workers. Two devices whose
    // descriptions carry no MAC address are stored once each, at their
    // addresses; a device that reports its MAC in other letters the second
    // time stays one device.
    void searchPeriodsStoreEachDeviceOnce()
    {
        SimulatedDevice bare[2];
        QString why;
        for (int i = 0; i < 2; ++i)
            QVERIFY2(bare[i].start(QStringLiteral("127.0.0.%1").arg(3 + i),
                                   {"ssdp_max_delay_ms=20", "mac_tag=\"hardwareId\"",
                                    QStringLiteral("serial=\"bare-%1\"").arg(i)},
                                   &why),
                     qPrintable(why));
        SimulatedDevice *devices[] = {&m_device, &bare[0], &bare[1]};
        const auto descriptionsServed = [&](int times) {
            for (SimulatedDevice *d : devices) {
                int served = 0;
                for (const QJsonObject &entry : d->log())
                    served += entry.value("operation").toString() == "description";
                if (served < times)
                    return false;
            }
            return true;
        };
        const auto stored = [this](const QString &address) {
            return m_db.count("SELECT COUNT(*) FROM Device WHERE IPAddress = ?", {address});
        };
        m_device.mark();
        QVERIFY(m_device.set({{"mac", "02:4F:56:00:00:01"}}));

        DiscoveryProcessor processor;
        Command init;
        init.setCommandId(CommandId::InitApp);
        QCOMPARE(processor.processRequest(init), 0);
        QTRY_VERIFY_WITH_TIMEOUT(descriptionsServed(1), 20000);
        QTRY_VERIFY(processor.addsInFlight().isEmpty());
        QCOMPARE(m_db.count("SELECT COUNT(*) FROM Device"), 3);

        // The next period, at the project's polling interval.
        QVERIFY(m_device.set({{"mac", "02:4f:56:00:00:01"}}));
        QTRY_VERIFY_WITH_TIMEOUT(descriptionsServed(2), 20000);
        QTRY_VERIFY(processor.addsInFlight().isEmpty());
        Command close;
        close.setCommandId(CommandId::CloseApplication);
        processor.processRequest(close);

        QCOMPARE(m_db.count("SELECT COUNT(*) FROM Device"), 3);
        for (SimulatedDevice *d : devices)
            QCOMPARE(stored(d->address()), 1);
        QCOMPARE(
            m_db.value("SELECT MACAddress FROM Device WHERE IPAddress = ?", {m_device.address()})
                .toString(),
            QString("02:4F:56:00:00:01"));
    }

    // Rows stored before MAC addresses had one form hold them as the devices
    // sent them (lower case, dashes, no separators). The devices answer a
    // search period, and the first search after login while the refreshes of
    // the loaded devices still run: none is stored a second time.
    void storedInAnyMacForm_data()
    {
        QTest::addColumn<bool>("atLogin");
        QTest::newRow("search period") << false;
        QTest::newRow("first search after login, refreshes running") << true;
    }
    void storedInAnyMacForm()
    {
        QFETCH(bool, atLogin);
        const QStringList storedForms{"02:4f:56:00:07:0a", "02-4F-56-00-07-0B", "024f5600070c"};
        const ProjectParameters project = GeneralUtilities::projectParameters();
        const auto restore = qScopeGuard([&] { GeneralUtilities::setProjectParameters(project); });
        // Long enough (scaled) for the refreshes' slowed description location.
        ProjectParameters patient = project;
        patient.setTimeOutDuration(60000);
        GeneralUtilities::setProjectParameters(patient);
        m_db.run("DELETE FROM Device");

        SimulatedDevice devices[3];
        QList<int> ids;
        QString why;
        for (int i = 0; i < 3; ++i) {
            const QString address = QStringLiteral("127.0.0.%1").arg(6 + i);
            const QString reported =
                QStringLiteral("02:4F:56:00:07:%1").arg(10 + i, 2, 16, QLatin1Char('0'));
            QVERIFY2(devices[i].start(address,
                                      {"ssdp_max_delay_ms=20", "username=\"\"", "password=\"\"",
                                       QStringLiteral("mac=\"%1\"").arg(reported.toUpper())},
                                      &why),
                     qPrintable(why));
            // The refreshes stay at their first request while the search's adds run.
            QVERIFY(devices[i].fault("GetLocation", "delay", {{"ms", 1000}, {"count", 1}}));
            Command stored;
            DeviceRecord record;
            DeviceInfo info;
            info.setIpAddress(address);
            info.setMacAddress(reported);
            info.setDeviceName(QStringLiteral("stored %1").arg(i));
            record.setDeviceInfo(info);
            DeviceConnection connection;
            connection.setPortNo(49152);
            connection.setProtocolTypeId(1);
            record.setConnection(connection);
            record.setStatus(DeviceStatus::Online);
            stored.setDeviceRecord(record);
            QCOMPARE(DatabaseController().InsertDevice(stored), 0);
            m_db.run("UPDATE Device SET MACAddress = ? WHERE DeviceID = ?",
                     {storedForms[i], stored.deviceId()});
            ids << stored.deviceId();
        }
        const auto descriptionsServed = [&] {
            for (const SimulatedDevice &d : devices) {
                bool served = false;
                for (const QJsonObject &entry : d.log())
                    served = served || entry.value("operation").toString() == "description";
                if (!served)
                    return false;
            }
            return true;
        };

        if (atLogin) {
            Controller controller;
            QList<Command> loaded;
            QCOMPARE(controller.getData(loaded), 0);
            QCOMPARE(loaded.size(), 3);
            QCOMPARE(controller.initApp(), 0);
            auto *discovery =
                qobject_cast<DiscoveryProcessor *>(controller.getDiscoveryProcessor());
            QVERIFY(discovery);
            QTRY_VERIFY_WITH_TIMEOUT(descriptionsServed(), 20000);
            QTRY_VERIFY_WITH_TIMEOUT(discovery->addsInFlight().isEmpty(), 20000);
            // Every refresh has stored its outcome.
            QTRY_COMPARE_WITH_TIMEOUT(
                m_db.count("SELECT COUNT(*) FROM Device WHERE DeviceStatusID = 1"), 0, 20000);
            QCOMPARE(controller.closeApplication(0), 0);
        } else {
            DiscoveryProcessor processor;
            Command init;
            init.setCommandId(CommandId::InitApp);
            QCOMPARE(processor.processRequest(init), 0);
            QTRY_VERIFY_WITH_TIMEOUT(descriptionsServed(), 20000);
            QTRY_VERIFY(processor.addsInFlight().isEmpty());
            Command close;
            close.setCommandId(CommandId::CloseApplication);
            processor.processRequest(close);
        }

        for (int i = 0; i < 3; ++i) {
            QCOMPARE(m_db.count("SELECT COUNT(*) FROM Device WHERE IPAddress = ?",
                                {devices[i].address()}),
                     1);
            QCOMPARE(m_db.value("SELECT DeviceID FROM Device WHERE IPAddress = ?",
                                {devices[i].address()})
                         .toInt(),
                     ids[i]);
        }
    }

    // A device stored twice, in two MAC forms, at two old addresses, answers
    // from a third. The first period moves one row to it; a refresh of the
    // other row (nothing answers at its address) rewrites that row's MAC in
    // the stored form; the second period finds both rows by the stored form
    // and keeps the one at the answering address: one row there, the other
    // at its old address.
    void oneDeviceTwoRowsStaysOneRowAtItsAddress_data()
    {
        QTest::addColumn<QString>("firstForm");
        QTest::addColumn<QString>("secondForm");
        QTest::newRow("two other forms") << "02:4f:56:00:07:20"
                                         << "02-4F-56-00-07-20";
        QTest::newRow("stored form, then another") << "02:4F:56:00:07:20"
                                                   << "024f56000720";
    }
    void oneDeviceTwoRowsStaysOneRowAtItsAddress()
    {
        QFETCH(QString, firstForm);
        QFETCH(QString, secondForm);
        m_db.run("DELETE FROM Device");
        SimulatedDevice device;
        QString why;
        QVERIFY2(device.start("127.0.0.9",
                              {"ssdp_max_delay_ms=20", "username=\"\"", "password=\"\"",
                               "mac=\"02:4F:56:00:07:20\""},
                              &why),
                 qPrintable(why));
        const QString oldAddresses[2] = {"127.0.0.10", "127.0.0.11"};
        const QString storedForms[2] = {firstForm, secondForm};
        int ids[2] = {0, 0};
        for (int i = 0; i < 2; ++i) {
            Command stored;
            DeviceRecord record = TestCamera::record(oldAddresses[i]);
            DeviceInfo info = record.deviceInfo();
            info.setMacAddress(QStringLiteral("02:4F:56:00:08:%1").arg(i));
            info.setDeviceName(QStringLiteral("stored %1").arg(i));
            record.setDeviceInfo(info);
            record.setStatus(DeviceStatus::Online);
            stored.setDeviceRecord(record);
            QCOMPARE(DatabaseController().InsertDevice(stored), 0);
            m_db.run("UPDATE Device SET MACAddress = ? WHERE DeviceID = ?",
                     {storedForms[i], stored.deviceId()});
            ids[i] = stored.deviceId();
        }
        const auto descriptionsServed = [&](int times) {
            int served = 0;
            for (const QJsonObject &entry : device.log())
                served += entry.value("operation").toString() == "description";
            return served >= times;
        };
        const auto addressOf = [&](int id) {
            return m_db.value("SELECT IPAddress FROM Device WHERE DeviceID = ?", {id}).toString();
        };

        DiscoveryProcessor processor;
        Command init;
        init.setCommandId(CommandId::InitApp);
        QCOMPARE(processor.processRequest(init), 0);
        QTRY_VERIFY_WITH_TIMEOUT(descriptionsServed(1), 20000);
        QTRY_VERIFY(processor.addsInFlight().isEmpty());
        // One row took the address.
        const int moved = addressOf(ids[0]) == device.address() ? 0 : 1;
        const int left = 1 - moved;
        QCOMPARE(addressOf(ids[moved]), device.address());
        QCOMPARE(addressOf(ids[left]), oldAddresses[left]);

        // The refresh of the row left behind stores it, MAC in the stored form.
        Command refresh;
        refresh.setCommandId(CommandId::Refresh);
        refresh.setDeviceId(ids[left]);
        QCOMPARE(DatabaseController().getDevice(refresh), 0);
        DeviceWorkFixture::runWorker(refresh);
        QCOMPARE(
            m_db.value("SELECT MACAddress FROM Device WHERE DeviceID = ?", {ids[left]}).toString(),
            QString("02:4F:56:00:07:20"));

        QTRY_VERIFY_WITH_TIMEOUT(descriptionsServed(2), 20000);
        QTRY_VERIFY(processor.addsInFlight().isEmpty());
        Command close;
        close.setCommandId(CommandId::CloseApplication);
        processor.processRequest(close);

        QCOMPARE(m_db.count("SELECT COUNT(*) FROM Device WHERE IPAddress = ?", {device.address()}),
                 1);
        QCOMPARE(addressOf(ids[moved]), device.address());
        QCOMPARE(addressOf(ids[left]), oldAddresses[left]);
    }

    // A search answer goes into the debug output as one line: its line ends
    // are escaped, so that a host on the LAN cannot forge further lines.
    void answerLoggedOnOneLine()
    {
        CapturedLog log;
        DiscoveryInterface discovery;
        QSignalSpy answers(&discovery, &DiscoveryInterface::notifyDeviceDiscovered);
        discovery.restartDiscovery();
        QTRY_VERIFY(!answers.isEmpty());
        discovery.stopDiscovery();
        const QStringList lines = log.taken();
        const auto answer = std::find_if(lines.begin(), lines.end(), [](const QString &line) {
            return line.startsWith("*** UPnP: ");
        });
        QVERIFY(answer != lines.end());
        QVERIFY(answer->endsWith("\r\n")); // the log line's own end
        const QString text = answer->chopped(2);
        QVERIFY2(!text.contains('\r') && !text.contains('\n'), qPrintable(text));
        QVERIFY2(text.contains("\\r\\nLOCATION: http://127.0.0.2:"), qPrintable(text));
    }

    // Hundreds of devices answer one search within its MX delay while the
    // receive thread is held up (its debug output blocks): the socket keeps
    // every answer until the thread reads again, and each reaches the
    // interface.
    void burstWhileReceiveThreadIsHeldUp()
    {
        constexpr int Answers = 1000;
        constexpr int Step = 100; // answers sent before the kernel must have taken them
        QVERIFY(m_device.set({{"ssdp_variant", "silent"}}));
        const auto answerAgain = qScopeGuard([this] {
            m_device.set({{"ssdp_variant", "normal"}});
        });
        const int sender = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        QVERIFY(sender >= 0);
        const auto closeSender = qScopeGuard([sender] { ::close(sender); });
        sockaddr_in from{};
        from.sin_family = AF_INET;
        from.sin_addr.s_addr = inet_addr("127.0.0.3");
        QCOMPARE(::bind(sender, reinterpret_cast<sockaddr *>(&from), sizeof from), 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = inet_addr("127.0.0.1");
        to.sin_port = htons(UPnP::LocalPort);
        const auto send = [&](int i) {
            const QByteArray answer =
                QStringLiteral("HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=1800\r\nEXT:\r\n"
                               "LOCATION: http://127.0.0.3:49152/description.xml\r\n"
                               "ST: urn:schemas-upnp-org:device:Basic:1\r\n"
                               "USN: uuid:burst-%1::urn:schemas-upnp-org:device:Basic:1\r\n\r\n")
                    .arg(i, 4, 10, QLatin1Char('0'))
                    .toLatin1();
            return ::sendto(sender, answer.constData(), size_t(answer.size()), 0,
                            reinterpret_cast<const sockaddr *>(&to), sizeof to) == answer.size();
        };

        HeldUpAnswerLog log;
        DiscoveryInterface discovery;
        const auto letGo = qScopeGuard([&log] { log.release(); });
        QSignalSpy answers(&discovery, &DiscoveryInterface::notifyDeviceDiscovered);
        discovery.startDiscovery();
        QVERIFY(discovery.handler()->upnp()->isRunning());
        QVERIFY(send(0));
        QVERIFY(log.waitUntilHeld());
        // Loopback hands datagrams on in the kernel's softirq, which a loaded
        // machine defers: each step waits until every answer sent is queued
        // or dropped. The answers are of one length, so each is queued as the
        // same number of bytes.
        QVERIFY(send(1));
        QTRY_VERIFY(searchSocketQueue().bytes > 0);
        const qint64 bytesPerAnswer = searchSocketQueue().bytes;
        const auto taken = [&] {
            const SearchSocketQueue queue = searchSocketQueue();
            return queue.bytes / bytesPerAnswer + queue.drops;
        };
        for (int sent = 2; sent < Answers;) {
            for (const int end = std::min(Answers, sent + Step); sent < end; ++sent)
                QVERIFY(send(sent));
            QTRY_VERIFY(taken() >= sent - 1);
        }
        QCOMPARE(searchSocketQueue().drops, 0);
        log.release();
        QTRY_COMPARE_WITH_TIMEOUT(answers.size(), Answers, 20000);
        discovery.stopDiscovery();
        QSet<QString> devices;
        for (const auto &answer : std::as_const(answers))
            devices << answer.at(0).toString().section("USN: uuid:", 1).section("::", 0, 0);
        QCOMPARE(devices.size(), Answers);
    }

    // A second search object says so and still works.
    void secondObjectStillWorks()
    {
        DiscoveryInterface first;
        QTest::ignoreMessage(QtDebugMsg, "Internal error: UPnP must be a singleton class");
        DiscoveryInterface second;
        QCOMPARE(search(second, 400).size(), 3);
        second.stopDiscovery();
    }
};

QTEST_GUILESS_MAIN(TestSsdpSearch)
#include "test_ssdp_search.moc"

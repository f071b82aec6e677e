// The configuration processor: its requests (held workers stand in for the
// executors where only the preparation counts), its results slot, and real
// workers against simulated devices on loopback for logins, names and an
// unreachable device. 10.77.0.x lies on the link of a veth pair without ARP,
// where this computer has 10.77.0.100/24 and whatever is sent is dropped.

#include "HeldWorkers.h"
#include "support/DeviceWorkFixture.h"
#include "support/LinkedCamera.h"
#include "support/PrivateNetwork.h"
#include "support/SimulatedDevice.h"

#include "app/base/KernelRoute.h"
#include "app/base/LocalNetwork.h"
#include "app/base/Timing.h"
#include "device/DeviceConfigProcessor.h"
#include "device/DeviceWorker.h"
#include "device/WebServiceRequestHandler.h"
#include "discovery/icmp/IcmpPing.h"
#include "request/Controller.h"
#include "request/command/CommandId.h"
#include "request/command/NetworkSettingsText.h"
#include "request/command/PromisedAddresses.h"

#include <QMutex>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

using namespace DeviceWorkFixture;
using HeldConfig = HeldWorkers::Held<DeviceConfigProcessor>;

namespace {
// The operations `camera` received, in order (its request log).
QStringList operationsOf(const SimulatedDevice &camera)
{
    QStringList operations;
    for (const QJsonObject &entry : camera.log())
        operations << entry.value("operation").toString();
    return operations;
}

// Every address an echo request goes to while it lives, from any thread (the
// workers probe off the test's thread).
class EchoLog
{
public:
    EchoLog()
    {
        IcmpPing::setSendObserver([this](const QString &address) {
            QMutexLocker locker(&mutex);
            sent << address;
        });
    }
    ~EchoLog() { IcmpPing::setSendObserver({}); }
    EchoLog(const EchoLog &) = delete;
    EchoLog &operator=(const EchoLog &) = delete;

    QStringList addresses() const
    {
        QMutexLocker locker(&mutex);
        return sent;
    }

private:
    mutable QMutex mutex;
    QStringList sent;
};

// A row of settings_data() that is sent: each Command queued, as
// "id:arguments", ";"-joined.
void sentRow(const char *name, const QString &fields, const QString &queued)
{
    QTest::newRow(name) << fields << 0 << queued << QString();
}

// A row of settings_data() that is refused before anything is queued;
// `error` is part of the refusal's text.
void refusedRow(const char *name, const QString &fields, const QString &error)
{
    QTest::newRow(name) << fields << 451 << QString() << error;
}

// Replaces each "<a.b.c.LO-HI via G>" in `text` by the first address a.b.c.k,
// LO <= k <= HI, that the kernel routes through the router G now ("-": no
// IPv4 router, a next hop on the link or one known by its IPv6 address
// only): behind a multipath route the kernel's hash decides which next hop
// an address takes, and its key differs from boot to boot. False when no
// address there does.
bool pickByHash(QString *text)
{
    static const QRegularExpression token(
        QStringLiteral(R"(<(\d+\.\d+\.\d+)\.(\d+)-(\d+) via ([\d.]+|-)>)"));
    for (QRegularExpressionMatch match = token.match(*text); match.hasMatch();
         match = token.match(*text)) {
        quint32 router = 0;
        if (match.captured(4) != QLatin1String("-"))
            Ipv4::parseAddress(match.captured(4), &router);
        QString picked;
        for (int last = match.captured(2).toInt();
             picked.isEmpty() && last <= match.captured(3).toInt(); ++last) {
            const QString address = match.captured(1) + QLatin1Char('.') + QString::number(last);
            quint32 value = 0;
            Ipv4::parseAddress(address, &value);
            if (KernelRoute::lookUp(value).nextHop == router)
                picked = address;
        }
        if (picked.isEmpty())
            return false;
        text->replace(match.captured(0), picked);
    }
    return true;
}

} // namespace

class TestConfigProcessor : public QObject
{
    Q_OBJECT

    DatabaseFixture m_db;
    const std::shared_ptr<const Timing> m_fast = std::make_shared<ScaledTiming>(0.01);
    SimulatedDevice m_camera; // 127.0.0.2, login installer / right
    int m_mac = 0;
    int m_address = 10;
    QString m_noLinkedCamera = QStringLiteral("not set up");

    QString nextMac()
    {
        ++m_mac;
        return QStringLiteral("02:00:00:30:%1:%2")
            .arg(m_mac >> 8, 2, 16, QChar('0'))
            .arg(m_mac & 0xFF, 2, 16, QChar('0'));
    }
    // A stored device at a fresh silent address.
    Command device(int status = 2)
    {
        return storeDevice(QStringLiteral("10.77.0.%1").arg(++m_address), nextMac(), status);
    }
    // The row of `linked`'s camera, online at `address` with a /24 mask and
    // `gateway`, the only row in its /24; the camera's log starts after it.
    Command storeLinked(LinkedCamera &linked, const QString &address, const QString &mac,
                        const QString &gateway)
    {
        m_db.run("DELETE FROM Device WHERE IPAddress LIKE ?", {address.section('.', 0, 2) + ".%"});
        Command target = storeDevice(address, mac, 2);
        m_db.run("UPDATE Device SET SubnetMask = '255.255.255.0', Gateway = ? WHERE DeviceID = ?",
                 {gateway, target.deviceId()});
        linked.camera.mark();
        return target;
    }
    QVariant column(const char *name, int deviceId)
    {
        return m_db.value(
            QStringLiteral("SELECT %1 FROM Device WHERE DeviceID = ?").arg(QLatin1String(name)),
            {deviceId});
    }
    int errorRows(int deviceId, const QString &like = QStringLiteral("%"))
    {
        return m_db.count(
            "SELECT COUNT(*) FROM ErrorEventLog WHERE DeviceId = ? AND Description LIKE ?",
            {deviceId, like});
    }
    int activityRows(const QString &like)
    {
        return m_db.count("SELECT COUNT(*) FROM ActivityEventLog WHERE Description LIKE ?", {like});
    }
    void audit(int type, const QString &flags)
    {
        const QStringList list = flags.split('|');
        for (int i = 0; i < list.size(); ++i)
            m_db.run("UPDATE AuditingPreferences SET IsSelected = ? WHERE Type = ? AND SubType = ?",
                     {list.at(i), type, i + 1});
    }
    static Command request(int id, const QString &arguments)
    {
        Command command;
        command.setCommandId(id);
        command.setArguments(arguments);
        return command;
    }
    static QString ids(const QList<Command> &devices)
    {
        QStringList texts;
        for (const Command &d : devices)
            texts << QString::number(d.deviceId());
        return texts.join('|');
    }
    // Removes every row on the silent link, whose addresses device() then
    // hands out afresh: a test of addresses free and taken starts from none.
    void clearSilentLink()
    {
        m_db.run("DELETE FROM Device WHERE IPAddress LIKE '10.77.0.%'");
        m_address = 10;
    }
    // A device at a fresh silent address that a move may take elsewhere in
    // 10.77.0.0/24: its gateway 10.77.0.1, named `name`.
    Command movable(const QString &name)
    {
        Command c = device();
        DatabaseController().updateDeviceWith(c, [&](DeviceRecord &record) {
            DeviceInfo info = record.deviceInfo();
            info.setGateway(QStringLiteral("10.77.0.1"));
            info.setDeviceName(name);
            record.setDeviceInfo(info);
        });
        DatabaseController().getDevice(c);
        return c;
    }
    // The Save of the settings panel that moves `c` to `address`.
    static Command saveMove(const Command &c, const QString &address)
    {
        return request(39, QString::number(c.deviceId()) + "||0|" + address + "|255.0.0.0|...|");
    }
    static void finishAll(EventNotifier &processor)
    {
        HeldWorkers::released = true;
        QTRY_VERIFY_WITH_TIMEOUT(processor.runningCount() == 0 && processor.queuedCount() == 0,
                                 30000);
    }

private slots:
    void initTestCase()
    {
        ENTER_PRIVATE_NETWORK_OR_SKIP();
        m_noLinkedCamera = LinkedCamera::prepare();
        QString why;
        // The devices at 10.77.0.x are on the link of "silent0", whose peer
        // has no address and drops whatever it is given (no ARP either):
        // they never answer. A router there leads to the rest of 10.0.0.0/8
        // (no default route: the simulated device takes one for a real
        // network).
        for (const QStringList &step : QList<QStringList>{
                 {"link", "add", "silent0", "type", "veth", "peer", "name", "silent1"},
                 {"link", "set", "silent0", "arp", "off"},
                 {"link", "set", "silent0", "up"},
                 {"link", "set", "silent1", "up"},
                 {"addr", "add", "10.77.0.100/24", "dev", "silent0"},
                 {"route", "add", "10.0.0.0/8", "via", "10.77.0.1"}})
            QVERIFY2(PrivateNetwork::ip(step, &why), qPrintable(why));
        QVERIFY(prepareProject(m_db, "config"));
        QVERIFY(QDir(m_db.directory()).mkpath("Template"));
        QVERIFY(QFile::copy(OVEXA_SOURCE_DIR "/data/Template/setFriendlyName.lua",
                            m_db.directory() + "/Template/setFriendlyName.lua"));
        Timing::setInstance(m_fast);
        QVERIFY2(
            m_camera.start("127.0.0.2", {"username=\"installer\"", "password=\"right\""}, &why, 10),
            qPrintable(why));
    }
    void cleanupTestCase()
    {
        Timing::setInstance(nullptr);
        m_db.tearDown();
    }
    void init()
    {
        HeldWorkers::reset();
        // The record of the program's run: what an earlier test's processors
        // kept does not reach this one.
        PromisedAddresses::program()->clear();
        audit(3, "1|1|1|1|1|1");
        audit(4, "1|1|1|1");
    }

    // Too few parts: 450 with the request's text, nothing queued.
    void tooFewParts_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("arguments");
        QTest::addColumn<QString>("text");
        QTest::newRow("restore") << 42 << "5"
                                 << "Argument Mismatch in Restore Defaults";
        QTest::newRow("script") << 57 << "5"
                                << "Argument Mismatch in applyScript";
        QTest::newRow("credentials") << 64 << "5|user"
                                     << "Argument Mismatch in Update Device Credential";
        QTest::newRow("addresses") << 27 << "5"
                                   << "Argument Mismatch in Assign IP Address";
        QTest::newRow("settings") << 39 << "5|n|0|1.2.3.4|255.0.0.0|1.2.3.1"
                                  << "Argument Mismatch in Set Network Settings";
    }
    void tooFewParts()
    {
        QFETCH(int, id);
        QFETCH(QString, arguments);
        QFETCH(QString, text);
        HeldConfig processor;
        Command command = request(id, arguments);
        QCOMPARE(processor.processRequest(command), 450);
        if (id != 39) // 39 works on its own copy
            QCOMPARE(command.errorInfo().description(), text);
        QCOMPARE(processor.queuedCount() + processor.runningCount(), 0);
    }

    // Unknown devices: one 460 row each, notifyError, and 0.
    void unknownDevices()
    {
        HeldConfig processor;
        QSignalSpy error(&processor, &EventNotifier::notifyError);
        Command restart = request(41, "");
        QCOMPARE(processor.processRequest(restart), 0);
        QCOMPARE(error.size(), 1);
        QCOMPARE(error.constFirst().constFirst().value<Command>().errorInfo().code(), 460);
        Command dhcp = request(24, "1"); // a flag and no id
        QCOMPARE(processor.processRequest(dhcp), 0);
        QCOMPARE(error.size(), 1);
        QCOMPARE(processor.queuedCount() + processor.runningCount(), 0);
    }

    // What each request queues: the argument string, status 6, the rows.
    void prepared_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("parameters"); // after the ids
        QTest::addColumn<QString>("queued");     // argument string of each Command
        QTest::addColumn<QString>("activity");   // LIKE of the row per device, "" none
        QTest::newRow("restart") << 41 << ""
                                 << ""
                                 << "Device QN210 (%) restarted";
        QTest::newRow("restore") << 42 << "|1"
                                 << "1"
                                 << "Factory defaults restored%";
        QTest::newRow("script") << 57 << "|hello"
                                << "hello"
                                << "Script hello applied%";
        QTest::newRow("dhcp on") << 24 << "|1"
                                 << "1"
                                 << "DHCP of device % from Off to On";
        QTest::newRow("credentials") << 64 << "|user|pw"
                                     << "user|pw||"
                                     << "";
    }
    void prepared()
    {
        QFETCH(int, id);
        QFETCH(QString, parameters);
        QFETCH(QString, queued);
        QFETCH(QString, activity);
        const QList<Command> devices{device(), device()};
        const int rows = activity.isEmpty() ? 0 : activityRows(activity);
        HeldConfig processor;
        QSignalSpy activityLog(&processor, &EventNotifier::notifyActivityLog);
        Command command = request(id, ids(devices) + parameters);
        QCOMPARE(processor.processRequest(command), 0);
        QTRY_COMPARE(HeldWorkers::startedCommands().size(), 2);
        QList<Command> startedCommands = HeldWorkers::startedCommands();
        std::sort(startedCommands.begin(), startedCommands.end(),
                  [](const Command &x, const Command &y) { return x.deviceId() < y.deviceId(); });
        for (int i = 0; i < 2; ++i) {
            const Command started = startedCommands.at(i);
            QCOMPARE(started.commandId(), id);
            QCOMPARE(started.deviceId(), devices.at(i).deviceId());
            QCOMPARE(started.arguments(), queued.isEmpty() ? ids(devices) : queued);
            QCOMPARE(started.deviceRecord().status(), 6);
            QCOMPARE(column("DeviceStatusID", devices.at(i).deviceId()).toInt(), 6);
        }
        // The rows go with the work, written by its worker as the change goes
        // out: none yet.
        QCOMPARE(activityRows(activity.isEmpty() ? QStringLiteral("%") : activity) -
                     (activity.isEmpty() ? activityRows("%") : rows),
                 0);
        QCOMPARE(activityLog.size(), 0);
        for (const Command &started : std::as_const(startedCommands)) {
            QCOMPARE(started.activityRows().size(), activity.isEmpty() ? 0 : 1);
            if (!activity.isEmpty()) {
                QCOMPARE(started.activityRows().at(0).category(), 3);
                QStringList parts = activity.split('%');
                for (QString &part : parts)
                    part = QRegularExpression::escape(part);
                QVERIFY2(QRegularExpression("^" + parts.join(".*") + "$")
                             .match(started.activityRows().at(0).text())
                             .hasMatch(),
                         qPrintable(started.activityRows().at(0).text()));
            }
        }
        finishAll(processor);
    }

    // Rows only when the flag of the sub-type is on.
    void activityFlags()
    {
        audit(3, "1|1|1|0|1|1");
        const int rows = activityRows("%restarted");
        HeldConfig processor;
        HeldWorkers::released = true;
        Command command = request(41, QString::number(device().deviceId()));
        processor.processRequest(command);
        QCOMPARE(activityRows("%restarted"), rows);
        finishAll(processor);
    }

    // A device in the requested DHCP mode already: only notifyEvent.
    void dhcpModeUnchanged()
    {
        const Command stored = device();
        Command on = stored;
        QCOMPARE(DatabaseController().updateDeviceWith(on,
                                                       [](DeviceRecord &record) {
                                                           DeviceInfo info = record.deviceInfo();
                                                           info.setDhcpMode(1);
                                                           record.setDeviceInfo(info);
                                                       }),
                 0);
        HeldConfig processor;
        QSignalSpy event(&processor, &EventNotifier::notifyEvent);
        Command command = request(24, QString::number(stored.deviceId()) + "|1");
        QCOMPARE(processor.processRequest(command), 0);
        QCOMPARE(event.size(), 1);
        QCOMPARE(processor.queuedCount() + processor.runningCount(), 0);
        QCOMPARE(column("DeviceStatusID", stored.deviceId()).toInt(), 2);
    }

    // Several devices given one mode (24): a device whose settings were
    // never read is refused alone, with the never-read text, also when its
    // stored flag is the one asked for; the others go.
    void dhcpModeRefusesNeverReadDevices()
    {
        const Command read = device(), neverReadOn = device(), neverReadOther = device();
        const auto neverRead = [](Command c, int flag) {
            DatabaseController().updateDeviceWith(c, [flag](DeviceRecord &record) {
                DeviceInfo info = record.deviceInfo();
                info.setDhcpMode(flag);
                info.setSubnetMask(QString());
                info.setGateway(QString());
                record.setDeviceInfo(info);
            });
        };
        neverRead(neverReadOn, 1);
        neverRead(neverReadOther, 7);
        HeldConfig processor;
        QSignalSpy error(&processor, &EventNotifier::notifyError);
        QSignalSpy event(&processor, &EventNotifier::notifyEvent);
        Command command = request(24, ids({read, neverReadOn, neverReadOther}) + "|1");
        QCOMPARE(processor.processRequest(command), 0);
        QTRY_COMPARE(HeldWorkers::startedCommands().size(), 1);
        QCOMPARE(HeldWorkers::startedCommands().constFirst().deviceId(), read.deviceId());
        QCOMPARE(error.size(), 2);
        QCOMPARE(event.size(), 0);
        for (const Command &c : {neverReadOn, neverReadOther}) {
            QCOMPARE(errorRows(c.deviceId()), 1);
            QCOMPARE(errorRows(c.deviceId(), "%never read; refresh the device%Open Web Page%"), 1);
            QCOMPARE(column("DeviceStatusID", c.deviceId()).toInt(), 2);
        }
        finishAll(processor);
    }

    // Sixty devices: fifty start at once, the rest as places free.
    void fiftyAtOnce()
    {
        QList<Command> devices;
        for (int i = 0; i < 60; ++i)
            devices << storeDevice("10.77.1.1", nextMac(), 2);
        HeldConfig processor;
        Command command = request(41, ids(devices));
        QCOMPARE(processor.processRequest(command), 0);
        QTRY_COMPARE(HeldWorkers::startedCommands().size(), 50);
        QCOMPARE(processor.queuedCount(), 10);
        finishAll(processor);
        QCOMPARE(HeldWorkers::startedCommands().size(), 60);
    }

    void assignAddresses()
    {
        HeldConfig processor;
        QSignalSpy error(&processor, &EventNotifier::notifyError);
        QSignalSpy activityLog(&processor, &EventNotifier::notifyActivityLog);
        const Command a = device(), b = device(), taken = device(), noGateway = device(),
                      bad = device(), away = device(), own = device(), notReported = device(),
                      noneReported = device(), outOfReach = device();
        const auto setNetwork = [](Command c, const QString &mask, const QString &gateway) {
            DatabaseController().updateDeviceWith(c, [&](DeviceRecord &record) {
                DeviceInfo info = record.deviceInfo();
                info.setGateway(gateway);
                info.setSubnetMask(mask);
                record.setDeviceInfo(info);
            });
        };
        for (const Command &c : {a, b, taken, bad})
            setNetwork(c, "255.0.0.0", "10.77.0.1");
        setNetwork(noGateway, QString(), QString()); // never read
        setNetwork(notReported, "255.0.0.0", QString());
        // Each keeps its gateway, which its new address would not reach.
        setNetwork(away, "255.255.255.0", "10.77.0.1");
        setNetwork(own, "255.255.0.0", "10.77.2.6");
        // A device's "no gateway": nothing for the new address to reach.
        setNetwork(noneReported, "255.255.255.0", "0.0.0.0");
        setNetwork(outOfReach, "255.255.255.0", "0.0.0.0");
        // The interface facing 10.77.0.x is on their link (10.77.0.100/24)
        // and has an address in 10.77.2.0/24 too, none
        // in 10.77.9.0/24, which only the router 10.77.0.1 leads to.
        QString why;
        QVERIFY2(PrivateNetwork::ip({"addr", "add", "10.77.2.254/24", "dev", "silent0"}, &why),
                 qPrintable(why));
        const auto secondary = qScopeGuard([] {
            PrivateNetwork::ip({"addr", "del", "10.77.2.254/24", "dev", "silent0"});
        });
        const QString used = taken.deviceRecord().deviceInfo().ipAddress();
        const QStringList list{QString::number(a.deviceId()),
                               QString::number(b.deviceId()),
                               QString::number(taken.deviceId()),
                               QString::number(noGateway.deviceId()),
                               QString::number(bad.deviceId()),
                               QString::number(away.deviceId()),
                               QString::number(own.deviceId()),
                               QString::number(notReported.deviceId()),
                               QString::number(noneReported.deviceId()),
                               QString::number(outOfReach.deviceId()),
                               "10.77.2.1",
                               "10.77.2.2",
                               used,
                               "10.77.2.4",
                               "10.77.2.300",
                               "10.77.2.5",
                               "10.77.2.6",
                               "10.77.2.7",
                               "10.77.2.8",
                               "10.77.9.10"};
        Command command = request(27, list.join('|'));
        const int dhcpRows = activityRows("DHCP of device %");
        QCOMPARE(processor.processRequest(command), 0);
        QTRY_COMPARE(HeldWorkers::startedCommands().size(), 3);
        QCOMPARE(HeldWorkers::startedCommandFor(a.deviceId()).arguments(),
                 QString("0|10.77.2.1|255.0.0.0||"));
        QCOMPARE(HeldWorkers::startedCommandFor(b.deviceId()).arguments(),
                 QString("0|10.77.2.2|255.0.0.0||"));
        // The gateway it reported is not sent back.
        QCOMPARE(HeldWorkers::startedCommandFor(noneReported.deviceId()).arguments(),
                 QString("0|10.77.2.8|255.255.255.0||"));
        // The rows of a move wait for its worker.
        QCOMPARE(activityLog.size(), 0);
        QCOMPARE(activityRows("DHCP of device %"), dhcpRows); // stored DHCP off
        QCOMPARE(error.size(), 7);
        QCOMPARE(errorRows(taken.deviceId(), "%already exists."), 1);
        QCOMPARE(column("IsOtherSettingsFailed", taken.deviceId()).toInt(), 1);
        QCOMPARE(errorRows(noGateway.deviceId()), 1);
        QCOMPARE(errorRows(noGateway.deviceId(), "%never read; refresh the device%"), 1);
        QCOMPARE(errorRows(notReported.deviceId()), 1);
        QCOMPARE(errorRows(notReported.deviceId(), "%reports no gateway%once it reports one%"), 1);
        QCOMPARE(errorRows(notReported.deviceId(), "%refresh the device before%"), 0);
        QCOMPARE(errorRows(bad.deviceId(), "%10.77.2.300%not a valid%"), 1);
        QCOMPARE(column("DeviceStatusID", bad.deviceId()).toInt(), 2);
        QCOMPARE(errorRows(away.deviceId(), "%gateway \"10.77.0.1\" is not in the subnet of the "
                                            "IP address 10.77.2.5 with the subnet mask "
                                            "255.255.255.0; nothing was sent to the device."),
                 1);
        QCOMPARE(errorRows(own.deviceId(), "%gateway \"10.77.2.6\" is the IP address%"
                                           "; nothing was sent to the device."),
                 1);
        QCOMPARE(errorRows(noneReported.deviceId()), 0);
        // Without a gateway it would answer only in 10.77.9.0/24.
        QCOMPARE(errorRows(outOfReach.deviceId()), 1);
        QCOMPARE(errorRows(outOfReach.deviceId(),
                           "%at 10.77.9.10 it would answer on that link only inside the "
                           "subnet 10.77.9.0/24%nothing was sent%"),
                 1);
        QCOMPARE(activityRows("%10.77.9.10%"), 0);
        for (const Command &c : {away, own, outOfReach}) {
            QCOMPARE(column("DeviceStatusID", c.deviceId()).toInt(), 2);
            QCOMPARE(column("IsOtherSettingsFailed", c.deviceId()).toInt(), 1);
        }
        finishAll(processor);
        QTRY_COMPARE(activityLog.size(), 3);
    }

    void settings_data()
    {
        QTest::addColumn<QString>("fields"); // name | flag | address | mask | gateway | dns
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("queued"); // id:arguments of each Command, ";"-joined
        QTest::addColumn<QString>("error");  // what the refusal's text says
        // Stored: "Stored name", static, <address>, 255.0.0.0, 10.77.0.1, 10.0.0.53.
        QTest::newRow("nothing changed")
            << "Stored name|0|<a>|255.0.0.0|10.77.0.1|10.0.0.53" << 452 << ""
            << "";
        sentRow("only the gateway", "Stored name|0|<a>|255.0.0.0|10.77.0.9|10.0.0.53",
                "39:|||10.77.0.9|");
        sentRow("dns trimmed", "|0|<a>|255.0.0.0||  10.0.0.1 , 10.0.0.2 ",
                "39:||||10.0.0.1,10.0.0.2");
        sentRow("dhcp on and a name", "Lobby|1|...|...|...|",
                "24:1;37:setFriendlyName(\"Lobby\")|Lobby");
        sentRow("new address", "|0|10.77.0.150|255.255.0.0|...|", "39:0|10.77.0.150|255.255.0.0||");
        sentRow("new address and mask, the gateway inside",
                "|0|10.77.0.200|255.255.255.0|10.77.0.1|", "39:0|10.77.0.200|255.255.255.0||");
        QTest::newRow("address in use") << "Other|0|10.77.0.240|255.0.0.0|10.77.0.1|" << 453 << ""
                                        << "";
        refusedRow("bad address", "Other|0|10.77.3.x|255.0.0.0||", "IP address \"10.77.3.x\"");
        refusedRow("bad gateway", "Other|0|<a>|255.0.0.0|10.1|", "gateway \"10.1\"");
        refusedRow("bad dns", "Other|0|<a>|255.0.0.0||10.0.0.1,http://x",
                   "DNS server \"http://x\"");
        // A Backspace across the dot made 10.77.0.55 into 10.77.2.55: the
        // stored gateway, which the device keeps, lies outside its /24.
        refusedRow("stored gateway outside the new subnet",
                   "|0|10.77.2.55|255.255.255.0|10.77.0.1|",
                   "gateway \"10.77.0.1\" is not in the subnet of the IP address 10.77.2.55");
        refusedRow("kept gateway outside the narrower mask", "|0|<a>|255.255.255.255|...|",
                   "gateway \"10.77.0.1\" is not");
        refusedRow("typed gateway outside", "Other|0|<a>|255.0.0.0|11.0.0.1|",
                   "gateway \"11.0.0.1\" is not");
        // Typed, 0.0.0.0 is no way to take the gateway away, whatever the mask.
        refusedRow("0.0.0.0 typed over the stored gateway", "|0|<a>|255.0.0.0|0.0.0.0|",
                   "0.0.0.0 (no gateway) cannot be set here, whatever the mask");
        // A mask of 0.0.0.0 is no subnet: refused before its gateway.
        refusedRow("0.0.0.0 typed under /0", "|0|<a>|0.0.0.0|0.0.0.0|",
                   "The subnet mask 0.0.0.0 leaves the device no subnet");
        refusedRow("mask 0.0.0.0 with the gateway kept", "|0|<a>|0.0.0.0|...|",
                   "The subnet mask 0.0.0.0 leaves the device no subnet");
        refusedRow("a mask with a hole, with a gateway", "|0|<a>|255.0.255.0|...|",
                   "The subnet mask 255.0.255.0 is not one");
        refusedRow("gateway = the new address", "|0|10.77.3.1|255.255.0.0|10.77.3.1|",
                   "gateway \"10.77.3.1\" is the IP address");
        // With a gateway as without one: no device takes the edges of its
        // subnet or an address of this computer.
        refusedRow("broadcast address of a /25, with a gateway",
                   "|0|10.77.0.127|255.255.255.128|10.77.0.1|",
                   "10.77.0.127 is the network address or the broadcast address of the subnet "
                   "10.77.0.0/25");
        refusedRow("network address, with a gateway", "|0|10.77.4.0|255.255.255.0|10.77.4.1|",
                   "subnet 10.77.4.0/24");
        refusedRow("this computer's address, with a gateway", "|0|10.77.0.100|255.0.0.0|...|",
                   "10.77.0.100 is an address of this computer");
        // Addresses no host may hold, whatever the routes: the blocks name
        // themselves.
        refusedRow("a loopback address, with a gateway", "|0|127.0.0.5|255.0.0.0|127.0.0.254|",
                   "127.0.0.5 lies in 127.0.0.0/8, where no host may have an address");
        refusedRow("a multicast address", "|0|224.0.0.5|255.255.255.0|224.0.0.1|",
                   "224.0.0.5 lies in 224.0.0.0/4");
        refusedRow("the limited broadcast", "|0|255.255.255.255|255.255.255.255|...|",
                   "255.255.255.255 lies in 240.0.0.0/4");
        refusedRow("0.x", "|0|0.77.0.5|255.0.0.0|...|", "0.77.0.5 lies in 0.0.0.0/8");
        refusedRow("a loopback gateway alone", "|0|<a>|255.0.0.0|127.0.0.1|",
                   "The gateway 127.0.0.1 lies in 127.0.0.0/8");
        // Every lab device has this computer as its gateway.
        sentRow("this computer's address as the gateway", "|0|<a>|255.0.0.0|10.77.0.100|",
                "39:|||10.77.0.100|");
    }
    void settings()
    {
        QFETCH(QString, fields);
        QFETCH(int, result);
        QFETCH(QString, queued);
        QFETCH(QString, error);
        Command stored = device();
        DatabaseController().updateDeviceWith(stored, [](DeviceRecord &record) {
            DeviceInfo info = record.deviceInfo();
            info.setGateway(QStringLiteral("10.77.0.1"));
            record.setDeviceInfo(info);
        });
        storeDevice("10.77.0.240", nextMac(), 2); // makes 10.77.0.240 an address in use
        fields.replace("<a>", stored.deviceRecord().deviceInfo().ipAddress());
        HeldConfig processor;
        QSignalSpy refused(&processor, &EventNotifier::notifyError);
        Command command = request(39, QString::number(stored.deviceId()) + "|" + fields);
        QCOMPARE(processor.processRequest(command), result);
        if (!error.isEmpty()) {
            QCOMPARE(refused.size(), 1);
            const Command sent = refused.at(0).at(0).value<Command>();
            QCOMPARE(sent.errorInfo().code(), 451);
            QVERIFY2(sent.errorInfo().description().contains(error),
                     qPrintable(sent.errorInfo().description()));
        }
        QStringList got;
        QTRY_COMPARE(HeldWorkers::startedCommands().size(),
                     queued.isEmpty() ? 0 : int(queued.count(';') + 1));
        for (const Command &c : HeldWorkers::startedCommands())
            got << QStringLiteral("%1:%2")
                       .arg(c.commandId())
                       .arg(QString(c.arguments()).remove('\n'));
        std::sort(got.begin(), got.end());
        QCOMPARE(got.join(';'), queued);
        if (queued.isEmpty())
            QCOMPARE(column("DeviceStatusID", stored.deviceId()).toInt(), 2);
        finishAll(processor);
    }

    // Static settings for a device without a stored gateway: the network part
    // is refused with a row that says why (a refresh helps only a device
    // never read), the name still goes. A rename alone, its address fields
    // unset as the panel sends it for such a device, is no refusal.
    void settingsWithoutGateway_data()
    {
        QTest::addColumn<QString>("mask"); // stored; none: never read
        QTest::addColumn<QString>("fields");
        QTest::addColumn<QString>("refusal"); // LIKE pattern of the one error row, or none
        QTest::newRow("never read") << ""
                                    << "New|0|10.77.4.1|255.0.0.0|10.77.4.254|"
                                    << "%never read; refresh the device%Nothing was sent%"
                                       "own web page (Open Web Page)%";
        QTest::newRow("read, no gateway reported")
            << "255.0.0.0"
            << "New|0|10.77.4.1|255.0.0.0|10.77.4.254|"
            << "%reports no gateway%once it reports one.%Nothing was sent to the device. A Save "
               "with only a new name, or with DHCP, goes out as usual.%own web page (Open Web "
               "Page), then refresh%.";
        QTest::newRow("never read, a rename alone") << ""
                                                    << "New|0|...|...|...|"
                                                    << "";
    }
    void settingsWithoutGateway()
    {
        QFETCH(QString, mask);
        QFETCH(QString, fields);
        QFETCH(QString, refusal);
        const Command stored = device();
        Command strip = stored;
        DatabaseController().updateDeviceWith(strip, [&](DeviceRecord &record) {
            DeviceInfo info = record.deviceInfo();
            info.setGateway(QString());
            info.setSubnetMask(mask);
            record.setDeviceInfo(info);
        });
        HeldConfig processor;
        QSignalSpy error(&processor, &EventNotifier::notifyError);
        Command command = request(39, QString::number(stored.deviceId()) + "|" + fields);
        QCOMPARE(processor.processRequest(command), 0);
        QTRY_COMPARE(HeldWorkers::startedCommands().size(), 1);
        QCOMPARE(HeldWorkers::startedCommands().constFirst().commandId(), 37);
        QCOMPARE(error.size(), refusal.isEmpty() ? 0 : 1);
        QCOMPARE(errorRows(stored.deviceId()), refusal.isEmpty() ? 0 : 1);
        if (!refusal.isEmpty())
            QCOMPARE(errorRows(stored.deviceId(), refusal), 1);
        finishAll(processor);
    }

    // A device that reports "no gateway" as 0.0.0.0 (at 10.77.0.x/24): the
    // panel's gateway field, filled with it, may stay or be emptied, and only
    // a typed gateway goes to the device. On the link of silent0 it is moved
    // only where this computer still reaches it on that link: the kernel's
    // source address to the new address is on silent0, in the new subnet,
    // and its own subnet holds the new address. A typed gateway does not
    // lift that: the device takes its address first.
    void settingsOfADeviceReportingNoGateway_data()
    {
        QTest::addColumn<QString>("fields"); // name | flag | address | mask | gateway | dns
        QTest::addColumn<QString>("local");  // more addresses of the facing interface
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("queued");
        QTest::addColumn<QString>("error"); // what the refusal's text says
        QTest::newRow("gateway field as filled") << "|0|10.77.0.201|255.255.255.0|0.0.0.0|"
                                                 << "" << 0 << "39:0|10.77.0.201|255.255.255.0||"
                                                 << "";
        QTest::newRow("gateway field emptied") << "|0|10.77.0.202|255.255.255.0|...|"
                                               << "" << 0 << "39:0|10.77.0.202|255.255.255.0||"
                                               << "";
        QTest::newRow("a gateway typed") << "|0|<a>|255.255.255.0|10.77.0.1|"
                                         << "" << 0 << "39:|||10.77.0.1|"
                                         << "";
        QTest::newRow("a gateway typed outside") << "|0|10.77.0.203|255.255.255.0|10.1.0.1|"
                                                 << "" << 451 << ""
                                                 << "gateway \"10.1.0.1\" is not";
        QTest::newRow("wider mask") << "|0|10.77.0.205|255.255.0.0|0.0.0.0|"
                                    << "" << 0 << "39:0|10.77.0.205|255.255.0.0||"
                                    << "";
        // The slip: 10.77.0.x became 10.77.2.55.
        QTest::newRow("another subnet")
            << "|0|10.77.2.55|255.255.255.0|0.0.0.0|"
            << "" << 451 << ""
            << "The device is on the link of this computer's interface silent0 (this computer's "
               "subnets there: 10.77.0.0/24). At 10.77.2.55 it would answer on that link only "
               "inside the "
               "subnet 10.77.2.0/24, where this computer would not reach it there (whether a "
               "gateway would pass its answers back, this computer cannot see); "
               "nothing was sent to the device. This computer would reach 10.77.2.55 through the "
               "router 10.77.0.1, not on the link of silent0. Give this computer an address in "
               "10.77.2.0/24 on "
               "silent0 first, then save again.";
        QTest::newRow("another subnet, gateway field emptied") << "|0|10.77.2.56|255.255.255.0|...|"
                                                               << "" << 451 << ""
                                                               << "subnet 10.77.2.0/24";
        QTest::newRow("narrower mask") << "|0|10.77.0.204|255.255.255.128|0.0.0.0|"
                                       << "" << 451 << ""
                                       << "subnet 10.77.0.128/25";
        QTest::newRow("a mask with a hole") << "|0|10.77.0.206|255.0.255.0|0.0.0.0|"
                                            << "" << 451 << ""
                                            << "subnet mask 255.0.255.0 is not one";
        QTest::newRow("another subnet the facing interface has an address in")
            << "|0|10.77.2.57|255.255.255.0|0.0.0.0|"
            << "10.77.2.1/24" << 0 << "39:0|10.77.2.57|255.255.255.0||"
            << "";
        // Measured: it took the address, never the gateway, and was lost.
        QTest::newRow("another subnet, a gateway typed there")
            << "|0|10.77.2.58|255.255.255.0|10.77.2.1|"
            << "" << 451 << ""
            << "Give this computer an address in 10.77.2.0/24 on silent0";
        // An address of silent0 lies in the new subnet, but its own subnet
        // is narrower: the kernel sends to the new address by the default
        // route.
        QTest::newRow("this computer's narrower subnet does not hold it")
            << "|0|10.77.2.200|255.255.255.0|0.0.0.0|"
            << "10.77.2.1/25" << 451 << ""
            << "This computer's address 10.77.2.1 on silent0 lies in 10.77.2.0/24, but its own "
               "subnet 10.77.2.0/25 does not hold 10.77.2.200";
        // Addresses no device can have, whatever the reach.
        QTest::newRow("this computer's address on the link")
            << "|0|10.77.0.100|255.255.255.0|0.0.0.0|"
            << "" << 451 << ""
            << "10.77.0.100 is an address of this computer";
        QTest::newRow("the broadcast address of its subnet")
            << "|0|10.77.0.255|255.255.255.0|0.0.0.0|"
            << "" << 451 << ""
            << "10.77.0.255 is the network address or the broadcast address of the subnet "
               "10.77.0.0/24";
        QTest::newRow("the network address of a narrower subnet on the link")
            << "|0|10.77.0.0|255.255.255.128|0.0.0.0|"
            << "" << 451 << ""
            << "subnet 10.77.0.0/25";
    }
    void settingsOfADeviceReportingNoGateway()
    {
        QFETCH(QString, fields);
        QFETCH(QString, local);
        QFETCH(int, result);
        QFETCH(QString, queued);
        QFETCH(QString, error);
        // silent0 faces 10.77.0.x, on their link with 10.77.0.100/24; the
        // row's addresses are added to it.
        const QStringList added = local.split(',', Qt::SkipEmptyParts);
        const auto removeAdded = qScopeGuard([added] {
            for (const QString &entry : added)
                PrivateNetwork::ip({"addr", "del", entry, "dev", "silent0"});
        });
        for (const QString &entry : added) {
            QString why;
            QVERIFY2(PrivateNetwork::ip({"addr", "add", entry, "dev", "silent0"}, &why),
                     qPrintable(why));
        }
        Command stored = device();
        DatabaseController().updateDeviceWith(stored, [](DeviceRecord &record) {
            DeviceInfo info = record.deviceInfo();
            info.setGateway(QStringLiteral("0.0.0.0"));
            info.setSubnetMask(QStringLiteral("255.255.255.0"));
            record.setDeviceInfo(info);
        });
        fields.replace("<a>", stored.deviceRecord().deviceInfo().ipAddress());
        HeldConfig processor;
        QSignalSpy refused(&processor, &EventNotifier::notifyError);
        Command command = request(39, QString::number(stored.deviceId()) + "|" + fields);
        QCOMPARE(processor.processRequest(command), result);
        QCOMPARE(refused.size(), error.isEmpty() ? 0 : 1);
        if (!error.isEmpty()) {
            const QString text = refused.at(0).at(0).value<Command>().errorInfo().description();
            QVERIFY2(text.contains(error), qPrintable(text));
            QCOMPARE(column("DeviceStatusID", stored.deviceId()).toInt(), 2);
        }
        QTRY_COMPARE(HeldWorkers::startedCommands().size(), queued.isEmpty() ? 0 : 1);
        if (!queued.isEmpty()) {
            const Command sent = HeldWorkers::startedCommands().constFirst();
            QCOMPARE(QStringLiteral("%1:%2").arg(sent.commandId()).arg(sent.arguments()), queued);
        }
        QCOMPARE(errorRows(stored.deviceId()), 0);
        finishAll(processor);
    }

    // Devices on real interfaces of this computer (veth pairs in the test's
    // namespace, the kernel's routes, the system's interface list):
    // - atk0 faces 10.77.6.0/24 (on its link) and, through the router
    //   10.77.7.1, 10.77.5.0/24 and 10.77.10.0/24; it also has 10.77.3.1/24;
    // - atk2 has 10.77.4.5/25, 10.77.8.1/24 and 192.168.60.5/24.
    // A move goes out only where this computer still reaches the device
    // after the address step, and the gateway it ends with is in its subnet.
    void deviceWithoutGatewayOnRealInterfaces_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("from");   // address/mask of the stored device
        QTest::addColumn<QString>("to");     // 27: the new address; 39: the panel's fields
        QTest::addColumn<QString>("queued"); // what goes to the device; empty: refused
        // What the refusal's text names, and after a "|" what it must not say.
        QTest::addColumn<QString>("names");
        // Reachable moves go out.
        QTest::newRow("on its link, to a subnet atk0 has a secondary address in")
            << 39 << "10.77.6.21/255.255.255.0"
            << "|0|10.77.3.55|255.255.255.0|0.0.0.0|"
            << "39:0|10.77.3.55|255.255.255.0||"
            << "";
        QTest::newRow("the same with leading zeros and blanks")
            << 39 << "10.77.6.22/255.255.255.0"
            << "|0|010.077.003.056 |255.255.255.000|0.0.0.0|"
            << "39:0|10.77.3.56|255.255.255.0||"
            << "";
        QTest::newRow("set IP range on its link") << 27 << "10.77.6.23/255.255.255.0"
                                                  << "10.77.6.60"
                                                  << "27:0|10.77.6.60|255.255.255.0||"
                                                  << "";
        // The subnet of another interface is not the device's link.
        QTest::newRow("to a subnet only atk2 has an address in")
            << 39 << "10.77.6.24/255.255.255.0"
            << "|0|10.77.8.55|255.255.255.0|0.0.0.0|"
            << ""
            << "10.77.8.0/24";
        // Behind a router the device is on no link of atk0: atk0's
        // 10.77.3.1 does not reach it at 10.77.3.x.
        QTest::newRow("behind a router, 39") << 39 << "10.77.5.29/255.255.255.0"
                                             << "|0|10.77.3.57|255.255.255.0|0.0.0.0|"
                                             << ""
                                             << "10.77.3.0/24";
        QTest::newRow("behind a router, set IP range") << 27 << "10.77.5.30/255.255.255.0"
                                                       << "10.77.3.58"
                                                       << ""
                                                       << "10.77.3.0/24";
        // Behind a router the way there and back must stay: the same route,
        // and the device's answers go as they do now.
        QTest::newRow("behind a router, within its subnet, 39")
            << 39 << "10.77.5.41/255.255.255.0"
            << "|0|10.77.5.57|255.255.255.0|0.0.0.0|"
            << "39:0|10.77.5.57|255.255.255.0||"
            << "";
        QTest::newRow("behind a router, within its subnet, set IP range")
            << 27 << "10.77.5.42/255.255.255.0"
            << "10.77.5.58"
            << "27:0|10.77.5.58|255.255.255.0||"
            << "";
        QTest::newRow("behind a router without a gateway, a narrower mask")
            << 39 << "10.77.5.43/255.255.255.0"
            << "|0|10.77.5.59|255.255.255.128|0.0.0.0|"
            << ""
            << "through the router 10.77.7.1 (on atk0)";
        QTest::newRow("behind a router with a gateway, a wider subnet that keeps it")
            << 39 << "10.77.5.44/255.255.255.0/10.77.5.1"
            << "|0|10.77.5.200|255.255.254.0||"
            << "39:0|10.77.5.200|255.255.254.0||"
            << "";
        // Its present gateway would be off its new subnet until the gateway
        // step, which goes to the new address: lost. The new gateway lies in
        // its present subnet too, so saving it alone first helps, if it is
        // the router (sent only once it answers).
        QTest::newRow("behind a router with a gateway, a narrower subnet")
            << 39 << "10.77.5.45/255.255.255.0/10.77.5.1"
            << "|0|10.77.5.130|255.255.255.128|10.77.5.254|"
            << ""
            << "If 10.77.5.254 is the router that carries this computer's traffic to the device, "
               "save it alone first: it is sent only when it answers.";
        QTest::newRow("the same after the gateway alone")
            << 39 << "10.77.5.46/255.255.255.0/10.77.5.254"
            << "|0|10.77.5.131|255.255.255.128||"
            << "39:0|10.77.5.131|255.255.255.128||"
            << "";
        QTest::newRow("behind a router with a gateway, into another routed subnet")
            << 39 << "10.77.5.47/255.255.255.0/10.77.5.1"
            << "|0|10.77.10.57|255.255.255.0|10.77.10.1|"
            << ""
            << "own web page";
        QTest::newRow("set IP range, behind a router with a gateway, into another routed subnet")
            << 27 << "10.77.5.48/255.255.255.0/10.77.5.1"
            << "10.77.10.58"
            << ""
            << "10.77.5.1";
        // Inferred: a device with a gateway on this computer's link, moved
        // where only its router leads, keeps a gateway that is off its link.
        // The router's route to 10.77.10.0/24 stays the kernel's choice when
        // atk0 gets an address there (measured: the next Save is refused
        // again), so no address is advised.
        QTest::newRow("on the link with a gateway, to a subnet behind the router")
            << 39 << "10.77.6.40/255.255.255.0/10.77.6.1"
            << "|0|10.77.10.40|255.255.255.0|10.77.10.1|"
            << ""
            << "through the router 10.77.7.1, not on the link of atk0|Give this computer";
        QTest::newRow("on the link with a gateway, to the subnet of a secondary address")
            << 39 << "10.77.6.41/255.255.255.0/10.77.6.1"
            << "|0|10.77.3.41|255.255.255.0|10.77.3.254|"
            << "39:0|10.77.3.41|255.255.255.0|10.77.3.254|"
            << "";
        // This computer's own address: the device would sit where packets
        // never leave this computer.
        QTest::newRow("this computer's address, 39") << 39 << "10.77.6.25/255.255.255.0"
                                                     << "|0|10.77.6.5|255.255.255.0|0.0.0.0|"
                                                     << ""
                                                     << "10.77.6.5";
        QTest::newRow("this computer's address, set IP range") << 27 << "10.77.6.26/255.255.255.0"
                                                               << "10.77.6.5"
                                                               << ""
                                                               << "10.77.6.5";
        // The broadcast address of the subnet this computer shares with it:
        // this computer cannot even connect to it (ENETUNREACH).
        QTest::newRow("its subnet's broadcast address, 39")
            << 39 << "10.77.4.29/255.255.255.128"
            << "|0|10.77.4.127|255.255.255.128|0.0.0.0|"
            << ""
            << "10.77.4.127";
        QTest::newRow("its subnet's broadcast address, set IP range")
            << 27 << "10.77.4.30/255.255.255.128"
            << "10.77.4.127"
            << ""
            << "10.77.4.127";
        // A mask with a hole: the refusal names the mask, not an empty subnet.
        // A typed gateway lets the device out of its subnet only when it is a
        // gateway a host can have: not the new subnet's broadcast or network
        // address.
        QTest::newRow("out of reach, the typed gateway the new subnet's broadcast")
            << 39 << "10.77.6.28/255.255.255.0"
            << "|0|10.77.9.10|255.255.255.0|10.77.9.255|"
            << ""
            << "10.77.9.255";
        QTest::newRow("out of reach, the typed gateway the new subnet's network address")
            << 39 << "10.77.6.29/255.255.255.0"
            << "|0|10.77.9.11|255.255.255.0|10.77.9.0|"
            << ""
            << "10.77.9.0";
        // A wider mask keeps the device in its subnet, but the new address is
        // the broadcast address of the subnet through which this computer
        // reaches it (atk2's 10.77.4.0/25): nothing here can reach it there.
        QTest::newRow("a wider mask, onto the broadcast address of this computer's subnet")
            << 39 << "10.77.4.31/255.255.255.128"
            << "|0|10.77.4.127|255.255.255.0|0.0.0.0|"
            << ""
            << "10.77.4.127";
        QTest::newRow("with a gateway, a wider mask onto this computer's subnet's broadcast")
            << 39 << "10.77.4.40/255.255.255.128/10.77.4.1"
            << "|0|10.77.4.127|255.255.255.0||"
            << ""
            << "10.77.4.127";
        QTest::newRow("through atk2's 10.77.8.1/24, onto its broadcast address")
            << 39 << "10.77.4.32/255.255.255.128"
            << "|0|10.77.8.255|255.255.0.0|0.0.0.0|"
            << ""
            << "10.77.8.255";
        // atk4 holds 172.16.0.5/12, a subnet that holds the device's address,
        // but the device sits behind the router 172.16.0.1 (a narrower route):
        // it is on no link of atk4.
        QTest::newRow("behind a router inside a wide subnet of the facing interface")
            << 39 << "172.20.5.29/255.255.255.0"
            << "|0|172.16.0.77|255.255.255.0|0.0.0.0|"
            << ""
            << "172.16.0.0/24";
        // This computer's source must stay a host of the device's new
        // subnet: atk2's 10.77.12.63 is the broadcast address of a /26.
        QTest::newRow("a narrower mask makes this computer's address the broadcast")
            << 39 << "10.77.12.20/255.255.255.0"
            << "|0|10.77.12.20|255.255.255.192|0.0.0.0|"
            << ""
            << "from 10.77.12.63, the broadcast address of the device's new subnet 10.77.12.0/26";
        QTest::newRow("a narrower mask that keeps this computer a host")
            << 39 << "10.77.12.21/255.255.255.0"
            << "|0|10.77.12.21|255.255.255.128|0.0.0.0|"
            << "39:0|10.77.12.21|255.255.255.128||"
            << "";
        // The router 10.77.7.1 serves 10.78.0.0/24 by the narrower route; the
        // device's /16 says nothing of what lies behind it.
        QTest::newRow("behind a router, within its /16 but off the routed /24")
            << 39 << "10.78.0.13/255.255.0.0"
            << "|0|10.78.77.13|255.255.0.0|0.0.0.0|"
            << ""
            << "through the router 10.77.7.1 (on atk0)";
        QTest::newRow("behind a router, within the routed /24")
            << 39 << "10.78.0.14/255.255.0.0"
            << "|0|10.78.0.77|255.255.0.0|0.0.0.0|"
            << "39:0|10.78.0.77|255.255.0.0||"
            << "";
        // A /32 address beside an on-link route: the kernel sends to the
        // new address on that link from it, a host of the new subnet.
        QTest::newRow("a /32 address of this computer beside a connected route")
            << 39 << "10.77.14.20/255.255.255.0"
            << "|0|10.77.14.30|255.255.255.0|0.0.0.0|"
            << "39:0|10.77.14.30|255.255.255.0||"
            << "";
        // Texts: only advice that can let the move pass.
        QTest::newRow("the gateway first would not help: the move leaves the routed /24")
            << 39 << "10.77.5.49/255.255.255.0/10.77.5.1"
            << "|0|10.77.4.100|255.255.254.0|10.77.5.254|"
            << ""
            << "own web page|alone first";
        QTest::newRow("the new subnet is another interface's")
            << 39 << "10.77.6.30/255.255.255.0"
            << "|0|10.77.8.56|255.255.255.0|0.0.0.0|"
            << ""
            << "would reach 10.77.8.56 by its interface atk2, not by atk0|Give this computer";
        QTest::newRow("a host route through the router")
            << 39 << "10.77.6.31/255.255.255.0"
            << "|0|10.77.6.77|255.255.255.0|0.0.0.0|"
            << ""
            << "would reach 10.77.6.77 through the router 10.77.7.1|which is not an address";
        QTest::newRow("a local route: an address of this computer")
            << 39 << "10.77.6.32/255.255.255.0"
            << "|0|10.66.0.1|255.255.255.0|0.0.0.0|"
            << ""
            << "10.66.0.1 is an address of this computer";
        QTest::newRow("no route to the present address")
            << 39 << "10.99.0.5/255.255.255.0"
            << "|0|10.99.0.6|255.255.255.0|0.0.0.0|"
            << ""
            << "no route to the device's present address 10.99.0.5|there";
        QTest::newRow("no route to the new address, on the link")
            << 39 << "10.77.6.33/255.255.255.0"
            << "|0|10.99.1.5|255.255.255.0|0.0.0.0|"
            << ""
            << "no route to 10.99.1.5, so it would not reach the device there; nothing was sent "
               "to the device. Give this computer an address in 10.99.1.0/24 on atk0 first";
        // atk0 holds 10.77.6.5/24 and 10.77.9.1/24 (without its route): one
        // more address there brings no route, so none is advised.
        QTest::newRow("a blackhole route for the new address in the facing subnet")
            << 39 << "10.77.6.34/255.255.255.0"
            << "|0|10.77.6.78|255.255.255.0|0.0.0.0|"
            << ""
            << "no route to 10.77.6.78|Give this computer";
        QTest::newRow("an address of the facing interface without its subnet's route")
            << 39 << "10.77.6.35/255.255.255.0"
            << "|0|10.77.9.50|255.255.255.0|0.0.0.0|"
            << ""
            << "10.77.9.50|Give this computer";
        // Measured: a device reporting a /16, moved within it where this
        // computer has no route. atk2 already has an address in
        // 192.168.0.0/16 (192.168.60.5/24): the text names it and its too
        // narrow subnet, and does not ask for "an address in 192.168.0.0/16".
        QTest::newRow("no route to the new address in the device's wide subnet")
            << 39 << "192.168.60.40/255.255.0.0"
            << "|0|192.168.99.5|255.255.0.0|0.0.0.0|"
            << ""
            << "192.168.60.5 on atk2 lies in 192.168.0.0/16, but its own subnet 192.168.60.0/24 "
               "does not hold 192.168.99.5|Give this computer an address in 192.168.0.0/16";
        QTest::newRow("a device on lo, moved to another interface's subnet")
            << 39 << "127.0.0.9/255.0.0.0"
            << "|0|10.77.6.60|255.255.255.0|0.0.0.0|"
            << ""
            << "by its interface atk0, not by lo|Give this computer";
        QTest::newRow("a mask with a hole") << 39 << "10.77.6.27/255.255.255.0"
                                            << "|0|10.77.6.61|255.0.255.0|0.0.0.0|"
                                            << ""
                                            << "255.0.255.0";
        // One route with two next hops (10.77.20.0/23 through 10.77.7.1 or
        // 10.77.7.2): the kernel hashes each address to one of them, and
        // "<a.b.c.LO-HI via G>" picks the first address there that the
        // kernel routes through G, so the two addresses of a move do hash
        // to different routers. Both match the one entry: the same way.
        QTest::newRow("behind a multipath route, within its subnet, the other next hop, 39")
            << 39 << "<10.77.20.10-60 via 10.77.7.1>/255.255.255.0"
            << "|0|<10.77.20.61-120 via 10.77.7.2>|255.255.255.0|0.0.0.0|"
            << "39:0|<10.77.20.61-120 via 10.77.7.2>|255.255.255.0||"
            << "";
        QTest::newRow("behind a multipath route, within its subnet, the other next hop, 27")
            << 27 << "<10.77.20.10-60 via 10.77.7.2>/255.255.255.0"
            << "<10.77.20.61-120 via 10.77.7.1>"
            << "27:0|<10.77.20.61-120 via 10.77.7.1>|255.255.255.0||"
            << "";
        QTest::newRow("behind a multipath route with a gateway, within its subnet")
            << 39 << "<10.77.20.10-60 via 10.77.7.1>/255.255.255.0/10.77.20.1"
            << "|0|<10.77.20.61-120 via 10.77.7.2>|255.255.255.0||"
            << "39:0|<10.77.20.61-120 via 10.77.7.2>|255.255.255.0||"
            << "";
        // Next hops on two interfaces (atk0's 10.77.7.1, atk2's 10.77.8.2).
        QTest::newRow("behind a multipath route over two interfaces, within its subnet")
            << 39 << "<10.77.30.10-60 via 10.77.7.1>/255.255.255.0"
            << "|0|<10.77.30.61-120 via 10.77.8.2>|255.255.255.0|0.0.0.0|"
            << "39:0|<10.77.30.61-120 via 10.77.8.2>|255.255.255.0||"
            << "";
        // Under the same entry but out of its subnet: its answers lose their way.
        QTest::newRow("behind a multipath route, out of its subnet under the same route")
            << 39 << "<10.77.20.10-60 via 10.77.7.1>/255.255.255.0"
            << "|0|<10.77.21.10-60 via 10.77.7.2>|255.255.255.0|0.0.0.0|"
            << ""
            << "through the router 10.77.7.1 or 10.77.7.2 (on atk0)";
        // 10.77.20.128/25 has a route of its own through 10.77.7.1 alone:
        // another entry, even where the present address hashes to that router.
        QTest::newRow("behind a multipath route, into a narrower route through one of its routers")
            << 39 << "<10.77.20.10-60 via 10.77.7.1>/255.255.255.0"
            << "|0|10.77.20.200|255.255.255.0|0.0.0.0|"
            << ""
            << "through the router 10.77.7.1 or 10.77.7.2 (on atk0)";
        // 10.77.6.128/25 is one entry with a next hop on atk0's link and one
        // through 10.77.7.1: both addresses hash to the link, but the kernel
        // may send the next connection to either through the router.
        QTest::newRow("on its link under a route with a router beside the link, both hashed there")
            << 39 << "<10.77.6.130-160 via ->/255.255.255.0"
            << "|0|<10.77.6.161-190 via ->|255.255.255.0|0.0.0.0|"
            << ""
            << "on the link of atk0 or through the router 10.77.7.1 (on atk0)";
        QTest::newRow("on its link, into a route with a router beside the link, hashed there")
            << 39 << "10.77.6.34/255.255.255.0"
            << "|0|<10.77.6.191-250 via ->|255.255.255.0|0.0.0.0|"
            << ""
            << "on the link of atk0 or through the router 10.77.7.1 (on atk0)";
        // Routes through a router known by its IPv6 address only (RTA_VIA):
        // 10.77.50.0/24 through fe80::1, its upper half through fe80::2, and
        // 10.77.6.96/27 (inside atk0's 10.77.6.0/24) through fe80::1.
        QTest::newRow("behind an IPv6 router, within its subnet")
            << 39 << "10.77.50.13/255.255.255.0"
            << "|0|10.77.50.23|255.255.255.0|0.0.0.0|"
            << "39:0|10.77.50.23|255.255.255.0||"
            << "";
        QTest::newRow("behind an IPv6 router, into a narrower route through another one")
            << 39 << "10.77.50.14/255.255.255.0"
            << "|0|10.77.50.200|255.255.255.0|0.0.0.0|"
            << ""
            << "through the router fe80::1 (on atk0)|0.0.0.0";
        QTest::newRow("on its link, into a route through an IPv6 router")
            << 39 << "10.77.6.35/255.255.255.0"
            << "|0|10.77.6.100|255.255.255.0|0.0.0.0|"
            << ""
            << "would reach 10.77.6.100 through the router fe80::1, not on the link of atk0";
        // One entry through fe80::1 or 10.77.7.1: the same way whichever.
        QTest::newRow("behind a multipath route with an IPv6 router, within its subnet")
            << 39 << "<10.77.51.10-60 via 10.77.7.1>/255.255.255.0"
            << "|0|<10.77.51.61-120 via ->|255.255.255.0|0.0.0.0|"
            << "39:0|<10.77.51.61-120 via ->|255.255.255.0||"
            << "";
    }
    void deviceWithoutGatewayOnRealInterfaces()
    {
        QFETCH(int, id);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, queued);
        QFETCH(QString, names);
        QString why;
        const auto links = qScopeGuard([] {
            PrivateNetwork::ip({"link", "del", "atk0"});
            PrivateNetwork::ip({"link", "del", "atk2"});
            PrivateNetwork::ip({"link", "del", "atk4"});
            PrivateNetwork::ip({"link", "del", "atk6"});
            PrivateNetwork::ip({"route", "del", "local", "10.66.0.1/32", "dev", "lo"});
            PrivateNetwork::ip({"route", "del", "unreachable", "10.99.0.0/16"});
            PrivateNetwork::ip({"route", "del", "blackhole", "10.77.6.78/32"});
        });
        const QList<QStringList> setup{
            {"link", "add", "atk0", "type", "veth", "peer", "name", "atk1"},
            {"link", "add", "atk2", "type", "veth", "peer", "name", "atk3"},
            {"link", "set", "atk0", "up"},
            {"link", "set", "atk1", "up"},
            {"link", "set", "atk2", "up"},
            {"link", "set", "atk3", "up"},
            {"addr", "add", "10.77.6.5/24", "dev", "atk0"},
            {"addr", "add", "10.77.7.5/24", "dev", "atk0"},
            {"addr", "add", "10.77.3.1/24", "dev", "atk0"},
            {"route", "add", "10.77.5.0/24", "via", "10.77.7.1", "dev", "atk0"},
            {"route", "add", "10.77.10.0/24", "via", "10.77.7.1", "dev", "atk0"},
            {"addr", "add", "10.77.4.5/25", "dev", "atk2"},
            {"addr", "add", "10.77.8.1/24", "dev", "atk2"},
            {"addr", "add", "192.168.60.5/24", "dev", "atk2"},
            {"link", "add", "atk4", "type", "veth", "peer", "name", "atk5"},
            {"link", "set", "atk4", "up"},
            {"link", "set", "atk5", "up"},
            {"addr", "add", "172.16.0.5/12", "dev", "atk4"},
            {"route", "add", "172.20.5.0/24", "via", "172.16.0.1", "dev", "atk4"},
            {"addr", "add", "10.77.12.63/24", "dev", "atk2"},
            {"route", "add", "10.78.0.0/16", "via", "10.77.7.1", "dev", "atk0"},
            {"route", "add", "10.78.0.0/24", "via", "10.77.7.1", "dev", "atk0"},
            {"route", "add", "10.77.6.77/32", "via", "10.77.7.1", "dev", "atk0"},
            {"route", "add", "local", "10.66.0.1/32", "dev", "lo"},
            {"route", "add", "unreachable", "10.99.0.0/16"},
            {"route", "add", "blackhole", "10.77.6.78/32"},
            {"addr", "add", "10.77.9.1/24", "dev", "atk0", "noprefixroute"},
            {"link", "add", "atk6", "type", "veth", "peer", "name", "atk7"},
            {"link", "set", "atk6", "up"},
            {"link", "set", "atk7", "up"},
            {"addr", "add", "10.77.14.1/32", "dev", "atk6"},
            {"route", "add", "10.77.14.0/24", "dev", "atk6"},
            {"route", "add", "10.77.20.0/23", "nexthop", "via", "10.77.7.1", "dev", "atk0",
             "nexthop", "via", "10.77.7.2", "dev", "atk0"},
            {"route", "add", "10.77.20.128/25", "via", "10.77.7.1", "dev", "atk0"},
            {"route", "add", "10.77.30.0/24", "nexthop", "via", "10.77.7.1", "dev", "atk0",
             "nexthop", "via", "10.77.8.2", "dev", "atk2"},
            {"route", "add", "10.77.6.128/25", "nexthop", "dev", "atk0", "nexthop", "via",
             "10.77.7.1", "dev", "atk0"},
            {"route", "add", "10.77.50.0/24", "via", "inet6", "fe80::1", "dev", "atk0"},
            {"route", "add", "10.77.50.128/25", "via", "inet6", "fe80::2", "dev", "atk0"},
            {"route", "add", "10.77.6.96/27", "via", "inet6", "fe80::1", "dev", "atk0"},
            {"route", "add", "10.77.51.0/24", "nexthop", "via", "inet6", "fe80::1", "dev", "atk0",
             "nexthop", "via", "10.77.7.1", "dev", "atk0"},
        };
        for (const QStringList &step : setup)
            QVERIFY2(PrivateNetwork::ip(step, &why), qPrintable(why));
        LocalNetwork::setInterfaceAddresses(std::nullopt);
        for (QString *text : {&from, &to, &queued, &names})
            QVERIFY2(pickByHash(text), qPrintable(*text));
        Command stored = storeDevice(from.section('/', 0, 0), nextMac(), 2);
        QVERIFY(stored.deviceId() != 0);
        // A third part of `from` is the device's gateway; 0.0.0.0 without one.
        const QString gateway =
            from.section('/', 2).isEmpty() ? QStringLiteral("0.0.0.0") : from.section('/', 2);
        m_db.run("UPDATE Device SET SubnetMask = ?, Gateway = ? WHERE DeviceID = ?",
                 {from.section('/', 1, 1), gateway, stored.deviceId()});
        HeldConfig processor;
        QSignalSpy refused(&processor, &EventNotifier::notifyError);
        const QString device = QString::number(stored.deviceId());
        Command command = request(id, device + "|" + to);
        const int result = processor.processRequest(command);
        if (!queued.isEmpty()) {
            QCOMPARE(result, 0);
            QCOMPARE(refused.size(), 0);
            QTRY_COMPARE(HeldWorkers::startedCommands().size(), 1);
            const Command sent = HeldWorkers::startedCommands().constFirst();
            QCOMPARE(QStringLiteral("%1:%2").arg(sent.commandId()).arg(sent.arguments()), queued);
        } else {
            QCOMPARE(result, id == 27 ? 0 : 451);
            QCOMPARE(refused.size(), 1);
            const QString text = refused.at(0).at(0).value<Command>().errorInfo().description();
            QVERIFY2(text.contains(names.section('|', 0, 0)), qPrintable(text));
            QVERIFY2(names.section('|', 1).isEmpty() || !text.contains(names.section('|', 1)),
                     qPrintable(text));
            QVERIFY2(!text.contains("subnet ,") && !text.contains("address in  first") &&
                         !text.contains("0.0.0.0/0"),
                     qPrintable(text));
            // Set IP Range keeps its error row and flag; a refused 39 marks
            // nothing failed.
            QCOMPARE(errorRows(stored.deviceId()), id == 27 ? 1 : 0);
            QCOMPARE(column("IsOtherSettingsFailed", stored.deviceId()).toInt(), id == 27 ? 1 : 0);
            QCOMPARE(column("DeviceStatusID", stored.deviceId()).toInt(), 2);
            QTest::qWait(100);
            QCOMPARE(HeldWorkers::startedCommands().size(), 0);
        }
        finishAll(processor);
    }

    // Without the template the rename uses the string table's text.
    void renameWithoutTemplate()
    {
        const QString path = m_db.directory() + "/Template/setFriendlyName.lua";
        QVERIFY(QFile::rename(path, path + ".away"));
        HeldConfig processor;
        const Command stored = device();
        Command command =
            request(39, QString::number(stored.deviceId()) + "|Hall \"2\"|0|" +
                            stored.deviceRecord().deviceInfo().ipAddress() + "|255.0.0.0|...|");
        const int result = processor.processRequest(command);
        QVERIFY(QFile::rename(path + ".away", path));
        QCOMPARE(result, 0);
        QTRY_COMPARE(HeldWorkers::startedCommands().size(), 1);
        QCOMPARE(HeldWorkers::startedCommands().constFirst().arguments(),
                 QString("setFriendlyName(\"Hall \\\"2\\\"\")|Hall \"2\""));
        finishAll(processor);
    }

    // What the results slot stores of a worker's outcome.
    void results_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("arguments");
        QTest::addColumn<QString>("result");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("stored"); // status stored
        QTest::addColumn<bool>("refresh");
        QTest::addColumn<QString>("expect"); // column=value, ";"-joined
        QTest::newRow("restart, moved") << 41 << ""
                                        << "10.77.5.9" << 2 << 2 << false << "IPAddress=10.77.5.9";
        // Read back at the address the neighbour table gives the device's MAC
        // address: its own settings.
        QTest::newRow("dhcp switched")
            << 24 << "1"
            << "1|2|10.0.0.1|10.0.0.2|10.77.5.254|255.255.255.0|80|10.77.5.31" << 2 << 6 << true
            << "DHCPMode=1;DNSServer=10.0.0.1,10.0.0.2;Gateway=10.77.5.254;"
               "SubnetMask=255.255.255.0;PortNo=80;IPAddress=10.77.5.31";
        // Read back at the stored address, where the MAC address was not seen:
        // whoever answers there may be another device; the refresh decides.
        QTest::newRow("dhcp switched, read at the stored address")
            << 24 << "1"
            << "1|2|10.0.0.1|10.0.0.2|10.77.5.254|255.255.255.0|80" << 2 << 6 << true
            << "DHCPMode=0;DNSServer=10.0.0.53;Gateway=127.0.0.1;SubnetMask=255.0.0.0;"
               "PortNo=49152";
        QTest::newRow("factory reset, read at the stored address")
            << 42 << "1"
            << "1|3|10.0.0.1" << 2 << 6 << true << "DHCPMode=0;DNSServer=10.0.0.53";
        QTest::newRow("static, interface failed")
            << 39 << "0|10.77.5.20|255.255.0.0|10.77.5.1|10.0.0.9"
            << "0|1|0" << 2 << 6 << true
            << "DHCPMode=0;SubnetMask=255.0.0.0;Gateway=10.77.5.1;DNSServer=10.0.0.9";
        QTest::newRow("renamed") << 37 << "setFriendlyName(\"x|y\")|Hall"
                                 << "" << 2 << 6 << true << "DeviceName=Hall";
        QTest::newRow("login refused") << 64 << "u|p"
                                       << "" << 5 << 5 << false << "IsOtherSettingsFailed=1";
        QTest::newRow("failed") << 42 << "1"
                                << "" << 4 << 4 << false << "IsDeviceConfigureFailed=1;DHCPMode=0";
    }
    void results()
    {
        QFETCH(int, id);
        QFETCH(QString, arguments);
        QFETCH(QString, result);
        QFETCH(int, status);
        QFETCH(int, stored);
        QFETCH(bool, refresh);
        QFETCH(QString, expect);
        const Command target = device(6);
        HeldConfig processor;
        QSignalSpy refreshSpy(&processor, &RefreshSource::notifyRefresh);
        QSignalSpy event(&processor, &EventNotifier::notifyEvent);
        HeldWorkers::released = true;
        HeldWorkers::outcome = [=](Command &command) {
            command.setArguments(arguments);
            command.setResult(result);
            command.setDeviceStatus(status);
            if (status != 2)
                command.setError(1, ModuleType::DeviceCommunication, "refused");
        };
        Command job = target;
        job.setCommandId(id);
        processor.addToQueue(job);
        emit processor.queueFilled();
        finishAll(processor);
        QTRY_COMPARE(event.size(), 1);
        const int deviceId = target.deviceId();
        QCOMPARE(column("DeviceStatusID", deviceId).toInt(), stored);
        QCOMPARE(refreshSpy.size(), refresh ? 1 : 0);
        QCOMPARE(errorRows(deviceId), status == 2 ? 0 : 1);
        for (const QString &pair : expect.split(';')) {
            const QString name = pair.section('=', 0, 0);
            QCOMPARE(column(name.toLatin1().constData(), deviceId).toString(),
                     pair.section('=', 1));
        }
    }

    // A store the database refuses: its code in notifyError, one row, and the
    // device not marked offline.
    void resultStoreRefused()
    {
        const Command target = device(6);
        const int id = target.deviceId();
        HeldConfig processor;
        QSignalSpy error(&processor, &EventNotifier::notifyError);
        QSignalSpy event(&processor, &EventNotifier::notifyEvent);
        HeldWorkers::released = true;
        HeldWorkers::outcome = [](Command &command) { command.setDeviceStatus(2); };
        m_db.run(QStringLiteral("CREATE TRIGGER refuse_%1 BEFORE UPDATE ON Device "
                                "WHEN OLD.DeviceID = %1 BEGIN SELECT RAISE(ABORT, 'refused'); END")
                     .arg(id));
        Command job = target;
        job.setCommandId(41);
        processor.addToQueue(job);
        emit processor.queueFilled();
        finishAll(processor);
        QTRY_COMPARE(error.size(), 1);
        m_db.run(QStringLiteral("DROP TRIGGER refuse_%1").arg(id));
        QCOMPARE(error.constFirst().constFirst().value<Command>().errorInfo().code(), 502);
        QCOMPARE(event.size(), 0);
        QCOMPARE(errorRows(id), 1);
        QCOMPARE(column("DeviceStatusID", id).toInt(), 6);
        QCOMPARE(column("IsOffline", id).toInt(), 0);
    }

    // Real workers: a login the device accepts, one it refuses, and a device
    // that refuses the connection but answers echo.
    void realWorkers_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("arguments"); // after the id
        QTest::addColumn<int>("id");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("rows");
        QTest::addColumn<bool>("refresh");
        QTest::newRow("login accepted") << "127.0.0.2"
                                        << "|installer|right" << 64 << 6 << 0 << true;
        QTest::newRow("login refused") << "127.0.0.2"
                                       << "|installer|wrong" << 64 << 5 << 1 << false;
        QTest::newRow("refused, answers echo") << "127.0.0.9"
                                               << "" << 41 << 4 << 1 << false;
    }
    void realWorkers()
    {
        QFETCH(QString, address);
        QFETCH(QString, arguments);
        QFETCH(int, id);
        QFETCH(int, status);
        QFETCH(int, rows);
        QFETCH(bool, refresh);
        const Command target = storeDevice(address, nextMac(), 2);
        DeviceConfigProcessor processor;
        QSignalSpy refreshSpy(&processor, &RefreshSource::notifyRefresh);
        Command command = request(id, QString::number(target.deviceId()) + arguments);
        QCOMPARE(processor.processRequest(command), 0);
        QTRY_VERIFY_WITH_TIMEOUT(processor.runningCount() == 0 && processor.queuedCount() == 0,
                                 60000);
        QCOMPARE(column("DeviceStatusID", target.deviceId()).toInt(), status);
        QCOMPARE(errorRows(target.deviceId()), rows);
        QCOMPARE(refreshSpy.size(), refresh ? 1 : 0);
        if (status == 4) {
            QCOMPARE(errorRows(target.deviceId(), "Device details are not accessible"), 1);
            QCOMPARE(column("IsDeviceConfigureFailed", target.deviceId()).toInt(), 1);
        }
    }

    // A device that reports "no gateway" as 0.0.0.0, its settings stored as
    // the read gives them, on this computer's link (its own namespace, this
    // computer 10.77.40.1/24 on ovxp0): it takes a new address by Set IP
    // Range (27) and by the panel's settings with the gateway field as
    // filled (39), also when it applies it at once; the 0.0.0.0 never goes
    // back to it. Moved where this computer would not reach it, or (39) onto
    // an address another host on its link holds, it is refused: it hears
    // nothing and is not marked failed.
    void deviceReportingNoGatewayTakesANewAddress_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("mask");    // for 39; 27 keeps the device's 255.255.255.0
        QTest::addColumn<QString>("apply");   // the device's interface_apply
        QTest::addColumn<QString>("refusal"); // what the refusal says; empty: it moves
        QTest::newRow("set IP range") << 27 << "10.77.40.7"
                                      << ""
                                      << "reboot"
                                      << "";
        QTest::newRow("settings, gateway as filled") << 39 << "10.77.40.8"
                                                     << "255.255.255.0"
                                                     << "reboot"
                                                     << "";
        QTest::newRow("settings, applied at once") << 39 << "10.77.40.9"
                                                   << "255.255.255.0"
                                                   << "now"
                                                   << "";
        QTest::newRow("set IP range, out of reach")
            << 27 << "10.77.9.10"
            << ""
            << "reboot"
            << "it would answer on that link only inside the subnet 10.77.9.0/24";
        QTest::newRow("settings, out of reach")
            << 39 << "10.77.9.11"
            << "255.255.255.0"
            << "reboot"
            << "it would answer on that link only inside the subnet 10.77.9.0/24";
        QTest::newRow("settings, a narrower subnet without this computer")
            << 39 << "10.77.40.130"
            << "255.255.255.128"
            << "reboot"
            << "Give this computer an address in 10.77.40.128/25 on ovxp0";
        // Another host holds the address: it answers the echo request, or
        // only ARP.
        QTest::newRow("settings, a host answers there")
            << 39 << "10.77.40.22"
            << "255.255.255.0"
            << "reboot"
            << "10.77.40.22 is in use: this computer's neighbour table gives it to "
               "02:00:00:00:50:22";
        QTest::newRow("settings, a host silent to echo holds it")
            << 39 << "10.77.40.21"
            << "255.255.255.0"
            << "reboot"
            << "10.77.40.21 is in use: this computer's neighbour table gives it to "
               "02:00:00:00:50:21, not to this device (02:00:00:00:40:06)";
    }
    void deviceReportingNoGatewayTakesANewAddress()
    {
        QFETCH(int, id);
        QFETCH(QString, to);
        QFETCH(QString, mask);
        QFETCH(QString, apply);
        QFETCH(QString, refusal);
        if (!m_noLinkedCamera.isEmpty())
            SKIP_WITHOUT_NETWORK(m_noLinkedCamera);
        LinkedCamera linked;
        SimulatedDevice &camera = linked.camera;
        QString why;
        const QString from = QStringLiteral("10.77.40.6");
        QVERIFY2(linked.start("ovxp", "ovxp0", "10.77.40.1/24", from, 24, "02:00:00:00:40:06",
                              {"username=\"installer\"", "password=\"right\"",
                               "gateway=\"0.0.0.0\"", "interface_apply=\"" + apply + "\""},
                              &why),
                 qPrintable(why));
        QVERIFY2(
            linked.addNeighbour("ovxp-echo", "10.77.40.22/24", "02:00:00:00:50:22", true, &why) &&
                linked.addNeighbour("ovxp-arp", "10.77.40.21/24", "02:00:00:00:50:21", false, &why),
            qPrintable(why));
        m_db.run("DELETE FROM Device WHERE IPAddress LIKE '10.77.40.%'");
        Command target = storeDevice(from, "02:00:00:00:40:06", 2);
        Command login = target;
        login.setArguments("installer|right");
        QCOMPARE(DatabaseController().updateDeviceCredentials(login), 0);
        QCOMPARE(DatabaseController().getDevice(target), 0);
        const int status = target.deviceRecord().status();
        QVERIFY(WebServiceRequestHandler().getNetworkSettings(&target));
        const NetworkSettingsText read = NetworkSettingsText::read(target.result(), QString());
        QCOMPARE(read.gateway, QStringLiteral("0.0.0.0"));
        DatabaseController().updateDeviceWith(target, [&](DeviceRecord &record) {
            DeviceInfo info = record.deviceInfo();
            info.setDhcpMode(read.dhcpFlag.toInt());
            info.setSubnetMask(read.subnetMask);
            info.setGateway(read.gateway);
            info.setDnsServer(QString());
            record.setDeviceInfo(info);
        });
        camera.mark();

        DeviceConfigProcessor processor;
        QSignalSpy refused(&processor, &EventNotifier::notifyError);
        const QString device = QString::number(target.deviceId());
        Command command = request(id, id == 27 ? device + "|" + to
                                               : device + "||0|" + to + "|" + mask + "|0.0.0.0|");
        // The rule refuses at once; a holder of the address is found by the
        // worker, off the GUI thread.
        const bool ruleRefuses = !refusal.isEmpty() && !refusal.contains("in use");
        QCOMPARE(processor.processRequest(command), ruleRefuses && id == 39 ? 451 : 0);
        QTRY_VERIFY_WITH_TIMEOUT(processor.runningCount() == 0 && processor.queuedCount() == 0,
                                 60000);
        if (!refusal.isEmpty()) {
            QString said;
            for (const QList<QVariant> &signal : std::as_const(refused))
                said += signal.at(0).value<Command>().errorInfo().description();
            if (said.isEmpty()) // the worker's refusal goes to the Error Report
                said = m_db.value("SELECT Description FROM ErrorEventLog WHERE DeviceId = ?",
                                  {target.deviceId()})
                           .toString();
            QVERIFY2(said.contains(refusal), qPrintable(said));
            // Set IP Range keeps its error row and flag; 39 marks nothing.
            QCOMPARE(column("IsOtherSettingsFailed", target.deviceId()).toInt(), id == 27 ? 1 : 0);
            QCOMPARE(column("IsDeviceConfigureFailed", target.deviceId()).toInt(), 0);
            const QStringList operations = operationsOf(camera);
            QVERIFY2(!operations.contains("SetNetworkInterfaces") &&
                         !operations.contains("SystemReboot"),
                     qPrintable(operations.join(',')));
            QCOMPARE(column("IPAddress", target.deviceId()).toString(), from);
            // As it was when the request refused it, or online after its
            // worker's refusal (not read again: nothing was sent); neither
            // offline, failed nor busy.
            const int after = column("DeviceStatusID", target.deviceId()).toInt();
            QVERIFY2(after == status || after == DeviceStatus::Online,
                     qPrintable(QString::number(after)));
            return;
        }
        QCOMPARE(refused.size(), 0);
        QStringList operations;
        for (const QJsonObject &entry : camera.log()) {
            operations << entry.value("operation").toString();
            QVERIFY2(!entry.value("body").toString().contains("0.0.0.0"),
                     qPrintable(entry.value("body").toString()));
        }
        QVERIFY2(operations.contains("SetNetworkInterfaces"), qPrintable(operations.join(',')));
        if (apply == "now") {
            // It took the address at once and stays in reach there; the
            // reboot then went to its old address, where nothing answers, so
            // the change is reported as failed (as the network change does).
            // A whole second per echo, a few of them: the probe of the new
            // address may have left this computer's ARP for it between
            // retries.
            Timing::setInstance(nullptr);
            bool silent = true;
            for (int attempt = 0; attempt < 4 && silent; ++attempt)
                silent = IcmpPing::ping(to);
            Timing::setInstance(m_fast);
            // Whether the reboot still reached it depends on how soon after
            // its answer the device let go of its old address; either way it
            // must be in reach at the new one.
            QVERIFY2(!silent, "the device does not answer at its new address");
            return;
        }
        QCOMPARE(errorRows(target.deviceId()), 0);
        QVERIFY2(!operations.contains("SetNetworkDefaultGateway"),
                 qPrintable(operations.join(',')));
        QCOMPARE(column("IPAddress", target.deviceId()).toString(), to);
        QCOMPARE(column("Gateway", target.deviceId()).toString(), QStringLiteral("0.0.0.0"));
    }

    // The probe of a single-device move's new address, as the worker makes
    // it, against hosts on the device's link: another host that answers
    // (echo, or ARP since the probe began), or whose entry the kernel holds
    // as confirmed (REACHABLE: no fresh ARP request goes out, so a host that
    // answers ARP only is seen at a second Save too; one that has just left
    // looks the same), holds the address; an aged (STALE) entry of a host
    // that has gone, and the device's own second address, do not.
    void probeOfTheNewAddress_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("before"); // done to this computer's entry first
        QTest::addColumn<QString>("holder"); // what the refusal says; empty: free
        QTest::newRow("a host answers echo") << "10.77.42.22"
                                             << ""
                                             << "10.77.42.22 is in use";
        QTest::newRow("a host answers ARP only")
            << "10.77.42.21"
            << ""
            << "gives it to 02:00:00:00:42:21, not to this device";
        QTest::newRow("a host answers ARP only, confirmed a moment before (a second Save)")
            << "10.77.42.21"
            << "confirm"
            << "gives it to 02:00:00:00:42:21, not to this device";
        QTest::newRow("nobody there") << "10.77.42.99"
                                      << ""
                                      << "";
        QTest::newRow("a host that has left, its entry still confirmed")
            << "10.77.42.23"
            << ""
            << "If that host has just left, try again in a minute";
        QTest::newRow("a host that has left, its entry aged") << "10.77.42.23"
                                                              << "stale"
                                                              << "";
        // This computer sends to the pinned MAC whoever holds the address.
        QTest::newRow("an entry pinned to another MAC")
            << "10.77.42.70"
            << "pin 02:00:00:00:42:70"
            << "gives it to 02:00:00:00:42:70, not to this device";
        QTest::newRow("an entry pinned to the device's own MAC") << "10.77.42.71"
                                                                 << "pin 02:00:00:00:42:20"
                                                                 << "";
        // An entry left from the device (a move back, a failed move) for an
        // address another host holds now: the kernel asks the device's MAC
        // alone until the probe makes it ask the whole link.
        QTest::newRow("an old entry naming the device, another host there now")
            << "10.77.42.22"
            << "old 02:00:00:00:42:20"
            << "10.77.42.22 is in use";
        QTest::newRow("an old entry naming the device, a host answering ARP only there now")
            << "10.77.42.21"
            << "old 02:00:00:00:42:20"
            << "10.77.42.21 is in use";
        QTest::newRow("a second address of the device itself") << "10.77.42.24"
                                                               << ""
                                                               << "";
        // No raw socket and no ping program: nothing can be probed, whether
        // a host is there or not, and the refusal says so.
        QTest::newRow("nobody there, this computer cannot probe")
            << "10.77.42.99"
            << "no probe"
            << "This computer could not probe whether 10.77.42.99 is free";
        QTest::newRow("a host answers echo, this computer cannot probe")
            << "10.77.42.22"
            << "no probe"
            << "This computer could not probe whether 10.77.42.22 is free";
    }
    void probeOfTheNewAddress()
    {
        QFETCH(QString, address);
        QFETCH(QString, before);
        QFETCH(QString, holder);
        if (!m_noLinkedCamera.isEmpty())
            SKIP_WITHOUT_NETWORK(m_noLinkedCamera);
        LinkedCamera linked;
        QString why;
        const QString mac = QStringLiteral("02:00:00:00:42:20");
        QVERIFY2(linked.start("ovxq", "ovxq0", "10.77.42.1/24", "10.77.42.20", 24, mac,
                              {"username=\"installer\"", "password=\"right\""}, &why) &&
                     linked.addNeighbour("ovxq-echo", "10.77.42.22/24", "02:00:00:00:42:22", true,
                                         &why) &&
                     linked.addNeighbour("ovxq-arp", "10.77.42.21/24", "02:00:00:00:42:21", false,
                                         &why) &&
                     linked.addNeighbour("ovxq-gone", "10.77.42.23/24", "02:00:00:00:42:23", true,
                                         &why) &&
                     linked.run({"ip", "addr", "add", "10.77.42.24/24", "dev", "eth0"}, &why),
                 qPrintable(why));
        Timing::setInstance(nullptr); // the kernel's own pace for echo and ARP
        const auto fast = qScopeGuard([this] { Timing::setInstance(m_fast); });
        // The host at .23 answered once, then left: this computer's entry for
        // it stays complete for a while.
        QVERIFY(!IcmpPing::ping("10.77.42.23"));
        QVERIFY2(PrivateNetwork::ip({"-n", "ovxq-gone", "addr", "flush", "dev", "nb0"}, &why),
                 qPrintable(why));
        if (before == "confirm") {
            // Asked (and answered by ARP) well before the probe begins, as a
            // first probe a moment ago does.
            QVERIFY(IcmpPing::ping(address));
            QTest::qWait(1500);
        } else if (before.startsWith("pin ")) {
            QVERIFY2(PrivateNetwork::ip({"neigh", "replace", address, "lladdr", before.mid(4),
                                         "nud", "permanent", "dev", "ovxq0"},
                                        &why),
                     qPrintable(why));
        } else if (before.startsWith("old ")) {
            QVERIFY2(PrivateNetwork::ip({"neigh", "replace", address, "lladdr", before.mid(4),
                                         "nud", "stale", "dev", "ovxq0"},
                                        &why),
                     qPrintable(why));
        } else if (before == "stale") {
            QVERIFY2(PrivateNetwork::ip({"neigh", "change", address, "lladdr", "02:00:00:00:42:23",
                                         "nud", "stale", "dev", "ovxq0"},
                                        &why),
                     qPrintable(why));
        }
        QTest::qWait(300);
        const QByteArray path = qgetenv("PATH");
        const auto probeAgain = qScopeGuard([&path] {
            IcmpPing::setRawSocketsAllowed(true);
            qputenv("PATH", path);
        });
        if (before == "no probe") {
            IcmpPing::setRawSocketsAllowed(false);
            qputenv("PATH", "/nonexistent");
        }
        struct Probe : DeviceWorker
        {
            using DeviceWorker::newAddressHolder;
        };
        Probe probe;
        DeviceInfo info;
        info.setIpAddress("10.77.42.20");
        info.setMacAddress(mac);
        DeviceRecord record;
        record.setDeviceInfo(info);
        Command move = request(39, QString());
        move.setDeviceRecord(record);
        move.setArguments("0|" + address + "|255.255.255.0||");
        probe.setCommand(move);
        int code = ErrorCode::AddressInUse;
        const QString said = probe.newAddressHolder(&code);
        if (holder.isEmpty())
            QVERIFY2(said.isEmpty(), qPrintable(said));
        else
            QVERIFY2(said.contains(holder), qPrintable(said));
        QCOMPARE(code,
                 int(before == "no probe" ? ErrorCode::ProbeUnavailable : ErrorCode::AddressInUse));
    }

    // A move the probe refuses leaves no trace of a change: no activity row
    // says the address changed, and the panel hears of it (notifyError) as
    // of every other refusal of a Save.
    void probeRefusalLeavesNoTrace()
    {
        if (!m_noLinkedCamera.isEmpty())
            SKIP_WITHOUT_NETWORK(m_noLinkedCamera);
        LinkedCamera linked;
        QString why;
        const QString mac = nextMac();
        QVERIFY2(
            linked.start(
                "ovxr", "ovxr0", "10.77.41.1/24", "10.77.41.20", 24, mac,
                {"username=\"installer\"", "password=\"right\"", "gateway=\"10.77.41.254\""},
                &why) &&
                linked.addNeighbour("ovxr-echo", "10.77.41.22/24", "02:00:00:00:41:22", true, &why),
            qPrintable(why));
        Command target = storeLinked(linked, "10.77.41.20", mac, "10.77.41.254");
        DeviceConfigProcessor processor;
        QSignalSpy told(&processor, &EventNotifier::notifyError);
        Command command =
            request(39, QString::number(target.deviceId()) + "||0|10.77.41.22|255.255.255.0||");
        QCOMPARE(processor.processRequest(command), 0);
        QTRY_VERIFY_WITH_TIMEOUT(processor.runningCount() == 0 && processor.queuedCount() == 0,
                                 60000);
        const QStringList operations = operationsOf(linked.camera);
        QVERIFY2(!operations.contains("SetNetworkInterfaces"), qPrintable(operations.join(',')));
        QCOMPARE(m_db.count("SELECT COUNT(*) FROM ActivityEventLog WHERE DeviceID = ? AND "
                            "Description LIKE '%10.77.41.22%'",
                            {target.deviceId()}),
                 0);
        QCOMPARE(told.size(), 1);
        const Command refusal = told.at(0).at(0).value<Command>();
        QCOMPARE(refusal.errorInfo().code(), int(ErrorCode::AddressInUse));
        QVERIFY2(refusal.errorInfo().description().contains("10.77.41.22 is in use"),
                 qPrintable(refusal.errorInfo().description()));
        QCOMPARE(column("IPAddress", target.deviceId()).toString(), QStringLiteral("10.77.41.20"));
        // Online and unmarked, with one error row, as every refusal of a Save
        // by its worker.
        QVERIFY(workRefusedBeforeSend(refusal));
        QCOMPARE(column("DeviceStatusID", target.deviceId()).toInt(), 2);
        QCOMPARE(column("IsDeviceConfigureFailed", target.deviceId()).toInt(), 0);
        QCOMPARE(column("IsOtherSettingsFailed", target.deviceId()).toInt(), 0);
        QCOMPARE(errorRows(target.deviceId()), 1);
    }

    // The move rule is made again by the worker right before it sends: after
    // its probe for a single-device move (a second or more after the Save),
    // after its wait in the queue for a Set IP Range move (held here until
    // the address is gone). This computer's address in the new subnet, which
    // let the move pass when the request was processed, goes away meanwhile.
    // Nothing is sent, and the refusal is the rule's (456), the work named
    // refused. A Save's marks nothing and reaches the panel as the probe's;
    // a Set IP Range move's is its refusal by the processor: an error row,
    // the other-settings mark, the device online, and the window's count
    // line.
    void moveCheckedAgainBeforeTheSend_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("to");
        QTest::newRow("a Save") << 39 << "||0|10.77.48.37|255.255.255.0||";
        QTest::newRow("set IP range") << 27 << "|10.77.48.37";
    }
    void moveCheckedAgainBeforeTheSend()
    {
        QFETCH(int, id);
        QFETCH(QString, to);
        if (!m_noLinkedCamera.isEmpty())
            SKIP_WITHOUT_NETWORK(m_noLinkedCamera);
        LinkedCamera linked;
        QString why;
        const QString mac = nextMac();
        QVERIFY2(
            linked.start("ovxs", "ovxs0", "10.77.47.1/24", "10.77.47.20", 24, mac,
                         {"username=\"installer\"", "password=\"right\"", "gateway=\"0.0.0.0\""},
                         &why) &&
                PrivateNetwork::ip({"addr", "add", "10.77.48.1/24", "dev", "ovxs0"}, &why),
            qPrintable(why));
        Command target = storeLinked(linked, "10.77.47.20", mac, "0.0.0.0");
        DeviceConfigProcessor processor;
        QSignalSpy told(&processor, &EventNotifier::notifyError);
        Command command = request(id, QString::number(target.deviceId()) + to);
        // A Set IP Range move waits in the queue until it is let go.
        processor.blockSignals(id == 27);
        QCOMPARE(processor.processRequest(command), 0);
        processor.blockSignals(false);
        QVERIFY2(PrivateNetwork::ip({"addr", "del", "10.77.48.1/24", "dev", "ovxs0"}, &why),
                 qPrintable(why));
        if (id == 27) {
            QCOMPARE(processor.queuedCount(), 1);
            emit processor.queueFilled();
        }
        QTRY_VERIFY_WITH_TIMEOUT(processor.runningCount() == 0 && processor.queuedCount() == 0,
                                 60000);
        const QStringList operations = operationsOf(linked.camera);
        QVERIFY2(!operations.contains("SetNetworkInterfaces") &&
                     !operations.contains("SystemReboot"),
                 qPrintable(operations.join(',')));
        QCOMPARE(told.size(), 1);
        const Command refusal = told.at(0).at(0).value<Command>();
        QVERIFY2(refusal.errorInfo().description().contains("10.77.48.37"),
                 qPrintable(refusal.errorInfo().description()));
        QCOMPARE(errorRows(target.deviceId(), "%10.77.48.37%"), 1);
        QCOMPARE(column("IPAddress", target.deviceId()).toString(), QStringLiteral("10.77.47.20"));
        QCOMPARE(column("IsDeviceConfigureFailed", target.deviceId()).toInt(), 0);
        QCOMPARE(activityRows("%10.77.48.37%"), 0);
        QCOMPARE(refusal.errorInfo().code(), int(ErrorCode::MoveRefused));
        QVERIFY(workRefusedBeforeSend(refusal));
        QCOMPARE(column("DeviceStatusID", target.deviceId()).toInt(), 2);
        QCOMPARE(column("IsOtherSettingsFailed", target.deviceId()).toInt(), id == 27 ? 1 : 0);
    }

    // A device behind a router namespace (this computer 10.77.60.5/24, the
    // router 10.77.60.1 and 10.77.61.1/24 on the device's link; this
    // computer routes 10.77.61.0/24 and 10.77.62.0/24 through it), with and
    // without address translation. Without a gateway the device answers only
    // because the router translates; with one, through it. It moves only
    // where its way there and back stays the same; the translated in-subnet
    // move comes back.
    void deviceBehindARouter_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<bool>("translate");
        QTest::addColumn<QString>("gateway"); // the device's
        QTest::addColumn<QString>("to");      // 27: the address; 39: the panel's fields
        QTest::addColumn<QString>("sent");    // the operation the device gets; empty: refused
        QTest::addColumn<QString>("refusal");
        // the address stored once it answers there; for a refusal, another
        // holder of the typed gateway ("device:" a project row, "own:" an
        // address of this computer, "itself:" the device's present address)
        QTest::addColumn<QString>("back");
        QTest::newRow("translated, no gateway, within its subnet, 39")
            << 39 << true << "0.0.0.0"
            << "|0|10.77.61.7|255.255.255.0|0.0.0.0|"
            << "SetNetworkInterfaces"
            << ""
            << "10.77.61.7";
        QTest::newRow("translated, no gateway, within its subnet, set IP range")
            << 27 << true << "0.0.0.0"
            << "10.77.61.8"
            << "SetNetworkInterfaces"
            << ""
            << "10.77.61.8";
        QTest::newRow("translated, no gateway, to another routed subnet with a gateway typed")
            << 39 << true << "0.0.0.0"
            << "|0|10.77.62.7|255.255.255.0|10.77.62.1|"
            << ""
            << "through the router 10.77.60.1 (on ovxup0)"
            << "";
        QTest::newRow("with a gateway, within its subnet") << 39 << false << "10.77.61.1"
                                                           << "|0|10.77.61.9|255.255.255.0||"
                                                           << "SetNetworkInterfaces"
                                                           << ""
                                                           << "";
        QTest::newRow("with a gateway, a narrower subnet and a new gateway")
            << 39 << false << "10.77.61.1"
            << "|0|10.77.61.130|255.255.255.128|10.77.61.129|"
            << ""
            << "If 10.77.61.129 is the router that carries this computer's traffic to the "
               "device, save it alone first: it is sent only when it answers."
            << "";
        // Its answers pass its gateway: a new one goes out only when it
        // answers echo (the router's second address 10.77.61.253 does,
        // nothing is at 10.77.61.129), and the device comes back through it.
        QTest::newRow("with a gateway, the gateway alone, to an address that answers")
            << 39 << false << "10.77.61.1"
            << "|0|10.77.61.6|255.255.255.0|10.77.61.253|"
            << "SetNetworkDefaultGateway"
            << ""
            << "10.77.61.6";
        QTest::newRow("with a gateway, the gateway alone, to a silent address")
            << 39 << false << "10.77.61.1"
            << "|0|10.77.61.6|255.255.255.0|10.77.61.129|"
            << ""
            << "Nothing answers at 10.77.61.129, so this computer cannot tell that it would pass "
               "the device's answers back; nothing was sent to the device."
            << "";
        QTest::newRow("with a gateway, a new address and a silent gateway")
            << 39 << false << "10.77.61.1"
            << "|0|10.77.61.9|255.255.255.0|10.77.61.129|"
            << ""
            << "Nothing answers at 10.77.61.129"
            << "";
        // Echo answered, but by a host this computer knows to carry nothing:
        // another camera of the project (the router's second address stands
        // for it), and an address of this computer that its own loopback
        // answers.
        QTest::newRow("with a gateway, the gateway alone, to another device of the project")
            << 39 << false << "10.77.61.1"
            << "|0|10.77.61.6|255.255.255.0|10.77.61.253|"
            << ""
            << "10.77.61.253 is held by a host this computer knows"
            << "device:10.77.61.253";
        QTest::newRow("with a gateway, the gateway alone, to an address of this computer")
            << 39 << false << "10.77.61.1"
            << "|0|10.77.61.6|255.255.255.0|10.77.61.250|"
            << ""
            << "10.77.61.250 is held by a host this computer knows"
            << "own:10.77.61.250";
        // Measured: the device answered the echo at the address it was
        // leaving, got the move and the gateway, and was lost.
        QTest::newRow("with a gateway, a new address, its present address as gateway")
            << 39 << false << "10.77.61.1"
            << "|0|10.77.61.9|255.255.255.0|10.77.61.6|"
            << ""
            << "10.77.61.6 is the device's present address, which it leaves"
            << "itself:10.77.61.6";
    }
    void deviceBehindARouter()
    {
        QFETCH(int, id);
        QFETCH(bool, translate);
        QFETCH(QString, gateway);
        QFETCH(QString, to);
        QFETCH(QString, sent);
        QFETCH(QString, refusal);
        QFETCH(QString, back);
        if (!m_noLinkedCamera.isEmpty())
            SKIP_WITHOUT_NETWORK(m_noLinkedCamera);
        QString why;
        const auto router = qScopeGuard([] { LinkedCamera::removeRouter("ovxrt"); });
        QVERIFY2(
            LinkedCamera::makeRouter("ovxrt", "10.77.60.1/24", "10.77.60.5/24", translate, &why),
            qPrintable(why));
        for (const char *subnet : {"10.77.61.0/24", "10.77.62.0/24"})
            QVERIFY2(PrivateNetwork::ip({"route", "add", subnet, "via", "10.77.60.1"}, &why),
                     qPrintable(why));
        LinkedCamera linked;
        SimulatedDevice &camera = linked.camera;
        const QString from = QStringLiteral("10.77.61.6");
        const QString mac = nextMac();
        QVERIFY2(linked.startBehind("ovxrt", "ovxrc", "down0", "10.77.61.1/24", from, 24, mac,
                                    {"username=\"installer\"", "password=\"right\"",
                                     "gateway=\"" + gateway + "\""},
                                    &why),
                 qPrintable(why));
        // Its way out through its gateway (replaced: the simulated device
        // may have set it from its settings already).
        if (gateway != "0.0.0.0")
            QVERIFY2(linked.run({"ip", "route", "replace", "default", "via", gateway}, &why),
                     qPrintable(why));
        // A second address of the router on the device's link.
        QVERIFY2(PrivateNetwork::ip(
                     {"-n", "ovxrt", "addr", "add", "10.77.61.253/24", "dev", "down0"}, &why),
                 qPrintable(why));
        // The gateway probe's echo waits as long as it may across the router
        // (it ends at the answer); every other wait stays fast.
        struct GatewayEchoAtItsPace : ScaledTiming
        {
            using ScaledTiming::ScaledTiming;
            int milliseconds(int nominalMs) const override
            {
                return nominalMs == DeviceWorker::GatewayEchoWaitMs
                           ? nominalMs
                           : ScaledTiming::milliseconds(nominalMs);
            }
        };
        Timing::setInstance(std::make_shared<GatewayEchoAtItsPace>(0.01));
        const auto fast = qScopeGuard([this] { Timing::setInstance(m_fast); });
        const EchoLog echoes;
        m_db.run("DELETE FROM Device WHERE IPAddress LIKE '10.77.61.%'");
        Command target = storeDevice(from, mac, 2);
        const QString holder = sent.isEmpty() ? back.section(':', 1) : QString();
        if (back.startsWith("device:"))
            storeDevice(holder, nextMac(), 2);
        if (back.startsWith("own:"))
            QVERIFY2(PrivateNetwork::ip({"addr", "add", holder + "/32", "dev", "lo"}, &why),
                     qPrintable(why));
        const auto ownGone = qScopeGuard([&] {
            if (back.startsWith("own:"))
                PrivateNetwork::ip({"addr", "del", holder + "/32", "dev", "lo"});
        });
        Command login = target;
        login.setArguments("installer|right");
        QCOMPARE(DatabaseController().updateDeviceCredentials(login), 0);
        QCOMPARE(DatabaseController().getDevice(target), 0);
        QVERIFY2(WebServiceRequestHandler().getNetworkSettings(&target), "not reached");
        const NetworkSettingsText read = NetworkSettingsText::read(target.result(), QString());
        DatabaseController().updateDeviceWith(target, [&](DeviceRecord &record) {
            DeviceInfo info = record.deviceInfo();
            info.setDhcpMode(read.dhcpFlag.toInt());
            info.setSubnetMask(read.subnetMask);
            info.setGateway(read.gateway);
            info.setDnsServer(QString());
            record.setDeviceInfo(info);
        });
        QCOMPARE(read.gateway, gateway);
        camera.mark();

        DeviceConfigProcessor processor;
        QSignalSpy refused(&processor, &EventNotifier::notifyError);
        const QString device = QString::number(target.deviceId());
        Command command = request(id, device + "|" + to);
        // The processor refuses what the rule refuses; the worker, what
        // its probe does.
        const bool probeRefuses = refusal.startsWith("Nothing answers") ||
                                  refusal.contains("is held by a host") ||
                                  back.startsWith("itself:");
        QCOMPARE(processor.processRequest(command),
                 sent.isEmpty() && !probeRefuses && id == 39 ? 451 : 0);
        QTRY_VERIFY_WITH_TIMEOUT(processor.runningCount() == 0 && processor.queuedCount() == 0,
                                 60000);
        const QStringList operations = operationsOf(camera);
        if (sent.isEmpty()) {
            QCOMPARE(refused.size(), 1);
            const Command answer = refused.at(0).at(0).value<Command>();
            const QString text = answer.errorInfo().description();
            QVERIFY2(text.contains(refusal), qPrintable(text));
            QVERIFY2(operations.isEmpty(), qPrintable(operations.join(',')));
            if (!holder.isEmpty()) {
                // Refused before any echo: the echo proves nothing there.
                QCOMPARE(answer.errorInfo().code(), int(ErrorCode::GatewayHeld));
                QVERIFY(workRefusedBeforeSend(answer));
                QCOMPARE(column("DeviceStatusID", target.deviceId()).toInt(), 2);
                QCOMPARE(column("Gateway", target.deviceId()).toString(), gateway);
                const QStringList echoed = echoes.addresses();
                QVERIFY2(!echoed.contains(holder), qPrintable(echoed.join(',')));
            } else if (probeRefuses) {
                // The worker's refusal: its own code, the row online and
                // unmarked, one error row, no activity rows.
                QCOMPARE(answer.errorInfo().code(), int(ErrorCode::GatewaySilent));
                QVERIFY(workRefusedBeforeSend(answer));
                QCOMPARE(column("DeviceStatusID", target.deviceId()).toInt(), 2);
                QCOMPARE(column("IsDeviceConfigureFailed", target.deviceId()).toInt(), 0);
                QCOMPARE(column("IsOtherSettingsFailed", target.deviceId()).toInt(), 0);
                QCOMPARE(column("Gateway", target.deviceId()).toString(), gateway);
                QCOMPARE(errorRows(target.deviceId(), "%Nothing answers at 10.77.61.129%"), 1);
                QCOMPARE(activityRows("%10.77.61.129%"), 0);
                QCOMPARE(echoes.addresses().count("10.77.61.129"),
                         DeviceWorker::GatewayEchoAttempts);
            }
            return;
        }
        QVERIFY2(operations.contains(sent), qPrintable(operations.join(',')));
        if (!back.isEmpty())
            QCOMPARE(column("IPAddress", target.deviceId()).toString(), back);
        const QString typed = to.section('|', 4, 4);
        if (id == 39 && !typed.isEmpty() && typed != "0.0.0.0" && !translate) {
            // It answers at its address through its new gateway.
            QVERIFY2(WebServiceRequestHandler().getNetworkSettings(&target), "not back");
            QCOMPARE(NetworkSettingsText::read(target.result(), QString()).gateway, typed);
            QCOMPARE(column("Gateway", target.deviceId()).toString(), typed);
            const QStringList echoed = echoes.addresses();
            QVERIFY2(echoed.contains(typed), qPrintable(echoed.join(',')));
        }
    }

    // A device that answers on this computer's link (its gateway 10.77.49.254
    // is not on this computer's way to it) takes a new gateway as before:
    // no echo goes to it, whether anything answers there or not.
    void gatewayOfADeviceOnTheLink()
    {
        if (!m_noLinkedCamera.isEmpty())
            SKIP_WITHOUT_NETWORK(m_noLinkedCamera);
        LinkedCamera linked;
        QString why;
        const QString mac = nextMac();
        QVERIFY2(linked.start(
                     "ovxg", "ovxg0", "10.77.49.1/24", "10.77.49.20", 24, mac,
                     {"username=\"installer\"", "password=\"right\"", "gateway=\"10.77.49.254\""},
                     &why),
                 qPrintable(why));
        Command target = storeLinked(linked, "10.77.49.20", mac, "10.77.49.254");
        Command login = target;
        login.setArguments("installer|right");
        QCOMPARE(DatabaseController().updateDeviceCredentials(login), 0);
        const EchoLog echoes;
        DeviceConfigProcessor processor;
        QSignalSpy refused(&processor, &EventNotifier::notifyError);
        Command command =
            request(39, QString::number(target.deviceId()) + "||0|10.77.49.20|255.255.255.0|"
                                                             "10.77.49.253|");
        QCOMPARE(processor.processRequest(command), 0);
        QTRY_VERIFY_WITH_TIMEOUT(processor.runningCount() == 0 && processor.queuedCount() == 0,
                                 60000);
        const QStringList operations = operationsOf(linked.camera);
        QVERIFY2(operations.contains("SetNetworkDefaultGateway"), qPrintable(operations.join(',')));
        QCOMPARE(refused.size(), 0);
        QCOMPARE(column("Gateway", target.deviceId()).toString(), QStringLiteral("10.77.49.253"));
        const QStringList echoed = echoes.addresses();
        QVERIFY2(!echoed.contains("10.77.49.253"), qPrintable(echoed.join(',')));
    }

    // An address promised to a move is taken until the move's result is
    // taken, however it ends: a Save and a Set IP Range move of other devices
    // to it are refused with the holder named, nothing of them queued; then
    // it is free again, or the database holds it.
    void promisedAddress_data()
    {
        QTest::addColumn<int>("first");      // 39 (a Save) or 27 (Set IP Range)
        QTest::addColumn<QString>("ending"); // success, failure, refused, deleted, closed
        QTest::newRow("Save, success") << 39 << "success";
        QTest::newRow("Save, the device failed") << 39 << "failure";
        QTest::newRow("Save, the worker's probe refused") << 39 << "refused";
        QTest::newRow("Save, CloseApplication") << 39 << "closed";
        QTest::newRow("Set IP Range, success") << 27 << "success";
        QTest::newRow("Set IP Range, the worker refused") << 27 << "refused";
        QTest::newRow("Set IP Range, the device deleted") << 27 << "deleted";
    }
    void promisedAddress()
    {
        QFETCH(int, first);
        QFETCH(QString, ending);
        clearSilentLink();
        const QString x = QStringLiteral("10.77.0.220");
        const Command holder = movable("Lab device 9");
        const Command second = movable("Lab device 10");
        const Command third = movable("Lab device 11");
        const QString holderAt = holder.deviceRecord().deviceInfo().ipAddress();
        const QString text =
            QStringLiteral("%1 is being given to Lab device 9 (now at %2); nothing was sent to "
                           "the device.")
                .arg(x, holderAt);
        HeldConfig processor;
        QSignalSpy error(&processor, &EventNotifier::notifyError);
        HeldWorkers::outcome = [ending](Command &c) {
            if (ending == "success") {
                c.setResult("0|0|0");
                c.setDeviceStatus(DeviceStatus::Online);
            } else if (ending == "failure") {
                c.setDeviceStatus(DeviceStatus::Error);
                c.setError(1, ModuleType::DeviceCommunication, "no answer");
            } else if (ending == "refused") {
                c.setDeviceStatus(DeviceStatus::Online);
                c.setError(c.commandId() == 27 ? ErrorCode::InvalidArgument
                                               : ErrorCode::AddressInUse,
                           ModuleType::Processing, "refused before the send");
                DeviceAnswer refused;
                refused.setDeviceId(c.deviceId());
                refused.setKind(DeviceAnswer::Refused);
                if (c.commandId() == 27)
                    c.setDeviceAnswers({refused});
            }
        };
        Command move = first == 39 ? saveMove(holder, x)
                                   : request(27, QString::number(holder.deviceId()) + "|" + x);
        QCOMPARE(processor.processRequest(move), 0);
        QTRY_COMPARE(HeldWorkers::startedCommands().size(), 1);
        QVERIFY(!processor.promisedAddresses().refusal(x).isEmpty());

        // A Save: refused with the holder named; nothing stored, logged or
        // queued, the name not changed either.
        const int activity = activityRows("%");
        Command save =
            request(39, QString::number(second.deviceId()) + "|Renamed|0|" + x + "|255.0.0.0|...|");
        QCOMPARE(processor.processRequest(save), int(ErrorCode::AddressPromised));
        QCOMPARE(save.errorInfo().code(), int(ErrorCode::AddressPromised));
        QCOMPARE(save.errorInfo().description(), text);
        QCOMPARE(error.size(), 0);
        QCOMPARE(column("DeviceStatusID", second.deviceId()).toInt(), 2);
        QCOMPARE(column("DeviceName", second.deviceId()).toString(), QString("Lab device 10"));
        QCOMPARE(errorRows(second.deviceId()), 0);
        // Set IP Range: that device refused as for an address in use.
        Command range = request(27, QString::number(third.deviceId()) + "|" + x);
        QCOMPARE(processor.processRequest(range), 0);
        QCOMPARE(error.size(), 1);
        QCOMPARE(error.at(0).at(0).value<Command>().errorInfo().code(),
                 int(ErrorCode::AddressPromised));
        QCOMPARE(errorRows(third.deviceId(), text), 1);
        QCOMPARE(column("IsOtherSettingsFailed", third.deviceId()).toInt(), 1);
        QCOMPARE(column("DeviceStatusID", third.deviceId()).toInt(), 2);
        QCOMPARE(range.deviceAnswers().size(), 1);
        QCOMPARE(range.deviceAnswers().constFirst().kind(), int(DeviceAnswer::Refused));
        QCOMPARE(activityRows("%"), activity);
        QCOMPARE(processor.queuedCount(), 0);
        QCOMPARE(HeldWorkers::startedCommands().size(), 1);

        if (ending == "deleted")
            m_db.run("DELETE FROM Device WHERE DeviceID = ?", {holder.deviceId()});
        if (ending == "closed") {
            Command close = request(CommandId::CloseApplication, QString());
            QCOMPARE(processor.processRequest(close), 0);
        }
        finishAll(processor);
        if (ending == "closed") {
            // The login ended while the move's worker ran: its address is
            // kept (keptAddress).
            QVERIFY(!processor.promisedAddresses().refusal(x).isEmpty());
            return;
        }
        QTRY_VERIFY(processor.promisedAddresses().refusal(x).isEmpty());

        // Taken by the row that now holds it, or free again.
        HeldWorkers::reset();
        Command again = saveMove(second, x);
        if (ending == "success") {
            QCOMPARE(column("IPAddress", holder.deviceId()).toString(), x);
            QCOMPARE(processor.processRequest(again), int(ErrorCode::AddressInUse));
        } else {
            QCOMPARE(processor.processRequest(again), 0);
            QTRY_COMPARE(HeldWorkers::startedCommands().size(), 1);
            QCOMPARE(HeldWorkers::startedCommands().constFirst().deviceId(), second.deviceId());
        }
        finishAll(processor);
    }

    // A move queued behind a full pool has no worker yet: its address is
    // promised from the moment it was accepted, and released with its result;
    // when the login ends first, released at once (nothing was sent), while
    // the addresses of the moves whose workers had started are kept.
    void promisedAddressOfAQueuedMove_data()
    {
        QTest::addColumn<bool>("loginEnds");
        QTest::newRow("results taken") << false;
        QTest::newRow("the login ends") << true;
    }
    void promisedAddressOfAQueuedMove()
    {
        QFETCH(bool, loginEnds);
        clearSilentLink();
        QStringList ids, addresses;
        for (int i = 0; i < DeviceConfigProcessor::WorkerLimit; ++i) {
            ids << QString::number(movable(QStringLiteral("Running %1").arg(i)).deviceId());
            addresses << QStringLiteral("10.77.0.%1").arg(150 + i);
        }
        const Command queued = movable("Queued");
        const Command other = movable("Other");
        const QString x = QStringLiteral("10.77.0.220");
        HeldConfig processor;
        Command running = request(27, ids.join('|') + "|" + addresses.join('|'));
        QCOMPARE(processor.processRequest(running), 0);
        QTRY_COMPARE(HeldWorkers::startedCommands().size(), DeviceConfigProcessor::WorkerLimit);
        Command save = saveMove(queued, x);
        QCOMPARE(processor.processRequest(save), 0);
        QCOMPARE(processor.queuedCount(), 1);
        Command range = request(27, QString::number(other.deviceId()) + "|" + x);
        QCOMPARE(processor.processRequest(range), 0);
        QCOMPARE(range.deviceAnswers().size(), 1);
        QCOMPARE(range.deviceAnswers().constFirst().errorInfo().code(),
                 int(ErrorCode::AddressPromised));
        QVERIFY(range.deviceAnswers().constFirst().errorInfo().description().startsWith(
            x + " is being given to Queued ("));
        QCOMPARE(processor.queuedCount(), 1);
        if (loginEnds) {
            Command close = request(CommandId::CloseApplication, QString());
            QCOMPARE(processor.processRequest(close), 0);
            QCOMPARE(processor.promisedAddresses().refusal(x), QString());
            QVERIFY(processor.promisedAddresses()
                        .refusal(addresses.constFirst())
                        .startsWith(addresses.constFirst() + " is being given to Running 0 ("));
            QVERIFY(processor.promisedAddresses().refusal(addresses.constLast()).size() > 0);
            return;
        }
        finishAll(processor);
        QCOMPARE(processor.promisedAddresses().refusal(x), QString());
    }

    // An address stays promised to a move whose result is never taken (the
    // login ended while its worker ran, or the processor went) and to one
    // whose device accepted the address and that failed afterwards: through
    // a new login, a project switch, the device answering at its old
    // address, and a later move of it that sent nothing. It is let go of when
    // the device's row holds it, when the row is removed, and when a later
    // move of that device had its address step accepted.
    void keptAddress_data()
    {
        QTest::addColumn<QString>("origin"); // logout, failed, gone
        QTest::addColumn<QString>("then");
        QTest::addColumn<bool>("released");
        for (const char *origin : {"logout", "failed"}) {
            const auto row = [origin](const char *then, bool released) {
                QTest::addRow("%s, then %s", origin, then)
                    << QString(origin) << QString(then) << released;
            };
            row("it answers at its old address", false);
            row("a project switch", false);
            row("a later move refused before the send", false);
            row("its row holds the address", true);
            row("its row removed", true);
            row("a later move accepted", true);
            row("a later move failed after its address was accepted", true);
        }
        QTest::newRow("the processor goes without a logout")
            << "gone"
            << "it answers at its old address" << false;
    }
    void keptAddress()
    {
        QFETCH(QString, origin);
        QFETCH(QString, then);
        QFETCH(bool, released);
        clearSilentLink();
        const QString x = QStringLiteral("10.77.0.220");
        const QString y = QStringLiteral("10.77.0.230");
        const Command holder = movable("Lab device 9");
        const Command second = movable("Lab device 10");
        const Command third = movable("Lab device 11");
        const QString holderAt = holder.deviceRecord().deviceInfo().ipAddress();
        const auto failAfterAccepting = [](const QString &address) {
            return [address](Command &c) {
                c.setDeviceStatus(DeviceStatus::Error);
                c.setError(500, ModuleType::DeviceCommunication, "SystemReboot refused");
                c.setResult("0|0|-1|" + address);
            };
        };
        {
            // The first login.
            HeldConfig first;
            if (origin == "failed")
                HeldWorkers::outcome = failAfterAccepting(x);
            Command move = saveMove(holder, x);
            QCOMPARE(first.processRequest(move), 0);
            QTRY_COMPARE(HeldWorkers::startedCommands().size(), 1);
            if (origin == "logout") {
                Command close = request(CommandId::CloseApplication, QString());
                QCOMPARE(first.processRequest(close), 0);
            } else if (origin == "failed") {
                finishAll(first);
                QCOMPARE(errorRows(holder.deviceId(),
                                   "SystemReboot refused. The device accepted the address " + x +
                                       " and may take it at its next restart; " + x +
                                       " stays reserved for it until it is found there."),
                         1);
                QCOMPARE(column("IPAddress", holder.deviceId()).toString(), holderAt);
            }
        }
        HeldWorkers::reset();

        // A new login: processors, controller and window made anew.
        ProcessorFactory factory;
        factory.configuration = [] { return new HeldConfig; };
        Controller controller(factory);
        auto &processor = *static_cast<HeldConfig *>(
            qobject_cast<DeviceConfigProcessor *>(controller.getDeviceConfigProcessor()));
        const QString text =
            QStringLiteral("%1 is being given to Lab device 9 (now at %2); nothing was sent to "
                           "the device.")
                .arg(x, holderAt);
        Command save = saveMove(second, x);
        QCOMPARE(processor.processRequest(save), int(ErrorCode::AddressPromised));
        QCOMPARE(save.errorInfo().description(), text);
        Command range = request(27, QString::number(third.deviceId()) + "|" + x);
        QCOMPARE(processor.processRequest(range), 0);
        QCOMPARE(range.deviceAnswers().size(), 1);
        QCOMPARE(range.deviceAnswers().constFirst().errorInfo().description(), text);
        QCOMPARE(controller.promisedAddressRefusal(x, second.deviceId()), text);
        QCOMPARE(controller.getFreeIPList(x, "10.77.0.222", 1).result(), QString("10.77.0.221"));
        // The holder's own move to it is not refused.
        QCOMPARE(controller.promisedAddressRefusal(x, holder.deviceId()), QString());
        QVERIFY(HeldWorkers::startedCommands().isEmpty());

        if (then == "it answers at its old address") {
            Command read = holder;
            QCOMPARE(
                DatabaseController().updateDeviceWith(
                    read, [](DeviceRecord &record) { record.setStatus(DeviceStatus::Online); }),
                0);
        } else if (then == "a project switch") {
            m_db.run("UPDATE Device SET ProjectID = ProjectID + 1000 WHERE DeviceID = ?",
                     {holder.deviceId()});
        } else if (then == "its row holds the address") {
            m_db.run("UPDATE Device SET IPAddress = ? WHERE DeviceID = ?", {x, holder.deviceId()});
        } else if (then == "its row removed") {
            m_db.run("DELETE FROM Device WHERE DeviceID = ?", {holder.deviceId()});
        } else {
            if (then == "a later move accepted") {
                HeldWorkers::outcome = [](Command &c) {
                    c.setResult("0|0|0");
                    c.setDeviceStatus(DeviceStatus::Online);
                };
            } else if (then == "a later move refused before the send") {
                HeldWorkers::outcome = [](Command &c) {
                    c.setDeviceStatus(DeviceStatus::Online);
                    c.setError(ErrorCode::AddressInUse, ModuleType::Processing, "in use");
                    DeviceAnswer refused;
                    refused.setDeviceId(c.deviceId());
                    refused.setKind(DeviceAnswer::Refused);
                    c.setDeviceAnswers({refused});
                };
            } else {
                HeldWorkers::outcome = failAfterAccepting(y);
            }
            Command later = saveMove(holder, y);
            QCOMPARE(processor.processRequest(later), 0);
            QTRY_COMPARE(HeldWorkers::startedCommands().size(), 1);
            finishAll(processor);
        }
        QCOMPARE(controller.promisedAddressRefusal(x, second.deviceId()),
                 released ? QString() : text);
    }

    // A Save whose address field holds the present address (as the panel
    // fills it; in any form) with a new gateway has no address step: it
    // promises nothing, so once the device has left that address another
    // device may take it.
    void saveWithoutAnAddressStepPromisesNothing_data()
    {
        QTest::addColumn<bool>("padded");
        QTest::newRow("the field as filled") << false;
        QTest::newRow("zeros and blanks") << true;
    }
    void saveWithoutAnAddressStepPromisesNothing()
    {
        QFETCH(bool, padded);
        clearSilentLink();
        const Command mover = movable("Lab device 9");
        const Command other = movable("Lab device 10");
        const QString present = mover.deviceRecord().deviceInfo().ipAddress();
        QString typed = present;
        if (padded) {
            QStringList octets = present.split('.');
            for (QString &octet : octets)
                octet = QStringLiteral(" %1").arg(octet.toInt(), 3, 10, QChar('0'));
            typed = octets.join('.');
        }
        HeldConfig processor;
        Command save = request(39, QString::number(mover.deviceId()) + "||0|" + typed +
                                       "|255.0.0.0|10.77.0.2|");
        QCOMPARE(processor.processRequest(save), 0);
        QTRY_COMPARE(HeldWorkers::startedCommands().size(), 1);
        QCOMPARE(HeldWorkers::startedCommands().constFirst().arguments(), QString("|||10.77.0.2|"));
        QCOMPARE(processor.promisedAddresses().refusal(present), QString());
        finishAll(processor);

        // The device has moved on since (another Save, its row followed).
        m_db.run("UPDATE Device SET IPAddress = '10.77.0.240' WHERE DeviceID = ?",
                 {mover.deviceId()});
        HeldWorkers::reset();
        Command take = saveMove(other, present);
        QCOMPARE(processor.processRequest(take), 0);
        QTRY_COMPARE(HeldWorkers::startedCommands().size(), 1);
        QCOMPARE(HeldWorkers::startedCommands().constFirst().deviceId(), other.deviceId());
        finishAll(processor);
    }

    // One Set IP Range request that gives two devices the same address: the
    // first is queued, the second refused; a second batch on the same range
    // while the first runs is offered the next free addresses by the sweep.
    void promisedAddressesInSetIPRange()
    {
        ProcessorFactory factory;
        factory.configuration = [] { return new HeldConfig; };
        Controller controller(factory);
        clearSilentLink();
        QSignalSpy error(qobject_cast<EventNotifier *>(controller.getDeviceConfigProcessor()),
                         &EventNotifier::notifyError);
        const Command a = movable("A"), b = movable("B"), c = movable("C"), d = movable("D");
        const QString range = QStringLiteral("10.77.0.180");
        const QString last = QStringLiteral("10.77.0.189");
        // Every address of the range is silent: the sweep offers the first.
        QCOMPARE(controller.getFreeIPList(range, last, 2).result(),
                 QString("10.77.0.180|10.77.0.181"));

        const Command twice = controller.assignIPAddress(
            QStringList{QString::number(a.deviceId()), QString::number(b.deviceId())}.join('|'),
            "10.77.0.180|10.77.0.180");
        QCOMPARE(twice.errorInfo().code(), 0);
        QTRY_COMPARE(HeldWorkers::startedCommands().size(), 1);
        QCOMPARE(HeldWorkers::startedCommands().constFirst().deviceId(), a.deviceId());
        QCOMPARE(errorRows(b.deviceId(), "10.77.0.180 is being given to A (now at %"), 1);
        QCOMPARE(error.size(), 1);

        const Command batch = controller.assignIPAddress(
            QStringList{QString::number(c.deviceId()), QString::number(d.deviceId())}.join('|'),
            controller.getFreeIPList(range, last, 2).result());
        QCOMPARE(batch.errorInfo().code(), 0);
        QTRY_COMPARE(HeldWorkers::startedCommands().size(), 3);
        QCOMPARE(HeldWorkers::startedCommandFor(c.deviceId()).arguments().section('|', 1, 1),
                 QString("10.77.0.181"));
        // While both batches run, a third is offered what is left.
        QCOMPARE(controller.getFreeIPList(range, last, 2).result(),
                 QString("10.77.0.183|10.77.0.184"));
        QCOMPARE(HeldWorkers::startedCommandFor(d.deviceId()).arguments().section('|', 1, 1),
                 QString("10.77.0.182"));
        QCOMPARE(error.size(), 1);
        // The settings panel asks the same record before it sends.
        QCOMPARE(controller.promisedAddressRefusal("10.77.0.181").left(33),
                 QString("10.77.0.181 is being given to C ("));
        QCOMPARE(controller.promisedAddressRefusal("10.77.0.183"), QString());
    }

    // A restart stores its device online at an address only when the device
    // answering there afterwards is the row's own: its worker reads the
    // description at the end. Another device leaves the row's address and
    // identity, settled in error with the other-settings mark and one error
    // row naming it; the own device in another MAC form restarts as before.
    // No refresh follows either way.
    // A change goes out only to the row's own device. The camera at the
    // row's address is another (its MAC address differs from the row's):
    // nothing but the identity reads reaches it, the row goes to status 4
    // with the other-settings mark and no picture, one error row says which
    // change was not sent, no activity row is written and nothing is read
    // again. Its own device in another MAC form takes the change, and the
    // change's activity row is written as it goes out.
    void changeAnsweredByOtherDevice_data()
    {
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("parameters"); // after the id
        QTest::addColumn<QString>("sent");       // the change's first request
        QTest::addColumn<QString>("change");     // as the error row names it
        QTest::addColumn<QString>("storedMac");
        QTest::addColumn<bool>("own");
        const QString other = QStringLiteral("02:00:00:30:FF:01");
        const QString own = QStringLiteral("02-4f-56-00-00-2a");
        QTest::newRow("restart, other") << 41 << ""
                                        << "SystemReboot"
                                        << "restart" << other << false;
        QTest::newRow("restart, own") << 41 << ""
                                      << "SystemReboot"
                                      << "restart" << own << true;
        QTest::newRow("factory reset, other") << 42 << "|1"
                                              << "SetSystemFactoryDefault"
                                              << "factory reset" << other << false;
        QTest::newRow("DHCP switch, other") << 24 << "|1"
                                            << "SetNetworkInterfaces"
                                            << "DHCP switch" << other << false;
        QTest::newRow("login check, other") << 64 << "|installer|new"
                                            << ""
                                            << "new login" << other << false;
    }
    void changeAnsweredByOtherDevice()
    {
        QFETCH(int, id);
        QFETCH(QString, parameters);
        QFETCH(QString, sent);
        QFETCH(QString, change);
        QFETCH(QString, storedMac);
        QFETCH(bool, own);
        QVERIFY(m_camera.set({{"mac", "02:4F:56:00:00:2A"}, {"name", "Lab device 9"}}));
        const auto restore = qScopeGuard([this] {
            m_camera.set({{"mac", "02:4F:56:00:00:01"}, {"name", "Orvane Camera"}});
        });
        const Command target = storeDevice("127.0.0.2", nextMac(), 2);
        const int device = target.deviceId();
        m_db.run("UPDATE Device SET MACAddress = ?, JPEGImage = 1, SubnetMask = '255.0.0.0', "
                 "Gateway = '127.0.0.1', DHCPMode = 0 WHERE DeviceID = ?",
                 {storedMac, device});
        Command login = target;
        login.setArguments("installer|right");
        QCOMPARE(DatabaseController().updateDeviceCredentials(login), 0);
        m_db.run("UPDATE Device SET DeviceStatusID = 2 WHERE DeviceID = ?", {device});
        const int activityBefore = activityRows("%");
        m_camera.mark();
        DeviceConfigProcessor processor;
        QSignalSpy refreshSpy(&processor, &RefreshSource::notifyRefresh);
        QSignalSpy events(&processor, &EventNotifier::notifyEvent);
        Command command = request(id, QString::number(device) + parameters);
        QCOMPARE(processor.processRequest(command), 0);
        QTRY_VERIFY_WITH_TIMEOUT(processor.runningCount() == 0 && processor.queuedCount() == 0,
                                 60000);
        const QStringList requests = m_camera.requests();
        if (own) {
            QVERIFY2(!requests.filter(sent).isEmpty(), qPrintable(requests.join(' ')));
            QCOMPARE(activityRows("%") - activityBefore, 1);
            QCOMPARE(errorRows(device), 0);
            return;
        }
        // The identity reads alone: the description, the interface's MAC.
        const QStringList reads{"GetLocation", "description", "GetNetworkInterfaces",
                                "GetNetworkDefaultGateway", "GetDNS"};
        for (const QString &request : requests)
            QVERIFY2(reads.contains(request.section('@', 0, 0)), qPrintable(requests.join(' ')));
        // A login check's reads go with the login stored before, which the
        // camera takes; the new one ("new") it would refuse.
        for (const QJsonObject &entry : m_camera.log())
            QVERIFY2(entry.value("auth").toString() != "refused", qPrintable(requests.join(' ')));
        QCOMPARE(refreshSpy.size(), 0);
        QTRY_COMPARE(events.size(), 1);
        QCOMPARE(events[0][0].value<Command>().deviceRecord().status(), 4);
        QCOMPARE(column("IPAddress", device).toString(), QString("127.0.0.2"));
        QCOMPARE(column("DeviceStatusID", device).toInt(), 4);
        QCOMPARE(column("IsOtherSettingsFailed", device).toInt(), 1);
        QCOMPARE(column("IsDeviceConfigureFailed", device).toInt(), 0);
        QCOMPARE(column("MACAddress", device).toString(), storedMac);
        QCOMPARE(column("DeviceName", device).toString(), QString("Stored name"));
        QCOMPARE(errorRows(device), 1);
        QCOMPARE(errorRows(device, "%127.0.0.2%Lab device 9%02:4F:56:00:00:2A%the " + change +
                                       " was not sent to it%"),
                 1);
        QCOMPARE(activityRows("%") - activityBefore, 0);
        QCOMPARE(column("JPEGImage", device).toInt(), 0);
    }

    // Names that could end the Lua string reach the device only inside it.
    void namesStayInsideTheLiteral_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("quote") << "Hall \"A\"";
        QTest::newRow("backslash") << "C:\\cam\\";
        QTest::newRow("newline") << "a\nos.execute(\"reboot\")";
        QTest::newRow("long bracket") << "x]] os.exit() --[[";
        QTest::newRow("quote and code") << "\") os.exit() (\"";
    }
    void namesStayInsideTheLiteral()
    {
        QFETCH(QString, name);
        const Command target = storeDevice("127.0.0.2", nextMac(), 2);
        // The camera's own row: a rename goes only to the row's own device.
        m_db.run("UPDATE Device SET MACAddress = '02:4F:56:00:00:01' WHERE DeviceID = ?",
                 {target.deviceId()});
        Command login = target;
        login.setArguments("installer|right");
        QCOMPARE(DatabaseController().updateDeviceCredentials(login), 0);
        m_camera.mark();
        DeviceConfigProcessor processor;
        Command command = request(39, QString::number(target.deviceId()) + "|" + name +
                                          "|0|127.0.0.2|255.0.0.0|...|");
        QCOMPARE(processor.processRequest(command), 0);
        QTRY_VERIFY_WITH_TIMEOUT(processor.runningCount() == 0 && processor.queuedCount() == 0,
                                 60000);
        const QList<QJsonObject> injects = m_camera.log();
        QJsonObject inject;
        for (const QJsonObject &entry : injects)
            if (entry.value("operation").toString() == "inject")
                inject = entry;
        QCOMPARE(inject.value("new_name").toString(), name);
        QCOMPARE(inject.value("script").toString().count('\n'), 1); // the template's one line
        QCOMPARE(column("DeviceName", target.deviceId()).toString(), name);
    }
};

QTEST_GUILESS_MAIN(TestConfigProcessor)
#include "test_config_processor.moc"

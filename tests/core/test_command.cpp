#include "request/command/Command.h"
#include "request/command/CommandId.h"
#include "request/command/Enumerations.h"

#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <atomic>

// Emits a Command from a worker thread to an object living in the test thread.
class Emitter : public QObject
{
    Q_OBJECT
signals:
    void notifyEvent(Command command);
};

class Receiver : public QObject
{
    Q_OBJECT
public:
    Command received;
    Qt::HANDLE receivedOn = nullptr;
public slots:
    void handleNotification(Command command)
    {
        received = command;
        receivedOn = QThread::currentThreadId();
    }
};

class TestCommand : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { registerCommandMetaType(); }

    void defaults()
    {
        const Command c;
        QCOMPARE(c.commandId(), 0);
        QCOMPARE(c.header().reserved(), 0);
        QCOMPARE(c.deviceId(), 0);
        const DeviceRecord r = c.deviceRecord();
        QCOMPARE(r.status(), 0);
        QCOMPARE(r.source(), 0);
        QCOMPARE(r.deviceTypeId(), 0);
        QCOMPARE(c.errorInfo().code(), 0);
        QCOMPARE(c.errorInfo().errorTypeId(), 1);
        QCOMPARE(c.errorInfo().moduleTypeId(), 0);
        QCOMPARE(r.deviceInfo().dhcpMode(), 1);
        QCOMPARE(r.connection().protocolTypeId(), 1);
        QCOMPARE(r.connection().portNo(), 0);
        QVERIFY(r.allDevices());
        QVERIFY(r.newDevices());
        QVERIFY(!r.recentDevices());
        QVERIFY(r.noGroup());
        QVERIFY(!r.isOffline());
        QVERIFY(!r.isProblemDevice());
        QVERIFY(!r.deviceInfo().jpegImage());
        QVERIFY(!c.isCancelled());
        QVERIFY(c.arguments().isEmpty());
        QVERIFY(c.result().isEmpty());
    }

    void setOfflineDrivesSnapshotFlag()
    {
        DeviceRecord r;
        r.setOffline(true);
        QVERIFY(r.isOffline());
        QVERIFY(!r.deviceInfo().jpegImage());
        r.setOffline(false);
        QVERIFY(!r.isOffline());
        QVERIFY(r.deviceInfo().jpegImage());
    }

    void deviceCategory_data()
    {
        QTest::addColumn<QString>("description");
        QTest::addColumn<int>("category");
        QTest::newRow("camera") << "Network Camera" << int(DeviceType::Camera);
        QTest::newRow("camera word first, then encoder")
            << "camera with Encoder" << int(DeviceType::Camera);
        QTest::newRow("dome family") << "DOMARIS 3000" << int(DeviceType::Camera);
        QTest::newRow("encoder only") << "Video encoder" << int(DeviceType::Encoder);
        QTest::newRow("encoder family") << "qrz-4" << int(DeviceType::Encoder);
        QTest::newRow("empty") << "" << int(DeviceType::Other);
        QTest::newRow("other") << "Network switch" << int(DeviceType::Other);
    }

    void deviceCategory()
    {
        QFETCH(QString, description);
        QFETCH(int, category);
        DeviceInfo info;
        info.setModelDescription(description);
        QCOMPARE(info.deviceCategory(), category);
        QCOMPARE(info.isCamera(), description.contains("camera", Qt::CaseInsensitive));
    }

    void manufacturerNamesTheMaker_data()
    {
        QTest::addColumn<QString>("manufacturer");
        QTest::addColumn<bool>("isMaker");
        QTest::newRow("capitals") << "ORVANE GmbH" << true;
        QTest::newRow("lower case") << "orvane" << true;
        QTest::newRow("other maker") << "Acme Corp" << false;
        QTest::newRow("empty") << "" << false;
    }

    void manufacturerNamesTheMaker()
    {
        QFETCH(QString, manufacturer);
        QFETCH(bool, isMaker);
        DeviceInfo info;
        info.setManufacturer(manufacturer);
        QCOMPARE(info.isOrvaneDevice(), isMaker);
        QCOMPARE(info.manufacturer(), manufacturer);
    }

    void copiesAreEqualAndIndependent()
    {
        Command a;
        a.setCommandId(CommandId::SetNetworkSettings);
        a.setArguments("1|2|3");
        DeviceRecord r;
        r.setDeviceId(7);
        r.setGroupName("Lobby");
        DeviceInfo info;
        info.setIpAddress("10.0.0.7");
        info.setModelDescription("Camera");
        r.setDeviceInfo(info);
        a.setDeviceRecord(r);
        a.setError(ErrorCode::InvalidArgument, ModuleType::Processing, "bad");

        Command b = a;
        QCOMPARE(b, a);
        b.setArguments("changed");
        QCOMPARE(a.arguments(), QString("1|2|3"));
        QVERIFY(b != a);
        QCOMPARE(b.deviceRecord().deviceInfo().ipAddress(), QString("10.0.0.7"));
        QVERIFY(!a.errorInfo().errorDateTime().isEmpty());
    }

    // A Command sent through a queued connection from another thread arrives
    // whole, cancel flag included.
    void crossesThreadsWhole()
    {
        Command sent;
        sent.setCommandId(CommandId::RestartDevice);
        sent.setArguments("4|5");
        sent.setResult("done");
        DeviceRecord r;
        r.setDeviceId(42);
        r.setStatus(DeviceStatus::Online);
        r.setOffline(true);
        DeviceCredential login;
        login.setUserName("u");
        login.setUserPassword("p");
        r.setCredential(login);
        sent.setDeviceRecord(r);
        sent.setError(ErrorCode::StatementFailed, ModuleType::Database, "x", ErrorType::Discovery);
        sent.setCancelled(true);

        Emitter emitter;
        Receiver receiver;
        connect(&emitter, &Emitter::notifyEvent, &receiver, &Receiver::handleNotification,
                Qt::QueuedConnection);
        QThread *worker = QThread::create([&] { emit emitter.notifyEvent(sent); });
        worker->start();
        QVERIFY(worker->wait(5000));
        delete worker;
        QTRY_VERIFY(receiver.receivedOn != nullptr);
        QCOMPARE(receiver.receivedOn, QThread::currentThreadId());
        QCOMPARE(receiver.received, sent);
        QVERIFY(receiver.received.isCancelled());
    }

    // The GUI thread cancels a request while a worker polls its own copy.
    void cancelSeenByCopyOnAnotherThread()
    {
        Command request;
        Command workerCopy = request;
        std::atomic<bool> sawCancel{false};
        QThread *worker = QThread::create([&] {
            for (int i = 0; i < 5000 && !workerCopy.isCancelled(); ++i)
                QThread::msleep(1);
            sawCancel = workerCopy.isCancelled();
        });
        worker->start();
        request.setCancelled(true);
        QVERIFY(worker->wait(10000));
        delete worker;
        QVERIFY(sawCancel);

        Command derived = request;
        derived.renewCancelToken();
        QVERIFY(!derived.isCancelled());
        QVERIFY(request.isCancelled());
    }

    void fieldLists()
    {
        QCOMPARE(FieldList::split("a||c"), QStringList({"a", "", "c"}));
        QCOMPARE(FieldList::split(""), QStringList({""}));
        QCOMPARE(FieldList::split("|"), QStringList({"", ""}));
        QCOMPARE(FieldList::join({"a", "", "c"}), QString("a||c"));

        const QString name = "left|right";
        QCOMPARE(FieldList::escapeLong(name), QString("left\\\\rright"));
        QCOMPARE(FieldList::escapeShort(name), QString("left\\rright"));
        QCOMPARE(FieldList::unescapeLong(FieldList::escapeLong(name)), name);
        QCOMPARE(FieldList::unescapeShort(FieldList::escapeShort(name)), name);
        // An escaped value never adds a field.
        QCOMPARE(FieldList::split(FieldList::join({FieldList::escapeLong(name), "x"})).size(), 2);
        // Short to long is idempotent: a long escape is left as it is.
        const QString once = FieldList::shortToLong(FieldList::escapeShort(name));
        QCOMPARE(once, FieldList::escapeLong(name));
        QCOMPARE(FieldList::shortToLong(once), once);
    }

    void commandIdKinds()
    {
        QCOMPARE(CommandId::kind(CommandId::GetData), CommandId::Kind::Direct);
        QCOMPARE(CommandId::kind(CommandId::AddDiscoveredDevice), CommandId::Kind::Internal);
        QCOMPARE(CommandId::kind(CommandId::GetJPEGFile), CommandId::Kind::DeviceName);
        QCOMPARE(CommandId::kind(44), CommandId::Kind::Unused);
        QCOMPARE(CommandId::kind(CommandId::SetDHCPMode), CommandId::Kind::Dispatched);
        QVERIFY(!CommandId::isDispatchable(0));
        QVERIFY(!CommandId::isDispatchable(74));
        QVERIFY(!CommandId::isDispatchable(75));
        QVERIFY(CommandId::isDispatchable(73));
        QCOMPARE(Enumerations::activityKey(3, 5), QString("Activity35"));
        QCOMPARE(Enumerations::activityKey(3, 5, 2), QString("Activity352"));
        int total = 0;
        for (int c = Enumerations::FirstCategory; c <= Enumerations::LastCategory; ++c)
            total += Enumerations::subTypeCount(c);
        QCOMPARE(total, 27);
    }
};

QTEST_GUILESS_MAIN(TestCommand)
#include "test_command.moc"

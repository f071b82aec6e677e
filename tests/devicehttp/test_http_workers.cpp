// The device HTTP workers against a simulated device on loopback: one exchange
// at a time, limits counted from the send, the cancel, the login form and
// HTTPS without touching the process's default TLS settings.

#include "DeviceHttpFixture.h"
#include "support/InstalledTiming.h"
#include "support/PrivateNetwork.h"
#include "support/SimulatedDevice.h"

#include "app/base/AppPaths.h"
#include "app/base/Timing.h"
#include "app/base/XmlInterface.h"
#include "device/HttpGetHandler.h"
#include "device/HttpPostHandler.h"
#include "device/NetworkManager.h"
#include "request/command/Command.h"
#include "request/command/CommandId.h"

#include <QElapsedTimer>
#include <QSslConfiguration>
#include <QTest>

#include <future>

namespace {
// The device at .2 asks for credentials and a login; the one at .3 for nothing.
const QString address = QStringLiteral("127.0.0.3");
const QString snapshotUrl = QStringLiteral("http://127.0.0.3:80/jpeg");
const QString uploadUrl = QStringLiteral("http://127.0.0.3:80/inject.cgi");

int snapshot(HttpGetHandler &get, const QString &url = snapshotUrl)
{
    get.setIPAddress(address);
    get.setRequestType(CommandId::GetJPEGFile);
    return get.execute(url);
}

// Whether another thread holds the device HTTP lock (it is not taken here).
bool lockHeldElsewhere()
{
    if (!NetworkManager::instance()->lock(QString(), [] { return true; }))
        return true;
    NetworkManager::instance()->unlock(QString());
    return false;
}

// An inline script upload run on another thread.
std::future<int> uploadInBackground(const QString &script)
{
    return std::async(std::launch::async, [script] {
        HttpPostHandler post;
        post.setRequestType(CommandId::ChangeDeviceName);
        post.setScriptName(script);
        return post.execute(uploadUrl);
    });
}
} // namespace

class TestHttpWorkers : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    SimulatedDevice device;
    SimulatedDevice openDevice;
    // 1 s of the device code lasts 50 ms: the GET timer 750 ms, a wait step 25 ms.
    const std::shared_ptr<const Timing> timing = std::make_shared<ScaledTiming>(0.05);

    void resetDevice(SimulatedDevice &which)
    {
        QVERIFY(which.command({{"cmd", "clear_faults"}}));
        QVERIFY(which.command({{"cmd", "accept"}, {"ports", QJsonArray{80, 443}}}));
        which.mark();
    }

private slots:
    void initTestCase()
    {
        // A namespace of its own: other tests use the same loopback addresses.
        ENTER_PRIVATE_NETWORK_OR_SKIP();
        QString why;
        QVERIFY(DeviceHttpFixture::prepareProgramDirectory(dir));
        Timing::setInstance(timing);
        QVERIFY2(device.start("127.0.0.2",
                              {"username=installer", QString::fromUtf8("password=a&b=c%d+e ä"),
                               "login_mode=cookie"},
                              &why),
                 qPrintable(why));
        QVERIFY2(openDevice.start("127.0.0.3", {"username=", "password="}, &why), qPrintable(why));
    }

    void cleanupTestCase()
    {
        Timing::setInstance(nullptr);
        device.stop();
        openDevice.stop();
        DeviceHttpFixture::releaseProgramDirectory();
    }

    void init()
    {
        resetDevice(device);
        resetDevice(openDevice);
    }

    // A password with the form's own characters and a non-ASCII letter logs in,
    // and the Basic authorization of the snapshot carries it as UTF-8.
    void loginOverHttpsKeepsDefaultTls()
    {
        const QSslConfiguration before = QSslConfiguration::defaultConfiguration();
        const QString password = QString::fromUtf8("a&b=c%d+e ä");

        HttpGetHandler get;
        get.setCredentials("installer", password);
        get.setDevicePlatform(2);
        get.setRequestType(CommandId::AuthenticateCookie);
        QCOMPARE(get.execute("https://127.0.0.2:443/content/login.php"), 1);
        get.setIPAddress("127.0.0.2");
        get.setRequestType(CommandId::GetJPEGFile);
        QCOMPARE(get.execute("https://127.0.0.2:443/jpeg"), 1);
        QCOMPARE(get.getErrorCode(), 0);
        QVERIFY(QFile::exists(dir.filePath("videofile/127.0.0.2.jpeg")));

        const QList<QJsonObject> log = device.log();
        QCOMPARE(log.size(), 2);
        QCOMPARE(log[1].value("operation").toString(), QString("jpeg"));
        QCOMPARE(log[1].value("auth").toString(), QString("basic"));
        QCOMPARE(log[0].value("operation").toString(), QString("login"));
        QCOMPARE(log[0].value("login_user").toString(), QString("installer"));
        QCOMPARE(log[0].value("login_ok").toBool(), true);
        QCOMPARE(log[0].value("headers").toObject().value("Content-Type").toString(),
                 QString("application/x-www-form-urlencoded"));

        const QSslConfiguration after = QSslConfiguration::defaultConfiguration();
        QCOMPARE(after.peerVerifyMode(), before.peerVerifyMode());
        QVERIFY(after == before);
    }

    void uploadBodyEscapesBase64()
    {
        QCOMPARE(HttpPostHandler::formBody("ab"), QByteArray("encoded_file=YWI%3D"));
        QCOMPARE(HttpPostHandler::formBody(QByteArray("\xfb\xff", 2)),
                 QByteArray("encoded_file=%2B%2F8%3D"));
    }

    // The upload holds the device lock longer than the GET limit: the snapshot
    // behind it waits, is sent afterwards and succeeds.
    void queuedSnapshotIsTimedFromItsSend()
    {
        QVERIFY(openDevice.command(
            {{"cmd", "fault"}, {"path", "/inject.cgi"}, {"action", "delay"}, {"ms", 2000}}));
        std::future<int> upload = uploadInBackground("print(1)");
        QTRY_VERIFY(lockHeldElsewhere());

        HttpGetHandler get;
        QCOMPARE(snapshot(get), 1);
        QCOMPARE(get.getErrorCode(), 0);
        QVERIFY2(get.lockWaitMs() > Timing::ms(15500),
                 qPrintable(QString::number(get.lockWaitMs())));
        QCOMPARE(upload.get(), 1);
        QCOMPARE(openDevice.requests(), QStringList({"inject@80", "jpeg@80"}));
    }

    void unansweredGetTimesOut()
    {
        QVERIFY(openDevice.command(
            {{"cmd", "fault"}, {"path", "/jpeg"}, {"action", "hang"}, {"seconds", 5}}));
        HttpGetHandler get;
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(snapshot(get), 3);
        QCOMPARE(get.getErrorCode(), 4);
        QVERIFY2(clock.elapsed() >= Timing::ms(15000),
                 qPrintable(QString::number(clock.elapsed())));
    }

    void unansweredUploadTimesOut()
    {
        const InstalledTiming fast(0.002); // the 1000.5 s limit lasts about 2 s
        QVERIFY(openDevice.command(
            {{"cmd", "fault"}, {"path", "/inject.cgi"}, {"action", "hang"}, {"seconds", 20}}));
        HttpPostHandler post;
        post.setRequestType(CommandId::ChangeDeviceName);
        post.setScriptName("print(1)");
        QCOMPARE(post.execute(uploadUrl), 3);
        QCOMPARE(post.getErrorCode(), 4);
    }

    // A cancel while the request still waits for the lock ends the wait within
    // one step, and the request is never sent.
    void cancelWhileWaitingForTheLock()
    {
        QVERIFY(openDevice.command(
            {{"cmd", "fault"}, {"path", "/inject.cgi"}, {"action", "delay"}, {"ms", 3000}}));
        std::future<int> upload = uploadInBackground("print(2)");
        QTRY_VERIFY(lockHeldElsewhere());

        Command command;
        HttpGetHandler get;
        get.setCommand(&command);
        std::future<int> waiting = std::async(std::launch::async, [&] { return snapshot(get); });
        QThread::msleep(300);
        QElapsedTimer clock;
        clock.start();
        command.setCancelled(true);
        QCOMPARE(waiting.get(), 600);
        // One wait step and the worker's look at the flag, with room for a busy machine.
        QVERIFY2(clock.elapsed() < Timing::ms(500) + 250,
                 qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(upload.get(), 1);
        QCOMPARE(openDevice.requests(), QStringList({"inject@80"}));
    }

    void refusedConnection()
    {
        QVERIFY(openDevice.refuse(80));
        HttpGetHandler get;
        QCOMPARE(snapshot(get), 2);
        QCOMPARE(get.getErrorCode(), 1);
    }
};

QTEST_GUILESS_MAIN(TestHttpWorkers)
#include "test_http_workers.moc"

// The device HTTP front end against a simulated device on loopback: the
// snapshot with its scheme switch and login, the description values and the
// script upload, each read back from the device's request log.

#include "DeviceHttpFixture.h"
#include "support/InstalledTiming.h"
#include "support/PrivateNetwork.h"
#include "support/SimulatedDevice.h"

#include "app/base/AppPaths.h"
#include "app/base/Timing.h"
#include "app/base/XmlInterface.h"
#include "device/ErrorTextLookup.h"
#include "device/HttpGetHandler.h"
#include "device/HttpRequestHandler.h"
#include "request/command/Command.h"
#include "request/command/CommandId.h"
#include "request/command/Enumerations.h"
#include "support/PrivateMounts.h"

#include <QTest>

namespace {
const QString deviceAddress = QStringLiteral("127.0.0.2");
const QString userName = QStringLiteral("installer");
const QString password = QStringLiteral("pw&=+%");
// Listed in the fixture string table as platform 2 (session cookie, login form).
const QString platform2Model = QStringLiteral("QX-P2");

Command deviceCommand(int commandId, int protocol = 1, const QString &model = "QN210",
                      int deviceType = DeviceType::Camera)
{
    Command command = DeviceHttpFixture::deviceCommand(commandId, QString(), deviceAddress);
    DeviceRecord record = command.deviceRecord();
    DeviceConnection connection = record.connection();
    connection.setProtocolTypeId(protocol);
    record.setConnection(connection);
    DeviceCredential credential;
    credential.setUserName(userName);
    credential.setUserPassword(password);
    record.setCredential(credential);
    DeviceInfo info = record.deviceInfo();
    info.setModelName(model);
    record.setDeviceInfo(info);
    record.setDeviceTypeId(deviceType);
    command.setDeviceRecord(record);
    return command;
}
} // namespace

class TestHttpRequests : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    SimulatedDevice device;
    const std::shared_ptr<const Timing> timing = std::make_shared<ScaledTiming>(0.05);

    QString snapshotFile() const { return dir.filePath("videofile/127.0.0.2.jpeg"); }

    // The device as it starts, with an empty log and no old snapshot. A reboot
    // ends the earlier rows' login sessions.
    void resetDevice()
    {
        QVERIFY(device.command({{"cmd", "clear_faults"}}));
        QVERIFY(device.command({{"cmd", "accept"}, {"ports", QJsonArray{80, 443}}}));
        QVERIFY(device.set({{"login_mode", "none"},
                            {"jpeg_mode", "jpeg"},
                            {"name", "Lobby"},
                            {"description_override", QJsonValue::Null},
                            {"description_extra", QJsonObject()},
                            {"reboot_seconds", 0}}));
        QVERIFY(device.command({{"cmd", "reboot"}}));
        QTRY_VERIFY(!device.control({{"cmd", "get"}}).value("rebooting").toBool(true));
        device.mark();
        QFile::remove(snapshotFile());
    }

    void control(const QJsonArray &commands)
    {
        for (const QJsonValue &command : commands)
            QVERIFY2(device.command(command.toObject()),
                     qPrintable(QJsonDocument(command.toObject()).toJson()));
    }

    static void checkFailure(const Command &command, int code, int requestId)
    {
        QCOMPARE(command.errorInfo().code(), code);
        QCOMPARE(command.errorInfo().moduleTypeId(), int(ModuleType::DeviceCommunication));
        QCOMPARE(command.errorInfo().errorTypeId(), 1);
        QVERIFY(!command.errorInfo().errorDateTime().isEmpty());
        const QString text = ErrorTextLookup().httpErrorText(code, requestId);
        QVERIFY(!text.isEmpty());
        QCOMPARE(command.errorInfo().description(), text);
    }

private slots:
    void initTestCase()
    {
        // A namespace of its own: other tests use the same loopback addresses.
        ENTER_PRIVATE_NETWORK_OR_SKIP();
        QString why;
        QFile table(OVEXA_SOURCE_DIR "/data/Ovexa.xml");
        QVERIFY(table.open(QIODevice::ReadOnly));
        QByteArray text = table.readAll();
        text.replace("<boreaDeviceModelList caption=\"\"/>",
                     "<boreaDeviceModelList caption=\"\"><M7>" + platform2Model.toUtf8() +
                         "</M7></boreaDeviceModelList>");
        text.replace("<devicePlatform caption=\"\"/>",
                     "<devicePlatform caption=\"\"><M7>2</M7></devicePlatform>");
        QVERIFY(DeviceHttpFixture::prepareProgramDirectory(dir, text));
        Timing::setInstance(timing);
        QVERIFY2(
            device.start(deviceAddress, {"username=" + userName, "password=" + password}, &why),
            qPrintable(why));
    }

    void cleanupTestCase()
    {
        Timing::setInstance(nullptr);
        device.stop();
        DeviceHttpFixture::releaseProgramDirectory();
    }

    void init() { resetDevice(); }

    void snapshot_data()
    {
        QTest::addColumn<int>("protocol");
        QTest::addColumn<QString>("model");
        QTest::addColumn<int>("deviceType");
        QTest::addColumn<QJsonArray>("setup");
        QTest::addColumn<QString>("passwordSent");
        QTest::addColumn<bool>("cancelled");
        QTest::addColumn<bool>("returned");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QByteArray>("picture"); // how the saved file starts
        QTest::addColumn<QStringList>("requests");

        const int camera = DeviceType::Camera;
        const int encoder = DeviceType::Encoder;
        const QByteArray jpeg("\xff\xd8");
        const QJsonObject refuse80{{"cmd", "refuse"}, {"port", 80}};
        const QJsonObject refuse443{{"cmd", "refuse"}, {"port", 443}};
        const QJsonObject cookieLogin{{"cmd", "set"},
                                      {"values", QJsonObject{{"login_mode", "cookie"}}}};
        const QJsonObject error500Once{{"cmd", "fault"},
                                       {"path", "/jpeg"},
                                       {"action", "status"},
                                       {"status", 500},
                                       {"count", 1}};
        const QJsonObject error500{
            {"cmd", "fault"}, {"path", "/jpeg"}, {"action", "status"}, {"status", 500}};
        const QJsonObject loginError{{"cmd", "fault"},
                                     {"path", "/content/login.php"},
                                     {"action", "status"},
                                     {"status", 500}};
        const QString httpJpeg = "jpeg@80", httpsJpeg = "jpeg@443";
        const QString httpLogin = "login@80", httpsLogin = "login@443";

        QTest::newRow("http saved") << 1 << "QN210" << camera << QJsonArray() << password << false
                                    << true << 2 << 0 << "" << jpeg << QStringList{httpJpeg};
        QTest::newRow("protocol 0 is https")
            << 0 << "QN210" << camera << QJsonArray() << password << false << true << 2 << 0 << ""
            << jpeg << QStringList{httpsJpeg};
        QTest::newRow("protocol 3 is https")
            << 3 << "QN210" << camera << QJsonArray() << password << false << true << 2 << 0 << ""
            << jpeg << QStringList{httpsJpeg};
        QTest::newRow("http refused, https saved")
            << 1 << "QN210" << camera << QJsonArray{refuse80} << password << false << true << 2 << 0
            << "2" << jpeg << QStringList{httpsJpeg};
        QTest::newRow("https refused, http saved")
            << 2 << "QN210" << camera << QJsonArray{refuse443} << password << false << true << 2
            << 0 << "1" << jpeg << QStringList{httpJpeg};
        QTest::newRow("camera refused on both")
            << 1 << "QN210" << camera << QJsonArray{refuse80, refuse443} << password << false
            << false << 4 << 1 << "" << QByteArray() << QStringList();
        QTest::newRow("encoder refused on both")
            << 1 << "QN210" << encoder << QJsonArray{refuse80, refuse443} << password << false
            << true << 2 << 0 << "" << QByteArray() << QStringList();
        QTest::newRow("HTTP error, other scheme saved")
            << 1 << "QN210" << camera << QJsonArray{error500Once} << password << false << true << 2
            << 0 << "2" << jpeg << QStringList{httpJpeg, httpsJpeg};
        QTest::newRow("HTTP error on both")
            << 1 << "QN210" << camera << QJsonArray{error500} << password << false << false << 4
            << int(QNetworkReply::InternalServerError) << "" << QByteArray()
            << QStringList{httpJpeg, httpsJpeg};
        QTest::newRow("empty body")
            << 1 << "QN210" << camera
            << QJsonArray{QJsonObject{{"cmd", "set"},
                                      {"values", QJsonObject{{"jpeg_mode", "empty"}}}}}
            << password << false << false << 4 << 1004 << "" << QByteArray()
            << QStringList{httpJpeg, httpsJpeg};
        QTest::newRow("HTML body is written")
            << 1 << "QN210" << camera
            << QJsonArray{QJsonObject{{"cmd", "set"},
                                      {"values", QJsonObject{{"jpeg_mode", "html"}}}}}
            << password << false << true << 2 << 0 << "" << QByteArray("<html>")
            << QStringList{httpJpeg};
        QTest::newRow("platform 2 logs in on https")
            << 2 << platform2Model << camera << QJsonArray{cookieLogin} << password << false << true
            << 2 << 0 << "" << jpeg << QStringList{httpsJpeg, httpsLogin, httpsJpeg};
        QTest::newRow("platform 2 logs in on http")
            << 1 << platform2Model << camera << QJsonArray{cookieLogin} << password << false << true
            << 2 << 0 << "" << jpeg << QStringList{httpJpeg, httpLogin, httpJpeg};
        QTest::newRow("platform 1 never logs in")
            << 1 << "QN210" << camera << QJsonArray{cookieLogin} << password << false << false << 4
            << int(QNetworkReply::ContentAccessDenied) << "" << QByteArray()
            << QStringList{httpJpeg, httpsJpeg};
        QTest::newRow("wrong password: login, no switch")
            << 2 << platform2Model << camera << QJsonArray{cookieLogin} << "wrong" << false << false
            << 5 << int(QNetworkReply::AuthenticationRequiredError) << "" << QByteArray()
            << QStringList{httpsJpeg, httpsLogin, httpsJpeg};
        QTest::newRow("login fails, camera")
            << 2 << platform2Model << camera << QJsonArray{cookieLogin, loginError} << password
            << false << false << 4 << int(QNetworkReply::InternalServerError) << "" << QByteArray()
            << QStringList{httpsJpeg, httpsLogin};
        QTest::newRow("login fails, encoder")
            << 2 << platform2Model << encoder << QJsonArray{cookieLogin, loginError} << password
            << false << true << 2 << 0 << "" << QByteArray() << QStringList{httpsJpeg, httpsLogin};
        // Whether a cancelled request got out before the cancel is left open.
        QTest::newRow("cancelled camera")
            << 1 << "QN210" << camera << QJsonArray() << password << true << false << 1 << 0 << ""
            << QByteArray() << QStringList{"?"};
        QTest::newRow("cancelled encoder")
            << 1 << "QN210" << encoder << QJsonArray() << password << true << true << 2 << 0 << ""
            << QByteArray() << QStringList{"?"};
    }

    void snapshot()
    {
        QFETCH(int, protocol);
        QFETCH(QString, model);
        QFETCH(int, deviceType);
        QFETCH(QJsonArray, setup);
        QFETCH(QString, passwordSent);
        QFETCH(bool, cancelled);
        QFETCH(bool, returned);
        QFETCH(int, status);
        QFETCH(int, code);
        QFETCH(QString, result);
        QFETCH(QByteArray, picture);
        QFETCH(QStringList, requests);

        control(setup);
        Command command =
            deviceCommand(CommandId::UpdateJPEGThumbnail, protocol, model, deviceType);
        DeviceRecord record = command.deviceRecord();
        DeviceCredential credential = record.credential();
        credential.setUserPassword(passwordSent);
        record.setCredential(credential);
        command.setDeviceRecord(record);
        command.setCancelled(cancelled);

        QCOMPARE(HttpRequestHandler().getJPEGFile(&command), returned);
        QCOMPARE(command.deviceRecord().status(), status);
        QCOMPARE(command.result(), result);
        if (code == 0)
            QCOMPARE(command.errorInfo(), ErrorInfo());
        else
            checkFailure(command, code, CommandId::GetJPEGFile);
        if (requests != QStringList{"?"})
            QCOMPARE(device.requests(), requests);
        QFile saved(snapshotFile());
        if (picture.isEmpty()) {
            QVERIFY(!saved.exists());
        } else {
            QVERIFY(saved.open(QIODevice::ReadOnly));
            QVERIFY(saved.readAll().startsWith(picture));
        }
    }

    void snapshotFileNames_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("named");
        QTest::newRow("dotted") << "10.1.2.3" << true;
        QTest::newRow("leading zero") << "10.01.2.3" << false;
        QTest::newRow("short form") << "10.1.3" << false;
        QTest::newRow("path") << "../10.1.2.3" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("name") << "camera.local" << false;
    }

    void snapshotFileNames()
    {
        QFETCH(QString, address);
        QFETCH(bool, named);
        const QString path = HttpGetHandler::snapshotPath(address);
        QCOMPARE(path, named ? dir.filePath("videofile/" + address + ".jpeg") : QString());
    }

    void snapshotFolderMissing()
    {
        QVERIFY(QDir(dir.filePath("videofile")).removeRecursively());
        Command command = deviceCommand(CommandId::UpdateJPEGThumbnail);
        QVERIFY(!HttpRequestHandler().getJPEGFile(&command));
        QVERIFY(QDir(dir.path()).mkpath("videofile"));
        checkFailure(command, 1001, CommandId::GetJPEGFile);
        QCOMPARE(command.deviceRecord().status(), 4);
    }

    // A full disk keeps the previous picture and leaves no file beside it; the
    // error text says why.
    void snapshotOnAFullDisk()
    {
        if (::geteuid() != 0)
            QSKIP("a full disk is a mount, which needs root");
        QCOMPARE(PrivateMounts::enter(), QString());
        resetDevice();
        PrivateMounts::SmallDisk disk(dir.filePath("videofile"));
        QVERIFY(disk.isMounted());
        QFile previous(snapshotFile());
        QVERIFY(previous.open(QIODevice::WriteOnly));
        QCOMPARE(previous.write("previous"), 8);
        previous.close();
        QVERIFY(disk.fill());
        Command command = deviceCommand(CommandId::UpdateJPEGThumbnail);
        QVERIFY(!HttpRequestHandler().getJPEGFile(&command));
        checkFailure(command, 1002, CommandId::GetJPEGFile);
        QVERIFY(command.errorInfo().description().contains("no space left on the disk"));
        QCOMPARE(command.deviceRecord().status(), 4);
        QVERIFY(previous.open(QIODevice::ReadOnly));
        QCOMPARE(previous.readAll(), QByteArray("previous"));
        QCOMPARE(disk.entries(), QStringList{QStringLiteral("127.0.0.2.jpeg")});
    }

    void description_data()
    {
        QTest::addColumn<QString>("tags");
        QTest::addColumn<bool>("returned");
        QTest::addColumn<QString>("result");
        QTest::addColumn<int>("code");
        // A "|" inside the name stays inside its field.
        QTest::newRow("found") << "friendlyName|modelName|noSuchTag" << true << "Cam\\\\rx|QN210|"
                               << 0;
        QTest::newRow("none found") << "noSuchTag" << false << "" << 1004;
        QTest::newRow("two absent tags") << "noSuchTag|alsoAbsent" << true << "|" << 0;
        QTest::newRow("empty argument") << "" << false << "" << 1004;
    }

    void description()
    {
        QFETCH(QString, tags);
        QFETCH(bool, returned);
        QFETCH(QString, result);
        QFETCH(int, code);
        QVERIFY(device.set({{"name", "Cam|x"}}));
        Command command = deviceCommand(CommandId::Refresh);
        command.setArguments(tags);
        QCOMPARE(HttpRequestHandler().getXMLFile(&command), returned);
        QCOMPARE(command.result(), result);
        QCOMPARE(command.deviceRecord().status(), returned ? 2 : 4);
        if (code)
            checkFailure(command, code, CommandId::GetXMLFile);
        QCOMPARE(device.requests(), QStringList{"description@49152"});
    }

    // The description URL comes from the device: only http and https are
    // fetched; any other scheme fails at once, nothing read.
    void descriptionUrlSchemes_data()
    {
        QTest::addColumn<QString>("url");
        QTest::newRow("file") << QUrl::fromLocalFile(dir.filePath("local.xml")).toString();
        QTest::newRow("data") << "data:text/xml,%3Croot%3E%3Cdevice%3E%3CfriendlyName%3ELocal"
                                 "%3C/friendlyName%3E%3C/device%3E%3C/root%3E";
        QTest::newRow("ftp") << "ftp://127.0.0.2/description.xml";
        QTest::newRow("no scheme") << "127.0.0.2:49152/description.xml";
    }
    void descriptionUrlSchemes()
    {
        QFETCH(QString, url);
        QFile local(dir.filePath("local.xml"));
        QVERIFY(local.open(QIODevice::WriteOnly));
        local.write("<root><device><friendlyName>Local</friendlyName></device></root>");
        local.close();
        Command command = deviceCommand(CommandId::Refresh);
        command.setArguments("friendlyName|modelName");
        DeviceRecord record = command.deviceRecord();
        DeviceInfo info = record.deviceInfo();
        info.setXmlUrl(url);
        record.setDeviceInfo(info);
        command.setDeviceRecord(record);

        QVERIFY(!HttpRequestHandler().getXMLFile(&command));
        QCOMPARE(command.result(), QString());
        QCOMPARE(command.deviceRecord().status(), 4);
        checkFailure(command, 1004, CommandId::GetXMLFile);
        QVERIFY(device.log().isEmpty());
    }

    // A description the reader refuses says nothing: the read fails with 1004
    // however many tags were asked for; one larger than it reads with 1005.
    void descriptionRefused_data()
    {
        QTest::addColumn<QJsonArray>("setup");
        const auto override = [](const QString &document) {
            return QJsonArray{QJsonObject{
                {"cmd", "set"}, {"values", QJsonObject{{"description_override", document}}}}};
        };
        QString deep = "<?xml version=\"1.0\"?>";
        for (int i = 0; i < 40; ++i)
            deep += "<d>";
        deep += "<friendlyName>Deep</friendlyName>";
        for (int i = 0; i < 40; ++i)
            deep += "</d>";
        QString laughs = "<?xml version=\"1.0\"?><!DOCTYPE root [<!ENTITY a \"aaaaaaaaaa\">";
        for (char e = 'b'; e <= 'j'; ++e)
            laughs += QStringLiteral("<!ENTITY %1 \"%2\">")
                          .arg(QChar(e))
                          .arg(QString("&%1;").arg(QChar(e - 1)).repeated(10));
        laughs += "]><root><device><friendlyName>&j;</friendlyName></device></root>";
        QTest::addColumn<int>("code");
        QTest::newRow("no body") << override("") << 1004;
        QTest::newRow("malformed") << override("<root><device><friendlyName>x</device>") << 1004;
        QTest::newRow("too deep") << override(deep) << 1004;
        QTest::newRow("entities") << override(laughs) << 1004;
        // Larger than the reader takes: said as such.
        QTest::newRow("300 KB")
            << QJsonArray{QJsonObject{
                   {"cmd", "set"},
                   {"values", QJsonObject{{"description_extra",
                                           QJsonObject{{"padding", QString(300 * 1024, 'x')}}}}}}}
            << 1005;
        QTest::newRow("endless body") << QJsonArray{QJsonObject{{"cmd", "fault"},
                                                                {"op", "description"},
                                                                {"action", "endless"},
                                                                {"fill", "<x/>"},
                                                                {"bytes", 64 * 1024 * 1024}}}
                                      << 1005;
    }
    void descriptionRefused()
    {
        QFETCH(QJsonArray, setup);
        QFETCH(int, code);
        control(setup);
        Command command = deviceCommand(CommandId::Refresh);
        command.setArguments("friendlyName|modelName|serialNumber");
        QVERIFY(!HttpRequestHandler().getXMLFile(&command));
        QCOMPARE(command.result(), QString());
        QCOMPARE(command.deviceRecord().status(), 4);
        checkFailure(command, code, CommandId::GetXMLFile);
        QCOMPARE(device.requests(), QStringList{"description@49152"});
    }

    // A snapshot larger than a camera's is aborted as it arrives; the picture
    // kept from before stays, and the error says the answer was too large,
    // whatever the other scheme answered after it.
    void snapshotSizes_data()
    {
        QTest::addColumn<int>("bytes");
        QTest::addColumn<bool>("httpsRefused");
        QTest::addColumn<bool>("saved");
        QTest::newRow("8 MB saved") << 8 * 1024 * 1024 << false << true;
        QTest::newRow("one byte more refused") << 8 * 1024 * 1024 + 1 << false << false;
        QTest::newRow("64 MB refused") << 64 * 1024 * 1024 << false << false;
        QTest::newRow("64 MB refused, HTTPS port closed") << 64 * 1024 * 1024 << true << false;
    }
    void snapshotSizes()
    {
        QFETCH(int, bytes);
        QFETCH(bool, httpsRefused);
        QFETCH(bool, saved);
        QFile old(snapshotFile());
        QVERIFY(old.open(QIODevice::WriteOnly) && old.write("old picture") > 0);
        old.close();
        QVERIFY(device.fault(
            "jpeg", "endless",
            {{"bytes", bytes}, {"length", true}, {"fill", "j"}, {"content_type", "image/jpeg"}}));
        if (httpsRefused)
            QVERIFY(device.refuse(443)); // reopened by init()
        Command command = deviceCommand(CommandId::UpdateJPEGThumbnail);
        QCOMPARE(HttpRequestHandler().getJPEGFile(&command), saved);
        QFile file(snapshotFile());
        QVERIFY(file.open(QIODevice::ReadOnly));
        if (saved) {
            QCOMPARE(file.size(), qint64(bytes));
            return;
        }
        QCOMPARE(file.readAll(), QByteArray("old picture"));
        checkFailure(command, 1005, CommandId::GetJPEGFile);
        QCOMPARE(command.deviceRecord().status(), 4);
        const QStringList fetched =
            httpsRefused ? QStringList{"jpeg@80"} : QStringList{"jpeg@80", "jpeg@443"};
        QCOMPARE(device.requests(), fetched);
    }

    // The upload's answer is read by nobody, and bounded all the same.
    void uploadAnswerIsBounded()
    {
        QVERIFY(device.fault("inject", "endless", {{"bytes", 64 * 1024 * 1024}}));
        Command command = deviceCommand(CommandId::ChangeDeviceName);
        command.setArguments("print(1)|Lobby");
        QVERIFY(!HttpRequestHandler().applyScript(&command));
        QCOMPARE(command.errorInfo().code(), 1005);
        QCOMPARE(command.deviceRecord().status(), 4);
    }

    // The description's credentials go to the device's own address only.
    void descriptionCredentials()
    {
        Command own = deviceCommand(CommandId::Refresh);
        own.setArguments("friendlyName");
        QVERIFY(HttpRequestHandler().getXMLFile(&own));

        Command other = deviceCommand(CommandId::Refresh);
        other.setArguments("friendlyName");
        DeviceRecord record = other.deviceRecord();
        DeviceInfo info = record.deviceInfo();
        info.setIpAddress("127.0.0.9");
        record.setDeviceInfo(info);
        other.setDeviceRecord(record);
        QVERIFY(HttpRequestHandler().getXMLFile(&other));

        const QList<QJsonObject> log = device.log();
        QCOMPARE(log.size(), 2);
        QCOMPARE(log[0].value("authorization").toString(),
                 "Basic " + (userName + ":" + password).toUtf8().toBase64());
        QVERIFY(log[1].value("authorization").isNull());
    }

    void upload_data()
    {
        QTest::addColumn<int>("commandId");
        QTest::addColumn<QString>("arguments");
        QTest::addColumn<bool>("returned");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("received"); // empty: nothing was sent
        QTest::addColumn<QString>("body");

        QTest::newRow("two-byte script")
            << int(CommandId::ChangeDeviceName) << "ab|Lobby" << true << 0 << "ab"
            << "encoded_file=YWI%3D";
        QTest::newRow("inline script with | and é")
            << int(CommandId::ChangeDeviceName) << QString::fromUtf8("print('a|b é')|Lobby") << true
            << 0 << QString::fromUtf8("print('a|b é')") << "";
        QTest::newRow("stored script")
            << int(CommandId::ApplyScript) << "hello" << true << 0 << "print('hello')\n"
            << "";
        QTest::newRow("stored script missing")
            << int(CommandId::ApplyScript) << "nothere" << false << 1000 << ""
            << "";
        QTest::newRow("name leaving the folder")
            << int(CommandId::ApplyScript) << "../outside" << false << 1000 << ""
            << "";
    }

    void upload()
    {
        QFETCH(int, commandId);
        QFETCH(QString, arguments);
        QFETCH(bool, returned);
        QFETCH(int, code);
        QFETCH(QString, received);
        QFETCH(QString, body);
        QFile script(dir.filePath("Scripts/hello.lua"));
        QVERIFY(script.open(QIODevice::WriteOnly) && script.write("print('hello')\n") > 0);
        script.close();
        QFile outside(dir.filePath("outside.lua"));
        QVERIFY(outside.open(QIODevice::WriteOnly) && outside.write("print('outside')\n") > 0);
        outside.close();

        Command command = deviceCommand(commandId);
        command.setArguments(arguments);
        QCOMPARE(HttpRequestHandler().applyScript(&command), returned);
        QCOMPARE(command.deviceRecord().status(), returned ? 2 : 4);
        const QList<QJsonObject> log = device.log();
        if (received.isEmpty()) {
            QCOMPARE(log.size(), 0);
        } else {
            QCOMPARE(log.size(), 1);
            QCOMPARE(log[0].value("operation").toString(), QString("inject"));
            QCOMPARE(log[0].value("script").toString(), received);
            if (!body.isEmpty())
                QCOMPARE(log[0].value("body").toString(), body);
        }
        if (code) {
            QCOMPARE(command.errorInfo().code(), code);
            QString text = ErrorTextLookup().httpErrorText(code, CommandId::ApplyScript);
            QVERIFY(text.contains("%f"));
            QCOMPARE(command.errorInfo().description(), text.replace("%f", arguments));
        }
    }

    void silentUploadTimesOut()
    {
        const InstalledTiming fast(0.002); // the 1000.5 s limit lasts about 2 s
        QVERIFY(device.command(
            {{"cmd", "fault"}, {"path", "/inject.cgi"}, {"action", "hang"}, {"seconds", 20}}));
        Command command = deviceCommand(CommandId::ChangeDeviceName);
        command.setArguments("print(1)|Lobby");
        const bool returned = HttpRequestHandler().applyScript(&command);
        QVERIFY(!returned);
        checkFailure(command, 4, CommandId::ApplyScript);
        QCOMPARE(command.deviceRecord().status(), 4);
    }

    void statusMap_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("status");
        const QList<QPair<int, int>> rows = {{0, 2},   {2, 3},   {3, 3},    {99, 3},
                                             {204, 5}, {1, 4},   {4, 4},    {5, 4},
                                             {201, 4}, {600, 4}, {1000, 4}, {1004, 4}};
        for (const auto &row : rows)
            QTest::addRow("%d", row.first) << row.first << row.second;
    }

    void statusMap()
    {
        QFETCH(int, code);
        QFETCH(int, status);
        QCOMPARE(HttpRequestHandler::toDeviceStatus(code), status);
    }
};

QTEST_GUILESS_MAIN(TestHttpRequests)
#include "test_http_requests.moc"

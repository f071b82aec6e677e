// Each device operation reaches its handler with the caller's own Command:
// the handler's request arrives at the device and its outcome, or its failure
// under the operation's request name, comes back in that Command.

#include "../device/SimulatedDevice.h"
#include "../netutil/PrivateNetwork.h"
#include "DeviceHttpFixture.h"

#include "app/AppPaths.h"
#include "app/Timing.h"
#include "app/XmlInterface.h"
#include "device/DeviceOperations.h"
#include "device/ErrorTextLookup.h"
#include "request/Command.h"
#include "request/CommandId.h"
#include "request/Enumerations.h"

#include <QTest>

#include <map>

namespace {
using Operation = bool (DeviceOperations::*)(Command *);

const std::map<QString, Operation> operations = {
    {"getJPEGFile", &DeviceOperations::getJPEGFile},
    {"getXMLFile", &DeviceOperations::getXMLFile},
    {"applyScript", &DeviceOperations::applyScript},
    {"getXMLLocation", &DeviceOperations::getXMLLocation},
    {"getFirmwareVersion", &DeviceOperations::getFirmwareVersion},
    {"getNetworkSettings", &DeviceOperations::getNetworkSettings},
};

} // namespace

class TestDeviceOperations : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    SimulatedDevice device;
    ScaledTiming timing{0.02};

private slots:
    void initTestCase()
    {
        // A namespace of its own: other tests use the same loopback addresses.
        QString why;
        if (!PrivateNetwork::enter(&why))
            QSKIP(qPrintable(why));
        QVERIFY(DeviceHttpFixture::prepareProgramDirectory(dir));
        Timing::setInstance(&timing);
        QVERIFY2(device.start("127.0.0.2", {"username=", "password="}, &why), qPrintable(why));
    }

    void cleanupTestCase()
    {
        Timing::setInstance(nullptr);
        device.stop();
        XmlInterface::deleteInstance();
        AppPaths::setDirectory(QString());
    }

    void operation_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<int>("commandId");
        QTest::addColumn<QString>("arguments");
        QTest::addColumn<QString>("request"); // what the device receives first
        QTest::addColumn<bool>("soap");       // the request name's table
        QTest::addColumn<int>("requestName"); // the name id of its error text

        QTest::newRow("getJPEGFile") << "getJPEGFile" << int(CommandId::UpdateJPEGThumbnail) << ""
                                     << "jpeg@80" << false << 65;
        QTest::newRow("getXMLFile") << "getXMLFile" << int(CommandId::Refresh) << "friendlyName"
                                    << "description@49152" << false << 66;
        QTest::newRow("applyScript")
            << "applyScript" << int(CommandId::ChangeDeviceName) << "print(1)|Lobby"
            << "inject@80" << false << 57;
        QTest::newRow("getXMLLocation") << "getXMLLocation" << int(CommandId::Refresh) << ""
                                        << "GetLocation@49152" << true << 56;
        QTest::newRow("getFirmwareVersion") << "getFirmwareVersion" << int(CommandId::Refresh) << ""
                                            << "GetModules@49152" << true << 67;
        QTest::newRow("getNetworkSettings") << "getNetworkSettings" << int(CommandId::Refresh) << ""
                                            << "GetNetworkInterfaces@49152" << true << 68;
    }

    void operation()
    {
        QFETCH(QString, operation);
        QFETCH(int, commandId);
        QFETCH(QString, arguments);
        QFETCH(QString, request);
        QFETCH(bool, soap);
        QFETCH(int, requestName);
        const Operation run = operations.at(operation);

        // Served: the device got the handler's request and the outcome is in
        // the caller's Command.
        QVERIFY(device.command({{"cmd", "accept"}, {"ports", QJsonArray{80, 443, 49152}}}));
        device.mark();
        Command command = DeviceHttpFixture::deviceCommand(commandId, arguments);
        QVERIFY((DeviceOperations().*run)(&command));
        QCOMPARE(command.deviceRecord().status(), int(DeviceStatus::Online));
        QCOMPARE(command.errorInfo().code(), 0);
        QVERIFY(!device.requests().isEmpty());
        QCOMPARE(device.requests().constFirst(), request);

        // Failed: the failure is told under the operation's request name.
        QVERIFY(device.command({{"cmd", "refuse"}, {"ports", QJsonArray{80, 443, 49152, 49153}}}));
        Command failing = DeviceHttpFixture::deviceCommand(commandId, arguments);
        QVERIFY(!(DeviceOperations().*run)(&failing));
        const ErrorTextLookup lookup;
        const int code = failing.errorInfo().code();
        QVERIFY(code != 0);
        QCOMPARE(failing.errorInfo().description(),
                 soap ? lookup.webServiceErrorText(code, requestName)
                      : lookup.httpErrorText(code, requestName));
    }
};

QTEST_GUILESS_MAIN(TestDeviceOperations)
#include "test_device_operations.moc"

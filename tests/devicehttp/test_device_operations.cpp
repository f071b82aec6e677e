// Each device operation reaches its handler with the caller's own Command:
// the handler's request arrives at the device and its outcome, or its failure
// under the operation's request name, comes back in that Command.

#include "DeviceHttpFixture.h"
#include "support/PrivateNetwork.h"
#include "support/SimulatedDevice.h"

#include "app/base/AppPaths.h"
#include "app/base/Timing.h"
#include "app/base/XmlInterface.h"
#include "device/DeviceOperations.h"
#include "device/ErrorTextLookup.h"
#include "device/WebServiceRequestHandler.h"
#include "device/soap/SoapCall.h"
#include "request/command/Command.h"
#include "request/command/CommandId.h"
#include "request/command/Enumerations.h"

#include <QTest>

#include <map>
#include <mutex>

namespace {
using Operation = bool (DeviceOperations::*)(Command *);

const std::map<QString, Operation> operations = {
    {"getJPEGFile", &DeviceOperations::getJPEGFile},
    {"getXMLFile", &DeviceOperations::getXMLFile},
    {"applyScript", &DeviceOperations::applyScript},
    {"getXMLLocation", &DeviceOperations::getXMLLocation},
    {"getFirmwareVersion", &DeviceOperations::getFirmwareVersion},
    {"getNetworkSettings", &DeviceOperations::getNetworkSettings},
    {"setNetworkSettings", &DeviceOperations::setNetworkSettings},
    {"setDHCPMode", &DeviceOperations::setDHCPMode},
    {"processFirmwareUpdate", &DeviceOperations::processFirmwareUpdate},
    {"restartDevice", &DeviceOperations::restartDevice},
    {"restoreDevice", &DeviceOperations::restoreDevice},
};

} // namespace

class TestDeviceOperations : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    SimulatedDevice device;
    const std::shared_ptr<const Timing> timing = std::make_shared<ScaledTiming>(0.02);

private slots:
    void initTestCase()
    {
        // A namespace of its own: other tests use the same loopback addresses.
        ENTER_PRIVATE_NETWORK_OR_SKIP();
        QString why;
        QVERIFY(DeviceHttpFixture::prepareProgramDirectory(dir));
        Timing::setInstance(timing);
        QVERIFY2(device.start("127.0.0.2", {"username=", "password="}, &why), qPrintable(why));
    }

    void cleanupTestCase()
    {
        Timing::setInstance(nullptr);
        device.stop();
        DeviceHttpFixture::releaseProgramDirectory();
    }

    // The operations whose success a device on loopback can show at once.
    void served_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<int>("commandId");
        QTest::addColumn<QString>("arguments");
        QTest::addColumn<QString>("request"); // what the device receives first

        QTest::newRow("getJPEGFile") << "getJPEGFile" << int(CommandId::UpdateJPEGThumbnail) << ""
                                     << "jpeg@80";
        QTest::newRow("getXMLFile") << "getXMLFile" << int(CommandId::Refresh) << "friendlyName"
                                    << "description@49152";
        QTest::newRow("applyScript")
            << "applyScript" << int(CommandId::ChangeDeviceName) << "print(1)|Lobby"
            << "inject@80";
        QTest::newRow("getXMLLocation") << "getXMLLocation" << int(CommandId::Refresh) << ""
                                        << "GetLocation@49152";
        QTest::newRow("getFirmwareVersion") << "getFirmwareVersion" << int(CommandId::Refresh) << ""
                                            << "GetModules@49152";
        QTest::newRow("getNetworkSettings") << "getNetworkSettings" << int(CommandId::Refresh) << ""
                                            << "GetNetworkInterfaces@49152";
    }

    // Served: the device got the handler's request and the outcome is in the
    // caller's Command.
    void served()
    {
        QFETCH(QString, operation);
        QFETCH(int, commandId);
        QFETCH(QString, arguments);
        QFETCH(QString, request);

        QVERIFY(device.command({{"cmd", "accept"}, {"ports", QJsonArray{80, 443, 49152}}}));
        device.mark();
        Command command = DeviceHttpFixture::deviceCommand(commandId, arguments);
        QVERIFY((DeviceOperations().*operations.at(operation))(&command));
        QCOMPARE(command.deviceRecord().status(), int(DeviceStatus::Online));
        QCOMPARE(command.errorInfo().code(), 0);
        QVERIFY(!device.requests().isEmpty());
        QCOMPARE(device.requests().constFirst(), request);
    }

    void failed_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<int>("commandId");
        QTest::addColumn<QString>("arguments");
        QTest::addColumn<QString>("call");    // the first SOAP call; empty for HTTP
        QTest::addColumn<int>("requestName"); // the name id of its error text

        QTest::newRow("getJPEGFile") << "getJPEGFile" << int(CommandId::UpdateJPEGThumbnail) << ""
                                     << "" << 65;
        QTest::newRow("getXMLFile") << "getXMLFile" << int(CommandId::Refresh) << "friendlyName"
                                    << "" << 66;
        QTest::newRow("applyScript")
            << "applyScript" << int(CommandId::ChangeDeviceName) << "print(1)|Lobby"
            << "" << 57;
        QTest::newRow("getXMLLocation") << "getXMLLocation" << int(CommandId::Refresh) << ""
                                        << "GetLocation" << 56;
        QTest::newRow("getFirmwareVersion") << "getFirmwareVersion" << int(CommandId::Refresh) << ""
                                            << "GetModules" << 67;
        QTest::newRow("getNetworkSettings") << "getNetworkSettings" << int(CommandId::Refresh) << ""
                                            << "GetNetworkInterfaces" << 68;
        QTest::newRow("setNetworkSettings")
            << "setNetworkSettings" << int(CommandId::SetNetworkSettings)
            << "0|127.0.0.2|255.0.0.0|127.0.0.1|10.0.0.1"
            << "SetDNS" << 39;
        // The DHCP switch reports under the name of the network settings.
        QTest::newRow("setDHCPMode") << "setDHCPMode" << int(CommandId::SetDHCPMode) << "1"
                                     << "SetNetworkInterfaces" << 39;
        QTest::newRow("processFirmwareUpdate")
            << "processFirmwareUpdate" << int(CommandId::UpdateFirmware)
            << "http://127.0.0.1:13007/p.ppm|http://127.0.0.1:13007/Manifest.xml|2.0"
            << "Update" << 40;
        QTest::newRow("restartDevice") << "restartDevice" << int(CommandId::RestartDevice) << ""
                                       << "SystemReboot" << 41;
        QTest::newRow("restoreDevice") << "restoreDevice" << int(CommandId::RestoreDevice) << ""
                                       << "SetSystemFactoryDefault" << 42;
    }

    // Refused: the handler tried its own first call, and the failure is told
    // under the operation's request name.
    void failed()
    {
        QFETCH(QString, operation);
        QFETCH(int, commandId);
        QFETCH(QString, arguments);
        QFETCH(QString, call);
        QFETCH(int, requestName);

        QStringList calls;
        std::mutex callsMutex;
        WebServiceRequestHandler::setCallObserver([&](const SoapCall::Record &record) {
            std::lock_guard<std::mutex> lock(callsMutex);
            calls << record.operation;
        });
        QVERIFY(device.command({{"cmd", "refuse"}, {"ports", QJsonArray{80, 443, 49152, 49153}}}));
        Command command = DeviceHttpFixture::deviceCommand(commandId, arguments);
        const bool returned = (DeviceOperations().*operations.at(operation))(&command);
        WebServiceRequestHandler::setCallObserver({});
        QVERIFY(device.command({{"cmd", "accept"}, {"ports", QJsonArray{80, 443, 49152, 49153}}}));

        QVERIFY(!returned);
        QCOMPARE(calls.isEmpty() ? QString() : calls.constFirst(), call);
        const ErrorTextLookup lookup;
        const int code = command.errorInfo().code();
        QVERIFY(code != 0);
        QCOMPARE(command.errorInfo().description(),
                 call.isEmpty() ? lookup.httpErrorText(code, requestName)
                                : lookup.webServiceErrorText(code, requestName));
    }

    // The operations that change a device: its first request reaches the
    // device (the operation is then stopped rather than waited out; how they
    // fail is in failed()).
    void changesReachTheDevice_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<int>("commandId");
        QTest::addColumn<QString>("arguments");
        QTest::addColumn<QString>("request");

        QTest::newRow("setNetworkSettings")
            << "setNetworkSettings" << int(CommandId::SetNetworkSettings) << "1|||127.0.0.1|"
            << "SetNetworkDefaultGateway@49152";
        QTest::newRow("setDHCPMode") << "setDHCPMode" << int(CommandId::SetDHCPMode) << "1"
                                     << "SetNetworkInterfaces@49152";
        QTest::newRow("processFirmwareUpdate")
            << "processFirmwareUpdate" << int(CommandId::UpdateFirmware)
            << "http://127.0.0.1:9/p.ppm|http://127.0.0.1:9/Manifest.xml|2.0"
            << "Update@49152";
        QTest::newRow("restartDevice") << "restartDevice" << int(CommandId::RestartDevice) << ""
                                       << "SystemReboot@49152";
        QTest::newRow("restoreDevice") << "restoreDevice" << int(CommandId::RestoreDevice) << ""
                                       << "SetSystemFactoryDefault@49152";
    }

    void changesReachTheDevice()
    {
        QFETCH(QString, operation);
        QFETCH(int, commandId);
        QFETCH(QString, arguments);
        QFETCH(QString, request);
        const Operation run = operations.at(operation);
        // A reboot is over at once.
        QVERIFY(device.set({{"reboot_seconds", 0}}));

        QVERIFY(device.command({{"cmd", "accept"}, {"ports", QJsonArray{80, 443, 49152}}}));
        device.mark();
        Command command = DeviceHttpFixture::deviceCommand(commandId, arguments);
        Command token = command;
        WebServiceRequestHandler::setCallObserver(
            [&](const SoapCall::Record &) { token.setCancelled(true); });
        (DeviceOperations().*run)(&command);
        WebServiceRequestHandler::setCallObserver(nullptr);
        QCOMPARE(device.requests().value(0), request);
    }
};

QTEST_GUILESS_MAIN(TestDeviceOperations)
#include "test_device_operations.moc"

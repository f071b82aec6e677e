#pragma once

// What the tests of the device-changing SOAP operations share: a test scale
// whose one-second rounds can be counted and acted on, every SOAP call the
// handler made, a neighbour table of the test's own and the Command of a
// simulated device.

#include "app/base/AppPaths.h"
#include "app/base/Timing.h"
#include "app/base/XmlInterface.h"
#include "app/services/GeneralUtilities.h"
#include "device/WebServiceRequestHandler.h"
#include "device/soap/SoapCall.h"
#include "discovery/icmp/IcmpPing.h"
#include "request/command/Command.h"
#include "support/PrivateNetwork.h"
#include "support/SimulatedDevice.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>

// Real milliseconds per nominal second of the program and per device second.
constexpr double TestScale = 5;

// Scales every length; a time-out (more than a second) never drops below what
// a loaded machine needs for a loopback answer. Each one-second round of a
// wait is counted and may trigger a test's action.
class CountingTiming : public ScaledTiming
{
public:
    explicit CountingTiming(double scale = TestScale) : ScaledTiming(scale / 1000) {}

    int milliseconds(int nominalMs) const override
    {
        const int scaled = ScaledTiming::milliseconds(nominalMs);
        if (nominalMs > 1000)
            return std::max(scaled, 500);
        if (nominalMs == 1000) {
            ++rounds;
            if (onRound)
                onRound(rounds);
        }
        return scaled;
    }

    void reset()
    {
        rounds = 0;
        onRound = nullptr;
    }

    mutable int rounds = 0;
    std::function<void(int round)> onRound;
};

class SoapOperationFixture
{
public:
    // Call in initTestCase: enters a private network namespace of the test's
    // own and points the program's services at the test's objects. Devices
    // get addresses from `network` ("127.0.0"), one host number each.
    bool setUp(const QString &network, QString *why)
    {
        if (!PrivateNetwork::enter(why))
            return false;
        m_network = network;
        AppPaths::setDirectory(OVEXA_SOURCE_DIR "/data");
        XmlInterface::deleteInstance();
        Timing::setInstance(timing);
        GeneralUtilities::setNeighbourTablePath(m_dir.filePath("arp"));
        setNeighbours({});
        WebServiceRequestHandler::setCallObserver([this](const SoapCall::Record &record) {
            calls << record;
            if (onCall)
                onCall(record);
        });
        IcmpPing::setSendObserver([this](const QString &address) { pings << address; });
        m_ready = true;
        return true;
    }
    bool ready() const { return m_ready; }
    void tearDown()
    {
        WebServiceRequestHandler::setCallObserver(nullptr);
        IcmpPing::setSendObserver(nullptr);
        GeneralUtilities::setNeighbourTablePath(QString());
        Timing::setInstance(nullptr);
        XmlInterface::deleteInstance();
    }
    // Before each case.
    void clear()
    {
        calls.clear();
        pings.clear();
        onCall = nullptr;
        timing->reset();
        setNeighbours({});
    }

    // A fresh loopback address per device, so that no case meets the
    // listeners of another.
    QString nextAddress() { return m_network + '.' + QString::number(m_nextHost++); }

    // Waited seconds: the counted rounds less those of the broadcast pings
    // (one per echo request sent).
    int waitedSeconds() const { return timing->rounds - pings.size(); }

    // The neighbour table: address and MAC address of complete entries.
    void setNeighbours(const QList<QPair<QString, QString>> &entries)
    {
        QFile file(m_dir.filePath("arp"));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return;
        file.write("IP address       HW type     Flags       HW address            Mask     "
                   "Device\n");
        for (const auto &entry : entries)
            file.write(
                QStringLiteral("%1 0x1 0x2 %2 * lo\n").arg(entry.first, entry.second).toLatin1());
    }

    // A device on `address` without a login, at the test scale.
    bool start(SimulatedDevice &device, const QString &address, const QString &mac,
               QStringList settings = {})
    {
        settings << "username="
                 << "password="
                 << "mac=" + mac;
        QString why;
        if (!device.start(address, settings, &why, TestScale)) {
            qWarning("%s", qPrintable(why));
            return false;
        }
        return true;
    }

    static Command commandFor(const QString &address, const QString &mac, int port = 49152,
                              const QString &arguments = QString())
    {
        Command command;
        DeviceRecord record;
        DeviceInfo info;
        info.setIpAddress(address);
        info.setMacAddress(mac);
        info.setModelName(QStringLiteral("QN210"));
        record.setDeviceInfo(info);
        DeviceConnection connection;
        connection.setPortNo(port);
        record.setConnection(connection);
        record.setStatus(6);
        command.setDeviceRecord(record);
        command.setArguments(arguments);
        return command;
    }

    // The calls of `operation` made so far, as "address:port" of each.
    QStringList callsOf(const QString &operation) const
    {
        QStringList out;
        static const QRegularExpression host(QStringLiteral("^http://([^/]+)/"));
        for (const SoapCall::Record &record : calls)
            if (record.operation == operation)
                out << host.match(record.endpoint).captured(1);
        return out;
    }
    QStringList operations() const
    {
        QStringList out;
        for (const SoapCall::Record &record : calls)
            out << record.operation;
        return out;
    }

    const std::shared_ptr<CountingTiming> timing = std::make_shared<CountingTiming>();
    QList<SoapCall::Record> calls;
    QStringList pings;
    std::function<void(const SoapCall::Record &)> onCall;

private:
    QTemporaryDir m_dir;
    QString m_network;
    int m_nextHost = 10;
    bool m_ready = false;
};

// A firmware package and its manifest served over HTTP on `address`, as the
// program's file server would, for a simulated device to fetch.
class FirmwareFiles
{
public:
    ~FirmwareFiles()
    {
        if (m_server.state() != QProcess::NotRunning) {
            m_server.kill();
            m_server.waitForFinished(2000);
        }
    }

    // Serves on a port the kernel picks; ready once the server says where it
    // listens (its first line), however long a loaded machine takes.
    bool serve(const QString &address, const QString &version)
    {
        QFile manifest(m_dir.filePath("Manifest.xml"));
        QFile package(m_dir.filePath("QN210.ppm"));
        if (!manifest.open(QIODevice::WriteOnly) || !package.open(QIODevice::WriteOnly))
            return false;
        manifest.write(QStringLiteral("<?xml version=\"1.0\"?><manifest><packageVersion>%1"
                                      "</packageVersion></manifest>")
                           .arg(version)
                           .toUtf8());
        package.write(QByteArray(4096, 'p'));
        manifest.close();
        package.close();
        m_server.setStandardErrorFile(QProcess::nullDevice());
        m_server.start(QStringLiteral("python3"), {"-u", "-m", "http.server", "0", "--bind",
                                                   address, "--directory", m_dir.path()});
        while (!m_server.canReadLine() && m_server.waitForReadyRead(-1)) {
        }
        // "Serving HTTP on <address> port <port> (http://...) ..."
        static const QRegularExpression serving(
            QStringLiteral("^Serving HTTP on \\S+ port (\\d+) "));
        const QRegularExpressionMatch line = serving.match(QString::fromUtf8(m_server.readLine()));
        if (!line.hasMatch())
            return false;
        m_base = QStringLiteral("http://%1:%2/").arg(address, line.captured(1));
        return true;
    }

    QString packageUrl() const { return m_base + "QN210.ppm"; }
    QString manifestUrl() const { return m_base + "Manifest.xml"; }

private:
    QTemporaryDir m_dir;
    QProcess m_server;
    QString m_base;
};

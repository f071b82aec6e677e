// Run by scripts/lab (two devices): devices that come back under another
// address are found through the kernel's neighbour table after a real
// broadcast ping: a DHCP switch, a restart, a factory reset into a DHCP
// address and a firmware update that moves the device.

#include "SoapOperationFixture.h"

#include <QTest>

namespace {
// Builds an address on the program's own subnet from the first three dot-separated parts of
// LAB_PROGRAM_ADDR and the host number, so a.b.c.d with 61 gives a.b.c.61. Each scenario below
// takes its own host number, from 61 to 64.
QString labAddress(int host)
{
    return qEnvironmentVariable("LAB_PROGRAM_ADDR").section('.', 0, 2) + '.' +
           QString::number(host);
}
} // namespace

// What the program saw, for a failed scenario.
QString seen(const Command &command)
{
    // The neighbour table is read as it stands when the scenario failed, so the addresses the
    // kernel had learned can be set against what the program reported.
    QFile table(QStringLiteral("/proc/net/arp"));
    table.open(QIODevice::ReadOnly);
    return QStringLiteral("%1 (%2) at %3; result \"%4\"; neighbours:\n%5")
        .arg(command.errorInfo().description())
        .arg(command.errorInfo().code())
        .arg(command.deviceRecord().deviceInfo().ipAddress(), command.result(),
             QString::fromLatin1(table.readAll()));
}

// QtTest runs the slots in declaration order, and they share state. The first two scenarios move
// device 0 and the last two move device 1, and each one starts from the address the scenario
// before it left in m_current.
class TestSoapLab : public QObject
{
    Q_OBJECT

    FirmwareFiles m_files;
    SimulatedDevice m_devices[2];
    QString m_macs[2];

    // Where each device answers now. It starts at the lab's address and each passing scenario
    // moves it on.
    QString m_current[2];

    // Each command targets port 49152 and carries the device's MAC next to its current address.
    Command commandAtCurrent(int index, const QString &arguments = QString()) const
    {
        return SoapOperationFixture::commandFor(m_current[index], m_macs[index], 49152, arguments);
    }

private slots:
    void initTestCase()
    {
        if (!SimulatedDevice::inLab())
            SKIP_WITHOUT_NETWORK("runs in scripts/lab only");
        const double scale = qEnvironmentVariable("LAB_TIME_SCALE").toDouble();
        Timing::setInstance(std::make_shared<CountingTiming>(scale > 0 ? scale : 1000));
        AppPaths::setDirectory(OVEXA_SOURCE_DIR "/data");
        XmlInterface::deleteInstance();
        GeneralUtilities::setNeighbourTablePath(QString());
        const QStringList macs =
            qEnvironmentVariable("LAB_DEVICE_MACS").split(' ', Qt::SkipEmptyParts);
        // The MACs are space-separated, and the first two belong to the devices in attach order.
        QVERIFY(macs.size() >= 2);
        for (int i = 0; i < 2; ++i) {
            QString why;
            QVERIFY2(m_devices[i].attachLab(i + 1, &why), qPrintable(why));
            m_macs[i] = macs[i];
            m_current[i] = m_devices[i].address();
        }
        // Serves the firmware files at the program's address for version 2.0.1, the version
        // firmwareUpdateThatMoves expects back.
        QVERIFY(m_files.serve(qEnvironmentVariable("LAB_PROGRAM_ADDR"), "2.0.1"));
    }
    void cleanupTestCase()
    {
        Timing::setInstance(nullptr);
        XmlInterface::deleteInstance();
    }

    void dhcpSwitchThatMoves()
    {
        const QString given = labAddress(61);
        // DHCP is off and the device is told which address DHCP will give it. Turning DHCP on with
        // the argument "1" therefore moves the device, and the handler has to find it at the new
        // address.
        QVERIFY(m_devices[0].set({{"dhcp", false}, {"dhcp_address", given}}));
        Command command = commandAtCurrent(0, "1");
        QVERIFY2(WebServiceRequestHandler().setDHCPMode(&command), qPrintable(seen(command)));
        // The result ends with the port and the address the device was found at.
        QVERIFY2(command.result().endsWith("|49152|" + given), qPrintable(command.result()));
        QCOMPARE(command.deviceRecord().deviceInfo().ipAddress(), given);
        m_current[0] = given;
    }

    void restartThatMoves()
    {
        const QString next = labAddress(62);
        // The device comes back from the restart at this address instead of its current one.
        QVERIFY(m_devices[0].set({{"next_boot_address", next}}));
        Command command = commandAtCurrent(0);
        QVERIFY2(WebServiceRequestHandler().restartDevice(&command), qPrintable(seen(command)));
        QCOMPARE(command.result(), next);
        QCOMPARE(command.deviceRecord().deviceInfo().ipAddress(), next);
        m_current[0] = next;
    }

    void factoryResetIntoADhcpAddress()
    {
        const QString given = labAddress(63);
        // The lab started the device with a factory default of DHCP on.
        QVERIFY(m_devices[1].set({{"dhcp", false}, {"dhcp_address", given}}));
        Command command = commandAtCurrent(1);
        QVERIFY2(WebServiceRequestHandler().restoreDevice(&command), qPrintable(seen(command)));
        // The result starts with "1|" and ends with the port and the address the device came back
        // at.
        QVERIFY2(command.result().startsWith("1|") && command.result().endsWith("|49152|" + given),
                 qPrintable(command.result()));
        QCOMPARE(command.deviceRecord().deviceInfo().ipAddress(), given);
        m_current[1] = given;
    }

    void firmwareUpdateThatMoves()
    {
        const QString moved = labAddress(64);
        // The device reports 1.7.0 and, once updated, answers at `moved`.
        QVERIFY(m_devices[1].set({{"firmware_version", "1.7.0"},
                                  {"update_outcome", "new_address"},
                                  {"update_new_address", moved}}));
        // The argument joins the package URL, the manifest URL and the target version with "|".
        Command command =
            commandAtCurrent(1, m_files.packageUrl() + '|' + m_files.manifestUrl() + "|2.0.1");
        QVERIFY2(WebServiceRequestHandler().processFirmwareUpdate(&command),
                 qPrintable(seen(command)));
        // The result holds the new version and the address the device moved to.
        QCOMPARE(command.result(), "2.0.1|" + moved);
        QCOMPARE(command.deviceRecord().deviceInfo().ipAddress(), moved);
        QCOMPARE(m_devices[1].log("fetch").size(), 2);
    }
};

QTEST_GUILESS_MAIN(TestSoapLab)
#include "test_soap_lab.moc"

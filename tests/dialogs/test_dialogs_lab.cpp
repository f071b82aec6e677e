#include "DialogFixture.h"
#include "support/DatabaseFixture.h"
#include "support/LabControl.h"
#include "support/ModalAnswers.h"
#include "support/PrivateNetwork.h"

#include "app/base/Timing.h"
#include "request/Controller.h"
#include "ui/dialogs/AddDeviceDialog.h"
#include "ui/dialogs/IPRangeDialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTimer>

// Run by scripts/lab with three simulated devices (10.77.0.11 to .13), on a
// fresh project database: the IP-range dialog's search against real echo
// answers and silent addresses, the add-device dialog's MAC look-up through a
// broadcast echo, and a device that demands its own login added through the
// dialog and the program's back end.
class TestDialogsLab : public QObject
{
    Q_OBJECT

    DatabaseFixture db;
    const std::shared_ptr<const Timing> fast = std::make_shared<ScaledTiming>(0.05);
    std::unique_ptr<Controller> controller;
    QStringList deviceAddresses;
    QStringList deviceMacs;
    QString subnet; // "10.77.0"

    // Sends a command to simulated device `i` (from 1) through its control
    // socket.
    static bool deviceCommand(int i, const QStringList &command)
    {
        return LabControl::send(i, command).ok();
    }

private slots:
    void initTestCase()
    {
        deviceAddresses = qEnvironmentVariable("LAB_DEVICE_ADDRS").split(' ', Qt::SkipEmptyParts);
        deviceMacs = qEnvironmentVariable("LAB_DEVICE_MACS").split(' ', Qt::SkipEmptyParts);
        if (deviceAddresses.size() != 3)
            SKIP_WITHOUT_NETWORK("needs scripts/lab --devices 3");
        subnet = deviceAddresses.first().section('.', 0, 2);
        QVERIFY(AppResources::install());
        QVERIFY(db.setUp());
        QVERIFY(DatabaseFixture::makeProject("lab") > 0);
        Timing::setInstance(fast);
        controller = std::make_unique<Controller>();
    }

    // Devices answer at .11 to .13; every other address of the /24 is silent.
    void freeAddressesFromRealEcho_data()
    {
        QTest::addColumn<int>("devices");
        QTest::addColumn<QString>("last");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("assigned"); // ids to addresses, "=" between
        QTest::newRow("three free around the devices")
            << 3 << "20" << int(QDialog::Accepted) << "31|32|33=.9|.10|.14";
        QTest::newRow("one device, only devices in range") << 1 << "13" << -1 << "";
        QTest::newRow("one free, Cancel assigns it")
            << 3 << "14" << int(QDialog::Rejected) << "31=.14";
    }
    void freeAddressesFromRealEcho()
    {
        QFETCH(int, devices);
        QFETCH(QString, last);
        const QString first =
            devices == 1 ? subnet + ".11" : subnet + (last == "14" ? ".11" : ".9");
        QMap<int, QString> rows;
        for (int i = 0; i < devices; ++i)
            rows.insert(3 + i, QString::number(31 + i));
        IPRangeDialog dialog(controller.get());
        dialog.setDevices(rows);
        const int got = runDialog(&dialog, [&] {
            typeRange(&dialog, "firstIPAddressText", "secondIPAddressText", first,
                      subnet + '.' + last);
            QTest::keyClick(&dialog, Qt::Key_Return);
            if (last == "14") {
                QVERIFY(dialog.findChild<QLabel *>("statusMessagelabel")->text().contains('1'));
                dialog.findChild<QPushButton *>("cancelButton")->click();
            }
        });
        QFETCH(int, result);
        QCOMPARE(got, result);
        QFETCH(QString, assigned);
        if (devices == 1) {
            QCOMPARE(
                dialog.findChild<QLabel *>("statusMessagelabel")->text(),
                XmlInterface::instance()->getValue("manageDeviceTabPaneWidget", "noAddressFound"));
            return;
        }
        const QString ids = assigned.section('=', 0, 0);
        QStringList addresses = assigned.section('=', 1).split('|');
        for (QString &address : addresses)
            address.prepend(subnet);
        QCOMPARE(dialog.assignedAddresses(), (QMap<QString, QString>{{ids, addresses.join('|')}}));
    }

    // With both neighbour tables emptied (ours, and the device's by taking its
    // link down and up), one broadcast echo finds the device by its MAC
    // address again (any case): answering, it asks for our address. An
    // unknown MAC finds nothing.
    void macLookUpThroughBroadcastEcho()
    {
        for (const char *command : {"silent", "wake"})
            QVERIFY(deviceCommand(2, {command}));
        QProcess flush;
        flush.start("ip", {"neigh", "flush", "all"});
        QVERIFY(flush.waitForFinished(5000));
        QCOMPARE(GeneralUtilities::getIPAddressesFromArpTable(deviceMacs[1]), QStringList());
        AddDeviceDialog dialog(controller.get());
        QCOMPARE(dialog.findIpForMac(deviceMacs[1].toLower()), deviceAddresses[1]);
        QCOMPARE(dialog.findIpForMac("02:00:5e:10:20:30"), QString());
    }

    // The device refuses the project's default login: the credentials dialog
    // asks, and the add with the device's own login stores it.
    void deviceDemandingCredentials()
    {
        QVERIFY(deviceCommand(3, {"set", "username=owner", "password=own-pw"}));
        const QString address = deviceAddresses[2];
        AddDeviceDialog dialog(controller.get());
        ModalAnswers answers(&dialog, {answerCredentials("owner", "own-pw")});
        const int result = runDialog(&dialog, [&] {
            typeIntoField(&dialog, "ipAddressText", address);
            QTest::keyClick(dialog.focusWidget(), Qt::Key_Return);
            QTRY_VERIFY_WITH_TIMEOUT(!dialog.isVisible(), 20000);
        });
        QVERIFY2(answers.problems.isEmpty(), qPrintable(answers.problems.join("; ")));
        QCOMPARE(answers.seen, QStringList{"AddDeviceAuthenticateDialog"});
        QCOMPARE(result, int(QDialog::Rejected));
        QVERIFY(dialog.isAddRequested());
        QCOMPARE(db.count("SELECT COUNT(*) FROM Device WHERE IPAddress = ?", {address}), 1);
    }

    void cleanupTestCase()
    {
        controller.reset();
        Timing::setInstance(nullptr);
        db.tearDown();
    }
};

QTEST_MAIN(TestDialogsLab)
#include "test_dialogs_lab.moc"

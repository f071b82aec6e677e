#include "DialogFixture.h"

#include "app/Timing.h"
#include "request/Controller.h"
#include "ui/dialogs/AddDeviceDialog.h"
#include "ui/dialogs/IPRangeDialog.h"

#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTimer>

// Run by scripts/lab with three simulated devices (10.77.0.11 to .13): the
// IP-range dialog's search against real echo answers and silent addresses,
// and the add-device dialog's MAC look-up through a broadcast echo.
class TestDialogsLab : public QObject
{
    Q_OBJECT

    ScaledTiming fast{0.05};
    std::unique_ptr<Controller> controller;
    QStringList deviceAddresses;
    QStringList deviceMacs;
    QString subnet; // "10.77.0"

    static int run(QDialog *dialog, std::function<void()> whileOpen)
    {
        QTimer::singleShot(0, dialog, [=] {
            if (!QTest::qWaitForWindowActive(dialog))
                qWarning("dialog not active");
            whileOpen();
            if (dialog->isVisible())
                dialog->done(-1);
        });
        return dialog->exec();
    }

private slots:
    void initTestCase()
    {
        deviceAddresses = qEnvironmentVariable("LAB_DEVICE_ADDRS").split(' ', Qt::SkipEmptyParts);
        deviceMacs = qEnvironmentVariable("LAB_DEVICE_MACS").split(' ', Qt::SkipEmptyParts);
        if (deviceAddresses.size() != 3)
            QSKIP("needs scripts/lab --devices 3");
        subnet = deviceAddresses.first().section('.', 0, 2);
        QVERIFY(AppResources::install());
        DialogStrings::useShipped();
        Timing::setInstance(&fast);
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
        const int got = run(&dialog, [&] {
            auto *a = dialog.findChild<QLineEdit *>("firstIPAddressText");
            auto *b = dialog.findChild<QLineEdit *>("secondIPAddressText");
            a->setFocus();
            QTest::keyClicks(a, first);
            b->setFocus();
            b->selectAll();
            QTest::keyClicks(b, subnet + '.' + last);
            QTest::keyClick(b, Qt::Key_Return);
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
        const QString control = qEnvironmentVariable("LAB_DIR") + "/dev2/control.sock";
        for (const char *command : {"silent", "wake"}) {
            QProcess device;
            device.start(qEnvironmentVariable("LAB_FAKEDEVCTL"), {control, command});
            QVERIFY(device.waitForFinished(10000));
            QCOMPARE(device.exitCode(), 0);
        }
        QProcess flush;
        flush.start("ip", {"neigh", "flush", "all"});
        QVERIFY(flush.waitForFinished(5000));
        QCOMPARE(GeneralUtilities::getIPAddressesFromArpTable(deviceMacs[1]), QStringList());
        AddDeviceDialog dialog(controller.get());
        QCOMPARE(dialog.findIpForMac(deviceMacs[1].toLower()), deviceAddresses[1]);
        QCOMPARE(dialog.findIpForMac("02:00:5e:10:20:30"), QString());
    }

    void cleanupTestCase()
    {
        controller.reset();
        Timing::setInstance(nullptr);
        XmlInterface::deleteInstance();
    }
};

QTEST_MAIN(TestDialogsLab)
#include "test_dialogs_lab.moc"

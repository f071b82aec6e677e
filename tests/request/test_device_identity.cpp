// When a device that answered at a row's address counts as another device
// than the row's.

#include "request/command/Command.h"
#include "request/command/DeviceIdentity.h"

#include <QTest>

class TestDeviceIdentity : public QObject
{
    Q_OBJECT

private slots:
    void isOtherDevice_data()
    {
        QTest::addColumn<QString>("storedMac");
        QTest::addColumn<QString>("storedSerial");
        QTest::addColumn<QString>("readMac");
        QTest::addColumn<QString>("readSerial");
        QTest::addColumn<bool>("other");

        const QString mac = "02:4F:56:00:00:09";
        QTest::newRow("same MAC") << mac << "LAB9" << mac << "LAB9" << false;
        QTest::newRow("other MAC") << mac << "LAB9"
                                   << "02:4F:56:00:00:0A"
                                   << "LAB9" << true;
        QTest::newRow("MAC in another form") << mac << ""
                                             << "02-4f-56-00-00-09"
                                             << "" << false;
        QTest::newRow("MAC without separators") << "024f56000009"
                                                << "" << mac << "" << false;
        // The MAC address decides where both have one, whatever the serials.
        QTest::newRow("same MAC, other serial") << mac << "LAB9" << mac << "LAB10" << false;
        QTest::newRow("no MAC read, other serial") << mac << "LAB9"
                                                   << ""
                                                   << "LAB10" << true;
        QTest::newRow("no MAC read, same serial") << mac << "LAB9"
                                                  << ""
                                                  << "LAB9" << false;
        QTest::newRow("no MAC stored, other serial") << ""
                                                     << "LAB9" << mac << "LAB10" << true;
        QTest::newRow("all-zero MAC read") << mac << "LAB9"
                                           << "00:00:00:00:00:00"
                                           << "LAB9" << false;
        QTest::newRow("all-zero MACs, other serials") << "00:00:00:00:00:00"
                                                      << "LAB9"
                                                      << "00-00-00-00-00-00"
                                                      << "LAB10" << true;
        QTest::newRow("broadcast MAC read") << mac << ""
                                            << "FF:FF:FF:FF:FF:FF"
                                            << "" << false;
        QTest::newRow("multicast MAC read") << mac << ""
                                            << "01:00:5E:00:00:01"
                                            << "" << false;
        QTest::newRow("multicast MAC, other serial") << mac << "LAB9"
                                                     << "33:33:00:00:00:01"
                                                     << "LAB10" << true;
        QTest::newRow("MAC that is no address") << mac << ""
                                                << "02:4F:56:00:00"
                                                << "" << false;
        QTest::newRow("serial with blanks") << ""
                                            << " LAB9 "
                                            << ""
                                            << "LAB9\t" << false;
        QTest::newRow("serials differ by case") << ""
                                                << "lab9"
                                                << ""
                                                << "LAB9" << true;
        QTest::newRow("blank serial read") << ""
                                           << "LAB9"
                                           << ""
                                           << "   " << false;
        QTest::newRow("neither comparable") << ""
                                            << ""
                                            << ""
                                            << "" << false;
        QTest::newRow("only one side each") << mac << ""
                                            << ""
                                            << "LAB9" << false;
    }
    void isOtherDevice()
    {
        QFETCH(QString, storedMac);
        QFETCH(QString, storedSerial);
        QFETCH(QString, readMac);
        QFETCH(QString, readSerial);
        QFETCH(bool, other);
        QCOMPARE(DeviceIdentity::isOtherDevice(storedMac, storedSerial, readMac, readSerial),
                 other);
        // Whichever side was stored.
        QCOMPARE(DeviceIdentity::isOtherDevice(readMac, readSerial, storedMac, storedSerial),
                 other);
        DeviceInfo stored, read;
        stored.setMacAddress(storedMac);
        stored.setSerialNumber(storedSerial);
        read.setMacAddress(readMac);
        read.setSerialNumber(readSerial);
        QCOMPARE(DeviceIdentity::isOtherDevice(stored, read), other);
    }
};

QTEST_GUILESS_MAIN(TestDeviceIdentity)
#include "test_device_identity.moc"

#include "app/base/AppPaths.h"
#include "app/base/XmlInterface.h"
#include "app/services/GeneralUtilities.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// The tuning value and firmware-version rules of GeneralUtilities.
class TestGeneralUtilities : public QObject
{
    Q_OBJECT

private slots:
    void instanceIsSingleAndDeletable()
    {
        GeneralUtilities *first = GeneralUtilities::instance();
        QVERIFY(first);
        QCOMPARE(GeneralUtilities::instance(), first);
        GeneralUtilities::deleteInstance();
        GeneralUtilities::deleteInstance(); // a second call finds none
        QVERIFY(GeneralUtilities::instance());
        GeneralUtilities::deleteInstance();
    }

    void refreshWorkers_data()
    {
        QTest::addColumn<QString>("entry"); // the ControllerModule line, or none
        QTest::addColumn<int>("expected");
        const QString tag = "<MaxDeviceRefreshThreads>%1</MaxDeviceRefreshThreads>";
        QTest::newRow("25") << tag.arg("25") << 25;
        QTest::newRow("blanks around") << tag.arg("  4 ") << 4;
        QTest::newRow("zero is raised to one") << tag.arg("0") << 1;
        QTest::newRow("negative is raised to one") << tag.arg("-3") << 1;
        QTest::newRow("letters") << tag.arg("ten") << 10;
        QTest::newRow("empty") << tag.arg("") << 10;
        QTest::newRow("missing key") << QString() << 10;
    }
    void refreshWorkers()
    {
        QFETCH(QString, entry);
        QFETCH(int, expected);
        QTemporaryDir dir;
        QFile table(dir.filePath("Ovexa.xml"));
        QVERIFY(table.open(QIODevice::WriteOnly));
        table.write(QStringLiteral("<xml><Ovexa><Strings><ControllerModule caption=\"\">%1"
                                   "</ControllerModule></Strings></Ovexa></xml>")
                        .arg(entry)
                        .toUtf8());
        table.close();
        AppPaths::setDirectory(dir.path());
        XmlInterface::deleteInstance();
        QCOMPARE(GeneralUtilities::getMaxDeviceRefreshThreads(), expected);
        XmlInterface::deleteInstance();
        AppPaths::setDirectory(QString());
    }

    void firmwareVersionSupported_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<bool>("supported");
        for (const char *v : {"1.7", "1.7.0", "1.10", "2.0", "17", "", "10.0.1"})
            QTest::newRow(v) << QString(v) << true;
        for (const char *v : {"1.6.9", "0.9", "2a.1", "1.x", "1."})
            QTest::newRow(v) << QString(v) << false;
    }
    void firmwareVersionSupported()
    {
        QFETCH(QString, version);
        QFETCH(bool, supported);
        QCOMPARE(GeneralUtilities::isFirmwareVersionSupported(version), supported);
    }

    void normalizeFirmwareVersion_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("normalized");
        QTest::newRow("suffix dropped") << "1.7.12-beta"
                                        << "1.7.12";
        QTest::newRow("asterisk") << "1.2*3"
                                  << "1.2.3";
        QTest::newRow("underscore with dot") << "1.2_3"
                                             << "1.2.3";
        QTest::newRow("underscores only") << "2_1_3"
                                          << "2.1.3";
        QTest::newRow("empty part kept") << "1..2"
                                         << "1..2";
        QTest::newRow("no separator") << "abc"
                                      << "";
        QTest::newRow("empty") << ""
                               << "";
    }
    void normalizeFirmwareVersion()
    {
        QFETCH(QString, text);
        QFETCH(QString, normalized);
        QCOMPARE(GeneralUtilities::normalizeFirmwareVersion(text), normalized);
    }
};

QTEST_GUILESS_MAIN(TestGeneralUtilities)
#include "test_general_utilities.moc"

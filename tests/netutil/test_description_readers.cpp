#include "app/base/AppPaths.h"
#include "app/base/XmlInterface.h"
#include "app/services/GeneralUtilities.h"
#include "app/services/XmlValueReader.h"
#include "firmware/FirmwarePackages.h"
#include "request/command/Command.h"
#include "request/command/Enumerations.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {
QByteArray fixture(const char *name)
{
    QFile file(QStringLiteral(OVEXA_SOURCE_DIR "/tests/netutil/fixtures/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace

class TestDescriptionReaders : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { AppPaths::setDirectory(OVEXA_SOURCE_DIR "/data"); }
    void cleanupTestCase()
    {
        XmlInterface::deleteInstance();
        AppPaths::setDirectory(QString());
    }

    void valueLookUp_data()
    {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("expected");
        const QByteArray description = fixture("description.xml");
        QVERIFY(!description.isEmpty());
        QTest::newRow("grandchild, any case") << description << "friendlyName"
                                              << "Gate Camera";
        QTest::newRow("tag in upper case") << description << "MODELNAME"
                                           << "DX-200";
        QTest::newRow("child of the root") << description << "urlbase"
                                           << "http://10.0.0.5:80/";
        QTest::newRow("empty, the deeper one not reached") << description << "serialNumber"
                                                           << "";
        QTest::newRow("missing") << description << "presentationURL"
                                 << "";
        QTest::newRow("empty tag") << description << ""
                                   << "";
        QTest::newRow("root is not tested") << description << "root"
                                            << "";
        QTest::newRow("text of the descendants") << description << "specVersion"
                                                 << "10";
        QTest::newRow("unparsable") << QByteArray("<root><device>") << "device"
                                    << "";
        QTest::newRow("prefix is part of the name")
            << QByteArray("<r xmlns:u='urn:x'><u:modelName>A</u:modelName></r>") << "modelName"
            << "";
        QTest::newRow("prefixed tag as written")
            << QByteArray("<r xmlns:u='urn:x'><u:modelName>A</u:modelName></r>") << "U:MODELNAME"
            << "A";
        // A first-level match with empty text hides its matching children; the
        // search goes on with the next first-level element.
        QTest::newRow("empty first-level match")
            << QByteArray("<r><name><name/></name><x><name>next</name></x></r>") << "name"
            << "next";
        QTest::newRow("first non-empty grandchild")
            << QByteArray("<r><x><v></v><v>second</v></x></r>") << "v"
            << "second";
    }
    void valueLookUp()
    {
        QFETCH(QByteArray, document);
        QFETCH(QString, tag);
        QFETCH(QString, expected);
        XmlValueReader reader;
        reader.setData(document);
        QCOMPARE(reader.value(tag), expected);
    }

    void tagListAndValues()
    {
        const QString tags = GeneralUtilities::getDeviceDetailTags();
        QCOMPARE(tags.split('|').size(), 6);
        XmlValueReader reader;
        reader.setData(fixture("description.xml"));
        QCOMPARE(reader.values(tags),
                 QString("Gate Camera|00:1a:2b:3c:4d:5e|DX-200||Orvane|Domaris Camera"));
        // A document that says nothing gives the empty text, not five "|".
        reader.setData("<root><device/></root>");
        QVERIFY(reader.values(tags).isEmpty());
        reader.setData("not xml");
        QVERIFY(reader.values(tags).isEmpty());
    }

    void storeDetails()
    {
        Command command;
        DeviceRecord record;
        DeviceInfo info;
        info.setIpAddress("10.0.0.5");
        info.setDeviceName("old name");
        info.setManufacturer("Orvane");
        info.setModelDescription("Domaris Camera");
        record.setDeviceInfo(info);
        record.setDeviceTypeId(DeviceType::Camera);
        record.setDeviceId(7);
        command.setDeviceRecord(record);
        command.setArguments("tags");

        // Nothing changes for an empty result or one of empty fields only.
        for (const QString &result : {QString(), QString("|||||")}) {
            Command c = command;
            c.setResult(result);
            GeneralUtilities::setDeviceDetails(c);
            QCOMPARE(c.deviceRecord(), command.deviceRecord());
        }

        Command c = command;
        c.setResult("Lobby|00:1a:2b:3c:4d:5e|DX-200|S1|Orvane|Domaris Camera|extra");
        GeneralUtilities::setDeviceDetails(c);
        DeviceInfo got = c.deviceRecord().deviceInfo();
        QCOMPARE(got.deviceName(), QString("Lobby"));
        QCOMPARE(got.macAddress(), QString("00:1a:2b:3c:4d:5e"));
        QCOMPARE(got.modelName(), QString("DX-200"));
        QCOMPARE(got.serialNumber(), QString("S1"));
        QCOMPARE(got.ipAddress(), QString("10.0.0.5"));
        QVERIFY(got.isOrvaneDevice());
        QVERIFY(got.isCamera());
        QCOMPARE(c.deviceRecord().deviceTypeId(), int(DeviceType::Camera));
        QCOMPARE(c.deviceRecord().deviceId(), 7);
        QCOMPARE(c.arguments(), QString("tags"));

        // Four fields: manufacturer and description become empty.
        c = command;
        c.setResult("Lobby|mac|DX-200|S1");
        GeneralUtilities::setDeviceDetails(c);
        got = c.deviceRecord().deviceInfo();
        QVERIFY(got.manufacturer().isEmpty());
        QVERIFY(got.modelDescription().isEmpty());
        QVERIFY(!got.isOrvaneDevice());
        QVERIFY(!got.isCamera());
        QCOMPARE(c.deviceRecord().deviceTypeId(), int(DeviceType::Other));
    }

    // A "|" inside a value stays in its own field, whichever way the values
    // travel.
    void separatorInsideAValue()
    {
        const QString tags = GeneralUtilities::getDeviceDetailTags();
        const QStringList tagList = tags.split('|');
        QByteArray document = "<root><device>";
        const QStringList sent = {"Cam|x",  "00:1a:2b:3c:4d:5e", "DX|200", "S|1",
                                  "Orvane", "Domaris Camera"};
        for (int i = 0; i < tagList.size(); ++i)
            document += "<" + tagList[i].toUtf8() + ">" + sent[i].toUtf8() + "</" +
                        tagList[i].toUtf8() + ">";
        document += "</device></root>";
        XmlValueReader reader;
        reader.setData(document);
        QCOMPARE(reader.valueList(tagList), sent);

        Command joined;
        joined.setResult(reader.values(tags));
        GeneralUtilities::setDeviceDetails(joined);
        Command listed;
        GeneralUtilities::setDeviceDetails(listed, reader.valueList(tagList));
        for (const Command &c : {joined, listed}) {
            const DeviceInfo info = c.deviceRecord().deviceInfo();
            QCOMPARE(FieldList::unescapeLong(info.deviceName()), QString("Cam|x"));
            QCOMPARE(FieldList::split(info.deviceName()).size(), 1);
            QCOMPARE(info.macAddress(), QString("00:1a:2b:3c:4d:5e"));
            QCOMPARE(info.modelName(), QString("DX|200"));
            QCOMPARE(info.serialNumber(), QString("S|1"));
            QVERIFY(info.isOrvaneDevice());
            QVERIFY(info.isCamera());
        }
    }

    void documentLimits_data()
    {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<bool>("readable");
        // The deepest element is `depth` levels down.
        const auto nested = [](int depth) {
            return "<r><v>x</v>" + QByteArray("<a>").repeated(depth - 1) +
                   QByteArray("</a>").repeated(depth - 1) + "</r>";
        };
        QTest::newRow("nested to the limit") << nested(XmlValueReader::MaxDepth) << true;
        QTest::newRow("one level past the limit") << nested(XmlValueReader::MaxDepth + 1) << false;
        // The shape that pinned a worker: about 140 KB of nesting.
        QTest::newRow("deeply nested 140 KB") << nested(20000) << false;
        const QByteArray padding(XmlValueReader::MaxDocumentBytes, ' ');
        QTest::newRow("over the size limit") << "<r><v>x</v></r>" + padding << false;
        QTest::newRow("at the size limit")
            << "<r><v>x</v></r>" + padding.left(XmlValueReader::MaxDocumentBytes - 15) << true;
    }
    void documentLimits()
    {
        QFETCH(QByteArray, document);
        QFETCH(bool, readable);
        XmlValueReader reader;
        reader.setData(document);
        QCOMPARE(reader.isReadable(), readable);
        QCOMPARE(reader.value("v"), readable ? QString("x") : QString());
        QCOMPARE(reader.values("v|w").isEmpty(), !readable);
    }

    void packageVersion()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        AppPaths::setDirectory(dir.path());
        const auto writeManifest = [&](const QString &folder, const QString &package,
                                       const QByteArray &body) {
            QVERIFY(QDir(dir.path()).mkpath(folder + "/" + package));
            QFile f(dir.path() + "/" + folder + "/" + package + "/Manifest.xml");
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(body);
        };
        writeManifest("Firmware", "pkgA",
                      "<manifest><package><PackageVersion>7.10.2</PackageVersion></package>"
                      "</manifest>");
        writeManifest("Archive", "pkgB",
                      "<manifest><packageVersion>6.0</packageVersion></manifest>");
        writeManifest("Firmware", "pkgC", "<manifest><name>x</name></manifest>");

        QCOMPARE(FirmwarePackages::storedVersion("pkgA", false), QString("7.10.2"));
        QCOMPARE(FirmwarePackages::storedVersion("pkgB", true), QString("6.0"));
        QVERIFY(FirmwarePackages::storedVersion("pkgB", false).isEmpty());
        QVERIFY(FirmwarePackages::storedVersion("pkgA", true).isEmpty());
        QVERIFY(FirmwarePackages::storedVersion("pkgC", false).isEmpty());
        QVERIFY(FirmwarePackages::storedVersion("missing", false).isEmpty());
        // A name that is not a plain file name never leaves the store.
        QVERIFY(FirmwarePackages::storedVersion("../Archive/pkgB", false).isEmpty());
        QVERIFY(FirmwarePackages::storedVersion("", false).isEmpty());
        AppPaths::setDirectory(OVEXA_SOURCE_DIR "/data");
    }
};

QTEST_GUILESS_MAIN(TestDescriptionReaders)
#include "test_description_readers.moc"

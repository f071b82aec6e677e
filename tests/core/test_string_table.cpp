#include "app/base/AppPaths.h"
#include "app/base/XmlInterface.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// Each case writes its own small string table into a temporary program
// directory and starts from a fresh XmlInterface.
class TestStringTable : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    void useTable(const QByteArray &xml)
    {
        XmlInterface::deleteInstance();
        QFile file(m_dir.filePath("Ovexa.xml"));
        if (xml.isNull()) {
            file.remove();
            return;
        }
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(xml);
    }

    static QString value(const char *context, const char *key)
    {
        return XmlInterface::instance()->getValue(QString::fromLatin1(context),
                                                  QString::fromLatin1(key));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        AppPaths::setDirectory(m_dir.path());
    }
    void cleanupTestCase() { XmlInterface::deleteInstance(); }

    void lookup_data()
    {
        QTest::addColumn<QByteArray>("xml");
        QTest::addColumn<QString>("context");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");

        const QByteArray basic = R"(<?xml version="1.0"?>
<xml><section><inner>
  <ToolTip caption="Tips"><refreshButton>Refresh the list</refreshButton></ToolTip>
</inner>
<IDS_String><InvalidUsername>Invalid user name</InvalidUsername></IDS_String>
</section></xml>)";
        QTest::newRow("entry on the inner level") << basic << "ToolTip"
                                                  << "refreshButton"
                                                  << "Refresh the list";
        QTest::newRow("caption under the context's own name") << basic << "ToolTip"
                                                              << "ToolTip"
                                                              << "Tips";
        QTest::newRow("entry on the section level") << basic << "IDS_String"
                                                    << "InvalidUsername"
                                                    << "Invalid user name";
        QTest::newRow("keys are case-sensitive") << basic << "ToolTip"
                                                 << "RefreshButton"
                                                 << "";
        QTest::newRow("missing key") << basic << "ToolTip"
                                     << "nothing"
                                     << "";
        QTest::newRow("context without element") << basic << "httpErrors"
                                                 << "x"
                                                 << "";
        QTest::newRow("other-case context before it is loaded") << basic << "tooltip"
                                                                << "refreshButton"
                                                                << "";
        QTest::newRow("unknown context") << basic << "NoSuchContext"
                                         << "refreshButton"
                                         << "";
        QTest::newRow("UTF-8 text") << QByteArray("<xml><s><i><ToolTip><a>caf\xc3\xa9</a>"
                                                  "</ToolTip></i></s></xml>")
                                    << "ToolTip"
                                    << "a" << QString::fromUtf8("caf\xc3\xa9");

        QTest::newRow("nested entry text is joined")
            << QByteArray("<xml><s><i><ToolTip><a>one<b>two</b><c>three</c></a></ToolTip>"
                          "</i></s></xml>")
            << "ToolTip"
            << "a"
            << "onetwothree";
        QTest::newRow("context element inside an entry is text")
            << QByteArray("<xml><s><i><ToolTip><a>x<ToolTip>y</ToolTip></a></ToolTip>"
                          "</i></s></xml>")
            << "ToolTip"
            << "a"
            << "xy";

        const QByteArray twice = R"(<xml><s>
<i><ToolTip><a>inner</a><b>first</b><ToolTip><b>nested</b><c>deep</c></ToolTip></ToolTip>
   <ToolTip><d>second element</d></ToolTip></i>
<ToolTip><a>section</a></ToolTip>
</s></xml>)";
        QTest::newRow("section level is read after the inner level") << twice << "ToolTip"
                                                                     << "a"
                                                                     << "section";
        QTest::newRow("nested context element replaces an earlier value") << twice << "ToolTip"
                                                                          << "b"
                                                                          << "nested";
        QTest::newRow("nested context element adds keys") << twice << "ToolTip"
                                                          << "c"
                                                          << "deep";
        QTest::newRow("second element of the same context") << twice << "ToolTip"
                                                            << "d"
                                                            << "second element";

        const QByteArray levels =
            R"(<xml><s><i><wrap><ToolTip><a>too deep</a></ToolTip></wrap></i></s>
<ToolTip><a>root level</a></ToolTip></xml>)";
        QTest::newRow("elements on other levels are not read") << levels << "ToolTip"
                                                               << "a"
                                                               << "";

        const QByteArray comment = R"(<xml><s><!-- first --><i><ToolTip><a>hidden</a></ToolTip></i>
<ToolTip><b>seen</b></ToolTip></s></xml>)";
        QTest::newRow("comment first hides the inner level") << comment << "ToolTip"
                                                             << "a"
                                                             << "";
        QTest::newRow("comment first leaves the section level") << comment << "ToolTip"
                                                                << "b"
                                                                << "seen";

        QTest::newRow("missing file") << QByteArray() << "ToolTip"
                                      << "a"
                                      << "";
        QTest::newRow("bad XML") << QByteArray("<xml><s><i><ToolTip><a>x</ToolTip>") << "ToolTip"
                                 << "a"
                                 << "";
        QTest::newRow("wrong root") << QByteArray("<strings><s><i><ToolTip><a>x</a></ToolTip>"
                                                  "</i></s></strings>")
                                    << "ToolTip"
                                    << "a"
                                    << "";
    }

    void lookup()
    {
        QFETCH(QByteArray, xml);
        QFETCH(QString, context);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        useTable(xml);
        QCOMPARE(XmlInterface::instance()->getValue(context, key), expected);
    }

    void otherCaseFindsLoadedContext()
    {
        useTable("<xml><s><i><ToolTip><a>tip</a></ToolTip></i></s></xml>");
        QCOMPARE(value("TOOLTIP", "a"), QString());
        QCOMPARE(value("ToolTip", "a"), QString("tip"));
        QCOMPARE(value("tooltip", "a"), QString("tip"));
        // A name that is none of the twenty never reaches the current map.
        QCOMPARE(value("Tool", "a"), QString());
    }

    // A loaded context is kept for the life of the instance; a context
    // element without a caption still counts as loaded.
    void loadedContextIsNotReread()
    {
        useTable("<xml><s><i><ToolTip/></i></s></xml>");
        QCOMPARE(value("ToolTip", "ToolTip"), QString());
        QFile file(m_dir.filePath("Ovexa.xml"));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("<xml><s><i><ToolTip caption=\"new\"><a>new</a></ToolTip></i></s></xml>");
        file.close();
        QCOMPARE(value("ToolTip", "a"), QString());
        // A context that was still empty is read from the new file.
        XmlInterface::deleteInstance();
        QCOMPARE(value("ToolTip", "a"), QString("new"));
    }

    void devicePlatform()
    {
        useTable(R"(<xml><s><i>
<boreaDeviceModelList><m1>CAM-1</m1><m3>CAM-2</m3><m2>CAM-2</m2><m4>ENC-9</m4><m5>LOST</m5></boreaDeviceModelList>
<devicePlatform><m1>3</m1><m2>4</m2><m3>5</m3><m4>x7</m4></devicePlatform>
</i></s></xml>)");
        XmlInterface *table = XmlInterface::instance();
        QCOMPARE(table->getDevicePlatform("CAM-1"), 1); // nothing loaded yet
        value("boreaDeviceModelList", "");
        value("devicePlatform", "");
        QCOMPARE(table->getDevicePlatform("CAM-1"), 3);
        QCOMPARE(table->getDevicePlatform("CAM-2"), 5); // greater key wins
        QCOMPARE(table->getDevicePlatform("ENC-9"), 0); // not a number
        QCOMPARE(table->getDevicePlatform("LOST"), 1);  // no platform entry
        QCOMPARE(table->getDevicePlatform("cam-1"), 1); // exact model names
        QCOMPARE(table->getDevicePlatform("UNKNOWN"), 1);
    }

    void concurrentFirstUse()
    {
        useTable("<xml><s><i><ToolTip><a>tip</a></ToolTip></i></s></xml>");
        QList<QThread *> threads;
        QAtomicInt wrong;
        for (int i = 0; i < 8; ++i) {
            threads << QThread::create([&wrong] {
                for (int n = 0; n < 200; ++n) {
                    if (XmlInterface::instance()->getValue("ToolTip", "a") != "tip")
                        wrong.ref();
                }
            });
        }
        for (QThread *t : threads)
            t->start();
        for (QThread *t : threads) {
            QVERIFY(t->wait(10000));
            delete t;
        }
        QCOMPARE(wrong.loadRelaxed(), 0);
    }
};

QTEST_GUILESS_MAIN(TestStringTable)
#include "test_string_table.moc"

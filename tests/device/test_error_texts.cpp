/*
 * Checks how ErrorTextLookup turns request ids and error codes into user texts, using a small
 * string table written to a temporary directory so each expected text shows which key was picked
 * and what filled its markers. initTestCase must run first: it writes the table as Ovexa.xml,
 * points AppPaths at it and drops the XmlInterface instance. The data-driven slots then check
 * request names, error texts, the location text and the code-to-key mapping against that fixture.
 * The last slot switches to the shipped data directory to check that every key the lookup can
 * produce has a text, then switches back.
 */
#include "app/base/AppPaths.h"
#include "app/base/XmlInterface.h"
#include "device/ErrorTextLookup.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// The error texts are looked up in a small fixture string table whose texts
// show which key was chosen and where the request name and the code went.
class TestErrorTexts : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // Every error text holds %s markers, and every request name is unique, so a compared string
    // shows the chosen key and what went into each marker.
    static QByteArray fixture()
    {
        return R"(<?xml version="1.0" encoding="UTF-8"?>
<xml><Ovexa><Strings>
<httpErrors>
  <ConnectionRefused>refused (%s)</ConnectionRefused>
  <Offline>offline %s/%s</Offline>
  <Nodatareceived>no data</Nodatareceived>
  <ReadingFileFailed>%s cannot read %f</ReadingFileFailed>
  <UnknownError>unknown %s in %s</UnknownError>
</httpErrors>
<webServiceError>
  <Offline>%s: no answer</Offline>
  <SOAPCLIFAULT>client fault in %s</SOAPCLIFAULT>
  <SOAPTCPERROR>no connection for %s</SOAPTCPERROR>
  <SOAPFDEXCEEDED>descriptors</SOAPFDEXCEEDED>
  <NonAuthoritativeInformation>203 %s</NonAuthoritativeInformation>
  <Unauthorized>login needed for %s</Unauthorized>
  <HTTPVersionnotsupported>505</HTTPVersionnotsupported>
  <InvalidSubnet>bad mask</InvalidSubnet>
  <UnknownError>code %s</UnknownError>
  <LocationElsewhere>%s: described at "%1"</LocationElsewhere>
</webServiceError>
<httpModule>
  <GetJPEGFile>Snapshot</GetJPEGFile>
  <ApplyScript>Upload</ApplyScript>
</httpModule>
<webServiceModule>
  <setNetworkSettings>Settings change</setNetworkSettings>
  <GetXMLLocation>Location read</GetXMLLocation>
  <getNetworkSettings>Settings read</getNetworkSettings>
</webServiceModule>
</Strings></Ovexa></xml>)";
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // The file name and directory must match what XmlInterface loads through AppPaths, or
        // every lookup below comes back empty.
        QFile file(m_dir.filePath("Ovexa.xml"));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(fixture());
        file.close();
        // The directory is set before the instance is dropped, so the next
        // XmlInterface::instance() is created after AppPaths already points at the fixture.
        AppPaths::setDirectory(m_dir.path());
        XmlInterface::deleteInstance();
    }
    // Drops the instance so nothing built from the temporary file outlives the directory, which
    // QTemporaryDir removes.
    void cleanupTestCase() { XmlInterface::deleteInstance(); }

    void requestNames_data()
    {
        QTest::addColumn<bool>("soap");
        QTest::addColumn<int>("requestId");
        QTest::addColumn<QString>("name");
        QTest::newRow("http 65") << false << 65 << "Snapshot";
        QTest::newRow("http 57") << false << 57 << "Upload";
        // Id 66 maps to an httpModule key that the fixture leaves out, so the name is empty rather
        // than the key itself.
        QTest::newRow("http 66 key missing from the file") << false << 66 << "";
        QTest::newRow("http 56 not an http request") << false << 56 << "";
        QTest::newRow("soap 39") << true << 39 << "Settings change";
        QTest::newRow("soap 56") << true << 56 << "Location read";
        QTest::newRow("soap 68") << true << 68 << "Settings read";
        // Id 24 has no webServiceModule key of its own, so it yields an empty name just like an id
        // the table does not know.
        QTest::newRow("soap 24 reports nothing of its own") << true << 24 << "";
        QTest::newRow("soap 65 not a soap request") << true << 65 << "";
    }
    void requestNames()
    {
        QFETCH(bool, soap);
        QFETCH(int, requestId);
        QFETCH(QString, name);
        ErrorTextLookup lookup;
        QCOMPARE(soap ? lookup.webServiceRequestName(requestId) : lookup.httpRequestName(requestId),
                 name);
    }

    void errorTexts_data()
    {
        QTest::addColumn<bool>("soap");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("requestId");
        QTest::addColumn<QString>("text");
        QTest::newRow("http 1 names the request") << false << 1 << 65 << "refused (Snapshot)";
        // Offline holds two %s markers, and both get the request name, not just the first.
        QTest::newRow("http 3 is Offline, every %s filled")
            << false << 3 << 65 << "offline Snapshot/Snapshot";
        // A code with no key of its own falls back to UnknownError, and there the code fills every
        // %s instead of the request name.
        QTest::newRow("http 7 falls back with the code") << false << 7 << 65 << "unknown 7 in 7";
        QTest::newRow("http 600, a cancel") << false << 600 << 57 << "unknown 600 in 600";
        QTest::newRow("http text without %s as it stands") << false << 1004 << 66 << "no data";
        // %f is not a marker the lookup fills, so it stays in the text as written.
        QTest::newRow("http %f is left to the upload")
            << false << 1000 << 57 << "Upload cannot read %f";
        // Code 4 picks a key the fixture does not define, so the whole text is empty rather than a
        // fallback.
        QTest::newRow("http key missing from the file") << false << 4 << 65 << "";
        // An unknown request id still selects the text by code; only the name put into %s is
        // empty.
        QTest::newRow("http unknown request id") << false << 1 << 99 << "refused ()";
        QTest::newRow("soap -1 is Offline") << true << -1 << 56 << "Location read: no answer";
        QTest::newRow("soap 1") << true << 1 << 68 << "client fault in Settings read";
        QTest::newRow("soap 28") << true << 28 << 39 << "no connection for Settings change";
        // 46 is the last number with a runtime key; 47 already falls back to UnknownError with the
        // code.
        QTest::newRow("soap 46, last runtime number") << true << 46 << 39 << "descriptors";
        QTest::newRow("soap 47 past the runtime's numbers") << true << 47 << 39 << "code 47";
        QTest::newRow("soap 203") << true << 203 << 56 << "203 Location read";
        QTest::newRow("soap 401") << true << 401 << 56 << "login needed for Location read";
        QTest::newRow("soap 505") << true << 505 << 56 << "505";
        // Only specific HTTP status codes have keys, so 306 between two of them still falls back
        // to the code text.
        QTest::newRow("soap 306 between 305 and 307") << true << 306 << 56 << "code 306";
        QTest::newRow("soap 418") << true << 418 << 56 << "code 418";
        QTest::newRow("soap 0") << true << 0 << 56 << "code 0";
        // The code goes in as a signed number, so -2 gives "code -2", while -1 alone has its own
        // Offline key.
        QTest::newRow("soap negative code keeps its sign") << true << -2 << 56 << "code -2";
        QTest::newRow("soap 1008") << true << 1008 << 39 << "bad mask";
        QTest::newRow("soap 1016 key missing from the file") << true << 1016 << 39 << "";
        // With an unknown request id, %s becomes empty and the rest of the text stays.
        QTest::newRow("soap unknown request id") << true << 401 << 24 << "login needed for ";
    }
    void errorTexts()
    {
        QFETCH(bool, soap);
        QFETCH(int, code);
        QFETCH(int, requestId);
        QFETCH(QString, text);
        ErrorTextLookup lookup;
        QCOMPARE(soap ? lookup.webServiceErrorText(code, requestId)
                      : lookup.httpErrorText(code, requestId),
                 text);
    }

    // A description location on another host: the request's name and the
    // host, which is put in as it comes (already made safe), never read for
    // markers of its own.
    void locationElsewhereText_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("requestId");
        QTest::addColumn<QString>("text");
        QTest::newRow("an address")
            << "10.0.0.5" << 56 << "Location read: described at \"10.0.0.5\"";
        // The host is put in as it stands: the %31 and %s inside it are not filled, which shows
        // the text is not scanned a second time after substitution.
        QTest::newRow("markers in the host stay")
            << "a%31%s.b" << 56 << "Location read: described at \"a%31%s.b\"";
        QTest::newRow("unknown request id") << "[::1]" << 24 << ": described at \"[::1]\"";
    }
    void locationElsewhereText()
    {
        QFETCH(QString, host);
        QFETCH(int, requestId);
        QFETCH(QString, text);
        QCOMPARE(ErrorTextLookup().locationElsewhereText(host, requestId), text);
    }

    // These rows check the key chosen for a code directly, with no string table involved,
    // including codes whose fixture entry is missing.
    void keys_data()
    {
        QTest::addColumn<bool>("soap");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("key");
        QTest::newRow("soap 29") << true << 29 << "SOAPHTTPERROR";
        QTest::newRow("soap 39") << true << 39 << "SOAPVERSIONMISMATCH";
        QTest::newRow("soap 408") << true << 408 << "RequestTimeout";
        QTest::newRow("soap 414") << true << 414 << "RequestURITooLarge";
        QTest::newRow("soap 416") << true << 416 << "Requestedrangenotsatisfiable";
        QTest::newRow("soap 200") << true << 200 << "UnknownError";
        QTest::newRow("soap 1020") << true << 1020 << "FirmwareVersionMismatch";
        QTest::newRow("http 99") << false << 99 << "UnknownNetworkError";
        QTest::newRow("http 299") << false << 299 << "UnknownContentError";
        QTest::newRow("http 399") << false << 399 << "ProtocolFailed";
        // HTTP 401 has a key on the SOAP side but not on the HTTP side, so there it falls back to
        // UnknownError.
        QTest::newRow("http 401 is no key of its own") << false << 401 << "UnknownError";
        QTest::newRow("http 1005, an answer too large") << false << 1005 << "AnswerTooLarge";
    }
    void keys()
    {
        QFETCH(bool, soap);
        QFETCH(int, code);
        QFETCH(QString, key);
        QCOMPARE(soap ? ErrorTextLookup::webServiceErrorKey(code)
                      : ErrorTextLookup::httpErrorKey(code),
                 key);
    }

    // Every key the lookup can choose has an English text in the shipped table.
    void shippedTableHasEveryKey()
    {
        // Switches to the shipped table, dropping the fixture instance so the next instance()
        // loads from the shipped directory.
        AppPaths::setDirectory(OVEXA_SOURCE_DIR "/data");
        XmlInterface::deleteInstance();
        XmlInterface *table = XmlInterface::instance();
        QSet<QString> soapKeys, httpKeys;
        // The range -2..1100 covers every code used in the rows above, and the set removes
        // duplicate keys, since many codes share UnknownError.
        for (int code = -2; code <= 1100; ++code) {
            soapKeys << ErrorTextLookup::webServiceErrorKey(code);
            httpKeys << ErrorTextLookup::httpErrorKey(code);
        }
        // The distinct key counts are fixed, so adding or merging a key in the lookup fails here
        // until this number changes with it.
        QCOMPARE(soapKeys.size(), 88);
        QCOMPARE(httpKeys.size(), 22);
        QStringList missing;
        for (const QString &key : soapKeys)
            if (table->getValue("webServiceError", key).isEmpty())
                missing << "webServiceError/" + key;
        for (const QString &key : httpKeys)
            if (table->getValue("httpErrors", key).isEmpty())
                missing << "httpErrors/" + key;
        // Ids 0..80 take in all request ids used above; an id without a key gives an empty name
        // and is skipped.
        for (int id = 0; id <= 80; ++id) {
            const QString soapName = ErrorTextLookup::webServiceRequestKey(id);
            if (!soapName.isEmpty() && table->getValue("webServiceModule", soapName).isEmpty())
                missing << "webServiceModule/" + soapName;
            const QString httpName = ErrorTextLookup::httpRequestKey(id);
            if (!httpName.isEmpty() && table->getValue("httpModule", httpName).isEmpty())
                missing << "httpModule/" + httpName;
        }
        // Restores the fixture before the check, because a failing QVERIFY2 returns at once and
        // would leave the shipped table in place.
        XmlInterface::deleteInstance();
        AppPaths::setDirectory(m_dir.path());
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join('\n')));
    }
};

QTEST_GUILESS_MAIN(TestErrorTexts)
#include "test_error_texts.moc"

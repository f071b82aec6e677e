// Run by scripts/lab: the lab's simulated devices, told by the vendor Update
// call (posted with curl) where the package and its manifest are, fetch both
// from the program's file server over the lab's bridge. Each device's request
// log must show both fetches whole (length and SHA-256 of the store's files)
// and the package's version installed. Exit code 0 on success.

#include "support/PackageMaker.h"

#include "app/base/AppPaths.h"
#include "app/base/XmlInterface.h"
#include "app/services/GeneralUtilities.h"
#include "firmware/FirmwareRequestProcessor.h"
#include "firmware/FirmwareStore.h"
#include "firmware/FirmwareUpgradeServer.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>

namespace {
// Count of failed checks; main gives up with 1 after the Update phase if any failed, and returns 1
// at the end if any failed.
int failures = 0;

// Reports a failure and counts it without stopping, so that every device and every check gets its
// line.
void fail(const QString &text)
{
    std::fprintf(stderr, "FAIL %s\n", qPrintable(text));
    ++failures;
}

// Hex SHA-256 of the file's whole content, in the form compared with the "sha256" a device logs
// for a fetch.
QString sha256(const QString &file)
{
    QFile f(file);
    f.open(QIODevice::ReadOnly);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&f);
    return QString::fromLatin1(hash.result().toHex());
}

// Sends the Update call to a device's control port on 49152 through curl, with the envelope read
// from stdin ("@-"). It is true only when curl ends within 20 s and prints status 200 through -w,
// since the body goes to /dev/null. urls[0] is the package URL and urls[1] the manifest URL.
bool postUpdate(const QString &address, const QStringList &urls)
{
    const QString envelope =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
        "<SOAP-ENV:Envelope xmlns:SOAP-ENV=\"http://schemas.xmlsoap.org/soap/envelope/\" "
        "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
        "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
        "xmlns:ns2=\"urn:schemas-orvane-com:service:SoftwareUpdate:1\"><SOAP-ENV:Body>"
        "<ns2:Update><modelName xsi:type=\"xsd:string\">QN210</modelName>"
        "<manifestURL xsi:type=\"xsd:anyURI\">" +
        urls[1].toHtmlEscaped() + "</manifestURL><updateURL xsi:type=\"xsd:anyURI\">" +
        urls[0].toHtmlEscaped() +
        "</updateURL><backoffInterval xsi:type=\"xsd:int\">60</backoffInterval></ns2:Update>"
        "</SOAP-ENV:Body></SOAP-ENV:Envelope>";
    // The login every device gets from the program at first.
    XmlInterface *strings = XmlInterface::instance();
    const QString login = strings->getValue("ControllerModule", "DeviceDefaultUserName") + ':' +
                          strings->getValue("ControllerModule", "DeviceDefaultPassword");
    QProcess curl;
    curl.start("curl",
               {"-sS", "-m", "10", "-u", login, "-o", "/dev/null", "-w", "%{http_code}", "-H",
                "Content-Type: text/xml; charset=utf-8", "-H",
                "SOAPAction: \"urn:schemas-orvane-com:service:SoftwareUpdate:1#Update\"",
                "--data-binary", "@-", "http://" + address + ":49152/control/SoftwareUpdate-1"});
    // Closing the write channel ends curl's stdin; until then curl keeps waiting for more of the
    // body.
    curl.write(envelope.toUtf8());
    curl.closeWriteChannel();
    return curl.waitForFinished(20000) && curl.readAll() == "200";
}

// The device's log entries of one kind.
QList<QJsonObject> logged(const QString &logFile, const QString &kind)
{
    QList<QJsonObject> entries;
    QFile f(logFile);
    if (!f.open(QIODevice::ReadOnly))
        return entries;
    // Each line is one JSON object. A blank or unparsable line becomes an empty object, which
    // matches no non-empty kind and is skipped.
    for (const QByteArray &line : f.readAll().split('\n')) {
        const QJsonObject entry = QJsonDocument::fromJson(line).object();
        if (entry.value("kind").toString() == kind)
            entries << entry;
    }
    return entries;
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Blank-separated addresses; the i-th address (from 1) has its log in LAB_DIR/dev<i>.
    const QStringList devices =
        qEnvironmentVariable("LAB_DEVICE_ADDRS").split(' ', Qt::SkipEmptyParts);
    const QString labDir = qEnvironmentVariable("LAB_DIR");
    if (devices.isEmpty() || labDir.isEmpty()) {
        std::fprintf(stderr, "run me with scripts/lab\n");
        return 2;
    }
    // The program directory has a blank in its name, and the string table is copied into it before
    // AppPaths points there.
    QTemporaryDir dir(QDir::tempPath() + "/lab firmware XXXXXX");
    QFile::copy(OVEXA_SOURCE_DIR "/data/Ovexa.xml", dir.filePath("Ovexa.xml"));
    AppPaths::setDirectory(dir.path());
    QByteArray image(3 * 1024 * 1024 + 77, Qt::Uninitialized);
    // A fixed seed gives the same image, and so the same package hashes, on every run.
    QRandomGenerator(5).fillRange(reinterpret_cast<quint32 *>(image.data()), image.size() / 4);
    // addPackage yields an empty text on success; the added package and its manifest are then the
    // files at the paths taken below.
    if (!PackageMaker::make(dir.filePath("source"), "QN210-1.8.0", "1.8.0", image) ||
        !FirmwareStore::addPackage(dir.filePath("source/QN210-1.8.0.ppm"), {}).isEmpty()) {
        fail("the package could not be made and added");
        return 1;
    }
    FirmwareUpgradeServer *server = FirmwareUpgradeServer::instance();
    server->startServer(); // port 13007
    // Devices are told port 13007 in their URLs, so any other port would leave every fetch
    // failing.
    if (server->port() != 13007)
        fail("the file server does not listen on 13007");

    const QString package = dir.filePath("Firmware/QN210-1.8.0.ppm");
    const QString manifest = dir.filePath("Firmware/QN210-1.8.0/Manifest.xml");
    for (const QString &address : devices) {
        // The address of this host on the device's route, so the URLs point where the device can
        // reach the file server.
        const QString local = GeneralUtilities::getLocalIPAddressForDevice(address, 49152);
        const QStringList urls =
            FirmwareRequestProcessor::urlPair(local, 13007, AppPaths::directory(), "QN210-1.8.0");
        if (!postUpdate(address, urls))
            fail(address + ": Update not accepted");
    }
    // No device is waited on when any Update was refused.
    if (failures)
        return 1;
    for (int i = 1; i <= devices.size(); ++i) {
        const QString log = QStringLiteral("%1/dev%2/requests.jsonl").arg(labDir).arg(i);
        // One 60 s deadline per device covers both waits: first for any event, then for one that
        // ends the update.
        QDeadlineTimer deadline(60000);
        while (logged(log, "event").isEmpty() && !deadline.hasExpired())
            QThread::msleep(100);
        while (!deadline.hasExpired()) {
            bool installed = false;
            for (const QJsonObject &event : logged(log, "event"))
                installed |= event.value("event").toString() == "update_installed" ||
                             event.value("event").toString() == "update_failed";
            if (installed)
                break;
            QThread::msleep(100);
        }
        QMap<QString, QJsonObject> fetched;
        for (const QJsonObject &fetch : logged(log, "fetch"))
            fetched[fetch.value("what").toString()] = fetch;
        const auto check = [&](const QString &what, const QString &file) {
            // A missing fetch yields an empty object, whose "ok" is false, so it fails too.
            const QJsonObject fetch = fetched.value(what);
            if (!fetch.value("ok").toBool() ||
                fetch.value("received").toInteger() != QFileInfo(file).size() ||
                fetch.value("sha256").toString() != sha256(file))
                fail(QStringLiteral("device %1: %2 fetch %3")
                         .arg(i)
                         .arg(what, QString::fromUtf8(
                                        QJsonDocument(fetch).toJson(QJsonDocument::Compact))));
        };
        check("manifest", manifest);
        check("package", package);
        bool installed = false;
        for (const QJsonObject &event : logged(log, "event"))
            installed |= event.value("event").toString() == "update_installed" &&
                         event.value("version").toString() == "1.8.0";
        if (!installed)
            fail(QStringLiteral("device %1: version 1.8.0 not installed").arg(i));
    }
    FirmwareUpgradeServer::deleteInstance();
    // Example: two devices and the 3 MB image print "2 devices fetched the package (N bytes)…",
    // where N is the stored package's size, not the image's.
    if (failures == 0)
        std::printf("%lld devices fetched the package (%lld bytes) and its manifest whole\n",
                    qlonglong(devices.size()), qlonglong(QFileInfo(package).size()));
    return failures == 0 ? 0 : 1;
}

/*
 * Checks WebServiceRequestHandler against a simulated device on a private loopback network. It
 * covers how unusual answers and faults map to an error code, a result and a device status, which
 * ports are tried in which order, how time-outs are derived and bounded, how credentials travel,
 * and how a cancel ends blocked calls. A call observer installed in initTestCase collects the
 * handler's call records under a mutex, and the cases read them back through takeCalls or
 * calledPorts. Before each case, init removes fault rules, reopens the ports and marks the device
 * log, so nothing one case sets up reaches the next. FrameUser opens the handler's protected
 * helpers to the last group of cases.
 */
#include "app/base/AppPaths.h"
#include "app/base/DeviceUrl.h"
#include "app/base/Timing.h"
#include "app/base/XmlInterface.h"
#include "app/services/GeneralUtilities.h"
#include "device/ErrorTextLookup.h"
#include "device/WebServiceRequestHandler.h"
#include "device/soap/SoapCall.h"
#include "device/soap/SoapResult.h"
#include "request/command/CommandId.h"

#include "support/InstalledTiming.h"
#include "support/PrivateNetwork.h"
#include "support/SimulatedDevice.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QUrl>

#include <chrono>
#include <mutex>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

// The frame's helpers, as the operations that change a device use them.
class FrameUser : public WebServiceRequestHandler
{
public:
    using WebServiceRequestHandler::lastAttempt;
    using WebServiceRequestHandler::probeCandidates;
    using WebServiceRequestHandler::reportArgumentFailure;
    using WebServiceRequestHandler::waitSeconds;
};

// WebServiceRequestHandler against a simulated device on loopback: result
// codes of unusual answers, the port rule, time-outs, the reads' texts and
// cancels.
class TestSoapRequests : public QObject
{
    Q_OBJECT

    SimulatedDevice m_device;
    // The observer appends under this lock and takeCalls empties the list under it, so a case
    // never reads the list while a record is being added.
    std::mutex m_callsMutex;
    // The call records gathered since the last takeCalls, in the order the observer received them.
    QList<SoapCall::Record> m_calls;
    // Only for the cases about waits and time-out lengths: a device that
    // answers within a scaled time-out (120 ms for 12 s) cannot be counted
    // on when the machine is loaded, and a late answer ends the read as a
    // receive time-out (-1) instead of the result the case is about.
    const std::shared_ptr<const Timing> m_fastTiming = std::make_shared<ScaledTiming>(0.01);

    // The simulated device's address; deviceCommand points each command here.
    static constexpr const char *Address = "127.0.0.2";
    // Holds no device, only the listener with a full queue that initTestCase sets up, so a connect
    // here hangs instead of being refused.
    static constexpr const char *SilentAddress = "127.0.0.3";
    // Matches the device's default SOAP port, so a command moved to the silent address reaches the
    // blocked listener without changing its port.
    static constexpr int SilentPort = 49152;
    // The listening socket for the silent address; it stays -1 until initTestCase creates it.
    int m_silent = -1;
    // The connections that fill the listener's queue; while they stay open, the queue stays full.
    QList<int> m_fillers;

    // Wraps body, and header when it is not empty, in a SOAP envelope. soap12 picks the 1.2
    // envelope namespace instead of the 1.1 one. Each prefix the rows use is declared on the
    // Envelope element, so bodies can use c:, u:, tds:, tt: and o: without declaring them.
    static QByteArray envelope(const QByteArray &body, const QByteArray &header = {},
                               bool soap12 = false)
    {
        const QByteArray ns = soap12 ? "http://www.w3.org/2003/05/soap-envelope"
                                     : "http://schemas.xmlsoap.org/soap/envelope/";
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><env:Envelope xmlns:env=\"" + ns +
               "\" xmlns:c=\"urn:schemas-orvane-com:service:OrvaneConfiguration:1\" "
               "xmlns:u=\"urn:schemas-orvane-com:service:SoftwareUpdate:1\" "
               "xmlns:tds=\"http://www.onvif.org/ver10/device/wsdl\" "
               "xmlns:tt=\"http://www.onvif.org/ver10/schema\" xmlns:o=\"urn:other\">" +
               (header.isEmpty() ? QByteArray() : "<env:Header>" + header + "</env:Header>") +
               "<env:Body>" + body + "</env:Body></env:Envelope>";
    }

    // A fault rule that answers `op` with status and body, byte for byte.
    void answerWith(const QString &op, int status, const QByteArray &body,
                    const QString &type = "text/xml; charset=utf-8")
    {
        // The rule holds for up to 100 requests, more than any case sends, so each port of a
        // fallback gets the same answer. The body goes over as Latin-1 text and is sent in that
        // encoding, which keeps each byte as it was, including bytes that are not UTF-8.
        QVERIFY(m_device.fault(op, "status",
                               {{"status", status},
                                {"body", QString::fromLatin1(body)},
                                {"body_encoding", "latin-1"},
                                {"content_type", type},
                                {"count", 100}}));
    }

    // A GetLocation answer whose location is `location`.
    static QByteArray locationAnswer(const QByteArray &location)
    {
        // The location is inserted without escaping, so rows can put markup or control bytes into
        // the answer.
        return envelope("<c:GetLocationResponse><location>" + location +
                        "</location></c:GetLocationResponse>");
    }

    // The device asks for the program's default login unless told otherwise.
    Command deviceCommand(int port = 49152,
                          const QString &user = ProjectParameters::defaultDeviceUserName(),
                          const QString &password = ProjectParameters::defaultDevicePassword())
    {
        // Holds only the address, port and login; result, error and status keep their defaults
        // until a read sets them.
        Command command;
        DeviceRecord record;
        DeviceInfo info;
        info.setIpAddress(Address);
        record.setDeviceInfo(info);
        DeviceConnection connection;
        connection.setPortNo(port);
        record.setConnection(connection);
        DeviceCredential credential;
        credential.setUserName(user);
        credential.setUserPassword(password);
        record.setCredential(credential);
        command.setDeviceRecord(record);
        return command;
    }

    // "location", "version" or "network".
    static bool runRead(const QString &read, Command *command)
    {
        // Any read name other than "location" or "version" runs the network read.
        WebServiceRequestHandler handler;
        if (read == "location")
            return handler.getXMLLocation(command);
        if (read == "version")
            return handler.getFirmwareVersion(command);
        return handler.getNetworkSettings(command);
    }

    static void setIpAddress(Command *command, const QString &address)
    {
        // The record and its info are copied into locals, so the changed info has to be set back
        // into the record, and the record back into the command.
        DeviceRecord record = command->deviceRecord();
        DeviceInfo info = record.deviceInfo();
        info.setIpAddress(address);
        record.setDeviceInfo(info);
        command->setDeviceRecord(record);
    }

    static void setProjectTimeout(int ms)
    {
        // Read, change and write back of the program-wide parameters. The cases that change the
        // time-out put 12000 back afterwards.
        ProjectParameters p = GeneralUtilities::projectParameters();
        p.setTimeOutDuration(ms);
        GeneralUtilities::setProjectParameters(p);
    }

    QList<SoapCall::Record> takeCalls()
    {
        // Moves the records out and leaves the list empty under the lock, so a record is returned
        // by one takeCalls and not by the next.
        std::lock_guard<std::mutex> lock(m_callsMutex);
        return std::exchange(m_calls, {});
    }
    QStringList calledPorts()
    {
        // One entry per call, in call order. Each port is taken from the record's endpoint URL, so
        // a port tried three times appears three times.
        QStringList ports;
        for (const SoapCall::Record &call : takeCalls())
            ports << QString::number(QUrl(call.endpoint).port());
        return ports;
    }

    void resetDevice()
    {
        // Removes the fault rules left by the previous case.
        QVERIFY(m_device.clearFaults());
        // Undoes any refuse() a case made on the three ports the device was started with.
        for (int port : {80, 49152, 49153})
            m_device.accept(port);
        // The cases that read m_device.log() expect only the lines written after this mark: none
        // in the early cancel, four in credentials.
        m_device.mark();
        // Drops the call records of the previous case.
        takeCalls();
    }

private slots:
    void initTestCase()
    {
        QString why;
        QVERIFY2(PrivateNetwork::enter(&why), qPrintable(why));
        AppPaths::setDirectory(OVEXA_SOURCE_DIR "/data");
        // The device answers SOAP on 49152, 80 and 49153. It reports the two DNS servers and the
        // gateway that reappear in the expected network results below.
        QVERIFY2(m_device.start(Address,
                                {"soap_ports=[49152,80,49153]", "dns=[\"10.0.0.1\",\"10.0.0.2\"]",
                                 "gateway=\"10.0.0.254\""},
                                &why),
                 qPrintable(why));
        // The handler reports its calls here for the port and time-out checks. The lambda captures
        // this, so cleanupTestCase clears the observer.
        WebServiceRequestHandler::setCallObserver([this](const SoapCall::Record &call) {
            std::lock_guard<std::mutex> lock(m_callsMutex);
            m_calls << call;
        });
        // The program's real lengths: no case waits for a time-out to pass.
        Timing::setInstance(nullptr);
        // The project time-out the cases assume. timeouts and cancelEndsBlockedCalls change it and
        // then put 12000 back.
        setProjectTimeout(12000);
        // A silent address: a listener whose accept queue is full drops
        // every further connection attempt, so a connect to it blocks.
        m_silent = ::socket(AF_INET, SOCK_STREAM, 0);
        // SilentPort on SilentAddress. Nothing ever calls accept on this listener.
        sockaddr_in where{};
        where.sin_family = AF_INET;
        where.sin_port = htons(SilentPort);
        ::inet_pton(AF_INET, SilentAddress, &where.sin_addr);
        QVERIFY(::bind(m_silent, reinterpret_cast<sockaddr *>(&where), sizeof where) == 0);
        // A backlog of 0 asks for the smallest accept queue, and since nothing accepts, a few
        // connections fill it.
        QVERIFY(::listen(m_silent, 0) == 0);
        // Three non-blocking connects are more than that queue holds, and none of them is waited
        // on. The qWait below gives the kernel time to settle their handshakes before any case
        // connects.
        for (int i = 0; i < 3; ++i) {
            const int filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            ::connect(filler, reinterpret_cast<sockaddr *>(&where), sizeof where);
            m_fillers << filler;
        }
        QTest::qWait(200);
    }
    // The device writes each request's line to its log before it answers:
    // an append that waited for a busy disk would outlast a scaled time-out.
    void deviceLogInMemory()
    {
        // Looks at the file system that holds the directory of the device's log.
        const QStorageInfo storage(QFileInfo(m_device.logPath()).absolutePath());
        QCOMPARE(storage.fileSystemType(), QByteArray("tmpfs"));
    }
    void init()
    {
        Timing::setInstance(nullptr); // also after a case that scaled and failed
        resetDevice();
    }
    void cleanupTestCase()
    {
        // Cleared before the device stops, because the observer captures this.
        WebServiceRequestHandler::setCallObserver({});
        Timing::setInstance(nullptr);
        m_device.stop();
        XmlInterface::deleteInstance();
    }

    // --- answers and faults -> result code ---

    void resultCodes_data()
    {
        // The read to run, then the operation a fault rule applies to, the device action with its
        // HTTP status and body, and last the expected error code, result and device status.
        // "unchanged" is the preset the read must leave alone.
        QTest::addColumn<QString>("read"); // location, version, network
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("result");
        QTest::addColumn<int>("deviceStatus");

        // The location the device gives without a fault rule: its own address and default port.
        const QByteArray loc = "http://127.0.0.2:49152/description.xml";
        // The first row of each read sets no fault, so it shows the device's plain answer.
        QTest::newRow("location read") << "location"
                                       << ""
                                       << "" << 0 << QByteArray() << 0 << QString(loc) << 2;
        // A member in a namespace other than the operation's is still read by its local name.
        QTest::newRow("member with another namespace's prefix")
            << "location"
            << "GetLocation"
            << "status" << 200
            << envelope("<c:GetLocationResponse><o:location>http://127.0.0.2/d.xml</o:location>"
                        "</c:GetLocationResponse>")
            << 0 << "http://127.0.0.2/d.xml" << 2;
        // Text sent as UTF-8 multibyte sequences has to reach the result unchanged, not cut down
        // to 8-bit characters.
        QTest::newRow("characters above 255 kept")
            << "location"
            << "GetLocation"
            << "status" << 200
            << envelope("<c:GetLocationResponse><location>http://127.0.0.2/\xe4\xb8\xad\xc3\xa9"
                        "</location></c:GetLocationResponse>")
            << 0 << QString::fromUtf8("http://127.0.0.2/\xe4\xb8\xad\xc3\xa9") << 2;
        // The location becomes the stored description URL: only an http or
        // https URL of printable text that fits a URL, on the device's own
        // address, is taken.
        QTest::newRow("empty location") << "location"
                                        << "GetLocation"
                                        << "status" << 200
                                        << envelope("<c:GetLocationResponse><location/>"
                                                    "</c:GetLocationResponse>")
                                        << 5 << "unchanged" << 4;
        const QByteArray onDevice = "http://127.0.0.2/";
        // Padded with 'a' so the whole location is exactly DeviceUrl::MaxBytes bytes long. The
        // next row adds one byte and is refused.
        const QByteArray longest =
            onDevice + QByteArray(DeviceUrl::MaxBytes - onDevice.size(), 'a');
        // Rows that differ only in the location. A taken one gives code 0, the location as the
        // result and status 2; a refused one gives 5, leaves "unchanged" and gives status 4.
        const struct
        {
            const char *name;
            QByteArray location;
            bool taken;
        } locations[] = {
            {"https location", "https://127.0.0.2:443/d.xml", true},
            {"location of 2048 bytes", longest, true},
            {"location of 2049 bytes", longest + "a", false},
            {"file location", "file:///etc/passwd", false},
            {"data location", "data:text/xml,%3Croot/%3E", false},
            {"ftp location", "ftp://10.0.0.5/d.xml", false},
            {"location without a host", "http:d.xml", false},
            {"markup in the location", "http://127.0.0.2/&lt;b&gt;x&lt;/b&gt;", false},
            {"ESC in the location", "http://127.0.0.2/a\x1b[2Jb", false},
            // Bytes that are no UTF-8 come out of the runtime as Latin-1
            // characters (below): printable ones make a valid URL, the 8-bit
            // CSI does not.
            {"8-bit control in the location",
             "http://127.0.0.2/a\x9b"
             "2Jb",
             false},
            {"text, not a URL", "the description is elsewhere", false},
            // Only the device itself serves its description.
            {"location on another host", "http://10.0.0.5:49152/d.xml", false},
            {"location on the workstation's loopback", "http://[::1]:49152/d.xml", false},
            {"location naming the device by name", "http://localhost:49152/d.xml", false},
        };
        // Each row is the same GetLocation answer with only the location changed.
        for (const auto &row : locations)
            QTest::newRow(row.name)
                << "location"
                << "GetLocation"
                << "status" << 200 << locationAnswer(row.location) << (row.taken ? 0 : 5)
                << (row.taken ? QString::fromUtf8(row.location) : "unchanged")
                << (row.taken ? 2 : 4);
        // Bytes that are not valid UTF-8 are read as Latin-1 characters. These ones are printable,
        // so the URL is valid and taken, unlike the 8-bit control row above.
        QTest::newRow("bytes that are no UTF-8")
            << "location"
            << "GetLocation"
            << "status" << 200 << locationAnswer("http://127.0.0.2/a\xff\xfe") << 0
            << QString::fromLatin1("http://127.0.0.2/a\xff\xfe") << 2;
        // An answer without the location element gives 6, where an empty element gave 5.
        QTest::newRow("absent location")
            << "location"
            << "GetLocation"
            << "status" << 200 << envelope("<c:GetLocationResponse/>") << 6 << "unchanged" << 4;
        // The version is found by its local name among moduleCatalog's children, whatever their
        // order, prefix or number.
        QTest::newRow("catalogue reordered, prefixed, extra children")
            << "version"
            << "GetModules"
            << "status" << 200
            << envelope("<u:GetModulesResponse><moduleCatalog><extra>1</extra><more/>"
                        "<u:packageVersion>2.1.0</u:packageVersion><os>x</os>"
                        "<modelName>QN</modelName></moduleCatalog></u:GetModulesResponse>")
            << 0 << "2.1.0" << 2;
        QTest::newRow("no packageVersion")
            << "version"
            << "GetModules"
            << "status" << 200
            << envelope("<u:GetModulesResponse><moduleCatalog><os>x</os></moduleCatalog>"
                        "</u:GetModulesResponse>")
            << 6 << "unchanged" << 4;
        QTest::newRow("no moduleCatalog")
            << "version"
            << "GetModules"
            << "status" << 200 << envelope("<u:GetModulesResponse/>") << 6 << "unchanged" << 4;
        // A catalogue child that holds text where the row name expects an integer fails the whole
        // read with 4, even though packageVersion itself is absent.
        QTest::newRow("bad int") << "version"
                                 << "GetModules"
                                 << "status" << 200
                                 << envelope("<u:GetModulesResponse><moduleCatalog>"
                                             "<failInterval>soon</failInterval>"
                                             "</moduleCatalog></u:GetModulesResponse>")
                                 << 4 << "unchanged" << 4;
        // wrong_namespace and the other plain action names are device fault modes whose answers
        // the device builds itself.
        QTest::newRow("foreign namespace")
            << "location"
            << "GetLocation"
            << "wrong_namespace" << 0 << QByteArray() << 3 << "unchanged" << 4;
        // A body with neither the expected response nor a Fault gives 3, the same as a foreign
        // namespace.
        QTest::newRow("body without response or fault")
            << "location"
            << "GetLocation"
            << "status" << 200 << envelope("<o:Other/>") << 3 << "unchanged" << 4;
        // The 1.2 envelope namespace is accepted like the 1.1 one; resultCodes sends it with the
        // application/soap+xml type.
        QTest::newRow("SOAP 1.2 answer")
            << "location"
            << "GetLocation"
            << "status" << 200
            << envelope("<c:GetLocationResponse><location>http://127.0.0.2/</location>"
                        "</c:GetLocationResponse>",
                        {}, true)
            << 0 << "http://127.0.0.2/" << 2;
        // A 1.2 Receiver fault gives 2, the same as the 1.1 Server fault below. Sender and Client
        // both give 1.
        QTest::newRow("Receiver fault, SOAP 1.2, env:")
            << "location"
            << "GetLocation"
            << "status" << 500
            << envelope("<env:Fault><env:Code><env:Value>env:Receiver</env:Value></env:Code>"
                        "<env:Reason><env:Text xml:lang=\"en\">x</env:Text></env:Reason>"
                        "</env:Fault>",
                        {}, true)
            << 2 << "unchanged" << 4;
        QTest::newRow("Server fault, SOAP 1.1")
            << "location"
            << "GetLocation"
            << "fault" << 500 << QByteArray("Server") << 2 << "unchanged" << 4;
        QTest::newRow("Client fault")
            << "location"
            << "GetLocation"
            << "fault" << 500 << QByteArray("Client") << 1 << "unchanged" << 4;
        // The fault code's prefix is declared on the element itself and is not the envelope's, so
        // the code is matched by its local part.
        QTest::newRow("Sender fault with another prefix")
            << "location"
            << "GetLocation"
            << "status" << 500
            << envelope("<env:Fault><faultcode xmlns:q=\"urn:q\">q:Sender</faultcode>"
                        "<faultstring>x</faultstring></env:Fault>")
            << 1 << "unchanged" << 4;
        QTest::newRow("MustUnderstand fault")
            << "location"
            << "GetLocation"
            << "fault" << 500 << QByteArray("MustUnderstand") << 8 << "unchanged" << 4;
        QTest::newRow("VersionMismatch fault")
            << "location"
            << "GetLocation"
            << "fault" << 500 << QByteArray("VersionMismatch") << 39 << "unchanged" << 4;
        QTest::newRow("other fault code")
            << "location"
            << "GetLocation"
            << "fault" << 500 << QByteArray("Busy") << 12 << "unchanged" << 4;
        // A header entry marked mustUnderstand fails the read with 8, the MustUnderstand fault's
        // code, even though the body holds a location.
        QTest::newRow("mustUnderstand header")
            << "location"
            << "GetLocation"
            << "status" << 200
            << envelope("<c:GetLocationResponse><location>x</location></c:GetLocationResponse>",
                        "<h:Session xmlns:h=\"urn:h\" env:mustUnderstand=\"1\">1</h:Session>")
            << 8 << "unchanged" << 4;
        // A wrong envelope gives 39, the code of a VersionMismatch fault.
        QTest::newRow("wrong envelope")
            << "location"
            << "GetLocation"
            << "wrong_envelope" << 0 << QByteArray() << 39 << "unchanged" << 4;
        // HTML, or anything that is not XML, sent with status 200 leaves the HTTP status as the
        // code.
        QTest::newRow("XML that is no envelope stays 200")
            << "location"
            << "GetLocation"
            << "status" << 200 << QByteArray("<html><p>x</p></html>") << 200 << "unchanged" << 4;
        QTest::newRow("not XML stays 200")
            << "location"
            << "GetLocation"
            << "not_xml" << 0 << QByteArray() << 200 << "unchanged" << 4;
        // In these rows status 5 goes with 401 alone. Status 3 goes with a closed connection or a
        // 500 that carries no fault, while 404 and the unusable answers give 4.
        QTest::newRow("401 without body")
            << "location"
            << "GetLocation"
            << "http401" << 0 << QByteArray() << 401 << "unchanged" << 5;
        QTest::newRow("500 without body")
            << "location"
            << "GetLocation"
            << "http500" << 0 << QByteArray() << 500 << "unchanged" << 3;
        QTest::newRow("500 with a body that is no fault")
            << "location"
            << "GetLocation"
            << "status" << 500 << QByteArray("<html>oops</html>") << 500 << "unchanged" << 3;
        // The device closes the connection without answering, which gives code -1.
        QTest::newRow("closed") << "location"
                                << "GetLocation"
                                << "close" << 0 << QByteArray() << -1 << "unchanged" << 3;
        QTest::newRow("404") << "location"
                             << "GetLocation"
                             << "status" << 404 << QByteArray() << 404 << "unchanged" << 4;

        // Wraps inner in one enabled interface named eth0, so the rows only vary the IPv4 part.
        auto interfaces = [](const QByteArray &inner) {
            return envelope("<tds:GetNetworkInterfacesResponse><tds:NetworkInterfaces "
                            "token=\"eth0\"><tt:Enabled>true</tt:Enabled>" +
                            inner + "</tds:NetworkInterfaces></tds:GetNetworkInterfacesResponse>");
        };
        // The fields are the DHCP flag, the DNS count, the servers, the gateway, the mask and the
        // port that answered. 49152 appears because the stored port answered.
        QTest::newRow("network read")
            << "network"
            << ""
            << "" << 0 << QByteArray() << 0
            << "0|2|10.0.0.1|10.0.0.2|10.0.0.254|255.255.255.0|49152" << 2;
        QTest::newRow("no interface")
            << "network"
            << "GetNetworkInterfaces"
            << "status" << 200 << envelope("<tds:GetNetworkInterfacesResponse/>") << 6
            << "unchanged" << 4;
        QTest::newRow("no IPv4") << "network"
                                 << "GetNetworkInterfaces"
                                 << "status" << 200 << interfaces("") << 6 << "unchanged" << 4;
        QTest::newRow("DHCP on without FromDHCP")
            << "network"
            << "GetNetworkInterfaces"
            << "status" << 200
            << interfaces("<tt:IPv4><tt:Enabled>true</tt:Enabled><tt:Config><tt:DHCP>true"
                          "</tt:DHCP></tt:Config></tt:IPv4>")
            << 6 << "unchanged" << 4;
        QTest::newRow("DHCP off without Manual")
            << "network"
            << "GetNetworkInterfaces"
            << "status" << 200
            << interfaces("<tt:IPv4><tt:Enabled>true</tt:Enabled><tt:Config><tt:DHCP>false"
                          "</tt:DHCP></tt:Config></tt:IPv4>")
            << 6 << "unchanged" << 4;
        // PrefixLength is checked against 32 before it becomes a mask, so 33 is a bad value (4)
        // rather than a missing one (6).
        QTest::newRow("prefix length above 32")
            << "network"
            << "GetNetworkInterfaces"
            << "status" << 200
            << interfaces("<tt:IPv4><tt:Enabled>true</tt:Enabled><tt:Config><tt:Manual>"
                          "<tt:Address>10.0.0.9</tt:Address><tt:PrefixLength>33</tt:PrefixLength>"
                          "</tt:Manual><tt:DHCP>false</tt:DHCP></tt:Config></tt:IPv4>")
            << 4 << "unchanged" << 4;
        QTest::newRow("DHCP with prefix 22, two interfaces")
            << "network"
            << "GetNetworkInterfaces"
            << "status" << 200
            << envelope("<tds:GetNetworkInterfacesResponse><tds:NetworkInterfaces token=\"a\">"
                        "<tt:Enabled>true</tt:Enabled><tt:IPv4><tt:Enabled>true</tt:Enabled>"
                        "<tt:Config><tt:FromDHCP><tt:Address>10.0.0.9</tt:Address>"
                        "<tt:PrefixLength>22</tt:PrefixLength></tt:FromDHCP><tt:DHCP>true"
                        "</tt:DHCP></tt:Config></tt:IPv4></tds:NetworkInterfaces>"
                        "<tds:NetworkInterfaces token=\"b\"><tt:Enabled>true</tt:Enabled>"
                        "</tds:NetworkInterfaces></tds:GetNetworkInterfacesResponse>")
            << 0 << "1|2|10.0.0.1|10.0.0.2|10.0.0.254|255.255.252.0|49152" << 2;
        QTest::newRow("no DNSInformation")
            << "network"
            << "GetDNS"
            << "status" << 200 << envelope("<tds:GetDNSResponse/>") << 6 << "unchanged" << 4;
        // An IPv6-only DNS list reads as no servers, so the count is 0 and no server fields
        // follow.
        QTest::newRow("IPv6 DNS only, no gateway")
            << "network"
            << "GetDNS"
            << "status" << 200
            << envelope("<tds:GetDNSResponse><tds:DNSInformation><tt:FromDHCP>false"
                        "</tt:FromDHCP><tt:DNSManual><tt:Type>IPv6</tt:Type><tt:IPv6Address>"
                        "::1</tt:IPv6Address></tt:DNSManual></tds:DNSInformation>"
                        "</tds:GetDNSResponse>")
            << 0 << "0|0|10.0.0.254|255.255.255.0|49152" << 2;
        // The settings travel "|"-joined: a value that is no address would
        // shift the fields read back. Such a DNS entry is left out, such a
        // gateway reads as none; the read itself succeeds.
        const auto dns = [](const QByteArray &address) {
            // One manual IPv4 DNS entry holding address, with DHCP off.
            return envelope("<tds:GetDNSResponse><tds:DNSInformation><tt:FromDHCP>false"
                            "</tt:FromDHCP><tt:DNSManual><tt:Type>IPv4</tt:Type><tt:IPv4Address>" +
                            address +
                            "</tt:IPv4Address></tt:DNSManual></tds:DNSInformation>"
                            "</tds:GetDNSResponse>");
        };
        // The whole entry is dropped, so the count is 0 and none of its "|" parts reach the
        // result.
        QTest::newRow("DNS holding |")
            << "network"
            << "GetDNS"
            << "status" << 200 << dns("10.0.0.1|1|10.0.0.9|255.0.0.0|80|10.66.0.1") << 0
            << "0|0|10.0.0.254|255.255.255.0|49152" << 2;
        QTest::newRow("DNS that is no address") << "network"
                                                << "GetDNS"
                                                << "status" << 200 << dns("dns.example") << 0
                                                << "0|0|10.0.0.254|255.255.255.0|49152" << 2;
        QTest::newRow("DNS with leading zeros, written plainly")
            << "network"
            << "GetDNS"
            << "status" << 200 << dns("010.000.000.007") << 0
            << "0|1|10.0.0.7|10.0.0.254|255.255.255.0|49152" << 2;
        // A gateway that is not an address leaves its field empty between the DNS servers and the
        // mask.
        QTest::newRow("gateway holding |")
            << "network"
            << "GetNetworkDefaultGateway"
            << "status" << 200
            << envelope("<tds:GetNetworkDefaultGatewayResponse><tds:NetworkGateway>"
                        "<tt:IPv4Address>10.0.0.254|255.0.0.0|80|10.66.0.1</tt:IPv4Address>"
                        "</tds:NetworkGateway></tds:GetNetworkDefaultGatewayResponse>")
            << 0 << "0|2|10.0.0.1|10.0.0.2||255.255.255.0|49152" << 2;
        // A fault on the gateway request fails the whole read, with no partial result, even though
        // the interface request succeeded.
        QTest::newRow("gateway fault after interfaces")
            << "network"
            << "GetNetworkDefaultGateway"
            << "fault" << 500 << QByteArray("Server") << 2 << "unchanged" << 4;
    }
    void resultCodes()
    {
        QFETCH(QString, read);
        QFETCH(QString, op);
        QFETCH(QString, action);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(int, code);
        QFETCH(QString, result);
        QFETCH(int, deviceStatus);

        // "status" sends the row's status and body as they are, with the 1.2 content type when the
        // body uses the 1.2 namespace. "fault" has the device build a fault with the given code,
        // and any other non-empty action is a device fault mode. An empty action leaves the device
        // answering normally.
        if (action == "status")
            answerWith(op, status, body,
                       body.contains("2003/05") ? "application/soap+xml"
                                                : "text/xml; charset=utf-8");
        else if (action == "fault")
            QVERIFY(
                m_device.fault(op, "fault", {{"code", QString::fromUtf8(body)}, {"count", 100}}));
        else if (!action.isEmpty())
            QVERIFY(m_device.fault(op, action, {{"count", 100}}));

        Command command = deviceCommand();
        // Preset so each row can tell a result the read wrote from one it left alone.
        command.setResult("unchanged");
        const bool ok = runRead(read, &command);
        // The return value has to agree with the code: true exactly when the code is 0.
        QCOMPARE(ok, code == 0);
        QCOMPARE(command.errorInfo().code(), code);
        QCOMPARE(command.result(), result);
        QCOMPARE(command.deviceRecord().status(), deviceStatus);
        if (code != 0) {
            // Each failing row has to tag module type 3 and give a description.
            QCOMPARE(command.errorInfo().moduleTypeId(), 3);
            QVERIFY(!command.errorInfo().description().isEmpty());
        }
    }

    // A well-formed location on another host than the device's: refused with
    // the unreadable-answer code all the same, and the message names that
    // host, made safe for a rich-text label and a log row, and says that
    // nothing was fetched. A location that is no URL of the device's schemes
    // is still called malformed.
    void locationElsewhereIsNamed_data()
    {
        QTest::addColumn<QByteArray>("location");
        QTest::addColumn<QString>("host"); // as the message names it; empty: malformed
        QTest::newRow("another address") << QByteArray("http://10.0.0.5:49152/d.xml") << "10.0.0.5";
        QTest::newRow("the workstation's loopback")
            << QByteArray("http://[::1]:49152/d.xml") << "[::1]";
        QTest::newRow("the device by a name")
            << QByteArray("http://localhost:49152/d.xml") << "localhost";
        // The part before @ is user information, and the host is what follows it.
        QTest::newRow("the device's address as a user name")
            << QByteArray("http://127.0.0.2@10.0.0.5/d.xml") << "10.0.0.5";
        // A non-ASCII name is given in its percent-encoded form.
        QTest::newRow("a name in another script")
            << QByteArray("http://\xc3\xbc.example/d.xml") << "%C3%BC.example";
        // "abcdefghij." eight times plus "example" makes 95 bytes. The message shows the first 64
        // and then "...".
        const QByteArray longName = QByteArray("abcdefghij.").repeated(8) + "example";
        QTest::newRow("a long name")
            << "http://" + longName + "/d.xml" << QString::fromLatin1(longName.left(64)) + "...";
        // An empty host marks the rows whose message has to be the standard unreadable-answer
        // text.
        QTest::newRow("another scheme") << QByteArray("file:///etc/passwd") << "";
    }
    void locationElsewhereIsNamed()
    {
        QFETCH(QByteArray, location);
        QFETCH(QString, host);
        answerWith("GetLocation", 200, locationAnswer(location));
        Command command = deviceCommand();
        command.setResult("unchanged");
        QVERIFY(!WebServiceRequestHandler().getXMLLocation(&command));
        QCOMPARE(command.errorInfo().code(), SoapResult::UnreadableAnswer);
        QCOMPARE(command.result(), QString("unchanged"));
        QCOMPARE(command.deviceRecord().status(), 4);
        const QString text = command.errorInfo().description();
        if (host.isEmpty()) {
            // The standard text, looked up by error code and command id.
            QCOMPARE(text, ErrorTextLookup().webServiceErrorText(SoapResult::UnreadableAnswer,
                                                                 CommandId::GetXMLFileLocation));
            return;
        }
        // The host appears in double quotes.
        QVERIFY2(text.contains('"' + host + '"'), qPrintable(text));
        QVERIFY2(text.contains("nothing was fetched"), qPrintable(text));
        QVERIFY2(!text.contains("malformed"), qPrintable(text));
        // Neither rich text nor a line break, so a label shows the message literally and a log row
        // stays one line.
        QVERIFY(!Qt::mightBeRichText(text));
        QVERIFY(!text.contains('\n'));
    }

    // --- the port rule, read from the calls made ---

    void portRule_data()
    {
        // refused lists the ports whose connections the device refuses. faultAction applies only
        // to requests on faultPort, and ports lists every port called, in order.
        QTest::addColumn<QString>("read");
        QTest::addColumn<int>("storedPort");
        QTest::addColumn<QList<int>>("refused");
        QTest::addColumn<QString>("faultAction"); // on `faultPort`
        QTest::addColumn<int>("faultPort");
        QTest::addColumn<QStringList>("ports");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("deviceStatus");

        using P = QList<int>;
        using L = QStringList;
        // Stored 0 starts the fallback at 80, then goes on to 49152 and 49153 until one answers.
        QTest::newRow("stored 0 answers on 80")
            << "location" << 0 << P{} << "" << 0 << L{"80"} << 0 << 2;
        QTest::newRow("stored 0, 80 refuses")
            << "location" << 0 << P{80} << "" << 0 << L{"80", "49152"} << 0 << 2;
        // A stored port that is also a fallback port is tried once: 80 fails, then 49152 and 49153
        // follow.
        QTest::newRow("stored 80 refuses: not tried twice")
            << "location" << 80 << P{80, 49152} << "" << 0 << L{"80", "49152", "49153"} << 0 << 2;
        // The device listens on 49152, 80 and 49153 only, so 8080 gets no answer and the fallback
        // moves on to 80.
        QTest::newRow("stored 8080 without answer")
            << "location" << 8080 << P{} << "" << 0 << L{"8080", "80"} << 0 << 2;
        // All four fail, which gives 28 with status 3.
        QTest::newRow("nothing accepts") << "version" << 8080 << P{80, 49152, 49153} << "" << 0
                                         << L{"8080", "80", "49152", "49153"} << 28 << 3;
        // A 401 ends the search at once, both on the stored port and within the fallback.
        QTest::newRow("401 on the stored port: no fallback")
            << "location" << 49152 << P{} << "http401" << 49152 << L{"49152"} << 401 << 5;
        QTest::newRow("401 on 80 in the fallback stops it")
            << "location" << 8080 << P{} << "http401" << 80 << L{"8080", "80"} << 401 << 5;
        // A fault on the stored port is final. Within the fallback, a fault moves on to the next
        // port, and a fault on the last port is what the read reports.
        QTest::newRow("fault on the stored port: no fallback")
            << "location" << 49152 << P{} << "fault" << 49152 << L{"49152"} << 2 << 4;
        QTest::newRow("fault in the fallback moves on")
            << "version" << 0 << P{} << "fault" << 80 << L{"80", "49152"} << 0 << 2;
        QTest::newRow("fault as the last result") << "version" << 0 << P{80, 49152} << "fault"
                                                  << 49153 << L{"80", "49152", "49153"} << 2 << 4;
        // The network read makes three requests on one port before moving on; 80 refuses all
        // three.
        QTest::newRow("network: three requests per port")
            << "network" << 0 << P{80} << "" << 0 << L{"80", "80", "80", "49152", "49152", "49152"}
            << 0 << 2;
    }
    void portRule()
    {
        QFETCH(QString, read);
        QFETCH(int, storedPort);
        QFETCH(QList<int>, refused);
        QFETCH(QString, faultAction);
        QFETCH(int, faultPort);
        QFETCH(QStringList, ports);
        QFETCH(int, code);
        QFETCH(int, deviceStatus);
        // init undoes these refusals and the fault rule before the next row.
        for (int port : refused)
            QVERIFY(m_device.refuse(port));
        if (!faultAction.isEmpty())
            QVERIFY(m_device.fault("", faultAction, {{"port", faultPort}, {"count", 100}}));

        Command command = deviceCommand(storedPort);
        const bool ok = runRead(read, &command);
        // The call order is compared first, so a failing row shows which ports were tried.
        QCOMPARE(calledPorts(), ports);
        QCOMPARE(ok, code == 0);
        QCOMPARE(command.errorInfo().code(), code);
        QCOMPARE(command.deviceRecord().status(), deviceStatus);
        // The network result's last field is the port that answered, which is the last one called.
        if (read == "network" && ok)
            QVERIFY(command.result().endsWith("|" + ports.last()));
    }

    // --- time-outs and credentials ---

    void timeouts_data()
    {
        // The project time-out in ms and the whole seconds the handler makes of it, rounded to the
        // nearest second: 2500 gives 3 and 1499 gives 1.
        QTest::addColumn<int>("projectMs");
        QTest::addColumn<int>("seconds");
        QTest::newRow("12000") << 12000 << 12;
        QTest::newRow("1000") << 1000 << 1;
        QTest::newRow("2500") << 2500 << 3;
        QTest::newRow("1499") << 1499 << 1;
    }
    void timeouts()
    {
        QFETCH(int, projectMs);
        QFETCH(int, seconds);
        // Only the recorded time-outs are checked here, not how the read ended.
        Timing::setInstance(m_fastTiming);
        setProjectTimeout(projectMs);
        Command command = deviceCommand();
        WebServiceRequestHandler().getXMLLocation(&command);
        // Put back before the comparisons, so a failing comparison does not leave the time-out
        // changed for later cases.
        setProjectTimeout(12000);
        const QList<SoapCall::Record> calls = takeCalls();
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls[0].connectTimeoutSeconds, seconds);
        QCOMPARE(calls[0].receiveTimeoutSeconds, seconds);
        // Scaled through Timing (here 1/100) and set in microseconds; the
        // whole exchange may last twice the receive time-out.
        QCOMPARE(calls[0].connectTimeoutMicroseconds, seconds * 10 * 1000);
        // For 12 s, 12 × 10 × 1000 gives 120000 µs for connect and receive, and 240000 for the
        // whole transfer.
        QCOMPARE(calls[0].receiveTimeoutMicroseconds, seconds * 10 * 1000);
        QCOMPARE(calls[0].transferTimeoutMicroseconds, 2 * seconds * 10 * 1000);
    }

    // A device that sends its answer a byte at a time, each byte within the
    // receive time-out: the whole exchange is bounded too.
    void tricklingAnswers_data()
    {
        QTest::addColumn<int>("msPerByte");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("deviceStatus");
        // At 1/10 the receive time-out is 1.2 s and the whole exchange 2.4 s;
        // the device's answer has several hundred bytes.
        QTest::newRow("one byte every 100 ms ends as a time-out") << 100 << -1 << 3;
        // At 100 ms a byte, each gap stays under 1.2 s, but a few hundred bytes take tens of
        // seconds, so the 2.4 s bound ends the read with -1. At 1 ms a byte, they finish well
        // inside it.
        QTest::newRow("a slow but steady answer completes") << 1 << 0 << 2;
    }
    void tricklingAnswers()
    {
        QFETCH(int, msPerByte);
        QFETCH(int, code);
        QFETCH(int, deviceStatus);
        bool ok = false;
        Command command = deviceCommand();
        {
            // The block limits the scaled timing to the fault set-up and the read.
            const InstalledTiming tenth(0.1);
            // Only the next GetLocation answer drips, because count is 1.
            QVERIFY(m_device.fault("GetLocation", "drip", {{"ms", msPerByte}, {"count", 1}}));
            command.setResult("unchanged");
            ok = WebServiceRequestHandler().getXMLLocation(&command);
        }
        QCOMPARE(ok, code == 0);
        QCOMPARE(command.errorInfo().code(), code);
        QCOMPARE(command.deviceRecord().status(), deviceStatus);
        // A single call: a time-out on the stored port does not go on to the fallback ports.
        QCOMPARE(calledPorts(), QStringList{"49152"});
    }

    // Answers larger than the program reads fail at once as unreadable; the
    // value they carry is never taken.
    void oversizedAnswers_data()
    {
        QTest::addColumn<QJsonObject>("fault");
        // The location is built around a mark, and splitting the answer at '@' leaves the text
        // before and after it. The device then sends head, a long run of fill bytes, and tail.
        const QByteArray mark = "@@";
        const QList<QByteArray> parts = locationAnswer("http://127.0.0.2/" + mark).split('@');
        const QJsonObject location{{"head", QString::fromUtf8(parts.first())},
                                   {"tail", QString::fromUtf8(parts.last())},
                                   {"fill", "a"}};
        QJsonObject announced = location;
        // The 2 MB row announces its length, and the 64 MB row has none.
        announced["bytes"] = 2 * 1024 * 1024;
        announced["length"] = true;
        QJsonObject unannounced = location;
        unannounced["bytes"] = 64 * 1024 * 1024;
        QTest::newRow("a 2 MB location with its length") << announced;
        QTest::newRow("a 64 MB location without a length") << unannounced;
    }
    void oversizedAnswers()
    {
        QFETCH(QJsonObject, fault);
        // Set for one request only.
        fault["count"] = 1;
        QVERIFY(m_device.fault("GetLocation", "endless", fault));
        Command command = deviceCommand();
        command.setResult("unchanged");
        QVERIFY(!WebServiceRequestHandler().getXMLLocation(&command));
        // Fails as unreadable (5), not as a time-out, keeps the preset result, and makes one call.
        QCOMPARE(command.errorInfo().code(), SoapResult::UnreadableAnswer);
        QCOMPARE(command.result(), QString("unchanged"));
        QCOMPARE(command.deviceRecord().status(), 4);
        QCOMPARE(calledPorts(), QStringList{"49152"});
    }

    void timeoutSecondsRule()
    {
        // Half a second rounds up, less rounds down, and zero or negative values still give 1 s:
        // 1500 gives 2, 1499 gives 1 and -5 gives 1.
        for (auto [ms, s] : {std::pair{500, 1},
                             {1499, 1},
                             {1500, 2},
                             {2499, 2},
                             {2500, 3},
                             {12000, 12},
                             {0, 1},
                             {-5, 1}})
            QCOMPARE(WebServiceRequestHandler::timeoutSeconds(ms), s);
    }

    void credentials()
    {
        // "pässé": UTF-8 on the wire, decoded so by the device.
        QVERIFY(m_device.set(
            {{"username", "admin"}, {"password", QString::fromUtf8("p\xc3\xa4ss\xc3\xa9")}}));
        // The right login, the same password without accents, and an empty login.
        Command right = deviceCommand(49152, "admin", QString::fromUtf8("p\xc3\xa4ss\xc3\xa9"));
        Command wrong = deviceCommand(49152, "admin", "passe");
        Command empty = deviceCommand(49152, QString(), QString());
        WebServiceRequestHandler handler;
        QVERIFY(handler.getXMLLocation(&right));
        // The password without accents is turned away with 401.
        QVERIFY(!handler.getXMLLocation(&wrong));
        QCOMPARE(wrong.errorInfo().code(), 401);
        // An empty login fails while the device still has a user set.
        QVERIFY(!handler.getXMLLocation(&empty));
        // With the device's login cleared, the same empty login succeeds.
        QVERIFY(m_device.set({{"username", ""}, {"password", ""}}));
        QVERIFY(handler.getXMLLocation(&empty));
        // Restores the default login that deviceCommand's defaults use for the other cases.
        QVERIFY(m_device.set({{"username", ProjectParameters::defaultDeviceUserName()},
                              {"password", ProjectParameters::defaultDevicePassword()}}));
        QTRY_COMPARE(m_device.log().size(), 4); // a line may follow its answer
        const QList<QJsonObject> log = m_device.log();
        // The two empty-login requests, the third and fourth in the log, send the same Basic
        // header whether the device required a login or not.
        QCOMPARE(log[2].value("authorization").toString(), "Basic Og==");
        QCOMPARE(log[3].value("authorization").toString(), "Basic Og==");
    }

    // --- cancels ---

    void cancelBeforeStartLeavesCommandAlone()
    {
        // Stored port 0 would start a fallback over three ports, and none of it may happen.
        Command command = deviceCommand(0);
        command.setResult("before");
        command.setCancelled(true);
        // Kept for comparison, because the read must not change anything in the command.
        const Command before = command;
        QVERIFY(!WebServiceRequestHandler().getXMLLocation(&command));
        QCOMPARE(command, before);
        // No call was started, and the device saw no request.
        QVERIFY(takeCalls().isEmpty());
        QVERIFY(m_device.log().isEmpty());
    }

    void cancelEndsBlockedCalls_data()
    {
        QTest::addColumn<QString>("address");
        QTest::newRow("device never answers") << QString(Address);
        QTest::newRow("connect to a silent address") << QString(SilentAddress);
    }
    void cancelEndsBlockedCalls()
    {
        QFETCH(QString, address);
        // GetModules hangs for 120 s and the project time-out is 60 s, so only the cancel can end
        // the read within the 3 s allowed below. In the silent-address row, the connect itself
        // blocks before any request is sent.
        QVERIFY(m_device.fault("GetModules", "hang", {{"seconds", 120}}));
        setProjectTimeout(60000);
        Command command = deviceCommand();
        setIpAddress(&command, address);
        command.setResult("before");
        const Command before = command;

        // The thread cancels a copy after 500 ms. The comparison below expects the command the
        // handler holds to show that cancel.
        std::thread canceller([copy = command]() mutable {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            copy.setCancelled(true);
        });
        QElapsedTimer clock;
        clock.start();
        const bool ok = WebServiceRequestHandler().getFirmwareVersion(&command);
        const qint64 tookMs = clock.elapsed();
        // Joined before any check, so a failing check cannot leave the thread running.
        canceller.join();
        setProjectTimeout(12000);

        QVERIFY(!ok);
        // 500 ms until the cancel, with margin for the handler to notice it.
        QVERIFY2(tookMs < 3000, qPrintable(QString::number(tookMs)));
        Command expected = before;
        expected.setCancelled(true);
        // The cancel flag is the only difference from the copy taken before: no result, error or
        // status was written.
        QCOMPARE(command, expected);
        const QList<SoapCall::Record> calls = takeCalls();
        // One call, ended as -1 with its cancelled mark set, and no fallback port was tried after
        // it.
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls[0].result, -1);
        QVERIFY(calls[0].cancelled);
    }

    // The simulated device's ready-made answer variants.
    void answerVariants_data()
    {
        // The codes match the hand-built rows of resultCodes: an absent location gives 6, an empty
        // one 5, a mustUnderstand header 8.
        QTest::addColumn<QString>("read");
        QTest::addColumn<QString>("variant");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("result");
        QTest::newRow("location_absent") << "location"
                                         << "location_absent" << 6 << "unchanged";
        QTest::newRow("location_empty") << "location"
                                        << "location_empty" << 5 << "unchanged";
        QTest::newRow("location_prefixed")
            << "location"
            << "location_prefixed" << 0 << "http://127.0.0.2:49152/description.xml";
        QTest::newRow("catalog_prefixed") << "version"
                                          << "catalog_prefixed" << 0 << "1.7.0";
        QTest::newRow("no_module_catalog") << "version"
                                           << "no_module_catalog" << 6 << "unchanged";
        QTest::newRow("no_package_version") << "version"
                                            << "no_package_version" << 6 << "unchanged";
        QTest::newRow("catalog_reordered") << "version"
                                           << "catalog_reordered" << 0 << "1.7.0";
        QTest::newRow("catalog_extra_child") << "version"
                                             << "catalog_extra_child" << 0 << "1.7.0";
        QTest::newRow("catalog_not_integer") << "version"
                                             << "catalog_not_integer" << 4 << "unchanged";
        QTest::newRow("no_interface") << "network"
                                      << "no_interface" << 6 << "unchanged";
        QTest::newRow("no_ipv4") << "network"
                                 << "no_ipv4" << 6 << "unchanged";
        QTest::newRow("dhcp_without_fromdhcp") << "network"
                                               << "dhcp_without_fromdhcp" << 6 << "unchanged";
        QTest::newRow("static_without_manual") << "network"
                                               << "static_without_manual" << 6 << "unchanged";
        QTest::newRow("prefix_above_32") << "network"
                                         << "prefix_above_32" << 4 << "unchanged";
        QTest::newRow("two_interfaces")
            << "network"
            << "two_interfaces" << 0 << "0|2|10.0.0.1|10.0.0.2|10.0.0.254|255.255.255.0|49152";
        QTest::newRow("interface_prefixed_reordered")
            << "network"
            << "interface_prefixed_reordered" << 0
            << "0|2|10.0.0.1|10.0.0.2|10.0.0.254|255.255.255.0|49152";
        QTest::newRow("no_dns_information") << "network"
                                            << "no_dns_information" << 6 << "unchanged";
        QTest::newRow("no_network_gateway")
            << "network"
            << "no_network_gateway" << 0 << "0|2|10.0.0.1|10.0.0.2||255.255.255.0|49152";
        // A DNS entry or gateway that is no address does not fail the read:
        // the entry is left out, the gateway is unknown.
        QTest::newRow("dns_entry_empty")
            << "network"
            << "dns_entry_empty" << 0 << "0|2|10.0.0.1|10.0.0.2|10.0.0.254|255.255.255.0|49152";
        // The entry holding "|" is dropped and the other server stays, so the count is 1.
        QTest::newRow("dns_entry_bar")
            << "network"
            << "dns_entry_bar" << 0 << "0|1|10.0.0.2|10.0.0.254|255.255.255.0|49152";
        QTest::newRow("gateway_empty")
            << "network"
            << "gateway_empty" << 0 << "0|2|10.0.0.1|10.0.0.2||255.255.255.0|49152";
        QTest::newRow("gateway_bar")
            << "network"
            << "gateway_bar" << 0 << "0|2|10.0.0.1|10.0.0.2||255.255.255.0|49152";
        QTest::newRow("must_understand") << "location"
                                         << "must_understand" << 8 << "unchanged";
        QTest::newRow("soap12") << "version"
                                << "soap12" << 0 << "1.7.0";
        QTest::newRow("receiver_fault_env") << "location"
                                            << "receiver_fault_env" << 2 << "unchanged";
        QTest::newRow("server_fault_s") << "version"
                                        << "server_fault_s" << 2 << "unchanged";
    }
    void answerVariants()
    {
        QFETCH(QString, read);
        QFETCH(QString, variant);
        QFETCH(int, code);
        QFETCH(QString, result);
        // The ready-made variant answers each request, for up to 100 requests.
        QVERIFY(m_device.command({{"cmd", "answer"}, {"variant", variant}, {"count", 100}}));
        Command command = deviceCommand();
        command.setResult("unchanged");
        const bool ok = runRead(read, &command);
        QCOMPARE(command.errorInfo().code(), code);
        QCOMPARE(ok, code == 0);
        QCOMPARE(command.result(), result);
    }

    // --- the frame's helpers ---

    void probeCandidatesTakesTheFirstThatAnswers()
    {
        QTemporaryDir dir;
        const QString table = dir.filePath("arp");
        QFile file(table);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(
            "IP address       HW type     Flags       HW address            Mask     Device\n"
            "127.0.0.9        0x1         0x2         02:4f:56:00:00:01     *        lo\n"
            "127.0.0.8        0x1         0x2         02:4f:56:00:00:02     *        lo\n"
            "127.0.0.2        0x1         0x2         02:4F:56:00:00:01     *        lo\n");
        file.close();
        // Points neighbour lookups at this file. The path is reset after the probe and before the
        // checks, so a failing check cannot leave it in force.
        GeneralUtilities::setNeighbourTablePath(table);

        Command command = deviceCommand();
        DeviceRecord record = command.deviceRecord();
        DeviceInfo info = record.deviceInfo();
        info.setIpAddress("127.0.0.7");
        info.setMacAddress("02-4f-56-00-00-01");
        record.setDeviceInfo(info);
        command.setDeviceRecord(record);
        // An earlier error that a successful probe has to clear.
        command.setError(99, 3, "earlier failure");

        FrameUser frame;
        QStringList probed;
        // The candidates are tried in table order, and the first address whose operation succeeds
        // is returned.
        const QString found = frame.probeCandidates(&command, [&](Command *c) {
            probed << c->deviceRecord().deviceInfo().ipAddress();
            return frame.getFirmwareVersion(c);
        });
        GeneralUtilities::setNeighbourTablePath(QString());
        QCOMPARE(found, QString(Address));
        QCOMPARE(probed, QStringList({"127.0.0.9", "127.0.0.2"}));
        // The command ends on the found address, with the read's result, a cleared error and
        // status 2.
        QCOMPARE(command.deviceRecord().deviceInfo().ipAddress(), QString(Address));
        QCOMPARE(command.result(), QString("1.7.0"));
        QCOMPARE(command.errorInfo(), ErrorInfo());
        QCOMPARE(command.deviceRecord().status(), 2);
    }

    void lastAttemptEndsOnTheSavedCopy()
    {
        Command saved = deviceCommand();
        saved.setResult("saved");
        Command command = saved;
        // The working command points at an address with no device, while the saved copy still
        // holds the device's address.
        setIpAddress(&command, "127.0.0.9");
        FrameUser frame;
        QVERIFY(FrameUser::lastAttempt(&command, saved,
                                       [&](Command *c) { return frame.getFirmwareVersion(c); }));
        // The attempt uses the saved copy's address, and its outcome is written back into the
        // command.
        QCOMPARE(command.deviceRecord().deviceInfo().ipAddress(), QString(Address));
        QCOMPARE(command.result(), QString("1.7.0"));
    }

    void waitsCountSecondsAndWatchTheFlag()
    {
        Timing::setInstance(m_fastTiming);
        Command command;
        QElapsedTimer clock;
        clock.start();
        QVERIFY(FrameUser::waitSeconds(command, 5)); // 5 s at 1/100: about 50 ms
        // 45 rather than 50 leaves room for timer granularity.
        QVERIFY(clock.elapsed() >= 45);
        command.setCancelled(true);
        clock.restart();
        // 500 s at 1/100 is 5 s, and the set cancel flag ends the wait well within 1 s.
        QVERIFY(!FrameUser::waitSeconds(command, 500));
        QVERIFY(clock.elapsed() < 1000);
    }

    void argumentFailure()
    {
        Command command = deviceCommand();
        // Returns false for the caller to pass on, and fills in code 451, type 2, module 3, a
        // timestamp and status 4.
        QVERIFY(!FrameUser::reportArgumentFailure(&command));
        QCOMPARE(command.errorInfo().code(), 451);
        QCOMPARE(command.errorInfo().description(), QString("Invalid Arguments"));
        QCOMPARE(command.errorInfo().errorTypeId(), 2);
        QCOMPARE(command.errorInfo().moduleTypeId(), 3);
        QVERIFY(!command.errorInfo().errorDateTime().isEmpty());
        QCOMPARE(command.deviceRecord().status(), 4);
    }

    void refusedEverywhereIs28()
    {
        for (int port : {80, 49152, 49153})
            QVERIFY(m_device.refuse(port));
        // Stored 0 starts at 80. All three ports refuse, so each is tried once and the read fails
        // with 28 and status 3.
        Command command = deviceCommand(0);
        WebServiceRequestHandler handler;
        QVERIFY(!handler.getXMLLocation(&command));
        QCOMPARE(command.errorInfo().code(), 28);
        QCOMPARE(command.deviceRecord().status(), 3);
        QCOMPARE(calledPorts(), QStringList({"80", "49152", "49153"}));
    }
};

QTEST_GUILESS_MAIN(TestSoapRequests)
#include "test_soap_requests.moc"

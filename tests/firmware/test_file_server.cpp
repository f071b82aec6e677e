#include "app/base/AppPaths.h"
#include "app/base/Timing.h"
#include "app/base/XmlInterface.h"
#include "firmware/FirmwareUpgradeServer.h"
#include "firmware/HttpServer.h"
#include "firmware/HttpServiceProvider.h"
#include "firmware/UpdatedAddresses.h"

#include "support/CapturedLog.h"
#include "support/IdleClients.h"
#include "support/RequestHeads.h"
#include "support/ResetConnection.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// The soft limit of open descriptors lowered for a while, as a desktop session
// sets it (ulimit -n); restored on destruction.
class DescriptorLimit
{
public:
    explicit DescriptorLimit(rlim_t soft)
    {
        ::getrlimit(RLIMIT_NOFILE, &saved);
        rlimit lowered = saved;
        lowered.rlim_cur = soft;
        ok = ::setrlimit(RLIMIT_NOFILE, &lowered) == 0;
    }
    ~DescriptorLimit() { ::setrlimit(RLIMIT_NOFILE, &saved); }
    bool ok = false;

private:
    rlimit saved{};
};

// Takes every descriptor the process may still open, until released.
class DescriptorFiller
{
public:
    DescriptorFiller()
    {
        const int null = ::open("/dev/null", O_RDONLY);
        if (null < 0)
            return;
        taken.push_back(null);
        for (int fd = ::dup(null); fd >= 0; fd = ::dup(null))
            taken.push_back(fd);
    }
    ~DescriptorFiller() { release(); }
    void release()
    {
        for (int fd : taken)
            ::close(fd);
        taken.clear();
    }
    int count() const { return int(taken.size()); }

private:
    std::vector<int> taken;
};

// Bytes sent to the server on `port` that it has not read yet: in its sockets'
// receive queues, or still unacknowledged in the clients' sockets (a
// connection made while the listening queue was full has its handshake and
// first bytes taken only when they are sent again). From /proc/net/tcp of
// this namespace.
qint64 unreadAtServer(quint16 port)
{
    QFile table("/proc/net/tcp");
    if (!table.open(QIODevice::ReadOnly))
        return -1;
    qint64 unread = 0;
    for (const QByteArray &line : table.readAll().split('\n').mid(1)) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        // local address, remote address, state 01 (established), then
        // tx_queue:rx_queue
        if (fields.size() < 5 || fields[3] != "01")
            continue;
        const QList<QByteArray> queues = fields[4].split(':');
        if (fields[1].split(':').value(1).toUInt(nullptr, 16) == port)
            unread += queues.value(1).toLongLong(nullptr, 16);
        else if (fields[2].split(':').value(1).toUInt(nullptr, 16) == port)
            unread += queues.value(0).toLongLong(nullptr, 16);
    }
    return unread;
}

} // namespace

// The firmware file server on a loopback port, with a program directory whose
// name holds a blank.
class TestFileServer : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir;
    FirmwareUpgradeServer *server = nullptr;
    QByteArray package;  // Firmware/QN210-1.7.0.ppm, several chunks
    QByteArray manifest; // Firmware/QN210-1.7.0/Manifest.xml

    QString path(const QString &relative) const { return dir->filePath(relative); }

    static void write(const QString &file, const QByteArray &content)
    {
        QDir().mkpath(QFileInfo(file).absolutePath());
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(content), content.size());
    }

    // The program's own URL form: the folder percent-encoded after "filePath=".
    QString target(const QString &file, const QString &folder) const
    {
        return "/" + file +
               "?filePath=" + QString::fromLatin1(QUrl::toPercentEncoding(folder, "/"));
    }
    QString url(const QString &file, const QString &folder) const
    {
        return QStringLiteral("http://127.0.0.1:%1").arg(server->port()) + target(file, folder);
    }

    // Sends `pieces` (pausing between them) and reads until the server closes.
    QByteArray exchange(const QList<QByteArray> &pieces, int pauseMs = 0)
    {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, server->port());
        if (!socket.waitForConnected(5000))
            return "not connected";
        for (const QByteArray &piece : pieces) {
            socket.write(piece);
            socket.waitForBytesWritten(1000);
            if (pauseMs)
                QTest::qWait(pauseMs);
        }
        QByteArray answer;
        QElapsedTimer clock;
        clock.start();
        while (socket.state() == QAbstractSocket::ConnectedState && clock.elapsed() < 20000) {
            socket.waitForReadyRead(100);
            answer += socket.readAll();
        }
        return answer + socket.readAll();
    }

    // GETs each target from its source address, all at once, as devices being
    // updated side by side do; each answer as it came until the server closed.
    QList<QByteArray> fetchAtOnce(const QList<QPair<QHostAddress, QString>> &fetches)
    {
        std::vector<std::unique_ptr<QTcpSocket>> sockets;
        QList<QByteArray> answers(fetches.size());
        for (int i = 0; i < fetches.size(); ++i) {
            const QByteArray request = "GET " + fetches[i].second.toLatin1() + " HTTP/1.1\r\n\r\n";
            sockets.push_back(std::make_unique<QTcpSocket>());
            QTcpSocket *socket = sockets.back().get();
            if (!socket->bind(fetches[i].first))
                answers[i] = "cannot bind " + fetches[i].first.toString().toLatin1();
            connect(socket, &QTcpSocket::connected, socket, [=] { socket->write(request); });
            connect(socket, &QTcpSocket::readyRead, socket,
                    [=, &answers] { answers[i] += socket->readAll(); });
            socket->connectToHost(QHostAddress::LocalHost, server->port());
        }
        // Only the give-up wait of a fetch that hangs; served ones end at once.
        const bool ended = QTest::qWaitFor(
            [&] {
                return std::all_of(sockets.begin(), sockets.end(), [](const auto &socket) {
                    return socket->state() == QAbstractSocket::UnconnectedState;
                });
            },
            20000);
        for (int i = 0; !ended && i < fetches.size(); ++i)
            if (sockets[i]->state() != QAbstractSocket::UnconnectedState)
                answers[i] = "still open after " + QByteArray::number(answers[i].size()) + " bytes";
        return answers;
    }

    QByteArray get(const QString &requestTarget, const QByteArray &method = "GET")
    {
        return exchange(
            {method + " " + requestTarget.toLatin1() + " HTTP/1.1\r\nHost: device\r\n\r\n"});
    }

    // The body after the head, or "no head".
    static QByteArray body(const QByteArray &answer)
    {
        const int end = answer.indexOf("\r\n\r\n");
        return end < 0 ? QByteArray("no head") : answer.mid(end + 4);
    }

    // Runs curl; its exit code, the head in `head`, the body in `content`.
    int curl(const QString &address, QByteArray *head, QByteArray *content)
    {
        QProcess process;
        process.start("curl", {"-s", "--max-time", "30", "-D", path("head.txt"), "-o",
                               path("body.bin"), address});
        if (!process.waitForFinished(40000))
            return -1;
        QFile h(path("head.txt")), b(path("body.bin"));
        h.open(QIODevice::ReadOnly);
        b.open(QIODevice::ReadOnly);
        *head = h.readAll();
        *content = b.readAll();
        return process.exitCode();
    }

    // Replaces the transfer time-out of the string table (the empty text
    // removes the key).
    void setTransferTimeout(const QString &value)
    {
        QFile source(OVEXA_SOURCE_DIR "/data/Ovexa.xml");
        QVERIFY(source.open(QIODevice::ReadOnly));
        QString table = QString::fromUtf8(source.readAll());
        const QString key = "<FirmwareUpdateTimeoutMS>60000</FirmwareUpdateTimeoutMS>";
        QVERIFY(table.contains(key));
        table.replace(key, value.isEmpty() ? QString()
                                           : "<FirmwareUpdateTimeoutMS>" + value +
                                                 "</FirmwareUpdateTimeoutMS>");
        QFile::remove(path("Ovexa.xml"));
        write(path("Ovexa.xml"), table.toUtf8());
        XmlInterface::deleteInstance();
    }

    QString store() const { return AppPaths::directory() + "/Firmware"; }

    // A 64 MB package (sparse), and a client that asks for it and reads
    // nothing for now.
    void makeBigPackage()
    {
        QFile big(path("Firmware/Big-1.0.ppm"));
        QVERIFY(big.open(QIODevice::WriteOnly));
        QVERIFY(big.resize(64 << 20));
    }
    void startStalledFetch(QTcpSocket &socket)
    {
        socket.setReadBufferSize(64 * 1024);
        socket.connectToHost(QHostAddress::LocalHost, server->port());
        QVERIFY(socket.waitForConnected(5000));
        socket.write("GET " + target("Big-1.0.ppm", store()).toLatin1() + " HTTP/1.1\r\n\r\n");
        QVERIFY(socket.waitForBytesWritten(1000));
    }

private slots:
    void init()
    {
        dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/fw server XXXXXX");
        QVERIFY(dir->isValid());
        AppPaths::setDirectory(dir->path());
        setTransferTimeout("60000");
        package.resize(3 * HttpServiceProvider::ChunkSize + 17);
        QRandomGenerator(7).fillRange(reinterpret_cast<quint32 *>(package.data()),
                                      package.size() / 4);
        manifest = "<manifest><packageVersion>1.7.0</packageVersion></manifest>";
        write(path("Firmware/QN210-1.7.0.ppm"), package);
        write(path("Firmware/QN210-1.7.0/Manifest.xml"), manifest);
        write(path("Firmware/Empty-1.0.ppm"), QByteArray());
        server = FirmwareUpgradeServer::instance();
        server->setPort(0);
        server->startServer();
        QVERIFY(server->isListening());
    }

    // The server first: its thread notes each connection's end through the
    // timing a test installed, which it must find until the last one.
    void cleanup()
    {
        FirmwareUpgradeServer::deleteInstance();
        Timing::setInstance(nullptr);
        XmlInterface::deleteInstance();
        AppPaths::setDirectory(QString());
        dir.reset();
    }

    void headAndExactBytes()
    {
        QByteArray head, content;
        QCOMPARE(curl(url("QN210-1.7.0.ppm", store()), &head, &content), 0);
        QCOMPARE(content, package);
        QStringList lines = QString::fromLatin1(head).split("\r\n");
        QCOMPARE(lines.size(), 9);
        QVERIFY(lines[5].startsWith("Date: "));
        QVERIFY(QDateTime::fromString(lines[5].mid(6), Qt::TextDate).isValid());
        lines[5] = "Date";
        QCOMPARE(lines, QStringList({"HTTP/1.1 200 OK", "Server: VexaServer/2.0",
                                     "Content-Disposition: attachment; filename=QN210-1.7.0.ppm",
                                     "Content-Type: application/octet-stream",
                                     QString("Content-Length: %1").arg(package.size()), "Date",
                                     "Connection: Close", "", ""}));
        const QString date = QString::fromLatin1(head).split("\r\n")[5].mid(6);
        // The seven lines and the blank one, as listed above, around the three values.
        QCOMPARE(head.size(), 172 + int(strlen("QN210-1.7.0.ppm")) +
                                  QByteArray::number(package.size()).size() + date.size());

        QCOMPARE(curl(url("Manifest.xml", store() + "/QN210-1.7.0"), &head, &content), 0);
        QCOMPARE(content, manifest);

        QCOMPARE(curl(url("Empty-1.0.ppm", store()), &head, &content), 0);
        QVERIFY(head.contains("\r\nContent-Length: 0\r\n"));
        QCOMPARE(content, QByteArray());
    }

    void requestInSegments()
    {
        const QByteArray request =
            "GET " + target("QN210-1.7.0.ppm", store()).toLatin1() + " HTTP/1.1\r\nHost: d\r\n\r\n";
        const QByteArray answer =
            exchange({request.left(9), request.mid(9, 30), request.mid(39)}, 150);
        QCOMPARE(body(answer), package);
    }

    void silentClientDropped()
    {
        // 30 s of silence take 300 ms; installed until cleanup() has stopped the server.
        Timing::setInstance(std::make_shared<ScaledTiming>(0.01));
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(exchange({}), QByteArray());
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
    }

    // One table for what is served and what is refused. In the targets {D}
    // stands for the program's directory and {F} for its Firmware folder,
    // both percent-encoded as the program's URLs carry them.
    void traversalRefused_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("requestTarget");
        QTest::addColumn<QString>("expected"); // "package", "manifest" or nothing at all

        const QByteArray get = "GET";
        const auto row = [&](const char *name, const QString &t, const QString &expected = {}) {
            QTest::newRow(name) << get << t << expected;
        };
        row("package", "/QN210-1.7.0.ppm?filePath={F}", "package");
        row("manifest", "/Manifest.xml?filePath={F}/QN210-1.7.0", "manifest");
        row("any key", "/QN210-1.7.0.ppm?other={F}", "package");
        row("runs of / and a trailing /", "/Manifest.xml?filePath=/{F}//QN210-1.7.0/", "manifest");
        row("link inside the store", "/inside.ppm?filePath={F}", "package");
        row("link to the store from outside", "/QN210-1.7.0.ppm?filePath={D}/alias");
        row("package folder link in the store", "/Manifest.xml?filePath={F}/folderlink");
        row("FIFO in the store", "/fifo.ppm?filePath={F}");
        row("two pieces below the store", "/Manifest.xml?filePath={F}/QN210-1.7.0/x");
        row(".. in file", "/../orvanevexa.db?filePath={F}");
        row(".. in folder", "/orvanevexa.db?filePath={F}/..");
        row("%2e%2e%2f in file", "/%2e%2e%2forvanevexa.db?filePath={F}");
        row("%2e%2e in folder", "/orvanevexa.db?filePath={F}%2F%2E%2E");
        row("<D>/Firmware2", "/QN210-1.7.0.ppm?filePath={D}/Firmware2");
        row("/x<D>/Firmware", "/QN210-1.7.0.ppm?filePath=/x{F}");
        row("database", "/orvanevexa.db?filePath={D}");
        row("string table", "/Ovexa.xml?filePath={D}");
        row("a folder", "/QN210-1.7.0?filePath={F}");
        row("symlink out", "/link.ppm?filePath={F}");
        row("folder link out", "/orvanevexa.db?filePath={F}/linkdir");
        row("NUL", "/QN210-1.7.0.ppm%00x?filePath={F}");
        row("backslash in file", "/QN210-1.7.0%5CManifest.xml?filePath={F}");
        row("backslash in folder", "/Manifest.xml?filePath={F}%5CQN210-1.7.0");
        row("Archive", "/Old-1.0.ppm?filePath={D}/Archive");
        row("staged package", "/.adding-QN210-2.0.ppm?filePath={F}");
        row("missing file", "/QN999-1.0.ppm?filePath={F}");
        row("no query", "/QN210-1.7.0.ppm");
        row("relative folder", "/QN210-1.7.0.ppm?filePath=Firmware");
        QTest::newRow("HEAD") << QByteArray("HEAD") << "/QN210-1.7.0.ppm?filePath={F}" << QString();
        QTest::newRow("POST") << QByteArray("POST") << "/QN210-1.7.0.ppm?filePath={F}" << QString();
    }

    void traversalRefused()
    {
        QFETCH(QByteArray, method);
        QFETCH(QString, requestTarget);
        QFETCH(QString, expected);
        const QString d = AppPaths::directory();
        write(path("orvanevexa.db"), "the project database");
        write(path("Firmware2/QN210-1.7.0.ppm"), "a neighbour of the store");
        write(path("Archive/Old-1.0.ppm"), "archived");
        write(path("Firmware/.adding-QN210-2.0.ppm"), "being added");
        QVERIFY(QFile::link(path("orvanevexa.db"), path("Firmware/link.ppm")));
        QVERIFY(QFile::link(d, path("Firmware/linkdir")));
        QVERIFY(QFile::link(path("Firmware/QN210-1.7.0.ppm"), path("Firmware/inside.ppm")));
        QVERIFY(QFile::link(path("Firmware"), path("alias")));
        QVERIFY(QFile::link(path("Firmware/QN210-1.7.0"), path("Firmware/folderlink")));
        write(path("Firmware/QN210-1.7.0/x/Manifest.xml"), manifest);
        QCOMPARE(::mkfifo(QFile::encodeName(path("Firmware/fifo.ppm")).constData(), 0600), 0);

        requestTarget.replace("{F}", QUrl::toPercentEncoding(store(), "/"));
        requestTarget.replace("{D}", QUrl::toPercentEncoding(d, "/"));
        const QByteArray answer = get(requestTarget, method);
        if (expected == "package")
            QCOMPARE(body(answer), package);
        else if (expected == "manifest")
            QCOMPARE(body(answer), manifest);
        else
            QCOMPARE(answer, QByteArray());
    }

    // Which folders name the store, by their text alone: nothing else may
    // cost a look-up (one on a share that has gone may hang a sender thread).
    void storeFolderByText_data()
    {
        QTest::addColumn<QByteArray>("folder");
        QTest::addColumn<QByteArray>("expected"); // the package folder, "-" when refused
        const QByteArray s = "/opt/my tools/Firmware";
        QTest::newRow("the store") << s << QByteArray();
        QTest::newRow("runs of / and a trailing /")
            << QByteArray("//opt///my tools/Firmware//") << QByteArray();
        QTest::newRow("a package folder") << s + "/QN210-1.7.0" << QByteArray("QN210-1.7.0");
        QTest::newRow("a package folder, runs of /")
            << s + "///QN210-1.7.0/" << QByteArray("QN210-1.7.0");
        QTest::newRow("two pieces below") << s + "/QN210-1.7.0/x" << QByteArray("-");
        QTest::newRow("hidden") << s + "/.add-x1" << QByteArray("-");
        QTest::newRow("..") << s + "/.." << QByteArray("-");
        QTest::newRow("backslash") << s + "/a\\b" << QByteArray("-");
        QTest::newRow("control character") << s + "/a\nb" << QByteArray("-");
        QTest::newRow("a neighbour") << s + "2" << QByteArray("-");
        QTest::newRow("a prefix") << QByteArray("/x") + s << QByteArray("-");
        QTest::newRow("its parent") << QByteArray("/opt/my tools") << QByteArray("-");
        QTest::newRow("another folder")
            << QByteArray("/mnt/gone share/Firmware") << QByteArray("-");
        QTest::newRow("relative") << QByteArray("Firmware") << QByteArray("-");
        QTest::newRow("empty") << QByteArray() << QByteArray("-");
        QTest::newRow("other case") << QByteArray("/opt/my tools/firmware") << QByteArray("-");
    }
    void storeFolderByText()
    {
        QFETCH(QByteArray, folder);
        QFETCH(QByteArray, expected);
        QByteArray package = "untouched";
        const bool named =
            HttpServiceProvider::storeFolderPiece(folder, "/opt/my tools/Firmware", &package);
        QCOMPARE(named ? package : QByteArray("-"), expected);
        // A relative store name names nothing.
        QVERIFY(!HttpServiceProvider::storeFolderPiece("Firmware", "Firmware", &package));
    }

    // A head dribbled a byte a millisecond is read a pause at a time after a
    // few reads, not at a wake-up a byte: what came meanwhile waits in the
    // socket. Once whole it is served as any other.
    void dribbledHeadReadInPauses()
    {
        const QByteArray head = "GET " + target("QN210-1.7.0.ppm", store()).toLatin1() +
                                " HTTP/1.1\r\nX-Pad: " + QByteArray(900, 'a') + "\r\n\r\n";
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(server->port());
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        QCOMPARE(::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        std::atomic<bool> sent{false};
        QByteArray answer;
        std::thread client([&] {
            for (const char c : head) {
                [[maybe_unused]] const ssize_t n = ::send(fd, &c, 1, MSG_NOSIGNAL);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            sent = true;
            char buffer[65536];
            for (ssize_t got; (got = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
                answer.append(buffer, got);
        });
        // Sampled while the head comes, past its first reads.
        QTest::qWait(100);
        int samples = 0;
        int waiting = 0;
        while (!sent) {
            ++samples;
            waiting += unreadAtServer(server->port()) > 0 ? 1 : 0;
            QTest::qWait(3);
        }
        client.join();
        ::close(fd);
        QVERIFY2(waiting * 2 > samples,
                 qPrintable(QString("%1 of %2 samples").arg(waiting).arg(samples)));
        QCOMPARE(body(answer), package);
    }

    // A file swapped for a link to the database while the server checks and
    // opens it: what is sent is the file checked, never the link's target.
    void swappedLinkNeverServesItsTarget()
    {
        const QByteArray secret = "the project database";
        const QByteArray plain = "a package";
        write(path("orvanevexa.db"), secret);
        const QByteArray swap = QFile::encodeName(path("Firmware/swap.ppm"));
        const QByteArray link = QFile::encodeName(path("Firmware/.link"));
        const QByteArray regular = QFile::encodeName(path("Firmware/.regular"));
        const QByteArray database = QFile::encodeName(path("orvanevexa.db"));
        std::atomic<bool> stop{false};
        std::thread swapper([&] {
            while (!stop) {
                ::symlink(database.constData(), link.constData());
                ::rename(link.constData(), swap.constData());
                const int fd = ::open(regular.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
                if (fd >= 0) {
                    [[maybe_unused]] const ssize_t n = ::write(fd, plain.constData(), plain.size());
                    ::close(fd);
                }
                ::rename(regular.constData(), swap.constData());
            }
        });
        int served = 0;
        int leaked = 0;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 3000) {
            const QByteArray answer = get(target("swap.ppm", store()));
            served += body(answer) == plain ? 1 : 0;
            leaked += answer.contains(secret) ? 1 : 0;
        }
        stop = true;
        swapper.join();
        QCOMPARE(leaked, 0);
        QVERIFY2(served > 0, "the swapped file was never served");
    }

    // Heads of every shape the server reads, up to its whole read: the odd
    // ones are dropped without a byte, the program's own requests served
    // whatever surrounds them (blanks, header lines), and so is a manifest
    // in a package folder with a name as long as a file system holds.
    // Heads of every shape the server reads, up to its whole read: the odd
    // ones are dropped without a byte, the program's own requests served
    // whatever surrounds them (blanks, header lines), and so is a manifest
    // in a package folder with a name as long as a file system holds. (The
    // heads hold the store's path, known only once init() has run.)
    QList<RequestHeads::Shape> headShapes() const
    {
        const QByteArray encoded = QUrl::toPercentEncoding(store(), "/");
        QList<RequestHeads::Shape> shapes =
            RequestHeads::shapes(encoded, "QN210-1.7.0.ppm", encoded + "/QN210-1.7.0");
        shapes.append({"a manifest in a package folder of 255 characters",
                       "GET /Manifest.xml?filePath=" + encoded + "/" + QByteArray(255, 'L') +
                           " HTTP/1.1\r\n\r\n",
                       true});
        shapes.append(
            {"a head one byte longer than the server reads",
             RequestHeads::filled("GET /QN210-1.7.0.ppm?filePath=" + encoded + " HTTP/1.1\r\n", "X",
                                  "\r\n\r\n", RequestHeads::MaxHeadBytes + 1)});
        return shapes;
    }
    void oddHeadsRefused_data()
    {
        QTest::addColumn<int>("shape");
        const QList<RequestHeads::Shape> shapes = headShapes();
        for (int i = 0; i < shapes.size(); ++i)
            QTest::newRow(shapes[i].name.constData()) << i;
    }
    void oddHeadsRefused()
    {
        QFETCH(int, shape);
        const RequestHeads::Shape head = headShapes().value(shape);
        write(path("Firmware/" + QString(255, 'L') + "/Manifest.xml"), manifest);
        const QByteArray answer = exchange({head.head});
        if (!head.served)
            QCOMPARE(answer, QByteArray());
        else if (head.name.contains("manifest"))
            QCOMPARE(body(answer), manifest);
        else
            QCOMPARE(body(answer), package);
    }

    void transferTimeout()
    {
        makeBigPackage();

        // Below the floor of one second: still whole transfers.
        setTransferTimeout("5");
        QByteArray head, content;
        QCOMPARE(curl(url("Big-1.0.ppm", store()), &head, &content), 0);
        QCOMPARE(content.size(), 64 << 20);

        // A reader that stalls for longer than the limit loses the transfer.
        setTransferTimeout("1000");
        QTcpSocket socket;
        startStalledFetch(socket);
        QThread::msleep(3000); // the event loop does not run: nothing is read
        socket.setReadBufferSize(0);
        qint64 received = 0;
        QElapsedTimer clock;
        clock.start();
        while (socket.state() == QAbstractSocket::ConnectedState && clock.elapsed() < 20000) {
            socket.waitForReadyRead(100);
            received += socket.readAll().size();
        }
        received += socket.readAll().size();
        QVERIFY(socket.state() != QAbstractSocket::ConnectedState);
        QVERIFY2(received < (64 << 20), qPrintable(QString::number(received)));
    }

    // While a slot is free anyone gets it, one host all of them (devices
    // behind one router share an address). Then one more from that host is
    // closed at once without a byte, while another host, once the held
    // connections are past the grace, takes the slot of the oldest and is
    // served.
    void oneHostMayTakeEverySlot()
    {
        Timing::setInstance(std::make_shared<ScaledTiming>(0.5));
        CapturedLog log;
        std::vector<std::unique_ptr<QTcpSocket>> held;
        for (int i = 0; i < HttpServer::MaxConnections; ++i) {
            held.push_back(std::make_unique<QTcpSocket>());
            held.back()->connectToHost(QHostAddress::LocalHost, server->port());
            QVERIFY(held.back()->waitForConnected(5000));
        }
        QTRY_COMPARE(server->connectionCount(), HttpServer::MaxConnections);

        QTcpSocket extra;
        extra.connectToHost(QHostAddress::LocalHost, server->port());
        QTRY_COMPARE(extra.state(), QAbstractSocket::UnconnectedState);
        QCOMPARE(extra.readAll(), QByteArray());
        QVERIFY(log.contains("Firmware server: every slot taken; 127.0.0.1: 1 connections "
                             "refused, 0 closed to make room"));
        for (const auto &socket : held)
            QCOMPARE(socket->state(), QAbstractSocket::ConnectedState);

        QTest::qWait(Timing::ms(HttpServer::HeadGraceMs) + 100);
        QTcpSocket other;
        QVERIFY(other.bind(QHostAddress("127.0.0.2")));
        other.connectToHost(QHostAddress::LocalHost, server->port());
        QVERIFY(other.waitForConnected(5000));
        other.write("GET " + target("QN210-1.7.0.ppm", store()).toLatin1() + " HTTP/1.1\r\n\r\n");
        QByteArray answer;
        while (other.state() == QAbstractSocket::ConnectedState && other.waitForReadyRead(10000))
            answer += other.readAll();
        QCOMPARE(body(answer + other.readAll()), package);
        QTRY_COMPARE(held.front()->state(), QAbstractSocket::UnconnectedState);
        QCOMPARE(held.front()->readAll(), QByteArray());
        for (size_t i = 1; i < held.size(); ++i)
            QCOMPARE(held[i]->state(), QAbstractSocket::ConnectedState);
    }

    // Hosts on the LAN hold or keep reopening connections of one kind
    // (idle_clients.py: silent, half, reader; "keep": reopened when closed;
    // "churn": closed by the host before the grace and reopened, a refused one
    // 20 ms later) while devices being updated each fetch their manifest and
    // their package side by side, and a plain client beside them the package,
    // with the request wait and the grace scaled and the real transfer limit.
    // `marked` are updates whose devices fetch nothing (a device that died, or
    // one that misbehaves: its address's connections beyond its share are a
    // plain host's). Each device gets its files byte for byte, and so does the
    // plain client where the row says. The debug lines about refusals,
    // evictions and connections stay within their bounds, and a device's
    // connections are named among them.
    void devicesKeepTheServer_data()
    {
        QTest::addColumn<QStringList>("attack");  // idle_clients.py commands
        QTest::addColumn<int>("held");            // connections open once the attack is in
        QTest::addColumn<QStringList>("devices"); // one update counted for each
        QTest::addColumn<QStringList>("marked");  // updates whose devices fetch nothing
        QTest::addColumn<bool>("plainServed");
        QTest::addColumn<bool>("crowded"); // more addresses refused than lines allowed

        const auto hosts = idleClientCommands;
        const auto addresses = [](int count, int first) {
            QStringList list;
            for (int i = 0; i < count; ++i)
                list << QStringLiteral("127.0.0.%1").arg(first + i);
            return list;
        };
        const QStringList device = {"127.0.0.200"};
        const QStringList none;
        QTest::newRow("64 and 8x8 slow readers, reopened")
            << hosts(1, 2, 64, "keep reader") + hosts(8, 3, 8, "keep reader") << 128 << device
            << none << true << false;
        QTest::newRow("16x8 slow readers, reopened")
            << hosts(16, 2, 8, "keep reader") << 128 << device << none << true << false;
        QTest::newRow("40x8 half-sent requests, reopened")
            << hosts(40, 2, 8, "keep half") << 128 << device << none << true << true;
        // The devices' 100 connections and the host's 64 are more than the
        // slots: the devices take the host's, and the plain client may come
        // while the devices' connections not read yet make the router the
        // largest holder.
        QTest::newRow("50 devices behind one router, 64 held by another host")
            << hosts(1, 2, 64, "connect reader") << 64 << QStringList(50, "127.0.0.10") << none
            << false << false;
        QTest::newRow("129 addresses, a slow reader each")
            << hosts(129, 2, 1, "connect reader") << 128 << device << none << false << false;
        QTest::newRow("200 slow readers of one address, 20 devices")
            << hosts(1, 2, 200, "connect reader") << 128 << addresses(20, 200) << none << true
            << false;
        QTest::newRow("1000 silent of one address")
            << hosts(1, 2, 1000, "connect silent") << 128 << device << none << true << false;
        QTest::newRow("silent from the devices' router")
            << hosts(1, 10, 200, "connect silent") << 128 << QStringList{"127.0.0.10"} << none
            << true << false;
        // No connection of these reaches the grace, so no plain client gets in.
        QTest::newRow("one address, 200 half-sent closed at 1.5 s")
            << hosts(1, 2, 200, "churn half 1500 20") << 128 << device << none << false << false;
        QTest::newRow("one address, 200 silent closed at 1.9 s")
            << hosts(1, 2, 200, "churn silent 1900 20") << 128 << device << none << false << false;
        QTest::newRow("40x5 half-sent closed at 1.5 s")
            << hosts(40, 2, 5, "churn half 1500 20") << 128 << device << none << false << false;
        QTest::newRow("150x1 half-sent closed at 1.5 s")
            << hosts(150, 2, 1, "churn half 1500 20") << 128 << device << none << false << false;
        QTest::newRow("a device being updated keeps 140 slow readers")
            << hosts(1, 202, 140, "keep reader") << 128 << device << QStringList{"127.0.0.202"}
            << true << false;
        QTest::newRow("a device being updated keeps 200 half-sent, closed at 1.5 s")
            << hosts(1, 202, 200, "churn half 1500 20") << 128 << device
            << QStringList{"127.0.0.202"} << false << false;
        QTest::newRow("a dead device's address holds 130 slow readers")
            << hosts(1, 202, 130, "connect reader") << 128 << device << QStringList{"127.0.0.202"}
            << true << false;
    }
    void devicesKeepTheServer()
    {
        QFETCH(QStringList, attack);
        QFETCH(int, held);
        QFETCH(QStringList, devices);
        QFETCH(QStringList, marked);
        QFETCH(bool, plainServed);
        QFETCH(bool, crowded);
        // 1 s of grace, 15 s of request wait, 30 s between report lines.
        Timing::setInstance(std::make_shared<ScaledTiming>(0.5));
        DescriptorLimit limit(1024);
        QVERIFY(limit.ok);
        makeBigPackage();
        QElapsedTimer clock;
        clock.start();
        CapturedLog log;
        for (const QString &address : devices + marked)
            UpdatedAddresses::begin(address);

        IdleClients host;
        QVERIFY(host.start(server->port()));
        QCOMPARE(host.ask("scale " + QString::number(Timing::ms(1000) / 1000.0)),
                 QString("scaled"));
        const QString big = target("Big-1.0.ppm", store());
        for (const QString &command : attack) {
            const QString answer = host.ask(command + ' ' + big);
            QVERIFY2(answer.startsWith("connected ") || answer.startsWith("kept "),
                     qPrintable(answer));
        }
        QTRY_COMPARE_WITH_TIMEOUT(server->connectionCount(), held, 30000);
        // Every connection of the attack that is held past the grace.
        QTest::qWait(2 * Timing::ms(HttpServer::HeadGraceMs));

        const QString packageTarget = target("QN210-1.7.0.ppm", store());
        QList<QPair<QHostAddress, QString>> fetches;
        for (const QString &address : devices)
            fetches << qMakePair(QHostAddress(address),
                                 target("Manifest.xml", store() + "/QN210-1.7.0"))
                    << qMakePair(QHostAddress(address), packageTarget);
        fetches << qMakePair(QHostAddress("127.0.0.201"), packageTarget);
        const QList<QByteArray> answers = fetchAtOnce(fetches);
        QCOMPARE(host.ask("stop"), QString("stopped"));
        for (int i = 0; i < devices.size(); ++i) {
            for (int file = 0; file < 2; ++file)
                QVERIFY2(body(answers[2 * i + file]) == (file == 0 ? manifest : package),
                         qPrintable(QStringLiteral("device %1 (%2) got %3 bytes of its %4")
                                        .arg(i)
                                        .arg(devices[i])
                                        .arg(answers[2 * i + file].size())
                                        .arg(file == 0 ? "manifest" : "package")));
        }
        if (plainServed)
            QVERIFY2(
                body(answers.last()) == package,
                qPrintable(
                    QStringLiteral("the plain client got %1 bytes").arg(answers.last().size())));

        // However many connections were admitted, refused or closed, at most
        // one line of each kind per address and report interval, and 20 of
        // each kind in an interval besides those of the addresses being
        // updated, each with counts.
        const qint64 intervals = 1 + clock.elapsed() / Timing::ms(HttpServer::ReportIntervalMs);
        const int updated = int(QSet<QString>(devices.begin(), devices.end())
                                    .unite(QSet<QString>(marked.begin(), marked.end()))
                                    .size());
        static const QRegularExpression admission(
            "^Firmware server: every slot taken; ([0-9.]+): (\\d+) connections refused, (\\d+) "
            "closed to make room, since its last report; not reported yet: (\\d+) refused and "
            "(\\d+) closed from (\\d+) other addresses$");
        static const QRegularExpression connection(
            "^Firmware server: connection from ([0-9.]+):\\d+; (\\d+) connections from \\1 "
            "since its last line \\(0 not taken\\); not reported yet: (\\d+) connections \\(0 "
            "not taken\\) from (\\d+) other addresses$");
        static const QRegularExpression request(
            "^Firmware server: request from ([0-9.]+), (.*); (\\d+) requests from \\1 since its "
            "last line \\((\\d+) not served\\); not reported yet: (\\d+) requests \\((\\d+) not "
            "served\\) from (\\d+) other addresses$");
        QHash<QString, int> perAddress, connectionsPerAddress, requestsPerAddress;
        QHash<QString, QStringList> outcomes;
        int lines = 0, connectionLines = 0, requestLines = 0;
        bool summarized = false;
        for (const QString &text : log.taken()) {
            if (text.startsWith("Firmware server: request from")) {
                const QRegularExpressionMatch match = request.match(text);
                QVERIFY2(match.hasMatch(), qPrintable(text));
                const bool isUpdated =
                    devices.contains(match.captured(1)) || marked.contains(match.captured(1));
                QVERIFY2(++requestsPerAddress[match.captured(1)] <=
                             (isUpdated ? RequestReport::UpdatedLinesPerInterval : 1) * intervals,
                         qPrintable(text));
                requestLines += isUpdated ? 0 : 1;
                outcomes[match.captured(1)] << match.captured(2);
                continue;
            }
            if (text.startsWith("Firmware server: connection from")) {
                const QRegularExpressionMatch match = connection.match(text);
                QVERIFY2(match.hasMatch(), qPrintable(text));
                QVERIFY2(match.captured(2).toInt() > 0, qPrintable(text));
                ++connectionLines;
                QVERIFY2(++connectionsPerAddress[match.captured(1)] <= intervals, qPrintable(text));
                continue;
            }
            if (!text.contains("every slot taken"))
                continue;
            const QRegularExpressionMatch match = admission.match(text);
            QVERIFY2(match.hasMatch(), qPrintable(text));
            QVERIFY2(match.captured(2).toInt() + match.captured(3).toInt() > 0, qPrintable(text));
            summarized = summarized || match.captured(4).toInt() > 0;
            ++lines;
            QVERIFY2(++perAddress[match.captured(1)] <= intervals, qPrintable(text));
        }
        const qint64 bound = (AdmissionReport::MaxLinesPerInterval + updated) * intervals;
        QVERIFY2(lines <= bound, qPrintable(QString::number(lines)));
        QVERIFY2(connectionLines <= bound, qPrintable(QString::number(connectionLines)));
        QVERIFY2(requestLines <= AdmissionReport::MaxLinesPerInterval * intervals,
                 qPrintable(QString::number(requestLines)));
        for (const QString &address : devices) {
            QVERIFY2(connectionsPerAddress.contains(address), qPrintable(address));
            // Each device's fetches, with what became of them.
            QVERIFY2(
                outcomes.value(address).filter(QRegularExpression(": sent \\d+ bytes$")).size() >=
                    2,
                qPrintable(address + ": " + outcomes.value(address).join(" | ")));
        }
        if (crowded)
            QVERIFY2(summarized, "no line told of refusals waiting to be reported");
    }

    // What chooseEvicted() closes for a newcomer when every slot is taken.
    // Holders are "address/age in ms/h or t" (no whole request head, or a
    // transfer), addresses by their last number; shares "address:connections";
    // the grace is 2 s. -1: the newcomer itself is closed.
    void admissionChoices_data()
    {
        QTest::addColumn<QString>("holders");
        QTest::addColumn<QString>("shares");
        QTest::addColumn<int>("newcomer");
        QTest::addColumn<int>("chosen");

        // A newcomer below its address's share.
        // What its share awaits is kept, however old, also for its own newcomer.
        QTest::newRow("own headless its share awaits are kept, a plain host's goes")
            << "2/5000/h 200/100/h 200/3000/h"
            << "200:2" << 200 << 0;
        QTest::newRow("own aged headless beyond what its share awaits before any plain host")
            << "2/5000/h 200/100/t 200/300/h 200/3000/h"
            << "200:2" << 200 << 3;
        QTest::newRow("own young headless beyond what its share awaits")
            << "2/5000/h 200/100/h 200/300/h 200/200/h"
            << "200:2" << 200 << 2;
        QTest::newRow("a plain host's young headless, of the largest holder, oldest")
            << "2/500/t 3/100/h 4/300/h 4/200/h 200/500/h"
            << "200:2" << 200 << 2;
        QTest::newRow("a plain host's young transfer once no headless is left")
            << "2/100/t 3/50/t 3/60/t 201/9000/t 201/8000/t 201/7000/t"
            << "200:2 201:2" << 200 << 2;
        QTest::newRow("the largest holder's transfer before a small holder's headless")
            << "2/5000/t 2/4000/t 5/10/h"
            << "200:2" << 200 << 0;
        QTest::newRow("beyond another device's share, never within it")
            << "201/9000/t 201/8000/t 201/100/t 200/3000/t"
            << "200:2 201:2" << 200 << 2;
        QTest::newRow("another device's young headless keeps its grace")
            << "201/9000/t 201/500/h"
            << "200:2 201:2" << 200 << -1;
        QTest::newRow("another device's aged headless its share awaits")
            << "201/5000/h 201/4000/h"
            << "200:2 201:2" << 200 << -1;
        QTest::newRow("another device's young headless beyond what its share awaits")
            << "201/9000/t 201/8000/t 201/500/h"
            << "200:2 201:2" << 200 << 2;
        QTest::newRow("another address's young headless, the youngest awaited")
            << "201/900/h 201/700/h 201/500/h 201/300/h"
            << "200:2 201:2" << 200 << 0;
        QTest::newRow("another device's aged headless, before its transfers beyond share")
            << "201/9000/t 201/8000/t 201/7000/t 201/2500/h"
            << "200:2 201:2" << 200 << 3;
        QTest::newRow("two updates at an address, two shares")
            << "2/100/h 200/9000/t 200/8000/t 200/7000/t"
            << "200:4" << 200 << 0;
        // A newcomer at its share counts as a plain host: the grace again,
        // and only connections outside the shares are counted.
        QTest::newRow("at its share, young plain connections are kept")
            << "2/100/h 200/9000/t 200/8000/t"
            << "200:2" << 200 << -1;
        QTest::newRow("at its share, a plain transfer of a larger holder")
            << "2/3000/t 2/2500/t 200/9000/t 200/8000/t"
            << "200:2" << 200 << 0;
        QTest::newRow("its own beyond its share count against it")
            << "2/3000/t 2/2500/t 200/9000/t 200/8000/t 200/7000/t"
            << "200:2" << 200 << -1;
        // Plain newcomers.
        // A device whose two fetches have not sent their heads for 2 s (a
        // slow device, or a sender thread not come to them yet) while every
        // other address holds one: what its share still awaits is its own.
        QTest::newRow("a device's fetches not read for 2 s, among hosts holding one each")
            << "200/3000/h 200/2500/h 2/100/h 3/100/h 4/3000/h"
            << "200:2" << 5 << -1;
        QTest::newRow("a device's headless beyond what its share awaits, oldest first")
            << "200/9000/h 200/8000/h 200/3000/h 200/2500/h 2/100/h"
            << "200:2" << 5 << 0;
        QTest::newRow("a misbehaving device's transfers beyond its share")
            << "202/9000/t 202/8000/t 202/7000/t 202/6000/t"
            << "202:2" << 5 << 2;
        QTest::newRow("never a transfer within a share")
            << "202/9000/t 202/8000/t 200/3000/t 200/4000/t"
            << "200:2 202:2" << 5 << -1;
        QTest::newRow("the largest holder's aged headless") << "2/3000/h 2/2500/h 3/9000/h"
                                                            << "" << 5 << 0;
        QTest::newRow("one connection fewer than the largest holder is not enough")
            << "2/3000/h 2/2500/h 3/9000/h"
            << "" << 3 << -1;
    }
    void admissionChoices()
    {
        QFETCH(QString, holders);
        QFETCH(QString, shares);
        QFETCH(int, newcomer);
        QFETCH(int, chosen);
        const auto address = [](int last) { return quint32(0x7f000000u | quint32(last)); };
        QList<SlotHolder> list;
        for (const QString &holder : holders.split(' ', Qt::SkipEmptyParts)) {
            const QStringList parts = holder.split('/');
            const bool transfer = parts[2] == "t";
            list.append({address(parts[0].toInt()), parts[1].toLongLong(), transfer, transfer});
        }
        QHash<quint32, int> shareOf;
        for (const QString &share : shares.split(' ', Qt::SkipEmptyParts))
            shareOf.insert(address(share.section(':', 0, 0).toInt()),
                           share.section(':', 1).toInt());
        QCOMPARE(chooseEvicted(list, address(newcomer), 2000,
                               [&](quint32 peer) { return shareOf.value(peer); }),
                 chosen);
    }

    // A transfer within the share of an address being updated is never
    // closed to make room: devices from another updated address take the
    // slots of transfers to a plain host up to their share, and once those
    // are gone newcomers are closed, whoever they are.
    void transfersToUpdatedDevicesAreNeverClosed()
    {
        Timing::setInstance(std::make_shared<ScaledTiming>(0.5));
        makeBigPackage();
        // Shares of 100 and 28.
        for (int i = 0; i < 50; ++i)
            UpdatedAddresses::begin("127.0.0.200");
        for (int i = 0; i < 14; ++i)
            UpdatedAddresses::begin("127.0.0.201");
        IdleClients hosts;
        QVERIFY(hosts.start(server->port()));
        const QString big = target("Big-1.0.ppm", store());
        QCOMPARE(hosts.ask("connect 100 127.0.0.200 reader " + big), QString("connected 100"));
        QCOMPARE(hosts.ask("connect 28 127.0.0.2 reader " + big), QString("connected 128"));
        QTRY_COMPARE(server->connectionCount(), HttpServer::MaxConnections);
        QTest::qWait(Timing::ms(HttpServer::HeadGraceMs) + 100);

        QStringList closed;
        for (int i = 100; i < 128; ++i) // the plain host's transfers
            closed << QString::number(i);
        QCOMPARE(hosts.ask("connect 28 127.0.0.201 reader " + big), QString("connected 156"));
        QTRY_VERIFY(hosts.ask("open") == "open 128 closed " + closed.join(' ') &&
                    unreadAtServer(server->port()) == 0);
        // Beyond its share, the second address is a plain host.
        QCOMPARE(hosts.ask("connect 12 127.0.0.201 reader " + big), QString("connected 168"));
        QCOMPARE(hosts.ask("connect 5 127.0.0.3 reader " + big), QString("connected 173"));
        for (int i = 156; i < 173; ++i) // the newcomers beyond them
            closed << QString::number(i);
        QTRY_COMPARE(hosts.ask("open"), QStringLiteral("open %1 closed %2")
                                            .arg(HttpServer::MaxConnections)
                                            .arg(closed.join(' ')));
        QCOMPARE(server->connectionCount(), HttpServer::MaxConnections);
    }

    // With every slot taken, a newcomer takes the slot of the oldest
    // incomplete request of the address holding the most, once that is past
    // the grace; a just-accepted newcomer is never taken, though it has sent
    // nothing yet; a newcomer of the largest holder itself is closed. Both
    // newcomers are served; the other requests go on arriving.
    void fullServerGivesUpUnfinishedRequests()
    {
        Timing::setInstance(std::make_shared<ScaledTiming>(0.5));
        IdleClients hosts;
        QVERIFY(hosts.start(server->port()));
        const QString half = target("QN210-1.7.0.ppm", store());
        QCOMPARE(hosts.ask("connect 16 127.0.0.20 half " + half), QString("connected 16"));
        for (int h = 1; h <= 14; ++h)
            QCOMPARE(
                hosts.ask(QStringLiteral("connect 8 127.0.0.%1 half %2").arg(20 + h).arg(half)),
                QStringLiteral("connected %1").arg(16 + 8 * h));
        // Every connection taken and every byte sent so far read by the server.
        QTRY_VERIFY(server->connectionCount() == HttpServer::MaxConnections &&
                    unreadAtServer(server->port()) == 0);
        QTest::qWait(Timing::ms(HttpServer::HeadGraceMs) + 100);

        const QByteArray request =
            "GET " + target("QN210-1.7.0.ppm", store()).toLatin1() + " HTTP/1.1\r\n\r\n";
        const auto connectFrom = [&](QTcpSocket &socket, const char *address) {
            QVERIFY(socket.bind(QHostAddress(address)));
            socket.connectToHost(QHostAddress::LocalHost, server->port());
            QVERIFY(socket.waitForConnected(5000));
        };
        QTcpSocket first, second, third;
        connectFrom(first, "127.0.0.50");
        QTRY_COMPARE(hosts.ask("open"),
                     QStringLiteral("open %1 closed 0").arg(HttpServer::MaxConnections - 1));
        // The first newcomer is silent and the newest: the largest holder's
        // next oldest goes.
        connectFrom(second, "127.0.0.51");
        QTRY_COMPARE(hosts.ask("open"),
                     QStringLiteral("open %1 closed 0 1").arg(HttpServer::MaxConnections - 2));
        connectFrom(third, "127.0.0.20");
        QTRY_COMPARE(third.state(), QAbstractSocket::UnconnectedState);
        QCOMPARE(third.readAll(), QByteArray());
        QCOMPARE(hosts.ask("open"),
                 QStringLiteral("open %1 closed 0 1").arg(HttpServer::MaxConnections - 2));

        first.write(request);
        second.write(request);
        for (QTcpSocket *socket : {&first, &second}) {
            QByteArray answer;
            while (socket->state() == QAbstractSocket::ConnectedState &&
                   socket->waitForReadyRead(10000))
                answer += socket->readAll();
            QCOMPARE(body(answer + socket->readAll()), package);
        }
        // Closed in a sender thread; the server counts it off when it hears.
        QTRY_COMPARE(server->connectionCount(), HttpServer::MaxConnections - 2);
    }

    // A thousand idle connections from another host, with the descriptors of
    // a desktop session: every one is closed without a byte (at once beyond
    // the slots, the others after the request wait), and a real fetch is then
    // served whole by the server, which still runs.
    void thousandIdleConnectionsUnderADesktopLimit()
    {
        // The real request wait, so that the idle connections are all open
        // at once.
        DescriptorLimit limit(1024);
        QVERIFY(limit.ok);
        IdleClients clients;
        QVERIFY(clients.start(server->port()));
        QCOMPARE(clients.ask("connect 1000"), QString("connected 1000"));
        QCOMPARE(clients.ask("closed"), QString("closed 1000 bytes 0"));
        QCOMPARE(body(get(target("QN210-1.7.0.ppm", store()))), package);
        QVERIFY(server->isListening());
    }

    // With every descriptor taken, a connection cannot be accepted: the
    // server pauses, tries again, and serves it once descriptors are free.
    void acceptResumesWhenDescriptorsAreFree()
    {
        DescriptorLimit limit(1024);
        QVERIFY(limit.ok);
        IdleClients clients;
        QVERIFY(clients.start(server->port()));
        CapturedLog log;
        DescriptorFiller filler;
        QVERIFY(filler.count() > 0);
        const QString sent = clients.ask("send " + target("QN210-1.7.0.ppm", store()));
        const bool failed =
            QTest::qWaitFor([&] { return log.contains("cannot accept a connection"); }, 10000);
        filler.release();
        QCOMPARE(sent, QString("sent"));
        QVERIFY2(failed, "the server did not report the failed accept");

        const QString received = clients.ask("receive " + path("fetched.bin"));
        QVERIFY2(received.startsWith("received "), qPrintable(received));
        QFile fetched(path("fetched.bin"));
        QVERIFY(fetched.open(QIODevice::ReadOnly));
        QCOMPARE(body(fetched.readAll()), package);
        QVERIFY(server->isListening());
    }

    // A LAN host cannot forge debug lines: control characters in the file
    // and folder it asks for are escaped in the log.
    void requestLoggedOnOneLine_data()
    {
        QTest::addColumn<QString>("file"); // percent-encoded as sent
        QTest::addColumn<QString>("logged");
        QTest::newRow("CR LF") << "x%0d%0aForged%20line.ppm"
                               << "x\\r\\nForged line.ppm";
        QTest::newRow("ESC, DEL") << "x%1b[2J%7f.ppm"
                                  << "x\\x1b[2J\\x7f.ppm";
        QTest::newRow("line separator") << "x%e2%80%a8y.ppm"
                                        << "x\\u2028y.ppm";
        // Bidirectional overrides reorder what a reader sees of the rest of
        // the line.
        QTest::newRow("right-to-left override") << "x%e2%80%aey.ppm"
                                                << "x\\u202ey.ppm";
        QTest::newRow("isolates") << "x%e2%81%a6y%e2%81%a9.ppm"
                                  << "x\\u2066y\\u2069.ppm";
    }
    void requestLoggedOnOneLine()
    {
        QFETCH(QString, file);
        QFETCH(QString, logged);
        CapturedLog log;
        QCOMPARE(get("/" + file + "?filePath=" + QUrl::toPercentEncoding(store() + "\n2", "/")),
                 QByteArray());
        // Written once the server's thread has seen the connection end.
        QTRY_VERIFY(log.contains("Firmware server: request from"));
        const QStringList lines = log.taken();
        const auto fileLine = std::find_if(lines.begin(), lines.end(), [](const QString &line) {
            return line.startsWith("Firmware server: request from");
        });
        QVERIFY(fileLine != lines.end());
        QVERIFY2(fileLine->startsWith("Firmware server: request from 127.0.0.1, file \"" + logged +
                                      "\" folder \"" + store() +
                                      "\\n2\": not served, no such file in the firmware store; "),
                 qPrintable(*fileLine));
        for (const QString &line : lines)
            QVERIFY2(!line.contains('\n') && !line.contains('\r'), qPrintable(line));
    }

    // One host that sends whole request heads, one connection after the
    // other, for a file that is not there and for a manifest, within a
    // minute: a few lines of the server, not some for each connection (a
    // host on the LAN makes thousands a second, each line up to the size of
    // its request).
    void requestLinesOfOneHostAreBounded()
    {
        CapturedLog log;
        for (int i = 0; i < 200; ++i) {
            QCOMPARE(get("/missing-" + QString::number(i) +
                         ".ppm?filePath=" + QUrl::toPercentEncoding(store(), "/")),
                     QByteArray());
            QCOMPARE(body(get(target("Manifest.xml", store() + "/QN210-1.7.0"))), manifest);
        }
        const QStringList lines = log.taken();
        QVERIFY2(lines.size() <= 10, qPrintable(QStringLiteral("%1 lines, the last: %2")
                                                    .arg(lines.size())
                                                    .arg(lines.value(lines.size() - 1))));
    }

    // A device that resets the connection mid-file ends that transfer only:
    // the server (and the process) go on serving.
    void resetMidFileEndsOnlyThatTransfer()
    {
        makeBigPackage();
        // Marked: each outcome of a device being updated has its line.
        UpdatedAddresses::begin("127.0.0.1");
        CapturedLog log;
        for (int i = 0; i < 3; ++i) {
            QTcpSocket socket;
            startStalledFetch(socket);
            QVERIFY(socket.waitForReadyRead(5000));
            // Closed with the file's bytes unread: the device's end resets.
            socket.abort();
            QTRY_COMPARE(log.taken()
                             .filter(QRegularExpression("^Firmware server: request from "
                                                        "127.0.0.1, file \"Big-1.0.ppm\" "
                                                        ".*: transfer failed after "))
                             .size(),
                         i + 1);
        }
        UpdatedAddresses::end("127.0.0.1");
        QCOMPARE(body(get(target("QN210-1.7.0.ppm", store()))), package);
        QVERIFY(server->isListening());
    }

    // A host that opens connections faster than the server's thread takes
    // them keeps the listening queue full, so that thread takes one after the
    // other without a pause. What has ended must still be let go meanwhile:
    // the connections held stay bounded, and the server still stops and
    // serves a device afterwards. Each thread resets a connection once it has
    // made `kept` more (0: at once, before the server takes it).
    void connectionFloodLeavesNothingBehind_data()
    {
        QTest::addColumn<int>("kept");
        QTest::newRow("reset at once") << 0;
        QTest::newRow("reset after 200 more") << 200;
    }
    void connectionFloodLeavesNothingBehind()
    {
        QFETCH(int, kept);
        std::atomic<bool> flooding{true};
        std::atomic<qint64> made{0};
        const quint16 port = server->port();
        std::vector<std::thread> flood;
        for (int t = 0; t < 2; ++t)
            flood.emplace_back([&, t] {
                std::vector<int> open;
                for (quint32 k = 0; flooding; ++k) {
                    const int s = openResetConnection(2 + 20 * quint32(t) + k % 20, port);
                    if (s < 0)
                        continue;
                    ++made;
                    open.push_back(s);
                    if (int(open.size()) > kept) {
                        ::close(open.front());
                        open.erase(open.begin());
                    }
                }
                for (int s : open)
                    ::close(s);
            });
        int most = 0;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 4000) {
            most = std::max(most, server->connectionCount());
            QThread::msleep(20);
        }
        flooding = false;
        for (std::thread &thread : flood)
            thread.join();
        const AdmissionCounts counts = server->admissions();
        qDebug() << "flood:" << made.load() << "connections made," << counts.accepted << "taken,"
                 << counts.refused << "refused," << counts.evicted << "evicted; most held at once"
                 << most;
        QVERIFY2(most <= 2 * HttpServer::MaxConnections, qPrintable(QString::number(most)));
        // Connections their client closed before the server took them never
        // hold a slot, so they never fill the server (taken like live ones,
        // they held every slot and had thousands of newcomers refused).
        if (kept == 0) {
            QVERIFY2(most < HttpServer::MaxConnections, qPrintable(QString::number(most)));
            QCOMPARE(counts.refused, qint64(0));
        }
        QCOMPARE(body(get(target("QN210-1.7.0.ppm", store()))), package);
    }

    void stopBesideStalledReader()
    {
        makeBigPackage();
        QTcpSocket socket;
        startStalledFetch(socket);
        QThread::msleep(300);
        QElapsedTimer clock;
        clock.start();
        server->stopServer(); // a minute of stall allowed per chunk
        QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(!server->isListening());
    }
};

QTEST_GUILESS_MAIN(TestFileServer)
#include "test_file_server.moc"

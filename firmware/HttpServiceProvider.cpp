#include "firmware/HttpServiceProvider.h"

#include "app/base/AppPaths.h"
#include "app/base/LogText.h"
#include "app/base/TableText.h"
#include "app/base/Timing.h"
#include "request/command/Command.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
bool hasControlCharacter(const QString &text)
{
    return std::any_of(text.begin(), text.end(),
                       [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; });
}

// A plain file name: no separator, no control character, nothing hidden
// (staged packages are), not "." or "..".
bool isPlainName(const QString &name)
{
    return !name.isEmpty() && !name.startsWith(QLatin1Char('.')) &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) &&
           !hasControlCharacter(name);
}

// An absolute folder path that does not climb: no "." or ".." piece, no
// backslash, no control character.
bool isPlainFolder(const QString &folder)
{
    if (!QDir::isAbsolutePath(folder) || folder.contains(QLatin1Char('\\')) ||
        hasControlCharacter(folder))
        return false;
    const QStringList pieces = folder.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return std::none_of(pieces.begin(), pieces.end(), [](const QString &p) {
        return p == QLatin1String(".") || p == QLatin1String("..");
    });
}

// Whether the blank line ending the head has come, looking only where bytes
// from `before` on can complete it (a client sending a byte at a time costs no
// more than one sending it at once).
bool headCompleteSince(const QByteArray &request, qsizetype before)
{
    return request.indexOf("\r\n\r\n", std::max<qsizetype>(0, before - 3)) >= 0 ||
           request.indexOf("\n\n", std::max<qsizetype>(0, before - 1)) >= 0;
}

// At most ExcerptLength characters of `text` from a LAN host, escaped, for a
// debug line: a request may be as long as MaxRequestSize.
QString excerpt(const QString &text)
{
    constexpr int ExcerptLength = 80;
    return text.size() <= ExcerptLength
               ? LogText::escaped(text)
               : LogText::escaped(text.left(ExcerptLength)) + QStringLiteral("...");
}
} // namespace

HttpServiceProvider::HttpServiceProvider(qintptr descriptor, quint32 peerAddress, QObject *parent)
    : QObject(parent), fd(int(descriptor)), peer(peerAddress)
{
    opened.start();
    deadline.setSingleShot(true);
    connect(&deadline, &QTimer::timeout, this, &HttpServiceProvider::deadlinePassed);
}

HttpServiceProvider::~HttpServiceProvider()
{
    // Deleted by the server: no signal goes out from here.
    stage = Stage::Done;
    closeDescriptor();
}

int HttpServiceProvider::getTransferTimeout()
{
    bool ok = false;
    const int value =
        tableText(TextSection::ControllerModule, "FirmwareUpdateTimeoutMS").trimmed().toInt(&ok);
    return ok ? value : 60000;
}

QString HttpServiceProvider::resolveRequest(const QByteArray &request,
                                            const QString &firmwareFolder, QString *requested,
                                            QString *asked)
{
    static const QRegularExpression separators(QStringLiteral("[ \r\n][ \r\n]*"));
    const QStringList parts = QString::fromLatin1(request).split(separators);
    if (parts.size() < 2 || parts[0] != QLatin1String("GET"))
        return QString();
    const QStringList pieces = parts[1].split(QLatin1Char('?'));
    if (pieces.size() < 2 || !pieces[0].startsWith(QLatin1Char('/')))
        return QString();
    const QString rawFile = pieces[0].mid(1);
    const int equals = pieces[1].indexOf(QLatin1Char('='));
    const QString rawFolder = equals < 0 ? pieces[1] : pieces[1].mid(equals + 1);
    const QString file = QUrl::fromPercentEncoding(rawFile.toLatin1());
    const QString folder = QUrl::fromPercentEncoding(rawFolder.toLatin1());
    if (asked)
        *asked = QStringLiteral("file \"%1\" folder \"%2\"").arg(excerpt(file), excerpt(folder));
    if (requested)
        *requested = rawFile;
    if (!isPlainName(file) || !isPlainFolder(folder))
        return QString();

    const QString store = QFileInfo(firmwareFolder).canonicalFilePath();
    const QString realFolder = QFileInfo(folder).canonicalFilePath();
    if (store.isEmpty() || realFolder.isEmpty())
        return QString();
    // The store itself (packages) or one package folder in it (manifests).
    const QFileInfo folderInfo(realFolder);
    if (realFolder != store &&
        (folderInfo.absolutePath() != store || folderInfo.fileName().startsWith('.')))
        return QString();
    const QString real = QFileInfo(realFolder + QLatin1Char('/') + file).canonicalFilePath();
    if (real.isEmpty() || !real.startsWith(store + QLatin1Char('/')) || !QFileInfo(real).isFile())
        return QString();
    return real;
}

QByteArray HttpServiceProvider::responseHead(const QString &requested, qint64 size)
{
    QByteArray head;
    head += "HTTP/1.1 200 OK\r\n";
    head += "Server: VexaServer/2.0\r\n";
    head += "Content-Disposition: attachment; filename=" + requested.toLatin1() + "\r\n";
    head += "Content-Type: application/octet-stream\r\n";
    head += "Content-Length: " + QByteArray::number(size) + "\r\n";
    head += "Date: " + QDateTime::currentDateTime().toString(Qt::TextDate).toLatin1() + "\r\n";
    head += "Connection: Close\r\n";
    head += "\r\n";
    return head;
}

bool HttpServiceProvider::start(QString *why)
{
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) {
        *why = QString::fromLocal8Bit(std::strerror(errno));
        stage = Stage::Done;
        closeDescriptor();
        return false;
    }
    readable = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(readable, &QSocketNotifier::activated, this, &HttpServiceProvider::readRequest);
    writable = new QSocketNotifier(fd, QSocketNotifier::Write, this);
    writable->setEnabled(false);
    connect(writable, &QSocketNotifier::activated, this, &HttpServiceProvider::sendMore);
    deadline.start(Timing::ms(RequestWaitMs));
    return true;
}

void HttpServiceProvider::abort()
{
    // A transfer closed to make room, or because the server stops: a reset
    // frees at once what the kernel still holds of it (a stalled reader's
    // unsent bytes, which a plain close would keep sending) and tells the
    // client now, rather than behind bytes it may never read.
    if (stage == Stage::Sending && fd >= 0) {
        const linger reset{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        transferFailed(QStringLiteral("closed by the server (to make room, or stopping)"));
    }
    finish();
}

void HttpServiceProvider::readRequest()
{
    // The request may come in several segments; it is read up to its blank
    // line, within a size and a time limit. Past it nothing more is read: a
    // client that keeps sending meets a full buffer.
    while (stage == Stage::Reading) {
        char buffer[16384];
        const qsizetype room = MaxRequestSize + 1 - request.size();
        const ssize_t got = ::recv(fd, buffer, size_t(std::min<qsizetype>(room, sizeof buffer)), 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        // Closed or failed before a whole request.
        if (got <= 0)
            return finish();
        const qsizetype before = request.size();
        request.append(buffer, got);
        if (headCompleteSince(request, before))
            return serve();
        if (request.size() > MaxRequestSize)
            return finish();
    }
}

void HttpServiceProvider::serve()
{
    readable->setEnabled(false);
    const QString path = resolveRequest(request, AppPaths::firmwareFolder(), &requested, &asked);
    if (asked.isEmpty())
        asked = QStringLiteral("\"%1\"").arg(excerpt(QString::fromLatin1(request)));
    // Whatever cannot be served is dropped without an answer.
    if (path.isEmpty()) {
        setOutcome(true, QStringLiteral("not served, no such file in the firmware store"));
        return finish();
    }
    file.setFileName(path);
    if (!file.open(QIODevice::ReadOnly)) {
        setOutcome(
            true,
            QStringLiteral("not served, the file cannot be read (%1)").arg(file.errorString()));
        return finish();
    }
    size = file.size();
    drainLimitMs = std::max(getTransferTimeout(), int(MinTransferTimeoutMs));
    // The head counts as the first chunk; each chunk after it must be in the
    // socket within the limit, so a stalled reader holds its slot no longer.
    head = responseHead(requested, size);
    stage = Stage::Sending;
    deadline.start(drainLimitMs);
    sendMore();
}

void HttpServiceProvider::sendMore()
{
    // Level-triggered: asked for again only when the socket is full.
    writable->setEnabled(false);
    while (stage == Stage::Sending) {
        ssize_t sent;
        if (!head.isEmpty()) {
            sent = ::send(fd, head.constData(), size_t(head.size()), MSG_NOSIGNAL);
            if (sent >= 0) {
                head.remove(0, sent);
                if (head.isEmpty())
                    chunkDrained();
                continue;
            }
        } else {
            if (offset >= size)
                return closeWhenSent();
            // As much as the socket takes: fewer calls than a chunk at a time.
            off_t position = offset;
            sent = ::sendfile(fd, file.handle(), &position, size_t(size - offset));
            if (sent > 0) {
                offset += sent;
                chunkLeft -= sent;
                if (chunkLeft <= 0)
                    chunkDrained();
                continue;
            }
            // The file has become shorter than its head said.
            if (sent == 0)
                return closeWhenSent();
        }
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            writable->setEnabled(true);
            return;
        }
        transferFailed(QString::fromLocal8Bit(std::strerror(errno)));
        return finish();
    }
}

void HttpServiceProvider::chunkDrained()
{
    // One send may take in several chunks; what it took of the next counts.
    chunkLeft = ChunkSize - (-chunkLeft) % ChunkSize;
    deadline.start(drainLimitMs);
}

void HttpServiceProvider::closeWhenSent()
{
    setOutcome(offset < size, offset < size ? QStringLiteral("sent %1 of %2 bytes, the file "
                                                             "became shorter")
                                                  .arg(offset)
                                                  .arg(size)
                                            : QStringLiteral("sent %1 bytes").arg(offset));
    // Bytes the client sent after its request and nobody read would turn the
    // close into a reset, which may cut off the file's last bytes in flight.
    char scrap[4096];
    for (int i = 0; i < 16 && ::recv(fd, scrap, sizeof scrap, MSG_DONTWAIT) > 0; ++i) {
    }
    finish();
}

void HttpServiceProvider::deadlinePassed()
{
    // No request in time, or a chunk that did not drain.
    if (stage == Stage::Sending)
        transferFailed(QStringLiteral("a chunk did not drain within %1 ms").arg(drainLimitMs));
    finish();
}

void HttpServiceProvider::transferFailed(const QString &why)
{
    setOutcome(
        true,
        QStringLiteral("transfer failed after %1 of %2 bytes: %3").arg(offset).arg(size).arg(why));
}

void HttpServiceProvider::setOutcome(bool failure, const QString &what)
{
    if (!result.isEmpty())
        return;
    result = asked + QStringLiteral(": ") + what;
    resultFailed = failure;
}

void HttpServiceProvider::finish()
{
    if (stage == Stage::Done)
        return;
    stage = Stage::Done;
    deadline.stop();
    file.close();
    closeDescriptor();
    emit finished();
}

void HttpServiceProvider::closeDescriptor()
{
    // The notifiers go first: none may watch a closed (or reused) descriptor.
    // One of them may be emitting the signal that led here: deleted later.
    for (QSocketNotifier *notifier : {readable, writable}) {
        if (notifier) {
            notifier->setEnabled(false);
            notifier->deleteLater();
        }
    }
    readable = nullptr;
    writable = nullptr;
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

#include "firmware/HttpServiceProvider.h"

#include "app/base/AppPaths.h"
#include "app/base/LogText.h"
#include "app/base/TableText.h"
#include "app/base/Timing.h"
#include "request/command/Command.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// The longest file name the store's file system holds (NAME_MAX).
constexpr int MaxNameLength = 255;
// A percent escape takes three bytes for one.
constexpr int MaxEscapedBytesPerByte = 3;

bool isControlCharacter(QChar c)
{
    return c.unicode() < 0x20 || c.unicode() == 0x7f;
}

// A plain file name: no separator, no control character, nothing hidden
// (staged packages are), not "." or "..", no longer than a file system holds.
bool isPlainName(const QString &name)
{
    return !name.isEmpty() && name.size() <= MaxNameLength && !name.startsWith(QLatin1Char('.')) &&
           std::none_of(name.begin(), name.end(), [](QChar c) {
               return c == QLatin1Char('/') || c == QLatin1Char('\\') || isControlCharacter(c);
           });
}

// `path` with each run of "/" made one and a trailing "/" dropped (the root
// stays "/"): the spellings of one folder that name it without a look-up.
QByteArray collapsedSlashes(QByteArrayView path)
{
    QByteArray collapsed;
    collapsed.reserve(path.size());
    for (const char c : path)
        if (c != '/' || !collapsed.endsWith('/'))
            collapsed.append(c);
    if (collapsed.size() > 1 && collapsed.endsWith('/'))
        collapsed.chop(1);
    return collapsed;
}

// A plain piece of a path as bytes: not empty, nothing hidden (nor "." or
// ".."), no separator or control character, no longer than a name.
bool isPlainPiece(QByteArrayView piece)
{
    return !piece.isEmpty() && piece.size() <= MaxNameLength && !piece.startsWith('.') &&
           std::none_of(piece.begin(), piece.end(), [](char c) {
               return c == '/' || c == '\\' || uchar(c) < 0x20 || c == 0x7f;
           });
}

// Closes a descriptor when it goes out of scope, unless taken.
class Descriptor
{
public:
    explicit Descriptor(int fd) : fd(fd) {}
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return fd; }
    int take() { return std::exchange(fd, -1); }
    void reset(int other)
    {
        if (fd >= 0)
            ::close(fd);
        fd = other;
    }

private:
    int fd;
};

// The real path of an open descriptor, from the kernel's own record of it.
QByteArray realPathOf(int fd)
{
    char buffer[PATH_MAX + 1];
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(fd);
    const ssize_t length = ::readlink(link.constData(), buffer, sizeof buffer);
    if (length <= 0 || size_t(length) >= sizeof buffer)
        return QByteArray();
    return QByteArray(buffer, length);
}

// The parts of a request line the server reads, as byte ranges of the
// request: no copy is made of what the host sent.
struct Target
{
    QByteArrayView file;   // after the leading "/", before the first "?"
    QByteArrayView folder; // of the query up to a second "?": after its first "=", or all of it
};

// The first blank, CR or LF from `p` on, or `end`: a vectorised search for
// each, each within what the one before left.
const char *firstSeparator(const char *p, const char *end)
{
    for (const char separator : {' ', '\r', '\n'})
        if (const void *hit = std::memchr(p, separator, size_t(end - p)))
            end = static_cast<const char *>(hit);
    return end;
}

// "GET", a run of blanks, CR and LF, then "/" file "?" [key "="] folder up to
// the next blank, CR, LF or "?". False for anything else. Reads each byte of
// the request line a few times at most, and nothing of the header lines
// after it.
bool parseRequestLine(const QByteArray &request, Target *target)
{
    const char *p = request.constData();
    const char *const end = p + request.size();
    if (request.size() < 4 || !request.startsWith("GET") ||
        (p[3] != ' ' && p[3] != '\r' && p[3] != '\n'))
        return false;
    // The data a QByteArray owns ends in a NUL, which is no separator.
    p += 3 + std::strspn(p + 3, " \r\n");
    const char *const targetEnd = firstSeparator(p, end);
    if (p == targetEnd || *p != '/')
        return false;
    const auto find = [](const char *from, const char *to, char c) {
        const void *hit = std::memchr(from, c, size_t(to - from));
        return hit ? static_cast<const char *>(hit) : to;
    };
    const char *const question = find(p, targetEnd, '?');
    if (question == targetEnd)
        return false;
    const char *const queryEnd = find(question + 1, targetEnd, '?');
    const char *const equals = find(question + 1, queryEnd, '=');
    const char *const folder = equals == queryEnd ? question + 1 : equals + 1;
    target->file = QByteArrayView(p + 1, question - (p + 1));
    target->folder = QByteArrayView(folder, queryEnd - folder);
    return true;
}

QString percentDecoded(QByteArrayView raw)
{
    return QString::fromUtf8(QByteArray::fromPercentEncoding(raw.toByteArray()));
}

// Where the head ends (just past its blank line) if the blank line has come,
// else -1, looking only where bytes from `before` on can complete it (a
// client sending a byte at a time costs no more than one sending it at once).
qsizetype headEnd(const QByteArray &request, qsizetype before)
{
    const qsizetype crlf = request.indexOf("\r\n\r\n", std::max<qsizetype>(0, before - 3));
    const qsizetype lf = request.indexOf("\n\n", std::max<qsizetype>(0, before - 1));
    if (crlf < 0)
        return lf < 0 ? -1 : lf + 2;
    return lf < 0 || crlf + 4 <= lf + 2 ? crlf + 4 : lf + 2;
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

// The same of raw bytes a host sent, percent escapes resolved when `decode`:
// only as many bytes as the excerpt can show are looked at.
QString excerptOf(QByteArrayView raw, bool decode)
{
    constexpr int Shown = 80 * MaxEscapedBytesPerByte + 1;
    const QByteArrayView head = raw.first(std::min<qsizetype>(raw.size(), Shown));
    const QString text = decode ? percentDecoded(head) : QString::fromLatin1(head);
    return raw.size() > Shown ? excerpt(text.left(80)) + QStringLiteral("...") : excerpt(text);
}
} // namespace

HttpServiceProvider::HttpServiceProvider(qintptr descriptor, quint32 peerAddress, QObject *parent)
    : QObject(parent), fd(int(descriptor)), peer(peerAddress)
{
    opened.start();
    // A child, so that it moves with the provider to the thread that serves it.
    deadline.setParent(this);
    deadline.setSingleShot(true);
    connect(&deadline, &QTimer::timeout, this, &HttpServiceProvider::deadlinePassed);
    readPause.setParent(this);
    readPause.setSingleShot(true);
    connect(&readPause, &QTimer::timeout, this, [this] {
        if (stage == Stage::Reading && readable)
            readable->setEnabled(true);
    });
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

bool HttpServiceProvider::storeFolderPiece(const QByteArray &folder, const QByteArray &storeName,
                                           QByteArray *packageFolder)
{
    // Text only: nothing here may touch the file system.
    if (!storeName.startsWith('/'))
        return false;
    const QByteArray collapsed = collapsedSlashes(folder);
    if (collapsed == storeName) {
        packageFolder->clear();
        return true;
    }
    if (!collapsed.startsWith(storeName + '/'))
        return false;
    const QByteArrayView piece = QByteArrayView(collapsed).sliced(storeName.size() + 1);
    if (!isPlainPiece(piece))
        return false;
    *packageFolder = piece.toByteArray();
    return true;
}

QString HttpServiceProvider::resolveRequest(const QByteArray &request,
                                            const QString &firmwareFolder, QString *requested,
                                            QString *asked, int *descriptor)
{
    // Any host may send a head of MaxRequestSize bytes of any shape, so each
    // step is bounded by what a request for a store file can hold: the line
    // is read in one pass without a copy, nothing longer than the store's
    // longest folder name (and a file name) is decoded, and the file system
    // is looked at only for a folder whose text names the store. A head thus
    // costs about what a normal GET costs, whatever its length or shape.
    Target target;
    if (!parseRequestLine(request, &target))
        return QString();
    if (asked)
        *asked = QStringLiteral("file \"%1\" folder \"%2\"")
                     .arg(excerptOf(target.file, true), excerptOf(target.folder, true));
    if (target.file.size() > MaxNameLength * MaxEscapedBytesPerByte)
        return QString();
    if (requested)
        *requested = QString::fromLatin1(target.file);
    const QString file = percentDecoded(target.file);
    if (!isPlainName(file))
        return QString();

    // The store itself (packages) or one package folder in it (manifests), as
    // the program names it or by its real path. The folder is judged by its
    // text alone: a folder that cannot be the store costs no file-system call
    // (a look-up may hang, on a network share that has gone), and no spelling
    // through a link elsewhere reaches the store. The bounds count bytes of
    // UTF-8, as the folder is sent.
    const QString store = QFileInfo(firmwareFolder).canonicalFilePath();
    if (store.isEmpty())
        return QString();
    const QByteArray storeNames[] = {collapsedSlashes(firmwareFolder.toUtf8()), store.toUtf8()};
    const qsizetype maxLength =
        std::max(storeNames[0].size(), storeNames[1].size()) + 1 + MaxNameLength;
    if (target.folder.size() > maxLength * MaxEscapedBytesPerByte)
        return QString();
    const QByteArray decodedFolder = QByteArray::fromPercentEncoding(target.folder.toByteArray());
    if (decodedFolder.size() > maxLength)
        return QString();
    QByteArray packageFolder;
    if (!storeFolderPiece(decodedFolder, storeNames[0], &packageFolder) &&
        !storeFolderPiece(decodedFolder, storeNames[1], &packageFolder))
        return QString();

    // Opened beneath the store's own descriptor, following no link at the
    // package folder, and the file's descriptor checked as it is: a regular
    // file whose real path lies in the store. The server sends from this
    // very descriptor, so a link swapped in after the check changes nothing.
    // A link in the store to a file in the store is still served.
    const Descriptor storeFd(
        ::open(QFile::encodeName(store).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (storeFd.get() < 0)
        return QString();
    const Descriptor packageFd(packageFolder.isEmpty()
                                   ? -1
                                   : ::openat(storeFd.get(), packageFolder.constData(),
                                              O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    const int folderFd = packageFolder.isEmpty() ? storeFd.get() : packageFd.get();
    if (folderFd < 0)
        return QString();
    // Non-blocking, so that opening a FIFO planted in the store returns at once.
    const QByteArray name = file.toUtf8();
    constexpr int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC;
    Descriptor fileFd(::openat(folderFd, name.constData(), flags | O_NOFOLLOW));
    if (fileFd.get() < 0 && errno == ELOOP)
        fileFd.reset(::openat(folderFd, name.constData(), flags));
    struct stat status;
    if (fileFd.get() < 0 || ::fstat(fileFd.get(), &status) != 0 || !S_ISREG(status.st_mode))
        return QString();
    const QByteArray real = realPathOf(fileFd.get());
    if (!real.startsWith(QFile::encodeName(store) + '/'))
        return QString();
    if (descriptor)
        *descriptor = fileFd.take();
    return QFile::decodeName(real);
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

void HttpServiceProvider::start()
{
    // Closed before it started (evicted, or the server stopping).
    if (stage == Stage::Done)
        return;
    readable = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(readable, &QSocketNotifier::activated, this, &HttpServiceProvider::readRequest);
    writable = new QSocketNotifier(fd, QSocketNotifier::Write, this);
    writable->setEnabled(false);
    connect(writable, &QSocketNotifier::activated, this, &HttpServiceProvider::sendMore);
    deadline.start(Timing::ms(RequestWaitMs));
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
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // What came since this pause waits in the socket until the next.
            if (++incompleteReads >= ReadsBeforePause) {
                readable->setEnabled(false);
                readPause.start(ReadPauseMs);
            }
            return;
        }
        // Closed or failed before a whole request.
        if (got <= 0)
            return finish();
        const qsizetype before = request.size();
        request.append(buffer, got);
        // Only a head whose blank line lies within MaxRequestSize is read.
        const qsizetype end = headEnd(request, before);
        if (end >= 0 && end <= MaxRequestSize)
            return serve();
        if (request.size() > MaxRequestSize)
            return finish();
    }
}

void HttpServiceProvider::serve()
{
    readable->setEnabled(false);
    const QString path =
        resolveRequest(request, AppPaths::firmwareFolder(), &requested, &asked, &fileFd);
    if (asked.isEmpty())
        asked = QStringLiteral("\"%1\"").arg(excerptOf(request, false));
    // Whatever cannot be served is dropped without an answer.
    if (path.isEmpty()) {
        setOutcome(true, QStringLiteral("not served, no such file in the firmware store"));
        return finish();
    }
    struct stat status;
    if (::fstat(fileFd, &status) != 0) {
        setOutcome(true, QStringLiteral("not served, the file cannot be read (%1)")
                             .arg(QString::fromLocal8Bit(std::strerror(errno))));
        return finish();
    }
    size = status.st_size;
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
            sent = ::sendfile(fd, fileFd, &position, size_t(size - offset));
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
    readPause.stop();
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
    if (fileFd >= 0)
        ::close(fileFd);
    fileFd = -1;
}

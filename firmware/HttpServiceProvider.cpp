#include "firmware/HttpServiceProvider.h"

#include "app/AppPaths.h"
#include "app/Timing.h"
#include "app/XmlInterface.h"
#include "request/Command.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QUrl>

#include <algorithm>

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

bool headComplete(const QByteArray &request)
{
    return request.contains("\r\n\r\n") || request.contains("\n\n");
}
} // namespace

HttpServiceProvider::HttpServiceProvider(qintptr descriptor, QObject *parent)
    : QThread(parent), socketDescriptor(descriptor)
{
}

HttpServiceProvider::~HttpServiceProvider()
{
    abort();
    wait();
}

int HttpServiceProvider::getTransferTimeout()
{
    bool ok = false;
    const int value = XmlInterface::instance()
                          ->getValue(QStringLiteral("ControllerModule"),
                                     QStringLiteral("FirmwareUpdateTimeoutMS"))
                          .trimmed()
                          .toInt(&ok);
    return ok ? value : 60000;
}

QString HttpServiceProvider::resolveRequest(const QByteArray &request,
                                            const QString &firmwareFolder, QString *requested)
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
    qDebug().noquote() << "Firmware server: file" << file << "folder" << folder;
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

void HttpServiceProvider::run()
{
    QTcpSocket socket;
    if (!socket.setSocketDescriptor(socketDescriptor)) {
        qDebug() << "Firmware server: cannot take the connection:" << socket.errorString();
        return;
    }
    qDebug().noquote() << "Firmware server: connection from"
                       << socket.peerAddress().toString() + ':' +
                              QString::number(socket.peerPort());
    const QByteArray request = readRequest(socket);
    QString requested;
    const QString path = request.isEmpty()
                             ? QString()
                             : resolveRequest(request, AppPaths::firmwareFolder(), &requested);
    if (path.isEmpty()) {
        // Whatever cannot be served is dropped without an answer.
        socket.abort();
        return;
    }
    sendFile(socket, path, requested);
}

QByteArray HttpServiceProvider::readRequest(QTcpSocket &socket)
{
    // The request may come in several segments; it is read up to its blank
    // line, within a size and a time limit.
    QByteArray request;
    QElapsedTimer clock;
    clock.start();
    const int limit = Timing::ms(RequestWaitMs);
    while (!headComplete(request)) {
        if (isAborted() || request.size() > MaxRequestSize || clock.elapsed() >= limit ||
            socket.state() != QAbstractSocket::ConnectedState)
            return QByteArray();
        if (socket.bytesAvailable() == 0 &&
            !socket.waitForReadyRead(int(std::clamp<qint64>(limit - clock.elapsed(), 1, 50))))
            continue;
        request += socket.read(MaxRequestSize + 1 - request.size());
    }
    qDebug() << "Request received from the client";
    return request;
}

void HttpServiceProvider::sendFile(QTcpSocket &socket, const QString &path,
                                   const QString &requested)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        socket.abort();
        return;
    }
    const int drainLimit = std::max(getTransferTimeout(), int(MinTransferTimeoutMs));
    socket.write(responseHead(requested, file.size()));
    QByteArray chunk(ChunkSize, Qt::Uninitialized);
    qint64 total = 0;
    bool failed = false;
    QElapsedTimer clock;
    while (!failed) {
        // The head counts as the first write; every chunk waits for the one
        // before it to drain, so at most one chunk sits in the socket.
        clock.start();
        while (socket.bytesToWrite() > 0) {
            if (isAborted() || clock.elapsed() >= drainLimit ||
                socket.state() != QAbstractSocket::ConnectedState) {
                failed = true;
                break;
            }
            socket.waitForBytesWritten(10);
        }
        if (failed)
            break;
        const qint64 read = file.read(chunk.data(), ChunkSize);
        if (read <= 0)
            break;
        if (socket.write(chunk.constData(), read) != read)
            failed = true;
        total += read;
    }
    if (failed) {
        qDebug() << "HTTP server transfer exited with error."
                 << "total data bytes written" << total;
        socket.abort();
        return;
    }
    qDebug() << "Firmware server: sent" << total << "bytes of" << path;
    socket.disconnectFromHost();
    if (socket.state() != QAbstractSocket::UnconnectedState)
        socket.waitForDisconnected(1000);
}

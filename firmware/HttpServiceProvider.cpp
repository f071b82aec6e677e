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
#include <QTcpSocket>
#include <QUrl>

#include <algorithm>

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

bool headComplete(const QByteArray &request)
{
    return request.contains("\r\n\r\n") || request.contains("\n\n");
}
} // namespace

HttpServiceProvider::HttpServiceProvider(qintptr descriptor, QObject *parent)
    : QObject(parent), socketDescriptor(descriptor)
{
    deadline.setSingleShot(true);
    connect(&deadline, &QTimer::timeout, this, &HttpServiceProvider::deadlinePassed);
}

HttpServiceProvider::~HttpServiceProvider()
{
    // Deleted by the server: no signal goes out from here.
    stage = Stage::Done;
    if (socket) {
        socket->disconnect(this);
        socket->abort();
    }
}

int HttpServiceProvider::getTransferTimeout()
{
    bool ok = false;
    const int value =
        tableText(TextSection::ControllerModule, "FirmwareUpdateTimeoutMS").trimmed().toInt(&ok);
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
    qDebug().noquote() << "Firmware server: file" << LogText::escaped(file) << "folder"
                       << LogText::escaped(folder);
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

bool HttpServiceProvider::start()
{
    socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(socketDescriptor)) {
        qDebug() << "Firmware server: cannot take the connection:" << socket->errorString();
        ::close(int(socketDescriptor));
        stage = Stage::Done;
        return false;
    }
    // Past the request, nothing more is read: a client that keeps sending
    // meets a full buffer instead of growing this one.
    socket->setReadBufferSize(MaxRequestSize + 1);
    qDebug().noquote() << "Firmware server: connection from"
                       << socket->peerAddress().toString() + ':' +
                              QString::number(socket->peerPort());
    connect(socket, &QTcpSocket::readyRead, this, &HttpServiceProvider::readRequest);
    connect(socket, &QTcpSocket::bytesWritten, this, [this] {
        if (stage == Stage::Sending && socket->bytesToWrite() == 0)
            sendNextChunk();
    });
    connect(socket, &QTcpSocket::disconnected, this, &HttpServiceProvider::socketClosed);
    deadline.start(Timing::ms(RequestWaitMs));
    return true;
}

void HttpServiceProvider::abort()
{
    drop();
}

void HttpServiceProvider::readRequest()
{
    // The request may come in several segments; it is read up to its blank
    // line, within a size and a time limit.
    if (stage != Stage::Reading)
        return;
    request += socket->read(MaxRequestSize + 1 - request.size());
    if (headComplete(request)) {
        serve();
        return;
    }
    if (request.size() > MaxRequestSize)
        drop();
}

void HttpServiceProvider::serve()
{
    qDebug() << "Request received from the client";
    const QString path = resolveRequest(request, AppPaths::firmwareFolder(), &requested);
    // Whatever cannot be served is dropped without an answer.
    if (path.isEmpty())
        return drop();
    file.setFileName(path);
    if (!file.open(QIODevice::ReadOnly))
        return drop();
    drainLimitMs = std::max(getTransferTimeout(), int(MinTransferTimeoutMs));
    chunk.resize(ChunkSize);
    // The head counts as the first write; every chunk waits for the one
    // before it to drain, so at most one chunk sits in the socket.
    stage = Stage::Sending;
    socket->write(responseHead(requested, file.size()));
    deadline.start(drainLimitMs);
}

void HttpServiceProvider::sendNextChunk()
{
    const qint64 read = file.read(chunk.data(), ChunkSize);
    if (read <= 0) {
        qDebug() << "Firmware server: sent" << total << "bytes of" << file.fileName();
        file.close();
        stage = Stage::Closing;
        deadline.start(drainLimitMs);
        socket->disconnectFromHost();
        if (socket->state() == QAbstractSocket::UnconnectedState)
            finish();
        return;
    }
    if (socket->write(chunk.constData(), read) != read) {
        reportTransferError();
        return drop();
    }
    total += read;
    deadline.start(drainLimitMs);
}

void HttpServiceProvider::deadlinePassed()
{
    // No request in time, or a chunk (or the close) that did not drain.
    if (stage == Stage::Sending)
        reportTransferError();
    drop();
}

void HttpServiceProvider::socketClosed()
{
    if (stage == Stage::Sending)
        reportTransferError();
    finish();
}

void HttpServiceProvider::reportTransferError() const
{
    qDebug() << "HTTP server transfer exited with error."
             << "total data bytes written" << total;
}

void HttpServiceProvider::drop()
{
    if (stage == Stage::Done)
        return;
    // Closed here: the socket's own report of the close is not wanted.
    socket->disconnect(this);
    socket->abort();
    finish();
}

void HttpServiceProvider::finish()
{
    if (stage == Stage::Done)
        return;
    stage = Stage::Done;
    deadline.stop();
    file.close();
    chunk = QByteArray();
    emit finished();
}

#include "device/HttpPostHandler.h"

#include "app/base/AppPaths.h"
#include "request/command/Command.h"
#include "request/command/CommandId.h"

#include <QFile>
#include <QNetworkAccessManager>

namespace {
// Empty waits of 500 ms after the send before the caller gives up (1000.5 s).
// An upload has no timer of its own.
constexpr int uploadStepLimit = 2000;
} // namespace

HttpPostHandler::HttpPostHandler(const QString &url) : HttpWorkerThread(url) {}

HttpPostHandler::~HttpPostHandler() = default;

int HttpPostHandler::execute(const QString &url)
{
    auto *worker = new HttpPostHandler(url);
    worker->m_script = m_script;
    return runWorker(worker, uploadStepLimit);
}

QByteArray HttpPostHandler::formBody(const QByteArray &script)
{
    // Every byte but letters, digits, "-", ".", "_" and "~" is escaped, so
    // Base64's "+", "/" and "=" survive the form decoding.
    return "encoded_file=" + QUrl::toPercentEncoding(QString::fromLatin1(script.toBase64()));
}

bool HttpPostHandler::readScript(QByteArray *bytes) const
{
    if (m_requestType == CommandId::ChangeDeviceName) {
        *bytes = m_script.toUtf8();
        return true;
    }
    // A stored script is named by a plain file name inside the scripts folder.
    const QString path =
        AppPaths::plainFileIn(AppPaths::scriptsFolder(), m_script + QStringLiteral(".lua"));
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return false;
    *bytes = file.readAll();
    return true;
}

void HttpPostHandler::exchange()
{
    QByteArray script;
    if (!readScript(&script)) {
        setErrorWithoutVerdict(HttpError::ScriptUnreadable);
        return;
    }
    QNetworkAccessManager manager;
    QNetworkRequest request = buildRequest(manager);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("text/lua"));
    connect(&manager, &QNetworkAccessManager::finished, this, &HttpPostHandler::uploadFinished,
            Qt::DirectConnection);
    QNetworkReply *reply = manager.post(request, formBody(script));
    connect(reply, &QNetworkReply::errorOccurred, this, &HttpPostHandler::handleError,
            Qt::DirectConnection);
    limitReply(reply, manager, HttpLimit::IgnoredAnswerBytes);
    markSent();

    exec();

    discardReply(reply, manager);
}

void HttpPostHandler::uploadFinished(QNetworkReply *reply)
{
    QMutexLocker locker(&m_waitLock);
    settle(reply->error() == QNetworkReply::NoError ? m_okFlag : m_errorFlag, 0);
}

void HttpPostHandler::handleError(QNetworkReply::NetworkError code)
{
    QMutexLocker locker(&m_waitLock);
    settle(code == QNetworkReply::ConnectionRefusedError ? m_refusedFlag : m_errorFlag,
           static_cast<int>(code));
}

#include "device/HttpGetHandler.h"

#include "app/base/AppPaths.h"
#include "app/base/DeviceUrl.h"
#include "app/base/Ipv4.h"
#include "app/base/TableText.h"
#include "app/base/Timing.h"
#include "app/base/WholeFile.h"
#include "app/services/XmlValueReader.h"
#include "request/command/Command.h"
#include "request/command/CommandId.h"

#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QTimer>

namespace {
// Empty waits of 500 ms after the send before the caller gives up (15.5 s):
// a backstop behind the worker's own 15 s timer.
constexpr int getStepLimit = 30;
constexpr int getTimeoutMs = 15000;

static_assert(HttpLimit::DescriptionBytes == XmlValueReader::MaxDocumentBytes,
              "the description is read up to what its reader takes");

QByteArray formField(const QString &value)
{
    return QUrl::toPercentEncoding(value);
}

qint64 answerLimit(int requestType)
{
    switch (requestType) {
    case CommandId::GetJPEGFile:
        return HttpLimit::SnapshotBytes;
    case CommandId::GetXMLFile:
        return HttpLimit::DescriptionBytes;
    default:
        return HttpLimit::IgnoredAnswerBytes;
    }
}
} // namespace

HttpGetHandler::HttpGetHandler(const QString &url) : HttpWorkerThread(url) {}

HttpGetHandler::~HttpGetHandler() = default;

int HttpGetHandler::execute(const QString &url)
{
    auto *worker = new HttpGetHandler(url);
    // The description URL comes from the device: any other scheme could read
    // a local file or speak another protocol, so nothing is fetched.
    if (!DeviceUrl::hasDeviceScheme(worker->m_url)) {
        delete worker;
        m_errorCode = HttpError::NoDataReceived;
        m_outcome = HttpOutcome::Failed;
        return m_outcome;
    }
    worker->m_devicePlatform = m_devicePlatform;
    worker->m_ipAddress = m_ipAddress;
    if (m_requestType == CommandId::GetXMLFile)
        worker->m_tagList = m_tagList;
    return runWorker(worker, getStepLimit);
}

void HttpGetHandler::takeResultFrom(const HttpWorkerThread &worker)
{
    const auto &get = static_cast<const HttpGetHandler &>(worker);
    m_result = get.m_result;
    m_devicePlatform = get.m_devicePlatform;
}

QString HttpGetHandler::snapshotPath(const QString &ipAddress)
{
    // Only the canonical dotted form: anything else could name another file.
    if (!Ipv4::isCanonicalAddress(ipAddress))
        return QString();
    return AppPaths::plainFileIn(AppPaths::videoFolder(), ipAddress + QStringLiteral(".jpeg"));
}

void HttpGetHandler::exchange()
{
    QNetworkAccessManager manager;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    m_timer = &timer;
    connect(&timer, &QTimer::timeout, this, &HttpGetHandler::timeout, Qt::DirectConnection);

    QNetworkRequest request = buildRequest(manager);
    if (m_devicePlatform == SessionPlatform) {
        // The jar belongs to the manager once handed over.
        auto *jar = new QNetworkCookieJar;
        const QString session = tableText(TextSection::ControllerModule, "DeviceSessionCookie");
        jar->setCookiesFromUrl({QNetworkCookie("PHPSESSID", session.toUtf8())}, m_url);
        manager.setCookieJar(jar);
    }

    QNetworkReply *reply = nullptr;
    if (m_requestType == CommandId::AuthenticateCookie) {
        request.setHeader(QNetworkRequest::ContentTypeHeader,
                          QByteArray("application/x-www-form-urlencoded"));
        reply = manager.post(request, "username=" + formField(m_userName) +
                                          "&password=" + formField(m_password));
    } else {
        reply = manager.get(request);
    }
    connect(reply, &QNetworkReply::errorOccurred, this, &HttpGetHandler::handleError,
            Qt::DirectConnection);
    connect(&manager, &QNetworkAccessManager::finished, this, &HttpGetHandler::downloadFinished,
            Qt::DirectConnection);
    limitReply(reply, manager, answerLimit(m_requestType));
    timer.start(Timing::ms(getTimeoutMs));
    markSent();

    exec();

    {
        QMutexLocker locker(&m_waitLock);
        timer.stop();
        m_timer = nullptr;
    }
    disconnect(&timer, nullptr, this, nullptr);
    discardReply(reply, manager);
}

void HttpGetHandler::replyOverLimit()
{
    if (m_timer)
        m_timer->stop();
}

void HttpGetHandler::timeout()
{
    QMutexLocker locker(&m_waitLock);
    logWithTimestamp(QStringLiteral("---Time out--- Http Get Handler---"));
    settle(m_errorFlag, HttpError::TimedOut);
}

void HttpGetHandler::downloadFinished(QNetworkReply *reply)
{
    QMutexLocker locker(&m_waitLock);
    if (m_concluded)
        return;
    if (m_timer)
        m_timer->stop();
    if (reply->error() == QNetworkReply::NoError && processReply(reply))
        settle(m_okFlag, 0);
    else
        settle(m_errorFlag, 0);
}

void HttpGetHandler::handleError(QNetworkReply::NetworkError code)
{
    QMutexLocker locker(&m_waitLock);
    if (m_concluded)
        return;
    if (m_timer)
        m_timer->stop();
    settle(code == QNetworkReply::ConnectionRefusedError ? m_refusedFlag : m_errorFlag,
           static_cast<int>(code));
}

bool HttpGetHandler::processReply(QNetworkReply *reply)
{
    switch (m_requestType) {
    case CommandId::GetJPEGFile:
        return saveSnapshot(reply->readAll());
    case CommandId::GetXMLFile:
        return readDescription(reply->readAll());
    case CommandId::AuthenticateCookie:
        // The device's answer to its login form says nothing reliable; the
        // snapshot that follows shows whether the login worked.
        return true;
    default:
        return false;
    }
}

bool HttpGetHandler::saveSnapshot(const QByteArray &bytes)
{
    if (bytes.isEmpty()) {
        m_errorCode = HttpError::NoDataReceived;
        return false;
    }
    // Written whole or not at all: a failed write keeps the previous picture.
    const QString path = snapshotPath(m_ipAddress);
    const QFileDevice::FileError error =
        path.isEmpty() ? QFileDevice::OpenError : WholeFile::write(path, bytes);
    if (error != QFileDevice::NoError) {
        m_errorCode = error == QFileDevice::ResourceError ? HttpError::SnapshotNoSpace
                                                          : HttpError::SnapshotUnwritable;
        return false;
    }
    return true;
}

bool HttpGetHandler::readDescription(const QByteArray &bytes)
{
    XmlValueReader reader;
    reader.setData(bytes);
    // A document the reader refused (empty, malformed, too large or too deep)
    // says nothing, however many tags were asked for.
    if (!reader.isReadable()) {
        m_errorCode = HttpError::NoDataReceived;
        return false;
    }
    // Absent elements stay as empty fields, so two absent tags read as "|";
    // a "|" inside a value is escaped and never moves a value into the next
    // field.
    QStringList values = reader.valueList(FieldList::split(m_tagList));
    for (QString &value : values)
        value = FieldList::escapeLong(value);
    m_result = FieldList::join(values);
    if (m_result.isEmpty()) {
        m_errorCode = HttpError::NoDataReceived;
        return false;
    }
    return true;
}

#include "device/HttpWorkerThread.h"

#include "app/base/Timing.h"
#include "device/NetworkManager.h"
#include "request/command/Command.h"

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>

namespace {
// The caller's wait step and the join after its verdict.
constexpr int waitStepMs = 500;
constexpr int joinSteps = 1000;
} // namespace

HttpWorkerThread::HttpWorkerThread(const QString &url)
    : m_url(QString::fromLocal8Bit(url.toLocal8Bit()), QUrl::TolerantMode)
{
}

void HttpWorkerThread::setCredentials(const QString &userName, const QString &password)
{
    m_userName = userName;
    m_password = password;
    m_hasCredentials = true;
}

int HttpWorkerThread::runWorker(HttpWorkerThread *worker, int stepLimit)
{
    worker->m_requestType = m_requestType;
    worker->m_userName = m_userName;
    worker->m_password = m_password;
    worker->m_hasCredentials = m_hasCredentials;
    worker->start(QThread::currentThread()->priority());

    int outcome = HttpOutcome::NoVerdict;
    int emptyWaits = 0;
    const int stepMs = Timing::ms(waitStepMs);
    {
        QMutexLocker locker(&worker->m_waitLock);
        // The flags are tested before every wait, so a verdict that came
        // between two waits ends the wait at once.
        for (;;) {
            if (worker->m_okFlag || worker->m_errorFlag || worker->m_refusedFlag || worker->m_ended)
                break;
            if (m_command && m_command->isCancelled()) {
                outcome = HttpOutcome::Cancelled;
                break;
            }
            const bool sentBefore = worker->m_sent;
            if (worker->m_waitCondition.wait(&worker->m_waitLock, stepMs) || !sentBefore)
                continue;
            if (emptyWaits < stepLimit) {
                ++emptyWaits;
                continue;
            }
            worker->m_errorCode = HttpError::TimedOut;
            worker->m_errorFlag = true;
            break;
        }
        worker->m_concluded = true;
        if (worker->m_okFlag)
            outcome = HttpOutcome::Succeeded;
        else if (worker->m_refusedFlag)
            outcome = HttpOutcome::Refused;
        else if (worker->m_errorFlag)
            outcome = HttpOutcome::Failed;
    }
    worker->m_callerGone = true;
    worker->exit();

    for (int step = 0; step < joinSteps && !worker->wait(stepMs); ++step) {
    }

    {
        QMutexLocker locker(&worker->m_waitLock);
        m_errorCode = worker->m_errorCode;
        m_lockWaitMs = worker->m_lockWaitMs;
        takeResultFrom(*worker);
    }
    m_outcome = outcome;
    if (worker->isFinished()) {
        delete worker;
        return outcome;
    }
    // Never terminated: it may be inside the network stack. It holds nothing
    // that this caller still needs, and it releases the device lock itself.
    logWithTimestamp(QStringLiteral("Device HTTP worker for %1 still running after its caller "
                                    "gave up; it is left to end on its own")
                         .arg(worker->m_url.toDisplayString(QUrl::RemoveUserInfo)));
    QObject::connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    if (worker->isFinished())
        worker->deleteLater();
    return outcome;
}

QNetworkRequest HttpWorkerThread::buildRequest(QNetworkAccessManager &manager) const
{
    manager.setProxy(QNetworkProxy::NoProxy);
    QNetworkRequest request(m_url);
    // Devices carry self-signed certificates. Only this request is told to
    // accept them; the process default stays as it is.
    QSslConfiguration ssl = request.sslConfiguration();
    ssl.setPeerVerifyMode(QSslSocket::VerifyNone);
    request.setSslConfiguration(ssl);
    // A redirect must not carry the device's credentials elsewhere.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    if (m_hasCredentials) {
        const QByteArray pair = QStringLiteral("%1:%2").arg(m_userName, m_password).toUtf8();
        request.setRawHeader("Authorization", "Basic " + pair.toBase64());
    }
    return request;
}

void HttpWorkerThread::run()
{
    QElapsedTimer clock;
    clock.start();
    {
        NetworkLockGuard guard(m_url.toString(), [this] { return callerGone(); });
        {
            QMutexLocker locker(&m_waitLock);
            m_lockWaitMs = clock.elapsed();
        }
        if (guard.held() && !callerGone())
            exchange();
    }
    QMutexLocker locker(&m_waitLock);
    m_ended = true;
    m_waitCondition.wakeAll();
}

void HttpWorkerThread::discardReply(QNetworkReply *reply, QNetworkAccessManager &manager)
{
    disconnect(reply, nullptr, this, nullptr);
    disconnect(&manager, nullptr, this, nullptr);
    if (!reply->isFinished())
        reply->abort();
    reply->close();
    delete reply;
}

void HttpWorkerThread::limitReply(QNetworkReply *reply, QNetworkAccessManager &manager,
                                  qint64 maxBytes)
{
    // Nothing reads the reply before it has finished, so what it holds is all
    // that came so far.
    connect(
        reply, &QNetworkReply::readyRead, this,
        [this, reply, &manager, maxBytes] {
            if (reply->bytesAvailable() <= maxBytes)
                return;
            disconnect(reply, nullptr, this, nullptr);
            disconnect(&manager, nullptr, this, nullptr);
            reply->abort();
            QMutexLocker locker(&m_waitLock);
            replyOverLimit();
            settle(m_errorFlag, HttpError::AnswerTooLarge);
        },
        Qt::DirectConnection);
}

void HttpWorkerThread::markSent()
{
    QMutexLocker locker(&m_waitLock);
    m_sent = true;
    m_waitCondition.wakeAll();
}

void HttpWorkerThread::settle(bool &flag, int errorCode)
{
    if (m_concluded)
        return;
    flag = true;
    if (errorCode != 0)
        m_errorCode = errorCode;
    m_waitCondition.wakeAll();
}

void HttpWorkerThread::setErrorWithoutVerdict(int errorCode)
{
    QMutexLocker locker(&m_waitLock);
    if (!m_concluded)
        m_errorCode = errorCode;
}

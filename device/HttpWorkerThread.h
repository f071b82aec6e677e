#pragma once

#include <QMutex>
#include <QString>
#include <QThread>
#include <QUrl>
#include <QWaitCondition>

#include <atomic>

class Command;
class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;

// The device HTTP client's own error codes (beside the network-reply error
// numbers 1 to 399 and 4 for a time-out).
namespace HttpError {
enum Value : int
{
    TimedOut = 4,
    ScriptUnreadable = 1000,
    SnapshotUnwritable = 1001,
    SnapshotNoSpace = 1002, // the disk is full
    NoDataReceived = 1004,
    AnswerTooLarge = 1005, // the answer passed its HttpLimit
};
} // namespace HttpError

// How much of a device's HTTP answer is read. A request whose answer passes
// its limit is aborted at once and fails as too large
// (HttpError::AnswerTooLarge).
namespace HttpLimit {
// Larger than any real camera's JPEG snapshot.
constexpr qint64 SnapshotBytes = 8 * 1024 * 1024;
// What the description reader takes (XmlValueReader::MaxDocumentBytes).
constexpr qint64 DescriptionBytes = 256 * 1024;
// The answers to the login form and the script upload, which nobody reads.
constexpr qint64 IgnoredAnswerBytes = 1024 * 1024;
} // namespace HttpLimit

// What HttpGetHandler::execute and HttpPostHandler::execute return.
namespace HttpOutcome {
enum Value : int
{
    NoVerdict = 0,
    Succeeded = 1,
    Refused = 2,
    Failed = 3,
    Cancelled = 600,
};
} // namespace HttpOutcome

// What the GET and POST workers share. One object serves as the request
// descriptor in the requesting thread; execute() makes a second object of the
// same class, runs it as the worker thread and waits for it.
//
// Time limits count from the moment the worker holds NetworkManager's lock and
// has sent its request, never from its start: a request queued behind others
// is not timed out before it was sent. The Command's cancel flag ends the wait
// at any time, the wait for the lock included.
class HttpWorkerThread : public QThread
{
    Q_OBJECT

public:
    HttpWorkerThread() = default;
    explicit HttpWorkerThread(const QString &url);

    void setRequestType(int requestType) { m_requestType = requestType; }
    // Sends HTTP Basic authorization with these; without this call the request
    // carries no credentials at all.
    void setCredentials(const QString &userName, const QString &password);
    // Its cancel flag ends the wait; not owned.
    void setCommand(Command *command) { m_command = command; }
    int getErrorCode() const { return m_errorCode; }
    // How long the last request waited for NetworkManager's lock (ms).
    qint64 lockWaitMs() const { return m_lockWaitMs; }

protected:
    // Starts `worker` (a fresh object carrying this descriptor's request),
    // waits for its verdict, copies the error code back and disposes of it.
    // `stepLimit` empty waits of 500 ms after the send end it with code 4.
    int runWorker(HttpWorkerThread *worker, int stepLimit);
    // Copies what a worker leaves besides the error code back into the
    // descriptor (called with the worker's wait lock held).
    virtual void takeResultFrom(const HttpWorkerThread &) {}

    // --- worker side ---

    // Runs exchange() while this thread holds NetworkManager's lock, unless
    // the caller gives up while it waits for it; the lock is released on every
    // way out, and the caller learns that the worker's part has ended.
    void run() override;
    // Sends the request, runs the event loop until the caller ends it and
    // cleans up.
    virtual void exchange() = 0;

    // The request for the URL: no redirect following, peer verification off
    // on this request only (devices carry self-signed certificates), Basic
    // authorization when credentials were set. The manager goes to devices
    // directly, never through a proxy.
    QNetworkRequest buildRequest(QNetworkAccessManager &manager) const;
    // After the event loop: no slot hears from the reply any more, then it goes.
    void discardReply(QNetworkReply *reply, QNetworkAccessManager &manager);
    // Counts what `reply` brings as it arrives: once past `maxBytes` the
    // reply is aborted, no slot hears from it or from `manager` again, and
    // the request fails with AnswerTooLarge.
    void limitReply(QNetworkReply *reply, QNetworkAccessManager &manager, qint64 maxBytes);
    // Called with m_waitLock held when limitReply has ended the request.
    virtual void replyOverLimit() {}
    // Whether the caller has stopped waiting (its verdict is made).
    bool callerGone() const { return m_callerGone.load(); }
    // Tells the waiting caller that the request went out; its limits start now.
    void markSent();
    // Sets a flag and a code unless the caller has its verdict already; wakes
    // it. Call with m_waitLock held.
    void settle(bool &flag, int errorCode);
    // Records an error code without a verdict (nothing was sent).
    void setErrorWithoutVerdict(int errorCode);

    bool m_okFlag = false;
    bool m_errorFlag = false;
    bool m_refusedFlag = false;
    int m_errorCode = 0;
    int m_outcome = 0;
    int m_requestType = 0;
    QString m_userName;
    QString m_password;
    bool m_hasCredentials = false;
    Command *m_command = nullptr;
    QUrl m_url;
    qint64 m_lockWaitMs = 0;

    // Guards every flag above while a worker runs; the caller waits on it.
    QMutex m_waitLock;
    QWaitCondition m_waitCondition;
    bool m_sent = false;
    bool m_ended = false;
    // Set by the caller under m_waitLock once it has its verdict: later slots
    // change nothing.
    bool m_concluded = false;
    std::atomic<bool> m_callerGone{false};
};

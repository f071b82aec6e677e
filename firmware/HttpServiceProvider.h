#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <atomic>

class QSocketNotifier;

// Serves one connection of the firmware file server: reads one GET request,
// and sends the requested file of the firmware store after a fixed head, or
// closes the connection without a byte when the request is anything else. The
// devices never get an error status.
//
// The server's thread makes it and moves it to one of the sender threads,
// where it is started, serves the connection and is deleted; it is driven by
// its descriptor's readiness: a connection costs its
// socket (and the file while it is sent), never a thread of its own, so that
// connections from the LAN cannot exhaust the process's descriptors. The file
// goes from the page cache to the socket by sendfile(2), never through a
// buffer of the process. The thread that runs it must block SIGPIPE (a peer
// that resets turns into a failed send).
//
// peerAddress(), requestComplete(), transferring(), ended() and ageMs() may
// be read from any thread; everything else is called in the provider's own
// thread (the server asks its thread to call start() and abort()).
class HttpServiceProvider : public QObject
{
    Q_OBJECT

public:
    // `peer`: the connection's IPv4 address (host order), 0 when unknown.
    HttpServiceProvider(qintptr socketDescriptor, quint32 peer, QObject *parent);
    ~HttpServiceProvider() override;

    // The unit of the transfer time-out: each chunk of the file (the head
    // first) must be in the socket within the transfer limit of the one
    // before it.
    static constexpr int ChunkSize = 102400;
    // The most a request head (line and headers, with its blank line) may
    // take; one whose blank line lies beyond is dropped.
    static constexpr int MaxRequestSize = 102400;
    // Nominal wait for the whole request (through Timing).
    static constexpr int RequestWaitMs = 30000;
    // A head that keeps coming in pieces is read at most once per pause
    // after this many reads without its end: a host dribbling a byte a
    // millisecond costs a wake-up per pause, not per byte. A device's head
    // comes in one or a few pieces and never waits.
    static constexpr int ReadsBeforePause = 8;
    static constexpr int ReadPauseMs = 20;
    // A chunk may take this long to drain before the transfer is given up; the
    // string table's FirmwareUpdateTimeoutMS is never taken below it.
    static constexpr int MinTransferTimeoutMs = 1000;

    // How long one chunk may take to drain ("ControllerModule",
    // "FirmwareUpdateTimeoutMS"; 60000 when missing or not a number).
    static int getTransferTimeout();

    // The file of the firmware store that a request names, or the empty text
    // when it names none: the request must be a GET of "/<file>?<key>=<folder>"
    // whose folder is the store folder `firmwareFolder` itself or a package
    // folder directly inside it (by its text: see storeFolderPiece()), and
    // whose file is a plain name of a regular file whose real path lies inside
    // the store. The result is that real path; `descriptor`, when given, gets
    // the file opened read-only (the caller closes it): the one whose real
    // path was checked, to be sent as it is. `requested` gets the file part as
    // sent (for the head); `asked`, what the request asked for, for a debug
    // line (the file and the folder as short, escaped excerpts). Whatever the
    // request's length or shape, it costs about what a normal GET costs: the
    // request line is read in one pass, nothing longer than the store's
    // folders (in UTF-8 bytes) and a file name is decoded, and the file
    // system is looked at only for a folder whose text names the store.
    static QString resolveRequest(const QByteArray &request, const QString &firmwareFolder,
                                  QString *requested = nullptr, QString *asked = nullptr,
                                  int *descriptor = nullptr);

    // Whether the decoded folder `folder` of a request names the store, whose
    // absolute name is `storeName` (with no "/" runs and no trailing "/"), by
    // its text alone, never a file-system call: the store itself (then
    // `packageFolder` is made empty) or one plain piece below it (not hidden,
    // no backslash or control character; then `packageFolder` gets it). Runs
    // of "/" in `folder` count as one and a trailing "/" is allowed. A link
    // elsewhere to the store is no spelling of it.
    static bool storeFolderPiece(const QByteArray &folder, const QByteArray &storeName,
                                 QByteArray *packageFolder);

    // The head sent before the file's bytes.
    static QByteArray responseHead(const QString &requested, qint64 size);

    // Starts waiting for the connection's request, in the thread that serves
    // it. The descriptor must be non-blocking already.
    void start();
    // Ends the connection now, without a further byte (a transfer is reset);
    // finished() follows.
    void abort();

    // The peer's IPv4 address (host order); 0 when unknown.
    quint32 peerAddress() const { return peer; }
    // The whole request has come (whatever followed).
    bool requestComplete() const { return stage.load() != Stage::Reading; }
    // The file (or its head) is being sent.
    bool transferring() const { return stage.load() == Stage::Sending; }
    // The connection is closed, though finished() may not have come yet.
    bool ended() const { return stage.load() == Stage::Done; }
    // How long since the provider was made for its connection.
    qint64 ageMs() const { return opened.elapsed(); }

    // What became of its request once finished() has come (the thread that
    // handles finished() may read it): empty when no whole request came;
    // else what it asked for and its outcome, `failed` when it was not
    // served to its end. Never logged here: the server bounds these lines.
    QString outcome() const { return result; }
    bool failed() const { return resultFailed; }

signals:
    // The connection is closed; emitted once.
    void finished();

private:
    enum class Stage
    {
        Reading, // waiting for the request, within RequestWaitMs
        Sending, // the head, then the file; each chunk drains within the transfer limit
        Done
    };

    void readRequest();
    void serve();
    void sendMore();
    void chunkDrained();
    void closeWhenSent();
    void deadlinePassed();
    void transferFailed(const QString &why);
    void setOutcome(bool failure, const QString &what);
    void finish();
    void closeDescriptor();

    int fd = -1;
    const quint32 peer;
    QElapsedTimer opened; // started on construction, read from any thread
    QSocketNotifier *readable = nullptr;
    QSocketNotifier *writable = nullptr;
    // Read by the server's thread while the provider's thread changes them.
    std::atomic<Stage> stage{Stage::Reading};
    QTimer deadline;
    QTimer readPause;
    int incompleteReads = 0;
    QByteArray request;
    int fileFd = -1; // the file being sent
    QString requested;
    QString asked;
    QString result;
    bool resultFailed = false;
    QByteArray head; // what is left of the head to send
    qint64 offset = 0;
    qint64 size = 0;
    qint64 chunkLeft = 0; // bytes of the current chunk not yet in the socket (<= 0: drained)
    int drainLimitMs = 0;
};

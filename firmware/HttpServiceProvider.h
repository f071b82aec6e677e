#pragma once

#include <QByteArray>
#include <QFile>
#include <QObject>
#include <QString>
#include <QTimer>

class QTcpSocket;

// Serves one connection of the firmware file server: reads one GET request,
// and streams the requested file of the firmware store after a fixed head, or
// closes the connection without a byte when the request is anything else. The
// devices never get an error status.
//
// It lives in the server's thread and is driven by the socket's signals: a
// connection costs its socket (and the file while it is sent), never a thread,
// so that connections from the LAN cannot exhaust the process's descriptors.
class HttpServiceProvider : public QObject
{
    Q_OBJECT

public:
    HttpServiceProvider(qintptr socketDescriptor, QObject *parent);
    ~HttpServiceProvider() override;

    // Bytes read from the file and written to the socket at a time.
    static constexpr int ChunkSize = 102400;
    // The most a request (line and headers) may take.
    static constexpr int MaxRequestSize = 102400;
    // Nominal wait for the whole request (through Timing).
    static constexpr int RequestWaitMs = 30000;
    // A chunk may take this long to drain before the transfer is given up; the
    // string table's FirmwareUpdateTimeoutMS is never taken below it.
    static constexpr int MinTransferTimeoutMs = 1000;

    // How long one chunk may take to drain ("ControllerModule",
    // "FirmwareUpdateTimeoutMS"; 60000 when missing or not a number).
    static int getTransferTimeout();

    // The file of the firmware store that a request names, or the empty text
    // when it names none: the request must be a GET of "/<file>?<key>=<folder>"
    // whose folder is the store folder `firmwareFolder` itself or a package
    // folder directly inside it, and whose file is a plain name of a regular
    // file whose real path lies inside the store. `requested` gets the file
    // part as sent (for the head).
    static QString resolveRequest(const QByteArray &request, const QString &firmwareFolder,
                                  QString *requested = nullptr);

    // The head sent before the file's bytes.
    static QByteArray responseHead(const QString &requested, qint64 size);

    // Takes the connection and starts waiting for its request. False when the
    // descriptor cannot be taken: it is closed then, and finished() never comes.
    bool start();
    // Ends the connection now (the server is stopping); finished() follows.
    void abort();

signals:
    // The connection is closed; emitted once.
    void finished();

private:
    enum class Stage
    {
        Reading, // waiting for the request, within RequestWaitMs
        Sending, // a chunk (the head first) drains, within the transfer limit
        Closing, // the whole file is out; the close is under way
        Done
    };

    void readRequest();
    void serve();
    void sendNextChunk();
    void deadlinePassed();
    void socketClosed();
    void reportTransferError() const;
    void drop();
    void finish();

    const qintptr socketDescriptor;
    QTcpSocket *socket = nullptr;
    Stage stage = Stage::Reading;
    QTimer deadline;
    QByteArray request;
    QFile file;
    QString requested;
    QByteArray chunk;
    qint64 total = 0;
    int drainLimitMs = 0;
};

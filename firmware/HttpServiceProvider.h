#pragma once

#include <QByteArray>
#include <QString>
#include <QThread>

#include <atomic>

class QTcpSocket;

// Serves one connection of the firmware file server on its own thread: reads
// one GET request, and streams the requested file of the firmware store after
// a fixed head, or closes the connection without a byte when the request is
// anything else. The devices never get an error status.
class HttpServiceProvider : public QThread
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

    // Ends the connection soon (the server is stopping): a transfer stops at
    // its next chunk or poll.
    void abort() { aborted.store(true); }

protected:
    void run() override;

private:
    bool isAborted() const { return aborted.load() || isInterruptionRequested(); }
    QByteArray readRequest(QTcpSocket &socket);
    void sendFile(QTcpSocket &socket, const QString &path, const QString &requested);

    const qintptr socketDescriptor;
    std::atomic<bool> aborted{false};
};

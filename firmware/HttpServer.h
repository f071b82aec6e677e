#pragma once

#include <QList>
#include <QMutex>
#include <QTcpServer>

class HttpServiceProvider;

// The listening socket of the firmware file server; lives in the server's
// thread, where every accepted connection is served by its HttpServiceProvider.
// Connections are bounded (MaxConnections): any host on the LAN may connect,
// and the process must keep descriptors for everything else it does.
class HttpServer : public QTcpServer
{
    Q_OBJECT

public:
    static constexpr quint16 DefaultPort = 13007;
    // Connections served at once. Updates run on at most 50 devices at a
    // time, each fetching one file after the other; a connection beyond this
    // is closed at once without a byte.
    static constexpr int MaxConnections = 64;
    // When a connection cannot be accepted (no descriptor left, say), the
    // server stops accepting for this long (nominal, through Timing) and then
    // tries again, rather than spinning on the waiting connection.
    static constexpr int AcceptPauseMs = 200;

    HttpServer();
    // Closes the connections still served.
    ~HttpServer() override;

    // Listens on every IPv4 address of the workstation. False when the port
    // cannot be had; the server then answers nothing.
    bool startListening(quint16 port = DefaultPort);

    // Takes no more connections and closes the ones being served; from
    // another thread it waits up to `waitMs` for the server's thread to have
    // closed them. Safe from any thread.
    void stopAll(int waitMs = 5000);

    // Connections being served now.
    int activeCount() const;

public slots:
    void serviceFinished();

protected:
    void incomingConnection(qintptr socketDescriptor) override;

private:
    // Takes a free slot for a new connection; false when the server is
    // stopping or every slot is taken.
    bool haveRoom();
    void abortAll();
    void acceptFailed(QAbstractSocket::SocketError error);

    // Guards `workers` and `accepting`: the stopping thread reads them while
    // the server's thread changes them.
    mutable QMutex lock;
    QList<HttpServiceProvider *> workers;
    bool accepting = true;
    // Reported once per spell, not once per connection.
    bool full = false;
    bool acceptPaused = false;
};

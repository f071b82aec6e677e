#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QTcpServer>

class HttpServiceProvider;

// The listening socket of the firmware file server; lives in the server's
// thread, where every accepted connection is served by its HttpServiceProvider.
//
// Any host on the LAN may connect, so connections are bounded, and no one host
// can keep the devices being updated from fetching their files:
// - at most MaxConnections at once (the process keeps descriptors for
//   everything else it does);
// - once BusyConnections are open, a host that holds PerHostConnections gets
//   no more (devices behind one router share an address, and still fetch
//   side by side while there is room);
// - when every slot is taken, a new connection from a host within its share
//   takes the slot of the oldest connection that has sent nothing at all,
//   else of the oldest whose request is still incomplete;
// a connection that gets no slot is closed at once without a byte.
class HttpServer : public QTcpServer
{
    Q_OBJECT

public:
    static constexpr quint16 DefaultPort = 13007;
    // Connections served at once: a socket each, and the file while it is
    // sent. Updates run on at most 50 devices at a time, each fetching one
    // file after the other.
    static constexpr int MaxConnections = 128;
    // From this many open connections on, each host is held to its share.
    static constexpr int BusyConnections = 64;
    // A host's share of a busy server.
    static constexpr int PerHostConnections = 8;
    // A host that reaches its share is reported at most once in this long
    // (nominal, through Timing).
    static constexpr int HostReportIntervalMs = 60000;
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
    // Whether a new connection from `peer` gets a slot; `victim` gets the
    // connection whose slot it takes, if any.
    bool admit(quint32 peer, HttpServiceProvider **victim);
    HttpServiceProvider *oldestUnfinishedRequest() const;
    void reportHostAtShare(quint32 peer, int held);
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
    // When each host was last reported at its share (server's thread only).
    QHash<quint32, QElapsedTimer> reportedHosts;
};
